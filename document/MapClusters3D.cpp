#include "document/MapClusters3D.h"

#include "document/RegionGrowthLoop.h"

#include <algorithm>
#include <new>
#include <numeric>

namespace gy {

namespace {

// Labels of the scan, one byte per anatomical voxel.
enum : std::uint8_t {
    kSeedAndEnter = 0,  // passes the threshold test: seeds a cluster and can be entered
    kInRegion = 1,      // in the region being grown
    kEnterOnly = 2,     // can be entered by a growth but seeds none
    kSeedOnly = 3,      // seeds a cluster but no growth enters it (mask mode, high threshold)
    kExamined = 10,     // in no written cluster
    kWritten = 226,     // in a written cluster
};

// Whether a growth can ever enter the voxel for its position and anatomy.
inline bool Enterable(const Map3DSource& src, int x, int y, int z, std::size_t i)
{
    return x >= 1 && y >= 1 && z >= 1 && src.anatomy[i] != 255;
}

// Grows the cluster of the seed through voxels labelled kSeedAndEnter or
// kEnterOnly, appending its voxels to out.voxels. Returns the end of the growth.
growth::End GrowCluster(const Map3DSource& src, std::vector<std::uint8_t>& label, int sx, int sy, int sz,
                        std::vector<growth::Voxel>& stack, std::vector<std::int32_t>& voxels, std::size_t& count)
{
    const std::size_t dimX = static_cast<std::size_t>(src.dimX);
    const std::size_t dimXY = dimX * static_cast<std::size_t>(src.dimY);
    const int lo[3] = {1, 1, 1};
    const int hi[3] = {src.dimX - 1, src.dimY - 1, src.dimZ - 1};
    std::uint8_t* lab = label.data();
    lab[src.Index(sx, sy, sz)] = kInRegion;
    voxels.insert(voxels.end(), {sx, sy, sz});
    count = 1;
    stack.clear();
    stack.push_back({sx, sy, sz});
    return growth::Run(stack, count, 0, lo, hi, dimX, dimXY, [&](int x, int y, int z, std::size_t i) {
        const std::uint8_t l = lab[i];
        if (l != kSeedAndEnter && l != kEnterOnly)
            return false;
        lab[i] = kInRegion;
        voxels.insert(voxels.end(), {x, y, z});
        ++count;
        return true;
    });
}

// The scan: every seed in z, y, x order grows its cluster; a cluster of at
// least minSize voxels is kept.
void ScanClusters(const Map3DSource& src, std::vector<std::uint8_t>& label, int minSize, MapClusterSet& out)
{
    std::vector<growth::Voxel> stack;
    stack.reserve(growth::kStackLimit + 6);
    std::size_t i = 0;
    for (int z = 0; z < src.dimZ; ++z)
        for (int y = 0; y < src.dimY; ++y)
            for (int x = 0; x < src.dimX; ++x, ++i) {
                if (label[i] != kSeedAndEnter && label[i] != kSeedOnly)
                    continue;
                const std::size_t first = out.voxels.size();
                std::size_t n = 0;
                const growth::End end = GrowCluster(src, label, x, y, z, stack, out.voxels, n);
                const bool keep = n >= static_cast<std::size_t>(std::max(minSize, 0));
                const std::uint8_t final = keep ? kWritten : kExamined;
                for (std::size_t v = first; v < out.voxels.size(); v += 3)
                    label[src.Index(out.voxels[v], out.voxels[v + 1], out.voxels[v + 2])] = final;
                if (!keep) {
                    out.voxels.resize(first);
                    continue;
                }
                out.counts.push_back(static_cast<std::int32_t>(n));
                if (end == growth::End::Truncated)
                    out.truncated.push_back(out.Clusters());
            }
}

}  // namespace

std::size_t MapClusterSet::FirstVoxel(int k) const
{
    std::size_t first = 0;
    for (int c = 0; c < k && c < Clusters(); ++c)
        first += static_cast<std::size_t>(counts[static_cast<std::size_t>(c)]);
    return first;
}

bool LabelMapClusters3D(const Map3DSource& src, int minClusterSize, bool intersection, MapClusterSet& out)
{
    out = MapClusterSet{};
    if (!src.HasMap() || !src.anatomy || src.dimX <= 0 || src.dimY <= 0 || src.dimZ <= 0)
        return true;
    const std::size_t n =
        static_cast<std::size_t>(src.dimX) * static_cast<std::size_t>(src.dimY) * static_cast<std::size_t>(src.dimZ);
    std::vector<std::uint8_t> label;
    std::vector<std::uint8_t> mask;
    try {
        label.assign(n, kExamined);
        if (intersection)
            mask.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }

    if (!intersection || !src.byteMap1 || !src.byteMap2) {
        // Seeds pass the threshold test; growths enter what passes the sign tests.
        std::size_t i = 0;
        for (int z = 0; z < src.dimZ; ++z)
            for (int y = 0; y < src.dimY; ++y)
                for (int x = 0; x < src.dimX; ++x, ++i) {
                    if (!Enterable(src, x, y, z, i) || !src.Passes(x, y, z))
                        continue;
                    label[i] = MapValueAtVoxel(src, x, y, z) ? kSeedAndEnter : kEnterOnly;
                }
        ScanClusters(src, label, minClusterSize, out);
        return true;
    }

    // Intersection mode: the mask of voxels whose region is large enough in
    // each byte map alone.
    Map3DSource first = src, second = src;
    first.showByteMap1 = true;
    first.showByteMap2 = false;
    second.showByteMap1 = false;
    second.showByteMap2 = true;
    first.intersectionMask = second.intersectionMask = nullptr;
    CMap3DClusterSizes sizes;
    std::size_t i = 0;
    for (int z = 0; z < src.dimZ; ++z)
        for (int y = 0; y < src.dimY; ++y)
            for (int x = 0; x < src.dimX; ++x, ++i) {
                if (!MapValueAtVoxel(src, x, y, z))
                    continue;
                if (sizes.Passes(first, x, y, z, minClusterSize) && sizes.Passes(second, x, y, z, minClusterSize))
                    mask[i] = 226;
            }
    // The mask's regions, of any size.
    Map3DSource masked = src;
    masked.map3D = nullptr;
    masked.intersectionMask = mask.data();
    i = 0;
    for (int z = 0; z < src.dimZ; ++z)
        for (int y = 0; y < src.dimY; ++y)
            for (int x = 0; x < src.dimX; ++x, ++i) {
                label[i] = kExamined;
                if (mask[i] < 226 || !Enterable(src, x, y, z, i))
                    continue;
                label[i] = masked.Passes(x, y, z) ? kSeedAndEnter : kSeedOnly;
            }
    ScanClusters(src, label, 0, out);
    return true;
}

}  // namespace gy
