/*
 * Checks the operations that join, centre, map, cut, fill, unfold and morph surface meshes held in
 * a SurfaceModel, using small hand-built rows of vertices together with generated grids, spheres
 * and hemispheres. LkmtChain builds a row whose positions, neighbours and triangles can be worked
 * out by hand, and LkmtUse moves such meshes into the model's leading records. A test then runs an
 * operation that changes the model in place and compares arrays, counts and refusal messages with
 * expected values. Cut state travels through VertexColors and NoCutVertices, while a linked mesh
 * is described by UseInfoFromFile and the m_afRef arrays, so these must be set before the call.
 */
#include "surface/meshes/VertexColors.h"
#include "surface/morphing/LinkedMeshes.h"
#include "surface/morphing/NearestVertices.h"
#include "surface/window/SurfaceModel.h"

#include "LinkedMeshTestData.h"
#include "MorphTestData.h"
#include "PickTestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

// A mesh of n vertices in a row, each linked to its neighbours in the row.
SurfaceMesh LkmtChain(int n, float x0, bool strips)
{
    SurfaceMesh m;
    m.NrOfVertices = n;
    for (int v = 0; v < n; ++v) {
        // The x value identifies a vertex after meshes are joined or mapped: with x0 = 100, vertex
        // 7 sits at 107.
        m.VertexX.push_back(x0 + float(v));
        m.VertexY.push_back(0);
        m.VertexZ.push_back(0);
        m.NormalX.push_back(0);
        m.NormalY.push_back(0);
        m.NormalZ.push_back(1);
        // The lower neighbour is stored first, so an inner vertex v holds {v - 1, v + 1}, while
        // the two ends of the row hold a single entry.
        MeshVertexRing r;
        if (v > 0)
            r.neighbour[r.count++] = v - 1;
        if (v + 1 < n)
            r.neighbour[r.count++] = v + 1;
        m.Neighbors.push_back(r);
    }
    m.VertexColors.assign(std::size_t(n), 0);
    // Triangles advance by two vertices and share their end points, which gives 4 triangles for 10
    // vertices, 9 for 20 and 14 for 30. They have no area because the vertices lie on a line, so
    // the chain suits index checks and not geometry.
    for (int v = 0; v + 2 < n; v += 2)
        m.Triangles.insert(m.Triangles.end(), {v, v + 1, v + 2});
    m.NrOfTriangles = int(m.Triangles.size() / 3);
    if (strips) {
        // One strip over the first three vertices, closed by -1, so a chain with strips needs n of
        // at least 3.
        m.TriangleStrips = {0, 1, 2, -1};
        m.NrOfTriangleStripElements = 4;
        m.HasStrips = 1;
    }
    m.HasGeometry = 1;
    m.IndirectMesh = 0;
    return m;
}

// Moves the meshes into records 0, 1, 2 and so on, and makes the first one current. There is no
// bounds check here, so the caller must not pass more meshes than the model has records.
void LkmtUse(SurfaceModel& model, std::vector<SurfaceMesh> meshes)
{
    model.m_nMeshes = int(meshes.size());
    for (std::size_t i = 0; i < meshes.size(); ++i)
        model.m_pMeshes[i] = std::move(meshes[i]);
    model.m_nCurrentMesh = 0;
}

void LkmtHemisphere(SurfaceModel& model, int level, bool left)
{
    gytest::HemisphereLikeModel(model, level, left);
}

}  // namespace

TEST(MergeMeshes, ConcatenatesAndOffsetsIndices)
{
    // The merged mesh keeps strips if the three sources all have them. One source without strips,
    // here the last, leaves the result with none.
    struct Case {
        bool stripsOfLast;
        bool mergedStrips;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        SurfaceModel model;
        LkmtUse(model, {LkmtChain(10, 0, true), LkmtChain(20, 100, true), LkmtChain(30, 200, c.stripsOfLast)});
        // Marks the first and third meshes so the result shows where its data came from: centre
        // and colour are taken from the first mesh, and the negative code in the third has to
        // leave NoCutVertices at 0 for the whole.
        model.m_pMeshes[0].MeshCenter[0] = 7;
        model.m_pMeshes[0].Color1[0] = 0.25f;
        model.m_pMeshes[2].VertexColors[3] = -1000;
        model.m_strMeshFile = "a.srf";
        std::string message;
        ASSERT_TRUE(MergeMeshes(model, {}, message)) << message;
        ASSERT_EQ(model.m_nMeshes, 1);
        EXPECT_EQ(model.m_nCurrentMesh, 0);
        // The joined mesh no longer corresponds to the file that was named before, so the name has
        // to be cleared.
        EXPECT_TRUE(model.m_strMeshFile.empty());
        const SurfaceMesh& m = model.m_pMeshes[0];
        EXPECT_TRUE(m.ArraysMatchCounts());
        EXPECT_EQ(m.NrOfVertices, 60);
        EXPECT_EQ(m.NrOfTriangles, 4 + 9 + 14);
        EXPECT_EQ(m.HasGeometry, 1);
        EXPECT_EQ(m.NoCutVertices, 0);
        EXPECT_EQ(m.MeshCenter[0], 7);
        EXPECT_EQ(m.Color1[0], 0.25f);
        // The third mesh begins after 10 + 20 vertices, so its first vertex, at x = 200, becomes
        // vertex 30.
        EXPECT_EQ(m.VertexX[30], 200.0f);
        // The third mesh's neighbours are offset by the 30 vertices before it.
        EXPECT_EQ(m.Neighbors[30].count, 1);
        EXPECT_EQ(m.Neighbors[30].neighbour[0], 31);
        // Vertex 35 is vertex 5 of the third chain, whose first neighbour 4 becomes 4 + 30 = 34.
        EXPECT_EQ(m.Neighbors[35].neighbour[0], 34);
        // 4 + 9 triangles come before the third mesh's first one, whose leading index 0 has become
        // 30.
        EXPECT_EQ(m.Triangles[3 * (4 + 9)], 30);
        // Strip indices are offset like the triangles, but the -1 that ends a strip has to stay
        // -1.
        EXPECT_EQ(m.HasStrips, c.mergedStrips ? 1 : 0);
        if (c.mergedStrips)
            EXPECT_EQ(m.TriangleStrips, (std::vector<std::int32_t>{0, 1, 2, -1, 10, 11, 12, -1, 30, 31, 32, -1}));
        else
            EXPECT_TRUE(m.TriangleStrips.empty());
        for (int i = 1; i < 3; ++i)
            EXPECT_EQ(model.m_pMeshes[std::size_t(i)].NrOfVertices, 0);
    }
}

// Covers the two refusals: ten meshes leave no record for the result, and a single mesh has
// nothing to be joined with. Both must leave the model as it was, which is why counts are compared
// after the call.
TEST(MergeMeshes, RefusesWithoutAFreeRecord)
{
    SurfaceModel model;
    std::vector<SurfaceMesh> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(LkmtChain(3, float(10 * i), false));
    LkmtUse(model, ten);
    std::string message;
    EXPECT_FALSE(MergeMeshes(model, {}, message));
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(model.m_nMeshes, 10);
    EXPECT_EQ(model.m_pMeshes[9].NrOfVertices, 3);
    SurfaceModel one;
    LkmtUse(one, {LkmtChain(3, 0, false)});
    message.clear();
    EXPECT_FALSE(MergeMeshes(one, {}, message));
    EXPECT_EQ(one.m_nMeshes, 1);
}

// The sphere is generated around (100, 120, 90) and the volume centre is 128 on each axis, so the
// expected shift is 28, 8 and 38. The radius of 50 must come through the move unchanged.
TEST(CenterMesh, MovesTheCentroidToTheVolumeCentre)
{
    SurfaceModel model;
    LkmtUse(model, {gytest::GeneratorSphere(3, 50.0f, 100, 120, 90)});
    // A copy is needed because CenterMesh moves the vertices in place.
    const SurfaceMesh before = model.m_pMeshes[0];
    ASSERT_TRUE(CenterMesh(model));
    const SurfaceMesh& m = model.m_pMeshes[0];
    // A stride of 37 samples the sphere instead of checking each vertex.
    for (std::size_t v = 0; v < before.VertexX.size(); v += 37) {
        EXPECT_NEAR(m.VertexX[v] - before.VertexX[v], 28.0f, 1e-3f);
        EXPECT_NEAR(m.VertexY[v] - before.VertexY[v], 8.0f, 1e-3f);
        EXPECT_NEAR(m.VertexZ[v] - before.VertexZ[v], 38.0f, 1e-3f);
    }
    for (float c : model.SphereCenter)
        EXPECT_EQ(c, 128.0f);
    EXPECT_NEAR(model.SphereMapRadius, 50.0f, 1e-3f);
    EXPECT_NEAR(model.SphereRadius, 50.0f, 1e-3f);
    SurfaceModel empty;
    EXPECT_FALSE(CenterMesh(empty));
}

TEST(SetSphereToHemisphere, LeavesUnmappedVerticesAndRefusesMissingOnes)
{
    SurfaceModel model;
    LkmtUse(model, {LkmtChain(4, 0, false), LkmtChain(4, 50, false)});
    std::string message;
    EXPECT_FALSE(SetSphereToHemisphere(model, message));  // no mapping yet
    // Entry v names the vertex of the second mesh whose position vertex v takes. With the second
    // chain starting at 50, entry 3 gives 53, 0 gives 50 and 1 gives 51, while -1 leaves vertex 1
    // at its own x of 1.
    model.SphereMapping = {3, -1, 0, 1};
    ASSERT_TRUE(SetSphereToHemisphere(model, message)) << message;
    EXPECT_EQ(model.m_pMeshes[0].VertexX, (std::vector<float>{53, 1, 50, 51}));
    // The second mesh has vertices 0 to 3, so entry 9 points past its end and the mapping is
    // refused.
    model.SphereMapping = {2, 9, 0, 0};
    EXPECT_FALSE(SetSphereToHemisphere(model, message));
    EXPECT_EQ(message, kMappedVertexMissingMessage);
    SurfaceModel one;
    LkmtUse(one, {LkmtChain(4, 0, false)});
    EXPECT_FALSE(SetSphereToHemisphere(one, message));
    EXPECT_EQ(message, kNeedTwoMeshesMessage);
    EXPECT_FALSE(MapSphereToSphere(one, message));
    EXPECT_EQ(message, kNeedTwoSpheresMessage);
}

TEST(CutPath, WalksTowardsTheTargetAndStopsWhenBlocked)
{
    SurfaceModel model;
    LkmtUse(model, {gytest::PlanarGridMesh(8, 1.0f)});
    model.m_bDeletionMode = 0;
    // With deletion mode off the paint code is 10000 plus twice the colour index: index 2 gives
    // 10004, and index 1 in the fill test gives 10002.
    model.m_nFillColorIndex = 2;
    EXPECT_EQ(CutPaintCode(model), 10004);
    // From (0, 0) to (5, 0) along the first row.
    EXPECT_EQ(CutPath(model, 0, 5), 5);
    const SurfaceMesh& m = model.m_pMeshes[0];
    // Start and target are painted as well, and the walk must not run past its target to vertex 6.
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ(m.VertexColors[std::size_t(i)], 10004) << i;
    EXPECT_EQ(m.VertexColors[6], 0);
    // A target on another, unconnected mesh part: the walk stops when no
    // admissible neighbour is left, and the vertex painted last is returned.
    SurfaceModel chain;
    LkmtUse(chain, {LkmtChain(6, 0, false)});
    // The ring of vertex 3 is {2, 4}, so a count of 1 hides the way on to 4. The walk goes 0, 1,
    // 2, 3 and stops there, as 2 is already painted.
    chain.m_pMeshes[0].Neighbors[3].count = 1;  // 3 links back to 2 only
    chain.m_bDeletionMode = 1;
    EXPECT_EQ(CutPath(chain, 0, 5), 3);
    EXPECT_EQ(chain.m_pMeshes[0].VertexColors[3], kDeletedVertexCode);
    EXPECT_EQ(chain.m_pMeshes[0].VertexColors[4], 0);
    // Painting with the deletion code has to clear this flag too, since the mesh now has cut
    // vertices.
    EXPECT_EQ(chain.m_pMeshes[0].NoCutVertices, 0);
    // Target 99 does not exist in a mesh of 6 vertices, which is answered with -1 and not with a
    // vertex.
    EXPECT_EQ(CutPath(chain, 0, 99), -1);
}

TEST(FillRegionFrom, FillsTheColourPairInsideACut)
{
    SurfaceModel model;
    LkmtUse(model, {gytest::PlanarGridMesh(9, 1.0f)});
    // The reference reaches into the model, so it shows what the fill has painted without being
    // fetched again.
    SurfaceMesh& m = model.m_pMeshes[0];
    // Column 4 cut away splits the grid in two.
    for (int j = 0; j < 9; ++j)
        m.VertexColors[std::size_t(j * 9 + 4)] = kDeletedVertexCode;
    m.VertexColors[1] = 1;  // the concave partner of code 0 is filled too
    model.m_bDeletionMode = 0;
    model.m_nFillColorIndex = 1;
    const int painted = FillRegionFrom(model, 0);
    // Columns 0 to 3 of nine rows make 36 vertices. Vertex 1, which has code 1, is among them, so
    // the count would come out lower if the fill matched code 0 alone.
    EXPECT_EQ(painted, 9 * 4);
    for (int j = 0; j < 9; ++j) {
        // Column 3 borders the cut on the filled side and column 5 on the other, so a fill leaking
        // across column 4 would show here first.
        EXPECT_EQ(m.VertexColors[std::size_t(j * 9 + 3)], 10002);
        EXPECT_EQ(m.VertexColors[std::size_t(j * 9 + 5)], 0);
    }
    // Starting on the paint colour does nothing.
    EXPECT_EQ(FillRegionFrom(model, 0), 0);
}

TEST(AutoCut, CutsTheLandmarkPolygonAndItsRegion)
{
    SurfaceModel model;
    LkmtHemisphere(model, 4, false);
    EXPECT_FALSE(IsLeftHemisphere(model));
    std::string message;
    ASSERT_TRUE(AutoCut(model, message)) << message;
    const SurfaceMesh& m = model.m_pMeshes[0];
    const auto cut = std::count(m.VertexColors.begin(), m.VertexColors.end(), kDeletedVertexCode);
    // The exact number depends on the sphere's vertices, so the test bounds it: more than a few
    // vertices are cut, but not the whole mesh.
    EXPECT_GT(cut, 20);
    EXPECT_LT(cut, m.NrOfVertices);
    EXPECT_EQ(m.NoCutVertices, 0);
    // Every landmark's nearest vertex lies on a cut.
    for (int r = 0; r < 24; ++r) {
        const float* a = kCutLandmarks[r].a;
        std::string none;
        const int v = FindNearestVertex(model, a[0], a[1], a[2], true, none);
        EXPECT_EQ(m.VertexColors[std::size_t(v)], kDeletedVertexCode) << r;
    }
    // The region inside the medial polygon is cut away; the lateral dome stays.
    std::string none;
    EXPECT_EQ(m.VertexColors[std::size_t(FindNearestVertex(model, 128, 128, 115, true, none))], kDeletedVertexCode);
    EXPECT_GE(m.VertexColors[std::size_t(FindNearestVertex(model, 188, 150, 115, true, none))], 0);
    // No linked mesh: the message and nothing cut.
    SurfaceModel unlinked;
    LkmtHemisphere(unlinked, 3, false);
    // Clearing this flag is enough for the model to count as unlinked, although the rest of the
    // hemisphere data is still in place.
    unlinked.UseInfoFromFile = 0;
    EXPECT_FALSE(AutoCut(unlinked, message));
    EXPECT_EQ(message, kNoLinkedMeshMessage);
}

TEST(AutoCut, MirrorsTheLandmarksOfALeftHemisphere)
{
    SurfaceModel right, left;
    LkmtHemisphere(right, 3, false);
    LkmtHemisphere(left, 3, true);
    EXPECT_TRUE(IsLeftHemisphere(left));
    std::string message;
    ASSERT_TRUE(AutoCut(right, message));
    ASSERT_TRUE(AutoCut(left, message));
    // The left mesh is the right one mirrored about z = 128 (both are the same
    // sphere, so vertex i of one mirrors vertex i' of the other only through
    // positions): the counts of cut vertices agree.
    const auto count = [](const SurfaceModel& m) {
        const auto& c = m.m_pMeshes[0].VertexColors;
        return std::count(c.begin(), c.end(), kDeletedVertexCode);
    };
    // The two vertex sets do not mirror one to one, so the counts may differ by up to a tenth of
    // the right side's count.
    EXPECT_NEAR(double(count(left)), double(count(right)), 0.1 * double(count(right)));
}

TEST(AutoUnfold, PaintsPatchesFlattensAndSetsTheUnfoldingSettings)
{
    SurfaceModel model;
    LkmtHemisphere(model, 4, false);
    std::string message;
    ASSERT_TRUE(AutoUnfoldCuts(model, message)) << message;
    const SurfaceMesh& m = model.m_pMeshes[0];
    EXPECT_GT(std::count_if(m.VertexColors.begin(), m.VertexColors.end(),
                            [](std::int32_t c) { return c >= kPatchCodeBase; }),
              0);
    // Flattening puts the whole mesh into the plane z = 128, with no rounding left over, hence the
    // exact comparison.
    for (float z : m.VertexZ)
        EXPECT_EQ(z, 128.0f);
    // The call also leaves the model's morphing and painting settings ready for the unfolding run
    // that follows, so these values are part of its result.
    EXPECT_EQ(model.NrOfIterations, 400);
    EXPECT_EQ(model.SmoothTau, 0.5f);
    EXPECT_EQ(model.UnfoldingMode, 1);
    EXPECT_EQ(model.m_bDeletionMode, 0);
    EXPECT_EQ(model.m_nFillColorIndex, 4);
}

TEST(MorphToLinkedMesh, BlendsPositionsAndColours)
{
    SurfaceModel model;
    LkmtUse(model, {LkmtChain(3, 0, false)});
    std::string message;
    LinkedMorph morph;
    // The refusals are met in order: first no link at all, then a link with 4 vertices for a mesh
    // of 3. Morphing pairs vertices by index, so the counts must agree.
    EXPECT_FALSE(BeginMorphToLinkedMesh(model, morph, message));
    EXPECT_EQ(message, kNoLinkedMorphMessage);
    model.UseInfoFromFile = 1;
    model.m_nRefVertices = 4;
    EXPECT_FALSE(BeginMorphToLinkedMesh(model, morph, message));
    EXPECT_EQ(message, kLinkedVertexCountMessage);
    model.m_nRefVertices = 3;
    model.m_afRefX = {10, 11, 12};
    model.m_afRefY = {2, 2, 2};
    model.m_afRefZ = {0, 0, 4};
    // The three codes cover the three ways of colouring: an even code, an odd code and a packed
    // RGB colour.
    model.m_anRefColors = {0, 5, PackedRGBCode(10, 20, 30)};
    SurfaceMesh& m = model.m_pMeshes[0];
    const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    std::copy(white, white + 4, m.Color1);
    std::copy(black, black + 4, m.Color2);
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    std::copy(grey, grey + 3, model.m_afRefColor1);
    std::copy(grey, grey + 3, model.m_afRefColor2);
    ASSERT_TRUE(BeginMorphToLinkedMesh(model, morph, message));
    MorphToLinkedFrame(model, morph, 0.5f);
    // Halfway, x goes from 0 to 10 and gives 5, y from 0 to 2 gives 1, and z from 0 to 4 gives 2.
    EXPECT_FLOAT_EQ(m.VertexX[0], 5.0f);
    EXPECT_FLOAT_EQ(m.VertexY[1], 1.0f);
    EXPECT_FLOAT_EQ(m.VertexZ[2], 2.0f);
    // Code 0: white and grey 127 mixed half and half.
    EXPECT_EQ(m.VertexColors[0], PackedRGBCode(191, 191, 191));
    // 63 is the truncated mean of 0 and 127. The linked code 5 therefore picks the second colour
    // on both sides, black and grey, although the mesh's own code here was 0.
    EXPECT_EQ(m.VertexColors[1], PackedRGBCode(63, 63, 63));
    // A packed RGB colour of the linked mesh is taken over as it is, without being mixed with
    // white.
    EXPECT_EQ(m.VertexColors[2], PackedRGBCode(10, 20, 30));
    // Past 1 the morph goes back: t = 2 is the start shape.
    MorphToLinkedFrame(model, morph, 2.0f);
    // Vertex 2 is back at exactly x = 2 after a frame at 0.5, so frames are computed from the
    // start shape kept in morph and not from the previous frame.
    EXPECT_FLOAT_EQ(m.VertexX[2], 2.0f);
    MorphToLinkedFrame(model, morph, 1.0f);
    EXPECT_FLOAT_EQ(m.VertexX[2], 12.0f);
}
