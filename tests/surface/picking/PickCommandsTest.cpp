#include "PickTestData.h"
#include "SurfaceWindowFixture.h"

#include "surface/picking/PickCommands.h"
#include "surface/window/OpenGLView.h"
#include "view2d/SurfaceLinkHooks.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"
#include "view2d/timecourses/RegionTimeCourseWindows.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

namespace {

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
        d.m_pVTCData = GyAlloc<uint16_t>(18 * 13 * 8 * 3);
        for (int i = 0; i < 18 * 13 * 8; ++i)
            for (int t = 0; t < 3; ++t)
                d.m_pVTCData[3 * i + t] = static_cast<uint16_t>(3 * i + t);
        COpenGLView* view = SwitchToSurfaceModule(d);
        if (!view)
            return nullptr;
        view->FreeAllMeshes();
        EXPECT_EQ(view->AppendMesh(), 0);
        SurfaceMesh& mesh = view->m_pMeshes[0] = gytest::PlanarGridMesh(5, 1.0f);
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
                    if (x == 24 && y == 12)
                        continue;
                    const int i = (x - 2) / 2 + ((z - 2) / 2) * 18 * 13 + ((y - 2) / 2) * 18;
                    for (int t = 0; t < 3; ++t)
                        sum[std::size_t(t)] += 3 * i + t;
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
    const std::vector<std::int32_t> before = view->m_pMeshes[0].VertexColors;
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
    EXPECT_EQ(view->m_Patches.patches[0].vertices.size(), 24u);
    for (int v = 0; v < 25; ++v)
        EXPECT_EQ(view->m_pMeshes[0].VertexColors[std::size_t(v)], v == 4 ? 500 : v == 3 || v == 8 || v == 9 ? 0x3FFFFFFF : 0)
            << v;

    // The 2D view's outlines: the patch's vertices at their rounded positions.
    const gy::SurfacePatchSet set = g_hookSurfacePatches(*m_doc);
    ASSERT_EQ(set.patches.size(), 1u);
    ASSERT_EQ(set.patches[0].size(), 24u * 3);
    EXPECT_EQ(set.patches[0][0], 22u);
    EXPECT_EQ(set.patches[0][1], 14u);
    EXPECT_EQ(set.patches[0][2], 10u);

    // Shift adds a curve with a new patch; a plain pick replaces the last one.
    PickVertex(*view, 12, true, false);
    ASSERT_EQ(windows[0]->m_Plot.courses.size(), 2u);
    EXPECT_EQ(windows[0]->m_anPatch, (std::vector<int>{0, 1}));
    EXPECT_EQ(view->m_Patches.Count(), 2);
    PickVertex(*view, 6, false, false);
    EXPECT_EQ(windows[0]->m_Plot.courses.size(), 2u);
    EXPECT_EQ(windows[0]->m_anPatch, (std::vector<int>{0, 1}));
    EXPECT_EQ(view->m_Patches.Count(), 2);

    // The window drops a curve's patch through the hook; every patch removed
    // gives the earlier codes back.
    ASSERT_TRUE(g_hookRemoveSurfacePatch(*m_doc, 0));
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
    DeleteTriangleStrips(*view);
    EXPECT_EQ(view->m_pMeshes[0].HasStrips, 0);
    EXPECT_TRUE(view->m_pMeshes[0].TriangleStrips.empty());
}
