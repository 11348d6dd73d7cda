#include "surface/morphing/ColorFilters.h"

#include "app/core/WorkerPool.h"
#include "surface/meshes/MeshNeighbourhoods.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/meshes/VertexColors.h"
#include "surface/morphing/MorphState.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const char* const kNoReferenceForDistortionMessage = "No reference mesh selected for length distortion computation!";
const char* const kNoMeshReferencedMessage = "No mesh file referenced!";
const char* const kReferenceVertexCountMessage =
    "ERROR: Referenced mesh file does not have the same number of vertices!";
const char* const kNoPolarReferenceMessage =
    "ERROR: You must reference a second mesh file with the polar mapping result (red gradient)!";

namespace {

inline bool CfPacked(std::int32_t c) { return c >= kPackedRGBBase; }
inline bool CfOverlay(std::int32_t c) { return c >= kOverlayCodeBase && c < kOverlayCodeBase + kOverlayColors; }
// 0, 1 and every code of 10000 and above (patch codes and packed colours):
// the parity of the code is its convex or concave side.
inline bool CfCurvatureType(std::int32_t c) { return c == 0 || c == 1 || c >= kPatchCodeBase; }
// A vertex's vote for itself in the curvature smoothing: convex only for
// code 0; as a neighbour it votes by its parity.
inline std::uint32_t CfOwnVote(std::int32_t c) { return c == 0 ? 1u : 256u; }
inline bool CfFieldSign(std::int32_t c) { return c >= kFieldSignPositive && c <= kFieldSignNegative + 1; }
inline int CfRed(std::int32_t c) { return ((c - kPackedRGBBase) >> 16) & 255; }
inline int CfGreen(std::int32_t c) { return ((c - kPackedRGBBase) >> 8) & 255; }
inline int CfBlue(std::int32_t c) { return (c - kPackedRGBBase) & 255; }

bool CfCodesMatch(const SurfaceMesh& mesh)
{
    const std::size_t nv = static_cast<std::size_t>(std::max(mesh.NrOfVertices, 0));
    return nv > 0 && mesh.VertexColors.size() == nv && mesh.Neighbors.size() == nv;
}

// Grows neighbourhoods with a mark per vertex (one array for all vertices
// of a pass over the mesh).
class CfGrower {
public:
    explicit CfGrower(const SurfaceMesh& mesh) : m_mesh(mesh), m_marks(static_cast<std::size_t>(mesh.NrOfVertices), 0) {}

    void Grow(int v, int passes, const std::function<bool(int)>& test, std::vector<int>& list,
              const std::function<bool(int)>& secondTest)
    {
        list.clear();
        if (++m_stamp == 0) {
            std::fill(m_marks.begin(), m_marks.end(), 0u);
            m_stamp = 1;
        }
        ExpandFrom(v, test, list);
        std::size_t begin = 0;
        const std::function<bool(int)>& later = secondTest ? secondTest : test;
        for (int pass = 0; pass < passes; ++pass) {
            const std::size_t end = list.size();
            if (begin == end)
                break;
            for (std::size_t i = begin; i < end; ++i)
                ExpandFrom(list[i], later, list);
            begin = end;
        }
    }

private:
    void ExpandFrom(int p, const std::function<bool(int)>& test, std::vector<int>& list)
    {
        const MeshVertexRing& ring = m_mesh.Neighbors[static_cast<std::size_t>(p)];
        const int n = std::clamp(ring.count, 0, 12);
        for (int i = 0; i < n && static_cast<int>(list.size()) < kGrownNeighbourhoodRoom; ++i) {
            const int q = ring.neighbour[i];
            if (q < 0 || q >= m_mesh.NrOfVertices || m_marks[static_cast<std::size_t>(q)] == m_stamp || !test(q))
                continue;
            m_marks[static_cast<std::size_t>(q)] = m_stamp;
            list.push_back(q);
        }
    }

    const SurfaceMesh& m_mesh;
    std::vector<std::uint32_t> m_marks;
    std::uint32_t m_stamp = 0;
};

// The red gradient of v over `list` along the tangent axes a and b, summed
// as the field-sign map sums it (for this mesh's codes and the second set).
struct CfGradient {
    double gu = 0.0, gw = 0.0, hu = 0.0, hw = 0.0;
};

CfGradient CfRedGradient(const SurfaceMesh& mesh, int v, const std::vector<int>& list, const double a[3],
                         const double b[3], const std::vector<std::int32_t>* second)
{
    CfGradient g;
    const auto& codes = mesh.VertexColors;
    for (int n : list) {
        const double d[3] = {mesh.VertexX[n] - mesh.VertexX[v], mesh.VertexY[n] - mesh.VertexY[v],
                             mesh.VertexZ[n] - mesh.VertexZ[v]};
        const double u = d[0] * a[0] + d[1] * a[1] + d[2] * a[2];
        const double w = d[0] * b[0] + d[1] * b[1] + d[2] * b[2];
        const double dc = CfRed(codes[n]) - CfRed(codes[v]);
        const double dr = second ? CfRed((*second)[n]) - CfRed((*second)[v]) : 0.0;
        if (std::fabs(w) < 0.3 * std::fabs(u) && std::fabs(u) > 0.1) {
            g.gu += dc / u;
            g.hu += dr / u;
        }
        if (std::fabs(u) < 0.3 * std::fabs(w) && std::fabs(w) > 0.1) {
            g.gw += dc / w;
            g.hw += dr / w;
        }
    }
    return g;
}

inline double CfAngle(double y, double x)
{
    double t = std::atan2(y, x);
    if (t < 0.0)
        t += 2.0 * std::numbers::pi;
    return t;
}

inline void CfCross(const double p[3], const double q[3], double out[3])
{
    out[0] = p[1] * q[2] - p[2] * q[1];
    out[1] = p[2] * q[0] - p[0] * q[2];
    out[2] = p[0] * q[1] - p[1] * q[0];
}

inline bool CfNormalise(double p[3])
{
    const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (!(l > 0.0))
        return false;
    p[0] /= l;
    p[1] /= l;
    p[2] /= l;
    return true;
}

// The votes of a curvature smoothing pass, kept by each thread between passes.
std::vector<std::uint16_t>& CfThreadVotes()
{
    thread_local std::vector<std::uint16_t> votes;
    return votes;
}

bool CfGeometryMatches(const SurfaceMesh& mesh)
{
    const std::size_t nv = static_cast<std::size_t>(std::max(mesh.NrOfVertices, 0));
    return mesh.VertexX.size() == nv && mesh.VertexY.size() == nv && mesh.VertexZ.size() == nv &&
           mesh.NormalX.size() == nv && mesh.NormalY.size() == nv && mesh.NormalZ.size() == nv;
}

}  // namespace

void GrowColorNeighbourhood(const SurfaceMesh& mesh, int v, int passes, const std::function<bool(int)>& test,
                            std::vector<int>& list, const std::function<bool(int)>& secondTest)
{
    list.clear();
    if (!CfCodesMatch(mesh) || v < 0 || v >= mesh.NrOfVertices)
        return;
    CfGrower grower(mesh);
    grower.Grow(v, passes, test, list, secondTest);
}

bool ColorByLengthDistortion(SurfaceMesh& mesh, const SurfaceMorphState& ref, std::string& message)
{
    message.clear();
    if (!CfCodesMatch(mesh) || !CfGeometryMatches(mesh))
        return false;
    const std::size_t nv = static_cast<std::size_t>(mesh.NrOfVertices);
    if (!ref.UseReferencedMesh || ref.m_pRefEdgeLengths.size() != nv * 12) {
        message = kNoReferenceForDistortionMessage;
        return false;
    }
    auto& codes = mesh.VertexColors;
    for (std::size_t v = 0; v < nv; ++v) {
        if (codes[v] < 0)
            continue;
        const MeshVertexRing& ring = mesh.Neighbors[v];
        const int nn = std::clamp(ring.count, 0, 12);
        double s = 0.0;
        int c = 0;
        for (int i = 0; i < nn; ++i) {
            const int q = ring.neighbour[i];
            if (q < 0 || q >= mesh.NrOfVertices || codes[static_cast<std::size_t>(q)] < 0)
                continue;
            ++c;
            const double dx = mesh.VertexX[v] - mesh.VertexX[q], dy = mesh.VertexY[v] - mesh.VertexY[q],
                         dz = mesh.VertexZ[v] - mesh.VertexZ[q];
            const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d > 0.0001)
                s += std::fabs(ref.m_pRefEdgeLengths[v * 12 + static_cast<std::size_t>(i)] - d) / d;
        }
        if (c == 0)
            continue;
        const double q = std::trunc(s / c * 4.0 + 0.5);
        codes[v] = q > 9.0 ? 1019 : (q < 0.0 ? 1010 : 1010 + static_cast<int>(q));
    }
    return true;
}

bool CopyColorsFromReference(SurfaceMesh& mesh, const SurfaceMorphState& ref, bool bgOnly, bool withHidden,
                             std::string& message)
{
    message.clear();
    if (!ref.UseInfoFromFile) {
        message = kNoMeshReferencedMessage;
        return false;
    }
    if (ref.m_nRefVertices != mesh.NrOfVertices ||
        ref.m_anRefColors.size() != static_cast<std::size_t>(std::max(mesh.NrOfVertices, 0)) ||
        mesh.VertexColors.size() != ref.m_anRefColors.size()) {
        message = kReferenceVertexCountMessage;
        return false;
    }
    for (std::size_t v = 0; v < mesh.VertexColors.size(); ++v) {
        std::int32_t& c = mesh.VertexColors[v];
        const bool qualifies = bgOnly ? (c == 0 || c == 1) : c >= 0;
        const std::int32_t r = ref.m_anRefColors[v];
        if (qualifies && (r >= 0 || withHidden))
            c = r;
    }
    return true;
}

void RemoveConcave(SurfaceMesh& mesh)
{
    for (std::int32_t& c : mesh.VertexColors)
        if (CfCurvatureType(c))
            c &= ~1;
}

void RemoveConvex(SurfaceMesh& mesh)
{
    for (std::int32_t& c : mesh.VertexColors)
        if (CfCurvatureType(c))
            c |= 1;
}

void SmoothCurvatureClasses(SurfaceMesh& mesh)
{
    if (!CfCodesMatch(mesh))
        return;
    std::int32_t* const codes = mesh.VertexColors.data();
    const int nv = mesh.NrOfVertices;
    // The vote of every vertex: 0 none (not a curvature-type code), 1
    // convex, 256 concave; a sum of at most 255 votes holds the convex count
    // in its low byte and the concave count above it (a row holds at most
    // 12 + 12 * 12 vertices).
    // The votes are the codes before the pass, so each new code is written
    // in place (a vertex's own code is read only for itself).
    std::vector<std::uint16_t>& votes = CfThreadVotes();
    votes.resize(static_cast<std::size_t>(nv));
    for (std::size_t v = 0; v < votes.size(); ++v) {
        const std::int32_t c = codes[v];
        votes[v] = CfCurvatureType(c) ? static_cast<std::uint16_t>((c & 1) ? 256 : 1) : std::uint16_t(0);
    }
    const std::uint16_t* vote = votes.data();
    auto setMajority = [&](int v, std::uint32_t sum) {
        const std::uint32_t convex = sum & 255u, concave = sum >> 8;
        std::int32_t& b = codes[static_cast<std::size_t>(v)];
        b = convex < concave ? (b | 1) : (b & ~1);
    };
    // The first ring and the rings of its classed members, each vertex
    // counted once (marked with the stamp of the vertex whose neighbourhood
    // counted it; the marks of each worker thread are kept between calls).
    // v's own vote (CfOwnVote) comes on top. A vertex without a classed ring member
    // keeps its code.
    auto countByMarks = [&](int v) {
        MeshStampMarks& marks = ThreadStampMarks(static_cast<std::size_t>(nv));
        std::uint32_t* mark = marks.marks.data();
        const MeshVertexRing* rings = mesh.Neighbors.data();
        const auto unsignedCount = static_cast<std::uint32_t>(nv);
        const std::uint32_t stamp = marks.Next();
        // A vertex already counted adds nothing (counted without branches:
        // whether a vertex was seen before is not predictable).
        std::uint32_t sum = CfOwnVote(codes[v]);
        const MeshVertexRing& ring = rings[v];
        const int nr = std::clamp(ring.count, 0, 12);
        int ring1[12];
        int n = 0;
        for (int i = 0; i < nr; ++i) {
            const auto q = static_cast<std::uint32_t>(ring.neighbour[i]);
            if (q >= unsignedCount)
                continue;
            const std::uint32_t fresh = mark[q] != stamp;
            const std::uint32_t c = vote[q];
            mark[q] = stamp;
            ring1[n] = static_cast<int>(q);
            n += static_cast<int>(fresh & (c != 0));
            sum += c & (0u - fresh);
        }
        if (n == 0)
            return;
        for (int k = 0; k < n; ++k) {
            const MeshVertexRing& r2 = rings[ring1[k]];
            const int n2 = std::clamp(r2.count, 0, 12);
            for (int i = 0; i < n2; ++i) {
                const auto q = static_cast<std::uint32_t>(r2.neighbour[i]);
                if (q >= unsignedCount)
                    continue;
                const std::uint32_t fresh = mark[q] != stamp;
                mark[q] = stamp;
                sum += vote[q] & (0u - fresh);
            }
        }
        setMajority(v, sum);
    };
    // A row whose first-ring members are all classed is the neighbourhood
    // itself; any other falls back to the marks.
    auto smoothRow = [&](int v, const std::int32_t* row, std::uint32_t lead, std::uint32_t size) {
        if (vote[v] == 0 || lead == 0)
            return;
        std::uint32_t sum = CfOwnVote(codes[v]);
        bool unclassed = false;
        for (std::uint32_t i = 0; i < lead; ++i) {
            const std::uint32_t c = vote[row[i]];
            unclassed |= c == 0;
            sum += c;
        }
        if (unclassed) {
            countByMarks(v);
            return;
        }
        for (std::uint32_t i = lead; i < size; ++i)
            sum += vote[row[i]];
        setMajority(v, sum);
    };
    // The two-ring lists kept with the mesh; when its rings changed they are
    // built again and this pass runs over their rows as they are written.
    const TwoRingsRowsVisit visitRows = [](void* context, int first, int end, const std::int32_t* rows,
                                           const std::uint32_t* sizes, const std::uint8_t* firstRing) {
        auto& smooth = *static_cast<decltype(smoothRow)*>(context);
        for (int v = first; v < end; rows += sizes[v], ++v)
            smooth(v, rows, firstRing[v], sizes[v]);
    };
    bool done = false;
    const std::shared_ptr<const MeshTwoRings> lists = TwoRingsOf(mesh, visitRows, &smoothRow, done);
    if (done)
        return;
    // With kept lists, row by row; without any (no ring per vertex), every
    // vertex is counted by marks.
    auto smoothRange = [&](int first, int end) {
        if (!lists) {
            for (int v = first; v < end; ++v)
                if (vote[v] != 0)
                    countByMarks(v);
            return;
        }
        const std::uint32_t* offsets = lists->offsets.data();
        const std::uint8_t* lead = lists->firstRing.data();
        const std::int32_t* members = lists->members.data();
        for (int v = first; v < end; ++v)
            smoothRow(v, members + offsets[v], lead[v], offsets[v + 1] - offsets[v]);
    };
    const int parts = std::max(1, std::min(static_cast<int>(CWorkerPool::Instance().Threads()), (nv + 4095) / 4096));
    CWorkerPool::Instance().ParallelFor(parts, 0, nv, smoothRange);
}

namespace {

// The mode of the classes over the grown neighbourhood of each vertex in
// the class set: bin(code) gives a class's bin (0 .. bins - 1), v's own
// class votes once, the fullest bin wins with ties to the higher bin, and
// result(bin) is the new code. A vertex with an empty neighbourhood keeps
// its code.
template <int bins, class InSet, class Bin, class Result>
void CfSmoothByMode(SurfaceMesh& mesh, int nbrIterations, InSet inSet, Bin bin, Result result)
{
    if (!CfCodesMatch(mesh))
        return;
    const std::vector<std::int32_t>& codes = mesh.VertexColors;
    std::vector<std::int32_t> out = codes;
    CfGrower grower(mesh);
    std::vector<int> list;
    const std::function<bool(int)> test = [&codes, &inSet](int q) { return inSet(codes[static_cast<std::size_t>(q)]); };
    for (int v = 0; v < mesh.NrOfVertices; ++v) {
        const std::int32_t c = codes[static_cast<std::size_t>(v)];
        if (!inSet(c))
            continue;
        grower.Grow(v, std::max(0, nbrIterations), test, list, {});
        if (list.empty())
            continue;
        int votes[bins] = {};
        votes[bin(c)] += 1;
        for (int q : list)
            votes[bin(codes[static_cast<std::size_t>(q)])] += 1;
        int best = 0;
        for (int i = 1; i < bins; ++i)
            if (votes[i] >= votes[best])
                best = i;
        out[static_cast<std::size_t>(v)] = result(best);
    }
    mesh.VertexColors.swap(out);
}

}  // namespace

void SmoothFunctionClasses(SurfaceMesh& mesh, int nbrIterations)
{
    CfSmoothByMode<kOverlayColors>(
        mesh, nbrIterations, CfOverlay, [](std::int32_t c) { return c - kOverlayCodeBase; },
        [](int b) { return kOverlayCodeBase + b; });
}

void SmoothFieldSignLabels(SurfaceMesh& mesh, int nbrIterations)
{
    CfSmoothByMode<2>(
        mesh, nbrIterations, CfFieldSign, [](std::int32_t c) { return c < kFieldSignNegative ? 0 : 1; },
        [](int b) { return b == 0 ? kFieldSignPositive : kFieldSignNegative; });
}

void SmoothDirectColors(SurfaceMesh& mesh, const SurfaceColorTables& tables, int nbrIterations, bool bgndBorder)
{
    if (!CfCodesMatch(mesh))
        return;
    std::vector<std::int32_t> work = mesh.VertexColors;
    for (std::int32_t& c : work)
        if (CfOverlay(c)) {
            const int i = c - kOverlayCodeBase;
            c = PackedRGBCode(tables.m_OverlayColors[0][i], tables.m_OverlayColors[1][i], tables.m_OverlayColors[2][i]);
        }
    std::vector<std::int32_t> out = work;
    CfGrower grower(mesh);
    std::vector<int> list;
    const auto test = [&work, bgndBorder](int q) {
        const std::int32_t c = work[static_cast<std::size_t>(q)];
        return bgndBorder ? c >= 0 : CfPacked(c);
    };
    int color1[3], color2[3];
    for (int k = 0; k < 3; ++k) {
        color1[k] = ColorComponentTimes255(mesh.Color1[k]);
        color2[k] = ColorComponentTimes255(mesh.Color2[k]);
    }
    for (int v = 0; v < mesh.NrOfVertices; ++v) {
        if (!CfPacked(work[static_cast<std::size_t>(v)]))
            continue;
        grower.Grow(v, std::max(0, nbrIterations), test, list, {});
        double sum[3] = {0.0, 0.0, 0.0};
        int n = 0;
        auto add = [&](std::int32_t c) {
            if (CfPacked(c)) {
                sum[0] += CfRed(c);
                sum[1] += CfGreen(c);
                sum[2] += CfBlue(c);
            } else {
                const int* rgb = c == 0 ? color1 : color2;
                sum[0] += rgb[0];
                sum[1] += rgb[1];
                sum[2] += rgb[2];
            }
            ++n;
        };
        add(work[static_cast<std::size_t>(v)]);
        for (int q : list)
            if (q != v)
                add(work[static_cast<std::size_t>(q)]);
        int mean[3];
        for (int k = 0; k < 3; ++k)
            mean[k] = static_cast<int>(std::clamp(sum[k] / n, 0.0, 255.0));
        out[static_cast<std::size_t>(v)] = PackedRGBCode(mean[0], mean[1], mean[2]);
    }
    mesh.VertexColors.swap(out);
}

bool ComputeFieldSignMap(SurfaceMesh& mesh, const SurfaceMorphState& ref, int nbrIterations, std::string& message)
{
    message.clear();
    if (!ref.UseInfoFromFile) {
        message = kNoPolarReferenceMessage;
        return false;
    }
    if (!CfCodesMatch(mesh) || ref.m_nRefVertices != mesh.NrOfVertices ||
        ref.m_anRefColors.size() != mesh.VertexColors.size()) {
        message = kReferenceVertexCountMessage;
        return false;
    }
    if (!CfGeometryMatches(mesh))
        return false;
    const std::vector<std::int32_t>& codes = mesh.VertexColors;
    const std::vector<std::int32_t>& second = ref.m_anRefColors;
    std::vector<std::int32_t> out = codes;
    CfGrower grower(mesh);
    std::vector<int> list;
    const auto packedHere = [&codes](int q) { return CfPacked(codes[static_cast<std::size_t>(q)]); };
    const auto packedBoth = [&codes, &second](int q) {
        return CfPacked(codes[static_cast<std::size_t>(q)]) && CfPacked(second[static_cast<std::size_t>(q)]);
    };
    for (int v = 0; v < mesh.NrOfVertices; ++v) {
        const std::size_t sv = static_cast<std::size_t>(v);
        if (!CfPacked(codes[sv]) || !CfPacked(second[sv]))
            continue;
        grower.Grow(v, std::max(0, nbrIterations), packedHere, list, packedBoth);
        if (list.empty()) {
            out[sv] = 1009;
            continue;
        }
        const double n[3] = {mesh.NormalX[sv], mesh.NormalY[sv], mesh.NormalZ[sv]};
        const std::size_t f = static_cast<std::size_t>(list.front());
        const double d0[3] = {mesh.VertexX[f] - mesh.VertexX[sv], mesh.VertexY[f] - mesh.VertexY[sv],
                              mesh.VertexZ[f] - mesh.VertexZ[sv]};
        double b[3], a[3];
        CfCross(n, d0, b);
        CfCross(b, n, a);
        CfGradient g;
        if (CfNormalise(a) && CfNormalise(b))
            g = CfRedGradient(mesh, v, list, a, b, &second);
        if ((g.gu == 0.0 && g.gw == 0.0) || (g.hu == 0.0 && g.hw == 0.0)) {
            out[sv] = 0;
            continue;
        }
        const double alpha = CfAngle(g.hw, g.hu), beta = CfAngle(g.gw, g.gu);
        double diff = alpha - beta;
        if (diff < 0.0)
            diff += 2.0 * std::numbers::pi;
        out[sv] = diff > std::numbers::pi ? kFieldSignNegative : kFieldSignPositive;
    }
    mesh.VertexColors.swap(out);
    return true;
}

void ComputeGradientDirectionMap(SurfaceMesh& mesh, int nbrIterations)
{
    if (!CfCodesMatch(mesh) || !CfGeometryMatches(mesh))
        return;
    const std::vector<std::int32_t>& codes = mesh.VertexColors;
    std::vector<std::int32_t> out = codes;
    CfGrower grower(mesh);
    std::vector<int> list;
    const auto packedHere = [&codes](int q) { return CfPacked(codes[static_cast<std::size_t>(q)]); };
    const double a[3] = {1.0, 0.0, 0.0}, b[3] = {0.0, 1.0, 0.0};
    for (int v = 0; v < mesh.NrOfVertices; ++v) {
        const std::size_t sv = static_cast<std::size_t>(v);
        if (!CfPacked(codes[sv]))
            continue;
        grower.Grow(v, std::max(0, nbrIterations), packedHere, list, {});
        if (list.empty()) {
            out[sv] = 0;
            continue;
        }
        const CfGradient g = CfRedGradient(mesh, v, list, a, b, nullptr);
        if (g.gu == 0.0 && g.gw == 0.0) {
            out[sv] = 0;
            continue;
        }
        int k = static_cast<int>(CfAngle(g.gw, g.gu) / (2.0 * std::numbers::pi) * 20.0 + 0.5);
        if (k >= 20)
            k = 0;
        out[sv] = kOverlayCodeBase + k;
    }
    mesh.VertexColors.swap(out);
}
