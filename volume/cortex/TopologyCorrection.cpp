#include "volume/cortex/TopologyCorrection.h"
#include "platform/Processors.h"
#include "platform/SideThread.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <queue>
#include <thread>
#include <tuple>

namespace gy {

namespace {

constexpr int kTcLevels = 8;     // brightness levels of a key
constexpr int kTcMaxDepth = 31;  // depth levels of a key (keys stay below 256)
constexpr int kTcKeys = 256;
constexpr int kTcCenter = 13;    // bit of the centre in a 3 x 3 x 3 configuration
constexpr int kTcMargin = 2;     // background layers between the set and the grid's frame

// ---- the 3 x 3 x 3 neighbourhood as 27 bits, bit (dz + 1) * 9 + (dy + 1) * 3 + (dx + 1) ----

constexpr int TcBit(int dx, int dy, int dz) { return (dz + 1) * 9 + (dy + 1) * 3 + (dx + 1); }

struct TcSquare {
    std::uint32_t mask, diagonalA, diagonalB;
};
struct TcCube {
    std::uint32_t mask;
    std::uint32_t pairs[4];
};

struct TcTables {
    std::uint32_t adj26[27] = {};  // 26-neighbours of a bit, centre excluded
    std::uint32_t adj6[27] = {};   // 6-neighbours of a bit, centre excluded
    std::uint32_t n26 = 0;         // all but the centre
    std::uint32_t n18 = 0;         // the 18-neighbourhood without the centre
    std::uint32_t face6 = 0;       // the six face neighbours
    TcSquare squares[12] = {};
    TcCube cubes[8] = {};

    TcTables()
    {
        for (int a = 0; a < 27; ++a) {
            const int ax = a % 3 - 1, ay = (a / 3) % 3 - 1, az = a / 9 - 1;
            const int order = (ax != 0) + (ay != 0) + (az != 0);
            if (a != kTcCenter) {
                n26 |= 1U << a;
                if (order <= 2)
                    n18 |= 1U << a;
                if (order == 1)
                    face6 |= 1U << a;
            }
            for (int b = 0; b < 27; ++b) {
                if (b == a || b == kTcCenter)
                    continue;
                const int bx = b % 3 - 1, by = (b / 3) % 3 - 1, bz = b / 9 - 1;
                const int dx = std::abs(ax - bx), dy = std::abs(ay - by), dz = std::abs(az - bz);
                if (dx <= 1 && dy <= 1 && dz <= 1)
                    adj26[a] |= 1U << b;
                if (dx + dy + dz == 1)
                    adj6[a] |= 1U << b;
            }
        }
        int s = 0;
        const int axes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (const auto& ax : axes)
            for (int su : {-1, 1})
                for (int sw : {-1, 1}) {
                    int u[3] = {0, 0, 0}, w[3] = {0, 0, 0}, uw[3] = {0, 0, 0};
                    u[ax[0]] = su;
                    w[ax[1]] = sw;
                    uw[ax[0]] = su;
                    uw[ax[1]] = sw;
                    const std::uint32_t c = 1U << kTcCenter, bu = 1U << TcBit(u[0], u[1], u[2]),
                                        bw = 1U << TcBit(w[0], w[1], w[2]), buw = 1U << TcBit(uw[0], uw[1], uw[2]);
                    squares[s++] = {c | bu | bw | buw, c | buw, bu | bw};
                }
        int q = 0;
        for (int sz : {-1, 1})
            for (int sy : {-1, 1})
                for (int sx : {-1, 1}) {
                    TcCube& cube = cubes[q++];
                    cube.mask = 0;
                    for (int c = 0; c < 8; ++c)
                        cube.mask |= 1U << TcBit((c & 1) ? sx : 0, (c & 2) ? sy : 0, (c & 4) ? sz : 0);
                    for (int c = 0; c < 4; ++c) {
                        // The near corner, or the corner one step along axis c - 1, and its opposite.
                        const int cx = (c == 1) ? sx : 0, cy = (c == 2) ? sy : 0, cz = (c == 3) ? sz : 0;
                        cube.pairs[c] = (1U << TcBit(cx, cy, cz)) | (1U << TcBit(sx - cx, sy - cy, sz - cz));
                    }
                }
    }
};

const TcTables& TcTab()
{
    static const TcTables tables;
    return tables;
}

// The bits of `within` 26- or 6-connected to `seed` inside `within`.
std::uint32_t TcFlood(std::uint32_t seed, std::uint32_t within, const std::uint32_t* adj)
{
    std::uint32_t comp = seed, frontier = seed;
    while (frontier) {
        std::uint32_t next = 0;
        while (frontier) {
            next |= adj[std::countr_zero(frontier)];
            frontier &= frontier - 1;
        }
        next &= within & ~comp;
        comp |= next;
        frontier = next;
    }
    return comp;
}

// A point is simple for a set (26-connected, complement 6-connected) when the
// set has one 26-component in its 26-neighbourhood and the complement one
// 6-component in its 18-neighbourhood that touches it by a face. The centre
// bit is ignored.
bool TcSimple(std::uint32_t cfg)
{
    const TcTables& t = TcTab();
    const std::uint32_t obj = cfg & t.n26;
    if (!obj || TcFlood(obj & (~obj + 1), obj, t.adj26) != obj)
        return false;
    const std::uint32_t bg = ~cfg & t.n18;
    std::uint32_t faces = bg & t.face6;
    if (!faces)
        return false;
    const std::uint32_t comp = TcFlood(faces & (~faces + 1), bg, t.adj6);
    return (faces & ~comp) == 0;
}

// Whether a square or cube through the centre holds a critical configuration.
bool TcCriticalAround(std::uint32_t cfg)
{
    const TcTables& t = TcTab();
    for (const TcSquare& s : t.squares) {
        const std::uint32_t m = cfg & s.mask;
        if (m == s.diagonalA || m == s.diagonalB)
            return true;
    }
    for (const TcCube& c : t.cubes) {
        const std::uint32_t on = cfg & c.mask, off = c.mask & ~cfg;
        for (std::uint32_t pair : c.pairs)
            if (on == pair || off == pair)
                return true;
    }
    return false;
}

// Runs body(begin, end) over [0, count) split into up to `threads` parts.
template <class Body>
void TcParallelFor(int threads, std::size_t count, const Body& body)
{
    const std::size_t parts = std::min<std::size_t>(std::size_t(std::max(threads, 1)), std::max<std::size_t>(count, 1));
    if (parts <= 1) {
        body(std::size_t(0), count);
        return;
    }
    // (A part whose thread can not be started runs here at once.)
    std::vector<std::unique_ptr<gy::SideThread>> pool;
    pool.reserve(parts - 1);
    const std::size_t step = (count + parts - 1) / parts;
    for (std::size_t p = 1; p < parts; ++p) {
        const std::size_t b = std::min(count, p * step), e = std::min(count, (p + 1) * step);
        pool.push_back(std::make_unique<gy::SideThread>([&body, b, e] { body(b, e); }));
    }
    body(0, std::min(count, step));
    pool.clear();  // waits for every part
}

// ---- the working grid: the set's bounding box with kTcMargin layers around ----

struct TcGrid {
    int nx = 0, ny = 0, nz = 0;
    int ox = 0, oy = 0, oz = 0;  // volume coordinates of grid cell (0, 0, 0)
    std::size_t size = 0;
    std::ptrdiff_t off[27] = {};

    void Init()
    {
        size = std::size_t(nx) * std::size_t(ny) * std::size_t(nz);
        for (int n = 0; n < 27; ++n)
            off[n] = std::ptrdiff_t(n % 3 - 1) + std::ptrdiff_t((n / 3) % 3 - 1) * nx +
                     std::ptrdiff_t(n / 9 - 1) * std::ptrdiff_t(nx) * ny;
    }
    std::size_t Index(int i, int j, int k) const
    {
        return (std::size_t(k) * std::size_t(ny) + std::size_t(j)) * std::size_t(nx) + std::size_t(i);
    }
    bool Frame(int i, int j, int k) const
    {
        return i == 0 || j == 0 || k == 0 || i == nx - 1 || j == ny - 1 || k == nz - 1;
    }
};

// Squared Euclidean distance transform along one line (Felzenszwalb and
// Huttenlocher): d[i] = min over q of f[q] + (i - q)^2.
void TcDistanceLine(const std::int64_t* f, std::size_t stride, int n, std::int64_t* out, std::vector<int>& v,
                    std::vector<double>& z, std::vector<std::int64_t>& tmp)
{
    constexpr std::int64_t kInf = std::int64_t(1) << 40;
    tmp.resize(std::size_t(n));
    v.resize(std::size_t(n));
    z.resize(std::size_t(n) + 1);
    for (int q = 0; q < n; ++q)
        tmp[std::size_t(q)] = f[std::size_t(q) * stride];
    int k = -1;
    for (int q = 0; q < n; ++q) {
        if (tmp[std::size_t(q)] >= kInf)
            continue;
        double s = 0.0;
        while (k >= 0) {
            const int r = v[std::size_t(k)];
            const double fq = double(tmp[std::size_t(q)] + std::int64_t(q) * q);
            const double fr = double(tmp[std::size_t(r)] + std::int64_t(r) * r);
            s = (fq - fr) / (2.0 * (q - r));
            if (s > z[std::size_t(k)])
                break;
            --k;
        }
        ++k;
        v[std::size_t(k)] = q;
        z[std::size_t(k)] = k == 0 ? -std::numeric_limits<double>::infinity() : s;
        z[std::size_t(k) + 1] = std::numeric_limits<double>::infinity();
    }
    if (k < 0) {
        for (int q = 0; q < n; ++q)
            out[std::size_t(q) * stride] = kInf;
        return;
    }
    int j = 0;
    for (int q = 0; q < n; ++q) {
        while (z[std::size_t(j) + 1] < q)
            ++j;
        const std::int64_t r = v[std::size_t(j)];
        out[std::size_t(q) * stride] = (q - r) * (q - r) + tmp[std::size_t(r)];
    }
}

// Depth level (0..kTcMaxDepth) of each cell: the rounded-down distance to the
// nearest cell whose `feature` differs, for the cells where `inside` holds.
void TcDepthLevels(const TcGrid& g, const std::vector<std::uint8_t>& x, bool inside, int threads,
                   std::vector<std::uint8_t>& level)
{
    constexpr std::int64_t kInf = std::int64_t(1) << 40;
    std::vector<std::int64_t> d(g.size);
    for (std::size_t p = 0; p < g.size; ++p)
        d[p] = ((x[p] != 0) == inside) ? kInf : 0;
    const std::size_t sy = std::size_t(g.nx), sz = std::size_t(g.nx) * std::size_t(g.ny);
    // Along i (rows), j (columns of each slice), k (pillars).
    TcParallelFor(threads, std::size_t(g.ny) * std::size_t(g.nz), [&](std::size_t b, std::size_t e) {
        std::vector<int> v;
        std::vector<double> z;
        std::vector<std::int64_t> tmp;
        for (std::size_t line = b; line < e; ++line) {
            std::int64_t* row = d.data() + line * sy;
            TcDistanceLine(row, 1, g.nx, row, v, z, tmp);
        }
    });
    TcParallelFor(threads, std::size_t(g.nx) * std::size_t(g.nz), [&](std::size_t b, std::size_t e) {
        std::vector<int> v;
        std::vector<double> z;
        std::vector<std::int64_t> tmp;
        for (std::size_t line = b; line < e; ++line) {
            const std::size_t i = line % std::size_t(g.nx), k = line / std::size_t(g.nx);
            std::int64_t* col = d.data() + k * sz + i;
            TcDistanceLine(col, sy, g.ny, col, v, z, tmp);
        }
    });
    TcParallelFor(threads, std::size_t(g.nx) * std::size_t(g.ny), [&](std::size_t b, std::size_t e) {
        std::vector<int> v;
        std::vector<double> z;
        std::vector<std::int64_t> tmp;
        for (std::size_t line = b; line < e; ++line) {
            std::int64_t* pillar = d.data() + line;
            TcDistanceLine(pillar, sz, g.nz, pillar, v, z, tmp);
        }
    });
    level.resize(g.size);
    TcParallelFor(threads, g.size, [&](std::size_t b, std::size_t e) {
        for (std::size_t p = b; p < e; ++p) {
            const std::int64_t v = d[p];
            level[p] = v >= std::int64_t(kTcMaxDepth + 1) * (kTcMaxDepth + 1)
                           ? std::uint8_t(kTcMaxDepth)
                           : std::uint8_t(std::sqrt(double(v)) + 1e-9);
        }
    });
}

// Cell states of a front: free, queued, taken.
constexpr std::uint8_t kTcFree = 0, kTcQueued = 1, kTcTaken = 2;

// One growing front with its bucket queue (higher keys first, first in first
// out within a key). The object front grows where the set holds and its
// configuration bits are its own cells; the background front grows where the
// set does not hold and its configuration bits are the cells it does not own.
class TcFront {
public:
    TcFront(const TcGrid& g, const std::vector<std::uint8_t>& inX, const std::vector<std::uint8_t>& key, bool object)
        : m_g(g), m_inX(inX), m_key(key), m_object(object), m_state(g.size, kTcFree), m_bucket(kTcKeys),
          m_head(kTcKeys, 0)
    {
    }

    bool Taken(std::size_t v) const { return m_state[v] == kTcTaken; }
    void Take(std::size_t v) { m_state[v] = kTcTaken; }
    bool InDomain(std::size_t v) const { return (m_inX[v] != 0) == m_object && m_state[v] != kTcTaken; }

    void Push(std::size_t v)
    {
        if (m_state[v] != kTcFree || (m_inX[v] != 0) != m_object)
            return;
        m_state[v] = kTcQueued;
        const int b = std::min<int>(m_key[v], m_level);
        m_bucket[std::size_t(b)].push_back(std::uint32_t(v));
        m_top = std::max(m_top, b);
    }
    void PushNeighbours(std::size_t v)
    {
        for (int n = 0; n < 27; ++n)
            if (n != kTcCenter)
                Push(std::size_t(std::ptrdiff_t(v) + m_g.off[n]));
    }

    // Grows until the queue is empty; onTake(v) is called for every cell taken.
    template <class OnTake>
    void Run(const OnTake& onTake)
    {
        for (m_level = m_top; m_level >= 0;) {
            std::vector<std::uint32_t>& bucket = m_bucket[std::size_t(m_level)];
            std::size_t& head = m_head[std::size_t(m_level)];
            if (head == bucket.size()) {
                bucket.clear();
                head = 0;
                --m_level;
                continue;
            }
            const std::size_t v = bucket[head++];
            if (m_state[v] != kTcQueued)
                continue;
            m_state[v] = kTcFree;
            if ((m_inX[v] != 0) != m_object)
                continue;
            const std::uint32_t cfg = Configuration(v);
            if (!TcSimple(cfg))
                continue;
            // The set must stay well-composed: the cell alone, or else the cell
            // with one neighbour that completes the square or cube it would
            // leave critical (a thin tilted sheet needs such pairs).
            std::size_t partner = 0;
            if (TcCriticalAround(After(cfg)) && !FindPartner(v, partner))
                continue;
            m_state[v] = kTcTaken;
            onTake(v);
            if (partner != 0) {
                m_state[partner] = kTcTaken;
                onTake(partner);
                PushNeighbours(partner);
            }
            PushNeighbours(v);
        }
        m_level = kTcKeys - 1;
        m_top = -1;
    }

private:
    // A configuration with the centre as it will be once the front takes it.
    std::uint32_t After(std::uint32_t cfg) const
    {
        return m_object ? cfg | (1U << kTcCenter) : cfg & ~(1U << kTcCenter);
    }

    // A neighbour of the simple cell v that the front can take right after v
    // (simple then) so that neither leaves a critical configuration; the
    // first in neighbour order. On failure nothing is changed.
    bool FindPartner(std::size_t v, std::size_t& partner)
    {
        m_state[v] = kTcTaken;
        bool found = false;
        for (int n = 0; n < 27 && !found; ++n) {
            if (n == kTcCenter)
                continue;
            const std::size_t u = std::size_t(std::ptrdiff_t(v) + m_g.off[n]);
            if (m_state[u] == kTcTaken || (m_inX[u] != 0) != m_object)
                continue;
            const std::uint32_t cu = Configuration(u);
            if (!TcSimple(cu) || TcCriticalAround(After(cu)))
                continue;
            const std::uint8_t was = m_state[u];
            m_state[u] = kTcTaken;
            found = !TcCriticalAround(Configuration(v));
            m_state[u] = was;
            if (found)
                partner = u;
        }
        m_state[v] = kTcFree;
        return found;
    }

    // Bits of the set this front keeps a ball (object front: its own cells;
    // background front: every cell it does not own); the centre as it is now.
    std::uint32_t Configuration(std::size_t v) const
    {
        std::uint32_t bits = 0;
        for (int n = 0; n < 27; ++n) {
            const bool taken = m_state[std::size_t(std::ptrdiff_t(v) + m_g.off[n])] == kTcTaken;
            if (taken == m_object)
                bits |= 1U << n;
        }
        return bits;
    }

    const TcGrid& m_g;
    const std::vector<std::uint8_t>& m_inX;
    const std::vector<std::uint8_t>& m_key;
    bool m_object;
    std::vector<std::uint8_t> m_state;
    std::vector<std::vector<std::uint32_t>> m_bucket;
    std::vector<std::size_t> m_head;
    int m_level = kTcKeys - 1;
    int m_top = -1;
};

// A piece of the cells neither front took: object cells to cut or background cells to fill.
struct TcCandidate {
    std::vector<std::uint32_t> cells;
    long long cost = 0;
    bool cut = false;
    bool alive = true;
};

class TcCorrector {
public:
    TcCorrector(const TcGrid& g, std::vector<std::uint8_t>& inX, const std::vector<std::uint8_t>& brightness,
                const std::vector<std::uint8_t>& keyF, const std::vector<std::uint8_t>& keyB)
        : m_g(g), m_inX(inX), m_brightness(brightness), m_f(g, inX, keyF, true), m_b(g, inX, keyB, false),
          m_piece(g.size, -1), m_decided(g.size, 0)
    {
    }

    TcFront& Object() { return m_f; }
    TcFront& Background() { return m_b; }

    // Collects the cells left by both fronts into candidates.
    void FindCandidates()
    {
        std::vector<std::uint32_t> left;
        for (int k = 1; k < m_g.nz - 1; ++k)
            for (int j = 1; j < m_g.ny - 1; ++j)
                for (int i = 1; i < m_g.nx - 1; ++i) {
                    const std::size_t v = m_g.Index(i, j, k);
                    if (!m_f.Taken(v) && !m_b.Taken(v))
                        left.push_back(std::uint32_t(v));
                }
        Split(left);
    }

    std::size_t PendingCandidates() const { return m_queue.size(); }

    // Decides the cheapest candidate; false when none is left.
    bool DecideNext(TopologyCorrectionStats& stats)
    {
        while (!m_queue.empty()) {
            const int id = std::get<2>(m_queue.top());
            m_queue.pop();
            TcCandidate& c = m_candidates[std::size_t(id)];
            if (!c.alive)
                continue;
            c.alive = false;
            for (std::uint32_t v : c.cells) {
                m_piece[v] = -1;
                m_decided[v] = 1;
                m_inX[v] = c.cut ? 0 : 1;
            }
            TcFront& front = c.cut ? m_b : m_f;
            for (std::uint32_t v : c.cells)
                front.Push(v);
            (c.cut ? stats.cuts : stats.fills) += 1;
            m_dirty.clear();
            front.Run([this](std::size_t v) { Absorbed(v); });
            Renew();
            return true;
        }
        return false;
    }

private:
    void Absorbed(std::size_t v)
    {
        const int id = m_piece[v];
        if (id >= 0) {
            m_piece[v] = -1;
            m_dirty.push_back(id);
        }
    }

    // Candidates that lost cells to a front are split again into what is left of them.
    void Renew()
    {
        std::sort(m_dirty.begin(), m_dirty.end());
        m_dirty.erase(std::unique(m_dirty.begin(), m_dirty.end()), m_dirty.end());
        for (int id : m_dirty) {
            TcCandidate& c = m_candidates[std::size_t(id)];
            if (!c.alive)
                continue;
            c.alive = false;
            std::vector<std::uint32_t> left;
            for (std::uint32_t v : c.cells)
                if (m_piece[v] == id)
                    left.push_back(v);
            Split(left);
        }
    }

    // 26-connected pieces of the given cells (object and background cells apart).
    void Split(const std::vector<std::uint32_t>& cells)
    {
        constexpr int kUnsplit = -2;
        for (std::uint32_t v : cells)
            if (!m_decided[v])
                m_piece[v] = kUnsplit;
        for (std::uint32_t s : cells) {
            if (m_piece[s] != kUnsplit)
                continue;
            const int id = int(m_candidates.size());
            TcCandidate c;
            c.cut = m_inX[s] != 0;
            m_piece[s] = id;
            c.cells.push_back(s);
            for (std::size_t h = 0; h < c.cells.size(); ++h) {
                const std::size_t v = c.cells[h];
                for (int n = 0; n < 27; ++n) {
                    const std::size_t q = std::size_t(std::ptrdiff_t(v) + m_g.off[n]);
                    if (m_piece[q] == kUnsplit && (m_inX[q] != 0) == c.cut) {
                        m_piece[q] = id;
                        c.cells.push_back(std::uint32_t(q));
                    }
                }
            }
            std::sort(c.cells.begin(), c.cells.end());
            for (std::uint32_t v : c.cells)
                c.cost += kTcLevels - 1 + (c.cut ? m_brightness[v] : kTcLevels - 1 - m_brightness[v]);
            m_queue.emplace(c.cost, c.cut ? 0 : 1, id);
            m_candidates.push_back(std::move(c));
        }
    }

    const TcGrid& m_g;
    std::vector<std::uint8_t>& m_inX;
    const std::vector<std::uint8_t>& m_brightness;
    TcFront m_f, m_b;
    std::vector<std::int32_t> m_piece;  // candidate of each left cell, -1 for none
    std::vector<std::uint8_t> m_decided;
    std::vector<TcCandidate> m_candidates;
    std::vector<int> m_dirty;
    using TcEntry = std::tuple<long long, int, int>;  // cost, cut before fill, candidate
    std::priority_queue<TcEntry, std::vector<TcEntry>, std::greater<>> m_queue;
};

// ---- making the result well-composed by simple points ----

// Removes the critical configurations of the set s (1 inside) by toggling
// simple points, each edit leaving no critical configuration around the
// voxels it toggled, the cheapest edit first (adding costs 7 + darkness,
// removing 7 + brightness). Cells of `fixed` are never added. Returns the
// number of critical configurations left.
class TcWellComposer {
public:
    // With `keepTopology` off the edits only add cells, with no test of
    // simplicity: that always ends (the set only grows) and leaves no
    // critical configuration, at the price of changing the topology.
    TcWellComposer(const TcGrid& g, std::vector<std::uint8_t>& s, const std::vector<std::uint8_t>& brightness,
                   const std::vector<std::uint8_t>& fixed, bool keepTopology)
        : m_g(g), m_s(s), m_brightness(brightness), m_fixed(fixed), m_keepTopology(keepTopology)
    {
    }

    long long Added() const { return m_added; }

    long long Run()
    {
        for (int k = 0; k + 1 < m_g.nz; ++k)
            for (int j = 0; j + 1 < m_g.ny; ++j)
                for (int i = 0; i + 1 < m_g.nx; ++i)
                    Check(m_g.Index(i, j, k));
        long long budget = 16 * static_cast<long long>(m_work.size()) + 1000;
        long long left = 0;
        while (!m_work.empty()) {
            const Config c = m_work.back();
            m_work.pop_back();
            std::uint32_t cells[8];
            const int n = Cells(c, cells);
            if (!Critical(cells, n))
                continue;
            if (budget-- <= 0 || !Mend(cells, n))
                ++left;
        }
        return left;
    }

private:
    struct Config {
        std::uint32_t base;
        int kind;  // 0, 1, 2: squares normal to k, j, i at the base; 3: the cube
    };

    // The cells of a configuration: a square's diagonals are (0, 3) and (1, 2);
    // a cube's corner c lies at the bits of c, its opposite at 7 - c.
    int Cells(const Config& c, std::uint32_t* out) const
    {
        const std::size_t sx = 1, sy = std::size_t(m_g.nx), sz = std::size_t(m_g.nx) * std::size_t(m_g.ny);
        const std::size_t a = c.base;
        switch (c.kind) {
        case 0:
            out[0] = std::uint32_t(a), out[1] = std::uint32_t(a + sx), out[2] = std::uint32_t(a + sy),
            out[3] = std::uint32_t(a + sx + sy);
            return 4;
        case 1:
            out[0] = std::uint32_t(a), out[1] = std::uint32_t(a + sx), out[2] = std::uint32_t(a + sz),
            out[3] = std::uint32_t(a + sx + sz);
            return 4;
        case 2:
            out[0] = std::uint32_t(a), out[1] = std::uint32_t(a + sy), out[2] = std::uint32_t(a + sz),
            out[3] = std::uint32_t(a + sy + sz);
            return 4;
        default:
            for (int q = 0; q < 8; ++q)
                out[q] = std::uint32_t(a + ((q & 1) ? sx : 0) + ((q & 2) ? sy : 0) + ((q & 4) ? sz : 0));
            return 8;
        }
    }

    bool Critical(const std::uint32_t* cells, int n) const
    {
        if (n == 4)
            return m_s[cells[0]] == m_s[cells[3]] && m_s[cells[1]] == m_s[cells[2]] && m_s[cells[0]] != m_s[cells[1]];
        int count = 0;
        for (int q = 0; q < 8; ++q)
            count += m_s[cells[q]];
        if (count != 2 && count != 6)
            return false;
        const std::uint8_t odd = count == 2 ? 1 : 0;
        for (int q = 0; q < 4; ++q)
            if (m_s[cells[q]] == odd && m_s[cells[7 - q]] == odd)
                return true;
        return false;
    }

    // Queues the critical configurations of the cube at `base` (its three near squares and itself).
    void Check(std::size_t base)
    {
        for (int kind = 0; kind < 4; ++kind) {
            const Config c{std::uint32_t(base), kind};
            std::uint32_t cells[8];
            const int n = Cells(c, cells);
            if (Critical(cells, n))
                m_work.push_back(c);
        }
    }

    // Queues what changed around a toggled cell: the cubes whose corner it is and their near squares.
    void Recheck(std::size_t v)
    {
        const std::size_t sy = std::size_t(m_g.nx), sz = std::size_t(m_g.nx) * std::size_t(m_g.ny);
        for (int q = 0; q < 8; ++q) {
            const std::size_t d = ((q & 1) ? 1 : 0) + ((q & 2) ? sy : 0) + ((q & 4) ? sz : 0);
            if (v >= d)
                Check(v - d);
        }
        // The far squares of those cubes are the near squares of the cubes one step on.
        for (std::size_t d : {std::size_t(1), sy, sz})
            if (v >= d)
                for (int kind = 0; kind < 3; ++kind) {
                    const Config c{std::uint32_t(v - d), kind};
                    std::uint32_t cells[8];
                    if (Critical(cells, Cells(c, cells)))
                        m_work.push_back(c);
                }
    }

    std::uint32_t Configuration(std::size_t v) const
    {
        std::uint32_t bits = 0;
        for (int n = 0; n < 27; ++n)
            if (m_s[std::size_t(std::ptrdiff_t(v) + m_g.off[n])])
                bits |= 1U << n;
        return bits;
    }

    int Cost(std::size_t v) const
    {
        return kTcLevels - 1 + (m_s[v] ? m_brightness[v] : kTcLevels - 1 - m_brightness[v]);
    }

    // Toggles the cells in order if each is simple when its turn comes and none
    // ends with a critical configuration around it; otherwise changes nothing.
    bool TryEdit(const std::uint32_t* edit, int n)
    {
        int done = 0;
        bool ok = true;
        for (; done < n; ++done) {
            const std::size_t v = edit[done];
            if ((!m_s[v] && m_fixed[v]) || !TcSimple(Configuration(v))) {
                ok = false;
                break;
            }
            m_s[v] ^= 1;
        }
        for (int q = 0; ok && q < n; ++q)
            ok = !TcCriticalAround(Configuration(edit[q]));
        if (!ok) {
            while (done > 0)
                m_s[edit[--done]] ^= 1;
        }
        return ok;
    }

    bool Mend(const std::uint32_t* cells, int n)
    {
        // The edits: each cell alone, and for a cube holding only two opposite
        // corners the six face paths between them (two cells each).
        std::uint32_t edits[14][2];
        int lengths[14], count = 0;
        for (int q = 0; q < n; ++q) {
            edits[count][0] = cells[q];
            lengths[count++] = 1;
        }
        if (n == 8) {
            int in = 0, corner = -1;
            for (int q = 0; q < 8; ++q)
                if (m_s[cells[q]]) {
                    ++in;
                    corner = q;
                }
            if (in == 2) {
                const int bits[3] = {1, 2, 4};
                const int orders[6][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
                for (const auto& o : orders) {
                    const int first = corner ^ bits[o[0]], second = first ^ bits[o[1]];
                    edits[count][0] = cells[first];
                    edits[count][1] = cells[second];
                    lengths[count++] = 2;
                }
            }
        }
        int order[14];
        int costs[14];
        for (int e = 0; e < count; ++e) {
            order[e] = e;
            costs[e] = 0;
            for (int q = 0; q < lengths[e]; ++q)
                costs[e] += Cost(edits[e][q]);
        }
        std::stable_sort(order, order + count, [&](int a, int b) { return costs[a] < costs[b]; });
        for (int e = 0; e < count; ++e) {
            const int which = order[e];
            if (!m_keepTopology) {
                bool adds = true;
                for (int q = 0; q < lengths[which]; ++q)
                    adds = adds && !m_s[edits[which][q]] && !m_fixed[edits[which][q]];
                if (!adds)
                    continue;
                for (int q = 0; q < lengths[which]; ++q) {
                    m_s[edits[which][q]] = 1;
                    ++m_added;
                    Recheck(edits[which][q]);
                }
                return true;
            }
            if (TryEdit(edits[which], lengths[which])) {
                for (int q = 0; q < lengths[which]; ++q)
                    Recheck(edits[which][q]);
                return true;
            }
        }
        return false;
    }

    const TcGrid& m_g;
    std::vector<std::uint8_t>& m_s;
    const std::vector<std::uint8_t>& m_brightness;
    const std::vector<std::uint8_t>& m_fixed;
    bool m_keepTopology;
    long long m_added = 0;
    std::vector<Config> m_work;
};

// Fills the cavities of the set: background cells not 6-connected to the
// grid's frame. Adds to the counts of cavities and of their cells.
void TcFillCavities(const TcGrid& g, std::vector<std::uint8_t>& inX, const std::vector<std::uint8_t>& outside,
                    int& cavities, long long& voxels)
{
    std::vector<std::uint8_t> reached(g.size, 0);
    std::vector<std::uint32_t> stack;
    for (std::size_t p = 0; p < g.size; ++p)
        if (outside[p] && !inX[p]) {
            reached[p] = 1;
            stack.push_back(std::uint32_t(p));
        }
    const std::ptrdiff_t face[6] = {g.off[TcBit(-1, 0, 0)], g.off[TcBit(1, 0, 0)], g.off[TcBit(0, -1, 0)],
                                    g.off[TcBit(0, 1, 0)],  g.off[TcBit(0, 0, -1)], g.off[TcBit(0, 0, 1)]};
    while (!stack.empty()) {
        const std::size_t p = stack.back();
        stack.pop_back();
        const int i = int(p % std::size_t(g.nx)), j = int((p / std::size_t(g.nx)) % std::size_t(g.ny)),
                  k = int(p / (std::size_t(g.nx) * std::size_t(g.ny)));
        const bool frame = g.Frame(i, j, k);
        for (int f = 0; f < 6; ++f) {
            if (frame) {  // stay inside the grid
                const int c[3] = {i, j, k}, n[3] = {g.nx, g.ny, g.nz};
                const int axis = f / 2, to = c[axis] + (f % 2 ? 1 : -1);
                if (to < 0 || to >= n[axis])
                    continue;
            }
            const std::size_t q = std::size_t(std::ptrdiff_t(p) + face[f]);
            if (!reached[q] && !inX[q]) {
                reached[q] = 1;
                stack.push_back(std::uint32_t(q));
            }
        }
    }
    std::vector<std::uint8_t> counted(g.size, 0);
    for (std::size_t p = 0; p < g.size; ++p) {
        if (inX[p] || reached[p])
            continue;
        if (!counted[p]) {
            ++cavities;
            counted[p] = 1;
            stack.assign(1, std::uint32_t(p));
            while (!stack.empty()) {
                const std::size_t c = stack.back();
                stack.pop_back();
                for (std::ptrdiff_t o : face) {
                    const std::size_t q = std::size_t(std::ptrdiff_t(c) + o);
                    if (!inX[q] && !reached[q] && !counted[q]) {
                        counted[q] = 1;
                        stack.push_back(std::uint32_t(q));
                    }
                }
            }
        }
    }
    for (std::size_t p = 0; p < g.size; ++p)
        if (counted[p]) {
            inX[p] = 1;
            ++voxels;
        }
}

int TcThreads(int requested)
{
    if (requested > 0)
        return requested;
    return int(std::min(AllowedProcessorCount(), 64U));
}

}  // namespace

bool CorrectTopology(const std::uint8_t* mask, const std::uint8_t* intensity, int dimX, int dimY, int dimZ,
                     const TopologyCorrectionParams& params, std::vector<std::uint8_t>& result,
                     TopologyCorrectionStats* stats, const TopologyProgress& progress)
{
    auto report = [&](int percent) {
        if (progress)
            progress(std::clamp(percent, 0, 100));
    };
    TopologyCorrectionStats st;
    const std::size_t volumeSize = std::size_t(dimX) * std::size_t(dimY) * std::size_t(dimZ);
    result.assign(volumeSize, 0);
    const int threads = TcThreads(params.threads);

    // The set's bounding box.
    int lo[3] = {dimX, dimY, dimZ}, hi[3] = {-1, -1, -1};
    for (int k = 0; k < dimZ; ++k)
        for (int j = 0; j < dimY; ++j) {
            const std::uint8_t* row = mask + (std::size_t(k) * std::size_t(dimY) + std::size_t(j)) * std::size_t(dimX);
            for (int i = 0; i < dimX; ++i)
                if (row[i]) {
                    lo[0] = std::min(lo[0], i);
                    hi[0] = std::max(hi[0], i);
                    lo[1] = std::min(lo[1], j);
                    hi[1] = std::max(hi[1], j);
                    lo[2] = std::min(lo[2], k);
                    hi[2] = std::max(hi[2], k);
                }
        }
    if (hi[0] < 0) {
        if (stats)
            *stats = st;
        report(100);
        return true;
    }
    // Cells are numbered in 32 bits.
    if (std::uint64_t(hi[0] - lo[0] + 1 + 2 * kTcMargin) * std::uint64_t(hi[1] - lo[1] + 1 + 2 * kTcMargin) *
            std::uint64_t(hi[2] - lo[2] + 1 + 2 * kTcMargin) >=
        (std::uint64_t(1) << 32)) {
        result.clear();
        return false;
    }
    TcGrid g;
    g.ox = lo[0] - kTcMargin;
    g.oy = lo[1] - kTcMargin;
    g.oz = lo[2] - kTcMargin;
    g.nx = hi[0] - lo[0] + 1 + 2 * kTcMargin;
    g.ny = hi[1] - lo[1] + 1 + 2 * kTcMargin;
    g.nz = hi[2] - lo[2] + 1 + 2 * kTcMargin;
    g.Init();

    // The set, the brightness levels and the cells outside the volume (background that is never filled).
    const float span = params.white - params.grey;
    auto brightnessOf = [&](float value) -> std::uint8_t {
        float t;
        if (span > 0.0F)
            t = std::clamp((value - params.grey) / span, 0.0F, 1.0F);
        else
            t = value >= params.threshold ? 1.0F : 0.0F;
        return std::uint8_t(std::lround(t * float(kTcLevels - 1)));
    };
    std::vector<std::uint8_t> inX(g.size, 0), brightness(g.size, brightnessOf(0.0F)), outside(g.size, 0);
    TcParallelFor(threads, std::size_t(g.nz), [&](std::size_t kb, std::size_t ke) {
        for (int k = int(kb); k < int(ke); ++k)
            for (int j = 0; j < g.ny; ++j)
                for (int i = 0; i < g.nx; ++i) {
                    const int x = i + g.ox, y = j + g.oy, z = k + g.oz;
                    const std::size_t p = g.Index(i, j, k);
                    if (g.Frame(i, j, k) || x < 0 || y < 0 || z < 0 || x >= dimX || y >= dimY || z >= dimZ) {
                        outside[p] = 1;
                        continue;
                    }
                    const std::size_t s = (std::size_t(z) * std::size_t(dimY) + std::size_t(y)) * std::size_t(dimX) +
                                          std::size_t(x);
                    inX[p] = mask[s] != 0;
                    brightness[p] = brightnessOf(float(intensity[s]));
                }
    });
    report(5);

    // The set without cavities, well-composed by adding cells (new cavities
    // that this encloses are filled as well), so that the fronts below can
    // keep their sets well-composed and still reach nearly every cell.
    TcFillCavities(g, inX, outside, st.cavities, st.cavityVoxels);
    for (int round = 0; round < 4; ++round) {
        TcWellComposer composer(g, inX, brightness, outside, false);
        composer.Run();
        st.composeVoxels += composer.Added();
        int newCavities = 0;
        long long newVoxels = 0;
        TcFillCavities(g, inX, outside, newCavities, newVoxels);
        st.cavityVoxels += newVoxels;
        if (newCavities == 0)
            break;
    }
    report(10);

    // Keys: the object front takes deep, then bright cells first; the background front far, then dark ones.
    std::vector<std::uint8_t> depthIn, depthOut;
    {
        std::unique_ptr<gy::SideThread> other;
        if (threads > 1)
            other = std::make_unique<gy::SideThread>(
                [&] { TcDepthLevels(g, inX, true, std::max(1, threads / 2), depthIn); });
        else
            TcDepthLevels(g, inX, true, 1, depthIn);
        TcDepthLevels(g, inX, false, std::max(1, threads - threads / 2), depthOut);
        other.reset();
    }
    std::vector<std::uint8_t> keyF(g.size), keyB(g.size);
    TcParallelFor(threads, g.size, [&](std::size_t b, std::size_t e) {
        for (std::size_t p = b; p < e; ++p) {
            const int bright = brightness[p], dark = kTcLevels - 1 - bright;
            keyF[p] = std::uint8_t((inX[p] ? depthIn[p] : 0) * kTcLevels + bright);
            keyB[p] = std::uint8_t((inX[p] ? 0 : depthOut[p]) * kTcLevels + dark);
        }
    });
    depthIn = {};
    depthOut = {};
    report(20);

    // The seed: the deepest, brightest cell of the largest 26-connected piece.
    std::size_t seed = 0;
    {
        std::vector<std::int32_t> label(g.size, 0);
        std::vector<std::uint32_t> stack;
        std::size_t bestSize = 0;
        int bestKey = -1;
        for (std::size_t s = 0; s < g.size; ++s) {
            if (!inX[s] || label[s])
                continue;
            ++st.components;
            label[s] = st.components;
            stack.assign(1, std::uint32_t(s));
            std::size_t size = 0;
            std::size_t top = s;
            while (!stack.empty()) {
                const std::size_t v = stack.back();
                stack.pop_back();
                ++size;
                if (keyF[v] > keyF[top] || (keyF[v] == keyF[top] && v < top))
                    top = v;
                for (int n = 0; n < 27; ++n) {
                    const std::size_t q = std::size_t(std::ptrdiff_t(v) + g.off[n]);
                    if (inX[q] && !label[q]) {
                        label[q] = st.components;
                        stack.push_back(std::uint32_t(q));
                    }
                }
            }
            if (size > bestSize || (size == bestSize && int(keyF[top]) > bestKey)) {
                bestSize = size;
                bestKey = keyF[top];
                seed = top;
            }
        }
    }
    report(25);

    // The two first growths, at the same time when there are threads for them.
    TcCorrector corrector(g, inX, brightness, keyF, keyB);
    {
        TcFront& f = corrector.Object();
        TcFront& b = corrector.Background();
        f.Take(seed);
        f.PushNeighbours(seed);
        for (std::size_t p = 0; p < g.size; ++p)
            if (outside[p])
                b.Take(p);
        for (int k = 1; k < g.nz - 1; ++k)
            for (int j = 1; j < g.ny - 1; ++j)
                for (int i = 1; i < g.nx - 1; ++i) {
                    const std::size_t p = g.Index(i, j, k);
                    if (outside[p] || inX[p])
                        continue;
                    for (int n = 0; n < 27; ++n)
                        if (outside[std::size_t(std::ptrdiff_t(p) + g.off[n])]) {
                            b.Push(p);
                            break;
                        }
                }
        auto none = [](std::size_t) {};
        if (threads > 1) {
            gy::SideThread objectFront([&] { f.Run(none); });
            b.Run(none);
            objectFront.Join();
        } else {
            f.Run(none);
            b.Run(none);
        }
    }
    report(60);

    // The candidates, cheapest first.
    corrector.FindCandidates();
    const std::size_t total = std::max<std::size_t>(1, corrector.PendingCandidates());
    std::size_t decided = 0;
    while (corrector.DecideNext(st)) {
        ++decided;
        if (decided % 64 == 0)
            report(60 + int(35 * std::min<std::size_t>(decided, total) / total));
    }

    // The result is the object front, made well-composed.
    std::vector<std::uint8_t> s(g.size, 0);
    {
        const TcFront& f = corrector.Object();
        for (std::size_t p = 0; p < g.size; ++p)
            s[p] = f.Taken(p) ? 1 : 0;
    }
    st.critical = TcWellComposer(g, s, brightness, outside, true).Run();
    for (int k = 0; k < g.nz; ++k)
        for (int j = 0; j < g.ny; ++j)
            for (int i = 0; i < g.nx; ++i) {
                const std::size_t p = g.Index(i, j, k);
                if (!s[p])
                    continue;
                const int x = i + g.ox, y = j + g.oy, z = k + g.oz;
                result[(std::size_t(z) * std::size_t(dimY) + std::size_t(y)) * std::size_t(dimX) + std::size_t(x)] = 1;
            }
    for (std::size_t s = 0; s < volumeSize; ++s) {
        st.removed += mask[s] && !result[s];
        st.added += !mask[s] && result[s];
    }
    if (stats)
        *stats = st;
    report(100);
    return true;
}

}  // namespace gy
