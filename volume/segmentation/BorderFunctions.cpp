#include "volume/segmentation/BorderFunctions.h"

#include "volume/segmentation/Segmentation.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

namespace gy {

namespace {

struct Strides {
    std::ptrdiff_t s[3];
    explicit Strides(const SegVolume& v)
        : s{1, static_cast<std::ptrdiff_t>(v.dimX), static_cast<std::ptrdiff_t>(v.dimX) * v.dimY}
    {
    }
};

std::size_t ListRoom(int capacity) { return static_cast<std::size_t>(std::max(capacity, 0) / 3); }

// Takes the room of a voxel list at once; false (with r.outOfMemory) without it.
bool ReserveList(std::vector<std::size_t>& list, int capacity, const SegVolume& v, SegResult& r)
{
    try {
        list.reserve(std::min(ListRoom(capacity), v.Size()));
    } catch (const std::bad_alloc&) {
        r.outOfMemory = true;
        return false;
    }
    return true;
}

// Whether any face neighbour of the voxel at `at` is below the threshold.
inline bool HasBackgroundNeighbour(const std::uint8_t* d, std::size_t at, const Strides& st, int threshold)
{
    return d[at - 1] < threshold || d[at + 1] < threshold || d[at - st.s[1]] < threshold ||
           d[at + st.s[1]] < threshold || d[at - st.s[2]] < threshold || d[at + st.s[2]] < threshold;
}

// The border scan: border voxels of the box (k and j to their maxima, i
// below its maximum) in scan order. onlyFirstRow: the first row of the box alone.
// False when the list filled up (the scan stopped there).
bool ListBorder(const SegVolume& v, const SegBox& box, int threshold, std::size_t room, std::vector<std::size_t>& list,
                bool onlyFirstRow = false)
{
    const Strides st(v);
    const std::uint8_t* d = v.data;
    const int kEnd = onlyFirstRow ? std::min(box.hi[2], box.lo[2]) : box.hi[2];
    const int jEnd = onlyFirstRow ? std::min(box.hi[1], box.lo[1]) : box.hi[1];
    for (int k = box.lo[2]; k <= kEnd; ++k)
        for (int j = box.lo[1]; j <= jEnd; ++j) {
            const std::size_t row = v.Index(0, j, k);
            for (int i = box.lo[0]; i < box.hi[0]; ++i) {
                const std::size_t at = row + static_cast<std::size_t>(i);
                if (d[at] < threshold || !HasBackgroundNeighbour(d, at, st, threshold))
                    continue;
                if (list.size() >= room)
                    return false;
                list.push_back(at);
            }
        }
    return true;
}

// The guard of the one-layer growths: may q, the neighbour of p along `axis`
// in direction dir, join the foreground without joining foreground beyond it
// that does not touch q's ring? fg(index) tells foreground.
template <class Foreground>
bool GuardPasses(std::size_t p, int axis, int dir, const Strides& st, Foreground&& fg)
{
    const int u = axis == 0 ? 1 : 0;
    const int w = axis == 2 ? 1 : 2;
    const std::ptrdiff_t step = dir * st.s[axis];
    const std::ptrdiff_t q = static_cast<std::ptrdiff_t>(p) + step;
    const std::ptrdiff_t far = q + step;
    bool ring[3][3], beyond[3][3];
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b) {
            const std::ptrdiff_t off = a * st.s[u] + b * st.s[w];
            ring[a + 1][b + 1] = fg(static_cast<std::size_t>(q + off));
            beyond[a + 1][b + 1] = fg(static_cast<std::size_t>(far + off));
        }
    ring[1][1] = false;  // q itself does not count
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            if (!beyond[a][b])
                continue;
            bool touched = false;
            for (int c = std::max(a - 1, 0); c <= std::min(a + 1, 2) && !touched; ++c)
                for (int e = std::max(b - 1, 0); e <= std::min(b + 1, 2) && !touched; ++e)
                    touched = ring[c][e];
            if (!touched)
                return false;
        }
    return true;
}

// The edge and corner rules of the contact removal at voxel p (live volume).
bool TouchesOnlyAtEdgeOrCorner(const std::uint8_t* d, std::size_t p, const Strides& st, int threshold)
{
    auto fg = [&](std::ptrdiff_t off) { return d[static_cast<std::ptrdiff_t>(p) + off] >= threshold; };
    static const int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& pair : kPairs)
        for (int su : {-1, 1})
            for (int sw : {-1, 1}) {
                const std::ptrdiff_t ou = su * st.s[pair[0]], ow = sw * st.s[pair[1]];
                if (fg(ou + ow) && !fg(ou) && !fg(ow))
                    return true;
            }
    for (int si : {-1, 1})
        for (int sj : {-1, 1})
            for (int sk : {-1, 1}) {
                const std::ptrdiff_t oi = si * st.s[0], oj = sj * st.s[1], ok = sk * st.s[2];
                if (fg(oi + oj + ok) && !fg(oi) && !fg(oj) && !fg(ok) && !fg(oi + oj) && !fg(oi + ok) &&
                    !fg(oj + ok))
                    return true;
            }
    return false;
}

// The box of the whole-volume tools: 1 .. size - 2 on every axis (i below size - 2).
SegBox WholeVolumeBox(const SegVolume& v)
{
    SegBox box;
    for (int a = 0; a < 3; ++a) {
        box.lo[a] = 1;
        box.hi[a] = v.Dim(a) - 2;
    }
    return box;
}

// ---- contacts left for the reconstruction ------------------------------------------
//
// A 2 x 2 x 2 block of voxels is read as an 8-bit pattern, bit dx + 2 dy + 4 dz
// set for a foreground voxel. The boundary between foreground and background
// is a closed 2-manifold (every edge in two squares, one fan of squares around
// every corner) exactly when no block holds one of these contacts:
//  - on one of its six 2 x 2 faces, two diagonal voxels in the foreground and
//    the other two in the background (the foreground, or the background,
//    touching only along an edge);
//  - two opposite corners of the block in the foreground and the other six in
//    the background, or the other way round (a touch at one point).

// The bits (x + 2y + 4z) of the four voxels of one face of a block (the face
// at side 0 or 1 across the axis), in cyclic order around the square.
void CcFaceBits(int axis, int side, int bits[4])
{
    const int u = axis == 0 ? 1 : 0, w = axis == 2 ? 1 : 2;
    const int uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int c = 0; c < 4; ++c) {
        int d[3];
        d[axis] = side;
        d[u] = uv[c][0];
        d[w] = uv[c][1];
        bits[c] = d[0] + 2 * d[1] + 4 * d[2];
    }
}

// Whether face (axis, side) of a block's pattern holds a diagonal contact;
// bits: the face's four bits in cyclic order.
bool CcFaceContact(unsigned pattern, int axis, int side, int bits[4])
{
    CcFaceBits(axis, side, bits);
    const unsigned f0 = (pattern >> bits[0]) & 1, f1 = (pattern >> bits[1]) & 1;
    const unsigned f2 = (pattern >> bits[2]) & 1, f3 = (pattern >> bits[3]) & 1;
    return f0 == f2 && f1 == f3 && f0 != f1;
}

// The point touch of a block's pattern: b (0 to 3) when corners b and 7 - b
// are the only two of their kind, else -1.
int CcPointTouch(unsigned pattern)
{
    for (int b = 0; b < 4; ++b) {
        const unsigned pair = (1u << b) | (1u << (7 - b));
        if (pattern == pair || pattern == (0xFFu ^ pair))
            return b;
    }
    return -1;
}

// Whether the pattern of a block holds a contact.
bool CcContactPattern(unsigned pattern)
{
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            int bits[4];
            if (CcFaceContact(pattern, axis, side, bits))
                return true;
        }
    return CcPointTouch(pattern) >= 0;
}

struct CcTable {
    bool contact[256];
    CcTable()
    {
        for (unsigned p = 0; p < 256; ++p)
            contact[p] = CcContactPattern(p);
    }
};

const CcTable& CcContacts()
{
    static const CcTable table;
    return table;
}

// The contact repair over a box: the voxels it may change and the blocks it reads.
class ContactRepair {
public:
    ContactRepair(const SegVolume& v, const SegBox& box, int threshold, std::uint8_t label)
        : m_v(v), m_st(v), m_threshold(threshold), m_label(label)
    {
        for (int a = 0; a < 3; ++a) {
            m_lo[a] = std::max(box.lo[a], 0);
            // The first index stops below its maximum, as the border scans do.
            m_hi[a] = std::min(a == 0 ? box.hi[a] - 1 : box.hi[a], v.Dim(a) - 1);
            // Blocks with a voxel in the box and all eight in the volume.
            m_blockLo[a] = std::max(m_lo[a] - 1, 0);
            m_blockHi[a] = std::min(m_hi[a], v.Dim(a) - 2);
        }
    }

    // Changes voxels until no block of the box holds a contact; returns the
    // voxels changed and the passes that changed any.
    SegResult Run()
    {
        SegResult r;
        if (!m_v.Valid() || m_v.dimX < 2 || m_v.dimY < 2 || m_v.dimZ < 2)
            return r;
        for (int a = 0; a < 3; ++a)
            if (m_lo[a] > m_hi[a])
                return r;
        std::vector<std::size_t> work = AllContactBlocks();
        // First each contact is cut or closed by the one change that leaves
        // the fewest contacts around it, never undoing an earlier change; what
        // that cannot settle is closed by adding voxels only, which ends
        // because the foreground only grows.
        for (const bool addOnly : {false, true}) {
            while (!work.empty()) {
                std::vector<std::size_t> next;
                int changed = 0;
                for (const std::size_t block : work) {
                    if (!CcContacts().contact[Pattern(block)])
                        continue;
                    const std::ptrdiff_t q = Choose(block, addOnly);
                    if (q < 0) {
                        if (!addOnly)
                            m_left.push_back(block);
                        continue;
                    }
                    Flip(static_cast<std::size_t>(q));
                    ++changed;
                    AddBlocksAround(static_cast<std::size_t>(q), next);
                }
                if (changed == 0)
                    break;
                r.count += changed;
                ++r.iterations;
                std::sort(next.begin(), next.end());
                next.erase(std::unique(next.begin(), next.end()), next.end());
                work.swap(next);
            }
            if (addOnly)
                break;
            work.insert(work.end(), m_left.begin(), m_left.end());
            m_left.clear();
            std::sort(work.begin(), work.end());
            work.erase(std::unique(work.begin(), work.end()), work.end());
        }
        return r;
    }

private:
    bool Fg(std::size_t at) const { return m_v.data[at] >= m_threshold; }

    unsigned Pattern(std::size_t block) const
    {
        const std::uint8_t* d = m_v.data;
        const std::size_t sy = static_cast<std::size_t>(m_st.s[1]), sz = static_cast<std::size_t>(m_st.s[2]);
        const int t = m_threshold;
        return unsigned(d[block] >= t) | unsigned(d[block + 1] >= t) << 1 | unsigned(d[block + sy] >= t) << 2 |
               unsigned(d[block + sy + 1] >= t) << 3 | unsigned(d[block + sz] >= t) << 4 |
               unsigned(d[block + sz + 1] >= t) << 5 | unsigned(d[block + sz + sy] >= t) << 6 |
               unsigned(d[block + sz + sy + 1] >= t) << 7;
    }

    std::size_t Corner(std::size_t block, int bit) const
    {
        return block + static_cast<std::size_t>((bit & 1) * m_st.s[0] + ((bit >> 1) & 1) * m_st.s[1] +
                                                ((bit >> 2) & 1) * m_st.s[2]);
    }

    void Coordinates(std::size_t at, int c[3]) const
    {
        c[0] = static_cast<int>(at % static_cast<std::size_t>(m_v.dimX));
        const std::size_t rest = at / static_cast<std::size_t>(m_v.dimX);
        c[1] = static_cast<int>(rest % static_cast<std::size_t>(m_v.dimY));
        c[2] = static_cast<int>(rest / static_cast<std::size_t>(m_v.dimY));
    }

    bool Changeable(std::size_t at) const
    {
        int c[3];
        Coordinates(at, c);
        for (int a = 0; a < 3; ++a)
            if (c[a] < m_lo[a] || c[a] > m_hi[a])
                return false;
        return true;
    }

    // The blocks of the box that hold voxel `at`, appended to `out`.
    void AddBlocksAround(std::size_t at, std::vector<std::size_t>& out) const
    {
        int c[3];
        Coordinates(at, c);
        for (int dz = -1; dz <= 0; ++dz)
            for (int dy = -1; dy <= 0; ++dy)
                for (int dx = -1; dx <= 0; ++dx) {
                    const int b[3] = {c[0] + dx, c[1] + dy, c[2] + dz};
                    bool inside = true;
                    for (int a = 0; a < 3; ++a)
                        inside = inside && b[a] >= m_blockLo[a] && b[a] <= m_blockHi[a];
                    if (inside)
                        out.push_back(m_v.Index(b[0], b[1], b[2]));
                }
    }

    std::vector<std::size_t> AllContactBlocks() const
    {
        std::vector<std::size_t> blocks;
        for (int k = m_blockLo[2]; k <= m_blockHi[2]; ++k)
            for (int j = m_blockLo[1]; j <= m_blockHi[1]; ++j) {
                const std::size_t row = m_v.Index(0, j, k);
                for (int i = m_blockLo[0]; i <= m_blockHi[0]; ++i) {
                    const std::size_t at = row + static_cast<std::size_t>(i);
                    if (CcContacts().contact[Pattern(at)])
                        blocks.push_back(at);
                }
            }
        return blocks;
    }

    // The contacts among the blocks around voxel `at` (as the volume stands).
    int ContactsAround(std::size_t at) const
    {
        std::vector<std::size_t> around;
        AddBlocksAround(at, around);
        int n = 0;
        for (const std::size_t b : around)
            n += CcContacts().contact[Pattern(b)];
        return n;
    }

    void Flip(std::size_t at)
    {
        m_v.data[at] = Fg(at) ? 0 : m_label;
        m_changed.insert(at);
    }

    bool ChangedBefore(std::size_t at) const { return m_changed.count(at) != 0; }

    // The voxel whose change settles a contact of the block and leaves the
    // fewest contacts around it, or -1. The candidates: the two voxels of a
    // diagonal pair on a face (the foreground pair cut, or the background
    // pair closed), the two foreground corners of a point touch (cut), the
    // two background corners of a point touch (closed). Ties go to cutting a
    // foreground touch and closing a background touch, then to the lower index.
    std::ptrdiff_t Choose(std::size_t block, bool addOnly)
    {
        const unsigned p = Pattern(block);
        std::vector<std::size_t> candidates;
        auto offer = [&](int bit) {
            const std::size_t at = Corner(block, bit);
            if (std::find(candidates.begin(), candidates.end(), at) == candidates.end())
                candidates.push_back(at);
        };
        const int b = CcPointTouch(p);
        if (b >= 0) {
            if (addOnly && p == ((1u << b) | (1u << (7 - b)))) {
                // A point touch of the foreground closed from the
                // background: any of the six others.
                for (int c = 0; c < 8; ++c)
                    if (c != b && c != 7 - b)
                        offer(c);
            } else {
                offer(b);
                offer(7 - b);
            }
        } else {
            // Diagonal pairs on the faces (the first of each axis): the
            // foreground pair first.
            std::vector<int> fgBits, bgBits;
            for (int axis = 0; axis < 3; ++axis)
                for (int side = 0; side < 2; ++side) {
                    int bits[4];
                    if (!CcFaceContact(p, axis, side, bits))
                        continue;
                    const int a = (p >> bits[0]) & 1 ? 0 : 1;  // the foreground diagonal starts at bits[a]
                    fgBits.push_back(bits[a]);
                    fgBits.push_back(bits[a + 2]);
                    bgBits.push_back(bits[1 - a]);
                    bgBits.push_back(bits[3 - a]);
                    break;
                }
            for (int c : fgBits)
                offer(c);
            for (int c : bgBits)
                offer(c);
        }
        std::ptrdiff_t best = -1;
        int bestScore = 0;
        for (const std::size_t at : candidates) {
            if (!Changeable(at))
                continue;
            if (addOnly ? Fg(at) : ChangedBefore(at))
                continue;
            const std::uint8_t keep = m_v.data[at];
            m_v.data[at] = Fg(at) ? 0 : m_label;
            const int score = ContactsAround(at);
            m_v.data[at] = keep;
            if (best < 0 || score < bestScore) {
                best = static_cast<std::ptrdiff_t>(at);
                bestScore = score;
            }
        }
        return best;
    }

    const SegVolume& m_v;
    Strides m_st;
    int m_threshold;
    std::uint8_t m_label;
    int m_lo[3], m_hi[3];            // the voxels that may change
    int m_blockLo[3], m_blockHi[3];  // the blocks read (by their first corner)
    std::unordered_set<std::size_t> m_changed;
    std::vector<std::size_t> m_left;
};

}  // namespace

SegResult MarkBorder(const SegVolume& v, SegBox& box, int threshold, std::uint8_t value, int capacity)
{
    SegResult r;
    if (!v.Valid())
        return r;
    box.Clamp(v, 1);
    std::vector<std::size_t> list;
    if (!ReserveList(list, capacity, v, r))
        return r;
    r.listFull = !ListBorder(v, box, threshold, ListRoom(capacity), list);
    for (const std::size_t at : list)
        v.data[at] = value;
    r.count = static_cast<int>(list.size());
    return r;
}

SegResult DilateGuarded(const SegVolume& v, SegBox& box, int capacity)
{
    SegResult r;
    if (!v.Valid())
        return r;
    box.Clamp(v, 2);
    std::vector<std::size_t> list;
    if (!ReserveList(list, capacity, v, r))
        return r;
    r.listFull = !ListBorder(v, box, 100, ListRoom(capacity), list);
    const Strides st(v);
    std::uint8_t* d = v.data;
    auto fg = [d](std::size_t at) { return d[at] >= 100; };
    for (const std::size_t p : list)
        for (int axis = 0; axis < 3; ++axis)
            for (int dir : {-1, 1}) {
                const std::size_t q = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p) + dir * st.s[axis]);
                if (d[q] >= 100 || !GuardPasses(p, axis, dir, st, fg))
                    continue;
                d[q] = 235;
                ++r.count;
            }
    return r;
}

SegResult SmoothBorder(const SegVolume& v, std::uint8_t* copy, SegBox& box, int capacity)
{
    SegResult r;
    if (!v.Valid() || !copy)
        return r;
    std::vector<std::size_t> list;
    if (!ReserveList(list, capacity, v, r))
        return r;
    box.Clamp(v, 1);
    std::uint8_t* d = v.data;
    for (int k = box.lo[2]; k <= box.hi[2]; ++k)
        for (int j = box.lo[1]; j <= box.hi[1]; ++j) {
            std::uint8_t* row = d + v.Index(0, j, k);
            for (int i = box.lo[0]; i < box.hi[0]; ++i)
                if (row[i] >= 100)
                    row[i] = 240;
        }
    std::memcpy(copy, d, v.Size());
    r.listFull = !ListBorder(v, box, 100, ListRoom(capacity), list);
    for (const std::size_t at : list)
        d[at] = 235;
    const Strides st(v);
    for (const std::size_t p : list) {
        int n = 0, si = 0, sj = 0, sk = 0;
        for (int dk = -1; dk <= 1; ++dk)
            for (int dj = -1; dj <= 1; ++dj)
                for (int di = -1; di <= 1; ++di)
                    if (d[static_cast<std::ptrdiff_t>(p) + di + dj * st.s[1] + dk * st.s[2]] == 235) {
                        ++n;
                        si += di;
                        sj += dj;
                        sk += dk;
                    }
        if (n <= 1) {
            copy[p] = 0;
            ++r.count;
            continue;
        }
        auto stepOf = [n](int sum) {
            const float mean = static_cast<float>(sum) / static_cast<float>(n);
            return mean > 0.55f ? 1 : mean < -0.55f ? -1 : 0;
        };
        const int s[3] = {stepOf(si), stepOf(sj), stepOf(sk)};
        if (s[0] == 0 && s[1] == 0 && s[2] == 0)
            continue;
        const std::ptrdiff_t off = s[0] * st.s[0] + s[1] * st.s[1] + s[2] * st.s[2];
        copy[p] = d[static_cast<std::ptrdiff_t>(p) - off];
        copy[static_cast<std::ptrdiff_t>(p) + off] = 235;
        ++r.count;
    }
    return r;
}

SegResult ClearEdgeContacts(const SegVolume& v, SegBox& box, int threshold, std::uint8_t label, int capacity)
{
    SegResult r;
    if (!v.Valid())
        return r;
    box.Clamp(v, 1);
    std::vector<std::size_t> list;
    if (!ReserveList(list, capacity, v, r))
        return r;
    const Strides st(v);
    std::uint8_t* d = v.data;
    const std::size_t room = ListRoom(capacity);
    bool overflowed = false;
    for (;;) {
        list.clear();
        // Binarise and list the border (after an overflow, the first row only).
        const int kEnd = overflowed ? std::min(box.hi[2], box.lo[2]) : box.hi[2];
        const int jEnd = overflowed ? std::min(box.hi[1], box.lo[1]) : box.hi[1];
        bool full = false;
        for (int k = box.lo[2]; k <= kEnd && !full; ++k)
            for (int j = box.lo[1]; j <= jEnd && !full; ++j) {
                const std::size_t row = v.Index(0, j, k);
                for (int i = box.lo[0]; i < box.hi[0]; ++i) {
                    const std::size_t at = row + static_cast<std::size_t>(i);
                    if (d[at] < threshold)
                        continue;
                    d[at] = label;
                    if (d[at] < threshold || !HasBackgroundNeighbour(d, at, st, threshold))
                        continue;
                    if (list.size() >= room) {
                        full = true;
                        break;
                    }
                    list.push_back(at);
                }
            }
        if (full) {
            r.listFull = true;
            overflowed = true;
        }
        int corrections = 0;
        for (const std::size_t p : list)
            if (TouchesOnlyAtEdgeOrCorner(d, p, st, threshold)) {
                d[p] = 0;
                ++corrections;
            }
        r.count += corrections;
        if (corrections == 0)
            break;
        if (++r.iterations >= 100)
            break;
    }
    return r;
}

SegResult ClearRemainingContacts(const SegVolume& v, SegBox& box, int threshold, std::uint8_t label)
{
    if (!v.Valid())
        return SegResult();
    box.Clamp(v, 1);
    try {
        return ContactRepair(v, box, threshold, label).Run();
    } catch (const std::bad_alloc&) {
        SegResult r;
        r.outOfMemory = true;
        return r;
    }
}

SegResult ClearContactsForReconstruction(const SegVolume& v, SegBox& box, int threshold, std::uint8_t label,
                                         int capacity)
{
    SegResult r = ClearEdgeContacts(v, box, threshold, label, capacity);
    if (r.outOfMemory)
        return r;
    const SegResult rest = ClearRemainingContacts(v, box, threshold, label);
    if (rest.outOfMemory)
        return rest;
    r.count += rest.count;
    r.iterations += rest.iterations;
    return r;
}

SegResult MarkRegionBoundary(const SegVolume& v, std::uint8_t* copy, int a, int b, std::uint8_t dValue, bool exact,
                             int capacity)
{
    SegResult r;
    if (!v.Valid() || !copy)
        return r;
    std::vector<std::size_t> list;
    if (!ReserveList(list, capacity, v, r))
        return r;
    std::memcpy(copy, v.data, v.Size());
    const Strides st(v);
    const std::uint8_t* d = v.data;
    const std::size_t room = ListRoom(capacity);
    for (int k = 2; k <= v.dimZ - 3 && !r.listFull; ++k)
        for (int j = 2; j <= v.dimY - 3 && !r.listFull; ++j) {
            const std::size_t row = v.Index(0, j, k);
            for (int i = 2; i <= v.dimX - 4; ++i) {
                const std::size_t at = row + static_cast<std::size_t>(i);
                const bool seed = exact ? d[at] == a : d[at] >= a;
                if (!seed || !HasBackgroundNeighbour(d, at, st, a))
                    continue;
                if (list.size() >= room) {
                    r.listFull = true;
                    break;
                }
                list.push_back(at);
            }
        }
    auto region = [d, a](std::size_t at) { return d[at] >= a; };
    for (const std::size_t p : list)
        for (int axis = 0; axis < 3; ++axis)
            for (int dir : {-1, 1}) {
                const std::size_t q = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p) + dir * st.s[axis]);
                if (d[q] < b || d[q] >= a || !GuardPasses(p, axis, dir, st, region))
                    continue;
                if (copy[q] != dValue)
                    ++r.count;
                copy[q] = dValue;
            }
    return r;
}

SegResult MarkBorderVoxels(const SegVolume& v, int low, std::uint8_t value, int capacity)
{
    SegBox box = WholeVolumeBox(v);
    return MarkBorder(v, box, low, value, capacity);
}

SegResult PrepareSegmentationBoundary(const SegVolume& v, int a, std::uint8_t b, int capacity)
{
    SegBox box = WholeVolumeBox(v);
    SegResult r = ClearContactsForReconstruction(v, box, a, b, capacity);
    if (r.outOfMemory)
        return r;
    const SegResult mark = MarkBorderVoxels(v, 100, 235, kDefaultListCapacity);
    r.outOfMemory = mark.outOfMemory;
    r.listFull = r.listFull || mark.listFull;
    return r;
}

}  // namespace gy
