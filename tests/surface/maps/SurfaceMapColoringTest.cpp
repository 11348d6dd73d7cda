#include "common/PythonScript.h"
#include "SurfaceMapTestData.h"
#include "surface/maps/SurfaceMapColoring.h"
#include "surface/meshes/VertexColors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

namespace {

// A grid with maps of the given values, all shown, the base colour black.
struct SmcScene {
    SurfaceMesh mesh;
    SurfaceMapPaintOptions options;
    VertexTriangleTable table;

    SmcScene(int w, int h, const std::vector<std::vector<float>>& maps)
    {
        mesh = gytest::FlatGridMesh(w, h);
        for (float* c : {mesh.Color1, mesh.Color2})
            c[0] = c[1] = c[2] = 0.0f;
        AllocateSurfaceMaps(mesh, static_cast<int>(maps.size()));
        mesh.Maps.NrOfMaps = static_cast<int>(maps.size());
        mesh.Maps.NrOfMapVertices = mesh.NrOfVertices;
        for (std::size_t k = 0; k < maps.size(); ++k) {
            SurfaceMap& m = mesh.Maps.Maps[k];
            m.MapValues = maps[k];
            m.UseCluster = 0;
            m.ThreshMin = 1.0f;
            m.ThreshMax = 2.0f;
            mesh.Maps.ShownMaps[k] = static_cast<int>(k);
        }
        mesh.Maps.NrOfShownMaps = static_cast<int>(maps.size());
        for (int i = 0; i < 20; ++i)
            options.lut[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(10 * i), 7, 9};
    }
    SurfaceMap& Map(int k) { return mesh.Maps.Maps[static_cast<std::size_t>(k)]; }
    std::vector<std::int32_t> Paint()
    {
        std::string message;
        EXPECT_TRUE(UpdateMeshColorsFromMaps(mesh, SamplingGeometryOf(mesh), table, options, nullptr, message));
        return mesh.VertexColors;
    }
};

std::int32_t SmcLutCode(int entry)
{
    return PackedRGBCode(10 * entry, 7, 9);
}

TEST(SurfaceMapColoring, ThresholdsRampAndLookUpEntries)
{
    SmcScene s(6, 1, {{0.99f, 1.0f, 1.5f, 2.0f, 5.0f, -2.0f}});
    EXPECT_EQ(s.mesh.VertexColors[0], 0);
    s.Map(0).UseSMPColors = 0;
    const auto codes = s.Paint();
    EXPECT_EQ(codes, (std::vector<std::int32_t>{0, SmcLutCode(0), SmcLutCode(4), SmcLutCode(9), SmcLutCode(9),
                                                SmcLutCode(19)}));
    // Repainting starts from the saved base colours.
    s.options.showNegative = false;
    s.options.positive = false;
    EXPECT_EQ(s.Paint(), std::vector<std::int32_t>(6, 0));
    // The ramp between the map's colours, clamped; negatives from the complements.
    s.options.showNegative = true;
    s.options.positive = true;
    s.Map(0).UseSMPColors = 1;
    s.Map(0).ColorMin = PackSmpColor(0, 0, 100);
    s.Map(0).ColorMax = PackSmpColor(0, 0, 255);
    const auto ramp = s.Paint();
    EXPECT_EQ(ramp[1], PackedRGBCode(0, 0, 100));
    EXPECT_EQ(ramp[2], PackedRGBCode(0, 0, 177));
    EXPECT_EQ(ramp[3], PackedRGBCode(0, 0, 255));
    EXPECT_EQ(ramp[4], PackedRGBCode(0, 0, 255));
    EXPECT_EQ(ramp[5], PackedRGBCode(255, 255, 0));
}

TEST(SurfaceMapColoring, TransparencyMixesWithTheBaseColour)
{
    SmcScene s(3, 1, {{1.0f, 2.0f, 1.5f}});
    s.mesh.Color1[0] = 1.0f;  // base colour (255, 0, 0)
    s.Map(0).ColorMin = PackSmpColor(0, 0, 100);
    s.Map(0).ColorMax = PackSmpColor(0, 0, 255);
    s.Map(0).TranspColor = 0.0f;  // the ramp position is the factor
    s.Paint();  // saves the base colours
    const auto codes = s.Paint();
    EXPECT_EQ(codes[0], PackedRGBCode(255, 0, 0));
    EXPECT_EQ(codes[1], PackedRGBCode(0, 0, 255));
    EXPECT_EQ(codes[2], PackedRGBCode(127, 0, 88));
    s.Map(0).TranspColor = 0.5f;
    EXPECT_EQ(s.Paint()[1], PackedRGBCode(127, 0, 127));
}

TEST(SurfaceMapColoring, CombiningShownMaps)
{
    SmcScene s(2, 1, {{2.0f, 0.0f}, {2.0f, 2.0f}});
    s.Map(0).ColorMax = PackSmpColor(255, 0, 0);
    s.Map(1).ColorMax = PackSmpColor(0, 0, 255);
    EXPECT_EQ(s.Paint(), (std::vector<std::int32_t>{PackedRGBCode(128, 0, 128), PackedRGBCode(0, 0, 255)}));
    s.options.overdraw = true;
    EXPECT_EQ(s.Paint()[0], PackedRGBCode(0, 0, 255));
    s.mesh.Maps.ShownMaps = {1, 0};
    EXPECT_EQ(s.Paint()[0], PackedRGBCode(255, 0, 0));
    // Cut vertices are never painted; nothing shown leaves the base colours.
    s.mesh.ColorUndo[0] = -5;
    EXPECT_EQ(s.Paint()[0], -5);
    s.mesh.Maps.NrOfShownMaps = 0;
    EXPECT_EQ(s.Paint()[1], 0);
    // Without maps the codes stay, also after edits since the last painting.
    s.mesh.Maps.Free();
    s.mesh.VertexColors[1] = 10002;
    EXPECT_EQ(s.Paint()[1], 10002);
}

// A lag-coded value of a map file may be any float: its lag is held at
// kMaxCodedLag (beyond every map's lags) and a NaN has lag 0, instead of
// overflowing int (found by fuzzing the surface model).
TEST(SurfaceMapColoring, LagsOfValuesBeyondIntAreHeld)
{
    EXPECT_EQ(LagOfCodedValue(3.7e19f), kMaxCodedLag);
    EXPECT_EQ(LagOfCodedValue(-std::numeric_limits<float>::infinity()), kMaxCodedLag);
    EXPECT_EQ(LagOfCodedValue(std::nanf("")), 0);
    EXPECT_EQ(LagOfCodedValue(-4000.5f), 4);
    EXPECT_EQ(LagOfCodedValue(16777216000.0f), kMaxCodedLag);
    SmcScene s(4, 1, {{3.7e19f, std::numeric_limits<float>::infinity(), std::nanf(""), 30000.5f}});
    s.mesh.Maps.MapType = 3;
    s.mesh.Maps.NrOfLags = 10;
    s.Map(0).ThreshMin = 0.3f;
    s.Map(0).UseSMPColors = 0;
    const auto codes = s.Paint();
    EXPECT_EQ(codes[0], 0);  // no correlation above the threshold
    EXPECT_EQ(codes[3], SmcLutCode(19));
}

// The base colours under the maps are bytes whatever floats the mesh file
// holds: held at 0 and 255 (found by fuzzing the surface model).
TEST(SurfaceMapColoring, BaseColoursOutsideZeroToOneAreHeldAtTheEndsOfAByte)
{
    SurfaceMesh mesh;
    mesh.Color1[0] = 1e33f;
    mesh.Color1[1] = 2.0f;
    mesh.Color1[2] = -1.0f;
    mesh.Color2[0] = std::nanf("");
    mesh.Color2[1] = 0.5f;
    mesh.Color2[2] = -1e33f;
    EXPECT_EQ(DecodeMapVertexColor(0, mesh), (std::array<int, 3>{255, 255, 0}));
    EXPECT_EQ(DecodeMapVertexColor(1, mesh), (std::array<int, 3>{0, 127, 0}));
    EXPECT_EQ(DecodeMapVertexColor(PackedRGBCode(1, 2, 3), mesh), (std::array<int, 3>{1, 2, 3}));
}

// A value far beyond the thresholds takes the last ramp entry, a NaN none,
// instead of overflowing the entry's int (found by fuzzing the surface model).
TEST(SurfaceMapColoring, ValuesFarBeyondTheRampTakeItsLastEntry)
{
    SmcScene s(4, 1, {{1e30f, -1e30f, std::nanf(""), 1.5f}});
    s.Map(0).UseSMPColors = 0;
    const auto codes = s.Paint();
    EXPECT_EQ(codes[0], SmcLutCode(9));
    EXPECT_EQ(codes[1], SmcLutCode(19));
    EXPECT_EQ(codes[2], 0);
    EXPECT_EQ(codes[3], SmcLutCode(4));
}

TEST(SurfaceMapColoring, LagAndCrossCorrelationRules)
{
    // Lags 0, 4, 9 and 30 of a ten-lag map, correlations 0.5 (above 0.3).
    SmcScene s(5, 1, {{0.5f, 4000.5f, 9000.5f, 30000.5f, -0.5f}});
    s.mesh.Maps.MapType = 3;
    s.mesh.Maps.NrOfLags = 10;
    s.Map(0).ThreshMin = 0.3f;
    s.Map(0).ThreshMax = 0.9f;
    s.Map(0).UseSMPColors = 0;
    auto codes = s.Paint();
    EXPECT_EQ(codes[0], SmcLutCode(0));
    EXPECT_EQ(codes[1], SmcLutCode(8));   // trunc(19 x 4 / 9)
    EXPECT_EQ(codes[2], SmcLutCode(19));
    EXPECT_EQ(codes[3], SmcLutCode(19));  // beyond the last lag: the last entry
    EXPECT_EQ(codes[4], 0);               // lag maps paint no negatives unless shown by correlation
    s.options.showCCCorrelation = true;
    EXPECT_EQ(s.Paint()[4], SmcLutCode(13));
    // A map of one lag: every lag at the first entry.
    s.mesh.Maps.NrOfLags = 1;
    s.options.showCCCorrelation = false;
    codes = s.Paint();
    EXPECT_EQ(codes[2], SmcLutCode(0));
    // A correlation map from an old cross-correlation map shows no negatives.
    SmcScene r(1, 1, {{-1.5f}});
    r.mesh.Maps.MapType = 2;
    r.Map(0).UseSMPColors = 0;
    r.options.ccMapFormat = 1;
    EXPECT_EQ(r.Paint()[0], 0);
    r.options.showCCCorrelation = true;
    EXPECT_EQ(r.Paint()[0], SmcLutCode(14));
}

// The areas of the triangles whose corners are all in each region, by numpy.
std::vector<double> SmcNumpyAreas(const SurfaceMesh& mesh, const std::vector<std::vector<int>>& regions)
{
    const auto dir = gytest::TempPath("smc_area");
    std::filesystem::create_directories(dir);
    {
        std::ofstream v(dir / "v.txt"), t(dir / "t.txt"), r(dir / "r.txt");
        for (int i = 0; i < mesh.NrOfVertices; ++i)
            v << mesh.VertexX[i] << ' ' << mesh.VertexY[i] << ' ' << mesh.VertexZ[i] << '\n';
        for (int i = 0; i < mesh.NrOfTriangles; ++i)
            t << mesh.Triangles[3 * i] << ' ' << mesh.Triangles[3 * i + 1] << ' ' << mesh.Triangles[3 * i + 2] << '\n';
        for (const auto& region : regions) {
            for (int i : region)
                r << i << ' ';
            r << '\n';
        }
    }
    const std::string script = R"(
import sys, numpy as np
d = sys.argv[1]
v = np.loadtxt(d + '/v.txt', ndmin=2); t = np.loadtxt(d + '/t.txt', dtype=int, ndmin=2)
out = []
for line in open(d + '/r.txt'):
    r = np.zeros(len(v), bool); r[np.array(line.split(), dtype=int)] = True
    k = t[r[t].all(axis=1)]
    out.append(0.5 * np.linalg.norm(np.cross(v[k[:, 1]] - v[k[:, 0]], v[k[:, 2]] - v[k[:, 0]]), axis=1).sum())
open(d + '/area.txt', 'w').write(' '.join(repr(float(a)) for a in out))
)";
    std::vector<double> areas;
    if (gytest::RunPython(script, {dir.string()})) {
        std::ifstream in(dir / "area.txt");
        for (double a = 0; in >> a;)
            areas.push_back(a);
    }
    std::filesystem::remove_all(dir);
    return areas;
}

TEST(SurfaceMapColoring, ClustersOfAtMostClusterSizeAreRemoved)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    // A 10 x 6 grid of 1.5 mm: a 3 x 3 patch and a 4 x 3 patch of supra-threshold
    // vertices, apart from each other.
    SmcScene s(10, 6, {std::vector<float>(60, 0.0f)});
    for (float* c : {s.mesh.VertexX.data(), s.mesh.VertexY.data()})
        for (int i = 0; i < 60; ++i)
            c[i] *= 1.5f;
    std::vector<int> small, large;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i)
            small.push_back(j * 10 + i);
        for (int i = 5; i < 9; ++i)
            large.push_back((j + 2) * 10 + i);
    }
    for (int v : small)
        s.Map(0).MapValues[static_cast<std::size_t>(v)] = 2.0f;
    for (int v : large)
        s.Map(0).MapValues[static_cast<std::size_t>(v)] = 2.0f;
    const std::vector<double> areas = SmcNumpyAreas(s.mesh, {small, large});
    ASSERT_EQ(areas.size(), 2u);
    const double smallArea = areas[0], largeArea = areas[1];
    ASSERT_GT(largeArea, smallArea);
    ASSERT_DOUBLE_EQ(smallArea, 9.0);  // two by two cells of 2.25 mm^2
    s.Map(0).ColorMax = PackSmpColor(255, 0, 0);
    s.Map(0).UseCluster = 1;
    s.mesh.Color2[1] = 1.0f;
    s.mesh.VertexColors[0] = 3;  // a concave base code: its colour comes back
    const std::int32_t red = PackedRGBCode(255, 0, 0), black = PackedRGBCode(0, 0, 0);
    // ClusterSize equal to the small region's area removes it and keeps the larger one.
    s.Map(0).ClusterSize = static_cast<int>(smallArea);
    auto codes = s.Paint();
    EXPECT_EQ(codes[0], PackedRGBCode(0, 255, 0));
    for (int v : small) {
        if (v != 0) {
            EXPECT_EQ(codes[static_cast<std::size_t>(v)], black);
        }
    }
    for (int v : large)
        EXPECT_EQ(codes[static_cast<std::size_t>(v)], red);
    // One below the small area keeps both; one above the large area removes both.
    s.Map(0).ClusterSize = static_cast<int>(smallArea) - 1;
    codes = s.Paint();
    EXPECT_EQ(codes[static_cast<std::size_t>(small[4])], red);
    s.Map(0).ClusterSize = static_cast<int>(largeArea) + 1;
    codes = s.Paint();
    for (int v : large)
        EXPECT_EQ(codes[static_cast<std::size_t>(v)], black);
    EXPECT_EQ(codes[59], 0);  // untouched vertices keep their codes
}

TEST(SurfaceMapColoring, SphereMapsAndBlending)
{
    SmcScene s(2, 1, {{2.0f, 2.0f}});
    s.Map(0).ColorMax = PackSmpColor(255, 0, 0);
    SurfaceSphereMaps spheres;
    spheres.radius = 10.0f;
    spheres.center[0] = 0.5f;
    spheres.center[1] = 0.0f;
    spheres.center[2] = 0.0f;
    spheres.grids.assign(1, std::vector<float>(kSphereMapRows * kSphereMapColumns, 0.0f));
    // Vertex 0 lies towards -x (phi 180), vertex 1 towards +x (phi 0); both at theta 90.
    spheres.grids[0][90 * kSphereMapColumns + 180] = 2.0f;
    std::string message;
    s.options.useSphereMaps = true;
    s.options.bilinearSphereMaps = false;
    ASSERT_TRUE(UpdateMeshColorsFromMaps(s.mesh, SamplingGeometryOf(s.mesh), s.table, s.options, &spheres, message));
    EXPECT_EQ(s.mesh.VertexColors[0], PackedRGBCode(200, 0, 0));  // the sphere ramp, not the map's colours
    EXPECT_EQ(s.mesh.VertexColors[1], 0);
    s.options.blendSphereMaps = true;
    ASSERT_TRUE(UpdateMeshColorsFromMaps(s.mesh, SamplingGeometryOf(s.mesh), s.table, s.options, &spheres, message));
    EXPECT_EQ(s.mesh.VertexColors[1], PackedRGBCode(128, 0, 0));  // red blended with black
    spheres.grids.clear();
    EXPECT_FALSE(UpdateMeshColorsFromMaps(s.mesh, SamplingGeometryOf(s.mesh), s.table, s.options, &spheres, message));
    EXPECT_EQ(message, kSphereMapCountMessage);
}

}  // namespace
