#include "volume/tools/3DPropertyPage3.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/DocManagerEx.h"
#include "app/FileDialogEx.h"
#include "app/core/Settings.h"
#include "document/DocumentFiles.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "volume/tools/3DPropertyPage1.h"
#include "volume/tools/3DPropertyPage2.h"
#include "volume/tools/3DPropertySheet.h"
#include "volume/talairach/TalFile.h"
#include "volume/talairach/TalairachDocument.h"
#include "volume/talairach/TalairachPageRules.h"
#include "volume/tools/VolumeToolsControls.h"
#include "volume/vtc/DataSetAveragingGroup.h"

using namespace gy;
using namespace gyui;

namespace {

std::string Prompt(bool open, const char* defExt, const char* filter, QWidget* parent)
{
    const unsigned flags = open ? (OFN_HIDEREADONLY | OFN_FILEMUSTEXIST) : (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    CFileDialogEx dlg(open, defExt, std::string(), flags, filter, parent);
    return dlg.DoModal() == IDOK ? dlg.GetPathName() : std::string();
}

int* SpreadOf(CGyroluxDoc& doc, int axis)
{
    return axis == 0 ? &doc.m_nSpreadX : axis == 1 ? &doc.m_nSpreadY : &doc.m_nSpreadZ;
}

}  // namespace

C3DPropertyPage3::C3DPropertyPage3(C3DPropertySheet* pSheet) : C3DPropertyPage(pSheet, TalairachPageId::kDialog)
{
    auto* top = new QVBoxLayout(this);

    auto* points = new QGroupBox(QStringLiteral("Talairach proportional grid reference points"), this);
    auto* grid = new QGridLayout(points);
    m_pChosenPoint = new QComboBox(points);
    m_pChosenPoint->setObjectName(IdName(TalairachPageId::kChosenPoint));
    m_pChosenPoint->setEditable(true);
    m_pChosenPoint->addItems({QStringLiteral("AC"), QStringLiteral("PC"), QStringLiteral("AP"), QStringLiteral("PP"),
                              QStringLiteral("SP"), QStringLiteral("IP"), QStringLiteral("RP"), QStringLiteral("LP")});
    m_pChosenPoint->setCurrentIndex(-1);
    m_pChosenPoint->setEditText(QString());
    QPushButton* setPoint = MakeButton(points, TalairachPageId::kSetPoint, QStringLiteral("S&et point"));
    QPushButton* showPoint = MakeButton(points, TalairachPageId::kShowPoint, QStringLiteral("Sho&w point"));
    m_pFullGrid = MakeCheck(points, TalairachPageId::kFullGrid, QStringLiteral("Display full grid"));
    m_pPartialGrid = MakeCheck(points, TalairachPageId::kPartialGrid, QStringLiteral("Display partial grid"));
    m_pUseTalRefPoints = MakeCheck(points, TalairachPageId::kUseTalRefPoints, QStringLiteral("Use Tal ref points"));
    QPushButton* load = MakeButton(points, TalairachPageId::kLoadTal, QStringLiteral("&Load .TAL.."));
    QPushButton* save = MakeButton(points, TalairachPageId::kSaveTal, QStringLiteral("&Save .TAL.."));
    m_pTalFile = MakeEdit(points, TalairachPageId::kTalFile, 220);
    grid->addWidget(m_pChosenPoint, 0, 0);
    grid->addWidget(setPoint, 0, 1);
    grid->addWidget(showPoint, 0, 2);
    grid->addWidget(m_pFullGrid, 1, 0);
    grid->addWidget(m_pPartialGrid, 1, 1);
    grid->addWidget(m_pUseTalRefPoints, 1, 2);
    grid->addWidget(load, 2, 0);
    grid->addWidget(save, 2, 1);
    grid->addWidget(MakeLabel(points, QStringLiteral("File:")), 3, 0);
    grid->addWidget(m_pTalFile, 3, 1, 1, 2);
    top->addWidget(points);

    auto* lower = new QHBoxLayout;
    auto* scale = new QGroupBox(QStringLiteral("Talairach transformation"), this);
    auto* scaleLayout = new QVBoxLayout(scale);
    QPushButton* scaleVmr = MakeButton(scale, TalairachPageId::kTalScaleVMR, QStringLiteral("T&al scale .VMR"));
    QPushButton* scaleVmp = MakeButton(scale, TalairachPageId::kTalScaleVMP, QStringLiteral("Tal scale .VMP"));
    scaleLayout->addWidget(scaleVmr);
    scaleLayout->addWidget(scaleVmp);
    lower->addWidget(scale);

    auto* cluster = new QGroupBox(QStringLiteral("Max cluster range"), this);
    auto* clusterGrid = new QGridLayout(cluster);
    const char* labels[3] = {"y:", "z:", "x:"};
    for (int a = 0; a < 3; ++a) {
        m_pClusterRange[a] = MakeEdit(cluster, TalairachPageId::kClusterRange[a], 48);
        m_pClusterRangeUpDown[a] = new CUpDown(TalairachPageId::kClusterRangeUpDown[a], m_pClusterRange[a], cluster);
        clusterGrid->addWidget(MakeLabel(cluster, QString::fromLatin1(labels[a])), a, 0);
        clusterGrid->addWidget(m_pClusterRange[a], a, 1);
        clusterGrid->addWidget(m_pClusterRangeUpDown[a], a, 2);
        connect(m_pClusterRange[a], &QLineEdit::textChanged, this, [this, a] { OnClusterRange(a); });
    }
    lower->addWidget(cluster);
    top->addLayout(lower);
    top->addWidget(new CDataSetAveragingGroup(this));
    top->addStretch(1);

    connect(setPoint, &QPushButton::clicked, this, [this] { OnSetPoint(); });
    connect(showPoint, &QPushButton::clicked, this, [this] { OnShowPoint(); });
    connect(load, &QPushButton::clicked, this, [this] { OnLoadTal(); });
    connect(save, &QPushButton::clicked, this, [this] { OnSaveTal(); });
    connect(m_pUseTalRefPoints, &QCheckBox::clicked, this, [this] { OnUseTalRefPoints(); });
    connect(m_pFullGrid, &QCheckBox::clicked, this, [this] { OnFullGrid(); });
    connect(m_pPartialGrid, &QCheckBox::clicked, this, [this] { OnPartialGrid(); });
    connect(scaleVmr, &QPushButton::clicked, this, [this] { OnTalScaleVMR(ShiftHeld()); });
    connect(scaleVmp, &QPushButton::clicked, this, [this] { OnTalScaleVMP(ShiftHeld()); });
}

TalairachPageValues& C3DPropertyPage3::V() { return m_pSheet->m_values.talairach; }

bool C3DPropertyPage3::ApplyingImmediately() const { return m_pSheet->m_values.coords.bApplyImmediately == 1; }

void C3DPropertyPage3::OnInitDialog()
{
    for (CUpDown* u : m_pClusterRangeUpDown)
        u->SetRange(1, 256);
    if (CGyroluxDoc* doc = Document())
        for (int a = 0; a < 3; ++a)
            V().nClusterRange[a] = *SpreadOf(*doc, a);
    UpdateData(false);
}

bool C3DPropertyPage3::UpdateData(bool bSaveAndValidate)
{
    TalairachPageValues& v = V();
    if (bSaveAndValidate) {
        v.strChosenPoint = m_pChosenPoint->currentText().toStdString();
        v.bShowFullTalGrid = m_pFullGrid->isChecked() ? 1 : 0;
        v.bShowPartialTalGrid = m_pPartialGrid->isChecked() ? 1 : 0;
        v.bUseTalRefPoints = m_pUseTalRefPoints->isChecked() ? 1 : 0;
        v.strTalFile = EditText(m_pTalFile);
        for (int a = 0; a < 3; ++a)
            v.nClusterRange[a] = ClusterRangeFromText(EditText(m_pClusterRange[a]));
        return true;
    }
    const WritingScope writing(this);
    m_pChosenPoint->setEditText(QString::fromStdString(v.strChosenPoint));
    m_pFullGrid->setChecked(v.bShowFullTalGrid != 0);
    m_pPartialGrid->setChecked(v.bShowPartialTalGrid != 0);
    m_pUseTalRefPoints->setChecked(v.bUseTalRefPoints != 0);
    m_pTalFile->setText(QString::fromStdString(v.strTalFile));
    for (int a = 0; a < 3; ++a) {
        m_pClusterRange[a]->setText(QString::number(v.nClusterRange[a]));
        m_pClusterRangeUpDown[a]->SetPos(v.nClusterRange[a]);
    }
    return true;
}

void C3DPropertyPage3::LandmarksAreSet()
{
    if (CGyroluxDoc* doc = Document())
        doc->m_bTalLandmarksSet = 1;
    m_pSheet->m_Page1->EnableTalairachCoords(true);
}

// ---- landmarks ----------------------------------------------------------------------------

void C3DPropertyPage3::OnSetPoint()
{
    UpdateData(true);
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    CoordsPageValues& c = m_pSheet->m_values.coords;
    ClampCursorFields(c, doc->m_nDimX, doc->m_nDimY, doc->m_nDimZ);
    TalLandmarks l = DocumentTalLandmarks(*doc);
    if (SetLandmarkFromCursor(l, V().strChosenPoint, c.fCursor, g_bLeftIsLeft != 0))
        SetDocumentTalLandmarks(*doc, l);
}

void C3DPropertyPage3::OnShowPoint()
{
    UpdateData(true);
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    CoordsPageValues& c = m_pSheet->m_values.coords;
    LandmarkToCursor(DocumentTalLandmarks(*doc), V().strChosenPoint, c.fCursor);
    TalairachFromCursor(doc->m_aLandmarks[TalAC], c.fCursor, &c.fTalX, &c.fTalY, &c.fTalZ);
    m_pSheet->m_Page1->UpdateData(false);
    m_pSheet->ApplyToDocument(true);
}

void C3DPropertyPage3::OnLoadTal()
{
    std::string path;
    if (V().bReloadTal) {
        path = V().strTalFile;
    } else {
        path = Prompt(true, "tal", "Talairach data, cerebrum boundaries (*.tal)|*.tal||", this);
        if (path.empty())
            return;
    }
    ReadTalFile(path);
}

bool C3DPropertyPage3::ReadTalFile(const std::string& path)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return false;
    EnsureInitialised();
    UpdateData(true);
    // The file is read into a copy: a refused file changes nothing.
    TalLandmarks l = DocumentTalLandmarks(*doc);
    std::string message;
    if (!gy::ReadTalFile(path, l, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    SetDocumentTalLandmarks(*doc, l);
    doc->m_strTalFileRead = HeldFilePath(path);
    TalairachPageValues& v = V();
    v.strTalFile = path;
    LandmarksAreSet();
    ShowPartialGridUnlessAnyGrid(v);
    v.bUseTalRefPoints = 0;
    m_pSheet->m_Page1->UpdateData(false);
    UpdateData(false);
    if (ApplyingImmediately())
        m_pSheet->ApplyToDocument(true);
    return true;
}

void C3DPropertyPage3::OnSaveTal()
{
    const std::string path = Prompt(false, "tal", "Talairach data (*.tal)|*.tal||", this);
    if (!path.empty())
        SaveTalFile(path);
}

bool C3DPropertyPage3::SaveTalFile(const std::string& path)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return false;
    // Not over a file the document reads or holds; over the .tal it read
    // the landmarks from it may write.
    if (!OutputKeepsInputs(*doc, path, "the landmark save", {}, kDocTalFile))
        return false;
    std::string message;
    if (!WriteTalFile(path, doc->GetPathName(), DocumentTalLandmarks(*doc), message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    LandmarksAreSet();
    return true;
}

void C3DPropertyPage3::OnUseTalRefPoints()
{
    if (Writing())
        return;
    UpdateData(true);
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    TalairachPageValues& v = V();
    if (v.bUseTalRefPoints) {
        SetDocumentTalLandmarks(*doc, TalLandmarks{});
    } else if (!v.strTalFile.empty()) {
        // Back to the landmarks of the file read last.
        v.bReloadTal = 1;
        OnLoadTal();
        v.bReloadTal = 0;
        return;
    }
    ShowPartialGridUnlessAnyGrid(v);
    LandmarksAreSet();
    UpdateData(false);
    if (ApplyingImmediately()) {
        UpdateData(true);
        m_pSheet->ApplyToDocument(true);
    }
}

// ---- grid and cluster range -------------------------------------------------------------------

void C3DPropertyPage3::OnFullGrid()
{
    if (Writing())
        return;
    UpdateData(true);
    OnFullGridBox(V());
    UpdateData(false);
    if (ApplyingImmediately())
        m_pSheet->ApplyToDocument(true);
}

void C3DPropertyPage3::OnPartialGrid()
{
    if (Writing())
        return;
    UpdateData(true);
    OnPartialGridBox(V());
    UpdateData(false);
    if (ApplyingImmediately())
        m_pSheet->ApplyToDocument(true);
}

void C3DPropertyPage3::OnClusterRange(int axis)
{
    if (Writing())
        return;
    const int range = ClusterRangeFromText(EditText(m_pClusterRange[axis]));
    V().nClusterRange[axis] = range;
    if (CGyroluxDoc* doc = Document())
        *SpreadOf(*doc, axis) = range;
}

// ---- Talairach transformations ---------------------------------------------------------------

void C3DPropertyPage3::TakeReslicingSampler()
{
    CGyroluxDoc* doc = Document();
    C3DPropertyPage2* reslicing = m_pSheet->m_Page2;
    reslicing->EnsureInitialised();
    reslicing->UpdateData(true);
    const ReslicingPageValues& r = m_pSheet->m_values.reslicing;
    doc->m_bTrilinearInterpolation = r.bTrilinear;
    doc->m_bSincInterpolation = r.bSinc;
    doc->m_nSincRadius = r.nSincRadius;
}

void C3DPropertyPage3::OnTalScaleVMR(bool bShift)
{
    UpdateData(true);
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    doc->m_bInverseTransform = bShift ? 1 : 0;
    const std::string path = Prompt(false, "vmr", "3D MRI volumes (*.vmr)|*.vmr||", this);
    if (!path.empty())
        TalScaleVMRTo(path, bShift);
}

bool C3DPropertyPage3::TalScaleVMRTo(const std::string& path, bool bInverse)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return false;
    doc->m_bInverseTransform = bInverse ? 1 : 0;
    doc->m_strExportFile = path;
    TakeReslicingSampler();
    if (!TalairachTransformVMRToFile(*doc, path, bInverse))
        return false;
    if (CDocManagerEx* manager = CDocManagerEx::Instance())
        manager->OpenDocumentFile(path);
    return true;
}

void C3DPropertyPage3::OnTalScaleVMP(bool bShift)
{
    UpdateData(true);
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    doc->m_bInverseTransform = bShift ? 1 : 0;
    if (!doc->m_pMap3D) {
        GyMessageBox("ERROR: No 3D float map available.", MB_OK | MB_ICONERROR);
        return;
    }
    const std::string path = Prompt(false, "vmp", "3D statistical maps (*.vmp)|*.vmp||", this);
    if (!path.empty())
        TalScaleVMPTo(path, bShift);
}

bool C3DPropertyPage3::TalScaleVMPTo(const std::string& path, bool bInverse)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return false;
    doc->m_bInverseTransform = bInverse ? 1 : 0;
    doc->m_strExportFile = path;
    TakeReslicingSampler();
    return TalairachTransformVMPToFile(*doc, path, bInverse);
}

#include "moc_3DPropertyPage3.cpp"
