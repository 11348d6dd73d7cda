// The colour measures and filters of a mesh: length distortion, copying
// the reference colours, class removal, majority smoothing, colour averaging
// and the field-sign and gradient-direction maps.
#include "surface/meshes/SurfaceMesh.h"
#include "surface/meshes/VertexColors.h"
#include "surface/morphing/ColorFilters.h"
#include "surface/morphing/MorphState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A star: vertex 0 in the middle, leaves 1..n around it whose only neighbour is 0.
SurfaceMesh CflStar(std::int32_t centre, const std::vector<std::int32_t>& leaves)
{
    SurfaceMesh mesh;
    mesh.IndirectMesh = 0;
    mesh.NrOfVertices = static_cast<int>(leaves.size()) + 1;
    mesh.VertexColors.push_back(centre);
    mesh.VertexColors.insert(mesh.VertexColors.end(), leaves.begin(), leaves.end());
    mesh.Neighbors.resize(static_cast<std::size_t>(mesh.NrOfVertices));
    for (int i = 1; i < mesh.NrOfVertices; ++i) {
        mesh.Neighbors[0].neighbour[mesh.Neighbors[0].count++] = i;
        mesh.Neighbors[static_cast<std::size_t>(i)].neighbour[0] = 0;
        mesh.Neighbors[static_cast<std::size_t>(i)].count = 1;
    }
    for (int i = 0; i < mesh.NrOfVertices; ++i) {
        const double t = i * 0.7;
        mesh.VertexX.push_back(i == 0 ? 0.0f : static_cast<float>(std::cos(t)));
        mesh.VertexY.push_back(i == 0 ? 0.0f : static_cast<float>(std::sin(t)));
        mesh.VertexZ.push_back(0.0f);
        mesh.NormalX.push_back(0.0f);
        mesh.NormalY.push_back(0.0f);
        mesh.NormalZ.push_back(1.0f);
    }
    return mesh;
}

// A flat w x h grid in the X-Y plane (spacing 1, centred on 0), normals +z,
// rings of the four grid neighbours (+x, +y, -x, -y).
SurfaceMesh CflFlatGrid(int w, int h)
{
    SurfaceMesh mesh;
    mesh.IndirectMesh = 0;
    mesh.NrOfVertices = w * h;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            mesh.VertexX.push_back(static_cast<float>(i - w / 2));
            mesh.VertexY.push_back(static_cast<float>(j - h / 2));
            mesh.VertexZ.push_back(0.0f);
            mesh.NormalX.push_back(0.0f);
            mesh.NormalY.push_back(0.0f);
            mesh.NormalZ.push_back(1.0f);
            MeshVertexRing ring;
            const int di[4] = {1, 0, -1, 0}, dj[4] = {0, 1, 0, -1};
            for (int k = 0; k < 4; ++k) {
                const int ni = i + di[k], nj = j + dj[k];
                if (ni >= 0 && ni < w && nj >= 0 && nj < h)
                    ring.neighbour[ring.count++] = nj * w + ni;
            }
            mesh.Neighbors.push_back(ring);
        }
    mesh.VertexColors.assign(static_cast<std::size_t>(w * h), 0);
    return mesh;
}

std::int32_t CflRed(int r) { return PackedRGBCode(std::clamp(r, 0, 255), 0, 0); }

}  // namespace

TEST(ColorFiltersMajority, TieRulesAndPatchParity)
{
    struct Case {
        std::int32_t centre;
        std::vector<std::int32_t> leaves;
        std::int32_t expected;
    };
    // The centre votes for itself (convex only with code 0) and again, by
    // its parity, as a neighbour of its leaves; packed colours are
    // curvature-type codes with the parity of their blue byte.
    const Case cases[] = {
        {0, {1, 1, 1, 0}, 0},             // 3 : 3, a tie is convex
        {0, {1, 1, 1, 1}, 1},             // 2 : 4
        {10004, {1, 1, 1, 1}, 10005},     // a patch takes the concave shade
        {10005, {0, 0, 0, 0}, 10004},     // and the convex shade
        {10005, {0, 0, 1, 1}, 10005},     // 2 convex against 2 concave and itself twice
        {10004, {0, 1, 1, 1}, 10005},     // its own vote is concave: 2 : 4
        {1, {1005, 1005}, 1},             // no curvature-type neighbour: unchanged
        {10000, {PackedRGBCode(1, 1, 1)}, 10001},  // an odd packed colour votes concave
        {PackedRGBCode(0, 0, 2), {0, 0, 0}, PackedRGBCode(0, 0, 2)},  // 4 : 1 keeps the even colour
        {PackedRGBCode(0, 0, 2), {1, 1, 0}, PackedRGBCode(0, 0, 3)},
    };
    for (const Case& c : cases) {
        SurfaceMesh mesh = CflStar(c.centre, c.leaves);
        SmoothCurvatureClasses(mesh);
        EXPECT_EQ(mesh.VertexColors[0], c.expected) << c.centre;
    }
}

TEST(ColorFiltersMajority, FunctionClassesAndFieldSignTies)
{
    SurfaceMesh f = CflStar(1003, {1005, 1005, 1003});
    SmoothFunctionClasses(f, 0);
    EXPECT_EQ(f.VertexColors[0], 1005);  // 2 : 2, the higher class
    SurfaceMesh g = CflStar(1003, {1005, 1003, 1003});
    SmoothFunctionClasses(g, 0);
    EXPECT_EQ(g.VertexColors[0], 1003);

    SurfaceMesh s = CflStar(10016, {10018, 10019, 10016});
    SmoothFieldSignLabels(s, 0);
    EXPECT_EQ(s.VertexColors[0], 10018);  // 2 : 2
    SurfaceMesh t = CflStar(10017, {10018, 10016});
    SmoothFieldSignLabels(t, 0);
    EXPECT_EQ(t.VertexColors[0], 10016);
    SurfaceMesh lone = CflStar(10017, {5});
    SmoothFieldSignLabels(lone, 3);
    EXPECT_EQ(lone.VertexColors[0], 10017);  // empty neighbourhood: kept
}

TEST(ColorFiltersRemove, ClassBitOfCurvatureCodesOnly)
{
    SurfaceMesh mesh = CflStar(0, {1, 2, 999, 1005, 10004, 10005, -3, PackedRGBCode(0, 0, 2)});
    SurfaceMesh other = mesh;
    RemoveConvex(mesh);
    EXPECT_EQ(mesh.VertexColors,
              (std::vector<std::int32_t>{1, 1, 2, 999, 1005, 10005, 10005, -3, PackedRGBCode(0, 0, 3)}));
    RemoveConcave(other);
    EXPECT_EQ(other.VertexColors,
              (std::vector<std::int32_t>{0, 0, 2, 999, 1005, 10004, 10004, -3, PackedRGBCode(0, 0, 2)}));
}

TEST(ColorFiltersDistortion, UniformlyScaledReferenceGivesTheScaleEverywhere)
{
    struct Case {
        float scale;
        std::int32_t expected;
    };
    // code 1010 + trunc(|scale - 1| x 4 + 0.5)
    const Case cases[] = {{1.0f, 1010}, {1.15f, 1011}, {1.6f, 1012}, {0.5f, 1012}, {4.0f, 1019}};
    for (const Case& c : cases) {
        SurfaceMesh mesh = CflFlatGrid(6, 5);
        SurfaceMorphState ref;
        ref.UseReferencedMesh = 1;
        ref.m_pRefEdgeLengths.assign(static_cast<std::size_t>(mesh.NrOfVertices) * 12, 0.0f);
        for (int v = 0; v < mesh.NrOfVertices; ++v)
            for (int k = 0; k < mesh.Neighbors[static_cast<std::size_t>(v)].count; ++k)
                ref.m_pRefEdgeLengths[static_cast<std::size_t>(v) * 12 + static_cast<std::size_t>(k)] = c.scale;
        std::string message;
        ASSERT_TRUE(ColorByLengthDistortion(mesh, ref, message));
        for (std::int32_t code : mesh.VertexColors)
            EXPECT_EQ(code, c.expected) << c.scale;
    }
    SurfaceMesh mesh = CflFlatGrid(3, 3);
    SurfaceMorphState none;
    std::string message;
    EXPECT_FALSE(ColorByLengthDistortion(mesh, none, message));
    EXPECT_EQ(message, kNoReferenceForDistortionMessage);
}

TEST(ColorFiltersCopy, ReferenceColoursWithTheirRules)
{
    SurfaceMesh mesh = CflStar(0, {1, 1005, -1000});
    SurfaceMorphState ref;
    std::string message;
    EXPECT_FALSE(CopyColorsFromReference(mesh, ref, false, false, message));
    EXPECT_EQ(message, kNoMeshReferencedMessage);
    ref.UseInfoFromFile = 1;
    ref.m_nRefVertices = 3;
    ref.m_anRefColors = {7, 7, 7};
    EXPECT_FALSE(CopyColorsFromReference(mesh, ref, false, false, message));
    EXPECT_EQ(message, kReferenceVertexCountMessage);
    ref.m_nRefVertices = 4;
    ref.m_anRefColors = {10004, -5, 1002, 1003};
    SurfaceMesh bg = mesh;
    ASSERT_TRUE(CopyColorsFromReference(mesh, ref, false, false, message));
    EXPECT_EQ(mesh.VertexColors, (std::vector<std::int32_t>{10004, 1, 1002, -1000}));
    ASSERT_TRUE(CopyColorsFromReference(bg, ref, true, true, message));
    EXPECT_EQ(bg.VertexColors, (std::vector<std::int32_t>{10004, -5, 1005, -1000}));
}

TEST(ColorFiltersFieldSign, FlatRetinotopicGridHasTheExpectedSignInEachQuadrant)
{
    // This mesh's red grows with |x|, the reference's with |y|: the sign of
    // the field is the sign of x·y.
    const int w = 21, h = 21;
    SurfaceMesh mesh = CflFlatGrid(w, h);
    SurfaceMorphState ref;
    ref.UseInfoFromFile = 1;
    ref.m_nRefVertices = mesh.NrOfVertices;
    for (int v = 0; v < mesh.NrOfVertices; ++v) {
        mesh.VertexColors[static_cast<std::size_t>(v)] =
            CflRed(static_cast<int>(40 + 10 * std::fabs(mesh.VertexX[static_cast<std::size_t>(v)])));
        ref.m_anRefColors.push_back(CflRed(static_cast<int>(40 + 10 * std::fabs(mesh.VertexY[static_cast<std::size_t>(v)]))));
    }
    std::string message;
    ASSERT_TRUE(ComputeFieldSignMap(mesh, ref, 1, message)) << message;
    int checked = 0;
    for (int v = 0; v < mesh.NrOfVertices; ++v) {
        const float x = mesh.VertexX[static_cast<std::size_t>(v)], y = mesh.VertexY[static_cast<std::size_t>(v)];
        if (std::fabs(x) < 3 || std::fabs(y) < 3 || std::fabs(x) > 8 || std::fabs(y) > 8)
            continue;
        EXPECT_EQ(mesh.VertexColors[static_cast<std::size_t>(v)], x * y > 0 ? kFieldSignPositive : kFieldSignNegative)
            << x << "," << y;
        ++checked;
    }
    EXPECT_EQ(checked, 4 * 36);

    // A vertex whose neighbours are not packed gets 1009.
    SurfaceMesh star = CflStar(CflRed(5), {1, 2});
    SurfaceMorphState starRef;
    starRef.UseInfoFromFile = 1;
    starRef.m_nRefVertices = 3;
    starRef.m_anRefColors = {CflRed(9), CflRed(1), CflRed(2)};
    ASSERT_TRUE(ComputeFieldSignMap(star, starRef, 3, message));
    EXPECT_EQ(star.VertexColors[0], 1009);
    SurfaceMorphState noRef;
    EXPECT_FALSE(ComputeFieldSignMap(star, noRef, 3, message));
    EXPECT_EQ(message, kNoPolarReferenceMessage);
}

TEST(ColorFiltersFieldSign, GradientDirectionClasses)
{
    struct Case {
        int gx, gy;
        std::int32_t expected;
    };
    const Case cases[] = {{10, 0, 1000}, {0, 10, 1005}, {-10, 0, 1010}, {0, -10, 1015}};
    for (const Case& c : cases) {
        SurfaceMesh mesh = CflFlatGrid(9, 9);
        for (int v = 0; v < mesh.NrOfVertices; ++v)
            mesh.VertexColors[static_cast<std::size_t>(v)] =
                CflRed(static_cast<int>(128 + c.gx * mesh.VertexX[static_cast<std::size_t>(v)] +
                                        c.gy * mesh.VertexY[static_cast<std::size_t>(v)]));
        ComputeGradientDirectionMap(mesh, 1);
        EXPECT_EQ(mesh.VertexColors[40], c.expected) << c.gx << "," << c.gy;  // the centre
    }
}

TEST(ColorFiltersAverage, DirectColoursAverageOverTheNeighbourhood)
{
    SurfaceMesh mesh = CflStar(PackedRGBCode(0, 0, 0), {PackedRGBCode(90, 30, 3), 1, 1000});
    mesh.Color2[0] = mesh.Color2[1] = mesh.Color2[2] = 1.0f;
    SurfaceColorTables tables;
    tables.m_OverlayColors[0][0] = 30;
    tables.m_OverlayColors[1][0] = 60;
    tables.m_OverlayColors[2][0] = 90;
    SurfaceMesh withBorder = mesh;
    SmoothDirectColors(mesh, tables, 0, false);
    // The centre, the packed leaf and the overlay leaf (made packed first).
    EXPECT_EQ(mesh.VertexColors[0], PackedRGBCode(40, 30, 31));
    EXPECT_EQ(mesh.VertexColors[2], 1);
    SmoothDirectColors(withBorder, tables, 0, true);
    EXPECT_EQ(withBorder.VertexColors[0], PackedRGBCode((90 + 255 + 30) / 4, (30 + 255 + 60) / 4, (3 + 255 + 90) / 4));
}

// A mesh file may hold any float as a basic colour: one beyond the range of
// int counts as the end it lies at, a NaN as 0, instead of overflowing the
// conversion (found by fuzzing the surface model).
TEST(ColorFiltersAverage, BasicColoursBeyondIntAreHeldAtItsEnds)
{
    SurfaceMesh mesh = CflStar(PackedRGBCode(0, 0, 0), {PackedRGBCode(90, 30, 3), 1});
    mesh.Color2[0] = 1e33f;
    mesh.Color2[1] = -1e33f;
    mesh.Color2[2] = std::nanf("");
    SurfaceColorTables tables;
    SmoothDirectColors(mesh, tables, 0, true);
    EXPECT_EQ(mesh.VertexColors[0], PackedRGBCode(255, 0, 1));
    EXPECT_EQ(ColorComponentTimes255(1e33f), 2147483647);
    EXPECT_EQ(ColorComponentTimes255(-1e33f), -2147483647 - 1);
    EXPECT_EQ(ColorComponentTimes255(std::nanf("")), 0);
    EXPECT_EQ(ColorComponentTimes255(0.7f), 178);
}
