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

inline std::uint64_t MnWord(const unsigned char* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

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
    h += n;
    for (; p + 8 <= end; p += 8)
        h = MnRotl(h ^ MnRound(0, MnWord(p)), 27) * kMnPrime1 + kMnPrime4;
    for (; p < end; ++p)
        h = MnRotl(h ^ (*p * kMnPrime5), 11) * kMnPrime1;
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

// Row v of the lists appended to `row`; the distinct members of v's ring
// first. `mark`/`stamp` flag what the row holds already.
inline std::uint8_t MnAppendRow(const MeshVertexRing* rings, std::uint32_t nv, int v, std::vector<std::uint32_t>& mark,
                                std::uint32_t stamp, std::vector<std::int32_t>& row)
{
    const std::size_t start = row.size();
    auto take = [&](const MeshVertexRing& ring) {
        const int nr = std::clamp(ring.count, 0, 12);
        for (int i = 0; i < nr; ++i) {
            const auto q = static_cast<std::uint32_t>(ring.neighbour[i]);
            if (q >= nv || mark[q] == stamp)
                continue;
            mark[q] = stamp;
            row.push_back(static_cast<std::int32_t>(q));
        }
    };
    take(rings[v]);
    const std::size_t lead = row.size() - start;
    for (std::size_t k = start; k < start + lead; ++k)
        take(rings[row[k]]);
    return static_cast<std::uint8_t>(lead);
}

std::shared_ptr<const MeshTwoRings> MnBuild(const SurfaceMesh& mesh, std::uint64_t digest)
{
    const int nv = mesh.NrOfVertices;
    if (nv <= 0 || mesh.Neighbors.size() != static_cast<std::size_t>(nv))
        return nullptr;
    auto lists = std::make_shared<MeshTwoRings>();
    lists->nrOfVertices = nv;
    lists->ringsDigest = digest;
    lists->firstRing.resize(static_cast<std::size_t>(nv));
    lists->offsets.assign(static_cast<std::size_t>(nv) + 1, 0u);
    const int parts = std::max(1, std::min(static_cast<int>(CWorkerPool::Instance().Threads()), (nv + 8191) / 8192));
    std::vector<std::vector<std::int32_t>> rows(static_cast<std::size_t>(parts));
    auto partStart = [nv, parts](int p) { return static_cast<int>(static_cast<std::int64_t>(nv) * p / parts); };
    const MeshVertexRing* rings = mesh.Neighbors.data();
    // Each part writes its rows into its own list and the row sizes into
    // offsets[v + 1]; the sizes become starts below.
    CWorkerPool::Instance().ParallelFor(parts, 0, parts, [&](int firstPart, int endPart) {
        std::vector<std::uint32_t> mark(static_cast<std::size_t>(nv), 0u);
        std::uint32_t stamp = 0;
        for (int p = firstPart; p < endPart; ++p) {
            std::vector<std::int32_t>& row = rows[static_cast<std::size_t>(p)];
            // Room for the 19 entries of a six-neighbour vertex (the usual
            // case) so that the list seldom moves while it grows.
            row.reserve(static_cast<std::size_t>(partStart(p + 1) - partStart(p)) * 20);
            for (int v = partStart(p); v < partStart(p + 1); ++v) {
                const std::size_t before = row.size();
                lists->firstRing[static_cast<std::size_t>(v)] =
                    MnAppendRow(rings, static_cast<std::uint32_t>(nv), v, mark, ++stamp, row);
                lists->offsets[static_cast<std::size_t>(v) + 1] = static_cast<std::uint32_t>(row.size() - before);
            }
        }
    });
    std::uint64_t total = 0;
    for (const auto& row : rows)
        total += row.size();
    if (total > std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    for (std::size_t v = 0; v < static_cast<std::size_t>(nv); ++v)
        lists->offsets[v + 1] += lists->offsets[v];
    lists->members.resize(static_cast<std::size_t>(total));
    CWorkerPool::Instance().ParallelFor(parts, 0, parts, [&](int firstPart, int endPart) {
        for (int p = firstPart; p < endPart; ++p) {
            const std::vector<std::int32_t>& row = rows[static_cast<std::size_t>(p)];
            std::copy(row.begin(), row.end(), lists->members.begin() + lists->offsets[partStart(p)]);
        }
    });
    return lists;
}

}  // namespace

std::uint64_t DigestOfRings(const std::vector<MeshVertexRing>& rings)
{
    static_assert(sizeof(MeshVertexRing) == 13 * sizeof(std::int32_t), "rings are digested as plain bytes");
    const int pieces = static_cast<int>((rings.size() + kMnRingsPerPiece - 1) / kMnRingsPerPiece);
    std::vector<std::uint64_t> digests(static_cast<std::size_t>(pieces) + 1, 0u);
    digests.back() = rings.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(rings.data());
    CWorkerPool::Instance().ParallelForChunks(
        std::max(1, static_cast<int>(CWorkerPool::Instance().Threads())), 0, pieces, 1, [&](int first, int end) {
            for (int k = first; k < end; ++k) {
                const std::size_t from = static_cast<std::size_t>(k) * kMnRingsPerPiece;
                const std::size_t to = std::min(rings.size(), from + kMnRingsPerPiece);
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
    return MnBuild(mesh, DigestOfRings(mesh.Neighbors));
}

std::shared_ptr<const MeshTwoRings> TwoRingsOf(SurfaceMesh& mesh)
{
    const int nv = mesh.NrOfVertices;
    if (nv <= 0 || mesh.Neighbors.size() != static_cast<std::size_t>(nv)) {
        mesh.KeptTwoRings.reset();
        return nullptr;
    }
    const std::uint64_t digest = DigestOfRings(mesh.Neighbors);
    const std::shared_ptr<const MeshTwoRings>& kept = mesh.KeptTwoRings;
    if (kept && kept->nrOfVertices == nv && kept->offsets.size() == static_cast<std::size_t>(nv) + 1 &&
        kept->ringsDigest == digest)
        return kept;
    mesh.KeptTwoRings = MnBuild(mesh, digest);
    return mesh.KeptTwoRings;
}
