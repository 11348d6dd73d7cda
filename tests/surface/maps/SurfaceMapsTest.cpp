/*
 * Checks how surface maps are allocated, sampled from volumes and smoothed, using meshes and 3D
 * maps small enough to work out by hand. Sampling tests fill a box of voxels, take the geometry
 * from a flat grid mesh and compare the new map with averages along the depth range. Smoothing
 * tests build one centre vertex with a ring, so just vertex 0 can change. For lag maps (type 3), a
 * stored mesh value is 1000 times the lag plus the correlation, while a voxel holds the lag in its
 * whole part and the correlation in its fraction.
 */
#include "SurfaceMapTestData.h"
#include "surface/maps/SurfaceMaps.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A 3D map over the box 0..9 in every direction, 0 everywhere until set.
struct SmsMapBox {
    std::vector<float> values = std::vector<float>(1000, 0.0f);
    float& At(int x, int y, int z) { return values[static_cast<std::size_t>(x + 10 * (y + 10 * z))]; }
    // The view points into this box's values, so the box must outlive it and the vector must not
    // be resized meanwhile.
    SurfaceMapVolume View(int type, int lags = 0)
    {
        SurfaceMapVolume v;
        v.values = values.data();
        v.xStart = v.yStart = v.zStart = 0;
        // The ends are inclusive: 0 to 9 is 10 samples per axis, which matches the 1000 values and
        // the strides in At.
        v.xEnd = v.yEnd = v.zEnd = 9;
        v.mapType = type;
        v.lags = lags;
        // The sampling test expects these thresholds and df1 to reappear in the map it creates.
        v.threshMin = 2.0f;
        v.threshMax = 6.0f;
        v.df1 = 10;
        return v;
    }
};

// Vertex 0 with the other vertices as its neighbours, which have none.
SurfaceMesh SmsRing(int type, int lags, float own, const std::vector<float>& neighbours)
{
    const int n = static_cast<int>(neighbours.size());
    SurfaceMesh mesh = gytest::FlatGridMesh(n + 1, 1);
    // Replaces the grid's own rings, so the neighbour count is free of the grid's layout and every
    // vertex but 0 starts with an empty ring.
    mesh.Neighbors.assign(static_cast<std::size_t>(n + 1), MeshVertexRing{});
    mesh.Neighbors[0].count = n;
    for (int k = 0; k < n; ++k)
        mesh.Neighbors[0].neighbour[k] = k + 1;
    AllocateSurfaceMaps(mesh, 1);
    mesh.Maps.NrOfMaps = 1;
    mesh.Maps.NrOfMapVertices = n + 1;
    mesh.Maps.MapType = type;
    mesh.Maps.NrOfLags = lags;
    // Values are indexed by vertex: the centre's own value comes first, then neighbour k lands at
    // k + 1, the index stored in the ring.
    mesh.Maps.Maps[0].MapValues = {own};
    for (float v : neighbours)
        mesh.Maps.Maps[0].MapValues.push_back(v);
    return mesh;
}

TEST(SurfaceMapBlock, AllocationAppendAndFree)
{
    SurfaceMesh mesh = gytest::FlatGridMesh(2, 2);
    AllocateSurfaceMaps(mesh, 2);
    // The test sets the count itself after allocating, and again after appending: 2 + 4 = 6.
    mesh.Maps.NrOfMaps = 2;
    EXPECT_EQ(mesh.Maps.MapFileName, "untitled.smp");
    EXPECT_EQ(mesh.Maps.Maps[1].ColorMin, PackSmpColor(0, 100, 0));
    EXPECT_EQ(mesh.Maps.Maps[0].MapValues.size(), 4u);
    mesh.Maps.MapFileName = "kept.smp";
    mesh.Maps.NrOfShownMaps = 2;
    // Appending clears the shown selection but keeps the file name, so a caller has to choose the
    // shown maps again.
    AppendSurfaceMaps(mesh, 4);
    mesh.Maps.NrOfMaps = 6;
    EXPECT_EQ(mesh.Maps.NrOfShownMaps, 0);
    EXPECT_EQ(mesh.Maps.MapFileName, "kept.smp");
    EXPECT_EQ(mesh.Maps.Maps[4].ColorMax, PackSmpColor(0, 255, 255));
    EXPECT_EQ(mesh.Maps.Maps[5].ColorMax, PackSmpColor(255, 255, 0));
    EXPECT_EQ(mesh.Maps.ShownMaps.size(), 6u);
    mesh.FreeArrays();
    EXPECT_EQ(mesh.Maps.NrOfMaps, 0);
    EXPECT_TRUE(mesh.Maps.Maps.empty());
    // After the arrays are freed, index 0 is out of range and the lookup gives null instead of a
    // dangling entry.
    EXPECT_EQ(mesh.Maps.Map(0), nullptr);
}

TEST(SurfaceMapSampling, LagExampleAndDepthRules)
{
    SurfaceMesh mesh = gytest::FlatGridMesh(2, 1, 1.0f, 5.0f, 5.0f, 5.0f);  // vertices (5,5,5), (6,5,5); normals +z
    SmsMapBox box;
    // Vertex 0 samples z = 5, 4 and 3, against its +z normal. The 0 at z = 3 is skipped, so the
    // correlation is (0.6 + 0.4) / 2 = 0.5. The lags 2 and 3 average to 2.5, of which the whole
    // lag 2 is kept, giving 2000.5.
    box.At(5, 5, 5) = 2.6f;
    box.At(5, 5, 4) = 3.4f;
    box.At(5, 5, 3) = 0.0f;
    box.At(6, 5, 5) = -1.5f;
    box.At(6, 5, 4) = 3.5f;
    std::string message;
    const SurfaceSamplingGeometry g = SamplingGeometryOf(mesh);
    ASSERT_TRUE(CreateSMPFrom3DMap(mesh, box.View(3, 8), g, 0.0f, 2.0f, "", message));
    const SurfaceMapSet& s = mesh.Maps;
    ASSERT_EQ(s.NrOfMaps, 1);
    EXPECT_EQ(s.MapType, 3);
    EXPECT_EQ(s.NrOfLags, 8);
    EXPECT_EQ(s.MapSourceSRF, "<noname>");
    EXPECT_EQ(s.NrOfMapVertices, 2);
    EXPECT_NEAR(s.Maps[0].MapValues[0], 2000.5f, 1e-3f);
    // Vertex 1: r = (-0.5 + 0.5) / 2 = 0, lags (1 + 3) / 2 = 2.
    EXPECT_NEAR(s.Maps[0].MapValues[1], 2000.0f, 1e-3f);
    EXPECT_EQ(s.Maps[0].ThreshMin, 2.0f);
    EXPECT_EQ(s.Maps[0].DF1, 10);
    EXPECT_EQ(s.Maps[0].ClusterSize, 50);

    // Another type is refused; a depth start above its end gives zeros.
    EXPECT_FALSE(CreateSMPFrom3DMap(mesh, box.View(1), g, 0.0f, 2.0f, "a.srf", message));
    EXPECT_EQ(message, kSmpTypeMismatchMessage);
    EXPECT_EQ(mesh.Maps.NrOfMaps, 1);
    ASSERT_TRUE(CreateSMPFrom3DMap(mesh, box.View(3, 8), g, 2.0f, 0.0f, "a.srf", message));
    EXPECT_EQ(mesh.Maps.NrOfMaps, 2);
    // The source name belongs to the whole set, so the second map's name replaces the "<noname>"
    // that the empty name produced.
    EXPECT_EQ(mesh.Maps.MapSourceSRF, "a.srf");
    EXPECT_EQ(mesh.Maps.Maps[1].MapValues, (std::vector<float>{0.0f, 0.0f}));

    // Ordinary maps average the non-zero samples; outside the box nothing counts.
    SurfaceMesh t = gytest::FlatGridMesh(2, 1, 1.0f, 5.0f, 5.0f, 5.0f);
    t.VertexX[1] = 40.0f;
    ASSERT_TRUE(CreateSMPFrom3DMap(t, box.View(1), SamplingGeometryOf(t), 0.0f, 2.0f, "b", message));
    // (2.6 + 3.4) / 2 = 3; dividing by all three samples would give 2.
    EXPECT_FLOAT_EQ(t.Maps.Maps[0].MapValues[0], 3.0f);
    EXPECT_EQ(t.Maps.Maps[0].MapValues[1], 0.0f);
    EXPECT_EQ(t.Maps.NrOfLags, 0);

    // Without a 3D map nothing happens.
    SurfaceMapVolume none;
    EXPECT_FALSE(CreateSMPFrom3DMap(t, none, SamplingGeometryOf(t), 0.0f, 2.0f, "b", message));
    EXPECT_TRUE(message.empty());
}

TEST(SurfaceMapSampling, MeshColorsAndMarkedVoxels)
{
    SurfaceMesh mesh = gytest::FlatGridMesh(3, 1, 1.0f, 1.0f, 1.0f, 1.0f);
    mesh.VertexColors = {0, 10004, 10001};
    std::string message;
    ASSERT_TRUE(CreateSMPFromMeshColors(mesh, "m.srf", message));
    const SurfaceMap& m = mesh.Maps.Maps[0];
    // Both coloured vertices become 1 whatever their colour index, and the 0.1 threshold separates
    // them from the uncoloured 0.
    EXPECT_EQ(m.MapValues, (std::vector<float>{0.0f, 1.0f, 1.0f}));
    EXPECT_EQ(m.UseCluster, 0);
    EXPECT_EQ(m.ClusterSize, 0);
    EXPECT_EQ(m.MapName, "<SMPfromMeshColors>");
    EXPECT_FLOAT_EQ(m.ThreshMin, 0.1f);

    // Changing the set's type makes the next map from mesh colours a mismatch, so it is refused
    // with the same message as a 3D map.
    mesh.Maps.MapType = 2;
    EXPECT_FALSE(CreateSMPFromMeshColors(mesh, "m.srf", message));
    EXPECT_EQ(message, kSmpTypeMismatchMessage);

    // A labelled voxel two steps behind vertex 2, and one far outside (clamped
    // to the volume's edge) behind vertex 0.
    std::vector<std::uint8_t> volume(4 * 4 * 4, 0);
    // Index 3 + 4 * (1 + 4 * 0) = 7. Vertex 2 stands at (3, 1, 1), so one step against its normal
    // reaches this voxel; the other two vertices meet no label and stay 0.
    volume[static_cast<std::size_t>(3 + 4 * (1 + 4 * 0))] = 230;  // (3, 1, 0): z = 1 - 1 at depth 1
    mesh.VertexColors = {0, 0, 0};
    const int marked = ProjectMarkedVoxelsToMesh(mesh, SamplingGeometryOf(mesh), volume.data(), 4, 4, 4, 0.0f, 2.0f, 3);
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(mesh.VertexColors, (std::vector<std::int32_t>{0, 0, 10006}));
    mesh.IndirectMesh = 1;
    EXPECT_EQ(ProjectMarkedVoxelsToMesh(mesh, SamplingGeometryOf(mesh), volume.data(), 4, 4, 4, 0.0f, 2.0f, 1), 0);
}

TEST(SurfaceMapSmoothing, LinearMapsAverageTheNeighboursOnly)
{
    // The centre's own 100 does not enter the mean: (3 + 0) / 2 = 1.5.
    SurfaceMesh mesh = SmsRing(1, 0, 100.0f, {3.0f, 0.0f});
    SmoothSMP(mesh, 0, true, false, false);
    // The zero neighbour is skipped but counted; lone vertices keep their values.
    EXPECT_EQ(mesh.Maps.Maps[0].MapValues, (std::vector<float>{1.5f, 3.0f, 0.0f}));
    SmoothSMP(mesh, 5, true, false, false);  // no such map
}

TEST(SurfaceMapSmoothing, LagMapsByMode)
{
    // The significance flag averages the neighbours' correlations; without it the centre keeps its
    // own. Linear averages the lags: 2 and 4 give 3, hence 3000.5. Circular treats the lags as a
    // ring of NrOfLags: 0 and 9 of 10 meet at 9.5, where the linear mean is 4.5. A lag mean that
    // reaches the wrap comes out as 0, not 10. A negative correlation puts its sign on the whole
    // value, so lag 2 with -0.4 is -2000.4. A zero neighbour counts in both means: 0.5 / 2 = 0.25
    // and 2 / 2 = 1.
    const struct {
        const char* what;
        int lags;
        float own;
        std::vector<float> neighbours;
        bool significance, linear, circular;
        float expected;
    } cases[] = {
        {"correlation only", 10, 1000.2f, {2000.4f, 4000.6f}, true, false, false, 1000.5f},
        {"own correlation", 10, 1000.2f, {2000.4f, 4000.6f}, false, false, false, 1000.2f},
        {"linear lags", 10, 1000.2f, {2000.4f, 4000.6f}, true, true, false, 3000.5f},
        {"circular beats linear", 10, 1000.5f, {0.5f, 9000.5f}, true, true, true, 9500.5f},
        {"linear across the wrap", 10, 1000.5f, {0.5f, 9000.5f}, true, true, false, 4500.5f},
        {"circular result at the wrap", 10, 1000.5f, {0.5f, 0.5f, 9999.5f}, true, false, true, 0.5f},
        {"negative correlation", 10, 1000.5f, {-2000.5f, -2000.3f}, true, true, false, -2000.4f},
        {"zero neighbour counted", 10, 1000.5f, {2000.5f, 0.0f}, true, true, false, 1000.25f},
        {"no lags: own lag kept", 0, 3000.5f, {2000.5f, 4000.5f}, true, false, true, 3000.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SurfaceMesh mesh = SmsRing(3, c.lags, c.own, c.neighbours);
        SmoothSMP(mesh, 0, c.significance, c.linear, c.circular);
        // Near 9500 neighbouring floats are about 0.001 apart, so a tighter tolerance could fail
        // on rounding alone.
        EXPECT_NEAR(mesh.Maps.Maps[0].MapValues[0], c.expected, 2e-3f);
        EXPECT_EQ(mesh.Maps.Maps[0].MapValues[1], c.neighbours[0]);
    }
}

}  // namespace
