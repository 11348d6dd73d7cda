#pragma once
// CReferencedVTCFilesDlg: dialog 279 "Referenced VTC Files", the VTC files of
// the studies of a multi-study GLM under their common base directory. Editing
// the base directory relocates every study's VTC; a selected study is loaded
// (normal mode) or returned (choice mode). Its widgets are bound to a
// ReferencedVTCFilesValues record; controls carry their resource ids as
// object names.

#include <QDialog>

#include <string>
#include <vector>

class CGyroluxDoc;
class QLineEdit;
class QListWidget;

namespace ReferencedVTCFilesId {
constexpr int kDialog = 279;
constexpr int kList = 2791;           // the study VTCs without the base directory
constexpr int kBaseDirectory = 2792;  // "Base directory:"
}  // namespace ReferencedVTCFilesId

struct ReferencedVTCFilesValues {
    std::string strBaseDirectory;
    std::vector<std::string> entries;
    int nSelected = -1;  // the selected list entry

    // The base directory and entries of the study paths.
    void FromPaths(const std::vector<std::string>& paths);
    // The study paths the values give: the base directory followed directly
    // by each entry.
    std::vector<std::string> Paths() const;
};

// What OK did: the relocated study paths, and the chosen study (choice
// mode; -1 when none was selected).
struct ReferencedVTCFilesResult {
    bool ok = false;
    std::vector<std::string> paths;
    int nChosenStudy = -1;
};

// OK of the dialog with its values: the paths replace the studies'; a
// selected study is chosen (choice mode) or its VTC loaded into doc.
ReferencedVTCFilesResult AcceptReferencedVTCFiles(CGyroluxDoc* doc, const ReferencedVTCFilesValues& values,
                                                  bool choiceMode);

class CReferencedVTCFilesDlg : public QDialog {
    Q_OBJECT

public:
    CReferencedVTCFilesDlg(CGyroluxDoc* pDoc, const std::vector<std::string>& studyPaths, bool choiceMode,
                           QWidget* pParent = nullptr);

    // IDOK (1) or IDCANCEL (2); after OK m_result holds what OK did.
    int DoModal();
    void ToControls();
    void FromControls();
    void OnOK();

    ReferencedVTCFilesValues m_values;
    ReferencedVTCFilesResult m_result;
    bool m_bChoiceMode = false;
    CGyroluxDoc* m_pDoc = nullptr;

private:
    QListWidget* m_pList = nullptr;
    QLineEdit* m_pBase = nullptr;
};

// Runs the dialog for the study VTC paths. On OK the paths are replaced by
// the relocated ones and the result says which study was chosen (choice
// mode) - the routine the GLM overlay's "VTC list" and the time-course
// window's Shift + study spin call.
ReferencedVTCFilesResult RunReferencedVTCFilesDialog(CGyroluxDoc* doc, std::vector<std::string>& studyPaths,
                                                     bool choiceMode, QWidget* parent);

// The dialog in normal mode for the document's GLM studies (the GLM overlay's
// "VTC list"): relocated paths go back to the GLM, a selected study's VTC is
// loaded.
void OnReferencedVTCFiles(CGyroluxDoc& doc, QWidget* parent);
