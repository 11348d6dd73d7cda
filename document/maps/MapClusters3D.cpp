#include "document/maps/MapClusters3D.h"

#include "document/maps/RegionGrowthLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>

namespace gy {

namespace {

using LabelVolume = LargeVector<std::uint8_t>;
using VoxelList = LargeVector<std::int32_t>;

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
growth::End GrowCluster(const Map3DSource& src, LabelVolume& label, int sx, int sy, int sz,
                        std::vector<growth::Voxel>& stack, VoxelList& voxels, std::size_t& count)
{
    const std::size_t dimX = static_cast<std::size_t>(src.dimX);
    const std::size_t dimXY = dimX * static_cast<std::size_t>(src.dimY);
    const int lo[3] = {1, 1, 1};
    const int hi[3] = {src.dimX - 1, src.dimY - 1, src.dimZ - 1};
    std::uint8_t* lab = label.data();
    lab[src.Index(sx, sy, sz)] = kInRegion;
    voxels.push_back(sx);
    voxels.push_back(sy);
    voxels.push_back(sz);
    count = 1;
    stack.clear();
    stack.push_back({sx, sy, sz});
    return growth::Run(stack, count, 0, lo, hi, dimX, dimXY, [&](int x, int y, int z, std::size_t i) {
        const std::uint8_t l = lab[i];
        if (l != kSeedAndEnter && l != kEnterOnly)
            return false;
        lab[i] = kInRegion;
        voxels.push_back(x);
        voxels.push_back(y);
        voxels.push_back(z);
        ++count;
        return true;
    });
}

void GrowAndKeep(const Map3DSource& src, LabelVolume& label, int x, int y, int z, int minSize,
                 MapClusterSet& out, std::vector<growth::Voxel>& stack);

// The scan: every seed in z, y, x order grows its cluster; a cluster of at
// least minSize voxels is kept.
void ScanClusters(const Map3DSource& src, LabelVolume& label, int minSize, MapClusterSet& out,
                  std::vector<growth::Voxel>& stack)
{
    const std::size_t dimX = static_cast<std::size_t>(src.dimX);
    const std::uint8_t* lab = label.data();
    for (int z = 0; z < src.dimZ; ++z)
        for (int y = 0; y < src.dimY; ++y) {
            const std::uint8_t* row = lab + src.Index(0, y, z);
            for (std::size_t x = 0; x < dimX; ++x) {
                // The next seed (most voxels are none: skipped eight at a time).
                while (x + 8 <= dimX) {
                    std::uint64_t word;
                    std::memcpy(&word, row + x, 8);
                    // A seed byte is 0 (or 3 in mask mode); the others are 1, 2, 10 or 226.
                    const std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
                    const std::uint64_t w3 = word ^ (ones * kSeedOnly);
                    if (((word - ones) & ~word & highs) != 0 || ((w3 - ones) & ~w3 & highs) != 0)
                        break;
                    x += 8;
                }
                if (x >= dimX)
                    break;
                if (row[x] != kSeedAndEnter && row[x] != kSeedOnly)
                    continue;
                GrowAndKeep(src, label, static_cast<int>(x), y, z, minSize, out, stack);
            }
        }
}

// Grows the cluster of one seed and keeps it when it is large enough.
void GrowAndKeep(const Map3DSource& src, LabelVolume& label, int x, int y, int z, int minSize,
             MapClusterSet& out, std::vector<growth::Voxel>& stack)
{
    const std::size_t first = out.voxels.size();
    // A seed without a neighbour to enter is a cluster of one voxel (most
    // clusters of a sparse map): no growth needed.
    const std::size_t at = src.Index(x, y, z);
    const std::size_t sy = static_cast<std::size_t>(src.dimX), sz = sy * static_cast<std::size_t>(src.dimY);
    const std::uint8_t* lab = label.data();
    auto open = [lab](std::size_t i) { return lab[i] == kSeedAndEnter || lab[i] == kEnterOnly; };
    const bool alone = !((x > 1 && open(at - 1)) || (x + 1 < src.dimX && open(at + 1)) ||
                         (y > 1 && open(at - sy)) || (y + 1 < src.dimY && open(at + sy)) ||
                         (z > 1 && open(at - sz)) || (z + 1 < src.dimZ && open(at + sz)));
    if (alone) {
        const bool keep = minSize <= 1;
        label[at] = keep ? kWritten : kExamined;
        if (keep) {
            out.voxels.push_back(x);
            out.voxels.push_back(y);
            out.voxels.push_back(z);
            out.counts.push_back(1);
        }
        return;
    }
    std::size_t count = 0;
    const growth::End end = GrowCluster(src, label, x, y, z, stack, out.voxels, count);
    const bool keep = count >= static_cast<std::size_t>(std::max(minSize, 0));
    const std::uint8_t final = keep ? kWritten : kExamined;
    for (std::size_t v = first; v < out.voxels.size(); v += 3)
        label[src.Index(out.voxels[v], out.voxels[v + 1], out.voxels[v + 2])] = final;
    if (!keep) {
        out.voxels.resize(first);
        return;
    }
    out.counts.push_back(static_cast<std::int32_t>(count));
    if (end == growth::End::Truncated)
        out.truncated.push_back(out.Clusters());
}

// The labels of a float map's voxels row by row (the same tests as
// Map3DSource::Passes and MapValueAtVoxel), every voxel written. Returns how
// many can be entered.
std::size_t LabelFloatMap(const Map3DSource& src, std::uint8_t* label)
{
    const float T = src.threshold;
    const bool pos = src.showPositive, neg = src.showNegative, lag = src.mapType == MapTypeLag;
    auto classify = [&](float v) -> std::uint8_t {
        if (lag)
            v -= std::trunc(v);
        const bool passPos = pos && v >= T, passNeg = neg && -v >= T;
        if (!passPos && !passNeg)
            return kExamined;
        const bool seed = v >= 0.0f ? passPos : passNeg;
        return seed ? kSeedAndEnter : kEnterOnly;
    };
    const std::uint8_t outside = classify(0.0f);  // voxels outside the map box have the value 0
    const MapBox& b = src.box;
    const std::size_t dimX = static_cast<std::size_t>(src.dimX);
    std::size_t candidates = 0;
    for (int z = 0; z < src.dimZ; ++z)
        for (int y = 0; y < src.dimY; ++y) {
            const std::size_t row = src.Index(0, y, z);
            const std::uint8_t* anat = src.anatomy + row;
            std::uint8_t* lab = label + row;
            // Coordinate 0 is never entered.
            if (y == 0 || z == 0) {
                std::memset(lab, kExamined, dimX);
                continue;
            }
            lab[0] = kExamined;
            const bool rowInBox = b.Valid() && y >= b.yStart && y <= b.yEnd && z >= b.zStart && z <= b.zEnd;
            const int x0 = rowInBox ? std::max(b.xStart, 1) : src.dimX;
            const int x1 = rowInBox ? std::min(b.xEnd, src.dimX - 1) : src.dimX - 1;
            for (int x = 1; x < src.dimX; ++x)
                if (x < x0 || x > x1)
                    lab[x] = (outside != kExamined && anat[x] != 255) ? outside : std::uint8_t(kExamined);
            if (outside != kExamined)
                for (int x = 1; x < src.dimX; ++x)
                    candidates += (x < x0 || x > x1) && lab[x] != kExamined;
            if (x0 > x1)
                continue;
            const float* mapRow = src.map3D + b.Index(b.xStart, y, z) - b.xStart;
            if (lag) {
                for (int x = x0; x <= x1; ++x) {
                    lab[x] = anat[x] != 255 ? classify(mapRow[x]) : std::uint8_t(kExamined);
                    candidates += lab[x] != kExamined;
                }
                continue;
            }
            // Without branches, so that the loop runs on vectors.
            std::size_t entered = 0;
            for (int x = x0; x <= x1; ++x) {
                const float v = mapRow[x];
                const bool passPos = pos & (v >= T), passNeg = neg & (-v >= T);
                const bool seed = v >= 0.0f ? passPos : passNeg;
                const bool enter = (passPos | passNeg) & (anat[x] != 255);
                lab[x] = enter ? (seed ? kSeedAndEnter : kEnterOnly) : kExamined;
                entered += enter;
            }
            candidates += entered;
        }
    return candidates;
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
    CMapClusterLabeller labeller;
    return labeller.Label(src, minClusterSize, intersection, out);
}

void CMapClusterLabeller::Release()
{
    for (auto* v : {&m_label, &m_mask}) {
        v->clear();
        v->shrink_to_fit();
    }
    m_stack.clear();
    m_stack.shrink_to_fit();
}

bool CMapClusterLabeller::Label(const Map3DSource& src, int minClusterSize, bool intersection, MapClusterSet& out)
{
    out.voxels.clear();
    out.counts.clear();
    out.truncated.clear();
    if (!src.HasMap() || !src.anatomy || src.dimX <= 0 || src.dimY <= 0 || src.dimZ <= 0)
        return true;
    const std::size_t n =
        static_cast<std::size_t>(src.dimX) * static_cast<std::size_t>(src.dimY) * static_cast<std::size_t>(src.dimZ);
    LabelVolume& label = m_label;
    LabelVolume& mask = m_mask;
    std::vector<growth::Voxel>& stack = m_stack;
    try {
        if (!intersection && src.map3D)
            label.resize(n);  // every voxel is written below
        else
            label.assign(n, kExamined);
        if (intersection)
            mask.assign(n, 0);
        stack.reserve(growth::kStackLimit + 6);
    } catch (const std::bad_alloc&) {
        Release();
        return false;
    }

    if (!intersection || !src.byteMap1 || !src.byteMap2) {
        // Seeds pass the threshold test; growths enter what passes the sign tests.
        std::size_t candidates = 0;
        if (src.map3D)
            candidates = LabelFloatMap(src, label.data());
        else {
            std::size_t i = 0;
            for (int z = 0; z < src.dimZ; ++z)
                for (int y = 0; y < src.dimY; ++y)
                    for (int x = 0; x < src.dimX; ++x, ++i) {
                        if (!Enterable(src, x, y, z, i) || !src.Passes(x, y, z))
                            continue;
                        label[i] = MapValueAtVoxel(src, x, y, z) ? kSeedAndEnter : kEnterOnly;
                        ++candidates;
                    }
        }
        try {
            out.voxels.reserve(3 * candidates);
        } catch (const std::bad_alloc&) {
            // the list grows as it goes
        }
        ScanClusters(src, label, minClusterSize, out, stack);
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
    ScanClusters(src, label, 0, out, stack);
    return true;
}

}  // namespace gy
