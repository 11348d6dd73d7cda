// The "Spatial Transf" page: requests and the one oblique render that carries
// them out (or says that nothing was written), the maps it replaces only when
// the new one was made, the functional project it references, the reference
// volume, the display boxes, "Align" with Escape, and the same-session dialogs.

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "VolumeToolsFixture.h"
#include "app/FileDialogEx.h"
#include "document/formats/FmrHeader.h"
#include "platform/MessageBox.h"
#include "volume/tools/3DPropertyPage5.h"
#include "volume/transforms/ReferenceVolume.h"
#include "volume/transforms/SameSessionAlignmentDlg.h"
#include "volume/transforms/SameSessionPositionDlg.h"
#include "volume/VolumePhantoms.h"
#include "volume/transforms/VolumeRealignmentRun.h"
#include "view2d/ResliceHooks.h"

namespace {

using namespace gy;
using toolstest::ToolsFixture;

class SpatialTransf : public ToolsFixture {
protected:
    void Open(int x = 40, int y = 32, int z = 24)
    {
        MakeDocument(x, y, z);
        OpenTools();
        ASSERT_TRUE(WaitUntilApplying());
        page = sheet->m_Page5;
    }

    // Records, for each render in the "Oblique 2D" mode, which requests were
    // set; with carryOut the render clears them as the renderer does. The
    // volume tools' own resampling is taken out of the renderer, so that the
    // page is seen with a renderer that does (or does not) carry them out.
    void WatchRenders(bool carryOut)
    {
        WithoutResampling();
        view->onRender = [this, carryOut](CGyroluxDoc& d) {
            if (d.m_nSlicingMode != 1)
                return;
            ++obliqueRenders;
            for (int* flag : {&d.m_bTransformVMRRequest, &d.m_bTransformVMPRequest, &d.m_bExportAMRRequest,
                              &d.m_bCreate3DMapRequest, &d.m_bAMRToVMRRequest}) {
                if (*flag)
                    ++requestsSeen;
                if (carryOut)
                    *flag = 0;
            }
        };
    }

    // The next RegisterVolume fills the hooks again.
    static void WithoutResampling()
    {
        g_hookVolumeTransformRequests.Reset();
        g_hookDrawObliquePlane.Reset();
        g_hookDrawReslicing.Reset();
    }

    C3DPropertyPage5* page = nullptr;
    int obliqueRenders = 0;
    int requestsSeen = 0;
};

void CancelPrompt(QFileDialog* dialog)
{
    QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
}

TEST_F(SpatialTransf, RequestNotCarriedOutIsClearedAndReported)
{
    Open();
    WatchRenders(false);
    MessageRecorder messages;
    EXPECT_FALSE(page->ExportVMRTo("/tmp/never.vmr"));
    EXPECT_EQ(obliqueRenders, 1);
    EXPECT_EQ(requestsSeen, 1);
    EXPECT_EQ(doc->m_strExportFile, "/tmp/never.vmr");
    EXPECT_EQ(doc->m_bTransformVMRRequest, 0);
    EXPECT_EQ(doc->m_bReplaceVMR, 0);
    EXPECT_EQ(doc->m_nSlicingMode, 0);  // back to orthogonal
    EXPECT_EQ(sheet->m_values.reslicing.nSlicingMode, 0);
    EXPECT_TRUE(messages.Has("ERROR: Nothing was written to\n/tmp/never.vmr"));

    messages.Clear();
    page->OnReplaceVMR();
    EXPECT_EQ(doc->m_bTransformVMRRequest, 0);
    EXPECT_TRUE(messages.Has("ERROR: The volume was not replaced."));

    // "Export .AMR" stays in "Oblique 2D".
    messages.Clear();
    EXPECT_FALSE(page->ExportAMRTo("/tmp/never.amr"));
    EXPECT_EQ(doc->m_bExportAMRRequest, 0);
    EXPECT_EQ(doc->m_nSlicingMode, 1);
    EXPECT_EQ(messages.Count(), 1u);
}

TEST_F(SpatialTransf, RequestsCarriedOutByTheRender)
{
    Open();
    WatchRenders(true);
    MessageRecorder messages;
    EXPECT_TRUE(page->ExportAMRTo("/tmp/slab.amr"));
    EXPECT_EQ(requestsSeen, 1);
    EXPECT_EQ(obliqueRenders, 1);
    doc->m_pMap3D = GyAlloc<float>(8);
    EXPECT_TRUE(page->ExportVMPTo("/tmp/map.vmp"));
    EXPECT_EQ(doc->m_nSlicingMode, 0);
    EXPECT_EQ(requestsSeen, 2);
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
}

TEST_F(SpatialTransf, ShiftSetsTheInverseTransformBeforeThePrompt)
{
    Open();
    CFileDialogEx::ShowHook previous = CFileDialogEx::SetShowHook(&CancelPrompt);
    page->OnExportVMR(true);
    EXPECT_EQ(doc->m_bInverseTransform, 1);
    EXPECT_EQ(doc->m_bTransformVMRRequest, 0);  // cancelled: nothing requested
    page->OnExportVMR(false);
    EXPECT_EQ(doc->m_bInverseTransform, 0);
    CFileDialogEx::SetShowHook(previous);

    // Without a float map "Export .VMP" only says so.
    MessageRecorder messages;
    page->OnExportVMP(true);
    EXPECT_TRUE(messages.Has("ERROR: No 3D float map available."));
    EXPECT_EQ(doc->m_bInverseTransform, 0);
}

TEST_F(SpatialTransf, Create3DMapKeepsTheOldMapsUnlessTheNewOneWasMade)
{
    Open();
    float* oldMap = doc->m_pMap3D = GyAlloc<float>(27);
    unsigned char* oldByteMap = doc->m_pByteMap = GyAlloc<unsigned char>(40 * 32 * 24);
    doc->m_nMapXStart = 1;
    doc->m_nMapXEnd = 3;
    WatchRenders(false);
    MessageRecorder messages;
    EXPECT_FALSE(page->Create3DMapTo("/tmp/new.vmp"));
    EXPECT_EQ(doc->m_pMap3D, oldMap);
    EXPECT_EQ(doc->m_pByteMap, oldByteMap);
    EXPECT_EQ(doc->m_nMapXStart, 1);
    EXPECT_EQ(doc->m_nMapXEnd, 3);
    EXPECT_EQ(doc->m_bCreate3DMapRequest, 0);
    EXPECT_EQ(doc->m_bBuildFromSlicesRequest, 0);
    EXPECT_EQ(messages.Count(), 1u);

    WatchRenders(true);
    messages.Clear();
    bool buildRequested = false;
    view->onRender = [&](CGyroluxDoc& d) {
        if (d.m_nSlicingMode == 1 && d.m_bCreate3DMapRequest) {
            buildRequested = d.m_bBuildFromSlicesRequest == 1 && d.m_strCreate3DMapFile == "/tmp/new.vmp";
            d.m_bCreate3DMapRequest = 0;
        }
    };
    EXPECT_TRUE(page->Create3DMapTo("/tmp/new.vmp"));
    EXPECT_TRUE(buildRequested);
    ASSERT_NE(doc->m_pMap3D, nullptr);
    EXPECT_EQ(doc->m_pByteMap, nullptr);
    EXPECT_EQ(doc->m_nMapXStart, 4096);
    EXPECT_EQ(doc->m_nMapXEnd, 0);
    EXPECT_EQ(doc->m_bBuildFromSlicesRequest, 0);
    EXPECT_EQ(doc->m_nSlicingMode, 0);
    EXPECT_EQ(messages.Count(), 0u);
}

TEST_F(SpatialTransf, AMRToVMRNeedsAFunctionalProject)
{
    Open();
    WithoutResampling();
    MessageRecorder messages;
    page->OnAMRToVMR();
    EXPECT_TRUE(messages.Has("ERROR: No referenced .amr file!"));

    doc->m_strSecondaryFMRPath = "/tmp/run.fmr";
    sheet->m_values.reslicing.bShowFMRSlice = 1;
    view->onRender = [](CGyroluxDoc& d) {
        if (d.m_nSlicingMode == 1)
            d.m_bAMRToVMRRequest = 0;
    };
    EXPECT_TRUE(page->AMRToVMRTo("/tmp/built.vmr"));
    EXPECT_NE(doc->m_pByteMap, nullptr);
    EXPECT_EQ(doc->m_nSecondaryDimZ, 24);
    EXPECT_EQ(doc->m_bShowFMRSlice, 0);
    EXPECT_EQ(doc->m_bBuildFromSlicesRequest, 0);
}

TEST_F(SpatialTransf, ReferenceVolumeLoad)
{
    Open();
    QTemporaryDir dir;
    auto write = [&](const char* name, int x, int y, int z) {
        std::string bytes;
        for (int v : {x, y, z}) {
            bytes.push_back(static_cast<char>(v & 0xFF));
            bytes.push_back(static_cast<char>(v >> 8));
        }
        bytes.append(static_cast<std::size_t>(x) * y * z, '\x50');
        const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    MessageRecorder messages;
    ASSERT_TRUE(page->LoadReferenceFile(write("ref.vmr", 40, 32, 20)));
    ASSERT_NE(doc->m_pSecondaryVMR, nullptr);
    unsigned char* loaded = doc->m_pSecondaryVMR;
    EXPECT_EQ(doc->m_nSecondaryDimZ, 20);
    EXPECT_EQ(doc->m_pSecondaryVMR[40 * 32 * 24 - 1], 0);  // padded to the document's slices
    EXPECT_EQ(doc->GetTitle(), " head.vmr  <-  ref.vmr");
    EXPECT_EQ(doc->m_nSlicingMode, 2);

    // A refused file keeps the reference held.
    EXPECT_FALSE(page->LoadReferenceFile(write("other.vmr", 40, 30, 20)));
    EXPECT_TRUE(messages.Has(kReferenceSizeMismatch));
    EXPECT_EQ(doc->m_pSecondaryVMR, loaded);
    EXPECT_EQ(doc->m_nSecondaryDimZ, 20);
}

TEST_F(SpatialTransf, SelectFMRReadsTheHeader)
{
    Open();
    QTemporaryDir dir;
    const std::string v1 = dir.filePath(QStringLiteral("old.fmr")).toStdString();
    std::ofstream(v1) << "FileVersion: 1\nNrOfVolumes: 3\n";
    doc->m_nReferenceAMRSlices = 5;
    MessageRecorder messages;
    EXPECT_FALSE(page->SelectFMRFile(v1));
    EXPECT_TRUE(messages.Has("ERROR: Only file version \"2\" supported!"));
    EXPECT_EQ(doc->m_nReferenceAMRSlices, 5);
    EXPECT_EQ(Control(SpatialTransfPageId::kFMRPath)->text().toStdString(), v1);

    FmrHeader h;
    h.nVolumes = 120;
    h.nSlices = 18;
    h.strPrefix = "run1-";
    h.fTR = 2000.0f;
    h.fInterSliceTime = 111.0f;
    h.nDimX = 64;
    h.nDimY = 56;
    h.strLoadAMRFile = "missing.amr";
    const std::string v2 = dir.filePath(QStringLiteral("run1.fmr")).toStdString();
    std::ofstream(v2) << FormatFmrHeader(h);
    messages.Clear();
    EXPECT_TRUE(page->SelectFMRFile(v2));
    EXPECT_EQ(doc->m_nRefFMRVolumes, 120);
    EXPECT_EQ(doc->m_nRefFMRSlices, 18);
    EXPECT_EQ(doc->m_strRefFMRPrefix, "run1-");
    EXPECT_EQ(doc->m_fTR, 2000.0f);
    EXPECT_EQ(doc->m_fInterSliceTime, 111.0f);
    EXPECT_EQ(doc->m_nMapSliceDimX, 64);
    EXPECT_EQ(doc->m_nMapSliceDimY, 56);
    EXPECT_EQ(doc->m_strSecondaryFMRPath, v2);
    EXPECT_EQ(sheet->m_values.spatialTransf.strRefAMRName, "missing.amr");
    EXPECT_EQ(doc->m_nReferenceAMRSlices, 0);  // the old slices went; the named stack could not be loaded
    EXPECT_TRUE(messages.Has("Error loading reference .AMR file!"));
}

TEST_F(SpatialTransf, DisplayBoxes)
{
    Open();
    auto* show = Control<QCheckBox>(SpatialTransfPageId::kShow3DMap);
    auto* overlay = Control<QCheckBox>(SpatialTransfPageId::kOverlay3DMap);
    show->click();
    EXPECT_FALSE(show->isChecked());  // no map
    EXPECT_EQ(doc->m_bShow3DMap, 0);
    doc->m_pMap3D = GyAlloc<float>(8);
    overlay->click();
    show->click();
    EXPECT_TRUE(show->isChecked());
    EXPECT_FALSE(overlay->isChecked());
    EXPECT_EQ(doc->m_bShow3DMap, 1);
    EXPECT_EQ(doc->m_bOverlay3DMap, 0);

    auto* sag = Control<QCheckBox>(SpatialTransfPageId::kSag);
    auto* cor = Control<QCheckBox>(SpatialTransfPageId::kCor);
    sag->click();  // the checked SAG stays checked
    EXPECT_TRUE(sag->isChecked());
    cor->click();
    EXPECT_TRUE(cor->isChecked());
    EXPECT_FALSE(sag->isChecked());
    EXPECT_EQ(doc->m_bShowCor, 1);
    EXPECT_EQ(doc->m_bShowSag, 0);

    auto* ref = Control<QCheckBox>(SpatialTransfPageId::kShow3DRef);
    ref->click();
    EXPECT_FALSE(ref->isChecked());  // no reference volume
}

// ---- Align ---------------------------------------------------------------------------------

class Align : public SpatialTransf {
protected:
    void SetUpPhantom(float tx)
    {
        constexpr int n = 96;
        const phantom::Volume moved = phantom::MovedHeadVolume(n, n, n, tx, 0, 0, 0, 0, 0);
        MakeDocument(n, n, n, [&](int x, int y, int z) { return moved.At(x, y, z); });
        const phantom::Volume reference = phantom::HeadVolume(n, n, n);
        doc->m_pSecondaryVMR = GyAlloc<unsigned char>(reference.bytes.size());
        std::memcpy(doc->m_pSecondaryVMR, reference.bytes.data(), reference.bytes.size());
        doc->m_nSecondaryDimZ = n;
        doc->m_strProjectFolder = folder.path().toStdString() + "/";
    }
    QTemporaryDir folder;
};

// Escape stops the run after the current iteration; no other input gets
// through meanwhile; the slices are shown in the lower quadrant; the log goes
// to the document's folder; the result so far is written back.
TEST_F(Align, EscapeStopsTheRunAfterTheIteration)
{
    SetUpPhantom(3.0f);
    OpenTools();
    int slices = 0;
    bool quadrantShown = false;
    RealignRunHooks hooks;
    hooks.sliceShown = [&] {
        if (++slices > 1)
            return;
        const CDIB* b = view->GetBuffer();
        for (int y = 100; y < 190 && !quadrantShown; ++y)
            quadrantShown = b->GetPixelAddress(140, y) && *b->GetPixelAddress(140, y) > 40;
        QPushButton* quit = sheet->findChild<QPushButton*>(QString::number(CoordsPageId::kQuit));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(quit, &press);
        QApplication::sendEvent(quit, &release);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(view, &escape);
    };
    MessageRecorder messages;
    const RealignOutcome out = RunVolumeRealignment(*doc, view, hooks);
    ASSERT_TRUE(out.ran) << out.message;
    EXPECT_TRUE(out.cancelled);
    EXPECT_EQ(out.iterations, 1);
    EXPECT_TRUE(quadrantShown);
    EXPECT_TRUE(VolumeToolsVisible(*doc));  // the click did not reach "&Quit"
    EXPECT_NE(doc->m_fCursorX, 48.0f);      // moved towards the answer
    EXPECT_EQ(doc->m_fCursorX, out.pose.cursorX);
    EXPECT_TRUE(out.logWritten);
    const std::filesystem::path log = folder.path().toStdString() + "/" + kRealignLogName;
    EXPECT_EQ(RealignLogPath(*doc), log.string());
    std::ifstream in(log);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first.rfind("# it: 1   Error: ", 0), 0u) << first;
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
}

TEST_F(Align, AlignButtonRecoversTheShiftAndAsksForTheTransformationLater)
{
    SetUpPhantom(3.0f);
    OpenTools();
    ASSERT_TRUE(WaitUntilApplying());
    sheet->findChild<QPushButton*>(QString::number(SpatialTransfPageId::kAlign))->click();
    EXPECT_NEAR(doc->m_fCursorX, 48.0f - 3.0f, 0.5f);
    EXPECT_NEAR(doc->m_fCursorY, 48.0f, 0.5f);
    EXPECT_NEAR(doc->m_fAngleTraCor, 0.0f, 0.5f);
    EXPECT_TRUE(sheet->m_Page5->m_timer.isActive());
    // The next draw shows the result in the pages.
    EXPECT_EQ(Control(CoordsPageId::kCursorFirst)->text(), QString::number(RoundHalfUp(doc->m_fCursorX)));
}

// ---- same-session positions -------------------------------------------------------------------

// The directions of both data sets; a null slice direction is left as not
// recorded.
void SetDirections(SameSessionAlignmentValues& v, const float (&funcRow)[3], const float (&funcCol)[3],
                   const float* funcSlice, const float* anatSlice)
{
    const float anatRow[3] = {0, 1, 0}, anatCol[3] = {0, 0, -1};  // a sagittal volume
    std::copy(funcRow, funcRow + 3, v.fFuncRowDir);
    std::copy(funcCol, funcCol + 3, v.fFuncColDir);
    std::copy(anatRow, anatRow + 3, v.fAnatRowDir);
    std::copy(anatCol, anatCol + 3, v.fAnatColDir);
    if (funcSlice)
        std::copy(funcSlice, funcSlice + 3, v.fFuncSliceDir);
    if (anatSlice)
        std::copy(anatSlice, anatSlice + 3, v.fAnatSliceDir);
}

TEST_F(SpatialTransf, SameSessionAlignmentPutsTheSlab)
{
    Open(64, 64, 48);
    SameSessionAlignmentValues v;
    // A transversal run turned 30 degrees about the first axis of a sagittal
    // volume (the directions the slab needs; no file said which way the
    // slices run).
    const float ft[3] = {10, -20, 30}, at[3] = {4, -12, 18}, fr[3] = {1, 0, 0}, fc[3] = {0, 0.8660254f, -0.5f};
    std::copy(ft, ft + 3, v.fFuncTranslation);
    std::copy(at, at + 3, v.fAnatTranslation);
    SetDirections(v, fr, fc, nullptr, nullptr);
    v.SetNumaris3(true);
    v.nFuncSlices = 25;
    v.fFuncSliceThickness = 3.0f;
    v.fFuncGap = 0.5f;
    v.nFuncFoVRows = 210;
    v.nFuncFoVCols = 192;
    MessageRecorder messages;
    ASSERT_TRUE(page->ApplySameSessionAlignment(v)) << messages.LastText();
    // 32 - 8, 32 + (-12), 24 - (-6)
    EXPECT_NEAR(doc->m_fCursorX, 24.0f, 1e-4f);
    EXPECT_NEAR(doc->m_fCursorY, 20.0f, 1e-4f);
    EXPECT_NEAR(doc->m_fCursorZ, 30.0f, 1e-4f);
    EXPECT_NEAR(doc->m_fAngleTraCor, 30.0f, 1e-3f);
    EXPECT_NEAR(doc->m_fAngleTraSag, 0.0f, 1e-3f);
    EXPECT_NEAR(doc->m_fAngleSagCor, 0.0f, 1e-3f);
    // What was taken for the unrecorded slice directions is said.
    EXPECT_TRUE(messages.Has("No slice position file recorded the first and last slice of the functional run"))
        << messages.LastText();
    EXPECT_EQ(doc->m_nSlicingMode, 1);
    EXPECT_EQ(doc->m_nSlabSlices, 25);
    EXPECT_EQ(doc->m_fSlabThickness, 3.0f);
    EXPECT_EQ(doc->m_fSlabGap, 0.5f);
    EXPECT_EQ(doc->m_fFOVX, 192.0f);
    EXPECT_EQ(doc->m_fFOVY, 210.0f);
    // The run's slices run from the feet to the head, against the second
    // axis: coordinate system 1, whatever box was checked.
    EXPECT_EQ(doc->m_nCoordinateSystem, 1);
    EXPECT_EQ(Control(ReslicingPageId::kSlabSlices)->text(), QStringLiteral("25"));
    EXPECT_TRUE(Control(ReslicingPageId::kAngleTraCor)->isEnabled());
    // The page keeps the values for the next use.
    EXPECT_EQ(sheet->m_values.spatialTransf.sameSessionAlignment.fAnatTranslation[2], 18.0f);

    SameSessionPositionValues p;
    p.fOffPhase2D = 5;
    p.fShift2D = 3;
    p.fOffRead2D = 7;
    p.fShift3D = 2;
    p.fOffRead3D = 4;
    p.fOffPhase3D = 6;
    page->ApplySameSessionPosition(p);
    float expected[3];
    ComputeSameSessionPosition(p, doc->m_fAngleTraCor, 64, 64, 48, expected);
    EXPECT_FLOAT_EQ(doc->m_fCursorX, expected[0]);
    EXPECT_FLOAT_EQ(doc->m_fCursorY, expected[1]);
    EXPECT_FLOAT_EQ(doc->m_fCursorZ, expected[2]);

    page->ShowReferenceSlices(true);
    EXPECT_EQ(doc->m_bShowFMRSlice, 1);
}

TEST_F(SpatialTransf, SameSessionAlignmentSetsEveryAngleOrRefusesWithoutAChange)
{
    // Why: only "Tra->Cor:" was set; a run turned about the scanner's z axis
    // kept "Sag->Cor:" at 0. A geometry that can not be placed changes
    // nothing and says why.
    Open(64, 64, 48);
    const double c = std::cos(20.0 * 3.14159265358979 / 180.0), s = std::sin(20.0 * 3.14159265358979 / 180.0);
    SameSessionAlignmentValues v;
    const float fr[3] = {float(c), float(s), 0}, fc[3] = {float(-s), float(c), 0}, up[3] = {0, 0, 1};
    const float rightToLeft[3] = {1, 0, 0};
    SetDirections(v, fr, fc, up, rightToLeft);
    MessageRecorder messages;
    ASSERT_TRUE(page->ApplySameSessionAlignment(v)) << messages.LastText();
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    EXPECT_NEAR(doc->m_fAngleSagCor, -20.0f, 1e-3f);
    EXPECT_NEAR(doc->m_fAngleTraCor, 0.0f, 1e-3f);
    EXPECT_EQ(Control(ReslicingPageId::kAngleSagCor)->text(), QStringLiteral("-20"));

    const float cursor[3] = {doc->m_fCursorX, doc->m_fCursorY, doc->m_fCursorZ};
    v.fFuncSliceDir[0] = 0.2f;  // the slices step sideways: a sheared stack
    v.fFuncTranslation[0] = 40.0f;
    EXPECT_FALSE(page->ApplySameSessionAlignment(v));
    EXPECT_TRUE(messages.Has("ERROR: The slices of the functional run follow each other")) << messages.LastText();
    EXPECT_EQ(doc->m_fCursorX, cursor[0]);
    EXPECT_EQ(doc->m_fCursorZ, cursor[2]);
    EXPECT_NEAR(doc->m_fAngleSagCor, -20.0f, 1e-3f);
    // The page keeps the values for the next use.
    EXPECT_EQ(sheet->m_values.spatialTransf.sameSessionAlignment.fFuncTranslation[0], 40.0f);
}

TEST(SameSessionDialogs, PositionFilesOfARunAndItsPreprocessedRunsAreFound)
{
    // Why: the dialog opened with zeros although the creation had written
    // the position files beside both projects; a preprocessed run has no
    // file of its own and keeps its source run's.
    QTemporaryDir dir;
    auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)).toStdString(); };
    std::ofstream(at("run1_FMR.pos")) << "x";
    std::ofstream(at("run1_SCSAI_FMR.pos")) << "x";
    std::ofstream(at("head_VMR.pos")) << "x";
    struct Case {
        const char* project;
        const char* kind;
        const char* found;  // "" for none
    };
    const Case cases[] = {
        {"run1.fmr", "FMR", "run1_FMR.pos"},
        {"run1_3DMC_LTR.fmr", "FMR", "run1_FMR.pos"},
        {"run1_SCSAI_3DMC.fmr", "FMR", "run1_SCSAI_FMR.pos"},
        {"head.vmr", "VMR", "head_VMR.pos"},
        {"head_ISO.vmr", "VMR", "head_VMR.pos"},
        {"head.vmr", "FMR", ""},
        {"other_run.fmr", "FMR", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindPositionFile(at(c.project), c.kind), *c.found ? at(c.found) : std::string()) << c.project;
    EXPECT_EQ(FindPositionFile("", "FMR"), "");
}

TEST_F(SpatialTransf, SameSessionDialogOpensWithThePositionFilesItFinds)
{
    // Why: "Use 2D/3D POS values" opened the dialog with zeros, and its OK
    // placed a wrong slab that "Save .TRF" kept. It reads the files of the
    // selected run (or of its source run) and of the volume, and OK with
    // directions of 0 is refused with a message.
    Open(64, 64, 48);
    QTemporaryDir dir;
    auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)).toStdString(); };
    std::ofstream(at("run1_FMR.pos")) << "FileVersion: 2\nProjectType: FMR\nNrOfSlices: 20\nTranslationX: 1.5\n"
                                         "TranslationY: 2.5\nTranslationZ: 3.5\nRowDirX: 1\nRowDirY: 0\nRowDirZ: 0\n"
                                         "ColDirX: 0\nColDirY: 1\nColDirZ: 0\nMatrixRows: 64\nMatrixCols: 64\n"
                                         "FoVRows: 192\nFoVCols: 192\nSliceThickness: 3\nGapThickness: 0.5\n"
                                         "CoordinateSystem: 1\n";
    std::ofstream(at("head_VMR.pos")) << "FileVersion: 2\nProjectType: VMR\nNrOfSlices: 48\nTranslationX: -4\n"
                                         "TranslationY: 6\nTranslationZ: 8\nRowDirX: 0\nRowDirY: 1\nRowDirZ: 0\n"
                                         "ColDirX: 0\nColDirY: 0\nColDirZ: -1\nMatrixRows: 64\nMatrixCols: 64\n"
                                         "FoVRows: 64\nFoVCols: 64\nSliceThickness: 1\nGapThickness: 0\n"
                                         "CoordinateSystem: 1\n";
    doc->SetPathName(at("head.vmr"), false);
    page->m_pFMRPath->setText(QString::fromStdString(at("run1_SCSAI_3DMC.fmr")));
    gy::SameSessionAlignmentValues shown;
    bool refused = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CSameSessionAlignmentDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        shown = dlg->m_values;
        // Typed directions of 0 are refused: the dialog stays open.
        MessageRecorder messages;
        for (QLineEdit* e : dlg->m_pFuncRowDir)
            e->setText(QStringLiteral("0"));
        QPushButton* ok = dlg->findChild<QPushButton*>(QStringLiteral("1"));
        ASSERT_NE(ok, nullptr);
        ok->click();
        refused = dlg->isVisible() && messages.LastText().find("row direction of the functional run") !=
                                          std::string::npos;
        dlg->reject();
    });
    page->OnUsePosValues(false);
    EXPECT_FLOAT_EQ(shown.fFuncTranslation[2], 3.5f);
    EXPECT_FLOAT_EQ(shown.fFuncRowDir[0], 1.0f);
    EXPECT_EQ(shown.nFuncSlices, 20);
    EXPECT_EQ(shown.nFuncFoVRows, 192);
    EXPECT_FLOAT_EQ(shown.fAnatTranslation[0], -4.0f);
    EXPECT_FLOAT_EQ(shown.fAnatColDir[2], -1.0f);
    EXPECT_TRUE(refused);
}

TEST(SameSessionDialogs, PosFilesFillDialog240AndDialog184KeepsItsValues)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("run_FMR.pos")).toStdString();
    std::ofstream(path) << "FileVersion: 2\nProjectType: FMR\nNrOfSlices: 20\nTranslationX: 1.5\n"
                           "TranslationY: 2.5\nTranslationZ: 3.5\nRowDirX: 1\nRowDirY: 0\nRowDirZ: 0\n"
                           "ColDirX: 0\nColDirY: 1\nColDirZ: 0\nMatrixRows: 64\nMatrixCols: 64\nFoVRows: 200\n"
                           "FoVCols: 220\nSliceThickness: 4\nGapThickness: 1\nCoordinateSystem: 2\n";
    CSameSessionAlignmentDlg dlg;
    dlg.m_values.SetDICOM(true);
    dlg.UpdateData(false);
    ASSERT_TRUE(dlg.LoadPosFile(path, true));
    EXPECT_EQ(dlg.m_values.nFuncSlices, 20);
    EXPECT_EQ(dlg.m_values.nFuncFoVCols, 220);
    EXPECT_EQ(dlg.m_values.CoordinateSystem(), 2);
    EXPECT_TRUE(dlg.m_pNumaris3->isChecked());
    EXPECT_FALSE(dlg.m_pDICOM->isChecked());
    EXPECT_EQ(dlg.m_pFuncTranslation[2]->text(), QStringLiteral("3.5"));
    dlg.m_pDICOM->click();
    EXPECT_FALSE(dlg.m_pNumaris3->isChecked());

    MessageRecorder messages;
    EXPECT_FALSE(dlg.LoadPosFile(dir.filePath(QStringLiteral("missing.pos")).toStdString(), false));
    EXPECT_TRUE(messages.Has(kPosOpenError));

    CSameSessionPositionDlg pos;
    pos.m_values.fShift3D = 1.0f;
    pos.UpdateData(false);
    int applied = 0;
    pos.m_onSetResliceValues = [&](const SameSessionPositionValues& v) {
        ++applied;
        EXPECT_EQ(v.fOffRead2D, 9.0f);
    };
    pos.m_pEdits[4]->setText(QStringLiteral("9"));
    EXPECT_EQ(applied, 0);  // "Apply immediately" is off
    pos.m_pApplyImmediately->setChecked(true);
    pos.m_pEdits[4]->setText(QStringLiteral("9.0"));
    EXPECT_EQ(applied, 1);
    pos.done(QDialog::Rejected);  // whatever closes it, the values go back
    EXPECT_EQ(pos.m_values.fOffRead2D, 9.0f);
    EXPECT_EQ(pos.m_values.fShift3D, 1.0f);
}

}  // namespace
