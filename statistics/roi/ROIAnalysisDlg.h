#pragma once
// CROIAnalysisDlg: dialog 351 " Region-Of-Interest Analysis", the workplace
// for a VOI definition file: its VOIs and VTC files, time courses of VOIs,
// renaming and deleting VOIs, "a AND b" and "a OR b", the VOI map and the
// VOI labels. The document does the file work (statistics/roi/VoiDocument.h);
// the dialog keeps its lists in step with the file. Controls carry their
// resource ids as object names.

#include <QDialog>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class CGyroluxDoc;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ROIAnalysisId {
constexpr int kDialog = 351;
constexpr int kVTCList = 3511;        // "Time course (VTC) files:"
constexpr int kVOIFile = 3512;        // "Regions-Of-Interest definition file:"
constexpr int kVOIList = 3513;        // "Regions-Of-Interest (VOIs = 3D ROIs):"
constexpr int kNewWindow = 3514;      // "In new window"
constexpr int kSignificant = 3515;    // "Significant voxels"
constexpr int kBrowse = 3516;         // "Browse..."
constexpr int kShowTimeCourse = 3517; // "&Show time course"
constexpr int kRename = 3518;         // "&Rename"
constexpr int kDeleteVOI = 3519;      // "&Delete"
constexpr int kAnd = 3520;            // "a AND b"
constexpr int kOr = 3526;             // "a OR b"
constexpr int kAddVTC = 3527;         // "Add..."
constexpr int kDeleteVTC = 3528;      // "Delete" (VTC)
constexpr int kOptions = 3529;        // "Options..."
constexpr int kSegment = 3530;        // "Segment"
constexpr int kGlassBrain = 3531;     // "Glass brain"
constexpr int kVMP = 3532;            // "VMP"
constexpr int kQuit = 3533;           // "Quit"
}  // namespace ROIAnalysisId

class CROIAnalysisDlg : public QDialog {
    Q_OBJECT

public:
    CROIAnalysisDlg(CGyroluxDoc& doc, QWidget* pParent = nullptr);

    // Fills the lists (the file's, and the document's VTC added).
    void OnInitDialog();
    int DoModal();

    // ---- handlers (also for tests and scripts) ----
    void OnBrowseVOIFile();
    // " ROI Analysis Options": how the 2D view draws the shown VOIs.
    void OnOptions();
    void OnShowTimeCourse();
    void OnRenameVOI();
    void OnDeleteVOI();
    void OnAddVTC();
    void OnDeleteVTC();
    void OnSegment();
    void OnVMP();
    void OnGlassBrain();
    void OnVOIAnd() { CombineSelectedVOIs(true); }
    void OnVOIOr() { CombineSelectedVOIs(false); }
    void LoadVOIList();
    void AddVTC(const std::string& file);
    void CombineSelectedVOIs(bool intersection);
    // The boxes into m_bNewWindow and m_bSignificantVoxels.
    void FromControls();

    // The VOI file shown, and its setting (the edit follows).
    std::string VOIFile() const { return m_strVOIFile; }
    void SetVOIFile(const std::string& file);
    // The names of the selected VOIs in list order.
    std::vector<std::string> SelectedVOIs() const;

    // Asks the name of a new or renamed VOI (" New VOI Name"); false when
    // cancelled. Tests replace it.
    std::function<bool(const std::string& old, std::string& name)> m_askName;

    int m_bNewWindow = 0;
    int m_bSignificantVoxels = 0;

    QListWidget* VOIList() const { return m_pVOIList; }
    QListWidget* VTCList() const { return m_pVTCList; }

private:
    void PlaceAtTopRight();

    CGyroluxDoc& m_doc;
    std::string m_strVOIFile;
    QListWidget* m_pVTCList = nullptr;
    QLineEdit* m_pVOIFile = nullptr;
    QListWidget* m_pVOIList = nullptr;
    QCheckBox* m_pNewWindow = nullptr;
    QCheckBox* m_pSignificant = nullptr;
};

// "Analysis > Region-Of-Interest analysis..." (and R, F3 on a volume).
void OnAnalysisRegionOfInterestAnalysis(CGyroluxDoc& doc);
bool CanRunRegionOfInterestAnalysis(const CGyroluxDoc& doc);
