#pragma once
// CROITimeCourseOptionsDlg: dialog 232 "Options" of a ROI time-course window
// (its "&Options" button). It edits the window's display settings (taken over
// on OK), shows the region's identification and acts on the window at once:
// "&FFT"/"Inverse FFT", "&Linear trend", "Details..." (dialog 380). The
// design file is chosen with "Browse..." only. Its fields are a
// ROIOptionsValues record; controls carry their resource ids as object names.
//
// CROIDetailsDlg: dialog 380 "ROI Details", the report in a fixed-pitch text
// control with "&Save" and "&Close".

#include "document/GlmState.h"
#include "statistics/roi/ROIOptions.h"
#include "statistics/roi/RoiGlm.h"

#include <QDialog>

#include <map>
#include <string>

class CROITimeCourseDlg;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

class CROITimeCourseOptionsDlg : public QDialog {
    Q_OBJECT

public:
    explicit CROITimeCourseOptionsDlg(CROITimeCourseDlg& window, QWidget* pParent = nullptr);

    gy::ROIOptionsValues m_values;

    // Modal run; after OK the window takes the display settings over.
    int DoModal();

    void OnFFT();
    void OnLinearTrend();
    void OnBrowseDesignMatrix();
    // The chosen design file into the field and the document.
    void TakeDesignFile(const std::string& path);
    // "Fit GLM": the GLM of the window's region (design file, output
    // switches from the dialog); on success the dialog closes as on Cancel.
    // m_specifyROIGLM runs the specification dialog (replaced by tests).
    void OnFitGLM();
    gy::RoiGlmSpecify m_specifyROIGLM;
    gy::RoiGlmRunOutcome m_lastROIGLM;  // what the last fit produced
    // The document's GLM design and contrasts are kept across a fit.
    void SaveDocumentGLMDesign();
    void RestoreDocumentGLMDesign();
    // "Details...": the report of the window's region in dialog 380.
    // "Define ROI...": the window's VOIs as a new VOI of a file.
    void OnDefineROI();
    void OnDetails();
    // The report text the details dialog shows.
    std::string DetailsText() const;

    bool UpdateData(bool bSaveAndValidate);

protected:
    void done(int result) override;

private:
    void BuildControls();
    void ShowDesignFileEnd();

    CROITimeCourseDlg& m_window;
    std::map<int, QLineEdit*> m_edits;
    std::map<int, QCheckBox*> m_checks;
    std::map<int, QLabel*> m_infos;
    QSpinBox* m_pXScaleSpin = nullptr;
    QPushButton* m_pFFT = nullptr;
    bool m_bGLMSaved = false;
    gy::GlmState m_savedGLM;
    gy::GlmDesignState m_savedGLMDesign;
};

class CROIDetailsDlg : public QDialog {
    Q_OBJECT

public:
    CROIDetailsDlg(const std::string& text, QWidget* pParent = nullptr);

    std::string m_strText;

    int DoModal();
    // "&Save": prompts for a .txt and writes the text.
    void OnSave();
    // Writes the text to the file; false with the message shown.
    bool SaveTo(const std::string& path);

    QPlainTextEdit* TextControl() const { return m_pText; }

private:
    QPlainTextEdit* m_pText = nullptr;
};

// Runs the Options dialog of a ROI time-course window.
void RunROITimeCourseOptions(CROITimeCourseDlg& window);
