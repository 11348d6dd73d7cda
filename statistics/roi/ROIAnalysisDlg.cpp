/*
 * Runs the modal dialog in which a VOI definition file is viewed and edited, and sends the
 * selected regions on to time-course windows, a map, a segmentation or surface meshes. The
 * document's name vectors and the two list widgets run in parallel, so handlers use a list row as
 * an index into the vectors. Renames, deletions and VTC changes go to disk at once through
 * RewriteVOIFile, and changes to the VOIs end with LoadVOIList reading the file back. The volume
 * handlers load one VOI at a time into the document and use its voxels before the next load takes
 * their place.
 */
#include "statistics/roi/ROIAnalysisDlg.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "app/GetValueDlg.h"
#include "app/core/Settings.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "statistics/roi/GlassBrain.h"
#include "statistics/roi/ROIAnalysisOptionsDlg.h"
#include "statistics/roi/RoiHooks.h"
#include "statistics/roi/VoiDocument.h"
#include "statistics/roi/VoiOperations.h"
#include "view2d/GyroluxView.h"
#include "view2d/timecourses/RegionTimeCourseWindows.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

// Asked once per OnShowTimeCourse call; its answer decides whether the VOIs are also painted and
// handed to g_hookProjectMarkedVoxelsToMesh. That second hook relies on the VOI having just been
// painted into the secondary volume, and gets the same 0 to 9 index its label was made from.
GyHook<bool(CGyroluxDoc& doc)> g_hookVOISurfaceWindowOpen;
GyHook<void(CGyroluxDoc& doc, int index)> g_hookProjectMarkedVoxelsToMesh;

namespace {

// Leaves name untouched when the prompt is cancelled, so callers may use it just when this returns
// true.
bool AskROIAnalysisName(QWidget* parent, const std::string& old, std::string& name)
{
    CGetValueDlg dlg(parent);
    dlg.m_strCaption = QStringLiteral(" New VOI Name");
    dlg.m_strValue = QString::fromStdString(old);
    dlg.m_nExtraWidth = 120;
    if (dlg.DoModal() != IDOK)
        return false;
    name = dlg.m_strValue.toStdString();
    return true;
}

bool IsNoVOIFile(const std::string& file)
{
    return file.empty() || file == "<none>";
}

}  // namespace

CROIAnalysisDlg::CROIAnalysisDlg(CGyroluxDoc& doc, QWidget* pParent) : QDialog(pParent), m_doc(doc)
{
    using namespace ROIAnalysisId;
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral(" Region-Of-Interest Analysis"));
    // Renaming and combining both ask through this member rather than calling the prompt directly,
    // which is what lets a replacement answer without a window.
    m_askName = [this](const std::string& old, std::string& name) { return AskROIAnalysisName(this, old, name); };

    m_pVOIFile = gyui::MakeEdit(this, kVOIFile, 300);
    m_pVOIFile->setReadOnly(true);
    m_pVOIList = new QListWidget(this);
    m_pVOIList->setObjectName(gyui::IdName(kVOIList));
    // Several VOIs may be selected because the AND/OR, segment, map, mesh and time-course handlers
    // work on a set, while a time course is taken from one VTC at a time, hence the single
    // selection below.
    m_pVOIList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pVTCList = new QListWidget(this);
    m_pVTCList->setObjectName(gyui::IdName(kVTCList));
    m_pVTCList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pVTCList->setMaximumHeight(90);
    m_pNewWindow = gyui::MakeCheck(this, kNewWindow, QStringLiteral("In new window"));
    m_pSignificant = gyui::MakeCheck(this, kSignificant, QStringLiteral("Significant voxels"));

    QPushButton* quit = gyui::MakeButton(this, kQuit, QStringLiteral("Quit"));
    // Enter closes the dialog. There is nothing to confirm at that point, as edits were written to
    // the file when they were made.
    quit->setDefault(true);
    QPushButton* options = gyui::MakeButton(this, kOptions, QStringLiteral("Options..."));
    QPushButton* browse = gyui::MakeButton(this, kBrowse, QStringLiteral("Browse..."));
    QPushButton* show = gyui::MakeButton(this, kShowTimeCourse, QStringLiteral("&Show time course"));
    QPushButton* rename = gyui::MakeButton(this, kRename, QStringLiteral("&Rename"));
    QPushButton* del = gyui::MakeButton(this, kDeleteVOI, QStringLiteral("&Delete"));
    QPushButton* andButton = gyui::MakeButton(this, kAnd, QStringLiteral("a AND b"));
    QPushButton* orButton = gyui::MakeButton(this, kOr, QStringLiteral("a OR b"));
    QPushButton* addVtc = gyui::MakeButton(this, kAddVTC, QStringLiteral("Add..."));
    QPushButton* delVtc = gyui::MakeButton(this, kDeleteVTC, QStringLiteral("Delete"));
    QPushButton* segment = gyui::MakeButton(this, kSegment, QStringLiteral("Segment"));
    QPushButton* glass = gyui::MakeButton(this, kGlassBrain, QStringLiteral("Glass brain"));
    // The meshes need the surface module's operations.
    glass->setEnabled(g_voiMeshSteps.Missing().empty());
    // The steps are checked once, while the dialog is built, so steps registered later do not
    // enable the button in a dialog already open. The tool tip is empty when nothing is missing.
    glass->setToolTip(QString::fromStdString(VOIMeshStepsMessage()));
    QPushButton* vmp = gyui::MakeButton(this, kVMP, QStringLiteral("VMP"));

    auto* top = new QGridLayout;
    top->addWidget(gyui::MakeLabel(this, QStringLiteral("Regions-Of-Interest definition file:")), 0, 0, 1, 2);
    top->addWidget(m_pVOIFile, 1, 0);
    top->addWidget(browse, 1, 1);
    top->addWidget(gyui::MakeLabel(this, QStringLiteral("Regions-Of-Interest (VOIs = 3D ROIs):")), 2, 0);
    top->addWidget(m_pVOIList, 3, 0);
    auto* side = new QVBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{quit, options, show, m_pNewWindow, m_pSignificant, rename, del,
                                                      andButton, orButton})
        side->addWidget(w);
    side->addStretch(1);
    auto* volumeOps = new QHBoxLayout;
    volumeOps->addWidget(segment);
    volumeOps->addWidget(glass);
    volumeOps->addWidget(vmp);
    side->addLayout(volumeOps);
    top->addLayout(side, 3, 1);
    top->addWidget(gyui::MakeLabel(this, QStringLiteral("Time course (VTC) files:")), 4, 0);
    top->addWidget(m_pVTCList, 5, 0);
    auto* vtcButtons = new QVBoxLayout;
    vtcButtons->addWidget(addVtc);
    vtcButtons->addWidget(delVtc);
    vtcButtons->addStretch(1);
    top->addLayout(vtcButtons, 5, 1);
    top->setRowStretch(3, 1);
    top->setColumnStretch(0, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);

    connect(quit, &QPushButton::clicked, this, &QDialog::accept);
    connect(options, &QPushButton::clicked, this, [this] { OnOptions(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowseVOIFile(); });
    connect(show, &QPushButton::clicked, this, [this] { OnShowTimeCourse(); });
    connect(rename, &QPushButton::clicked, this, [this] { OnRenameVOI(); });
    connect(del, &QPushButton::clicked, this, [this] { OnDeleteVOI(); });
    connect(andButton, &QPushButton::clicked, this, [this] { OnVOIAnd(); });
    connect(orButton, &QPushButton::clicked, this, [this] { OnVOIOr(); });
    connect(addVtc, &QPushButton::clicked, this, [this] { OnAddVTC(); });
    connect(delVtc, &QPushButton::clicked, this, [this] { OnDeleteVTC(); });
    connect(segment, &QPushButton::clicked, this, [this] { OnSegment(); });
    connect(glass, &QPushButton::clicked, this, [this] { OnGlassBrain(); });
    connect(vmp, &QPushButton::clicked, this, [this] { OnVMP(); });
    resize(520, 460);
}

// Changes the dialog's own copy and the edit field, but not the document's m_strVOIFile and not
// the lists; LoadVOIList does that part.
void CROIAnalysisDlg::SetVOIFile(const std::string& file)
{
    m_strVOIFile = file;
    gyui::SetEditTextQuietly(m_pVOIFile, file);
    // With the cursor at the end, a path too long for the field shows its file name instead of its
    // first folders.
    m_pVOIFile->setCursorPosition(static_cast<int>(m_pVOIFile->text().size()));
}

void CROIAnalysisDlg::FromControls()
{
    m_bNewWindow = m_pNewWindow->isChecked() ? 1 : 0;
    m_bSignificantVoxels = m_pSignificant->isChecked() ? 1 : 0;
}

void CROIAnalysisDlg::OnInitDialog()
{
    // The boxes have to be set before LoadVOIList runs, because that begins with FromControls:
    // with the boxes still unchecked it would overwrite both members with 0.
    gyui::SetCheckQuietly(m_pNewWindow, m_bNewWindow != 0);
    gyui::SetCheckQuietly(m_pSignificant, m_bSignificantVoxels != 0);
    m_doc.m_astrVOINames.clear();
    m_doc.m_astrVOIVTCs.clear();
    m_pVOIList->clear();
    m_pVTCList->clear();
    if (!IsNoVOIFile(m_strVOIFile)) {
        SetVOIFile(m_strVOIFile);
        LoadVOIList();
    }
    // The document's VTC joins the list (and the file, when it does not list it).
    if (!IsNoVOIFile(m_strVOIFile) && (m_doc.m_pVTCData || m_doc.HasLinkedVTC()) && !m_doc.m_strVTCFile.empty())
        AddVTC(m_doc.m_strVTCFile);
}

// Sets the dialog 10 pixels in from the main window's right edge and 15 below its top. For a main
// window whose right() is 1919 and a dialog 520 wide, x becomes 1919 - 10 - 520 = 1389. Without a
// parent the position is left to Qt.
void CROIAnalysisDlg::PlaceAtTopRight()
{
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    if (!main)
        return;
    const QRect r = main->geometry();
    // Before the first show the layout has not grown the dialog to its
    // minimum yet: the width it will have is taken.
    const int dialogWidth = std::max(frameGeometry().width(), minimumSizeHint().width());
    move(r.right() - 10 - dialogWidth, r.top() + 15);
}

int CROIAnalysisDlg::DoModal()
{
    OnInitDialog();
    PlaceAtTopRight();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Rebuilds both lists from the file, which drops the selection. Everything is cleared before
// ListVOIFile is tried, so after a failure the widgets are empty rather than showing the previous
// file's entries.
void CROIAnalysisDlg::LoadVOIList()
{
    FromControls();
    m_doc.m_astrVOINames.clear();
    m_doc.m_astrVOIVTCs.clear();
    m_pVOIList->clear();
    m_pVTCList->clear();
    // ListVOIFile is given just the document, so the file name has to be in there before the call.
    m_doc.m_strVOIFile = m_strVOIFile;
    if (!ListVOIFile(m_doc))
        return;
    for (const std::string& name : m_doc.m_astrVOINames)
        m_pVOIList->addItem(QString::fromStdString(name));
    for (const std::string& vtc : m_doc.m_astrVOIVTCs)
        m_pVTCList->addItem(QString::fromStdString(vtc));
}

void CROIAnalysisDlg::OnBrowseVOIFile()
{
    CFileDialogEx prompt(true, "voi", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "VOI definition files (*.voi)|*.voi||",
                         this);
    if (prompt.DoModal() != IDOK)
        return;
    SetVOIFile(prompt.GetPathName());
    m_doc.m_strVOIFile = m_strVOIFile;
    if (!m_strVOIFile.empty())
        LoadVOIList();
}

// Walks the rows instead of using Qt's selectedItems(), which promises no order. The order
// matters: map values, segment labels and mesh numbers are derived from a VOI's place in this
// result.
std::vector<std::string> CROIAnalysisDlg::SelectedVOIs() const
{
    std::vector<std::string> names;
    for (int i = 0; i < m_pVOIList->count(); ++i)
        if (m_pVOIList->item(i)->isSelected())
            names.push_back(m_pVOIList->item(i)->text().toStdString());
    return names;
}

void CROIAnalysisDlg::OnShowTimeCourse()
{
    FromControls();
    QListWidgetItem* vtc = m_pVTCList->currentItem();
    // An extended or single selection can have a current item that is not selected, so both are
    // tested.
    if (!vtc || !vtc->isSelected()) {
        GyErrorBox("ERROR: No VTC file selected!\n\nSelect a VTC file in the \"VTC Files:\" list and then click "
                   "this button again.");
        return;
    }
    // The names the VOI file lists are found from the VOI file (the
    // document's own VTC, which the list may add, by its full path).
    if (!m_doc.LoadVTC(vtc->text().toStdString(), m_doc.m_strVOIFile))
        return;
    const std::vector<std::string> names = SelectedVOIs();
    if (names.empty())
        return;
    // With no 2D view the windows are skipped, but the surface part below still runs.
    auto* view = dynamic_cast<CGyroluxView*>(m_doc.GetView());
    GyWaitCursor wait;
    m_doc.m_bVOISignificantOnly = m_bSignificantVoxels;
    const bool surface = g_hookVOISurfaceWindowOpen(m_doc);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A VOI that can not be loaded is passed over and the others are still shown.
        if (!LoadVOIVoxels(m_doc, names[i]))
            continue;
        if (view) {
            VOISelection voi;
            voi.voxels = m_doc.m_aVOIVoxels;
            voi.talairach = m_doc.m_bVOITalairach != 0;
            voi.onlySignificant = m_bSignificantVoxels != 0;
            // Several selected VOIs ask for new windows whatever the box says; the box decides
            // when a single one is selected.
            ShowVOITimeCourse(*view, voi, 0, 0, 0, 0, names[i], names.size() > 1 || m_bNewWindow, false);
        }
        if (surface) {
            // Cleared for each VOI, so the projection finds the marks of this one and not those of
            // the VOI before it.
            ClearSecondaryVolume(m_doc);
            // The index repeats after ten VOIs: the 11th selected (i = 10) gets 0 again and the
            // 12th gets 1.
            const int index = static_cast<int>(i % 10);
            if (PaintVOIIntoSecondaryVolume(m_doc, gy::VoiTimeCourseLabel(index)))
                g_hookProjectMarkedVoxelsToMesh(m_doc, index);
        }
    }
}

void CROIAnalysisDlg::OnOptions()
{
    RunROIAnalysisOptions(m_doc, this);
}

void CROIAnalysisDlg::OnRenameVOI()
{
    // Works on the current row, not on the selection, so with several VOIs selected one is
    // renamed. The row is -1 when there is no current item, which the test below catches.
    const int row = m_pVOIList->currentRow();
    if (row < 0 || row >= static_cast<int>(m_doc.m_astrVOINames.size()))
        return;
    std::string name;
    if (!m_askName(m_doc.m_astrVOINames[static_cast<std::size_t>(row)], name))
        return;
    // A name the file can not hold is refused by the rewrite, and the list
    // below is read again from the file as it stayed.
    m_doc.m_astrVOINames[static_cast<std::size_t>(row)] = name;
    RewriteVOIFile(m_doc, m_strVOIFile, -1);
    LoadVOIList();
}

void CROIAnalysisDlg::OnDeleteVOI()
{
    const int row = m_pVOIList->currentRow();
    if (row < 0 || row >= static_cast<int>(m_doc.m_astrVOINames.size()))
        return;
    // The row is handed to the rewrite as the VOI to leave out, where the other callers pass -1.
    // The document's names are not touched here; the reload brings them in line with the file.
    RewriteVOIFile(m_doc, m_strVOIFile, row);
    LoadVOIList();
}

void CROIAnalysisDlg::OnAddVTC()
{
    CFileDialogEx prompt(true, "vtc", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                         "Volume Time Course files (*.vtc)|*.vtc||", this);
    if (prompt.DoModal() != IDOK)
        return;
    AddVTC(prompt.GetPathName());
}

// Compares the listed text exactly, so "a.vtc" and "/data/a.vtc" count as two entries. A duplicate
// is just made current and the file is not rewritten. Either way the entry ends up current, ready
// for OnShowTimeCourse.
void CROIAnalysisDlg::AddVTC(const std::string& file)
{
    const QList<QListWidgetItem*> same = m_pVTCList->findItems(QString::fromStdString(file), Qt::MatchExactly);
    if (!same.isEmpty()) {
        m_pVTCList->setCurrentItem(same.front());
        return;
    }
    m_pVTCList->addItem(QString::fromStdString(file));
    m_pVTCList->setCurrentRow(m_pVTCList->count() - 1);
    m_doc.m_astrVOIVTCs.push_back(file);
    RewriteVOIFile(m_doc, m_strVOIFile, -1);
}

void CROIAnalysisDlg::OnDeleteVTC()
{
    const int row = m_pVTCList->currentRow();
    if (row < 0 || row >= static_cast<int>(m_doc.m_astrVOIVTCs.size()))
        return;
    // takeItem hands ownership to the caller, so the item is deleted here. The row was read
    // beforehand because removing an item can change the current row, and the same row must leave
    // the document's vector.
    delete m_pVTCList->takeItem(row);
    m_doc.m_astrVOIVTCs.erase(m_doc.m_astrVOIVTCs.begin() + row);
    RewriteVOIFile(m_doc, m_strVOIFile, -1);
}

void CROIAnalysisDlg::CombineSelectedVOIs(bool intersection)
{
    FromControls();
    const std::vector<std::string> names = SelectedVOIs();
    bool done = false;
    {
        GyWaitCursor wait;
        // There is no old name to offer, so the prompt starts empty.
        done = CombineVOIs(m_doc, names, intersection, [this](std::string& name) { return m_askName("", name); });
    }
    // Reloading just on success keeps the list and its selection when the operation is cancelled
    // or fails.
    if (done)
        LoadVOIList();
}

void CROIAnalysisDlg::OnVMP()
{
    const std::vector<std::string> names = SelectedVOIs();
    if (names.empty())
        return;
    {
        GyWaitCursor wait;
        int value = 0;
        bool first = true;
        for (const std::string& name : names) {
            // Counted before loading, so a map value follows the place in the selection: with
            // three VOIs selected and the second failing to load, the maps get 1 and 3.
            ++value;
            if (!LoadVOIVoxels(m_doc, name))
                continue;
            if (!CreateVMPFromVOI(m_doc, static_cast<float>(value), first))
                return;
            // Set after a map was created, so the first VOI that loads is the one passed as first,
            // even when earlier ones were skipped.
            first = false;
        }
    }
    if (IDocumentView* view = m_doc.GetView())
        view->RenderAndDraw();
}

void CROIAnalysisDlg::OnSegment()
{
    const std::vector<std::string> names = SelectedVOIs();
    if (names.empty())
        return;
    {
        GyWaitCursor wait;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!LoadVOIVoxels(m_doc, names[i]))
                continue;
            // The label comes from the place in the selection, so a VOI that fails to load leaves
            // a gap and does not shift the labels of those after it.
            if (!PaintVOIIntoSecondaryVolume(m_doc, gy::VoiSegmentLabel(static_cast<int>(i))))
                return;
        }
        m_doc.m_nLinkDirection = 1;
        m_doc.UpdateTitle();
    }
    if (IDocumentView* view = m_doc.GetView())
        view->RenderAndDraw();
}

void CROIAnalysisDlg::OnGlassBrain()
{
    const std::vector<std::string> names = SelectedVOIs();
    if (names.empty())
        return;
    {
        GyWaitCursor wait;
        std::vector<std::vector<int>> voxels;
        // A VOI that fails to load is skipped, but a failed volume size check ends the whole
        // operation before any mesh is built. The meshes are numbered by what was collected: with
        // three selected and the second skipped, the third becomes number 1 and is painted with
        // 245 - 1 = 244.
        for (const std::string& name : names)
            if (LoadVOIVoxels(m_doc, name)) {
                if (!CheckVOIVolumeSize(m_doc))
                    return;
                // The coordinates are collected per VOI because the next LoadVOIVoxels changes the
                // document's current VOI.
                voxels.push_back(CurrentVOIInVolume(m_doc));
            }
        if (!BuildVOIMeshes(m_doc, voxels))
            return;
        ShowVOIMeshes(m_doc);
        m_doc.m_nLinkDirection = 1;
        m_doc.UpdateTitle();
    }
    if (IDocumentView* view = m_doc.GetView())
        view->RenderAndDraw();
}

bool CanRunRegionOfInterestAnalysis(const CGyroluxDoc& doc)
{
    return doc.IsVMR() && doc.m_pVMRData != nullptr;
}

void OnAnalysisRegionOfInterestAnalysis(CGyroluxDoc& doc)
{
    if (!CanRunRegionOfInterestAnalysis(doc))
        return;
    CROIAnalysisDlg dlg(doc, doc.GetViewWidget());
    // Has to come before DoModal, since OnInitDialog loads the lists from the file set here.
    if (!IsNoVOIFile(g_strDefaultVOIFile))
        dlg.SetVOIFile(g_strDefaultVOIFile);
    dlg.m_bSignificantVoxels = doc.m_bVOISignificantOnly;
    dlg.DoModal();
    // The settings are taken over however the dialog was closed; the result of DoModal is not
    // looked at.
    dlg.FromControls();
    doc.m_bVOISignificantOnly = dlg.m_bSignificantVoxels;
    const std::string file = IsNoVOIFile(dlg.VOIFile()) ? std::string("<none>") : dlg.VOIFile();
    g_strDefaultVOIFile = file;
    doc.m_strDefaultVOIFile = file;
}
