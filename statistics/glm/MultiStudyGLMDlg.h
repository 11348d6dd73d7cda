#pragma once
// CMultiStudyGLMDlg: dialog 234 "General Linear Model: Multi Study, Multi
// Subject", the list of studies (a VTC with its .rtc design matrix each), how
// predictors are separated, the z-transformation and the GLM file, with menu
// 362 to load and save the list as an .mdm file. Its fields are a
// MultiStudyGLMValues record; controls carry their resource ids as object
// names.

#include "statistics/glm/MultiStudy.h"
#include "statistics/glm/MultiStudyGLMOptionsDlg.h"

#include <QDialog>

#include <string>

class CGyroluxDoc;
class QCheckBox;
class QLineEdit;
class QTreeWidget;

// The values of dialog 234.
struct MultiStudyGLMValues {
    gy::MultiStudyDefinition def;
    std::vector<std::string> predictorNames;  // per study, joined, as the list shows them
    bool zTransform = true;          // "z-transform" (1087)
    bool separateSubjects = false;   // "Separate subject predictors" (1065)
    bool separateStudies = false;    // "&Separate study predictors" (1903)
    std::string glmFile;             // "GLM file name:" (2150)
    MultiStudyGLMOptionsValues options;    // dialog 366

    // 1 when study predictors are separated, else 2 for subject predictors, else 0.
    int Separation() const { return separateStudies ? 1 : separateSubjects ? 2 : 0; }
    // 0 off, 2 baseline only, else 1.
    int ZTransformation() const { return !zTransform ? 0 : options.baselineOnly ? 2 : 1; }
    // An empty string when GO may run, else the reason.
    std::string Validate() const;
    // The study and its design appended with the design's names.
    void AddStudy(const std::string& study, const std::string& design);
    gy::MultiStudyGlmRequest Request(const CGyroluxDoc& doc) const;
};

class CMultiStudyGLMDlg : public QDialog {
    Q_OBJECT

public:
    enum {
        IDD = 234,
        IDR_MENU = 362,
        IDC_MSG_SEPARATE_SUBJECTS = 1065,
        IDC_MSG_ZTRANSFORM = 1087,
        IDC_MSG_ADD = 1900,
        IDC_MSG_LIST = 1901,
        IDC_MSG_CLEAR = 1902,
        IDC_MSG_SEPARATE_STUDIES = 1903,
        IDC_MSG_DESIGN_MATRIX = 2107,
        IDC_MSG_BROWSE = 2149,
        IDC_MSG_GLM_FILE = 2150,
        IDC_MSG_OPTIONS = 2446,
    };

    CMultiStudyGLMDlg(CGyroluxDoc& doc, QWidget* pParent = nullptr);

    MultiStudyGLMValues m_values;

    // Modal run: IDOK (1) on GO, else IDCANCEL (2).
    int DoModal();

    // ---- handlers (also for tests) ----
    void OnAdd();
    void AddStudy(const std::string& study, const std::string& design);
    void OnClear();
    void OnSeparateStudies();
    void OnSeparateSubjects();
    void OnBrowse();
    bool LoadDefinition(const std::string& path);
    bool SaveDefinition(const std::string& path);
    void OnLoadDefinition();
    void OnSaveDefinition();
    void OnGo();
    // The design of the listed studies (a copy: the document's GLM stays);
    // false after a message, the list view then emptied.
    bool BuildDesign(gy::MultiStudyDesign& design);
    // "Design matrix": the viewer of the design; the viewer is returned
    // (shown modeless) for tests, null when there is no design.
    QDialog* OnDesignMatrix(bool modal = true);
    // "Options...": dialog 366 over the current design.
    void OnOptions();

private:
    void FillList();
    void ReadControls();

    CGyroluxDoc& m_doc;
    QTreeWidget* m_list = nullptr;
    QCheckBox* m_zTransform = nullptr;
    QCheckBox* m_separateSubjects = nullptr;
    QCheckBox* m_separateStudies = nullptr;
    QLineEdit* m_glmFile = nullptr;
};

// "Analysis > General Linear Model: Multi Study...": the dialog, then the fit
// and the map of the new GLM.
void OnAnalysisGeneralLinearModelMultiStudy(CGyroluxDoc& doc);
// Why command 32913 opens nothing for a document that is neither a functional
// project nor a volume.
inline constexpr const char* kMultiStudyGLMRefusal =
    "INFO: General Linear Model: Multi Study works on a functional project (.fmr) or an anatomical volume (.vmr).\n"
    "Make the window of one of them the active window and choose the command again.";
