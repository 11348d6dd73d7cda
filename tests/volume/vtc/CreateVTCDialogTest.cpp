// "Create 3D func (.VTC)" of the Spatial Transf page: dialog 218 with its
// options dialog, the "&Go" checks, and a whole run through the task with its
// progress dialog that ends with the VTC linked to the document.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "VolumeToolsFixture.h"
#include "VtcRunFixture.h"
#include "app/ComputingDlg.h"
#include "platform/MessageBox.h"
#include "view2d/input/ViewKeyNavigation.h"
#include "volume/tools/3DPropertyPage1.h"
#include "volume/talairach/TalFile.h"
#include "volume/tools/3DPropertyPage5.h"
#include "volume/vtc/CreateVTCDlg.h"
#include "volume/vtc/VtcCreationTask.h"
#include "volume/vtc/VtcVolumeDocument.h"

namespace {

using namespace gy;
using toolstest::ToolsFixture;

class CreateVTC : public ToolsFixture {};

template <class W>
W* FindVtcControl(QWidget* parent, int id)
{
    return parent->findChild<W*>(QString::number(id));
}

QWidget* TopLevel(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

}  // namespace

TEST_F(CreateVTC, GoFromTheDialogShowsProgressAndLinksTheVTC)
{
    // Why: the main road of the program: the page's button, the dialog's
    // files and "&Go" must run the task under the progress dialog and leave
    // the new time course linked to the document.
    vtctest::RunFixture run("vtc_dialog");
    MakeDocument(64, 64, 64);
    OpenTools();
    ASSERT_TRUE(WaitUntilApplying());
    MessageRecorder messages;
    messages.Answer(IDYES);  // no .tal: continue without Talairach space
    bool sawDialog = false, sawProgress = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* w = TopLevel("165"))
            sawProgress = w != nullptr;
        auto* dlg = qobject_cast<CCreateVTCDlg*>(TopLevel("218"));
        if (!dlg || sawDialog)
            return;
        sawDialog = true;
        // What the Browse buttons would store.
        dlg->m_values.SetFMRPath((run.dir / "run.fmr").string());
        dlg->m_values.strTrfPath = (run.dir / "run.trf").string();
        dlg->m_values.strTrfName = "run.trf";
        dlg->UpdateData(false);
        FindVtcControl<QLineEdit>(dlg, CreateVTCDlgId::kVTC)->setText(QStringLiteral("made"));
        FindVtcControl<QPushButton>(dlg, IDOK)->click();
    });
    poll.start();
    QPushButton* button = FindVtcControl<QPushButton>(sheet, SpatialTransfPageId::kCreateVTC);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    button->click();
    poll.stop();

    EXPECT_TRUE(sawDialog);
    if (CComputingDlg::ShowsWindow()) {
        EXPECT_TRUE(sawProgress);
    }
    const VtcCreationResult r = LastVtcCreationResult();
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.path, (run.dir / "made.vtc").string());
    EXPECT_TRUE(messages.Has("INFO: No TAL file"));
    EXPECT_TRUE(doc->HasLinkedVTC());
    EXPECT_EQ(doc->m_nVTCVolumes, vtctest::kVolumes);
    EXPECT_EQ(doc->m_nVTCResolution, 3);
    EXPECT_EQ(doc->m_nVTCXStart, doc->m_nTargetXStart);
    EXPECT_EQ(doc->m_nVTCZEnd, doc->m_nTargetZEnd);
    EXPECT_EQ(doc->m_nVTCCreationMode, 1);

    // The new time course shown as the secondary volume, and its movie frames.
    QPushButton* show = FindVtcControl<QPushButton>(sheet, SpatialTransfPageId::kShowVTCVolume);
    ASSERT_NE(show, nullptr);
    ASSERT_TRUE(show->isEnabled());
    show->click();
    ASSERT_NE(doc->m_pSecondaryVMR, nullptr);
    EXPECT_EQ(doc->m_strSecondaryVMRName, "EPI.vmr");
    EXPECT_TRUE(doc->ShowsSecondaryVolume());
    int drawn = 0;
    for (std::size_t i = 0; i < std::size_t(64) * 64 * 64; ++i)
        drawn += doc->m_pSecondaryVMR[i] >= 10;
    EXPECT_GT(drawn, 1000);
    const std::vector<gy::VtcMovieFrame> frames = BuildVTCMovieFrames(*doc);
    ASSERT_EQ(frames.size(), std::size_t(vtctest::kVolumes));
    EXPECT_EQ(frames[0].width, 3 * frames[0].height);
}

TEST_F(CreateVTC, ShowVTCVolumeWithoutTimeCourseSaysSo)
{
    // Why: without a VTC there is nothing to draw; the secondary volume held
    // before must stay.
    MakeDocument(16, 16, 16);
    MessageRecorder messages;
    EXPECT_FALSE(ShowVTCVolume(*doc, 0));
    EXPECT_TRUE(messages.Has("INFO: Operation can not be performed, no VTC file linked or loaded."));
    EXPECT_TRUE(BuildVTCMovieFrames(*doc).empty());
}

TEST_F(CreateVTC, TheRunLeavesTheLastTransformationFileInTheDocument)
{
    // Why: the document's position, angles, fields of view and slab hold the
    // values of the last .trf the run read (here the AC-PC file, with the
    // coordinate system of the functional-to-anatomical file); a run refused
    // because a file is missing must leave them as they were.
    vtctest::RunFixture run("vtc_doc_trf");
    run.acpc.position[0] = 36.0f;
    run.acpc.position[1] = 30.5f;
    run.acpc.position[2] = 130.0f;
    run.acpc.angleSagCor = -3.5f;
    run.acpc.fovY = 224.0f;
    run.acpc.gap = 0.75f;
    run.Write();
    MakeDocument(64, 64, 64);
    MessageRecorder messages;
    doc->m_fCursorX = doc->m_fCursorY = doc->m_fCursorZ = 7.0f;
    doc->m_nCoordinateSystem = 2;
    VtcCreationInput in = run.Input(2);
    in.dimX = in.dimY = in.dimZ = 64;
    ASSERT_TRUE(PostCreateVTC(*doc, in)) << LastVtcCreationResult().message;
    EXPECT_EQ(doc->m_fCursorX, 36.0f);  // the file's "y:"
    EXPECT_EQ(doc->m_fCursorY, 30.5f);  // "z:"
    EXPECT_EQ(doc->m_fCursorZ, 130.0f); // "x:"
    EXPECT_EQ(doc->m_fAngleSagCor, -3.5f);
    EXPECT_EQ(doc->m_fFOVY, 224.0f);
    EXPECT_EQ(doc->m_fSlabGap, 0.75f);
    EXPECT_EQ(doc->m_nCoordinateSystem, 1);

    doc->m_fCursorX = doc->m_fCursorY = doc->m_fCursorZ = 7.0f;
    doc->m_nCoordinateSystem = 2;
    std::filesystem::remove(run.dir / "acpc.trf");
    EXPECT_FALSE(PostCreateVTC(*doc, in));
    EXPECT_NE(messages.LastText().find("acpc.trf"), std::string::npos) << messages.LastText();
    EXPECT_EQ(doc->m_fCursorX, 7.0f);
    EXPECT_EQ(doc->m_fCursorZ, 7.0f);
    EXPECT_EQ(doc->m_nCoordinateSystem, 2);
}

TEST(CreateVTCOptions, OkRulesAndAxes)
{
    // Why: the options dialog names its axes differently from the document;
    // the box must arrive in document axes with inclusive ends made exclusive.
    CreateVTCValues v;
    CreateVTCOptionsValues o = CreateVTCOptionsValues::Open(v, 256, 240, 176);
    EXPECT_TRUE(o.bRes3);
    EXPECT_EQ(o.nXEnd, 176);  // X is the third index
    EXPECT_EQ(o.nYEnd, 256);
    EXPECT_EQ(o.nZEnd, 240);
    o.SetThreshold(true);
    o.SetFixedBox(true);
    EXPECT_FALSE(o.bThreshold);
    o.ShowTalBox();
    o.ApplyTo(v);
    EXPECT_EQ(v.box, (VtcBox{57, 231, 52, 172, 59, 197}));
    struct Case {
        int start, end, s, e;
    } cases[] = {{0, 254, 0, 255}, {0, 255, 0, 255}, {10, 5, 10, 10}, {-4, 300, 0, 255}, {300, 310, 255, 255}};
    for (const Case& c : cases) {
        o.nYStart = c.start;
        o.nYEnd = c.end;
        o.ApplyTo(v);
        EXPECT_EQ(v.box[0], c.s) << c.start << ".." << c.end;
        EXPECT_EQ(v.box[1], c.e) << c.start << ".." << c.end;
    }
    o.ChooseResolution(1);
    o.ApplyTo(v);
    EXPECT_EQ(v.nResolution, 1);
}

TEST(CreateVTCOptions, GoChecksInOrder)
{
    // Why: each refusal must name what is missing, and a .tal makes the run a
    // Talairach run whose AC-PC file must exist too.
    auto exists = [](const std::string& p) { return p.find("missing") == std::string::npos; };
    struct Case {
        const char *fmr, *vtc, *trf, *acpc, *tal;
        bool answer;
        CreateVTCGo go;
        int mode;
        const char* message;
    } cases[] = {
        {"", "a.vtc", "a.trf", "", "", true, CreateVTCGo::Refused, 0, "ERROR: No FMR file specified !"},
        {"a.fmr", "", "a.trf", "", "", true, CreateVTCGo::Refused, 0, "ERROR: No resulting VTC file specified !"},
        {"a.fmr", "a.vtc", "", "", "", true, CreateVTCGo::Refused, 0,
         "ERROR: .trf file for importing 2D slices into 3D volume not specified !"},
        {"a.fmr", "a.vtc", "a.trf", "", "", false, CreateVTCGo::Declined, 0, ""},
        {"a.fmr", "a.vtc", "a.trf", "", "", true, CreateVTCGo::Go, 1, ""},
        {"a.fmr", "a", "a.trf", "b.trf", "", true, CreateVTCGo::Go, 2, ""},
        {"a.fmr", "a.vtc", "a.trf", "b.trf", "c.tal", true, CreateVTCGo::Go, 3, ""},
        {"a.fmr", "a.vtc", "a.trf", "missing.trf", "c.tal", true, CreateVTCGo::Refused, 0,
         "ERROR: Specified file > missing.trf < not found!"},
        {"a.fmr", "a.vtc", "missing.trf", "", "", true, CreateVTCGo::Refused, 0,
         "ERROR: Specified file > missing.trf < not found!"},
    };
    for (const Case& c : cases) {
        CreateVTCValues v;
        v.strFMRName = c.fmr;
        v.strVTCName = c.vtc;
        v.strTrfName = c.trf;
        v.strACPCTrfName = c.acpc;
        v.strTalName = c.tal;
        CreateVTCContext context;
        context.fileExists = exists;
        context.askYesNo = [&](const std::string&) { return c.answer; };
        VtcCreationInput in;
        std::string message;
        EXPECT_EQ(PrepareCreateVTC(v, context, in, message), c.go) << c.message;
        EXPECT_EQ(message, c.message);
        if (c.go == CreateVTCGo::Go) {
            EXPECT_EQ(in.mode, c.mode);
            EXPECT_NE(in.vtcPath.find('.'), std::string::npos);
        }
    }
}

TEST_F(CreateVTC, ShowVTCVolumeShowsTheTimePointUnderTheMapsShownBefore)
{
    // Why: "Show VTC volume" must put the time point on the screen in place
    // of the anatomy, and a statistical map shown before (handed to the tools
    // by the map display, as after a GLM) must stay over it; so must it when
    // the tools apply again (a typed cursor) or a key of the view switches
    // what the tools show.
    const int n = 24;
    MakeDocument(n, n, n, [](int, int, int) { return static_cast<unsigned char>(100); });
    OpenTools();
    ASSERT_TRUE(WaitUntilApplying());
    // A VTC of 1-voxel resolution over the whole volume: a ramp along the
    // first axis, two time points.
    doc->m_nVTCVolumes = 2;
    doc->m_nVTCResolution = 1;
    doc->m_nVTCXStart = doc->m_nVTCYStart = doc->m_nVTCZStart = 0;
    doc->m_nVTCXEnd = doc->m_nVTCYEnd = doc->m_nVTCZEnd = n;
    doc->m_pVTCData = GyAlloc<std::uint16_t>(std::size_t(n) * n * n * 2);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                for (int t = 0; t < 2; ++t)
                    doc->m_pVTCData[((std::size_t(z) * n + y) * n + x) * 2 + t] = std::uint16_t(500 + 40 * x);
    // A t map of one block around the cursor, shown as the map display shows it.
    doc->m_nMapXStart = doc->m_nMapYStart = doc->m_nMapZStart = 0;
    doc->m_nMapXEnd = doc->m_nMapYEnd = doc->m_nMapZEnd = n - 1;
    doc->m_pMap3D = GyAlloc<float>(std::size_t(n) * n * n);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                doc->m_pMap3D[(std::size_t(z) * n + y) * n + x] =
                    (std::abs(x - n / 2) < 3 && std::abs(y - n / 2) < 3 && std::abs(z - n / 2) < 3) ? 5.0f : 0.0f;
    doc->m_nMaps = 1;
    doc->m_nMapType = 1;
    doc->m_nClusterSize = 1;
    doc->ApplyMapThresholds(2.0f, 8.0f);
    ASSERT_EQ(doc->m_bOverlay3DMap, 1);
    // The sagittal plane (top left): the map at the cursor, anatomy elsewhere.
    const auto pixel = [&](int x, int y) { return int(*view->GetBuffer()->GetPixelAddress(x, y)); };
    ASSERT_GE(pixel(n / 2, n / 2), 226);
    ASSERT_EQ(pixel(2, 2), 100);

    QPushButton* show = FindVtcControl<QPushButton>(sheet, SpatialTransfPageId::kShowVTCVolume);
    ASSERT_NE(show, nullptr);
    show->click();
    ASSERT_NE(doc->m_pSecondaryVMR, nullptr);
    EXPECT_EQ(doc->GetTitle(), " head.vmr  ->  EPI.vmr");
    // The plane shows the time point (a ramp along the first axis, not the
    // even anatomy) and the map over it.
    EXPECT_EQ(doc->m_bOverlay3DMap, 1);
    EXPECT_EQ(sheet->m_values.spatialTransf.bOverlay3DMap, 1);
    EXPECT_GE(pixel(n / 2, n / 2), 226);
    EXPECT_EQ(pixel(2, 2), int(doc->m_pSecondaryVMR[2 + 2 * n + (n / 2) * n * n]));
    EXPECT_LT(pixel(2, 2), pixel(n - 4, 2));

    // The tools apply again: the map stays.
    Type(CoordsPageId::kCursorFirst, QStringLiteral("11"));
    EXPECT_EQ(doc->m_fCursorX, 11.0f);
    EXPECT_EQ(doc->m_bOverlay3DMap, 1);
    // "O" in the view takes the map off, and the tools' box follows, so that
    // the next apply does not bring it back; "A" likewise for the cross.
    view->CGyroluxView::OnKeyDown(gy::kVkO, 1, 0);
    EXPECT_EQ(doc->m_bOverlay3DMap, 0);
    EXPECT_FALSE(sheet->m_Page5->m_pOverlay3DMap->isChecked());
    view->CGyroluxView::OnKeyDown(gy::kVkA, 1, 0);
    const int cross = doc->m_bShowCross;
    Type(CoordsPageId::kCursorFirst, QStringLiteral("12"));
    EXPECT_EQ(doc->m_bOverlay3DMap, 0);
    EXPECT_EQ(doc->m_bShowCross, cross);
    EXPECT_EQ(sheet->m_Page1->m_pShowCross->isChecked(), cross != 0);
}

TEST_F(CreateVTC, ATalairachVtcLinkedToAVolumeKnownNotToBeInTalairachSpaceIsWarnedOf)
{
    // Why: a Talairach VTC made in the tools of the volume the run was
    // aligned to (or of the volume the landmarks were set in) is linked to
    // that volume and shown over it at the wrong places; where the program
    // can tell, it must say so and name the volume to use instead.
    vtctest::RunFixture run("vtc_tal_native");
    MakeDocument(256, 256, 256, [](int, int, int) { return static_cast<unsigned char>(100); });
    doc->m_strFMRPath = (run.dir / "anat_ACPC.vmr").string();
    doc->m_strFileName = "anat_ACPC.vmr";
    std::ofstream(run.dir / "anat_ACPC.vmr") << "volume";
    std::string m;
    ASSERT_TRUE(WriteTalFile((run.dir / "acpc.tal").string(), doc->m_strFMRPath, run.tal, m)) << m;
    ASSERT_TRUE(WriteTalFile((run.dir / "other.tal").string(), (run.dir / "other.vmr").string(), run.tal, m)) << m;
    const std::string tal = (run.dir / "acpc.tal").string();
    const std::string other = (run.dir / "other.tal").string();

    // The cases the program can tell, and those it can not.
    EXPECT_NE(TalairachVtcOnUnscaledVolume(*doc, tal).find("the volume the Talairach points were set in"),
              std::string::npos);
    EXPECT_EQ(TalairachVtcOnUnscaledVolume(*doc, other), "");
    EXPECT_EQ(TalairachVtcOnUnscaledVolume(*doc, (run.dir / "missing.tal").string()), "");
    doc->m_nReferenceAMRSlices = 16;  // "Select .FMR..." gave it the run's slices
    const std::string aligned = TalairachVtcOnUnscaledVolume(*doc, other);
    EXPECT_EQ(aligned.rfind("WARNING: The new VTC lies in Talairach space, but it is linked to anat_ACPC.vmr, "
                            "the volume the run was aligned to",
                            0),
              0u)
        << aligned;
    EXPECT_NE(aligned.find("Tal scale .VMR"), std::string::npos);

    // A whole run in Talairach space shows it after linking the VTC; one in
    // the volume's own space does not.
    MessageRecorder messages;
    VtcCreationInput in = run.Input(3);
    in.talPath = tal;
    in.dimX = in.dimY = in.dimZ = 256;
    ASSERT_TRUE(PostCreateVTC(*doc, in)) << LastVtcCreationResult().message;
    EXPECT_TRUE(doc->HasLinkedVTC());
    EXPECT_TRUE(messages.Has("WARNING: The new VTC lies in Talairach space")) << messages.LastText();
    messages.Clear();
    in = run.Input(1);
    in.dimX = in.dimY = in.dimZ = 256;
    ASSERT_TRUE(PostCreateVTC(*doc, in)) << LastVtcCreationResult().message;
    EXPECT_FALSE(messages.Has("WARNING:")) << messages.LastText();
}
