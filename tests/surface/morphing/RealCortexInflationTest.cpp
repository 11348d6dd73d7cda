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
#include "platform/AddressSanitizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct RciInflated {
    gytest::RealCortex cortex;  // the folded mesh and how it was made
    SurfaceMesh inflated;
};

// The mesh inflated with the dialog's defaults, the folded mesh written to
// `folder` as the reference.
SurfaceMesh RciInflate(const SurfaceMesh& folded, const gytest::MeshTestFolder& folder)
{
    return gytest::InflateWithDefaults(folded, folder.File("folded.srf"));
}

// The real hemisphere before and after the inflation with the defaults; made
// once for the tests of this file (the inflation only when the recipe gave a
// mesh).
const RciInflated& RciRun()
{
    static const RciInflated run = [] {
        RciInflated out;
        gytest::MeshTestFolder folder("rci-real-cortex");
        out.cortex = gytest::RealLeftHemisphere(folder.File(""), true);
        if (out.cortex.skipped.empty() && out.cortex.error.empty())
            out.inflated = RciInflate(out.cortex.mesh, folder);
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

// A hemisphere of the table: the recipe of RealCortexMesh.h for one side
// of one template.
using RciHemisphereRow = gytest::NamedHemisphere;

}  // namespace

namespace gytest {
void PrintTo(const NamedHemisphere& row, std::ostream* os)
{
    *os << row.name;
}
}  // namespace gytest

namespace {

// The other hemispheres at 2 mm (fine 1): ch2better's left one is the
// RealCortexInflation tests' own. At 1 mm (fine 2) all four. Without the
// bridge removal (a plain threshold of the white matter) the hemisphere's
// sheet has 32 to 50 handles at 2 mm, beside 10 to 34 small separate pieces
// (on ch2 some open at the volume's bottom face). A handle can only shrink
// into a thin tube: the guard holds it where it would fold, and its ends
// stand out of the balloon (1.47 to 3.81 median edges, tails 2.66 to 6.25);
// the inflation without the guard is smooth there only by turning 197 to 317
// triangles over, and the reference inflation of bench_reference_inflation
// folds 141 to 300 and misses the bounds too. They are left out.
std::vector<RciHemisphereRow> RciHemispheres(int fine)
{
    std::vector<RciHemisphereRow> rows = gytest::TemplateHemispheres(fine);
    if (fine == 1)
        rows.erase(rows.begin());
    return rows;
}

class RealCortexInflationTable : public ::testing::TestWithParam<RciHemisphereRow> {};

TEST_P(RealCortexInflationTable, TheDefaultsGiveASmoothBalloon)
{
    // Why: vertices on the recipe's cuts (above the cerebellum, the midline)
    // were held back by the guard step after step and stood out of the
    // balloon as spikes with tails: on ch2's left hemisphere at 2 mm 3.87
    // median edges from their neighbours' mean, with a tail of 5.34; at 1 mm
    // 1.84 and 3.19, ch2better's 2.03 and 4.48. Every repair went to the
    // mean of the ring, which holds the voxel edges only: a triangle across a
    // square's diagonal stayed turned over there, or the corner across the
    // diagonal, held, kept a pleat in place, and the repair was taken back.
    // Now 0.75 and 1.21; 0.52 and 1.10, 0.55 and 0.99 (the others: at 2 mm
    // ch2better right 0.69 and 0.92, ch2 right 0.94 and 1.71; at 1 mm 0.48
    // and 1.12, 0.63 and 1.38).
    const RciHemisphereRow& row = GetParam();
    // The 1 mm hemispheres run the 2 mm rows' code on eight times the voxels:
    // under the sanitizers (some 2 minutes a row) the 2 mm rows check it.
    if (GY_ADDRESS_SANITIZER && row.recipe.fine > 1)
        GTEST_SKIP() << "the 1 mm rows run in the build without sanitizers; the 2 mm rows run the same code here";
    gytest::MeshTestFolder folder("rci-hemisphere");
    const gytest::RealCortex cortex = gytest::RealHemisphere(folder.File(""), row.recipe, true);
    if (!cortex.skipped.empty())
        GTEST_SKIP() << cortex.skipped;
    ASSERT_EQ(cortex.error, "");
    ASSERT_EQ(gytest::ManifoldProblem(cortex.mesh), "");
    const SurfaceMesh inflated = RciInflate(cortex.mesh, folder);
    ASSERT_GT(inflated.NrOfVertices, 20000);
    const gytest::MeshSmoothness s = gytest::MeasureMeshSmoothness(inflated);
    ASSERT_GT(s.medianEdge, 0.0);
    EXPECT_LT(s.largestOffset / s.medianEdge, 1.5);
    EXPECT_LT(gytest::LargestSettlingMove(inflated) / s.medianEdge, 2.0);
    const gytest::MeshFoldCounts folds = gytest::CountMeshFolds(inflated);
    EXPECT_EQ(folds.againstAllThree, 0);
    EXPECT_EQ(folds.againstTwo, 0);
    EXPECT_EQ(folds.zeroArea, 0);
    EXPECT_EQ(folds.zeroEdges, 0);
}

std::string RciRowName(const ::testing::TestParamInfo<RciHemisphereRow>& info)
{
    return info.param.name;
}

// 2 mm and 1 mm: each case runs on its own (a long suite of the tests' CMake
// file), the 1 mm ones for about 16 s each without the sanitizers.
INSTANTIATE_TEST_SUITE_P(TwoMm, RealCortexInflationTable, ::testing::ValuesIn(RciHemispheres(1)), RciRowName);
INSTANTIATE_TEST_SUITE_P(OneMm, RealCortexInflationTable, ::testing::ValuesIn(RciHemispheres(2)), RciRowName);

}  // namespace
