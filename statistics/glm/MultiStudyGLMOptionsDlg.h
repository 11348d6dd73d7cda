#pragma once
// CMultiStudyGLMOptionsDlg: dialog 366 " Multi Study GLM Options": the AR(1)
// correction and maps, the cortex mask, the intensity threshold and the kind
// of z-transformation with the baseline's largest predictor value. Its fields
// are a MultiStudyGLMOptionsValues record; controls carry their resource ids
// as object names.

#include "statistics/glm/MultiStudy.h"

#include <QDialog>

#include <string>
#include <vector>

class CGyroluxDoc;
class QCheckBox;
class QLineEdit;
class QRadioButton;

struct MultiStudyGLMOptionsValues {
    bool serialCorrection = false;             // "Remove AR(1) and refit GLM" (1050)
    bool createAR1Map = false;                 // "Create AR(1) map" (2000)
    bool createAR1MapAfterCorrection = false;  // "Create AR(1) map after correction" (2410)
    bool useCortexMask = false;                // "Enable" (2419)
    std::string maskFile;                      // "Mask: " (2562)
    int maskVoxels = 0;                        // "NrOfVoxels in mask:" (2563)
    int intensityThreshold = 100;              // "Exclude, if intensity < " (2564)
    bool baselineOnly = false;                 // "Baseline only" (1183), else "Full time course" (1214)
    float maxBaselinePredictorValue = 0.1f;    // "max. predictor values <=" (2628)
};

class CMultiStudyGLMOptionsDlg : public QDialog {
    Q_OBJECT

public:
    enum {
        IDD = 366,
        IDC_MSO_SERIAL_CORRECTION = 1050,
        IDC_MSO_BASELINE_ONLY = 1183,
        IDC_MSO_FULL_COURSE = 1214,
        IDC_MSO_AR1_MAP = 2000,
        IDC_MSO_AR1_MAP_AFTER = 2410,
        IDC_MSO_MASK_ENABLE = 2419,
        IDC_MSO_MASK_BROWSE = 2446,
        IDC_MSO_MASK_FILE = 2562,
        IDC_MSO_MASK_VOXELS = 2563,
        IDC_MSO_THRESHOLD = 2564,
        IDC_MSO_MAX_BASELINE = 2628,
    };

    // design: the current multi-study design (null: none defined).
    CMultiStudyGLMOptionsDlg(CGyroluxDoc& doc, const MultiStudyGLMOptionsValues& values,
                             const gy::MultiStudyDesign* design, int studies, QWidget* pParent = nullptr);

    MultiStudyGLMOptionsValues m_values;

    int DoModal();

    // ---- handlers (also for tests) ----
    void OnSerialCorrection();
    void OnEnableMask();
    void OnBrowseMask();
    bool UseMaskFile(const std::string& path);
    // The baseline report of "Baseline only"; the choice returns to the full
    // time course when baseline-only is not possible.
    void OnZTransformationMode();
    bool ReadControls();
    void OnOK();

private:
    CGyroluxDoc& m_doc;
    const gy::MultiStudyDesign* m_design;
    int m_studies;
    QCheckBox* m_serial = nullptr;
    QCheckBox* m_ar1 = nullptr;
    QCheckBox* m_ar1After = nullptr;
    QCheckBox* m_enable = nullptr;
    QLineEdit* m_mask = nullptr;
    QLineEdit* m_voxels = nullptr;
    QLineEdit* m_threshold = nullptr;
    QRadioButton* m_full = nullptr;
    QRadioButton* m_baseline = nullptr;
    QLineEdit* m_maxBaseline = nullptr;
};
