/*
 * Drives PickVertex on a small synthetic scene and checks what one pick changes across the
 * program: the document's cursor and clusters, the time course windows, the mesh's patches and
 * vertex colours, and the status text. A pick turns either a surface patch or a map cluster into a
 * mean course, and shift decides whether that course is added or replaces the last one. Other
 * tests run the strip functions and the colour undo commands on the same scene. The expected
 * courses are summed here separately from the code under test.
 */
#include "PickTestData.h"
#include "SurfaceWindowFixture.h"

#include "app/Registry.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "resources/CommandIds.h"
#include "surface/picking/PickCommands.h"
#include "surface/picking/SurfacePatches.h"
#include "view2d/GyroluxView.h"
#include "volume/tools/3DPropertyFrame.h"
#include "surface/window/OpenGLView.h"
#include "view2d/SurfaceLinkHooks.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"
#include "view2d/timecourses/RegionTimeCourseWindows.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Adds the scene to the window fixture. There is no TearDown here, so a test that opens time
// course windows deletes them itself.
class PickCommandsTest : public gytest::SurfaceWindowFixture {
protected:
    // A 40 x 30 x 20 volume with a VTC of 3 volumes over the box (2..38,
    // 2..28, 2..18) at resolution 2 whose voxel i holds 3i + t, and a flat
    // 5 x 5 mesh at z = 10 (normals +z) over x 20..24, y 12..16.
    COpenGLView* MakeScene()
    {
        CGyroluxDoc& d = *m_doc;
        d.m_nDimX = 40;
        d.m_nDimY = 30;
        d.m_nDimZ = 20;
        d.m_nVTCXStart = 2;
        d.m_nVTCXEnd = 38;
        d.m_nVTCYStart = 2;
        d.m_nVTCYEnd = 28;
        d.m_nVTCZStart = 2;
        d.m_nVTCZEnd = 18;
        d.m_nVTCResolution = 2;
        d.m_nVTCVolumes = 3;
        // The box has (38 - 2) / 2 = 18 by (28 - 2) / 2 = 13 by (18 - 2) / 2 = 8 voxels, with the
        // 3 time points of a voxel side by side. The largest value is 3 * 1871 + 2 = 5615, well
        // within 16 bits.
        d.m_pVTCData = GyAlloc<uint16_t>(18 * 13 * 8 * 3);
        for (int i = 0; i < 18 * 13 * 8; ++i)
            for (int t = 0; t < 3; ++t)
                d.m_pVTCData[3 * i + t] = static_cast<uint16_t>(3 * i + t);
        COpenGLView* view = SwitchToSurfaceModule(d);
        if (!view)
            return nullptr;
        // Emptying the view first makes the appended mesh number 0, the index the tests use.
        view->FreeAllMeshes();
        EXPECT_EQ(view->AppendMesh(), 0);
        SurfaceMesh& mesh = view->m_pMeshes[0] = gytest::PlanarGridMesh(5, 1.0f);
        // Vertices run along x first, so vertex v lies at (20 + v % 5, 12 + v / 5, 10): 12 is the
        // centre (22, 14), 4 the corner (24, 12).
        for (int v = 0; v < mesh.NrOfVertices; ++v) {
            mesh.VertexX[std::size_t(v)] += 20.0f;
            mesh.VertexY[std::size_t(v)] += 12.0f;
            mesh.VertexZ[std::size_t(v)] = 10.0f;
        }
        view->m_nMeshes = 1;
        view->m_nCurrentMesh = 0;
        return view;
    }

    // The mean course over voxels x 20..24, y 12..16, z 8..10 but those of
    // column (24, 12) (an independent sum).
    static std::vector<float> ExpectedMean(int x0, int x1, int y0, int y1)
    {
        std::vector<double> sum(3, 0.0);
        int n = 0;
        for (int z = 8; z <= 10; ++z)
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    // Vertex 4 stands on this column and is kept out of the patch, so its voxels
                    // must not count.
                    if (x == 24 && y == 12)
                        continue;
                    // The VTC index runs along x, then y, then z. For (22, 14, 10) it is 10 + 4 *
                    // 234 + 6 * 18 = 1054, whose values are 3162, 3163 and 3164.
                    const int i = (x - 2) / 2 + ((z - 2) / 2) * 18 * 13 + ((y - 2) / 2) * 18;
                    for (int t = 0; t < 3; ++t)
                        sum[std::size_t(t)] += 3 * i + t;
                    // Each anatomical coordinate counts once, so a VTC voxel that covers several
                    // of them weighs more. For the full 5 x 5 patch n is 24 * 3 = 72.
                    ++n;
                }
        std::vector<float> mean;
        for (double s : sum)
            mean.push_back(static_cast<float>(s / n));
        return mean;
    }
};

}  // namespace

TEST_F(PickCommandsTest, AVertexPickPutsItsPatchCourseIntoAWindow)
{
    COpenGLView* view = MakeScene();
    ASSERT_NE(view, nullptr);
    // The corner vertex 4 (24, 12) has a code of no colour class: the patch
    // of the centre ends before it, its neighbours 3, 8 and 9 are the border.
    view->m_pMeshes[0].VertexColors[4] = 500;
    // Copied after the 500 is set, so the final comparison also proves that this code survives the
    // patches.
    const std::vector<std::int32_t> before = view->m_pMeshes[0].VertexColors;
    // The two flags are shift and ctrl; with neither, the pick opens a window for its course as
    // none exists yet.
    PickVertex(*view, 12, false, false);  // (22, 14, 10)
    EXPECT_EQ(m_doc->m_fCursorX, 22.0f);
    EXPECT_EQ(m_doc->m_fCursorY, 14.0f);
    EXPECT_EQ(m_doc->m_fCursorZ, 10.0f);
    std::vector<CROITimeCourseDlg*> windows = TimeCourseWindowsOf(*m_doc);
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_EQ(windows[0]->m_Plot.courses.size(), 1u);
    const std::vector<float> want = ExpectedMean(20, 24, 12, 16);
    ASSERT_EQ(windows[0]->m_Plot.courses[0].size(), 3u);
    for (std::size_t t = 0; t < 3; ++t)
        EXPECT_NEAR(windows[0]->m_Plot.courses[0][t], want[t], 1e-3);
    ASSERT_EQ(windows[0]->m_anPatch.size(), 1u);
    EXPECT_EQ(windows[0]->m_anPatch[0], 0);
    ASSERT_EQ(view->m_Patches.Count(), 1);
    // All 25 vertices but number 4. The border vertices 3, 8 and 9 belong to the patch and differ
    // only in their colour code.
    EXPECT_EQ(view->m_Patches.patches[0].vertices.size(), 24u);
    for (int v = 0; v < 25; ++v)
        EXPECT_EQ(view->m_pMeshes[0].VertexColors[std::size_t(v)], v == 4 ? 500 : v == 3 || v == 8 || v == 9 ? 0x3FFFFFFF : 0)
            << v;

    // The 2D view's outlines: the patch's vertices at their rounded positions.
    const gy::SurfacePatchSet set = g_hookSurfacePatches(*m_doc);
    ASSERT_EQ(set.patches.size(), 1u);
    // The set is a flat list with x, y, z for each vertex, and the picked vertex comes first.
    ASSERT_EQ(set.patches[0].size(), 24u * 3);
    EXPECT_EQ(set.patches[0][0], 22u);
    EXPECT_EQ(set.patches[0][1], 14u);
    EXPECT_EQ(set.patches[0][2], 10u);

    // Shift adds a curve with a new patch; a plain pick replaces the last one.
    PickVertex(*view, 12, true, false);
    ASSERT_EQ(windows[0]->m_Plot.courses.size(), 2u);
    EXPECT_EQ(windows[0]->m_anPatch, (std::vector<int>{0, 1}));
    EXPECT_EQ(view->m_Patches.Count(), 2);
    // The replaced curve gets a new patch under the same index 1, so neither the curve count nor
    // the patch count grows.
    PickVertex(*view, 6, false, false);
    EXPECT_EQ(windows[0]->m_Plot.courses.size(), 2u);
    EXPECT_EQ(windows[0]->m_anPatch, (std::vector<int>{0, 1}));
    EXPECT_EQ(view->m_Patches.Count(), 2);

    // The window drops a curve's patch through the hook; every patch removed
    // gives the earlier codes back.
    ASSERT_TRUE(g_hookRemoveSurfacePatch(*m_doc, 0));
    // The remaining patch moves down to index 0, which is why the next removal uses 0 again. Index
    // 5 does not exist and is refused.
    EXPECT_EQ(view->m_Patches.Count(), 1);
    EXPECT_FALSE(g_hookRemoveSurfacePatch(*m_doc, 5));
    ASSERT_TRUE(g_hookRemoveSurfacePatch(*m_doc, 0));
    EXPECT_EQ(view->m_pMeshes[0].VertexColors, before);
    for (CROITimeCourseDlg* w : TimeCourseWindowsOf(*m_doc))
        delete w;
}

TEST_F(PickCommandsTest, WithoutAVtcAPickMovesOnlyTheCursor)
{
    COpenGLView* view = MakeScene();
    ASSERT_NE(view, nullptr);
    // The data stays allocated; a volume count of zero alone means that there is no VTC to take a
    // course from.
    m_doc->m_nVTCVolumes = 0;
    PickVertex(*view, 24, false, false);
    EXPECT_EQ(m_doc->m_fCursorX, 24.0f);
    EXPECT_EQ(m_doc->m_fCursorY, 16.0f);
    EXPECT_TRUE(TimeCourseWindowsOf(*m_doc).empty());
    EXPECT_EQ(view->m_Patches.Count(), 0);
}

TEST_F(PickCommandsTest, StripBuildAndDeleteOnTheCurrentMesh)
{
    COpenGLView* view = MakeScene();
    ASSERT_NE(view, nullptr);
    BuildTriangleStrips(*view);
    EXPECT_EQ(view->m_pMeshes[0].HasStrips, 1);
    EXPECT_GT(view->m_pMeshes[0].NrOfTriangleStripElements, 0);
    // Deleting must reset the flag and empty the strip list together.
    DeleteTriangleStrips(*view);
    EXPECT_EQ(view->m_pMeshes[0].HasStrips, 0);
    EXPECT_TRUE(view->m_pMeshes[0].TriangleStrips.empty());
}

namespace {

// The pick scene with a 2D view over an anatomy and a t map above the
// threshold 2 in the box x 21..23, y 13..15, z 7..9 (under vertex 12 at
// (22, 14, 10) from depth 1 on).
class PickClusterTest : public PickCommandsTest {
protected:
    // Builds on MakeScene and switches picks from patches to clusters. Returns null when the
    // surface view could not be made, so callers check it before they pick.
    COpenGLView* MakeMapScene()
    {
        COpenGLView* view = MakeScene();
        if (!view)
            return nullptr;
        CGyroluxDoc& d = *m_doc;
        const std::size_t voxels = std::size_t(40) * 30 * 20;
        d.m_pVMRData = GyAlloc<std::uint8_t>(voxels);
        std::fill_n(d.m_pVMRData, voxels, std::uint8_t(100));
        d.m_pMap3D = GyAlloc<float>(voxels);
        std::fill_n(d.m_pMap3D, voxels, 0.0f);
        // The map's box bounds are inclusive, so the ends are the dimensions less one and the map
        // covers the whole volume.
        d.m_nMapXStart = d.m_nMapYStart = d.m_nMapZStart = 0;
        d.m_nMapXEnd = 39;
        d.m_nMapYEnd = 29;
        d.m_nMapZEnd = 19;
        d.m_nMapType = 1;
        // 27 voxels of value 3, between the thresholds 2 and 8, in a map that is 0 elsewhere.
        for (int z = 7; z <= 9; ++z)
            for (int y = 13; y <= 15; ++y)
                for (int x = 21; x <= 23; ++x)
                    d.m_pMap3D[(std::size_t(z) * 30 + std::size_t(y)) * 40 + std::size_t(x)] = 3.0f;
        d.m_fMapThresholdMin = 2.0f;
        d.m_fMapThresholdMax = 8.0f;
        d.m_nClusterSize = 4;
        d.m_nSpreadX = d.m_nSpreadY = d.m_nSpreadZ = 10;
        m_view2d = std::make_unique<CGyroluxView>();
        m_view2d->SetDocument(m_doc);
        m_doc->AddView(m_view2d.get());
        view->m_bPatchToVoxels = 0;
        view->m_bVertexToCluster = 1;
        // From a vertex at z = 10 with normal +z the depths 0 to 2 reach down to z = 8. Depth 0 is
        // empty and depth 1 (z = 9) is the first hit.
        view->m_fFuncAccessDepthFrom = 0.0f;
        view->m_fFuncAccessDepthTo = 2.0f;
        return view;
    }
    // Cleans up in order: windows and tools frame while the document still exists, then the 2D
    // view, and the base fixture last because the steps before it use m_doc.
    void TearDown() override
    {
        for (CROITimeCourseDlg* w : TimeCourseWindowsOf(*m_doc))
            delete w;
        // The frame exists only if a test opened the tools; deleting a null pointer does nothing.
        delete m_doc->m_p3DToolsFrame.data();
        // The view is null if the scene was not built. It leaves the document's list before it is
        // destroyed, so the document keeps no pointer to a dead view.
        if (m_view2d) {
            m_doc->RemoveView(m_view2d.get());
            m_view2d->SetDocument(nullptr);
            m_view2d.reset();
        }
        PickCommandsTest::TearDown();
    }
    std::unique_ptr<CGyroluxView> m_view2d;
};

}  // namespace

TEST_F(PickClusterTest, VertexToClusterGrowsTheMapClusterUnderTheVertex)
{
    COpenGLView* view = MakeMapScene();
    ASSERT_NE(view, nullptr);
    const std::vector<std::int32_t> colors = view->m_pMeshes[0].VertexColors;
    PickVertex(*view, 12, false, false);
    std::vector<CROITimeCourseDlg*> windows = TimeCourseWindowsOf(*m_doc);
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_EQ(windows[0]->m_Plot.courses.size(), 1u);
    // The whole 3 x 3 x 3 cluster, found at depth 1 (z = 9): an independent mean.
    std::vector<double> sum(3, 0.0);
    for (int z = 7; z <= 9; ++z)
        for (int y = 13; y <= 15; ++y)
            for (int x = 21; x <= 23; ++x) {
                // Same index as in ExpectedMean. Here z = 7 falls in VTC slice 2 and z = 8 and 9
                // both in slice 3, so slice 3 weighs twice as much.
                const int i = (x - 2) / 2 + ((z - 2) / 2) * 18 * 13 + ((y - 2) / 2) * 18;
                for (int t = 0; t < 3; ++t)
                    sum[std::size_t(t)] += 3 * i + t;
            }
    for (std::size_t t = 0; t < 3; ++t)
        EXPECT_NEAR(windows[0]->m_Plot.courses[0][t], sum[t] / 27.0, 1e-3);
    EXPECT_EQ(m_doc->m_nClusters, 1);
    EXPECT_EQ(m_doc->m_anClusterSize[0], 27);
    // No patch: the curve refers to none and the colours stay.
    EXPECT_EQ(windows[0]->m_anPatch, (std::vector<int>{-1}));
    EXPECT_EQ(view->m_Patches.Count(), 0);
    EXPECT_EQ(view->m_pMeshes[0].VertexColors, colors);

    // Vertex 0 at (20, 12) has no map value along its normal: no course.
    PickVertex(*view, 0, true, false);
    // Even with shift held, a pick that finds no cluster must add neither a curve nor a ROI.
    EXPECT_EQ(windows[0]->m_Plot.courses.size(), 1u);
    EXPECT_EQ(m_doc->m_nClusters, 1);
    // Shift adds the cluster as a second ROI and curve.
    PickVertex(*view, 12, true, false);
    EXPECT_EQ(windows[0]->m_Plot.courses.size(), 2u);
    EXPECT_EQ(m_doc->m_nClusters, 2);
    // Clusters are numbered from 0, so 1 is the one just added. The add flag must be back at 0, or
    // later ROI courses would be added too.
    EXPECT_EQ(m_doc->m_nCurrentCluster, 1);
    EXPECT_EQ(m_doc->m_bROIAddToWindow, 0);
}

TEST_F(PickClusterTest, ShiftCtrlTogglesTheVolumeToolsInsteadOfTheReadout)
{
    COpenGLView* view = MakeMapScene();
    ASSERT_NE(view, nullptr);
    // Without volumes the picks open no course window, which leaves the cursor, the tools and the
    // status text to check.
    m_doc->m_nVTCVolumes = 0;
    std::vector<std::string> texts;
    // The handler refers to the local list, so the saved one must be put back before this test
    // returns.
    const StatusTextHandler saved = SetStatusTextHandler([&texts](const std::string& t) { texts.push_back(t); });
    ASSERT_FALSE(VolumeToolsVisible(*m_doc));
    PickVertex(*view, 12, true, true);
    EXPECT_TRUE(VolumeToolsVisible(*m_doc));
    EXPECT_EQ(m_doc->m_fCursorX, 22.0f);  // the cursor moves all the same
    PickVertex(*view, 12, true, true);
    EXPECT_FALSE(VolumeToolsVisible(*m_doc));
    // Neither toggle may write a readout; the pick with ctrl alone below writes the first one.
    EXPECT_TRUE(texts.empty());
    PickVertex(*view, 12, false, true);
    EXPECT_FALSE(VolumeToolsVisible(*m_doc));
    ASSERT_EQ(texts.size(), 1u);
    // rfind with position 0 tests for a prefix, so the rest of the readout is left open.
    EXPECT_EQ(texts[0].rfind(" Vertex: 12 ", 0), 0u) << texts[0];
    SetStatusTextHandler(saved);
}

TEST_F(PickCommandsTest, AHundredAndFirstPatchIsRefusedAndNothingChanges)
{
    COpenGLView* view = MakeScene();
    ASSERT_NE(view, nullptr);
    // Records message boxes, so the test can count them and read the last text.
    MessageRecorder messages;
    PickVertex(*view, 12, false, false);
    CROITimeCourseDlg* w = TimeCourseWindowsOf(*m_doc).front();
    // 99 more added curves, each with a patch of the centre vertex alone.
    view->m_bRestrictSelectionArea = 0;
    // Starts at 1 because the pick above already made one patch. The code is set again each time
    // since the pick before may have recoloured the vertex.
    for (int k = 1; k < kMaxSurfacePatches; ++k) {
        view->m_pMeshes[0].VertexColors[12] = 500;
        PickVertex(*view, 12, true, false);
    }
    ASSERT_EQ(view->m_Patches.Count(), kMaxSurfacePatches);
    ASSERT_EQ(w->CurveCount(), kMaxSurfacePatches);
    EXPECT_EQ(messages.Count(), 0u);
    // Colours and cluster count are copied just before the refused pick, to prove that it stops
    // before it changes either.
    const std::vector<std::int32_t> colors = view->m_pMeshes[0].VertexColors;
    const int clusters = m_doc->m_nClusters;
    PickVertex(*view, 6, true, false);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.LastText(), kTooManySurfacePatchesText);
    EXPECT_EQ(view->m_Patches.Count(), kMaxSurfacePatches);
    EXPECT_EQ(w->CurveCount(), kMaxSurfacePatches);
    EXPECT_EQ(view->m_pMeshes[0].VertexColors, colors);
    EXPECT_EQ(m_doc->m_nClusters, clusters);
    // A plain pick replaces the last curve's patch: still allowed.
    PickVertex(*view, 6, false, false);
    // Replacing frees a place before it takes one, so the full list is no obstacle and no second
    // message appears.
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_EQ(view->m_Patches.Count(), kMaxSurfacePatches);
    for (CROITimeCourseDlg* win : TimeCourseWindowsOf(*m_doc))
        delete win;
}

TEST_F(PickCommandsTest, ColourUndoCommandsKeepAndRestoreTheCodes)
{
    COpenGLView* view = MakeScene();
    ASSERT_NE(view, nullptr);
    SurfaceMesh& mesh = view->m_pMeshes[0];
    CCmdUI restore(ID_SURFACE_RESTORE_COLORS);
    // The return value says that the command has a handler; whether it is enabled is in the
    // CCmdUI. Restore starts disabled because nothing has been kept.
    ASSERT_TRUE(GyRegistry().UpdateDocumentCommand(*m_doc, restore));
    EXPECT_FALSE(restore.m_bEnabled);
    mesh.VertexColors[3] = 10002;
    ASSERT_TRUE(GyRegistry().ExecuteDocumentCommand(*m_doc, ID_SURFACE_SAVE_COLORS_FOR_UNDO));
    const std::vector<std::int32_t> kept = mesh.VertexColors;
    EXPECT_EQ(mesh.ColorUndo, kept);
    // Disturbs two codes and the flag, so the restore has to bring back both the colours and
    // NoCutVertices.
    mesh.VertexColors[3] = -1000;
    mesh.VertexColors[7] = 1005;
    mesh.NoCutVertices = 0;
    CCmdUI again(ID_SURFACE_RESTORE_COLORS);
    ASSERT_TRUE(GyRegistry().UpdateDocumentCommand(*m_doc, again));
    EXPECT_TRUE(again.m_bEnabled);
    ASSERT_TRUE(GyRegistry().ExecuteDocumentCommand(*m_doc, ID_SURFACE_RESTORE_COLORS));
    EXPECT_EQ(mesh.VertexColors, kept);
    EXPECT_EQ(mesh.NoCutVertices, 1);
    // Without a mesh both are disabled.
    view->FreeAllMeshes();
    CCmdUI save(ID_SURFACE_SAVE_COLORS_FOR_UNDO);
    ASSERT_TRUE(GyRegistry().UpdateDocumentCommand(*m_doc, save));
    EXPECT_FALSE(save.m_bEnabled);
}

TEST_F(PickClusterTest, AClusterReplacingAPatchCurveTakesThePatchAway)
{
    COpenGLView* view = MakeMapScene();
    ASSERT_NE(view, nullptr);
    const std::vector<std::int32_t> colors = view->m_pMeshes[0].VertexColors;
    // Starts in patch mode to get a curve that owns patch 0; the modes are swapped below for the
    // second pick.
    view->m_bPatchToVoxels = 1;
    view->m_bVertexToCluster = 0;
    PickVertex(*view, 12, false, false);
    ASSERT_EQ(view->m_Patches.Count(), 1);
    CROITimeCourseDlg* w = TimeCourseWindowsOf(*m_doc).front();
    ASSERT_EQ(w->m_anPatch, (std::vector<int>{0}));
    // The cluster course replaces the curve: its patch goes, the colours come back.
    view->m_bPatchToVoxels = 0;
    view->m_bVertexToCluster = 1;
    PickVertex(*view, 12, false, false);
    // The plain pick reuses the same window, so w is still valid and its one curve now refers to
    // no patch (-1). TearDown deletes the window.
    EXPECT_EQ(w->CurveCount(), 1);
    EXPECT_EQ(w->m_anPatch, (std::vector<int>{-1}));
    EXPECT_EQ(view->m_Patches.Count(), 0);
    EXPECT_EQ(view->m_pMeshes[0].VertexColors, colors);
}
