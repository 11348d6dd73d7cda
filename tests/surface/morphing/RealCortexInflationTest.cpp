// Inflation of a real cortex: the left hemisphere of the Colin27 template,
// segmented and reconstructed as the user's guide says for a real T1 image
// (RealCortexMesh.h), inflated as Inflation mode of the morphing dialog sets
// it up (500 iterations, smoothing 0.8, the folded mesh as reference, the
// surface area adjusted at every repaint).

#include "surface/morphing/MeshMorphing.h"

#include "MeshFoldCounts.h"
#include "MeshTestData.h"
#include "MorphTestData.h"
#include "RealCortexMesh.h"
#include "surface/meshes/SrfFile.h"
#include "surface/picking/ReferenceAreaTools.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct RciInflated {
    gytest::RealCortex cortex;  // the folded mesh and how it was made
    SurfaceMesh inflated;
};

// The real hemisphere before and after the inflation with the defaults; made
// once for the tests of this file (the inflation only when the recipe gave a
// mesh).
const RciInflated& RciRun()
{
    static const RciInflated run = [] {
        RciInflated out;
        gytest::MeshTestFolder folder("rci-real-cortex");
        out.cortex = gytest::RealLeftHemisphere(folder.File(""), true);
        if (!out.cortex.skipped.empty() || !out.cortex.error.empty())
            return out;
        const std::string ref = folder.File("folded.srf");
        std::string message;
        if (!WriteSrfFile(ref, out.cortex.mesh, message))
            return out;
        const auto previous =
            g_hookAdjustSurfaceArea.Set([](SurfaceModel& m, SurfaceMesh&) { AdjustSurfaceArea(m); });
        SurfaceModel model;
        model.FreeAllMeshes();
        model.m_pMeshes[0] = out.cortex.mesh;
        model.m_nMeshes = 1;
        model.m_nCurrentMesh = 0;
        if (SetUpInflateMesh(model, 500, 30, 0.8f, ref)) {
            MeshMorphRunContext context;
            context.nWorkerThreads = 2;
            if (MorphMeshInModel(model, context).iterationsDone == 500)
                out.inflated = *model.CurrentMesh();
        }
        g_hookAdjustSurfaceArea.Set(previous);
        return out;
    }();
    return run;
}

// Every test of the file skips where the template or its reader is missing.
class RealCortexInflation : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!RciRun().cortex.skipped.empty())
            GTEST_SKIP() << RciRun().cortex.skipped;
    }
    // How smooth the inflated hemisphere is; a fatal failure when the
    // inflation gave no mesh.
    static void MeasureInflated(gytest::MeshSmoothness& s)
    {
        ASSERT_GT(RciRun().inflated.NrOfVertices, 20000);
        s = gytest::MeasureMeshSmoothness(RciRun().inflated);
        ASSERT_GT(s.medianEdge, 0.0);
    }
};

TEST_F(RealCortexInflation, TheGuidesRecipeGivesOneClosedHemisphere)
{
    const gytest::RealCortex& cortex = RciRun().cortex;
    ASSERT_EQ(cortex.error, "");
    // The white matter of one hemisphere at 2 mm: 35,615 voxels (285 ml),
    // neither both hemispheres with the brainstem nor a piece of one.
    EXPECT_GT(cortex.grown, 25000);
    EXPECT_LT(cortex.grown, 45000);
    // Without the bridge removal the mesh had the Euler characteristic -48
    // and a separate inner surface (the ventricles' cavities).
    const SurfaceMesh& m = cortex.mesh;
    EXPECT_EQ(gytest::ManifoldProblem(m), "");
    // One sheet: every vertex reached from the first along the rings.
    std::vector<char> seen(std::size_t(m.NrOfVertices), 0);
    std::vector<int> stack{0};
    seen[0] = 1;
    int reached = 1;
    while (!stack.empty()) {
        const MeshVertexRing& r = m.Neighbors[std::size_t(stack.back())];
        stack.pop_back();
        for (int k = 0; k < r.count; ++k)
            if (!seen[std::size_t(r.neighbour[k])]) {
                seen[std::size_t(r.neighbour[k])] = 1;
                ++reached;
                stack.push_back(r.neighbour[k]);
            }
    }
    EXPECT_EQ(reached, m.NrOfVertices);
    // Within the box of the recipe: no voxel of the right hemisphere.
    EXPECT_LE(*std::max_element(m.VertexX.begin(), m.VertexX.end()), 38.0f);
}

TEST_F(RealCortexInflation, TheDefaultsLeaveNoTriangleTurnedOverOrWithoutArea)
{
    const RciInflated& run = RciRun();
    ASSERT_GT(run.inflated.NrOfVertices, 20000);
    const gytest::MeshFoldCounts folds = gytest::CountMeshFolds(run.inflated);
    EXPECT_EQ(folds.againstAllThree, 0);
    EXPECT_EQ(folds.againstTwo, 0);
    EXPECT_EQ(folds.zeroArea, 0);
    EXPECT_EQ(folds.zeroEdges, 0);
}

TEST_F(RealCortexInflation, TheDefaultsLeaveNoSpikes)
{
    // Why: the fold guard held back vertices where the sides of thin gyri
    // would cross, step after step; they stayed where they were while their
    // neighbours moved on, and the area adjustment drew them out into
    // spikes all over the inflated hemisphere: 579 vertices more than one
    // median edge from their neighbours' mean and 149 more than two. Then
    // single vertices of three or four neighbours, not held back but left
    // standing out by the area adjustment: 29 and 5, the farthest 2.7
    // median edges out. Then 17 and 1, the farthest 2.0: the floors of
    // one-voxel pits, held back by an area floor taken from the whole mesh
    // while the inflation had shrunk their whole neighbourhood.
    gytest::MeshSmoothness s;
    ASSERT_NO_FATAL_FAILURE(MeasureInflated(s));
    EXPECT_LE(s.beyondOneEdge, 6);
    EXPECT_EQ(s.beyondTwoEdges, 0);
    EXPECT_LT(s.largestOffset / s.medianEdge, 1.6);
}

TEST_F(RealCortexInflation, TheDefaultsGiveASmoothBalloon)
{
    // Why: thin strands of white matter (at the cuts above the cerebellum
    // and at the midline) inflated into tails, and vertices held back by the
    // guard stood out of the balloon. Before the held vertices were pushed
    // out (and a step could undo a fold): the longest edge 5.98 median edges (the inflation without the
    // guard stretches the flat faces of the cuts to 5.75, with triangles
    // turned over; the guard should add no longer edge), a vertex 1.26 median
    // edges from its neighbours' mean (4.8 before the earlier repairs), and a
    // tail whose tip moves 3.3 median edges in 20 more plain smoothing steps
    // (now 5.7, 0.6 and 1.7; the inflation without the guard 0.3).
    gytest::MeshSmoothness s;
    ASSERT_NO_FATAL_FAILURE(MeasureInflated(s));
    EXPECT_LT(s.longestEdge / s.medianEdge, 5.8);
    EXPECT_LT(s.largestOffset / s.medianEdge, 1.0);
    EXPECT_LT(gytest::LargestSettlingMove(RciRun().inflated) / s.medianEdge, 2.0);
}

}  // namespace
