/*
 * Builds neighbourhood tables of a mesh: the two-ring rows of its vertices, and the triangles
 * around each vertex and across each edge. TwoRingsOf digests the rings first and returns the kept
 * rows if they still match; otherwise MnBuild writes rows in parallel into staging memory, sums
 * their sizes into row starts and copies them into place. Stamped marks, one set per thread, drop
 * repeated vertices. BuildTriangleNeighbours is independent of all this and works from the
 * triangle corners on the calling thread.
 */
#include "surface/meshes/MeshNeighbourhoods.h"

#include "app/core/WorkerPool.h"
#include "surface/meshes/SurfaceMesh.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The mixing of a 64-bit multiply-rotate digest (four lanes over 32-byte
// blocks, merged and avalanched at the end).
constexpr std::uint64_t kMnPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kMnPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kMnPrime3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t kMnPrime4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t kMnPrime5 = 0x27D4EB2F165667C5ULL;

// r has to lie in 1 to 63, since r = 0 would shift by the full 64 bits, which is undefined. The
// callers here pass constants from 1 to 31.
inline std::uint64_t MnRotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

inline std::uint64_t MnRound(std::uint64_t acc, std::uint64_t word)
{
    acc += word * kMnPrime2;
    return MnRotl(acc, 31) * kMnPrime1;
}

inline std::uint64_t MnMerge(std::uint64_t acc, std::uint64_t lane)
{
    acc ^= MnRound(0, lane);
    return acc * kMnPrime1 + kMnPrime4;
}

// Copied with memcpy because p need not be aligned for a 64-bit read. The word has the machine's
// byte order, so digests compare only between machines of the same order.
inline std::uint64_t MnWord(const unsigned char* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Input is consumed in 32-byte blocks, then 8-byte words, then single bytes. A single ring of 52
// bytes takes one block, two words and four bytes. Input shorter than 32 bytes skips the lanes and
// starts from the seed alone.
std::uint64_t MnDigestBytes(const unsigned char* p, std::size_t n, std::uint64_t seed)
{
    const unsigned char* const end = p + n;
    std::uint64_t h;
    if (n >= 32) {
        std::uint64_t a = seed + kMnPrime1 + kMnPrime2, b = seed + kMnPrime2, c = seed, d = seed - kMnPrime1;
        for (; p + 32 <= end; p += 32) {
            a = MnRound(a, MnWord(p));
            b = MnRound(b, MnWord(p + 8));
            c = MnRound(c, MnWord(p + 16));
            d = MnRound(d, MnWord(p + 24));
        }
        h = MnRotl(a, 1) + MnRotl(b, 7) + MnRotl(c, 12) + MnRotl(d, 18);
        h = MnMerge(MnMerge(MnMerge(MnMerge(h, a), b), c), d);
    } else {
        h = seed + kMnPrime5;
    }
    // The length goes in before the tail, so it affects the result as well as the bytes do.
    h += n;
    for (; p + 8 <= end; p += 8)
        h = MnRotl(h ^ MnRound(0, MnWord(p)), 27) * kMnPrime1 + kMnPrime4;
    for (; p < end; ++p)
        h = MnRotl(h ^ (*p * kMnPrime5), 11) * kMnPrime1;
    // The final shifts and multiplications let the last bytes read influence all parts of the
    // result.
    h ^= h >> 33;
    h *= kMnPrime2;
    h ^= h >> 29;
    h *= kMnPrime3;
    h ^= h >> 32;
    return h;
}

// Rings digested as one piece of the whole (the pieces in parallel; their
// digests are digested again in order, so the result does not depend on the
// number of threads).
constexpr int kMnRingsPerPiece = 16384;

// The most entries of one row: a ring and the rings of its members.
constexpr std::size_t kMnRowMost = 12 + 12 * 12;

// Row v written from `row` on; its size is returned and `lead` gets the
// number of distinct members of v's ring. Every candidate is written and
// kept only when new (no branch on whether a vertex was seen before, which
// is not predictable), so `row` needs room for kMnRowMost entries.
inline std::uint32_t MnWriteRow(const MeshVertexRing* rings, std::uint32_t nv, int v, std::uint32_t* mark,
                                std::uint32_t stamp, std::int32_t* row, std::uint8_t& lead)
{
    std::uint32_t n = 0;
    auto take = [&](const MeshVertexRing& ring) {
        const int nr = std::clamp(ring.count, 0, 12);
        for (int i = 0; i < nr; ++i) {
            // A negative index turns into a value of at least 2147483648 as unsigned, above any
            // vertex count, so the one comparison with nv rejects both ends of the range.
            const auto q = static_cast<std::uint32_t>(ring.neighbour[i]);
            if (q >= nv)
                continue;
            if (mark[q] == stamp)
                continue;
            mark[q] = stamp;
            row[n++] = static_cast<std::int32_t>(q);
        }
    };
    take(rings[v]);
    // Fixed before the second pass, which appends to the same row; a loop up to the growing n
    // would walk on into further rings. With ring 0 = {1, 2}, ring 1 = {0, 2, 3} and ring 2 = {0,
    // 1, 3}, row 0 becomes 1, 2, 0, 3 with a lead of 2.
    const std::uint32_t first = n;
    for (std::uint32_t k = 0; k < first; ++k)
        take(rings[row[k]]);
    lead = static_cast<std::uint8_t>(first);
    return n;
}

// Rows handed to a visit in runs of this many vertices, while they are
// still in the cache.
constexpr int kMnVisitRun = 256;

std::shared_ptr<const MeshTwoRings> MnBuild(const SurfaceMesh& mesh, std::uint64_t digest,
                                            TwoRingsRowsVisit visit = nullptr, void* context = nullptr)
{
    const int nv = mesh.NrOfVertices;
    if (nv <= 0 || mesh.Neighbors.size() != static_cast<std::size_t>(nv))
        return nullptr;
    auto lists = std::make_shared<MeshTwoRings>();
    lists->nrOfVertices = nv;
    lists->ringsDigest = digest;
    lists->firstRing.resize(static_cast<std::size_t>(nv));
    lists->offsets.resize(static_cast<std::size_t>(nv) + 1);
    lists->offsets[0] = 0;
    // About one part per 8192 vertices, but no more than there are threads: 10000 vertices make at
    // most two parts. The 64-bit product in partStart keeps large meshes from overflowing, and
    // partStart(parts) is exactly nv.
    const int parts = std::max(1, std::min(static_cast<int>(CWorkerPool::Instance().Threads()), (nv + 8191) / 8192));
    auto partStart = [nv, parts](int p) { return static_cast<int>(static_cast<std::int64_t>(nv) * p / parts); };
    // The rows are first written into one staging block, each part into its
    // own share (room for the 19 entries of a six-neighbour vertex, the
    // usual case); a part whose rows outgrow its share goes on in a list of
    // its own. The rows are then copied to their places.
    constexpr std::size_t kShare = 20;
    // Besides 20 entries per vertex, each part gets room for one longest row, because that much
    // must be free before any row is written. A part of 5000 vertices thus has 100156 entries.
    LargeVector<std::int32_t> staging(static_cast<std::size_t>(nv) * kShare + static_cast<std::size_t>(parts) * kMnRowMost);
    std::vector<std::size_t> shareBegin(static_cast<std::size_t>(parts) + 1);
    for (int p = 0; p <= parts; ++p)
        shareBegin[static_cast<std::size_t>(p)] =
            static_cast<std::size_t>(partStart(p)) * kShare + static_cast<std::size_t>(p) * kMnRowMost;
    std::vector<LargeVector<std::int32_t>> overflow(static_cast<std::size_t>(parts));
    std::vector<std::size_t> used(static_cast<std::size_t>(parts), 0);
    const MeshVertexRing* rings = mesh.Neighbors.data();
    // sizes[v] is the same element as offsets[v + 1], so the parts write separate elements and
    // need no lock. The visits read sizes here too, which is why the summing waits until all parts
    // are done.
    std::uint32_t* const sizes = lists->offsets.data() + 1;  // row sizes, made starts below
    std::uint8_t* const lead = lists->firstRing.data();
    CWorkerPool::Instance().ParallelFor(parts, 0, parts, [&](int firstPart, int endPart) {
        // Fetched once for all parts of this call, and `mark` points straight into the array. A
        // visit runs on the same thread between rows, so it must not ask for marks of more than nv
        // vertices: growing the array could move it.
        MeshStampMarks& marks = ThreadStampMarks(static_cast<std::size_t>(nv));
        std::uint32_t* const mark = marks.marks.data();
        for (int p = firstPart; p < endPart; ++p) {
            const std::size_t P = static_cast<std::size_t>(p);
            std::int32_t* out = staging.data() + shareBegin[P];
            std::size_t room = shareBegin[P + 1] - shareBegin[P], n = 0;
            LargeVector<std::int32_t>& more = overflow[P];
            int runStart = partStart(p);
            std::size_t runFrom = 0;
            for (int v = partStart(p); v < partStart(p + 1); ++v) {
                // The finished run is handed over before the next row is written, and so before
                // the rows can move to a larger block. A part of 600 vertices gives runs of 256,
                // 256 and, after the loop, 88.
                if (visit && v - runStart == kMnVisitRun) {
                    visit(context, runStart, v, out + runFrom, sizes, lead);
                    runStart = v;
                    runFrom = n;
                }
                // Tested against the longest possible row, since the size of the coming one is
                // unknown until it is written.
                if (n + kMnRowMost > room) {
                    // Out of room: on in a list of its own, twice as large each time.
                    LargeVector<std::int32_t> grown(std::max<std::size_t>(2 * room, n + kMnRowMost));
                    // Copied before the swap because `out` may already point into `more`. After
                    // the swap `grown` holds the old block and frees it at the end of this scope.
                    // runFrom is an offset, not a pointer, so it stays valid across the move.
                    std::copy(out, out + n, grown.data());
                    more.swap(grown);
                    out = more.data();
                    room = more.size();
                }
                // Each row needs a stamp of its own; with a shared one, vertices met in an earlier
                // row would be missing from this one.
                const std::uint32_t size = MnWriteRow(rings, static_cast<std::uint32_t>(nv), v, mark, marks.Next(),
                                                      out + n, lead[static_cast<std::size_t>(v)]);
                sizes[v] = size;
                n += size;
            }
            if (visit && runStart < partStart(p + 1))
                visit(context, runStart, partStart(p + 1), out + runFrom, sizes, lead);
            used[P] = n;
        }
    });
    // Checked in 64 bits before the 32-bit sums below are formed. When the total is too large the
    // result is null, although the visits have already seen the rows.
    std::uint64_t total = 0;
    for (std::size_t n : used)
        total += n;
    if (total > std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    // Turns sizes into starts: rows of 4, 3 and 5 entries give 0, 4, 7, 12. The ascending order
    // matters, as each step uses the sum just made.
    for (std::size_t v = 0; v < static_cast<std::size_t>(nv); ++v)
        lists->offsets[v + 1] += lists->offsets[v];
    lists->members.resize(static_cast<std::size_t>(total));  // every entry is copied next
    CWorkerPool::Instance().ParallelFor(parts, 0, parts, [&](int firstPart, int endPart) {
        for (int p = firstPart; p < endPart; ++p) {
            const std::size_t P = static_cast<std::size_t>(p);
            // A non-empty overflow list holds all rows of its part, including those first written
            // to staging, so one source is enough. The rows of a part are contiguous, and one copy
            // to the start of its first row places them all.
            const std::int32_t* from = overflow[P].empty() ? staging.data() + shareBegin[P] : overflow[P].data();
            std::copy(from, from + used[P], lists->members.data() + lists->offsets[static_cast<std::size_t>(partStart(p))]);
        }
    });
    return lists;
}

}  // namespace

// Zero is the value of marks never set, so it is never handed out. When the counter wraps after
// 4294967295, old marks could equal new stamps; they are cleared and counting restarts at 1. A new
// stamp also ends the previous walk on these marks.
std::uint32_t MeshStampMarks::Next()
{
    if (++stamp == 0) {
        std::fill(marks.begin(), marks.end(), 0u);
        stamp = 1;
    }
    return stamp;
}

// The array grows to the largest n asked for on this thread and is not shortened. Added entries
// are 0 and therefore count as not met, whatever the current stamp is.
MeshStampMarks& ThreadStampMarks(std::size_t n)
{
    thread_local MeshStampMarks marks;
    if (marks.marks.size() < n)
        marks.marks.resize(n, 0u);
    return marks;
}

std::uint64_t DigestOfRings(const std::vector<MeshVertexRing>& rings)
{
    // With no padding between the fields, equal rings have equal bytes. Slots past a ring's count
    // are digested as well, so a change there also leads to a rebuild.
    static_assert(sizeof(MeshVertexRing) == 13 * sizeof(std::int32_t), "rings are digested as plain bytes");
    // Rounded up: 20000 rings make pieces of 16384 and 3616. The extra last entry of digests holds
    // the ring count, so an empty array still has something to digest.
    const int pieces = static_cast<int>((rings.size() + kMnRingsPerPiece - 1) / kMnRingsPerPiece);
    std::vector<std::uint64_t> digests(static_cast<std::size_t>(pieces) + 1, 0u);
    digests.back() = rings.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(rings.data());
    CWorkerPool::Instance().ParallelForChunks(
        std::max(1, static_cast<int>(CWorkerPool::Instance().Threads())), 0, pieces, 1, [&](int first, int end) {
            for (int k = first; k < end; ++k) {
                const std::size_t from = static_cast<std::size_t>(k) * kMnRingsPerPiece;
                const std::size_t to = std::min(rings.size(), from + kMnRingsPerPiece);
                // The piece number is the seed, so equal pieces at different places get different
                // digests.
                digests[static_cast<std::size_t>(k)] =
                    MnDigestBytes(bytes + from * sizeof(MeshVertexRing), (to - from) * sizeof(MeshVertexRing),
                                  static_cast<std::uint64_t>(k));
            }
        });
    return MnDigestBytes(reinterpret_cast<const unsigned char*>(digests.data()),
                         digests.size() * sizeof(std::uint64_t), rings.size());
}

std::shared_ptr<const MeshTwoRings> BuildTwoRings(const SurfaceMesh& mesh)
{
    // Neither looks at the mesh's kept lists nor replaces them.
    return MnBuild(mesh, DigestOfRings(mesh.Neighbors));
}

std::shared_ptr<const MeshTwoRings> TwoRingsOf(SurfaceMesh& mesh)
{
    bool visited = false;
    return TwoRingsOf(mesh, nullptr, nullptr, visited);
}

std::shared_ptr<const MeshTwoRings> TwoRingsOf(SurfaceMesh& mesh, TwoRingsRowsVisit visit, void* context,
                                               bool& visited)
{
    visited = false;
    const int nv = mesh.NrOfVertices;
    if (nv <= 0 || mesh.Neighbors.size() != static_cast<std::size_t>(nv)) {
        // Lists of an earlier state are released here, as there are no matching rings to check
        // them against.
        mesh.KeptTwoRings.reset();
        return nullptr;
    }
    const std::uint64_t digest = DigestOfRings(mesh.Neighbors);
    const std::shared_ptr<const MeshTwoRings>& kept = mesh.KeptTwoRings;
    // The counts are compared along with the digest, so lists of another size are refused without
    // relying on the digest. The caller receives a shared pointer and can go on using the lists
    // after the mesh has replaced them.
    if (kept && kept->nrOfVertices == nv && kept->offsets.size() == static_cast<std::size_t>(nv) + 1 &&
        kept->ringsDigest == digest)
        return kept;
    // This writes to the mesh without a lock, so calls for one mesh must not overlap. A null
    // result is stored too, and the next call then builds again.
    mesh.KeptTwoRings = MnBuild(mesh, digest, visit, context);
    visited = visit != nullptr;  // every row was visited, even when the lists came out too long to keep
    return mesh.KeptTwoRings;
}

bool BuildTriangleNeighbours(const SurfaceMesh& mesh, std::vector<int>& firstOf, std::vector<int>& trianglesOf,
                             std::vector<int>& across)
{
    const int nt = std::max(mesh.NrOfTriangles, 0);
    const int nv = std::max(mesh.NrOfVertices, 0);
    const std::int32_t* tri = mesh.Triangles.data();
    firstOf.assign(std::size_t(nv) + 1, 0);
    trianglesOf.clear();
    across.clear();
    // The length is tested first, so the scan for invalid corners cannot read past the array. On
    // refusal firstOf is left with nv + 1 zeros, and each vertex has an empty range.
    if (mesh.Triangles.size() < 3 * std::size_t(nt) ||
        !std::all_of(tri, tri + 3 * std::size_t(nt), [nv](std::int32_t i) { return i >= 0 && i < nv; }))
        return false;
    // Counted one place to the right, so that the running sum below leaves in firstOf[v] the
    // number of entries before vertex v.
    for (std::size_t i = 0; i < 3 * std::size_t(nt); ++i)
        ++firstOf[std::size_t(tri[i]) + 1];
    for (int v = 0; v < nv; ++v)
        firstOf[std::size_t(v) + 1] += firstOf[std::size_t(v)];
    trianglesOf.assign(3 * std::size_t(nt), 0);
    // A moving write position for each vertex, copied so that firstOf keeps the starts. Triangles
    // are placed in ascending t, which gives each range its order.
    std::vector<int> fill(firstOf.begin(), firstOf.end() - 1);
    for (int t = 0; t < nt; ++t)
        for (int k = 0; k < 3; ++k)
            trianglesOf[std::size_t(fill[std::size_t(tri[3 * t + k])]++)] = t;
    across.assign(3 * std::size_t(nt), -1);
    for (int t = 0; t < nt; ++t)
        for (int k = 0; k < 3; ++k) {
            const int a = tri[3 * t + k], b = tri[3 * t + (k + 1) % 3];
            // `sharing` counts other triangles on the edge in either direction, `found` takes one
            // only if it runs from b to a. For triangles (0, 1, 2) and (2, 1, 3), edge 1 to 2 of
            // the first meets 2 to 1 of the second: sharing is 1 and across[1] becomes 1.
            int found = -1, sharing = 0;
            for (int i = firstOf[std::size_t(a)]; i < firstOf[std::size_t(a) + 1]; ++i) {
                const int u = trianglesOf[std::size_t(i)];
                if (u == t)
                    continue;
                const std::int32_t* c = &tri[3 * std::size_t(u)];
                for (int j = 0; j < 3; ++j)
                    if (c[j] == b) {
                        ++sharing;
                        if (c[(j + 1) % 3] == a)
                            found = u;
                    }
            }
            // With two or more others the edge keeps its -1. With a single one that runs in the
            // same direction, found is still -1 and the edge has no neighbour either.
            if (sharing == 1)
                across[3 * std::size_t(t) + std::size_t(k)] = found;
        }
    return true;
}
