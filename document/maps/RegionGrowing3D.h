#pragma once
// Regions of supra-threshold voxels of a document's 3D statistical map:
// the growth from a seed voxel through face neighbours, and the cluster-size
// test of the map displays answered from cluster sizes that are computed once
// per map and threshold setting.
//
// A voxel takes part when its anatomical byte is not 255 (a colour label,
// which blocks regions), its coordinates lie in 1 .. size - 1 on every axis,
// and its map value passes the positive test (value >= threshold) or the
// negative test (-value >= threshold) that is switched on. The seed itself is
// not tested: a region is the seed plus everything reachable from it.

#include "document/formats/LargeBuffer.h"
#include "document/maps/StatMapRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gy {

// What a region is grown over: the anatomy (visited marks, 255 blocks) and the
// map with its threshold settings.
struct Map3DSource {
    const std::uint8_t* anatomy = nullptr;
    int dimX = 0, dimY = 0, dimZ = 0;

    const float* map3D = nullptr;  // box map; when present the byte maps are not used
    MapBox box;
    int mapType = MapTypeT;

    const std::uint8_t* byteMap1 = nullptr;  // whole-volume byte maps (old format)
    const std::uint8_t* byteMap2 = nullptr;
    bool showByteMap1 = true;
    bool showByteMap2 = false;
    bool byteMapsByMinimum = false;

    float threshold = 0.4f;
    bool showPositive = true;
    bool showNegative = true;

    // Mask mode (only without the float map): a voxel's byte is 225 where
    // this volume (the map-intersection mask, anatomical voxel order) holds
    // 226 or more, else 0; the byte maps are then not read.
    const std::uint8_t* intersectionMask = nullptr;

    bool HasMap() const { return map3D != nullptr || byteMap1 != nullptr; }
    std::size_t Index(int x, int y, int z) const
    {
        return (static_cast<std::size_t>(z) * dimY + y) * dimX + x;
    }
    // Whether the voxel's map value passes the switched-on sign tests.
    bool Passes(int x, int y, int z) const;
};

// The growth box of the growth limited to a box around the seed (extents in
// voxels along x, y and z).
struct GrowthBoxExtent {
    int x = 10, y = 10, z = 10;
};

// The threshold test of one voxel as the mouse tools and the cluster files
// ask it: the float map's value (0 outside its box; lag maps by their
// remainder), or the shown byte map's (both shown: their minimum or maximum;
// a byte without a value passes nothing). A value of 0 or more passes when
// positive values are shown and it reaches the threshold; a negative value
// passes only from the float map, when negative values are shown and -value
// reaches the threshold. *pValue (when given) receives the value whenever a
// shown sign's test is made. False without a map, outside the volume and with
// no byte map shown.
bool MapValueAtVoxel(const Map3DSource& src, int x, int y, int z, float* pValue = nullptr);

// What one growth asks for.
struct GrowthRequest {
    bool store = false;        // keep the whole region (no stop at the minimum size)
    bool limitToBox = false;   // confine it to the growth box around the seed
    GrowthBoxExtent extent;
    int minClusterSize = 6;
};

// A run of stored voxels: count quadruples (x, y, z, byte).
struct StoredVoxels {
    const std::uint32_t* quads = nullptr;
    std::size_t count = 0;
};

struct GrowthResult {
    bool grown = false;        // the growth's answer (see CRegionGrower::Grow)
    bool truncated = false;    // stopped at a work-buffer limit: the region is only a part
    bool outOfMemory = false;  // the work buffers could not be had
    bool seedWalled = false;   // the seed is one of the walled-off voxels
};

// The growth of supra-threshold regions with work buffers kept from growth to
// growth (a visited mark per voxel, the pending stack and the region list).
// The anatomy is read, never written: a voxel whose anatomical byte is 255 (a
// colour label) is never entered, nor is any voxel on coordinate 0. The seed
// is placed without a test. Runs on one thread at a time.
class CRegionGrower {
public:
    // Grows from (x, y, z). Without store or box the growth stops once the
    // region holds minClusterSize voxels. The pending stack stops at 99994
    // entries and the list at 199994 voxels (truncated is then set). walls,
    // when given, are voxels placed in the list (and so never entered) before
    // the seed, run after run; a wall on the seed ends the growth with false.
    // Answer: false without a map or buffers; true in store mode; else whether
    // the list reached minClusterSize.
    GrowthResult Grow(const Map3DSource& src, int x, int y, int z, const GrowthRequest& request,
                      const std::vector<StoredVoxels>* walls = nullptr);
    // The list of the last growth: (x, y, z, anatomical byte) quadruples in
    // growth order, the walls first.
    const std::vector<std::int32_t>& List() const { return m_list; }
    // How many voxels at the start of the list are walls.
    std::size_t Walls() const { return m_nWalls; }
    // The grown voxels (the list after the walls) and their number.
    const std::int32_t* Region() const { return m_list.data() + 4 * m_nWalls; }
    std::size_t RegionSize() const { return m_list.size() / 4 - m_nWalls; }
    // Gives the work buffers back.
    void Release();

private:
    LargeVector<std::uint8_t> m_visited;  // one per voxel; all 0 between growths
    std::vector<std::array<std::int32_t, 3>> m_stack;
    std::vector<std::int32_t> m_list;
    std::size_t m_nWalls = 0;
};

// Grows the region of the seed (x, y, z) as CRegionGrower::Grow does, with
// buffers of its own. region receives the voxels (x, y, z, anatomical byte)
// in growth order when given, truncated whether it stopped at a limit.
bool GrowRegion3DFromSeed(const Map3DSource& src, int x, int y, int z, bool bStore, bool bLimitToBox,
                          const GrowthBoxExtent& extent, int minClusterSize,
                          std::vector<std::int32_t>* region = nullptr, bool* truncated = nullptr);

// ---- the cluster store -----------------------------------------------------------------
// The document keeps up to kClusterSlots picked clusters, slot by slot, as
// (x, y, z, byte) quadruples with a voxel count per slot.
constexpr int kClusterSlots = 100;

// The slot of the next stored cluster, with the count of stored clusters and
// the current slot updated: slot 0 when none is stored; the next free slot
// when appending while fewer than kClusterSlots are stored; otherwise the
// current slot (kept among the stored ones) is replaced. Never outside
// 0 .. kClusterSlots - 1.
int ChooseClusterSlot(int& storedClusters, int& currentCluster, bool append);

// Stores count quadruples into the slot (the slot arrays grow as needed and
// are never shrunk; slots and sizes hold kClusterSlots entries afterwards).
void StoreClusterVoxels(std::vector<std::vector<std::uint32_t>>& slots, std::vector<int>& sizes, int slot,
                        const std::int32_t* quads, std::size_t count);

// The cluster-size test of the 3D map displays: whether the region grown from
// a voxel holds at least the minimum cluster size, and the region's size.
//
// The test answers only what it is asked: a region is explored from the voxel
// until it is known to be large enough or has been found whole (then smaller
// than the minimum), and every voxel met keeps the verdict of its region for
// that map, threshold and minimum size. A repaint thus explores only the
// regions of the voxels its planes show, however large the map, and the next
// repaint at the same setting looks its verdicts up. The exact sizes come from
// cluster labels of the whole map computed once per setting.
class CMap3DClusterSizes {
public:
    // Size of the region that the growth from (x, y, z) would find (exact,
    // without the growth's stop at a minimum size). 0 without a map.
    std::int64_t RegionSize(const Map3DSource& src, int x, int y, int z);
    // Whether that region holds at least minClusterSize voxels (always for a
    // minimum of 1 or less; never without a map). The same answer as
    // RegionSize(...) >= minClusterSize.
    bool Passes(const Map3DSource& src, int x, int y, int z, int minClusterSize);
    // Answers the test ahead for the voxels of the three planes through
    // (x, y, z) that can be entered (the planes of a repaint), the planes side
    // by side on the program's worker threads; Passes then looks those
    // answers up. The answers are the ones Passes finds without it. Planes
    // already answered at this setting are kept. Small minimums (below 32)
    // are left to Passes.
    void PreparePlanes(const Map3DSource& src, int x, int y, int z, int minClusterSize);
    // Forgets every labelling and every verdict (after the map's values or the
    // anatomy changed in place).
    void Invalidate();
    // Number of labellings of a whole map computed so far (RegionSize).
    int Computations() const { return m_nComputations; }
    // Number of verdict tables begun so far (one per source, settings and
    // minimum size that Passes was asked about).
    int VerdictTables() const { return m_nVerdictTables; }

private:
    struct Key {
        const std::uint8_t* anatomy;
        int dimX, dimY, dimZ;
        const float* map3D;
        MapBox box;
        int mapType;
        const std::uint8_t *byteMap1, *byteMap2, *intersectionMask;
        bool show1, show2, byMinimum;
        float threshold;
        bool pos, neg;
        bool operator==(const Key& o) const;
    };
    // The voxels a region can enter: a box of the volume.
    struct Domain {
        int x0 = 0, y0 = 0, z0 = 0, nx = 0, ny = 0, nz = 0;
        bool Contains(int x, int y, int z) const
        {
            return x >= x0 && y >= y0 && z >= z0 && x < x0 + nx && y < y0 + ny && z < z0 + nz;
        }
        std::size_t Index(int x, int y, int z) const
        {
            return (static_cast<std::size_t>(z - z0) * ny + (y - y0)) * nx + (x - x0);
        }
        std::size_t Size() const { return static_cast<std::size_t>(nx) * ny * nz; }
    };
    struct Entry {
        Key key{};
        bool valid = false;
        Domain domain;
        std::vector<std::int32_t> labels;
        std::vector<std::int32_t> sizes;
        unsigned lastUse = 0;

        std::int32_t LabelAt(int x, int y, int z) const;
    };
    // What a verdict table knows of 32 neighbouring voxels of a domain row,
    // one bit each: whether they can be entered, and two bits of their state
    // (see the .cpp). A word is filled from the map when the search first
    // reaches it in a setting (its epoch is then the setting's).
    struct VerdictWord {
        std::uint32_t enterable = 0;
        std::uint32_t low = 0, high = 0;
        std::uint32_t epoch = 0;
    };
    // The answers for the voxels of one plane normal to an axis, a bit per
    // voxel of the volume's plane: whether it was answered, and the answer.
    struct PlaneVerdicts {
        int coordinate = -1;  // of the plane along its axis; -1: none answered
        std::vector<std::uint64_t> known, large;
    };
    struct VerdictEntry {
        Key key{};
        int minSize = 0;
        bool valid = false;
        Domain domain;
        std::size_t rowWords = 0;         // words per domain row
        LargeVector<VerdictWord> words;   // rowWords per row of the domain, rows in z, y order
        std::uint32_t epoch = 0;          // the epoch of this setting (never 0)
        unsigned lastUse = 0;
        PlaneVerdicts planes[3];          // normal to x, y and z
    };
    static Key MakeKey(const Map3DSource& src);
    static void NewEpoch(VerdictEntry& e, std::size_t nWords);
    static bool MakeDomain(const Map3DSource& src, Domain& d);
    Entry& Ensure(const Map3DSource& src);
    void Compute(Entry& e, const Map3DSource& src);
    VerdictEntry& EnsureVerdicts(const Map3DSource& src, int minSize);
    bool Verdict(VerdictEntry& e, const Map3DSource& src, int x, int y, int z);

    static constexpr int kEntries = 3;  // combined map and each byte map alone
    Entry m_entries[kEntries];
    VerdictEntry m_verdicts[kEntries];
    unsigned m_nUse = 0;
    int m_nComputations = 0;
    int m_nVerdictTables = 0;
    // The voxels met by the explorations of one question (also their queue),
    // as packed domain coordinates.
    std::vector<std::size_t> m_members;
    // The tables and queues of the searches of PreparePlanes (the plane
    // normal to x in two halves, the planes normal to y and z), each kept
    // while the setting is the same.
    static constexpr int kPlaneSearches = 4;
    VerdictEntry m_planeTables[kPlaneSearches];
    std::vector<std::size_t> m_planeMembers[kPlaneSearches];
};

}  // namespace gy
