/*
 * Checks the slice images cut through a voxel volume: which voxel a texel shows, its grey or label
 * colour and opacity, and when an overlay map covers it. SltFixture owns the volume and the map
 * and gives the input struct pointers to them; a test changes single voxels, map values or
 * settings and reads back one texel through Texel. The corners of the slice planes and the values
 * of the slicing dialog are checked with plain numbers.
 */
#include "surface/maps/SliceTexture.h"
#include "surface/meshes/SurfaceMesh.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// A volume of 8 x 6 x 4 voxels whose value encodes its position, a float map
// over part of it, and the overlay colours (entry e = (e, 100 + e, 200)).
struct SltFixture {
    static constexpr int kX = 8, kY = 6, kZ = 4;
    std::vector<std::uint8_t> volume = std::vector<std::uint8_t>(kX * kY * kZ);
    std::vector<float> map = std::vector<float>(kX * kY * kZ, 0.0f);
    SliceTextureInput in;

    SltFixture()
    {
        for (int z = 0; z < kZ; ++z)
            for (int y = 0; y < kY; ++y)
                for (int x = 0; x < kX; ++x)
                    Voxel(x, y, z) = static_cast<std::uint8_t>(20 + x + 10 * y + 40 * z);
        // The input keeps raw pointers into this object's vectors, so the vectors must keep their
        // size, and a copied fixture would still point at the original's data.
        in.volume = volume.data();
        in.dimX = kX;
        in.dimY = kY;
        in.sliceCount = kZ;
        in.map3D = map.data();
        in.xStart = in.yStart = in.zStart = 0;
        in.xEnd = kX - 1;
        in.yEnd = kY - 1;
        in.zEnd = kZ - 1;
        in.threshMin = 1.0f;
        in.threshMax = 2.0f;
        for (int e = 0; e < 20; ++e)
            in.lut[static_cast<std::size_t>(e)] = {static_cast<std::uint8_t>(e), static_cast<std::uint8_t>(100 + e), 200};
    }
    std::uint8_t& Voxel(int x, int y, int z) { return volume[static_cast<std::size_t>(x + kX * (y + kY * z))]; }
    float& Map(int x, int y, int z) { return map[static_cast<std::size_t>(x + kX * (y + kY * z))]; }
    std::array<int, 4> Texel(int plane, int position, int i, int j)
    {
        // The image is filled with 7 first, so a texel the builder does not write cannot pass for
        // transparent black. In the index below j is the row and i the column, with four bytes per
        // texel.
        std::vector<std::uint8_t> image(kSliceTextureBytes, 7);
        BuildSliceTextureImage(in, plane, position, image.data());
        const std::uint8_t* t = &image[4 * (static_cast<std::size_t>(kSliceTextureSide) * j + i)];
        return {t[0], t[1], t[2], t[3]};
    }
};

// Rejects one voxel.
struct SltRejectOne : gy::IVoxelClusterTest {
    int x, y, z;
    SltRejectOne(int a, int b, int c) : x(a), y(b), z(c) {}
    bool Passes(int a, int b, int c, int) override { return !(a == x && b == y && c == z); }
};

TEST(SliceTexture, PlanesMapTexelsToVoxels)
{
    SltFixture f;
    // Sagittal planes are stacked along z, coronal ones along x, transversal ones along y. In the
    // first row voxel (5, 3, 2) holds 20 + 5 + 30 + 80 = 135, which becomes a grey with alpha 255.
    const struct {
        int plane, position, i, j, x, y, z;
    } cases[] = {
        {1, 2, 3, 5, 5, 3, 2},  // sagittal (j, i, p)
        {2, 6, 3, 4, 6, 4, 3},  // coronal (p, j, i)
        {3, 1, 2, 7, 7, 1, 2},  // transversal (j, p, i)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plane);
        const int g = f.Voxel(c.x, c.y, c.z);
        EXPECT_EQ(f.Texel(c.plane, c.position, c.i, c.j), (std::array<int, 4>{g, g, g, 255}));
    }
    // Outside the volume: transparent black.
    EXPECT_EQ(f.Texel(1, 0, 6, 0), (std::array<int, 4>{0, 0, 0, 0}));  // i beyond dimY
    EXPECT_EQ(f.Texel(2, 0, 4, 0), (std::array<int, 4>{0, 0, 0, 0}));  // i beyond the slices
    EXPECT_EQ(f.Texel(3, 0, 0, 8), (std::array<int, 4>{0, 0, 0, 0}));  // j beyond dimX
    // Positions beyond the volume are clamped.
    EXPECT_EQ(ClampSlicePosition(f.in, 1, 300), 3);
    EXPECT_EQ(ClampSlicePosition(f.in, 2, -4), 0);
    EXPECT_EQ(ClampSlicePosition(f.in, 3, 300), 5);
    EXPECT_EQ(f.Texel(1, 300, 0, 0)[0], f.Voxel(0, 0, 3));
}

TEST(SliceTexture, GreyAndLabelTexels)
{
    SltFixture f;
    // With plane 1 at position 0, texel (0, j) reads voxel (j, 0, 0). Grey 10 is fully transparent
    // and 11 opaque, while 246 and 229 take the overlay colours 0 and 3.
    f.Voxel(0, 0, 0) = 10;
    f.Voxel(1, 0, 0) = 11;
    f.Voxel(2, 0, 0) = 246;
    f.Voxel(3, 0, 0) = 229;
    EXPECT_EQ(f.Texel(1, 0, 0, 0), (std::array<int, 4>{10, 10, 10, 0}));
    EXPECT_EQ(f.Texel(1, 0, 0, 1), (std::array<int, 4>{11, 11, 11, 255}));
    EXPECT_EQ(f.Texel(1, 0, 0, 2), (std::array<int, 4>{0, 100, 200, 255}));
    EXPECT_EQ(f.Texel(1, 0, 0, 3), (std::array<int, 4>{3, 103, 200, 255}));
    // Transparency lowers the alpha of a visible grey texel to 128; a hidden one stays at 0.
    f.in.transparentMesh = true;
    EXPECT_EQ(f.Texel(1, 0, 0, 1)[3], 128);
    EXPECT_EQ(f.Texel(1, 0, 0, 0)[3], 0);
}

TEST(SliceTexture, MapOverlayWithClusterTestAndLagRules)
{
    SltFixture f;
    f.in.overlay = true;
    // The entry is trunc((value - threshMin) / (threshMax - threshMin) x 9), at most 9: 1.55 gives
    // trunc(4.95) = 4.
    f.Map(1, 1, 0) = 1.0f;   // entry 0
    f.Map(2, 1, 0) = 1.55f;  // entry 4
    f.Map(3, 1, 0) = 9.0f;   // entry 9
    f.Map(4, 1, 0) = 0.99f;  // below: anatomy
    f.in.transparentMesh = true;  // map texels keep 255
    EXPECT_EQ(f.Texel(1, 0, 1, 1), (std::array<int, 4>{0, 100, 200, 255}));
    EXPECT_EQ(f.Texel(1, 0, 1, 2), (std::array<int, 4>{4, 104, 200, 255}));
    EXPECT_EQ(f.Texel(1, 0, 1, 3), (std::array<int, 4>{9, 109, 200, 255}));
    EXPECT_EQ(f.Texel(1, 0, 1, 4)[0], f.Voxel(4, 1, 0));
    SltRejectOne reject(2, 1, 0);
    f.in.clusterTest = &reject;
    // A voxel that fails the cluster test shows its anatomy again, while its neighbour keeps the
    // map colour.
    EXPECT_EQ(f.Texel(1, 0, 1, 2)[0], f.Voxel(2, 1, 0));
    EXPECT_EQ(f.Texel(1, 0, 1, 1)[1], 100);
    f.in.clusterTest = nullptr;
    // Without positive values shown, no overlay.
    f.in.overlay = false;
    EXPECT_EQ(f.Texel(1, 0, 1, 1)[0], f.Voxel(1, 1, 0));

    // Lag maps: the fraction is the value, the integer part the lag.
    f.in.overlay = true;
    f.in.mapType = 3;
    f.in.lags = 5;
    // The threshold is compared with the fraction, which is below 1, so the earlier minimum of 1
    // would hide both lag values.
    f.in.threshMin = 0.3f;
    f.Map(1, 1, 0) = 2.5f;   // lag 2 of 5: trunc(2 / 4 x 19) = 9
    f.Map(2, 1, 0) = 40.5f;  // past the last lag: entry 19
    EXPECT_EQ(f.Texel(1, 0, 1, 1)[0], 9);
    EXPECT_EQ(f.Texel(1, 0, 1, 2)[0], 19);
    // The divisor lags - 1 would be zero here, hence the fixed entry.
    f.in.lags = 1;  // a single lag: entry 0
    EXPECT_EQ(f.Texel(1, 0, 1, 2)[0], 0);

    // The byte map (no float map): (byte - 118) x 0.008547009.
    std::vector<std::uint8_t> bytes(f.volume.size(), 0);
    bytes[1 + 8 * 1] = 250;        // 1.128: entry trunc(0.128 x 9) = 1
    // The byte map is read once map3D is null. Map type and threshold are set back as well, since
    // the lag rules would otherwise still apply.
    f.in.map3D = nullptr;
    f.in.byteMap = bytes.data();
    f.in.mapType = 1;
    f.in.threshMin = 1.0f;
    EXPECT_EQ(f.Texel(1, 0, 1, 1)[0], 1);
}

TEST(SliceTexture, PlaneCornersAndDialogValues)
{
    const float c[3] = {100, 110, 120};
    // Corners are relative to the centre and run from 0 to 256 within the plane: 0 - 100 = -100
    // and 256 - 110 = 146, while the plane itself lies at 130 - 120 = 10. In these cases side 0
    // gives a positive normal and side 1 a negative one.
    const SlicePlaneQuad s = SlicePlaneCorners(1, 130, c, 0);
    EXPECT_FLOAT_EQ(s.corner[0][0], -100);
    EXPECT_FLOAT_EQ(s.corner[2][1], 146);
    EXPECT_FLOAT_EQ(s.corner[3][2], 10);
    EXPECT_FLOAT_EQ(s.normal[2], 1);
    const SlicePlaneQuad k = SlicePlaneCorners(2, 130, c, 1);
    EXPECT_FLOAT_EQ(k.corner[1][0], 30);
    EXPECT_FLOAT_EQ(k.corner[1][2], 136);
    EXPECT_FLOAT_EQ(k.normal[0], -1);
    const SlicePlaneQuad t = SlicePlaneCorners(3, 130, c, 0);
    EXPECT_FLOAT_EQ(t.corner[2][1], 20);
    EXPECT_FLOAT_EQ(t.normal[1], 1);

    SurfaceMesh mesh;
    mesh.SagittalOn = 1;
    mesh.CoronalPosition = 40;
    TextureSlicingValues v = TextureSlicingValuesOf(mesh, 1);
    EXPECT_TRUE(v.sagittalOn);
    EXPECT_TRUE(v.enabled);
    EXPECT_FALSE(v.cutSurf);
    EXPECT_EQ(v.coronalPosition, 40);
    v.enabled = false;
    v.transversalOn = true;
    v.transversalSide = 0;
    int technique = 1;
    // Turning slicing off clears SlicingOn, but the plane switches and sides are still stored in
    // the mesh.
    ApplyTextureSlicingValues(v, mesh, technique);
    EXPECT_EQ(mesh.SlicingOn, 0);
    EXPECT_EQ(mesh.TransversalOn, 1);
    EXPECT_EQ(mesh.TransversalSide, 0);
}

}  // namespace
