#include "document/maps/RegionGrowing3D.h"

#include "document/maps/ClusterLabelling.h"
#include "document/maps/RegionGrowthLoop.h"

#include "app/core/WorkerPool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gy {

bool Map3DSource::Passes(int x, int y, int z) const
{
    if (map3D) {
        float v = box.Contains(x, y, z) ? map3D[box.Index(x, y, z)] : 0.0f;
        if (mapType == MapTypeLag)
            v -= std::trunc(v);
        return (showPositive && v >= threshold) || (showNegative && -v >= threshold);
    }
    if (!byteMap1)
        return false;
    const std::size_t i = Index(x, y, z);
    std::uint8_t p;
    if (intersectionMask)
        p = intersectionMask[i] >= 226 ? 225 : 0;
    else if (showByteMap1 && showByteMap2 && byteMap2)
        p = byteMapsByMinimum ? std::min(byteMap1[i], byteMap2[i]) : std::max(byteMap1[i], byteMap2[i]);
    else if (showByteMap1)
        p = byteMap1[i];
    else if (showByteMap2 && byteMap2)
        p = byteMap2[i];
    else
        return false;
    if (!MapByteHasValue(p))
        return false;
    const float v = DecodeMapByte(p);
    return (showPositive && v >= threshold) || (showNegative && -v >= threshold);
}

namespace {

// The value a voxel's threshold test reads (see MapValueAtVoxel); false when
// there is none (no byte map shown, a byte without a value).
bool VoxelMapValue(const Map3DSource& src, int x, int y, int z, float& v, bool& fromFloatMap)
{
    fromFloatMap = src.map3D != nullptr;
    if (src.map3D) {
        v = src.box.Contains(x, y, z) ? src.map3D[src.box.Index(x, y, z)] : 0.0f;
        if (src.mapType == MapTypeLag)
            v -= std::trunc(v);
        return true;
    }
    const std::size_t i = src.Index(x, y, z);
    std::uint8_t p;
    if (src.intersectionMask)
        p = src.intersectionMask[i] >= 226 ? 225 : 0;
    else if (src.showByteMap1 && src.showByteMap2 && src.byteMap2)
        p = src.byteMapsByMinimum ? std::min(src.byteMap1[i], src.byteMap2[i])
                                  : std::max(src.byteMap1[i], src.byteMap2[i]);
    else if (src.showByteMap1)
        p = src.byteMap1[i];
    else if (src.showByteMap2 && src.byteMap2)
        p = src.byteMap2[i];
    else
        return false;
    if (!MapByteHasValue(p))
        return false;
    v = DecodeMapByte(p);
    return true;
}

// Growth bounds: coordinates 1 .. size - 1, or the growth box around the seed.
void GrowthBounds(const Map3DSource& src, int sx, int sy, int sz, const GrowthRequest& r, int lo[3], int hi[3])
{
    lo[0] = lo[1] = lo[2] = 1;
    hi[0] = src.dimX - 1;
    hi[1] = src.dimY - 1;
    hi[2] = src.dimZ - 1;
    if (!r.limitToBox)
        return;
    const int seed[3] = {sx, sy, sz};
    const int ext[3] = {std::max(0, r.extent.x), std::max(0, r.extent.y), std::max(0, r.extent.z)};
    for (int a = 0; a < 3; ++a) {
        lo[a] = std::max(1, seed[a] - ext[a] / 2);
        hi[a] = std::min(hi[a], seed[a] + ext[a] / 2 + ext[a] % 2);
    }
}

}  // namespace

bool MapValueAtVoxel(const Map3DSource& src, int x, int y, int z, float* pValue)
{
    if (!src.HasMap() || x < 0 || y < 0 || z < 0 || x >= src.dimX || y >= src.dimY || z >= src.dimZ)
        return false;
    float v = 0.0f;
    bool fromFloatMap = false;
    if (!VoxelMapValue(src, x, y, z, v, fromFloatMap))
        return false;
    if (v >= 0.0f) {
        if (!src.showPositive)
            return false;
        if (pValue)
            *pValue = v;
        return v >= src.threshold;
    }
    // Negative values of the byte maps never pass this test.
    if (!src.showNegative || !fromFloatMap)
        return false;
    if (pValue)
        *pValue = v;
    return -v >= src.threshold;
}

GrowthResult CRegionGrower::Grow(const Map3DSource& src, int sx, int sy, int sz, const GrowthRequest& request,
                                 const std::vector<StoredVoxels>* walls)
{
    GrowthResult result;
    m_list.clear();
    m_stack.clear();
    m_nWalls = 0;
    if (!src.HasMap() || !src.anatomy || src.dimX <= 0 || src.dimY <= 0 || src.dimZ <= 0)
        return result;
    if (sx < 0 || sy < 0 || sz < 0 || sx >= src.dimX || sy >= src.dimY || sz >= src.dimZ)
        return result;
    const std::size_t dimX = static_cast<std::size_t>(src.dimX);
    const std::size_t dimXY = dimX * static_cast<std::size_t>(src.dimY);
    const std::size_t voxels = dimXY * static_cast<std::size_t>(src.dimZ);
    try {
        if (m_visited.size() != voxels) {
            m_visited.clear();
            m_visited.shrink_to_fit();
            m_visited.assign(voxels, 0);
        }
        // Each voxel enters the list and the stack at most once: a small map
        // needs no room for the largest growth.
        m_stack.reserve(std::min(growth::kStackLimit, voxels) + 6);
        m_list.reserve(4 * (std::min(growth::kListLimit, voxels) + 6));
    } catch (const std::bad_alloc&) {
        Release();
        result.outOfMemory = true;
        return result;
    }

    auto place = [&](int x, int y, int z, std::size_t i) {
        m_visited[i] = 1;
        m_list.insert(m_list.end(), {x, y, z, static_cast<std::int32_t>(src.anatomy[i])});
    };
    auto clearMarks = [&] {
        for (std::size_t k = 0; k < m_list.size(); k += 4)
            m_visited[src.Index(m_list[k], m_list[k + 1], m_list[k + 2])] = 0;
    };

    // The walled-off voxels go into the list first.
    if (walls) {
        for (const StoredVoxels& run : *walls) {
            for (std::size_t v = 0; run.quads && v < run.count; ++v) {
                const std::uint32_t* q = run.quads + 4 * v;
                if (q[0] >= dimX || q[1] >= static_cast<std::uint32_t>(src.dimY) ||
                    q[2] >= static_cast<std::uint32_t>(src.dimZ))
                    continue;
                const int x = static_cast<int>(q[0]), y = static_cast<int>(q[1]), z = static_cast<int>(q[2]);
                if (x == sx && y == sy && z == sz) {
                    clearMarks();
                    m_list.clear();
                    result.seedWalled = true;
                    return result;
                }
                const std::size_t i = src.Index(x, y, z);
                if (!m_visited[i])
                    place(x, y, z, i);
            }
        }
        m_nWalls = m_list.size() / 4;
    }

    int lo[3], hi[3];
    GrowthBounds(src, sx, sy, sz, request, lo, hi);
    place(sx, sy, sz, src.Index(sx, sy, sz));
    m_stack.push_back({sx, sy, sz});
    const bool testOnly = !request.store && !request.limitToBox;
    const std::size_t minSize = static_cast<std::size_t>(std::max(request.minClusterSize, 0));
    std::size_t listSize = m_list.size() / 4;
    const std::uint8_t* anatomy = src.anatomy;
    const growth::End end = growth::Run(m_stack, listSize, testOnly ? std::max<std::size_t>(minSize, 1) : 0, lo,
                                        hi, dimX, dimXY, [&](int x, int y, int z, std::size_t i) {
                                            if (m_visited[i] || anatomy[i] == 255 || !src.Passes(x, y, z))
                                                return false;
                                            place(x, y, z, i);
                                            ++listSize;
                                            return true;
                                        });
    clearMarks();
    m_stack.clear();
    result.truncated = end == growth::End::Truncated;
    result.grown = request.store || listSize >= minSize;
    return result;
}

void CRegionGrower::Release()
{
    m_visited.clear();
    m_visited.shrink_to_fit();
    m_stack.clear();
    m_stack.shrink_to_fit();
    m_list.clear();
    m_list.shrink_to_fit();
    m_nWalls = 0;
}

bool GrowRegion3DFromSeed(const Map3DSource& src, int x, int y, int z, bool bStore, bool bLimitToBox,
                          const GrowthBoxExtent& extent, int minClusterSize, std::vector<std::int32_t>* region,
                          bool* truncated)
{
    CRegionGrower grower;
    GrowthRequest r;
    r.store = bStore;
    r.limitToBox = bLimitToBox;
    r.extent = extent;
    r.minClusterSize = minClusterSize;
    const GrowthResult g = grower.Grow(src, x, y, z, r);
    if (region)
        region->assign(grower.List().begin(), grower.List().end());
    if (truncated)
        *truncated = g.truncated;
    return g.grown;
}

int ChooseClusterSlot(int& storedClusters, int& currentCluster, bool append)
{
    storedClusters = std::clamp(storedClusters, 0, kClusterSlots);
    int slot;
    if (storedClusters == 0) {
        slot = 0;
        storedClusters = 1;
    } else if (append && storedClusters < kClusterSlots) {
        slot = storedClusters++;
    } else {
        slot = std::clamp(currentCluster, 0, storedClusters - 1);
    }
    currentCluster = slot;
    return slot;
}

void StoreClusterVoxels(std::vector<std::vector<std::uint32_t>>& slots, std::vector<int>& sizes, int slot,
                        const std::int32_t* quads, std::size_t count)
{
    if (slots.size() < static_cast<std::size_t>(kClusterSlots))
        slots.resize(kClusterSlots);
    if (sizes.size() < static_cast<std::size_t>(kClusterSlots))
        sizes.resize(kClusterSlots, 0);
    if (slot < 0 || slot >= kClusterSlots)
        return;
    auto& voxels = slots[static_cast<std::size_t>(slot)];
    if (voxels.size() < 4 * count)
        voxels.resize(4 * count);
    for (std::size_t i = 0; i < 4 * count; ++i)
        voxels[i] = static_cast<std::uint32_t>(quads[i]);
    sizes[static_cast<std::size_t>(slot)] = static_cast<int>(count);
}

// ---- CMap3DClusterSizes -------------------------------------------------------

bool CMap3DClusterSizes::Key::operator==(const Key& o) const
{
    return anatomy == o.anatomy && dimX == o.dimX && dimY == o.dimY && dimZ == o.dimZ && map3D == o.map3D &&
           box.xStart == o.box.xStart && box.xEnd == o.box.xEnd && box.yStart == o.box.yStart &&
           box.yEnd == o.box.yEnd && box.zStart == o.box.zStart && box.zEnd == o.box.zEnd &&
           mapType == o.mapType && byteMap1 == o.byteMap1 && byteMap2 == o.byteMap2 &&
           intersectionMask == o.intersectionMask && show1 == o.show1 &&
           show2 == o.show2 && byMinimum == o.byMinimum && threshold == o.threshold && pos == o.pos &&
           neg == o.neg;
}

CMap3DClusterSizes::Key CMap3DClusterSizes::MakeKey(const Map3DSource& s)
{
    Key k{};
    k.anatomy = s.anatomy;
    k.dimX = s.dimX;
    k.dimY = s.dimY;
    k.dimZ = s.dimZ;
    k.map3D = s.map3D;
    if (s.map3D) {
        k.box = s.box;
        k.mapType = s.mapType == MapTypeLag ? MapTypeLag : 0;
    } else {
        k.box = MapBox{};
        k.mapType = 0;
        k.byteMap1 = s.byteMap1;
        k.byteMap2 = s.byteMap2;
        k.intersectionMask = s.intersectionMask;
        k.show1 = s.showByteMap1;
        k.show2 = s.showByteMap2;
        k.byMinimum = s.byteMapsByMinimum;
    }
    k.threshold = s.threshold;
    k.pos = s.showPositive;
    k.neg = s.showNegative;
    return k;
}

bool CMap3DClusterSizes::MakeDomain(const Map3DSource& src, Domain& d)
{
    d = Domain{};
    if (!src.HasMap() || !src.anatomy || src.dimX < 2 || src.dimY < 2 || src.dimZ < 2)
        return false;
    // Where voxels can take part: coordinates 1 .. size - 1, narrowed to the
    // map box when voxels outside it (value 0) cannot pass.
    int lo[3] = {1, 1, 1};
    int hi[3] = {src.dimX - 1, src.dimY - 1, src.dimZ - 1};
    const bool zeroPasses = (src.showPositive || src.showNegative) && src.threshold <= 0.0f;
    if (src.map3D && !zeroPasses) {
        lo[0] = std::max(lo[0], src.box.xStart);
        hi[0] = std::min(hi[0], src.box.xEnd);
        lo[1] = std::max(lo[1], src.box.yStart);
        hi[1] = std::min(hi[1], src.box.yEnd);
        lo[2] = std::max(lo[2], src.box.zStart);
        hi[2] = std::min(hi[2], src.box.zEnd);
    }
    if (lo[0] > hi[0] || lo[1] > hi[1] || lo[2] > hi[2])
        return false;
    d.x0 = lo[0];
    d.y0 = lo[1];
    d.z0 = lo[2];
    d.nx = hi[0] - lo[0] + 1;
    d.ny = hi[1] - lo[1] + 1;
    d.nz = hi[2] - lo[2] + 1;
    return true;
}

void CMap3DClusterSizes::Invalidate()
{
    for (auto& e : m_entries) {
        e.valid = false;
        e.labels.clear();
        e.labels.shrink_to_fit();
        e.sizes.clear();
    }
    for (auto& v : m_verdicts) {
        v.valid = false;
        v.words.clear();
        v.words.shrink_to_fit();
        for (auto& plane : v.planes)
            plane = PlaneVerdicts{};
    }
    for (auto& t : m_planeTables) {
        t.valid = false;
        t.words.clear();
        t.words.shrink_to_fit();
    }
}

std::int32_t CMap3DClusterSizes::Entry::LabelAt(int x, int y, int z) const
{
    if (!domain.Contains(x, y, z))
        return 0;
    return labels[domain.Index(x, y, z)];
}

CMap3DClusterSizes::Entry& CMap3DClusterSizes::Ensure(const Map3DSource& src)
{
    const Key key = MakeKey(src);
    ++m_nUse;
    for (auto& e : m_entries) {
        if (e.valid && e.key == key) {
            e.lastUse = m_nUse;
            return e;
        }
    }
    Entry* victim = &m_entries[0];
    for (auto& e : m_entries) {
        if (!e.valid) {
            victim = &e;
            break;
        }
        if (e.lastUse < victim->lastUse)
            victim = &e;
    }
    victim->key = key;
    victim->valid = true;
    victim->lastUse = m_nUse;
    Compute(*victim, src);
    return *victim;
}

void CMap3DClusterSizes::Compute(Entry& e, const Map3DSource& src)
{
    ++m_nComputations;
    e.labels.clear();
    e.sizes.assign(1, 0);
    if (!MakeDomain(src, e.domain))
        return;
    const Domain& d = e.domain;
    std::vector<std::uint8_t> mask(d.Size());
    std::size_t i = 0;
    const bool lag = src.mapType == MapTypeLag;
    const float T = src.threshold;
    for (int z = d.z0; z < d.z0 + d.nz; ++z)
        for (int y = d.y0; y < d.y0 + d.ny; ++y) {
            const std::uint8_t* anat = src.anatomy + src.Index(0, y, z);
            const bool rowInBox = src.map3D && src.box.Contains(src.box.xStart, y, z);
            const float* mapRow = rowInBox ? src.map3D + src.box.Index(src.box.xStart, y, z) : nullptr;
            for (int x = d.x0; x < d.x0 + d.nx; ++x, ++i) {
                bool pass;
                if (src.map3D) {
                    float v = (mapRow && x >= src.box.xStart && x <= src.box.xEnd) ? mapRow[x - src.box.xStart] : 0.0f;
                    if (lag)
                        v -= std::trunc(v);
                    pass = (src.showPositive && v >= T) || (src.showNegative && -v >= T);
                } else {
                    pass = src.Passes(x, y, z);
                }
                mask[i] = (pass && anat[x] != 255) ? 1 : 0;
            }
        }
    e.labels.resize(d.Size());
    LabelClusters3D(mask.data(), d.nx, d.ny, d.nz, e.labels.data(), &e.sizes);
}

std::int64_t CMap3DClusterSizes::RegionSize(const Map3DSource& src, int x, int y, int z)
{
    if (!src.HasMap() || !src.anatomy || x < 0 || y < 0 || z < 0 || x >= src.dimX || y >= src.dimY ||
        z >= src.dimZ)
        return 0;
    const Entry& e = Ensure(src);
    const std::int32_t own = e.LabelAt(x, y, z);
    if (own != 0)
        return e.sizes[static_cast<std::size_t>(own)];
    // A seed that cannot itself be entered: the seed plus the regions of its
    // enterable face neighbours.
    std::array<std::int32_t, 6> seen{};
    int nSeen = 0;
    std::int64_t total = 1;
    const int nb[6][3] = {{x - 1, y, z}, {x + 1, y, z}, {x, y - 1, z}, {x, y + 1, z}, {x, y, z - 1}, {x, y, z + 1}};
    for (const auto& p : nb) {
        const std::int32_t l = e.LabelAt(p[0], p[1], p[2]);
        if (l == 0 || std::find(seen.begin(), seen.begin() + nSeen, l) != seen.begin() + nSeen)
            continue;
        seen[static_cast<std::size_t>(nSeen++)] = l;
        total += e.sizes[static_cast<std::size_t>(l)];
    }
    return total;
}

// ---- The cluster-size test ------------------------------------------------------

namespace {

// What a verdict table knows of a voxel of its domain in the current setting
// (once the voxel's word is filled): whether it can be entered (the enterable
// bit, 4 here) and its state (the low and high bits, 1 and 2 here).
enum : std::uint8_t {
    kClosed = 0,        // not enterable; its own verdict as a seed is open
    kClosedLarge = 1,   // not enterable; as a seed it passes
    kClosedSmall = 2,   // not enterable; as a seed it fails
    kMember = 4,        // enterable; its region's verdict is open
    kLarge = 5,         // enterable; its region holds at least the minimum
    kSmall = 6,         // enterable; its region is smaller than the minimum
    kVisiting = 7,      // in the region being explored
};
// A word of a verdict table holds 32 neighbouring voxels of a domain row.
constexpr int kWordBits = 32;

}  // namespace

CMap3DClusterSizes::VerdictEntry& CMap3DClusterSizes::EnsureVerdicts(const Map3DSource& src, int minSize)
{
    const Key key = MakeKey(src);
    ++m_nUse;
    for (auto& e : m_verdicts) {
        if (e.valid && e.minSize == minSize && e.key == key) {
            e.lastUse = m_nUse;
            return e;
        }
    }
    VerdictEntry* victim = &m_verdicts[0];
    for (auto& e : m_verdicts) {
        if (!e.valid) {
            victim = &e;
            break;
        }
        if (e.lastUse < victim->lastUse)
            victim = &e;
    }
    ++m_nVerdictTables;
    victim->key = key;
    victim->minSize = minSize;
    victim->valid = true;
    victim->lastUse = m_nUse;
    MakeDomain(src, victim->domain);
    const Domain& d = victim->domain;
    victim->rowWords = (static_cast<std::size_t>(d.nx) + kWordBits - 1) / kWordBits;
    NewEpoch(*victim, victim->rowWords * static_cast<std::size_t>(d.ny) * static_cast<std::size_t>(d.nz));
    for (auto& plane : victim->planes)
        plane.coordinate = -1;
    return *victim;
}

void CMap3DClusterSizes::NewEpoch(VerdictEntry& e, std::size_t nWords)
{
    // A new setting: the words of an earlier one read as unfilled by their
    // epoch, so only what the search reaches is filled anew. A table of
    // another size is made anew: a large block (large pages, or a block of
    // that size given back lately), so that clearing it does not take a page
    // fault per 4 kB.
    if (e.words.size() != nWords) {
        LargeVector<VerdictWord>().swap(e.words);
        e.words.assign(nWords, VerdictWord{});
        e.epoch = 0;
    }
    if (++e.epoch == 0) {  // every epoch used: start over
        std::fill(e.words.begin(), e.words.end(), VerdictWord{});
        e.epoch = 1;
    }
}

namespace {

// Whether voxels of a verdict domain can be entered (not a colour label, and
// the map value passes): the float map's threshold test of
// Map3DSource::Passes, made inline for a run of voxels of a row.
template <bool kLag>
struct FloatMapEntryTest {
    const std::uint8_t* anatomy = nullptr;
    std::size_t anatomyRow = 0, anatomyPlane = 0;
    const float* map = nullptr;
    MapBox box;
    std::size_t mapRow = 0, mapPlane = 0;
    bool domainInBox = false;  // every voxel of the domain lies in the map box
    float threshold = 0.0f;
    bool positive = false, negative = false;

    FloatMapEntryTest(const Map3DSource& src, bool inBox)
        : anatomy(src.anatomy), anatomyRow(static_cast<std::size_t>(src.dimX)),
          anatomyPlane(static_cast<std::size_t>(src.dimX) * static_cast<std::size_t>(src.dimY)), map(src.map3D),
          box(src.box), mapRow(static_cast<std::size_t>(src.box.Width())),
          mapPlane(static_cast<std::size_t>(src.box.Width()) * static_cast<std::size_t>(src.box.Height())),
          domainInBox(inBox), threshold(src.threshold), positive(src.showPositive), negative(src.showNegative)
    {
    }
    bool Passes(float v) const
    {
        if (kLag)
            v -= std::trunc(v);
        return (positive && v >= threshold) || (negative && -v >= threshold);
    }
#if defined(__SSE2__)
    // Run of a whole word of 32 voxels inside the map box, four values and
    // sixteen anatomical bytes at a time.
    std::uint32_t WholeWord(const float* v, const std::uint8_t* anat) const
    {
        const __m128 t = _mm_set1_ps(threshold);
        const __m128 minusT = _mm_set1_ps(-threshold);
        const __m128 pos = _mm_castsi128_ps(_mm_set1_epi32(positive ? -1 : 0));
        const __m128 neg = _mm_castsi128_ps(_mm_set1_epi32(negative ? -1 : 0));
        std::uint32_t pass = 0;
        for (int i = 0; i < kWordBits; i += 4) {
            const __m128 x = _mm_loadu_ps(v + i);
            const __m128 m = _mm_or_ps(_mm_and_ps(pos, _mm_cmpge_ps(x, t)), _mm_and_ps(neg, _mm_cmple_ps(x, minusT)));
            pass |= static_cast<std::uint32_t>(_mm_movemask_ps(m)) << i;
        }
        const __m128i label = _mm_set1_epi8(static_cast<char>(255));
        const auto lo = static_cast<std::uint32_t>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(anat)), label)));
        const auto hi = static_cast<std::uint32_t>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(anat + 16)), label)));
        return pass & ~(lo | (hi << 16));
    }
#endif
    // Bit i: whether voxel (x + i, y, z) can be entered, for i < count (at
    // most 32).
    std::uint32_t Run(int x, int y, int z, int count) const
    {
        const std::uint8_t* anat =
            anatomy + static_cast<std::size_t>(z) * anatomyPlane + static_cast<std::size_t>(y) * anatomyRow;
        const bool rowInBox =
            domainInBox || (y >= box.yStart && y <= box.yEnd && z >= box.zStart && z <= box.zEnd);
        std::uint32_t bits = 0;
        if (!rowInBox) {
            const bool zeroPasses = Passes(0.0f);
            for (int i = 0; i < count; ++i)
                bits |= static_cast<std::uint32_t>(zeroPasses && anat[x + i] != 255) << i;
            return bits;
        }
        const float* row = map + static_cast<std::size_t>(z - box.zStart) * mapPlane +
                           static_cast<std::size_t>(y - box.yStart) * mapRow;
        if (domainInBox) {
            const float* v = row + (x - box.xStart);
#if defined(__SSE2__)
            if (!kLag && count == kWordBits)
                return WholeWord(v, anat + x);
#endif
            for (int i = 0; i < count; ++i)
                bits |= static_cast<std::uint32_t>(Passes(v[i]) && anat[x + i] != 255) << i;
            return bits;
        }
        for (int i = 0; i < count; ++i) {
            const int xi = x + i;
            const float v = (xi >= box.xStart && xi <= box.xEnd) ? row[xi - box.xStart] : 0.0f;
            bits |= static_cast<std::uint32_t>(Passes(v) && anat[xi] != 255) << i;
        }
        return bits;
    }
};

// The same test for the byte maps and the mask.
struct SourceEntryTest {
    const Map3DSource& src;
    std::uint32_t Run(int x, int y, int z, int count) const
    {
        std::uint32_t bits = 0;
        for (int i = 0; i < count; ++i)
            bits |= static_cast<std::uint32_t>(src.anatomy[src.Index(x + i, y, z)] != 255 && src.Passes(x + i, y, z))
                    << i;
        return bits;
    }
};

// Domain coordinates packed into one word, for the queue of the search.
constexpr int kPackBits = 21;
constexpr std::size_t kPackMask = (std::size_t(1) << kPackBits) - 1;

inline std::size_t PackVoxel(int x, int y, int z)
{
    return static_cast<std::size_t>(x) | (static_cast<std::size_t>(y) << kPackBits) |
           (static_cast<std::size_t>(z) << (2 * kPackBits));
}

// A voxel's place in a verdict table: its word and its bit there.
struct WordBit {
    std::size_t word;
    std::uint32_t bit;
};

// The verdict of the voxel (x, y, z) from a table `e` (a VerdictEntry) of the
// current setting, exploring what it does not know yet; `members` is the
// queue of the search, `enterable` the voxel test.
//
// A region is explored from the voxel breadth first until it holds the
// minimum or meets a region known to be large (then it is large), or is found
// whole (then it is small); every voxel met keeps the verdict. Breadth first,
// so that what it marks lies around the voxel, where the next questions of a
// plane are. The table holds a bit per voxel and state, 32 voxels of a row in
// one word, so that the search's looks stay within a few megabytes; a word is
// filled from the map when the search first reaches it in the setting.
template <class Table, class Test>
bool SearchClusterVerdict(Table& e, std::vector<std::size_t>& members, const Test& enterable, int x, int y, int z)
{
    const auto& d = e.domain;
    auto* const words = e.words.data();
    const std::uint32_t epoch = e.epoch;
    const std::size_t k = static_cast<std::size_t>(e.minSize);
    const std::size_t rowWords = e.rowWords;
    const std::size_t planeWords = rowWords * static_cast<std::size_t>(d.ny);
    auto at = [&](int lx, int ly, int lz) {
        return WordBit{static_cast<std::size_t>(lz) * planeWords + static_cast<std::size_t>(ly) * rowWords +
                           static_cast<std::size_t>(lx / kWordBits),
                       std::uint32_t(1) << (lx % kWordBits)};
    };
    // The state of the domain voxel at local (lx, ly, lz) in this setting, its
    // word filled first when an earlier setting wrote it.
    auto look = [&](WordBit a, int lx, int ly, int lz) -> std::uint8_t {
        auto& w = words[a.word];
        if (w.epoch != epoch) {
            const int first = lx - lx % kWordBits;
            w.enterable = enterable.Run(d.x0 + first, d.y0 + ly, d.z0 + lz, std::min(kWordBits, d.nx - first));
            w.low = w.high = 0;
            w.epoch = epoch;
        }
        return static_cast<std::uint8_t>(((w.enterable & a.bit) ? 4 : 0) | ((w.low & a.bit) ? 1 : 0) |
                                         ((w.high & a.bit) ? 2 : 0));
    };
    // Sets the state bits of a voxel whose word is filled (its enterable bit stays).
    auto set = [&](WordBit a, std::uint8_t st) {
        auto& w = words[a.word];
        w.low = (st & 1) ? (w.low | a.bit) : (w.low & ~a.bit);
        w.high = (st & 2) ? (w.high | a.bit) : (w.high & ~a.bit);
    };
    auto atPacked = [&](std::size_t p) {
        return at(static_cast<int>(p & kPackMask), static_cast<int>((p >> kPackBits) & kPackMask),
                  static_cast<int>(p >> (2 * kPackBits)));
    };
    // Explores the region of the enterable domain voxel at local (lx, ly, lz)
    // (open or small): true when it is large; else `count` is its size. Its
    // voxels are appended to `members` and marked as visiting.
    auto explore = [&](int lx0, int ly0, int lz0, std::size_t& count) {
        const std::size_t first = members.size();
        set(at(lx0, ly0, lz0), kVisiting);
        members.push_back(PackVoxel(lx0, ly0, lz0));
        count = 1;
        if (count >= k)
            return true;
        for (std::size_t head = first; head < members.size(); ++head) {
            const std::size_t p = members[head];
            const int lx = static_cast<int>(p & kPackMask);
            const int ly = static_cast<int>((p >> kPackBits) & kPackMask);
            const int lz = static_cast<int>(p >> (2 * kPackBits));
            const struct {
                bool ok;
                int x, y, z;
            } nb[6] = {{lx > 0, lx - 1, ly, lz},      {lx + 1 < d.nx, lx + 1, ly, lz},
                       {ly > 0, lx, ly - 1, lz},      {ly + 1 < d.ny, lx, ly + 1, lz},
                       {lz > 0, lx, ly, lz - 1},      {lz + 1 < d.nz, lx, ly, lz + 1}};
            for (const auto& n : nb) {
                if (!n.ok)
                    continue;
                const WordBit na = at(n.x, n.y, n.z);
                const std::uint8_t st = look(na, n.x, n.y, n.z);
                if (st == kLarge)
                    return true;
                if (st != kMember && st != kSmall)
                    continue;
                set(na, kVisiting);
                members.push_back(PackVoxel(n.x, n.y, n.z));
                if (++count >= k)
                    return true;
            }
        }
        return false;
    };
    auto mark = [&](std::size_t from, std::size_t to, std::uint8_t verdict) {
        for (std::size_t j = from; j < to; ++j)
            set(atPacked(members[j]), verdict);
    };

    members.clear();
    const bool inDomain = d.Contains(x, y, z);
    const int sx = x - d.x0, sy = y - d.y0, sz = z - d.z0;
    WordBit seed{0, 0};
    if (inDomain) {
        seed = at(sx, sy, sz);
        switch (look(seed, sx, sy, sz)) {
        case kLarge:
        case kClosedLarge:
            return true;
        case kSmall:
        case kClosedSmall:
            return false;
        case kMember: {
            std::size_t count = 0;
            const bool large = explore(sx, sy, sz, count);
            mark(0, members.size(), large ? kLarge : kSmall);
            return large;
        }
        default:
            break;  // not enterable: below
        }
    }

    // A seed that cannot itself be entered: the seed plus the regions of its
    // enterable face neighbours.
    struct Neighbour {
        int x, y, z;
    };
    const Neighbour nbs[6] = {{x - 1, y, z}, {x + 1, y, z}, {x, y - 1, z}, {x, y + 1, z}, {x, y, z - 1}, {x, y, z + 1}};
    std::size_t total = 1;
    bool large = false;
    for (const Neighbour& n : nbs) {
        if (!d.Contains(n.x, n.y, n.z))
            continue;
        const int lx = n.x - d.x0, ly = n.y - d.y0, lz = n.z - d.z0;
        if (look(at(lx, ly, lz), lx, ly, lz) == kLarge) {
            large = true;
            break;
        }
    }
    for (std::size_t j = 0; !large && j < 6; ++j) {
        const Neighbour& n = nbs[j];
        if (!d.Contains(n.x, n.y, n.z))
            continue;
        const int lx = n.x - d.x0, ly = n.y - d.y0, lz = n.z - d.z0;
        const std::uint8_t st = look(at(lx, ly, lz), lx, ly, lz);
        if (st != kMember && st != kSmall)
            continue;  // not enterable, or in a region already counted
        const std::size_t start = members.size();
        std::size_t count = 0;
        if (explore(lx, ly, lz, count)) {
            mark(start, members.size(), kLarge);
            large = true;
            members.resize(start);
            break;
        }
        total += count;
        large = total >= k;
    }
    // Every region explored whole is smaller than the minimum.
    mark(0, members.size(), kSmall);
    if (inDomain)
        set(seed, large ? kClosedLarge : kClosedSmall);
    return large;
}

}  // namespace

namespace {

// Calls fn with the voxel test of the source over the domain d.
template <class Domain, class Fn>
decltype(auto) WithEntryTest(const Map3DSource& src, const Domain& d, Fn&& fn)
{
    if (!src.map3D)
        return fn(SourceEntryTest{src});
    const bool inBox = src.box.Contains(d.x0, d.y0, d.z0) &&
                       src.box.Contains(d.x0 + d.nx - 1, d.y0 + d.ny - 1, d.z0 + d.nz - 1);
    if (src.mapType == MapTypeLag)
        return fn(FloatMapEntryTest<true>(src, inBox));
    return fn(FloatMapEntryTest<false>(src, inBox));
}

// The voxel (x, y, z) of a volume sized (nx, ny, nz) in the plane normal to
// axis: its index there.
std::size_t PlaneIndex(int axis, int x, int y, int z, int nx, int ny)
{
    switch (axis) {
    case 0:
        return static_cast<std::size_t>(z) * static_cast<std::size_t>(ny) + static_cast<std::size_t>(y);
    case 1:
        return static_cast<std::size_t>(z) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(x);
    default:
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(x);
    }
}

}  // namespace

void CMap3DClusterSizes::PreparePlanes(const Map3DSource& src, int x, int y, int z, int minClusterSize)
{
    // Below this minimum the explorations are short and a repaint's own
    // questions cost little more than the painting: the worker threads and
    // the planes' separate tables would not pay.
    constexpr int kMinimumWorthAnswering = 32;
    if (!src.HasMap() || minClusterSize < kMinimumWorthAnswering || !src.anatomy || x < 0 || y < 0 || z < 0 || x >= src.dimX ||
        y >= src.dimY || z >= src.dimZ)
        return;
    VerdictEntry& e = EnsureVerdicts(src, minClusterSize);
    const Domain& d = e.domain;
    const auto packable = static_cast<int>(kPackMask);
    if (d.Size() == 0 || d.nx > packable || d.ny > packable || d.nz > packable)
        return;
    const int coordinate[3] = {x, y, z};
    const std::size_t planeSize[3] = {static_cast<std::size_t>(src.dimY) * static_cast<std::size_t>(src.dimZ),
                                      static_cast<std::size_t>(src.dimX) * static_cast<std::size_t>(src.dimZ),
                                      static_cast<std::size_t>(src.dimX) * static_cast<std::size_t>(src.dimY)};
    // The searches: the plane normal to x in two halves (its voxels lie
    // across the map's rows and take the longest), the others whole; each
    // with a table of its own.
    struct Job {
        int axis, part, parts;
    };
    static_assert(kPlaneSearches == 4);
    const Job jobs[kPlaneSearches] = {{0, 0, 2}, {0, 1, 2}, {1, 0, 1}, {2, 0, 1}};
    int todo[kPlaneSearches];
    PlaneVerdicts answers[kPlaneSearches];
    int nTodo = 0;
    bool answering[3] = {false, false, false};
    try {
        for (int a = 0; a < 3; ++a) {
            PlaneVerdicts& plane = e.planes[a];
            if (plane.coordinate == coordinate[a])
                continue;
            plane.coordinate = -1;
            const std::size_t words = (planeSize[a] + 63) / 64;
            plane.known.assign(words, 0);
            plane.large.assign(words, 0);
            answering[a] = true;
        }
        for (int j = 0; j < kPlaneSearches; ++j) {
            if (!answering[jobs[j].axis])
                continue;
            // What a search answers, merged into its plane afterwards.
            answers[j].known.assign(e.planes[jobs[j].axis].known.size(), 0);
            answers[j].large.assign(e.planes[jobs[j].axis].known.size(), 0);
            todo[nTodo++] = j;
        }
        if (nTodo == 0)
            return;
        auto answer = [&](int j) {
            const Job& job = jobs[j];
            const int a = job.axis;
            // The table of a search keeps what it found while the setting is
            // the same (as the cursor moves along the axis).
            VerdictEntry& t = m_planeTables[j];
            if (!t.valid || !(t.key == e.key) || t.minSize != e.minSize) {
                t.valid = false;
                NewEpoch(t, e.words.size());
                t.key = e.key;
                t.minSize = e.minSize;
                t.domain = d;
                t.rowWords = e.rowWords;
                t.valid = true;
            }
            std::vector<std::size_t>& members = m_planeMembers[j];
            const int c = coordinate[a];
            const int lo[3] = {d.x0, d.y0, d.z0};
            const int hi[3] = {d.x0 + d.nx, d.y0 + d.ny, d.z0 + d.nz};
            if (c < lo[a] || c >= hi[a])
                return;  // no voxel of the plane can be entered
            const int u = a == 0 ? 1 : 0;  // the plane's axes
            const int v = a == 2 ? 1 : 2;
            const int vFrom = lo[v] + static_cast<int>(static_cast<long long>(hi[v] - lo[v]) * job.part / job.parts);
            const int vTo = lo[v] + static_cast<int>(static_cast<long long>(hi[v] - lo[v]) * (job.part + 1) / job.parts);
            std::vector<std::uint64_t>& known = answers[j].known;
            std::vector<std::uint64_t>& large = answers[j].large;
            WithEntryTest(src, d, [&](const auto& enterable) {
                int p[3];
                p[a] = c;
                for (p[v] = vFrom; p[v] < vTo; ++p[v])
                    for (p[u] = lo[u]; p[u] < hi[u]; ++p[u]) {
                        if ((enterable.Run(p[0], p[1], p[2], 1) & 1) == 0)
                            continue;
                        const std::size_t i = PlaneIndex(a, p[0], p[1], p[2], src.dimX, src.dimY);
                        const std::uint64_t bit = std::uint64_t(1) << (i % 64);
                        known[i / 64] |= bit;
                        if (SearchClusterVerdict(t, members, enterable, p[0], p[1], p[2]))
                            large[i / 64] |= bit;
                    }
                return 0;
            });
        };
        CWorkerPool::Instance().ParallelFor(nTodo, 0, nTodo, [&](int first, int end) {
            for (int i = first; i < end; ++i)
                answer(todo[i]);
        });
        for (int i = 0; i < nTodo; ++i) {
            const int j = todo[i];
            PlaneVerdicts& plane = e.planes[jobs[j].axis];
            for (std::size_t w = 0; w < plane.known.size(); ++w) {
                plane.known[w] |= answers[j].known[w];
                plane.large[w] |= answers[j].large[w];
            }
        }
        for (int a = 0; a < 3; ++a)
            if (answering[a])
                e.planes[a].coordinate = coordinate[a];
    } catch (const std::exception&) {
        // Without memory for the planes' searches: Passes answers each voxel.
        // A search cut short leaves its table in the middle of a region.
        for (int a = 0; a < 3; ++a)
            if (answering[a])
                e.planes[a].coordinate = -1;
        for (int i = 0; i < nTodo; ++i)
            m_planeTables[todo[i]].valid = false;
    }
}

bool CMap3DClusterSizes::Verdict(VerdictEntry& e, const Map3DSource& src, int x, int y, int z)
{
    const Domain& d = e.domain;
    // Sides beyond what the search's packed coordinates hold: the labelling.
    const auto packable = static_cast<int>(kPackMask);
    if (d.nx > packable || d.ny > packable || d.nz > packable)
        return RegionSize(src, x, y, z) >= e.minSize;
    if (!src.map3D)
        return SearchClusterVerdict(e, m_members, SourceEntryTest{src}, x, y, z);
    const bool inBox = src.box.Contains(d.x0, d.y0, d.z0) &&
                       src.box.Contains(d.x0 + d.nx - 1, d.y0 + d.ny - 1, d.z0 + d.nz - 1);
    if (src.mapType == MapTypeLag)
        return SearchClusterVerdict(e, m_members, FloatMapEntryTest<true>(src, inBox), x, y, z);
    return SearchClusterVerdict(e, m_members, FloatMapEntryTest<false>(src, inBox), x, y, z);
}

bool CMap3DClusterSizes::Passes(const Map3DSource& src, int x, int y, int z, int minClusterSize)
{
    if (!src.HasMap())
        return false;
    if (minClusterSize <= 1)
        return true;
    if (!src.anatomy || x < 0 || y < 0 || z < 0 || x >= src.dimX || y >= src.dimY || z >= src.dimZ)
        return false;
    VerdictEntry& e = EnsureVerdicts(src, minClusterSize);
    const int coordinate[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) {
        const PlaneVerdicts& plane = e.planes[a];
        if (plane.coordinate != coordinate[a])
            continue;
        const std::size_t i = PlaneIndex(a, x, y, z, src.dimX, src.dimY);
        const std::uint64_t bit = std::uint64_t(1) << (i % 64);
        if (plane.known[i / 64] & bit)
            return (plane.large[i / 64] & bit) != 0;
    }
    return Verdict(e, src, x, y, z);
}

}  // namespace gy
