/*
 * Paints one slice of the anatomy, with an optional statistical overlay, into an RGBA texture and
 * supplies the rectangle that carries it in space. For each texel BuildSliceTextureImage finds the
 * voxel, tries the overlay first and falls back to the anatomical value. Plane 1 is a z slice,
 * plane 2 an x slice and any other value a y slice, and the corner order of SlicePlaneCorners
 * follows the same row and column axes. Two further functions carry the slicing settings between a
 * mesh and a plain value struct.
 */
#include "surface/maps/SliceTexture.h"

#include "surface/meshes/SurfaceMesh.h"

#include <algorithm>
#include <cmath>

namespace {

// The overlay colour index of a voxel whose value passed the threshold.
int SltOverlayEntry(const SliceTextureInput& in, float v, float stored, bool fromBytes, std::uint8_t byte)
{
    if (in.mapType == 3 || in.ccMapFormat != 0) {
        // A lag past the last one takes the last entry; a map of a single lag
        // the first.
        if (in.lags <= 1)
            return 0;
        // The lag comes from the byte or from the integer part of the stored float. With 11 lags,
        // lag 5 gives 5 / 10 * 19 = 9.5 and so entry 9.
        const float lag = fromBytes ? static_cast<float>(static_cast<int>(byte) - 10) : std::fabs(std::trunc(stored));
        return std::clamp(static_cast<int>(lag / static_cast<float>(in.lags - 1) * 19.0f), 0, 19);
    }
    const float d = in.threshMax - in.threshMin;
    // Spreads the threshold range over entries 0 to 9: with limits 2 and 6, a value of 4 gives 4.5
    // and so entry 4. Values above the upper limit stay at 9, as do all values when the range is
    // empty.
    const float a = d > 0.0f ? (v - in.threshMin) / d * 9.0f : 9.0f;
    return std::clamp(static_cast<int>(a), 0, 9);
}

}  // namespace

int ClampSlicePosition(const SliceTextureInput& in, int plane, int position)
{
    const int limit = plane == 1 ? in.sliceCount : (plane == 2 ? in.dimX : in.dimY);
    // The inner max keeps the upper bound from falling below zero, which std::clamp does not
    // allow. With 180 slices, position 200 becomes 179; with none, the result is 0.
    return std::clamp(position, 0, std::max(limit - 1, 0));
}

void BuildSliceTextureImage(const SliceTextureInput& in, int plane, int position, std::uint8_t* rgba)
{
    // The whole buffer of kSliceTextureBytes is cleared first, so texels beyond the volume, and
    // the whole image when there is no volume, stay transparent.
    std::fill(rgba, rgba + kSliceTextureBytes, std::uint8_t{0});
    if (!in.volume || in.dimX <= 0 || in.dimY <= 0 || in.sliceCount <= 0)
        return;
    const int p = ClampSlicePosition(in, plane, position);
    const std::uint8_t alpha = in.transparentMesh ? 128 : 255;
    const std::size_t plane1 = static_cast<std::size_t>(in.dimX) * static_cast<std::size_t>(in.dimY);
    // The float map wins over the byte map when both are present, provided its box, whose end
    // indices are inclusive, is not empty.
    const bool floatMap = in.overlay && in.map3D && in.xEnd >= in.xStart && in.yEnd >= in.yStart && in.zEnd >= in.zStart;
    const bool byteMap = in.overlay && !floatMap && in.byteMap;
    const std::size_t mapNx = floatMap ? static_cast<std::size_t>(in.xEnd - in.xStart + 1) : 0;
    const std::size_t mapNy = floatMap ? static_cast<std::size_t>(in.yEnd - in.yStart + 1) : 0;
    for (int j = 0; j < kSliceTextureSide; ++j) {
        for (int i = 0; i < kSliceTextureSide; ++i) {
            int x = 0, y = 0, z = 0;
            bool inside = false;
            if (plane == 1) {
                x = j, y = i, z = p;
                // Texture rows j follow x and columns i follow y here; in the two other planes the
                // columns follow z.
                inside = i < in.dimY && j < in.dimX;
            } else if (plane == 2) {
                x = p, y = j, z = i;
                inside = i < in.sliceCount && j < in.dimY;
            } else {
                x = j, y = p, z = i;
                inside = i < in.sliceCount && j < in.dimX;
            }
            if (!inside)
                continue;
            std::uint8_t* t = rgba + 4 * (static_cast<std::size_t>(kSliceTextureSide) * j + i);
            // x runs fastest, then y, then z. The byte map is read with this same index and so
            // must have the volume's dimensions, while the float map has its own box.
            const std::size_t voxel = static_cast<std::size_t>(x) + static_cast<std::size_t>(in.dimX) * y + plane1 * z;
            if (floatMap || byteMap) {
                float v = 0.0f, stored = 0.0f;
                std::uint8_t byte = 0;
                bool have = false;
                if (floatMap) {
                    if (x >= in.xStart && x <= in.xEnd && y >= in.yStart && y <= in.yEnd && z >= in.zStart &&
                        z <= in.zEnd) {
                        stored = in.map3D[static_cast<std::size_t>(x - in.xStart) +
                                          mapNx * (static_cast<std::size_t>(y - in.yStart) +
                                                   mapNy * static_cast<std::size_t>(z - in.zStart))];
                        // Map type 3 packs two numbers into one float: 5.75 holds the value 0.75,
                        // which is tested against the threshold, and the lag 5, which picks the
                        // colour.
                        v = in.mapType == 3 ? stored - std::trunc(stored) : stored;
                        have = true;
                    }
                } else {
                    byte = in.byteMap[voxel];
                    // Maps byte 118 to 0, 235 to about 1 and 1 to about -1.
                    v = (static_cast<float>(byte) - 118.0f) * 0.008547009f;
                    have = true;
                }
                // A value below the threshold, a voxel outside the map's box or one refused by the
                // cluster test falls through to the anatomy. Without a cluster test the threshold
                // alone decides.
                if (have && v >= in.threshMin && (!in.clusterTest || in.clusterTest->Passes(x, y, z, 0))) {
                    const auto& c = in.lut[static_cast<std::size_t>(SltOverlayEntry(in, v, stored, !floatMap, byte))];
                    t[0] = c[0];
                    t[1] = c[1];
                    t[2] = c[2];
                    // Overlay colours stay opaque even when the mesh is drawn transparent.
                    t[3] = 255;
                    continue;
                }
            }
            const std::uint8_t g = in.volume[voxel];
            if (g < 226) {
                t[0] = t[1] = t[2] = g;
            } else {
                // Values from 226 up are colour indices that repeat after 20 entries: 226 and 246
                // both give entry 0, and 255 gives entry 9.
                const auto& c = in.lut[static_cast<std::size_t>((g - 226) % 20)];
                t[0] = c[0];
                t[1] = c[1];
                t[2] = c[2];
            }
            // Dark voxels up to 10 become fully transparent, so the background around the head
            // does not hide what lies behind the slice.
            t[3] = g <= 10 ? 0 : alpha;
        }
    }
}

SlicePlaneQuad SlicePlaneCorners(int plane, int position, const float c[3], int side)
{
    // Corners are given relative to the centre c. Corner 1 lies at the far end of the texture's
    // column axis and corner 3 at the far end of its row axis, so this order has to match the
    // loops in BuildSliceTextureImage.
    const float P = static_cast<float>(position);
    // The side only turns the normal round; the corners keep their order. The other two normal
    // components stay zero from the initialisation of q.
    const float s = side == 0 ? 1.0f : -1.0f;
    SlicePlaneQuad q{};
    auto set = [&q](int k, float x, float y, float z) {
        q.corner[k][0] = x;
        q.corner[k][1] = y;
        q.corner[k][2] = z;
    };
    if (plane == 1) {
        set(0, -c[0], -c[1], P - c[2]);
        set(1, -c[0], 256 - c[1], P - c[2]);
        set(2, 256 - c[0], 256 - c[1], P - c[2]);
        set(3, 256 - c[0], -c[1], P - c[2]);
        q.normal[2] = s;
    } else if (plane == 2) {
        set(0, P - c[0], -c[1], -c[2]);
        set(1, P - c[0], -c[1], 256 - c[2]);
        set(2, P - c[0], 256 - c[1], 256 - c[2]);
        set(3, P - c[0], 256 - c[1], -c[2]);
        q.normal[0] = s;
    } else {
        set(0, -c[0], P - c[1], -c[2]);
        set(1, -c[0], P - c[1], 256 - c[2]);
        set(2, 256 - c[0], P - c[1], 256 - c[2]);
        set(3, 256 - c[0], P - c[1], -c[2]);
        q.normal[1] = s;
    }
    return q;
}

TextureSlicingValues TextureSlicingValuesOf(const SurfaceMesh& mesh, int technique)
{
    TextureSlicingValues v;
    v.sagittalOn = mesh.SagittalOn != 0;
    v.transversalOn = mesh.TransversalOn != 0;
    v.coronalOn = mesh.CoronalOn != 0;
    v.sagittalPosition = mesh.SagittalPosition;
    v.transversalPosition = mesh.TransversalPosition;
    v.coronalPosition = mesh.CoronalPosition;
    v.sagittalSide = mesh.SagittalSide;
    v.transversalSide = mesh.TransversalSide;
    v.coronalSide = mesh.CoronalSide;
    v.technique = technique;
    // Not read from the mesh: the values start out enabled, so applying them unedited switches
    // slicing on.
    v.enabled = true;
    v.cutSurf = false;
    return v;
}

void ApplyTextureSlicingValues(const TextureSlicingValues& v, SurfaceMesh& mesh, int& technique)
{
    // The on/off flags go back into the mesh as 1 or 0. cutSurf is not stored here, so a caller
    // who needs it must read it from v.
    mesh.SagittalOn = v.sagittalOn ? 1 : 0;
    mesh.TransversalOn = v.transversalOn ? 1 : 0;
    mesh.CoronalOn = v.coronalOn ? 1 : 0;
    mesh.SagittalPosition = v.sagittalPosition;
    mesh.TransversalPosition = v.transversalPosition;
    mesh.CoronalPosition = v.coronalPosition;
    mesh.SagittalSide = v.sagittalSide;
    mesh.TransversalSide = v.transversalSide;
    mesh.CoronalSide = v.coronalSide;
    technique = v.technique;
    mesh.SlicingOn = v.enabled ? 1 : 0;
}
