#pragma once
// CROIGLMSpecificationsDlg: dialog 363 " ROI GLM Specifications", run by the
// GLM fit of a region before it computes: how predictors are separated
// (per study, per subject), whether each study's course is z-transformed,
// the contrasts to test (a predictor list whose row boxes show and edit the
// current contrast, with a File menu for .ctr files), and "Options..." for
// dialog 376 " ROI GLM Options" (CROIGLMOptionsDlg: baseline-only
// z-transformation and its threshold). Both work on the fit's own design
// (gy::RoiGlmDesign), never on the document's GLM. Controls carry their
// resource ids as object names.

#include "statistics/roi/RoiGlmDesign.h"

#include <QDialog>
#include <QIcon>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QRadioButton;
class QSpinBox;
class QTreeWidget;

namespace gy {
enum RoiGlmDialogIds : int {
    IDD_ROI_GLM_SPECIFICATIONS = 363,
    IDD_ROI_GLM_OPTIONS = 376,
    IDC_RGS_Z_TRANSFORM = 1050,
    IDC_RGS_FOR_EACH_SUBJECT = 2000,
    IDC_RGS_FOR_EACH_STUDY = 2410,
    IDC_RGS_SHOW_CONFOUNDS = 2419,
    IDC_RGS_PREDICTORS = 1163,
    IDC_RGS_NUMBER = 2546,
    IDC_RGS_NUMBER_SPIN = 2547,
    IDC_RGS_NAME = 2548,
    IDC_RGS_COUNT = 2549,
    IDC_RGS_ADD = 2550,
    IDC_RGS_DELETE_ALL = 2551,
    IDC_RGS_CLEAR = 2552,
    IDC_RGS_BALANCE = 2553,
    IDC_RGS_OPTIONS = 2554,
    IDC_RGS_LOAD_CONTRASTS = 2555,
    IDC_RGS_SAVE_CONTRASTS = 2556,
    IDC_RGO_FULL = 1214,
    IDC_RGO_BASELINE = 1183,
    IDC_RGO_THRESHOLD = 2630,
};
}  // namespace gy

class CROIGLMOptionsDlg : public QDialog {
    Q_OBJECT

public:
    CROIGLMOptionsDlg(const gy::RoiGlmDesign& design, QWidget* pParent = nullptr);

    int m_nBaseline = 0;                  // 0 "Full time course", 1 "Baseline only"
    float m_fMaxBaselinePredictorValue = 0.1f;

    int DoModal();
    // Either radio button: checks that baseline-only z-transformation is possible.
    void OnCheckBaseline();
    bool UpdateData(bool bSaveAndValidate);

protected:
    void accept() override;

private:
    const gy::RoiGlmDesign& m_design;
    QRadioButton* m_pFull = nullptr;
    QRadioButton* m_pBaseline = nullptr;
    QLineEdit* m_pThreshold = nullptr;
};

class CROIGLMSpecificationsDlg : public QDialog {
    Q_OBJECT

public:
    CROIGLMSpecificationsDlg(gy::RoiGlmDesign& design, QWidget* pParent = nullptr);

    int m_bZTransform = 0;
    int m_bForEachSubject = 0;
    int m_bForEachStudy = 0;
    int m_bShowConfounds = 0;
    int m_bBaselineChosen = 0;
    int m_nCurrentContrast = 0;  // 1-based, 0 none

    // Asks for a text (CGetValueDlg); replaced by tests. False on Cancel.
    std::function<bool(const QString& caption, QString& value)> m_askValue;
    // Runs dialog 376 and hands back its choice; replaced by tests.
    std::function<bool(int& baseline, float& threshold)> m_runOptions;

    int DoModal();
    bool OnInitDialog();

    // ---- handlers (also for tests and scripts) ----
    void OnForEachSubject();
    void OnForEachStudy();
    void OnAddContrast();
    void OnClearContrast();
    void OnDeleteAll();
    void OnBalance();
    void OnShowConfounds();
    void OnContrastNrScroll(int position);
    void OnContrastNameChange(const QString& text);
    // A click at x pixels into a row (the box is the first 16 pixels).
    void OnClickPredictorList(int row, int x, Qt::KeyboardModifiers modifiers);
    void OnLoadContrasts(const std::string& path = std::string());
    void OnSaveContrasts(const std::string& path = std::string());
    void OnOptions();
    void OnOK();
    void OnCancel();

    QTreeWidget* PredictorList() const { return m_pList; }
    // The state image of a listed row: 1 empty, 2 plus, 3 minus.
    int RowState(int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void RebuildDesign();
    void FillPredictorList();
    void ShowContrast(int number);
    void ShowCount();
    void SeparationChanged();
    void ReadChecks();

    gy::RoiGlmDesign& m_design;
    QIcon m_stateIcons[3];
    QMenuBar* m_pMenu = nullptr;
    QTreeWidget* m_pList = nullptr;
    QCheckBox* m_pZ = nullptr;
    QCheckBox* m_pSubject = nullptr;
    QCheckBox* m_pStudy = nullptr;
    QCheckBox* m_pConfounds = nullptr;
    QLineEdit* m_pNumber = nullptr;
    QSpinBox* m_pSpin = nullptr;
    QLineEdit* m_pName = nullptr;
    QLabel* m_pCount = nullptr;
    bool m_bFilling = false;
};

// The fit's specification step: dialog 363 on the design; false on Cancel.
// After OK the design holds the separation, the z-transformation mode (2
// when baseline only was chosen), the threshold, the confound switch and the
// contrasts.
bool RunROIGLMSpecifications(gy::RoiGlmDesign& design, QWidget* pParent);
