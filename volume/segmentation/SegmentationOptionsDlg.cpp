#include "volume/segmentation/SegmentationOptionsDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "app/FileDialogEx.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "volume/tools/3DPropertyPage5.h"
#include "volume/tools/3DPropertySheet.h"
#include "volume/cortex/AutoSegmentationDlg.h"
#include "volume/cortex/BridgeRemovalDlg.h"
#include "volume/segmentation/SegmentationDocument.h"
#include "volume/tools/VolumeToolsControls.h"
#include "volume/tools/VolumeToolsValues.h"

using namespace gy;
using namespace gyui;

GyHook<void(C3DPropertySheet&, SegmentationOptionsValues&)> g_hookRunAutomaticSegmentation;
GyHook<void(C3DPropertySheet&, SegmentationOptionsValues&)> g_hookRunBridgeRemoval;
GyHook<void(CGyroluxDoc&)> g_hookSaveMarkedVoxelsAsVOI;

namespace {

namespace optionsId = SegmentationOptionsId;

struct IntEdit {
    int controlId;
    int SegmentationOptionsValues::*member;
};
const IntEdit kIntEdits[] = {
    {optionsId::kVoxelListSize, &SegmentationOptionsValues::nVoxelListSize},
    {optionsId::kMarkedCount, &SegmentationOptionsValues::nMarkedCount},
    {optionsId::kMaskMin, &SegmentationOptionsValues::nMaskMin},
    {optionsId::kMaskMax, &SegmentationOptionsValues::nMaskMax},
    {optionsId::kIsoNeighbourhood, &SegmentationOptionsValues::nIsoNeighbourhood},
    {optionsId::kIsoNeighbours, &SegmentationOptionsValues::nIsoNeighbours},
    {optionsId::kTraceValue, &SegmentationOptionsValues::nTraceValue},
};
const IntEdit kChecks[] = {
    {optionsId::kInPlane, &SegmentationOptionsValues::bInPlane},
    {optionsId::kSmoothR, &SegmentationOptionsValues::bSmoothR},
    {optionsId::kSmoothLags, &SegmentationOptionsValues::bSmoothLags},
    {optionsId::kSmoothLagsCircular, &SegmentationOptionsValues::bSmoothLagsCircular},
    {optionsId::kBorderForeground, &SegmentationOptionsValues::bBorderForeground},
    {optionsId::kSegmentForeground, &SegmentationOptionsValues::bSegmentForeground},
};

}  // namespace

CSegmentationOptionsDlg::CSegmentationOptionsDlg(C3DPropertySheet* pSheet, QWidget* pParent)
    : QDialog(pParent), m_pSheet(pSheet)
{
    setObjectName(IdName(optionsId::kDialog));
    setWindowTitle(QStringLiteral("Segmentation Options"));
    m_values.strMaskFile = GetProgramFolder() + "BrainTalMask.vmr";

    auto* top = new QVBoxLayout(this);
    auto edit = [this](QWidget* parent, int controlId, int width = 60) {
        QLineEdit* e = MakeEdit(parent, controlId, width);
        m_edits[controlId] = e;
        return e;
    };
    auto check = [this](QWidget* parent, int controlId, const QString& text) {
        QCheckBox* c = MakeCheck(parent, controlId, text);
        m_checks[controlId] = c;
        return c;
    };
    auto button = [](QWidget* parent, int controlId, const QString& text) {
        QPushButton* b = MakeButton(parent, controlId, text);
        b->setAutoDefault(false);
        return b;
    };

    auto* launchers = new QHBoxLayout;
    QPushButton* automatic = button(this, optionsId::kAutomaticSegmentation, QStringLiteral("Automatic segmentation.."));
    QPushButton* defVOI = button(this, optionsId::kDefineVOI, QStringLiteral("Def VOI"));
    QPushButton* bridges = button(this, optionsId::kRemoveBridges, QStringLiteral("Rmv bridges.."));
    launchers->addWidget(automatic);
    launchers->addWidget(defVOI);
    launchers->addWidget(bridges);
    top->addLayout(launchers);

    auto* row1 = new QHBoxLayout;
    auto* list = new QGroupBox(QStringLiteral("Voxel list"), this);
    auto* listLayout = new QHBoxLayout(list);
    listLayout->addWidget(MakeLabel(list, QStringLiteral("N:")));
    listLayout->addWidget(edit(list, optionsId::kVoxelListSize, 80));
    row1->addWidget(list);
    auto* volumetry = new QGroupBox(QStringLiteral("Volumetry"), this);
    auto* volLayout = new QHBoxLayout(volumetry);
    QPushButton* count = button(volumetry, optionsId::kCountMarked, QStringLiteral("Count marked"));
    volLayout->addWidget(count);
    volLayout->addWidget(edit(volumetry, optionsId::kMarkedCount, 80));
    row1->addWidget(volumetry);
    auto* drawing = new QGroupBox(QStringLiteral("Mouse drawing"), this);
    auto* drawLayout = new QHBoxLayout(drawing);
    drawLayout->addWidget(check(drawing, optionsId::kInPlane, QStringLiteral(" In-plane")));
    row1->addWidget(drawing);
    top->addLayout(row1);

    auto* lags = new QGroupBox(QStringLiteral("Gaussian smoothing of 3D lag maps"), this);
    auto* lagLayout = new QHBoxLayout(lags);
    lagLayout->addWidget(check(lags, optionsId::kSmoothR, QStringLiteral("Smooth r's")));
    QCheckBox* smoothLags = check(lags, optionsId::kSmoothLags, QStringLiteral("Smooth lags"));
    QCheckBox* smoothCircular = check(lags, optionsId::kSmoothLagsCircular, QStringLiteral("Smooth lags circular"));
    lagLayout->addWidget(smoothLags);
    lagLayout->addWidget(smoothCircular);
    top->addWidget(lags);

    auto* mask = new QGroupBox(QStringLiteral("Masking options"), this);
    auto* maskGrid = new QGridLayout(mask);
    maskGrid->addWidget(MakeLabel(mask, QStringLiteral("Mask file:")), 0, 0);
    maskGrid->addWidget(edit(mask, optionsId::kMaskFile, 240), 0, 1, 1, 3);
    QPushButton* browse = button(mask, optionsId::kBrowseMask, QStringLiteral("Browse..."));
    maskGrid->addWidget(browse, 0, 4);
    QPushButton* maskMerge = button(mask, optionsId::kMaskMerge, QStringLiteral("Mask merge"));
    QPushButton* maskAnd = button(mask, optionsId::kMask, QStringLiteral("Mask &&"));
    maskGrid->addWidget(maskMerge, 1, 0);
    maskGrid->addWidget(maskAnd, 2, 0);
    maskGrid->addWidget(MakeLabel(mask, QStringLiteral("Crit. min value:")), 1, 1);
    maskGrid->addWidget(edit(mask, optionsId::kMaskMin), 1, 2);
    maskGrid->addWidget(MakeLabel(mask, QStringLiteral("Crit. max value:")), 2, 1);
    maskGrid->addWidget(edit(mask, optionsId::kMaskMax), 2, 2);
    top->addWidget(mask);

    auto* row2 = new QHBoxLayout;
    auto* region = new QGroupBox(QStringLiteral("Region selection"), this);
    auto* regionLayout = new QVBoxLayout(region);
    QPushButton* tal = button(region, optionsId::kTalSubspace, QStringLiteral("Tal subspace"));
    QPushButton* hemis = button(region, optionsId::kDisconnectHemispheres, QStringLiteral("Discon. Hemis"));
    QPushButton* full = button(region, optionsId::kFullSpace, QStringLiteral("Full space"));
    regionLayout->addWidget(tal);
    regionLayout->addWidget(hemis);
    regionLayout->addWidget(full);
    row2->addWidget(region);
    auto* iso = new QGroupBox(QStringLiteral("Iso surface"), this);
    auto* isoGrid = new QGridLayout(iso);
    QPushButton* find = button(iso, optionsId::kFindIsoSurface, QStringLiteral("Find"));
    QPushButton* trace = button(iso, optionsId::kTraceAndMark, QStringLiteral("Trace && mark"));
    isoGrid->addWidget(find, 0, 0);
    isoGrid->addWidget(MakeLabel(iso, QStringLiteral("Nbrh size:")), 0, 1);
    isoGrid->addWidget(edit(iso, optionsId::kIsoNeighbourhood), 0, 2);
    isoGrid->addWidget(MakeLabel(iso, QStringLiteral("N nbrs:")), 1, 1);
    isoGrid->addWidget(edit(iso, optionsId::kIsoNeighbours), 1, 2);
    isoGrid->addWidget(trace, 2, 0);
    isoGrid->addWidget(MakeLabel(iso, QStringLiteral("New val.:")), 2, 1);
    isoGrid->addWidget(edit(iso, optionsId::kTraceValue), 2, 2);
    row2->addWidget(iso);
    top->addLayout(row2);

    auto* checking = new QGroupBox(QStringLiteral("Segmentation checking mode using two VMR data sets"), this);
    auto* checkLayout = new QHBoxLayout(checking);
    QCheckBox* border = check(checking, optionsId::kBorderForeground, QStringLiteral("Border as foreground"));
    QCheckBox* segment = check(checking, optionsId::kSegmentForeground, QStringLiteral("Segment as foreground"));
    checkLayout->addWidget(border);
    checkLayout->addWidget(segment);
    top->addWidget(checking);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSegmentationOptionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(count, &QPushButton::clicked, this, [this] { OnCountMarked(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowseMask(); });
    connect(maskAnd, &QPushButton::clicked, this, [this] { OnMask(); });
    connect(maskMerge, &QPushButton::clicked, this, [this] { OnMaskMerge(); });
    connect(find, &QPushButton::clicked, this, [this] { OnFindIsoSurface(); });
    connect(trace, &QPushButton::clicked, this, [this] { OnTraceAndMark(); });
    connect(smoothLags, &QCheckBox::clicked, this, [this] { OnSmoothLags(); });
    connect(smoothCircular, &QCheckBox::clicked, this, [this] { OnSmoothLagsCircular(); });
    connect(border, &QCheckBox::clicked, this, [this] { OnBorderAsForeground(); });
    connect(segment, &QCheckBox::clicked, this, [this] { OnSegmentAsForeground(); });
    connect(defVOI, &QPushButton::clicked, this, [this] { OnDefineVOI(); });
    connect(tal, &QPushButton::clicked, this, [this] { OnTalSubspace(); });
    connect(full, &QPushButton::clicked, this, [this] { OnFullSpace(); });
    connect(hemis, &QPushButton::clicked, this, [this] { OnDisconnectHemispheres(); });
    connect(automatic, &QPushButton::clicked, this, [this] { OnAutomaticSegmentation(); });
    connect(bridges, &QPushButton::clicked, this, [this] { OnRemoveBridges(); });
}

bool CSegmentationOptionsDlg::UpdateData(bool bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        for (const IntEdit& e : kIntEdits)
            SetEditTextQuietly(m_edits[e.controlId], std::to_string(m_values.*e.member));
        SetEditTextQuietly(m_edits[optionsId::kMaskFile], m_values.strMaskFile);
        for (const IntEdit& c : kChecks)
            SetCheckQuietly(m_checks[c.controlId], m_values.*c.member != 0);
        return true;
    }
    SegmentationOptionsValues v = m_values;
    for (const IntEdit& e : kIntEdits)
        if (!ExchangeInt(m_edits[e.controlId], v.*e.member))
            return false;
    v.strMaskFile = EditText(m_edits[optionsId::kMaskFile]);
    for (const IntEdit& c : kChecks)
        v.*c.member = m_checks[c.controlId]->isChecked() ? 1 : 0;
    const std::string error = v.Validate();
    if (!error.empty()) {
        GyMessageBox(error);
        return false;
    }
    m_values = v;
    return true;
}

CGyroluxDoc* CSegmentationOptionsDlg::Document() const { return m_pSheet ? m_pSheet->m_pDoc.data() : nullptr; }

void CSegmentationOptionsDlg::AfterVolumeChange()
{
    if (CGyroluxDoc* doc = Document())
        VolumeEdited(*doc);
    if (m_pSheet)
        m_pSheet->ApplyToDocument(true);
}

void CSegmentationOptionsDlg::OnCountMarked()
{
    CGyroluxDoc* doc = Document();
    if (!doc || !UpdateData(true))
        return;
    m_values.nMarkedCount =
        CountMarkedVoxels(PrimaryVolume(*doc), m_pSheet->m_values.segmentation.Box(), m_values.nLabel);
    SetEditTextQuietly(m_edits[optionsId::kMarkedCount], std::to_string(m_values.nMarkedCount));
}

void CSegmentationOptionsDlg::OnBrowseMask()
{
    if (!UpdateData(true))
        return;
    CFileDialogEx dlg(true, "vmr", std::string(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                      "Mask 3D data sets files (*.vmr)|*.vmr||", this);
    if (dlg.DoModal() != IDOK)
        return;
    m_values.strMaskFile = dlg.GetPathName();
    SetEditTextQuietly(m_edits[optionsId::kMaskFile], m_values.strMaskFile);
}

bool CSegmentationOptionsDlg::LoadMaskVolume(std::vector<std::uint8_t>& mask)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return false;
    SegmentationWaitCursor wait;
    const MaskStatus status = ReadMaskVolume(m_values.strMaskFile, doc->m_nDimX, doc->m_nDimY, doc->m_nDimZ, mask);
    if (status != MaskStatus::Done) {
        GyMessageBox(MaskMessage(status, m_values.strMaskFile));
        return false;
    }
    return true;
}

bool CSegmentationOptionsDlg::ApplyMask()
{
    std::vector<std::uint8_t> mask;
    if (!LoadMaskVolume(mask))
        return false;
    gy::ApplyMask(PrimaryVolume(*Document()), mask.data(), m_values.nMaskMin);
    return true;
}

bool CSegmentationOptionsDlg::MergeMask()
{
    std::vector<std::uint8_t> mask;
    if (!LoadMaskVolume(mask))
        return false;
    gy::MergeMask(PrimaryVolume(*Document()), mask.data(), m_values.nMaskMin, m_values.nMaskMax);
    return true;
}

void CSegmentationOptionsDlg::OnMask()
{
    if (UpdateData(true) && ApplyMask())
        AfterVolumeChange();
}

void CSegmentationOptionsDlg::OnMaskMerge()
{
    if (UpdateData(true) && MergeMask())
        AfterVolumeChange();
}

void CSegmentationOptionsDlg::OnFindIsoSurface()
{
    CGyroluxDoc* doc = Document();
    if (!doc || !UpdateData(true))
        return;
    SegmentationWaitCursor wait;
    const SegResult r = FindIsoSurface(PrimaryVolume(*doc), m_pSheet->m_values.segmentation.Box(), m_values.nRangeMin,
                                       m_values.nRangeMax, m_values.nIsoNeighbourhood, m_values.nIsoNeighbours,
                                       std::uint8_t(m_values.nLabel & 0xFF), m_values.nVoxelListSize);
    ReportSegmentationResult(r);
    AfterVolumeChange();
}

void CSegmentationOptionsDlg::OnTraceAndMark()
{
    CGyroluxDoc* doc = Document();
    if (!doc || !UpdateData(true))
        return;
    SegmentationWaitCursor wait;
    const float* c = m_pSheet->m_values.coords.fCursor;
    const int start[3] = {int(c[0]), int(c[1]), int(c[2])};
    const SegResult r = TraceAndMark(PrimaryVolume(*doc), m_pSheet->m_values.segmentation.Box(), start,
                                     std::uint8_t(m_values.nLabel & 0xFF), std::uint8_t(m_values.nTraceValue),
                                     m_values.nVoxelListSize);
    ReportSegmentationResult(r);
    AfterVolumeChange();
}

void CSegmentationOptionsDlg::OnSmoothLags()
{
    m_values.ClickSmoothLags(m_checks[optionsId::kSmoothLags]->isChecked());
    SetCheckQuietly(m_checks[optionsId::kSmoothLagsCircular], m_values.bSmoothLagsCircular != 0);
}

void CSegmentationOptionsDlg::OnSmoothLagsCircular()
{
    m_values.ClickSmoothLagsCircular(m_checks[optionsId::kSmoothLagsCircular]->isChecked());
    SetCheckQuietly(m_checks[optionsId::kSmoothLags], m_values.bSmoothLags != 0);
}

void CSegmentationOptionsDlg::OnBorderAsForeground()
{
    m_values.ClickBorderForeground(m_checks[optionsId::kBorderForeground]->isChecked());
    SetCheckQuietly(m_checks[optionsId::kSegmentForeground], m_values.bSegmentForeground != 0);
    if (CGyroluxDoc* doc = Document()) {
        doc->m_nSegCheckMode = m_values.SegCheckMode();
        m_pSheet->m_Page5->SyncSecondaryVolumeState();
    }
}

void CSegmentationOptionsDlg::OnSegmentAsForeground()
{
    m_values.ClickSegmentForeground(m_checks[optionsId::kSegmentForeground]->isChecked());
    SetCheckQuietly(m_checks[optionsId::kBorderForeground], m_values.bBorderForeground != 0);
    if (CGyroluxDoc* doc = Document()) {
        doc->m_nSegCheckMode = m_values.SegCheckMode();
        m_pSheet->m_Page5->SyncSecondaryVolumeState();
    }
}

void CSegmentationOptionsDlg::OnDefineVOI()
{
    m_bDefineVOIRequest = true;
    reject();
}

void CSegmentationOptionsDlg::SetRequestAndClose(bool SegmentationOptionsValues::*request)
{
    m_values.*request = true;
    accept();
}

void CSegmentationOptionsDlg::OnTalSubspace() { SetRequestAndClose(&SegmentationOptionsValues::bTalairachBoxRequest); }
void CSegmentationOptionsDlg::OnFullSpace() { SetRequestAndClose(&SegmentationOptionsValues::bFullBoxRequest); }
void CSegmentationOptionsDlg::OnDisconnectHemispheres()
{
    SetRequestAndClose(&SegmentationOptionsValues::bMidsagittalBoxRequest);
}
// The two launchers ask for their settings while this dialog stays open:
// Cancel returns here with nothing changed; only an accepted dialog closes
// this one with the request, and the run follows in RunSegmentationOptions.
void CSegmentationOptionsDlg::OnAutomaticSegmentation()
{
    if (!UpdateData(true))
        return;
    CAutoCortexSegmentationDlg dlg(this);
    dlg.m_values = AutoSegmentationValues::Launcher();
    if (dlg.DoModal() != IDOK)
        return;
    m_values.autoSegmentation = dlg.m_values;
    SetRequestAndClose(&SegmentationOptionsValues::bAutomaticSegmentationRequest);
}

void CSegmentationOptionsDlg::OnRemoveBridges()
{
    CGyroluxDoc* doc = Document();
    if (!doc || !UpdateData(true))
        return;
    CBridgeRemovalDlg dlg(doc, this);
    dlg.m_values = BridgeRemovalDlgValues::Initial(doc->m_strFileName, doc->m_strFMRPath);
    if (dlg.DoModal() != IDOK)
        return;
    const BridgeRemovalDlgValues& b = dlg.m_values;
    m_values.nMeanGM = BridgeRemovalDlgValues::FieldInt(b.m_strGrey);
    m_values.nMeanWM = BridgeRemovalDlgValues::FieldInt(b.m_strWhite);
    m_values.nBridgeThreshold = BridgeRemovalDlgValues::FieldInt(b.m_strThreshold);
    m_values.strBridgeSourceFile = b.m_strSourcePath;
    m_values.strBridgeSegmentedFile = b.m_strPresegmentedPath;
    SetRequestAndClose(&SegmentationOptionsValues::bBridgeRemovalRequest);
}

void CSegmentationOptionsDlg::accept()
{
    if (!UpdateData(true))
        return;
    QDialog::accept();
}

void ApplySegmentationOptions(C3DPropertySheet& sheet, SegmentationOptionsValues& values)
{
    CGyroluxDoc* doc = sheet.m_pDoc.data();
    if (!doc)
        return;
    SegmentationPageValues& page = sheet.m_values.segmentation;
    doc->m_nSegCheckMode = values.SegCheckMode();
    doc->m_nLagSmoothing = values.LagSmoothing();
    doc->m_bLagKeepR = values.LagKeepR();
    doc->m_bInPlane = values.bInPlane;
    page.nListCapacity = values.nVoxelListSize;
    if (values.bTalairachBoxRequest)
        page.SetBox(TalairachPresetBox(doc->m_anTalLandmarks));
    else if (values.bMidsagittalBoxRequest)
        page.SetBox(MidsagittalPresetBox());
    else if (values.bFullBoxRequest)
        page.SetBox(FullPresetBox(doc->m_nDimX, doc->m_nDimY, doc->m_nDimZ));
    if (values.bAutomaticSegmentationRequest)
        g_hookRunAutomaticSegmentation(sheet, values);
    if (values.bBridgeRemovalRequest)
        g_hookRunBridgeRemoval(sheet, values);
}

void RunSegmentationOptions(C3DPropertySheet& sheet, QWidget* pParent)
{
    CGyroluxDoc* doc = sheet.m_pDoc.data();
    if (!doc)
        return;
    const SegmentationPageValues& page = sheet.m_values.segmentation;
    CSegmentationOptionsDlg dlg(&sheet, pParent);
    dlg.m_values.FromDocument(doc->m_nLagSmoothing, doc->m_bLagKeepR, doc->m_nSegCheckMode, doc->m_bInPlane,
                              page.nListCapacity);
    dlg.m_values.nLabel = page.nNewValue;
    dlg.m_values.nRangeMin = page.nRangeMin;
    dlg.m_values.nRangeMax = page.nRangeMax;
    dlg.UpdateData(false);
    if (dlg.exec() != QDialog::Accepted) {
        if (dlg.m_bDefineVOIRequest && sheet.m_pDoc)
            g_hookSaveMarkedVoxelsAsVOI(*sheet.m_pDoc);
        return;
    }
    ApplySegmentationOptions(sheet, dlg.m_values);
}

#include "moc_SegmentationOptionsDlg.cpp"
