#include "volume/tools/3DPropertyPage5.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>
#include <filesystem>

#include "app/DocManagerEx.h"
#include "app/FileDialogEx.h"
#include "document/dicom/DicomDialogs.h"
#include "document/formats/FmrHeader.h"
#include "document/DocumentFiles.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "view2d/GyroluxView.h"
#include "volume/tools/3DPropertyPage1.h"
#include "volume/tools/3DPropertyPage2.h"
#include "volume/tools/3DPropertySheet.h"
#include "volume/transforms/ReferenceVolume.h"
#include "volume/transforms/SameSessionAlignmentDlg.h"
#include "volume/transforms/SameSessionPositionDlg.h"
#include "volume/transforms/VolumeRealignmentRun.h"
#include "volume/tools/VolumeToolsControls.h"
#include "volume/vtc/VtcCreationTask.h"
#include "volume/vtc/VtcVolumeDocument.h"

using namespace gy;
using namespace gyui;

namespace {

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

C3DPropertyPage5::C3DPropertyPage5(C3DPropertySheet* pSheet)
    : C3DPropertyPage(pSheet, SpatialTransfPageId::kDialog)
{
    auto* top = new QVBoxLayout(this);

    auto* trf = new QHBoxLayout;
    QPushButton* loadTrf = MakeButton(this, SpatialTransfPageId::kLoadTRF, QStringLiteral("&Load .TRF"));
    QPushButton* saveTrf = MakeButton(this, SpatialTransfPageId::kSaveTRF, QStringLiteral("Save .TRF"));
    trf->addWidget(loadTrf);
    trf->addWidget(saveTrf);
    auto* standardize = new QGroupBox(QStringLiteral("Standardize"), this);
    auto* stdLayout = new QHBoxLayout(standardize);
    QPushButton* toSag = MakeButton(standardize, SpatialTransfPageId::kToSAG, QStringLiteral("To SAG"));
    QPushButton* toIso = MakeButton(standardize, SpatialTransfPageId::kToIsoVoxel, QStringLiteral("To iso-voxel"));
    stdLayout->addWidget(toSag);
    stdLayout->addWidget(toIso);
    trf->addWidget(standardize);
    top->addLayout(trf);
    connect(loadTrf, &QPushButton::clicked, this, [this] { OnLoadTRF(); });
    connect(saveTrf, &QPushButton::clicked, this, [this] { OnSaveTRF(); });
    connect(toSag, &QPushButton::clicked, this, [this] { OnToSAG(); });
    connect(toIso, &QPushButton::clicked, this, [this] { OnToIsoVoxel(); });

    auto* apply = new QGroupBox(QStringLiteral("Apply spatial transformation"), this);
    auto* applyLayout = new QHBoxLayout(apply);
    QPushButton* exportVmr = MakeButton(apply, SpatialTransfPageId::kExportVMR, QStringLiteral("Export .VMR"));
    QPushButton* exportAmr = MakeButton(apply, SpatialTransfPageId::kExportAMR, QStringLiteral("Export .AMR"));
    QPushButton* exportVmp = MakeButton(apply, SpatialTransfPageId::kExportVMP, QStringLiteral("Export .VMP"));
    QPushButton* exportDcm = MakeButton(apply, SpatialTransfPageId::kExportDCM, QStringLiteral("Export .DCM"));
    QPushButton* replace = MakeButton(apply, SpatialTransfPageId::kReplaceVMR, QStringLiteral("Replace .vmr"));
    for (QPushButton* b : {exportVmr, exportAmr, exportVmp, exportDcm, replace})
        applyLayout->addWidget(b);
    replace->setVisible(false);
    replace->setEnabled(false);
    connect(exportVmr, &QPushButton::clicked, this, [this] { OnExportVMR(ShiftHeld()); });
    connect(exportVmp, &QPushButton::clicked, this, [this] { OnExportVMP(ShiftHeld()); });
    connect(exportAmr, &QPushButton::clicked, this, [this] { OnExportAMR(); });
    connect(exportDcm, &QPushButton::clicked, this, [this] { OnExportDICOM(); });
    connect(replace, &QPushButton::clicked, this, [this] { OnReplaceVMR(); });
    top->addWidget(apply);

    auto* maps = new QGroupBox(this);
    auto* mapsGrid = new QGridLayout(maps);
    m_pShow3DMap = MakeCheck(maps, SpatialTransfPageId::kShow3DMap, QStringLiteral("Show 3D map"));
    m_pOverlay3DMap = MakeCheck(maps, SpatialTransfPageId::kOverlay3DMap, QStringLiteral("Overlay 3D map"));
    m_pMapIntersection = MakeCheck(maps, SpatialTransfPageId::kMapIntersection, QStringLiteral("Map intersection"));
    m_pShow3DRef = MakeCheck(maps, SpatialTransfPageId::kShow3DRef, QStringLiteral("Show 3D ref"));
    m_pSag = MakeCheck(maps, SpatialTransfPageId::kSag, QStringLiteral("SAG"));
    m_pTra = MakeCheck(maps, SpatialTransfPageId::kTra, QStringLiteral("TRA"));
    m_pCor = MakeCheck(maps, SpatialTransfPageId::kCor, QStringLiteral("COR"));
    mapsGrid->addWidget(m_pShow3DMap, 0, 0);
    mapsGrid->addWidget(m_pOverlay3DMap, 0, 1);
    mapsGrid->addWidget(m_pMapIntersection, 0, 2);
    mapsGrid->addWidget(m_pShow3DRef, 1, 0);
    mapsGrid->addWidget(m_pSag, 1, 1);
    mapsGrid->addWidget(m_pTra, 1, 2);
    mapsGrid->addWidget(m_pCor, 1, 3);
    connect(m_pShow3DMap, &QCheckBox::clicked, this, [this] { OnShow3DMap(); });
    connect(m_pOverlay3DMap, &QCheckBox::clicked, this, [this] { OnOverlay3DMap(); });
    connect(m_pMapIntersection, &QCheckBox::clicked, this, [this] { OnMapIntersection(ShiftHeld()); });
    connect(m_pShow3DRef, &QCheckBox::clicked, this, [this] { OnShow3DRef(); });
    connect(m_pSag, &QCheckBox::clicked, this, [this] { OnSliceOrientation(0); });
    connect(m_pTra, &QCheckBox::clicked, this, [this] { OnSliceOrientation(1); });
    connect(m_pCor, &QCheckBox::clicked, this, [this] { OnSliceOrientation(2); });
    top->addWidget(maps);

    auto* align = new QGroupBox(QStringLiteral("3D-3D Alignment"), this);
    auto* alignLayout = new QHBoxLayout(align);
    QPushButton* load = MakeButton(align, SpatialTransfPageId::kLoadReference, QStringLiteral("Load"));
    QPushButton* alignButton = MakeButton(align, SpatialTransfPageId::kAlign, QStringLiteral("Align"));
    alignLayout->addWidget(load);
    alignLayout->addWidget(alignButton);
    connect(load, &QPushButton::clicked, this, [this] { OnLoadReference(); });
    connect(alignButton, &QPushButton::clicked, this, [this] { OnAlign(); });
    top->addWidget(align);

    auto* func = new QGroupBox(QStringLiteral("3D functional data"), this);
    auto* funcGrid = new QGridLayout(func);
    QPushButton* select = MakeButton(func, SpatialTransfPageId::kSelectFMR, QStringLiteral("&Select .FMR..."));
    m_pFMRPath = MakeEdit(func, SpatialTransfPageId::kFMRPath, 200);
    m_pFMRPath->setReadOnly(true);
    QPushButton* create3D = MakeButton(func, SpatialTransfPageId::kCreate3DMap, QStringLiteral("&Create 3D map"));
    QPushButton* amrToVmr = MakeButton(func, SpatialTransfPageId::kAMRToVMR, QStringLiteral(".AMR to .VMR"));
    QPushButton* usePos = MakeButton(func, SpatialTransfPageId::kUsePosValues, QStringLiteral("Use 2D/3D POS values"));
    QPushButton* createVtc =
        MakeButton(func, SpatialTransfPageId::kCreateVTC, QStringLiteral("Create 3D func (.VTC)"));
    QPushButton* showVtc = MakeButton(func, SpatialTransfPageId::kShowVTCVolume, QStringLiteral("Show VTC volume"));
    m_pVTCTimePoint = MakeEdit(func, SpatialTransfPageId::kVTCTimePoint, 32);
    m_pVTCTimePoint->setVisible(false);
    m_pVTCTimePoint->setEnabled(false);
    funcGrid->addWidget(select, 0, 0);
    funcGrid->addWidget(m_pFMRPath, 0, 1, 1, 2);
    funcGrid->addWidget(create3D, 1, 0);
    funcGrid->addWidget(amrToVmr, 1, 1);
    funcGrid->addWidget(usePos, 1, 2);
    funcGrid->addWidget(createVtc, 2, 0);
    funcGrid->addWidget(showVtc, 2, 1);
    connect(select, &QPushButton::clicked, this, [this] { OnSelectFMR(); });
    connect(create3D, &QPushButton::clicked, this, [this] { OnCreate3DMap(); });
    connect(amrToVmr, &QPushButton::clicked, this, [this] { OnAMRToVMR(); });
    connect(usePos, &QPushButton::clicked, this, [this] { OnUsePosValues(ShiftHeld()); });
    connect(createVtc, &QPushButton::clicked, this, [this] {
        UpdateData(true);
        if (CGyroluxDoc* doc = m_pSheet->m_pDoc.data())
            OnCreateVTC(*doc, this);
    });
    connect(showVtc, &QPushButton::clicked, this, [this] {
        UpdateData(true);
        if (CGyroluxDoc* doc = m_pSheet->m_pDoc.data())
            ShowVTCVolume(*doc, V().nVTCTimePoint - 1);
        UpdateData(false);
        if (ApplyingImmediately())
            m_pSheet->ApplyToDocument(true);
    });
    top->addWidget(func);
    top->addStretch(1);

    m_timer.setSingleShot(true);
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

SpatialTransfPageValues& C3DPropertyPage5::V() { return m_pSheet->m_values.spatialTransf; }

bool C3DPropertyPage5::ApplyingImmediately() const { return m_pSheet->m_values.coords.bApplyImmediately == 1; }

bool C3DPropertyPage5::UpdateData(bool bSaveAndValidate)
{
    SpatialTransfPageValues& v = V();
    if (bSaveAndValidate) {
        v.strFMRPath = EditText(m_pFMRPath);
        v.bShow3DMap = m_pShow3DMap->isChecked() ? 1 : 0;
        v.bOverlay3DMap = m_pOverlay3DMap->isChecked() ? 1 : 0;
        v.bMapIntersection = m_pMapIntersection->isChecked() ? 1 : 0;
        v.bShow3DRef = m_pShow3DRef->isChecked() ? 1 : 0;
        v.bSag = m_pSag->isChecked() ? 1 : 0;
        v.bTra = m_pTra->isChecked() ? 1 : 0;
        v.bCor = m_pCor->isChecked() ? 1 : 0;
        return true;
    }
    const WritingScope writing(this);
    m_pFMRPath->setText(QString::fromStdString(v.strFMRPath));
    m_pShow3DMap->setChecked(v.bShow3DMap != 0);
    m_pOverlay3DMap->setChecked(v.bOverlay3DMap != 0);
    m_pMapIntersection->setChecked(v.bMapIntersection != 0);
    m_pShow3DRef->setChecked(v.bShow3DRef != 0);
    m_pSag->setChecked(v.bSag != 0);
    m_pTra->setChecked(v.bTra != 0);
    m_pCor->setChecked(v.bCor != 0);
    m_pVTCTimePoint->setText(QString::number(v.nVTCTimePoint));
    return true;
}

std::string C3DPropertyPage5::PromptSave(const char* defExt, const char* filter)
{
    CFileDialogEx dlg(false, defExt, std::string(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, this);
    return dlg.DoModal() == IDOK ? dlg.GetPathName() : std::string();
}

std::string C3DPropertyPage5::PromptOpen(const char* defExt, const char* filter)
{
    CFileDialogEx dlg(true, defExt, std::string(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter, this);
    return dlg.DoModal() == IDOK ? dlg.GetPathName() : std::string();
}

// ---- the oblique pass ---------------------------------------------------------------------

void C3DPropertyPage5::ObliquePass()
{
    C3DPropertyPage2* reslicing = m_pSheet->m_Page2;
    reslicing->EnsureInitialised();
    reslicing->UpdateData(true);
    m_pSheet->m_values.reslicing.nSlicingMode = 1;
    reslicing->UpdateData(false);
    reslicing->OnOblique();
}

void C3DPropertyPage5::BackToOrthogonal()
{
    C3DPropertyPage2* reslicing = m_pSheet->m_Page2;
    m_pSheet->m_values.reslicing.nSlicingMode = 0;
    reslicing->UpdateData(false);
    reslicing->OnOrthogonal();
}

bool C3DPropertyPage5::RequestCarriedOut(int& flag, const std::string& what)
{
    if (!flag)
        return true;
    flag = 0;
    GyMessageBox("ERROR: " + what, MB_OK | MB_ICONERROR);
    return false;
}

// ---- the referenced functional project --------------------------------------------------------

void C3DPropertyPage5::OnSelectFMR()
{
    UpdateData(true);
    const std::string path = PromptOpen("fmr", "Functional project file (*.fmr)|*.fmr||");
    if (!path.empty())
        SelectFMRFile(path);
}

bool C3DPropertyPage5::SelectFMRFile(const std::string& path)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return false;
    V().strFMRPath = path;
    doc->m_strSecondaryFMRPath = path;
    UpdateData(false);

    FmrHeader header;
    const FmrReadResult r = ReadFmrHeaderFile(path, header);
    if (r.status == FmrReadStatus::CannotOpen) {
        GyMessageBox("Can not open .fmr file !", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (r.status != FmrReadStatus::Ok) {
        GyMessageBox(r.message, MB_OK | MB_ICONERROR);
        return false;
    }
    doc->m_nRefFMRVolumes = header.nVolumes;
    doc->m_nRefFMRSlices = header.nSlices;
    doc->m_strRefFMRPrefix = header.strPrefix;
    doc->m_fTR = header.fTR;
    doc->m_fInterSliceTime = header.fInterSliceTime;
    doc->m_nMapSliceDimX = header.nDimX;
    doc->m_nMapSliceDimY = header.nDimY;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    doc->m_strSecondaryFMRFolder = folder.empty() ? std::string() : folder.string() + "/";
    V().strRefAMRName = header.strLoadAMRFile;

    // The reference slices of the functional project replace those held.
    doc->ClearAMRSlices();
    doc->m_nReferenceAMRSlices = 0;
    if (!header.strLoadAMRFile.empty()) {
        std::filesystem::path amr(header.strLoadAMRFile);
        if (amr.is_relative() && !folder.empty())
            amr = folder / amr;
        doc->LoadReferenceAMR(amr.string());
    } else {
        GyMessageBox(" FMR file does not reference an AMR file!\n\nCreating 256x256 AMR file from functional data...",
                     MB_OK | MB_ICONINFORMATION);
        doc->RunConvertFuncToAMRDialog(std::string());
    }
    UpdateData(false);
    return true;
}

// ---- exports --------------------------------------------------------------------------

void C3DPropertyPage5::OnExportVMR(bool bShift)
{
    UpdateData(true);
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    doc->m_bInverseTransform = bShift ? 1 : 0;
    const std::string path = PromptSave("vmr", "3D MRI volumes (*.vmr)|*.vmr||");
    if (!path.empty())
        ExportVMRTo(path);
}

bool C3DPropertyPage5::ExportVMRTo(const std::string& path)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return false;
    if (!OutputKeepsInputs(*doc, path, "the export of the volume"))
        return false;
    doc->m_strExportFile = path;
    doc->m_bTransformVMRRequest = 1;
    doc->m_bReplaceVMR = 0;
    ObliquePass();
    BackToOrthogonal();
    if (!RequestCarriedOut(doc->m_bTransformVMRRequest, "Nothing was written to\n" + path))
        return false;
    if (!std::filesystem::exists(path))
        return false;
    if (CDocManagerEx* manager = CDocManagerEx::Instance())
        manager->OpenDocumentFile(path);
    return true;
}

void C3DPropertyPage5::OnExportVMP(bool bShift)
{
    UpdateData(true);
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    if (!doc->m_pMap3D) {
        GyMessageBox("ERROR: No 3D float map available.", MB_OK | MB_ICONERROR);
        return;
    }
    doc->m_bInverseTransform = bShift ? 1 : 0;
    const std::string path = PromptSave("vmp", "3D statistical maps (*.vmp)|*.vmp||");
    if (!path.empty())
        ExportVMPTo(path);
}

bool C3DPropertyPage5::ExportVMPTo(const std::string& path)
{
    CGyroluxDoc* doc = Document();
    if (!doc || !doc->m_pMap3D)
        return false;
    if (!OutputKeepsInputs(*doc, path, "the export of the map"))
        return false;
    doc->m_strExportFile = path;
    doc->m_bTransformVMPRequest = 1;
    doc->m_bReplaceVMR = 0;
    ObliquePass();
    BackToOrthogonal();
    return RequestCarriedOut(doc->m_bTransformVMPRequest, "Nothing was written to\n" + path);
}

void C3DPropertyPage5::OnReplaceVMR()
{
    UpdateData(true);
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    doc->m_bTransformVMRRequest = 1;
    doc->m_bReplaceVMR = 1;
    ObliquePass();
    BackToOrthogonal();
    RequestCarriedOut(doc->m_bTransformVMRRequest, "The volume was not replaced.");
}

void C3DPropertyPage5::OnExportAMR()
{
    UpdateData(true);
    const std::string path = PromptSave("amr", "Anatomical MRI volume (*.amr)|*.amr||");
    if (!path.empty())
        ExportAMRTo(path);
}

bool C3DPropertyPage5::ExportAMRTo(const std::string& path)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return false;
    if (!OutputKeepsInputs(*doc, path, "the export of the slice stack"))
        return false;
    doc->m_strExportFile = path;
    doc->m_bExportAMRRequest = 1;
    // The slicing mode stays "Oblique 2D" afterwards.
    ObliquePass();
    return RequestCarriedOut(doc->m_bExportAMRRequest, "Nothing was written to\n" + path);
}

void C3DPropertyPage5::OnExportDICOM()
{
    UpdateData(true);
    CExportDICOMDlg dlg(this);
    if (dlg.DoModal() != IDOK)
        return;
    ExportDICOMWith(dlg.m_values);
}

bool C3DPropertyPage5::ExportDICOMWith(const ExportDicomValues& values)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return false;
    std::string message;
    if (!values.Validate(message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    doc->m_strDicomPrefix = values.m_strFilePrefix;
    doc->m_strDicomExtension = values.m_strFileExtension;
    doc->m_strDicomTemplate = values.m_strTemplateFile;
    doc->m_strDicomExportDirectory = values.m_strExportDirectory;
    doc->m_strDicomPosPrefix.clear();
    doc->m_strDicomPosZ.clear();
    if (!values.m_strExportDirectory.empty())
        QDir::setCurrent(QString::fromStdString(values.m_strExportDirectory));
    doc->m_bExportAMRRequest = 1;
    doc->m_bExportDICOMRequest = 1;

    // The slices are made without the cross and the slice border.
    CoordsPageValues& coords = m_pSheet->m_values.coords;
    const int cross = coords.bShowCross;
    const int border = doc->m_bShowSliceBorder;
    coords.bShowCross = 0;
    doc->m_bShowCross = 0;
    doc->m_bShowSliceBorder = 0;
    m_pSheet->m_Page1->UpdateData(false);
    ObliquePass();
    coords.bShowCross = cross;
    doc->m_bShowCross = cross;
    doc->m_bShowSliceBorder = border;
    m_pSheet->m_Page1->UpdateData(false);
    m_pSheet->ApplyToDocument(true);
    const bool dicomLeft = doc->m_bExportDICOMRequest != 0;
    doc->m_bExportDICOMRequest = 0;
    if (dicomLeft && !doc->m_bExportAMRRequest)
        doc->m_bExportAMRRequest = 1;  // reported below as not carried out
    return RequestCarriedOut(doc->m_bExportAMRRequest,
                             "No DICOM file was written to\n" + values.m_strExportDirectory);
}

void C3DPropertyPage5::OnCreate3DMap()
{
    UpdateData(true);
    const std::string path = PromptSave("vmp", "3D statistical maps (*.vmp)|*.vmp||");
    if (!path.empty())
        Create3DMapTo(path);
}

bool C3DPropertyPage5::Create3DMapTo(const std::string& path)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return false;
    const std::size_t n = static_cast<std::size_t>(std::max(0, doc->m_nDimX)) *
                          static_cast<std::size_t>(std::max(0, doc->m_nDimY)) *
                          static_cast<std::size_t>(std::max(0, doc->m_nDimZ));
    float* map = GyAlloc<float>(n);
    if (!map) {
        GyMessageBox("Insufficient memory!", MB_OK | MB_ICONERROR);
        return false;
    }
    // The maps held so far stay aside until the new one has been made.
    unsigned char* oldByteMap = doc->m_pByteMap;
    unsigned char* oldMapBlock = doc->m_pByteMapLags;
    float* oldMap = doc->m_pMap3D;
    const int oldByteMapMode = doc->m_nByteMapMode;
    const int oldBox[6] = {doc->m_nMapXStart, doc->m_nMapXEnd, doc->m_nMapYStart,
                           doc->m_nMapYEnd,   doc->m_nMapZStart, doc->m_nMapZEnd};
    doc->m_pByteMap = nullptr;
    doc->m_pByteMapLags = nullptr;
    doc->m_nByteMapMode = 0;
    doc->m_pMap3D = map;
    doc->m_nMapXStart = doc->m_nMapYStart = doc->m_nMapZStart = 4096;
    doc->m_nMapXEnd = doc->m_nMapYEnd = doc->m_nMapZEnd = 0;
    doc->m_strCreate3DMapFile = path;
    doc->m_bCreate3DMapRequest = 1;
    doc->m_bBuildFromSlicesRequest = 1;
    ObliquePass();
    doc->m_bBuildFromSlicesRequest = 0;
    const bool done = doc->m_bCreate3DMapRequest == 0;
    doc->m_bCreate3DMapRequest = 0;
    if (done) {
        GyFree(oldByteMap);
        GyFree(oldMapBlock);
        GyFree(oldMap);
    } else {
        GyFree(doc->m_pMap3D);
        doc->m_pByteMap = oldByteMap;
        doc->m_pByteMapLags = oldMapBlock;
        doc->m_nByteMapMode = oldByteMapMode;
        doc->m_pMap3D = oldMap;
        doc->m_nMapXStart = oldBox[0];
        doc->m_nMapXEnd = oldBox[1];
        doc->m_nMapYStart = oldBox[2];
        doc->m_nMapYEnd = oldBox[3];
        doc->m_nMapZStart = oldBox[4];
        doc->m_nMapZEnd = oldBox[5];
    }
    BackToOrthogonal();
    if (!done)
        GyMessageBox("ERROR: No 3D map was made; nothing was written to\n" + path, MB_OK | MB_ICONERROR);
    return done;
}

void C3DPropertyPage5::OnAMRToVMR()
{
    UpdateData(true);
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    if (doc->m_strSecondaryFMRPath.empty()) {
        GyMessageBox("ERROR: No referenced .amr file!\n\nUse  > Select .fmr... <  to reference a 2D functional "
                     "project.",
                     MB_OK | MB_ICONERROR);
        return;
    }
    const std::string path = PromptSave("vmr", "3D data set (*.vmr)|*.vmr||");
    if (!path.empty())
        AMRToVMRTo(path);
}

bool C3DPropertyPage5::AMRToVMRTo(const std::string& path)
{
    CGyroluxDoc* doc = Document();
    if (!doc || doc->m_strSecondaryFMRPath.empty())
        return false;
    const std::size_t n = static_cast<std::size_t>(std::max(0, doc->m_nDimX)) *
                          static_cast<std::size_t>(std::max(0, doc->m_nDimY)) *
                          static_cast<std::size_t>(std::max(0, doc->m_nDimZ));
    unsigned char* volume = GyAlloc<unsigned char>(n);
    if (!volume) {
        GyMessageBox("Insufficient memory!", MB_OK | MB_ICONERROR);
        return false;
    }
    unsigned char* oldByteMap = doc->m_pByteMap;
    unsigned char* oldMapBlock = doc->m_pByteMapLags;
    const int oldByteMapMode = doc->m_nByteMapMode;
    doc->m_pByteMap = volume;
    doc->m_pByteMapLags = nullptr;
    doc->m_nByteMapMode = 0;
    doc->m_strAMRToVMRFile = path;
    doc->m_bAMRToVMRRequest = 1;
    doc->m_bBuildFromSlicesRequest = 1;
    m_pSheet->m_values.reslicing.bShowFMRSlice = 0;
    m_pSheet->m_Page2->UpdateData(false);
    ObliquePass();
    const bool done = doc->m_bAMRToVMRRequest == 0;
    doc->m_bAMRToVMRRequest = 0;
    doc->m_bBuildFromSlicesRequest = 0;
    if (done) {
        GyFree(oldByteMap);
        GyFree(oldMapBlock);
        doc->m_nSecondaryDimZ = doc->m_nDimZ;
    } else {
        GyFree(doc->m_pByteMap);
        doc->m_pByteMap = oldByteMap;
        doc->m_pByteMapLags = oldMapBlock;
        doc->m_nByteMapMode = oldByteMapMode;
    }
    BackToOrthogonal();
    if (!done)
        GyMessageBox("ERROR: Nothing was written to\n" + path, MB_OK | MB_ICONERROR);
    return done;
}

// ---- the reference volume and the alignment ------------------------------------------------

void C3DPropertyPage5::OnLoadReference()
{
    UpdateData(true);
    const std::string path = PromptOpen("vmr", "3D data set (*.vmr)|*.vmr||");
    if (!path.empty())
        LoadReferenceFile(path);
}

bool C3DPropertyPage5::LoadReferenceFile(const std::string& path)
{
    CGyroluxDoc* doc = Document();
    if (!doc || !doc->MayReplaceSecondaryVolume())
        return false;
    ReferenceVolume ref;
    std::string message;
    if (!ReadReferenceVolume(path, doc->m_nDimX, doc->m_nDimY, doc->m_nDimZ, ref, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    unsigned char* secondary = GyAlloc<unsigned char>(ref.voxels.size());
    if (!secondary) {
        GyMessageBox("Insufficient memory!", MB_OK | MB_ICONERROR);
        return false;
    }
    std::memcpy(secondary, ref.voxels.data(), ref.voxels.size());
    GyFree(doc->m_pSecondaryVMR);
    doc->m_pSecondaryVMR = secondary;
    doc->m_nSecondaryDimZ = ref.dimZ;
    doc->m_strSecondaryVMRPath = path;
    doc->m_strLinkedName = FileNameOf(path);
    doc->m_nLinkDirection = 0;
    doc->SecondaryVolumeReplaced(path);
    doc->UpdateTitle();
    m_pSheet->setFocus(Qt::OtherFocusReason);
    C3DPropertyPage2* reslicing = m_pSheet->m_Page2;
    reslicing->EnsureInitialised();
    reslicing->UpdateData(true);
    m_pSheet->m_values.reslicing.nSlicingMode = 2;
    reslicing->UpdateData(false);
    reslicing->OnOblique();
    return true;
}

void C3DPropertyPage5::OnAlign()
{
    UpdateData(true);
    CGyroluxDoc* doc = Document();
    if (!doc || !doc->m_pSecondaryVMR)
        return;
    m_pSheet->ApplyToDocument(true);
    RunVolumeRealignment(*doc, View());
    if (IDocumentView* view = doc->GetView())
        view->RenderAndDraw();
    m_timer.start();
}

void C3DPropertyPage5::OnTimer()
{
    m_timer.stop();
    OnSaveTRF();
}

// ---- display boxes ----------------------------------------------------------------------

void C3DPropertyPage5::OnShow3DMap()
{
    if (Writing())
        return;
    UpdateData(true);
    CGyroluxDoc* doc = Document();
    OnShow3DMapBox(V(), doc && (doc->m_pByteMap || doc->m_pMap3D));
    UpdateData(false);
    if (ApplyingImmediately())
        m_pSheet->ApplyToDocument(true);
}

void C3DPropertyPage5::OnOverlay3DMap()
{
    if (Writing())
        return;
    UpdateData(true);
    CGyroluxDoc* doc = Document();
    OnOverlay3DMapBox(V(), doc && (doc->m_pByteMap || doc->m_pMap3D));
    UpdateData(false);
    if (ApplyingImmediately())
        m_pSheet->ApplyToDocument(true);
}

void C3DPropertyPage5::OnMapIntersection(bool bShift)
{
    if (Writing())
        return;
    UpdateData(true);
    if (CGyroluxDoc* doc = Document()) {
        int intersection = doc->m_bMapIntersection;
        if (OnMapIntersectionBox(V(), doc->m_bShowMap1 && doc->m_bShowMap2, bShift, &intersection))
            doc->m_bMapIntersection = intersection;
    }
    UpdateData(false);
    if (ApplyingImmediately())
        m_pSheet->ApplyToDocument(true);
}

void C3DPropertyPage5::OnShow3DRef()
{
    if (Writing())
        return;
    UpdateData(true);
    CGyroluxDoc* doc = Document();
    OnShow3DRefBox(V(), doc && doc->m_pSecondaryVMR);
    UpdateData(false);
    if (ApplyingImmediately())
        m_pSheet->ApplyToDocument(true);
}

void C3DPropertyPage5::SyncSecondaryVolumeState()
{
    UpdateData(true);
    if (CGyroluxDoc* doc = Document(); doc && doc->m_pSecondaryVMR && doc->m_nSegCheckMode != 0)
        V().bShow3DMap = 0;
    UpdateData(false);
    if (ApplyingImmediately())
        m_pSheet->ApplyToDocument(true);
}

void C3DPropertyPage5::OnSliceOrientation(int which)
{
    if (Writing())
        return;
    UpdateData(true);
    ChooseSliceOrientation(V(), which);
    UpdateData(false);
    if (ApplyingImmediately())
        m_pSheet->ApplyToDocument(true);
}

// ---- same-session positions -------------------------------------------------------------------

void C3DPropertyPage5::OnUsePosValues(bool bShift)
{
    UpdateData(true);
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    if (!bShift) {
        CSameSessionAlignmentDlg dlg(this);
        SameSessionAlignmentValues& v = dlg.m_values;
        v = V().sameSessionAlignment;
        v.SetCoordinateSystem(doc->m_nCoordinateSystem);
        const ReslicingPageValues& r = m_pSheet->m_values.reslicing;
        v.nFuncSlices = r.nSlabSlices;
        v.nFuncMatrixRows = v.nFuncMatrixCols = 128;
        v.nFuncFoVRows = static_cast<int>(r.fFOVY);
        v.nFuncFoVCols = static_cast<int>(r.fFOVX);
        v.fFuncSliceThickness = r.fSlabThickness;
        v.fFuncGap = r.fSlabGap;
        v.nAnatSlices = 170;
        v.nAnatMatrixRows = v.nAnatMatrixCols = v.nAnatFoVRows = v.nAnatFoVCols = 256;
        v.fAnatSliceThickness = 1.0f;
        v.fAnatGap = 0.0f;
        // The slice position files beside the run and the volume, where the
        // creation from scanner images wrote them.
        for (const bool functional : {true, false}) {
            const std::string pos = FindPositionFile(functional ? V().strFMRPath : doc->GetPathName(),
                                                     functional ? "FMR" : "VMR");
            if (pos.empty())
                continue;
            PosFileValues read;
            std::string message;
            if (!ReadPosFile(pos, functional, read, message))
                GyMessageBox(message, MB_OK | MB_ICONERROR);
            else if (functional)
                v.TakeFunctionalPos(read);
            else
                v.TakeAnatomicalPos(read);
        }
        dlg.m_nVolumeDims[0] = doc->m_nDimX;
        dlg.m_nVolumeDims[1] = doc->m_nDimY;
        dlg.m_nVolumeDims[2] = doc->m_nDimZ;
        dlg.UpdateData(false);
        if (dlg.DoModal() == IDOK)
            ApplySameSessionAlignment(dlg.m_values);
        return;
    }
    CSameSessionPositionDlg dlg(this);
    dlg.m_values = V().sameSessionPosition;
    dlg.m_onSetResliceValues = [this](const SameSessionPositionValues& values) { ApplySameSessionPosition(values); };
    dlg.m_onShowRefAMR = [this](bool show) { ShowReferenceSlices(show); };
    dlg.DoModal();
    V().sameSessionPosition = dlg.m_values;
    UpdateData(false);
}

bool C3DPropertyPage5::ApplySameSessionAlignment(const SameSessionAlignmentValues& values)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return false;
    V().sameSessionAlignment = values;
    const SameSessionSlab slab = ComputeSameSessionAlignment(values, doc->m_nDimX, doc->m_nDimY, doc->m_nDimZ);
    if (!slab.error.empty()) {
        GyMessageBox(slab.error, MB_OK | MB_ICONERROR);
        return false;
    }
    // The coordinate system of the .trf is the one that turns the slice
    // axis the way the run's slices run.
    doc->m_nCoordinateSystem = slab.nCoordinateSystem;
    C3DPropertyPage1* coords = m_pSheet->m_Page1;
    C3DPropertyPage2* reslicing = m_pSheet->m_Page2;
    reslicing->EnsureInitialised();
    UpdateData(true);
    reslicing->UpdateData(true);
    coords->UpdateData(true);

    CoordsPageValues& c = m_pSheet->m_values.coords;
    for (int a = 0; a < 3; ++a) {
        c.fCursor[a] = slab.fCursor[a];
        coords->m_pCursorUpDown[a]->SetPos(RoundHalfUp(slab.fCursor[a]));
    }
    ReslicingPageValues& r = m_pSheet->m_values.reslicing;
    r.fAngleTraCor = slab.fAngleTraCor;
    r.fAngleTraSag = slab.fAngleTraSag;
    r.fAngleSagCor = slab.fAngleSagCor;
    const float angles[3] = {slab.fAngleTraCor, slab.fAngleTraSag, slab.fAngleSagCor};
    for (int i = 0; i < 3; ++i)
        reslicing->m_pAngleUpDown[i]->SetPos(RoundHalfUp(angles[i]));
    r.nSlabSlices = slab.nSlices;
    r.fSlabThickness = slab.fSliceThickness;
    r.fSlabGap = slab.fGap;
    r.fFOVX = slab.fFOVX;
    r.fFOVY = slab.fFOVY;
    r.nSlicingMode = 1;
    UpdateData(false);
    coords->UpdateData(false);
    reslicing->UpdateData(false);
    reslicing->OnOblique();
    if (!slab.note.empty())
        GyMessageBox(slab.note, MB_OK | MB_ICONINFORMATION);
    return true;
}

void C3DPropertyPage5::ApplySameSessionPosition(const SameSessionPositionValues& values)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    C3DPropertyPage1* coords = m_pSheet->m_Page1;
    C3DPropertyPage2* reslicing = m_pSheet->m_Page2;
    reslicing->EnsureInitialised();
    UpdateData(true);
    reslicing->UpdateData(true);
    coords->UpdateData(true);
    V().sameSessionPosition = values;
    ComputeSameSessionPosition(values, m_pSheet->m_values.reslicing.fAngleTraCor, doc->m_nDimX, doc->m_nDimY,
                               doc->m_nDimZ, m_pSheet->m_values.coords.fCursor);
    UpdateData(false);
    reslicing->UpdateData(false);
    coords->UpdateData(false);
    m_pSheet->ApplyToDocument(true);
}

void C3DPropertyPage5::ShowReferenceSlices(bool bShow)
{
    m_pSheet->m_values.reslicing.bShowFMRSlice = bShow ? 1 : 0;
    m_pSheet->m_Page2->UpdateData(false);
    m_pSheet->ApplyToDocument(true);
}

#include "moc_3DPropertyPage5.cpp"
