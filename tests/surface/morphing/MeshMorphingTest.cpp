// The morphing loop: one iteration of every force, as one job and as two,
// against a numpy transcription of the order in which the vertices move, two
// worker threads against four, the mean edge length, the repaints and their
// status texts, the stop criteria, the refinement inside a run, a long
// smoothing run against scipy, the smoothing-only step against the general
// one, and the script set-ups.
#include "surface/morphing/MeshMorphing.h"

#include "MeshTestData.h"
#include "FoldedMeshPhantom.h"
#include "MeshFoldCounts.h"
#include "MorphTestData.h"
#include "common/PythonScript.h"
#include "platform/StatusText.h"
#include "surface/meshes/MeshJobs.h"
#include "surface/morphing/MeshRefinement.h"
#include "surface/meshes/SrfFile.h"
#include "surface/morphing/ReferenceMesh.h"
#include "surface/picking/ReferenceAreaTools.h"
#include "volume/segmentation/BorderFunctions.h"
#include "volume/vtc/IdlePriority.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <tuple>

namespace {

// A model whose only mesh is m.
void MmtModel(SurfaceModel& model, const SurfaceMesh& m)
{
    model.FreeAllMeshes();
    model.m_pMeshes[0] = m;
    model.m_nMeshes = 1;
    model.m_nCurrentMesh = 0;
}

// Runs `iterations` iterations of a run of model.NrOfIterations (Escape after them).
MeshMorphRunResult MmtRun(SurfaceModel& model, int threads, int iterations = -1, const MorphVolumeView& volume = {},
                          const MorphBox& box = {})
{
    MeshMorphRunContext context;
    context.nWorkerThreads = threads;
    context.volume = volume;
    context.box = box;
    int polled = 0;
    context.escapePressed = [&polled, iterations] { return iterations >= 0 && polled++ >= iterations; };
    return MorphMeshInModel(model, context);
}

// Records the status texts of a run.
class MmtStatusTexts {
public:
    MmtStatusTexts()
    {
        m_previous = SetStatusTextHandler([this](const std::string& text) { texts.push_back(text); });
    }
    ~MmtStatusTexts() { SetStatusTextHandler(m_previous); }
    std::vector<std::string> texts;

private:
    StatusTextHandler m_previous;
};

struct MmtVolume {
    int dim = 48;
    std::vector<std::uint8_t> data;
    MmtVolume() : data(std::size_t(dim) * dim * dim)
    {
        for (int z = 0; z < dim; ++z)
            for (int y = 0; y < dim; ++y)
                for (int x = 0; x < dim; ++x)
                    data[(std::size_t(z) * dim + y) * dim + x] = std::uint8_t((x * 7 + y * 13 + z * 29) % 256);
    }
    MorphVolumeView View() const { return {data.data(), dim, dim, dim}; }
};

template <class T>
void MmtWrite(const std::filesystem::path& path, const std::vector<T>& values)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()), std::streamsize(sizeof(T) * values.size()));
}

// The numpy transcription of one iteration (float64 from the float32 inputs),
// for one job over all vertices (out1.f64) and for two jobs over the halves
// [0, n/2) and [n/2, n) (out2.f64). The vertices move in index order and each
// new position counts at once: a vertex sees a neighbour of its own job that
// came before it where that neighbour has just moved to, every other vertex
// where it stood before the iteration.
const char* const kMmtOneIterationPy = R"PY(
import sys, json
import numpy as np

def run(d):
    s = json.load(open(d + '/settings.json'))
    P = np.fromfile(d + '/pos.f32', '<f4').reshape(-1, 3).astype(np.float64)
    N = np.fromfile(d + '/nrm.f32', '<f4').reshape(-1, 3).astype(np.float64)
    codes = np.fromfile(d + '/codes.i32', '<i4')
    rings = np.fromfile(d + '/rings.i32', '<i4').reshape(-1, 13)
    L = np.fromfile(d + '/ref.f32', '<f4').reshape(-1, 12).astype(np.float64)
    dim = s['dim']
    vol = np.fromfile(d + '/vol.u8', np.uint8).reshape(dim, dim, dim).astype(np.float64)  # [z, y, x]
    nv = len(P)
    grid = s['grid']
    W = s['gridWidth']
    box = s['box']
    vis = codes >= 0

    def nbrs(v):
        return [int(n) for n in rings[v, 1:1 + rings[v, 0]]]

    def inbox(p):
        t = np.trunc(p).astype(int)
        return box[0] <= t[0] < box[3] and box[1] <= t[1] < box[4] and box[2] <= t[2] < box[5]

    # Mean edge length: visible vertices, visible neighbours, each edge twice.
    if grid:
        mean = 0.0
    else:
        ds = [np.linalg.norm(P[l] - P[i]) for i in range(nv) if vis[i] for l in nbrs(i) if vis[l]]
        mean = float(np.mean(ds)) if ds else 0.0

    center = np.array(s['sphereCenter'], float)
    if s['morphTowardsSphere']:
        center = P.mean(axis=0)

    def sample(p):
        if s['trilinear']:
            i = np.trunc(p).astype(int)
            if not (0 <= i[0] and i[0] + 1 < dim and 0 <= i[1] and i[1] + 1 < dim and 0 <= i[2] and i[2] + 1 < dim):
                return 0.0
            f = p - i
            c = vol[i[2]:i[2] + 2, i[1]:i[1] + 2, i[0]:i[0] + 2]
            wx = np.array([1 - f[0], f[0]]); wy = np.array([1 - f[1], f[1]]); wz = np.array([1 - f[2], f[2]])
            return float(np.einsum('zyx,z,y,x->', c, wz, wy, wx))
        i = np.trunc(p + 0.5).astype(int)
        if all(0 <= i[a] < dim for a in range(3)):
            return vol[i[2], i[1], i[0]]
        return 0.0

    # The position of vertex n as the vertex under way sees it.
    seen = {'v': 0, 'first': 0}
    def at(n):
        return Q[n] if seen['first'] <= n < seen['v'] else P[n]

    def smoothing(v):
        p = P[v]
        if grid:
            col = v % W
            h = [n for n, ok in ((v - 1, col > 0), (v + 1, col + 1 < W and v + 1 < nv)) if ok]
            u = [n for n, ok in ((v - W, v - W >= 0), (v + W, v + W < nv)) if ok]
            if not h or not u:
                return None
            return 0.25 * sum(at(n) - p for n in h + u)
        ns = nbrs(v)
        if not ns:
            return None
        if all(vis[n] for n in ns):
            return np.mean([at(n) - p for n in ns], axis=0)
        b = s['borderControl']
        terms = []
        for n in ns:
            if not vis[n]:
                continue
            dv = at(n) - p
            dn = np.linalg.norm(dv)
            terms.append((b * (dn - mean) / dn if dn > 0 else 0.0) * dv + (1 - b) * dv)
        return np.mean(terms, axis=0) if terms else None

    def distortion(v):
        D = np.zeros(3); m = 0.0; cnt = 0
        if grid:
            return D, m
        for k, n in enumerate(nbrs(v)):
            if not vis[n]:
                continue
            cnt += 1
            dv = P[v] - at(n)
            dn = np.linalg.norm(dv)
            m += dn
            if not s['useAvgLength']:
                if dn > 0.001:
                    D += (L[v, k] - dn) * dv / dn
            elif dn != 0:
                D += (mean - dn) * dv / dn
        if s['useAvgLength'] and cnt:
            m /= cnt
        return D, m

    def shrinks(v, m, D):
        ns = nbrs(v)
        if grid or not ns:
            return False
        t = P[v] + s['lengthTau'] * D
        return m > np.mean([np.linalg.norm(t - at(n)) for n in ns])

    k = 1
    ramp = s['nrOfIterations'] * 0.05
    find = s['findSurfTau'] != 0 and not (s['inflationMode'] or s['morphTowardsSphere'] or s['smoothingMode']
                                          or s['unfoldingMode'] or s['distortionCorrection'])
    civ = np.array(s['colorIndexVectors'], float)

    def step(v):
        c = codes[v]
        if c < 0 or (s['excludeConvex'] and c == 0) or (s['excludeConcave'] and c == 1) or not inbox(P[v]):
            return
        Fs = np.tanh((s['findSurfValue'] - sample(P[v])) * 0.01) * s['findSurfTau'] if find else 0.0
        dvec = P[v] - center
        Fi = np.tanh((s['sphereRadius'] - np.linalg.norm(dvec)) * 0.01) * s['toSphereForce'] \
            if s['toSphereForce'] != 0 and s['morphTowardsSphere'] else 0.0
        S = smoothing(v) if s['smoothTau'] != 0 else None
        wS = s['smoothTau'] if S is not None else 0.0
        S = S if S is not None else np.zeros(3)
        D = np.zeros(3); wD = 0.0
        if s['lengthTau'] != 0 and not s['smoothingMode']:
            D, m = distortion(v)
            wD = s['lengthTau'] * k / ramp if k < ramp else s['lengthTau']
            if s['safeLengthChange'] and not shrinks(v, m, D):
                wD = 0.0
        delta = wD * D + wS * S
        if s['unfoldingMode']:
            nz = N[v, 2]
            kept = nz >= 0.3 if s['leftHemisphere'] else nz <= -0.3
            if not kept:
                if s['colorIndexVectorsEnabled'] and c >= 10000:
                    a, b = civ[(c - 10000) // 2][1], -civ[(c - 10000) // 2][2]
                    ln = np.hypot(a, b)
                    U = s['unfoldingSpeed'] * np.array([a, b]) / ln if ln > 0 else np.zeros(2)
                else:
                    ab = P[v, :2] - np.array(s['unfoldingCenter'][1:3])
                    ln = np.hypot(*ab)
                    U = s['unfoldingSpeed'] * ab / ln if ln > 1 else np.zeros(2)
                delta[:2] += U
        elif s['morphTowardsSphere'] and s['toSphereForce'] != 0:
            delta += Fi * dvec
        else:
            delta += Fs * N[v]
        Q[v] = P[v] + delta

    for jobs in (1, 2):
        Q = P.copy()
        half = nv // 2
        for v in range(nv):
            seen['v'] = v
            seen['first'] = half if jobs == 2 and v >= half else 0
            step(v)
        # Each job puts its own vertices on the sphere after all its moves.
        if s['keepVerticesOnSphere']:
            for v in range(nv):
                dv = Q[v] - center
                ln = np.linalg.norm(dv)
                if ln > 0:
                    Q[v] = center + s['sphereRadius'] * dv / ln
        Q.astype('<f8').tofile(d + '/out%d.f64' % jobs)

for folder in sys.argv[1:]:
    run(folder)
)PY";

struct MmtCase {
    const char* name;
    std::function<void(SurfaceModel&)> set;
    std::function<void(SurfaceMesh&)> prepare;  // codes, normals
    MorphBox box;
};

std::string MmtSettingsJson(const SurfaceModel& m, const MorphBox& box, const SurfaceMesh& mesh, int dim)
{
    std::ostringstream j;
    j.precision(9);
    auto b = [](int v) { return v ? "true" : "false"; };
    j << "{\"dim\":" << dim << ",\"grid\":" << b(mesh.IndirectMesh > 0) << ",\"gridWidth\":" << mesh.GridWidth
      << ",\"box\":[" << box.xStart << "," << box.yStart << "," << box.zStart << "," << box.xEnd << "," << box.yEnd
      << "," << box.zEnd << "],\"nrOfIterations\":" << m.NrOfIterations << ",\"smoothTau\":" << m.SmoothTau
      << ",\"findSurfTau\":" << m.VMRFindSurfTau << ",\"findSurfValue\":" << m.VMRFindSurfValue
      << ",\"lengthTau\":" << m.LengthTau << ",\"useAvgLength\":" << b(m.UseAvgLength)
      << ",\"trilinear\":" << b(m.TrilinearInterpolation) << ",\"safeLengthChange\":" << b(m.SafeLengthChange)
      << ",\"borderControl\":" << m.BorderControl << ",\"smoothingMode\":" << b(m.SmoothingMode)
      << ",\"inflationMode\":" << b(m.InflationMode) << ",\"unfoldingMode\":" << b(m.UnfoldingMode)
      << ",\"distortionCorrection\":" << b(m.DistortionCorrection) << ",\"morphTowardsSphere\":"
      << b(m.MorphTowardsSphere) << ",\"toSphereForce\":" << m.ToSphereForce << ",\"keepVerticesOnSphere\":"
      << b(m.KeepVerticesOnSphere) << ",\"sphereRadius\":" << m.SphereRadius << ",\"sphereCenter\":["
      << m.SphereCenter[0] << "," << m.SphereCenter[1] << "," << m.SphereCenter[2]
      << "],\"excludeConvex\":" << b(m.ExcludeConvex) << ",\"excludeConcave\":" << b(m.ExcludeConcave)
      << ",\"unfoldingSpeed\":" << m.UnfoldingSpeed << ",\"unfoldingCenter\":[" << m.UnfoldingCenter[0] << ","
      << m.UnfoldingCenter[1] << "," << m.UnfoldingCenter[2] << "],\"leftHemisphere\":" << b(m.LeftHemisphere)
      << ",\"colorIndexVectorsEnabled\":" << b(m.ColorIndexVectorsEnabled) << ",\"colorIndexVectors\":[";
    for (int k = 0; k < 10; ++k)
        j << (k ? "," : "") << "[" << m.ColorIndexVectors[k][0] << "," << m.ColorIndexVectors[k][1] << ","
          << m.ColorIndexVectors[k][2] << "]";
    j << "]}";
    return j.str();
}

// Writes the inputs of one case of the numpy transcription into dir.
void MmtWriteCase(const SurfaceModel& model, const SurfaceMesh& m, const MorphBox& box, const MmtVolume& vol,
                  const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir);
    std::vector<float> pos, nrm, ref(std::size_t(m.NrOfVertices) * 12, 0.0f);
    std::vector<std::int32_t> rings;
    for (int v = 0; v < m.NrOfVertices; ++v) {
        const auto V = std::size_t(v);
        pos.insert(pos.end(), {m.VertexX[V], m.VertexY[V], m.VertexZ[V]});
        nrm.insert(nrm.end(), {m.NormalX[V], m.NormalY[V], m.NormalZ[V]});
        MeshVertexRing r = m.Neighbors.empty() ? MeshVertexRing() : m.Neighbors[V];
        rings.push_back(r.count);
        rings.insert(rings.end(), r.neighbour, r.neighbour + 12);
    }
    if (model.m_pRefEdgeLengths.size() == ref.size())
        ref = model.m_pRefEdgeLengths;
    MmtWrite(dir / "pos.f32", pos);
    MmtWrite(dir / "nrm.f32", nrm);
    MmtWrite(dir / "codes.i32", m.VertexColors);
    MmtWrite(dir / "rings.i32", rings);
    MmtWrite(dir / "ref.f32", ref);
    MmtWrite(dir / "vol.u8", vol.data);
    std::ofstream(dir / "settings.json") << MmtSettingsJson(model, box, m, vol.dim);
}

// The positions the transcription wrote for a case run as `jobs` jobs.
std::vector<double> MmtReadResult(const std::filesystem::path& dir, int nVertices, int jobs)
{
    std::vector<double> out(std::size_t(nVertices) * 3, 0.0);
    std::ifstream(dir / ("out" + std::to_string(jobs) + ".f64"), std::ios::binary)
        .read(reinterpret_cast<char*>(out.data()), std::streamsize(8 * out.size()));
    return out;
}

std::vector<MmtCase> MmtForceCases()
{
    auto none = [](SurfaceMesh&) {};
    auto base = [](SurfaceModel& m) {
        m.NrOfIterations = 100;
        m.SmoothTau = 0.0f;
        m.VMRFindSurfTau = 0.0f;
    };
    return {
        {"smoothing", [=](SurfaceModel& m) { base(m); m.SmoothTau = 0.3f; m.SmoothingMode = 1; }, none, {}},
        {"smoothing beside hidden vertices",
         [=](SurfaceModel& m) { base(m); m.SmoothTau = 0.4f; m.SmoothingMode = 1; m.BorderControl = 0.6f; },
         [](SurfaceMesh& s) { s.VertexColors[1] = -1; }, {}},
        {"surface finding, trilinear",
         [=](SurfaceModel& m) { base(m); m.VMRFindSurfTau = 0.7f; m.VMRFindSurfValue = 90.0f; }, none, {}},
        {"surface finding, nearest voxel",
         [=](SurfaceModel& m) {
             base(m);
             m.VMRFindSurfTau = 0.7f;
             m.VMRFindSurfValue = 150.0f;
             m.TrilinearInterpolation = 0;
             m.SmoothTau = 0.1f;
         },
         none, {}},
        {"distortion to the mean length, first iteration of the ramp",
         [=](SurfaceModel& m) { base(m); m.LengthTau = 0.3f; m.InflationMode = 1; },
         [](SurfaceMesh& s) { s.VertexX[0] += 2.0f; }, {}},
        {"distortion to the reference lengths, safe change",
         [=](SurfaceModel& m) {
             base(m);
             m.NrOfIterations = 10;
             m.LengthTau = 0.3f;
             m.UseAvgLength = 0;
             m.SafeLengthChange = 1;
             m.SmoothTau = 0.05f;
             m.DistortionCorrection = 1;
             const std::size_t n = m.CurrentMesh()->Neighbors.size();
             m.m_pRefEdgeLengths.assign(n * 12, 0.0f);
             for (std::size_t i = 0; i < m.m_pRefEdgeLengths.size(); ++i)
                 m.m_pRefEdgeLengths[i] = 2.0f + float(i % 7) * 0.5f;
         },
         none, {}},
        {"towards the sphere",
         [=](SurfaceModel& m) { base(m); m.MorphTowardsSphere = 1; m.ToSphereForce = 0.5f; m.SphereRadius = 30.0f; },
         none, {}},
        {"kept on the sphere",
         [=](SurfaceModel& m) {
             base(m);
             m.SmoothTau = 0.2f;
             m.SmoothingMode = 1;
             m.KeepVerticesOnSphere = 1;
             m.SphereRadius = 12.0f;
             m.SphereCenter[0] = 21.0f;
             m.SphereCenter[1] = 20.0f;
             m.SphereCenter[2] = 19.5f;
         },
         none, {}},
        {"unfolding from the centre",
         [=](SurfaceModel& m) {
             base(m);
             m.UnfoldingMode = 1;
             m.SmoothTau = 0.1f;
             m.UnfoldingCenter[1] = 19.0f;
             m.UnfoldingCenter[2] = 22.0f;
         },
         none, {}},
        {"unfolding by patch vectors, right hemisphere",
         [=](SurfaceModel& m) {
             base(m);
             m.UnfoldingMode = 1;
             m.ColorIndexVectorsEnabled = 1;
             m.LeftHemisphere = 0;
         },
         [](SurfaceMesh& s) {
             for (std::size_t v = 0; v < s.VertexColors.size(); ++v)
                 s.VertexColors[v] = v % 3 == 0 ? 0 : 10000 + 2 * int(v % 5);
         },
         {}},
        {"box and excluded codes",
         [=](SurfaceModel& m) {
             base(m);
             m.SmoothTau = 0.3f;
             m.VMRFindSurfTau = 0.5f;
             m.ExcludeConvex = 1;
         },
         [](SurfaceMesh& s) {
             for (std::size_t v = 0; v < s.VertexColors.size(); ++v)
                 s.VertexColors[v] = int(v % 2);
         },
         MorphBox{-2000, -2000, 18, 2000, 2000, 2000}},
    };
}

// Expects the two meshes' positions, normals and colours to be the same bits
// (the vertex counts already checked equal).
void ExpectSameVertexBits(const SurfaceMesh& a, const SurfaceMesh& b)
{
    for (const auto& arr : {std::make_pair(&a.VertexX, &b.VertexX), std::make_pair(&a.VertexY, &b.VertexY),
                            std::make_pair(&a.VertexZ, &b.VertexZ), std::make_pair(&a.NormalX, &b.NormalX),
                            std::make_pair(&a.NormalY, &b.NormalY), std::make_pair(&a.NormalZ, &b.NormalZ)})
        EXPECT_EQ(std::memcmp(arr.first->data(), arr.second->data(), 4 * arr.first->size()), 0);
    EXPECT_EQ(a.VertexColors, b.VertexColors);
}

TEST(MeshMorphing, OneIterationOfEachForceAsOneJobAndAsTwoEqualsTheNumpyTranscription)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    const MmtVolume vol;
    struct Fixture {
        const char* name;
        SurfaceMesh mesh;
    };
    // Near the origin of a 48-cube volume, where float32 positions are fine.
    const Fixture fixtures[] = {
        {"octahedron", gytest::Octahedron(6.0f, 20.5f, 20.25f, 19.75f)},
        {"level-2 sphere", gytest::NoisySphere(2, 9.0f, 0.4f, 7, 23.0f)},
        {"3 x 3 grid", gytest::FlatGrid(3, 3, 2.5f, 20.0f)},
    };
    struct Run {
        std::string name;
        SurfaceMesh mesh;
        const MmtCase* c;
        std::filesystem::path dir;
    };
    const std::vector<MmtCase> cases = MmtForceCases();
    const auto root = gytest::TempPath("mmt_force");
    std::vector<Run> runs;
    std::vector<std::string> folders;
    for (const Fixture& f : fixtures) {
        for (const MmtCase& c : cases) {
            const bool grid = f.mesh.IndirectMesh > 0;
            if (grid && (std::strstr(c.name, "distortion") || std::strstr(c.name, "hidden")))
                continue;  // a grid has neither
            Run r{std::string(f.name) + ": " + c.name, f.mesh, &c, root / std::to_string(runs.size())};
            c.prepare(r.mesh);
            SurfaceModel model;
            MmtModel(model, r.mesh);
            c.set(model);
            MmtWriteCase(model, *model.CurrentMesh(), c.box, vol, r.dir);
            folders.push_back(r.dir.string());
            runs.push_back(std::move(r));
        }
    }
    ASSERT_TRUE(gytest::RunPython(kMmtOneIterationPy, folders));
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        // One worker thread: one job; two or more: two jobs over the halves.
        for (int threads : {1, 2, 4}) {
            const std::vector<double> expected = MmtReadResult(r.dir, r.mesh.NrOfVertices, threads < 2 ? 1 : 2);
            SurfaceModel run;
            MmtModel(run, r.mesh);
            r.c->set(run);
            const MeshMorphRunResult result = MmtRun(run, threads, 1, vol.View(), r.c->box);
            ASSERT_EQ(result.iterationsDone, 1);
            const SurfaceMesh& out = *run.CurrentMesh();
            double worst = 0.0, moved = 0.0;
            for (int v = 0; v < out.NrOfVertices; ++v) {
                const auto V = std::size_t(v);
                worst = std::max({worst, std::fabs(out.VertexX[V] - expected[3 * V]),
                                  std::fabs(out.VertexY[V] - expected[3 * V + 1]),
                                  std::fabs(out.VertexZ[V] - expected[3 * V + 2])});
                moved = std::max(moved, double(std::fabs(out.VertexX[V] - r.mesh.VertexX[V]) +
                                               std::fabs(out.VertexY[V] - r.mesh.VertexY[V]) +
                                               std::fabs(out.VertexZ[V] - r.mesh.VertexZ[V])));
            }
            EXPECT_LE(worst, 1e-5) << threads << " job(s)";
            EXPECT_GT(moved, 1e-3) << "the force moved nothing";
        }
    }
    std::filesystem::remove_all(root);
}

// Two worker threads and more run the step as the same two jobs, and the
// other passes (mean edge length, normals, packing) give the same result on
// any number of threads: a run on two threads and one on four end with the
// same mesh, bit for bit, refinement included.
TEST(MeshMorphing, TwoAndFourWorkerThreadsGiveTheSameRunByteForByte)
{
    const MmtVolume vol;
    for (const MmtCase& c : MmtForceCases()) {
        SCOPED_TRACE(c.name);
        // Level 5: 10242 vertices, three blocks of the worker pool's passes.
        SurfaceMesh mesh = gytest::NoisySphere(5, 9.0f, 0.4f, 7, 23.0f);
        c.prepare(mesh);
        SurfaceModel two, four;
        for (SurfaceModel* m : {&two, &four}) {
            MmtModel(*m, mesh);
            c.set(*m);
            m->MeshGrowth = m->MeshDecimation = 1;
            m->GrowThresh = 1.1f;
            MessageRecorder quiet;
            MmtRun(*m, m == &two ? 2 : 4, 12, vol.View(), c.box);
        }
        const SurfaceMesh &a = *two.CurrentMesh(), &b = *four.CurrentMesh();
        ASSERT_EQ(a.NrOfVertices, b.NrOfVertices);
        ExpectSameVertexBits(a, b);
        EXPECT_EQ(a.Triangles, b.Triangles);
        EXPECT_EQ(two.m_dLinearDistortion, four.m_dLinearDistortion);
    }
}

// A run leaves out the normals and the mean edge length of iterations where
// nothing reads them: a run that repaints after every iteration (and so
// computes everything every time) ends with the same mesh, normals, codes and
// measures, bit for bit, when it completes and when Escape stops it.
TEST(MeshMorphing, LeftOutPassesEndWithTheSameMeshAndMeasures)
{
    const MmtVolume vol;
    std::vector<MmtCase> cases = MmtForceCases();
    cases.push_back({"a ring hidden around a vertex, hidden further by the normals",
                     [](SurfaceModel& m) {
                         m.SmoothTau = 0.3f;
                         m.SmoothingMode = 1;
                     },
                     [](SurfaceMesh& s) {
                         const MeshVertexRing& r = s.Neighbors[5];
                         for (int k = 0; k < r.count; k += 2)
                             s.VertexColors[std::size_t(r.neighbour[k])] = -1;
                     },
                     {}});
    for (const MmtCase& c : cases) {
        for (int escapeAfter : {-1, 13}) {
            SCOPED_TRACE(std::string(c.name) + (escapeAfter < 0 ? ", completed" : ", stopped by Escape"));
            SurfaceMesh mesh = gytest::NoisySphere(3, 9.0f, 0.4f, 7, 23.0f);
            c.prepare(mesh);
            SurfaceModel every, sparse;
            for (SurfaceModel* m : {&every, &sparse}) {
                MmtModel(*m, mesh);
                c.set(*m);
                m->NrOfIterations = 30;
                m->ScreenUpdateIterations = m == &every ? 1 : 1000;
                MmtRun(*m, 2, escapeAfter, vol.View(), c.box);
            }
            const SurfaceMesh &a = *every.CurrentMesh(), &b = *sparse.CurrentMesh();
            ASSERT_EQ(a.NrOfVertices, b.NrOfVertices);
            ExpectSameVertexBits(a, b);
            EXPECT_EQ(std::memcmp(&every.MeanEdgeLength, &sparse.MeanEdgeLength, sizeof(float)), 0);
            EXPECT_EQ(every.m_EdgeExtremes.p, sparse.m_EdgeExtremes.p);
            EXPECT_EQ(every.m_EdgeExtremes.q, sparse.m_EdgeExtremes.q);
            EXPECT_EQ(every.m_EdgeExtremes.f, sparse.m_EdgeExtremes.f);
            EXPECT_EQ(every.m_EdgeExtremes.o, sparse.m_EdgeExtremes.o);
            EXPECT_EQ(every.m_EdgeExtremes.longest, sparse.m_EdgeExtremes.longest);
            EXPECT_EQ(every.m_EdgeExtremes.shortest, sparse.m_EdgeExtremes.shortest);
            EXPECT_EQ(every.m_dLinearDistortion, sparse.m_dLinearDistortion);
        }
    }
}

// Set-ups that leave the smoothing force alone run a lean step; it ends every
// run with the mesh, normals, codes and measures of the general step, bit for
// bit, on one thread and on four, completed or stopped. A set-up with any
// other force on takes the general step.
TEST(MeshMorphing, TheSmoothingOnlyStepEndsRunsLikeTheGeneralStep)
{
    const MmtVolume vol;
    auto none = [](SurfaceMesh&) {};
    auto cut = [](SurfaceMesh& s) {
        // A cut: a band of hidden vertices, and a hidden ring around vertex 40.
        for (std::size_t v = 0; v < s.VertexColors.size(); ++v)
            if (s.VertexZ[v] > 26.0f && s.VertexZ[v] < 27.5f)
                s.VertexColors[v] = -1;
        const MeshVertexRing& r = s.Neighbors[40];
        for (int k = 0; k < r.count; ++k)
            s.VertexColors[std::size_t(r.neighbour[k])] = -1;
    };
    struct LeanCase {
        MmtCase c;
        bool lean; // the set-up leaves the smoothing force alone
    };
    const std::vector<LeanCase> cases = {
        {{"the scripted pipeline's smoothing (surface finding set, smoothing mode)",
          [](SurfaceModel& m) { SetUpMorphMesh(m, 30, 30, 0.2f, 0.3f, 90, 1); }, none, {}},
         true},
        {{"a small step", [](SurfaceModel& m) { m.SmoothTau = 0.05f; m.VMRFindSurfTau = 0.0f; }, none, {}}, true},
        {{"a large step beside a cut, border control",
          [](SurfaceModel& m) { m.SmoothTau = 0.9f; m.SmoothingMode = 1; m.BorderControl = 0.6f; }, cut, {}},
         true},
        {{"no step at all", [](SurfaceModel& m) { m.SmoothTau = 0.0f; m.SmoothingMode = 1; }, cut, {}}, true},
        {{"smoothing in a box, step-size stop",
          [](SurfaceModel& m) {
              m.SmoothTau = 0.3f;
              m.SmoothingMode = 1;
              m.StepSizeStopEnabled = 1;
              m.StepSizeStop = 0.02f;
          },
          none, MorphBox{-2000, 15, -2000, 2000, 2000, 26}},
         true},
        {{"forces set at zero weight, distortion in smoothing mode",
          [](SurfaceModel& m) {
              m.SmoothTau = 0.4f;
              m.SmoothingMode = 1;
              m.LengthTau = 0.3f;
              m.MorphTowardsSphere = 1;
              m.ToSphereForce = 0.0f;
              m.Align = 1;
              m.AlignForce = 0.0f;
          },
          cut, {}},
         true},
        {{"surface finding", [](SurfaceModel& m) { m.SmoothTau = 0.2f; m.VMRFindSurfTau = 0.5f; m.SmoothingMode = 0; },
          none, {}},
         false},
        {{"distortion", [](SurfaceModel& m) { m.SmoothTau = 0.2f; m.VMRFindSurfTau = 0.0f; m.LengthTau = 0.2f; },
          none, {}},
         false},
        {{"concave vertices excluded",
          [](SurfaceModel& m) { m.SmoothTau = 0.2f; m.SmoothingMode = 1; m.ExcludeConcave = 1; }, none, {}},
         false},
        {{"kept on the sphere",
          [](SurfaceModel& m) { m.SmoothTau = 0.2f; m.SmoothingMode = 1; m.KeepVerticesOnSphere = 1; }, none, {}},
         false},
    };
    for (const LeanCase& lc : cases) {
        for (int threads : {1, 4}) {
            for (int escapeAfter : {-1, 11}) {
                SCOPED_TRACE(std::string(lc.c.name) + ", " + std::to_string(threads) + " threads" +
                             (escapeAfter < 0 ? ", completed" : ", stopped by Escape"));
                SurfaceMesh mesh = gytest::NoisySphere(5, 9.0f, 0.4f, 7, 23.0f);
                lc.c.prepare(mesh);
                SurfaceModel lean, general;
                MeshMorphRunResult results[2];
                for (SurfaceModel* m : {&lean, &general}) {
                    MmtModel(*m, mesh);
                    m->NrOfIterations = 30;
                    m->ScreenUpdateIterations = 1000;
                    lc.c.set(*m);
                    EXPECT_EQ(MorphStepSmoothingOnly(MorphSettingsFromModel(*m)), lc.lean);
                    g_bMeshMorphLeanStep = m == &lean;
                    results[m == &lean ? 0 : 1] = MmtRun(*m, threads, escapeAfter, vol.View(), lc.c.box);
                    g_bMeshMorphLeanStep = true;
                }
                EXPECT_EQ(results[0].stop, results[1].stop);
                EXPECT_EQ(results[0].iterationsDone, results[1].iterationsDone);
                const SurfaceMesh &a = *lean.CurrentMesh(), &b = *general.CurrentMesh();
                ASSERT_EQ(a.NrOfVertices, b.NrOfVertices);
                ExpectSameVertexBits(a, b);
                EXPECT_EQ(std::memcmp(&lean.MeanEdgeLength, &general.MeanEdgeLength, sizeof(float)), 0);
                EXPECT_EQ(lean.m_EdgeExtremes.longest, general.m_EdgeExtremes.longest);
                EXPECT_EQ(lean.m_EdgeExtremes.shortest, general.m_EdgeExtremes.shortest);
                EXPECT_EQ(lean.m_dLinearDistortion, general.m_dLinearDistortion);
                // The run did move the mesh (unless its step is zero).
                if (lean.SmoothTau != 0.0f) {
                    EXPECT_NE(std::memcmp(a.VertexX.data(), mesh.VertexX.data(), 4 * mesh.VertexX.size()), 0);
                }
            }
        }
    }
}

TEST(MeshMorphing, MeanEdgeLengthAndItsExtremeEdges)
{
    // A path-like check on the octahedron: all edges r·sqrt(2) but one vertex moved.
    SurfaceMesh m = gytest::Octahedron(10.0f, 50, 50, 50);
    m.VertexX[0] += 4.0f;  // vertex 0 further out: its four edges are longer
    m.VertexColors[5] = -1;  // hidden: its edges do not count
    MeshEdgeExtremes e;
    MorphMeshView view = m.MorphView();
    const float mean = ComputeMeanEdgeLength(view, MorphBox(), e);
    double sum = 0;
    int count = 0;
    for (int i = 0; i < 6; ++i) {
        if (i == 5)
            continue;
        for (int k = 0; k < m.Neighbors[std::size_t(i)].count; ++k) {
            const int l = m.Neighbors[std::size_t(i)].neighbour[k];
            if (l == 5)
                continue;
            sum += std::sqrt(std::pow(m.VertexX[std::size_t(i)] - m.VertexX[std::size_t(l)], 2) +
                             std::pow(m.VertexY[std::size_t(i)] - m.VertexY[std::size_t(l)], 2) +
                             std::pow(m.VertexZ[std::size_t(i)] - m.VertexZ[std::size_t(l)], 2));
            ++count;
        }
    }
    EXPECT_NEAR(mean, sum / count, 1e-4);
    EXPECT_EQ(e.p, 0);  // the first longest edge found leaves vertex 0
    EXPECT_NEAR(e.longest, std::sqrt(14.0 * 14.0 + 100.0), 1e-4);
    EXPECT_NEAR(e.shortest, std::sqrt(200.0), 1e-4);
    EXPECT_NE(e.f, 0);
    // Outside the box no vertex is eligible; the mean stays.
    MorphBox box;
    box.xEnd = 0;
    EXPECT_NEAR(ComputeMeanEdgeLength(view, box, e), mean, 1e-6);
    EXPECT_EQ(e.p, -1);
    EXPECT_EQ(e.f, -1);
    EXPECT_FLOAT_EQ(e.shortest, 1000.0f);
    // A grid has none.
    SurfaceMesh g = gytest::FlatGrid(3, 3, 1.0f);
    MorphMeshView gv = g.MorphView();
    EXPECT_EQ(ComputeMeanEdgeLength(gv, MorphBox(), e), 0.0f);
}

TEST(MeshMorphing, TheRunsBoxComesFromTheToolsBox)
{
    const int dims[3] = {256, 200, 180};
    struct Case {
        bool restrict;
        int start[3], end[3];
        MorphBox box;
    };
    const Case cases[] = {
        {false, {10, 20, 30}, {100, 110, 120}, MorphBox{}},
        // Nonzero starts (negatives as 0), ends other than 256 capped at size - 1.
        {true, {10, 0, -5}, {256, 300, 120}, MorphBox{10, -2000, 0, 2000, 199, 120}},
        {true, {0, 0, 0}, {256, 256, 256}, MorphBox{}},
    };
    for (const Case& c : cases) {
        const MorphBox b = MorphRunBox(c.restrict, c.start, c.end, dims);
        EXPECT_EQ(std::make_tuple(b.xStart, b.yStart, b.zStart, b.xEnd, b.yEnd, b.zEnd),
                  std::make_tuple(c.box.xStart, c.box.yStart, c.box.zStart, c.box.xEnd, c.box.yEnd, c.box.zEnd));
    }
    // A vertex whose truncated X equals the box's end does not move.
    SurfaceModel model;
    SurfaceMesh m = gytest::Octahedron(10.0f, 50, 50, 50);
    MmtModel(model, m);
    model.NrOfIterations = 1;
    model.SmoothTau = 0.5f;
    model.SmoothingMode = 1;
    MorphBox box;
    box.xEnd = 60;  // vertex 0 lies at x = 60
    MmtRun(model, 1, -1, {}, box);
    EXPECT_EQ(model.CurrentMesh()->VertexX[0], 60.0f);
    EXPECT_NE(model.CurrentMesh()->VertexX[1], m.VertexX[1]);
}

TEST(MeshMorphing, RepaintsAndStatusTexts)
{
    struct Case {
        int iterations, update, threads;
        std::vector<int> repaints;
        std::string last;
    };
    const Case cases[] = {
        {100, 30, 1, {30, 60, 90, 100}, "Iteration: 100 / 100        "},
        {90, 30, 1, {30, 60, 90}, "Iteration: 90 / 90        "},
        {20, 10, 4, {10, 20}, "Iteration: 20 / 20  (4 worker threads)       "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iterations);
        SurfaceModel model;
        MmtModel(model, gytest::Octahedron());
        model.NrOfIterations = c.iterations;
        model.ScreenUpdateIterations = c.update;
        model.SmoothingMode = 1;
        MmtStatusTexts status;
        const MeshMorphRunResult r = MmtRun(model, c.threads);
        EXPECT_EQ(r.stop, MeshMorphStop::Completed);
        EXPECT_EQ(r.repaintsAfter, c.repaints);
        ASSERT_FALSE(status.texts.empty());
        EXPECT_EQ(status.texts.front(), MorphStatusText(1, c.iterations, c.threads, "", ""));
        EXPECT_EQ(status.texts.back(), c.last);
    }
}

TEST(MeshMorphing, StopCriteriaCountTheIterationsAsShown)
{
    SurfaceModel model;
    MmtModel(model, gytest::NoisySphere(2, 20, 1.0f));
    model.NrOfIterations = 100;
    model.ScreenUpdateIterations = 1000;
    model.SmoothingMode = 1;
    MmtStatusTexts status;
    // Escape before iteration 7 (0-based): 7 done.
    MeshMorphRunResult r = MmtRun(model, 1, 7);
    EXPECT_EQ(r.stop, MeshMorphStop::Escape);
    EXPECT_EQ(r.iterationsDone, 7);
    EXPECT_EQ(status.texts.back().rfind("Iteration: 7 / 100", 0), 0u);
    // The step size: the run stops in the iteration whose largest step falls
    // below the value, and counts it.
    model.StepSizeStopEnabled = 1;
    model.StepSizeStop = 1e9f;
    r = MmtRun(model, 2);
    EXPECT_EQ(r.stop, MeshMorphStop::StepSize);
    EXPECT_EQ(r.iterationsDone, 1);
    EXPECT_EQ(r.repaintsAfter, std::vector<int>{1});
    // The distortion target: checked from the second iteration on.
    model.StepSizeStopEnabled = 0;
    model.SmoothingMode = 0;
    model.DistortionCorrection = 1;
    model.DistortionStopError = 1e9f;
    r = MmtRun(model, 1);
    EXPECT_EQ(r.stop, MeshMorphStop::DistortionTarget);
    EXPECT_EQ(r.iterationsDone, 1);
    // Nothing to morph: nothing happens.
    SurfaceModel empty;
    EXPECT_EQ(MmtRun(empty, 1).stop, MeshMorphStop::NotRun);
}

TEST(MeshMorphing, LinearDistortionIsThePercentOfTheReferenceLengths)
{
    SurfaceModel model;
    SurfaceMesh mesh = gytest::Octahedron(10.0f, 50, 50, 50);
    MmtModel(model, mesh);
    // Reference lengths 10 % longer than the current edges.
    model.m_pRefEdgeLengths.assign(6 * 12, 0.0f);
    for (int v = 0; v < 6; ++v)
        for (int k = 0; k < mesh.Neighbors[std::size_t(v)].count; ++k)
            model.m_pRefEdgeLengths[std::size_t(v) * 12 + std::size_t(k)] = 1.1f * std::sqrt(200.0f);
    model.NrOfIterations = 1;
    model.SmoothTau = 0.0f;
    model.LengthTau = 0.1f;
    model.UseAvgLength = 0;
    model.UseReferencedMesh = 1;
    model.InflationMode = 1;
    MmtStatusTexts status;
    MmtRun(model, 2);
    EXPECT_EQ(model.m_nDistortionEdges, 12);
    EXPECT_NEAR(model.m_dLinearDistortion, 10.0, 1e-3);
    EXPECT_NE(status.texts.back().find("Linear distortion: 10.00"), std::string::npos) << status.texts.back();
}

TEST(MeshMorphing, RefinementEveryUpdateKeepsAClosedMeshThroughARun)
{
    SurfaceModel model;
    MmtModel(model, gytest::NoisySphere(3, 30, 1.5f));
    model.CurrentMesh()->ColorUndo.assign(642, 1);
    model.NrOfIterations = 40;
    model.ScreenUpdateIterations = 100;
    model.SmoothTau = 0.02f;
    model.SmoothingMode = 1;
    model.MeshGrowth = 1;
    model.MeshDecimation = 1;
    model.GrowThresh = 1.1f;
    model.DynamicMeshUpdate = 2;
    MessageRecorder recorder;
    const int before = model.CurrentMesh()->NrOfVertices;
    MmtRun(model, 2);
    const SurfaceMesh& m = *model.CurrentMesh();
    EXPECT_TRUE(m.ColorUndo.empty());
    EXPECT_EQ(recorder.Count(), 0u);
    EXPECT_TRUE(m.ArraysMatchCounts());
    EXPECT_EQ(gytest::RingProblem(m), "");
    EXPECT_EQ(gytest::ManifoldProblem(m), "");
    int split = 0, merged = 0;
    for (std::int32_t c : m.VertexColors) {
        split += c == kSplitVertexCode;
        merged += c == kCollapsedVertexCode || c == kCollapsedTwiceCode;
    }
    // 20 refinements (after iterations 2, 4, ..., 40): at most one of each.
    EXPECT_GT(split + merged, 0);
    EXPECT_LE(split, 20);
    EXPECT_LE(std::abs(m.NrOfVertices - before), 20);
}

TEST(MeshMorphing, AnOpenMeshStopsTheDecimationAndTheRunGoesOn)
{
    SurfaceModel model;
    SurfaceMesh mesh = gytest::GeneratorSphere(2, 20);
    // Take out the triangles around vertex 0 and make its edges the shortest.
    std::vector<std::int32_t> kept;
    for (int t = 0; t < mesh.NrOfTriangles; ++t) {
        const std::int32_t* c = &mesh.Triangles[3 * std::size_t(t)];
        if (c[0] != 0 && c[1] != 0 && c[2] != 0)
            kept.insert(kept.end(), c, c + 3);
    }
    mesh.Triangles = kept;
    mesh.NrOfTriangles = int(kept.size() / 3);
    for (int k = 0; k < mesh.Neighbors[0].count; ++k) {
        const auto n = std::size_t(mesh.Neighbors[0].neighbour[k]);
        mesh.VertexX[n] = 0.8f * mesh.VertexX[n] + 0.2f * mesh.VertexX[0];
        mesh.VertexY[n] = 0.8f * mesh.VertexY[n] + 0.2f * mesh.VertexY[0];
        mesh.VertexZ[n] = 0.8f * mesh.VertexZ[n] + 0.2f * mesh.VertexZ[0];
    }
    MmtModel(model, mesh);
    model.NrOfIterations = 10;
    model.SmoothTau = 0.0f;
    model.SmoothingMode = 1;
    model.MeshDecimation = 1;
    model.DynamicMeshUpdate = 1;
    MessageRecorder recorder;
    const MeshMorphRunResult r = MmtRun(model, 1);
    EXPECT_EQ(r.stop, MeshMorphStop::Completed);
    EXPECT_EQ(r.iterationsDone, 10);
    EXPECT_EQ(recorder.Count(), 1u);  // once: the decimation stops
    EXPECT_EQ(recorder.LastText(), kCollapseOneTriangleMessage);
    EXPECT_EQ(model.CurrentMesh()->NrOfVertices, mesh.NrOfVertices);
}

// A long smoothing run against scipy, as one job and as two. With A the
// row-normalised neighbour matrix split into L, the neighbours that a vertex
// sees moved (its own job's, before it), and R = A - L, an iteration is
// P' = P + tau (L P' + R P - P): the triangular system
// (I - tau L) P' = (1 - tau) P + tau R P, solved by a sparse LU factorisation.
TEST(MeshMorphing, FiveHundredSmoothingIterationsMatchScipy)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    // Centred near the origin, where float32 positions are finest.
    const SurfaceMesh noisy = gytest::NoisySphere(3, 30, 2.0f, 7, 0.0f);
    const auto dir = gytest::TempPath("mmt_scipy");
    std::filesystem::create_directories(dir);
    std::vector<float> pos;
    std::vector<std::int32_t> rings;
    for (int v = 0; v < noisy.NrOfVertices; ++v) {
        const auto V = std::size_t(v);
        pos.insert(pos.end(), {noisy.VertexX[V], noisy.VertexY[V], noisy.VertexZ[V]});
        rings.push_back(noisy.Neighbors[V].count);
        rings.insert(rings.end(), noisy.Neighbors[V].neighbour, noisy.Neighbors[V].neighbour + 12);
    }
    MmtWrite(dir / "pos.f32", pos);
    MmtWrite(dir / "rings.i32", rings);
    const char* script = R"PY(
import sys
import numpy as np
import scipy.sparse as sp
from scipy.sparse.linalg import splu
d = sys.argv[1]
P0 = np.fromfile(d + '/pos.f32', '<f4').reshape(-1, 3).astype(np.float64)
R = np.fromfile(d + '/rings.i32', '<i4').reshape(-1, 13)
n = len(P0)
rows = np.repeat(np.arange(n), R[:, 0])
cols = np.concatenate([R[v, 1:1 + R[v, 0]] for v in range(n)])
vals = np.repeat(1.0 / R[:, 0], R[:, 0])
tau = 0.1
for jobs in (1, 2):
    job = np.zeros(n, int) if jobs == 1 else (np.arange(n) >= n // 2).astype(int)
    seen = (cols < rows) & (job[cols] == job[rows])
    L = sp.csr_matrix((vals[seen], (rows[seen], cols[seen])), shape=(n, n))
    Rest = sp.csr_matrix((vals[~seen], (rows[~seen], cols[~seen])), shape=(n, n))
    lu = splu((sp.identity(n, format='csc') - tau * L).tocsc())
    P = P0.copy()
    for _ in range(500):
        P = lu.solve((1 - tau) * P + tau * (Rest @ P))
    P.astype('<f8').tofile(d + '/out%d.f64' % jobs)
)PY";
    ASSERT_TRUE(gytest::RunPython(script, {dir.string()}));
    for (int threads : {1, 2}) {
        SCOPED_TRACE(std::to_string(threads) + " worker thread(s)");
        SurfaceModel model;
        MmtModel(model, noisy);
        model.NrOfIterations = 500;
        model.ScreenUpdateIterations = 500;
        model.SmoothTau = 0.1f;
        model.SmoothingMode = 1;
        MmtRun(model, threads);
        const std::vector<double> expected = MmtReadResult(dir, noisy.NrOfVertices, threads);
        const SurfaceMesh& m = *model.CurrentMesh();
        double worst = 0.0;
        for (int v = 0; v < m.NrOfVertices; ++v) {
            const auto V = std::size_t(v);
            worst = std::max({worst, std::fabs(m.VertexX[V] - expected[3 * V]),
                              std::fabs(m.VertexY[V] - expected[3 * V + 1]),
                              std::fabs(m.VertexZ[V] - expected[3 * V + 2])});
        }
        EXPECT_LE(worst, 1e-4);
    }
    std::filesystem::remove_all(dir);
}

TEST(MeshMorphing, RefinementFollowsTheUpdateInterval)
{
    struct Case {
        int update, iterations, splits;
    };
    for (const Case& c : {Case{2, 6, 3}, Case{2, 7, 3}, Case{3, 7, 2}, Case{1, 4, 4}}) {
        SCOPED_TRACE(c.update * 100 + c.iterations);
        SurfaceModel model;
        MmtModel(model, gytest::NoisySphere(2, 20, 1.0f));
        model.NrOfIterations = c.iterations;
        model.SmoothTau = 0.0f;
        model.SmoothingMode = 1;
        model.MeshGrowth = 1;
        model.GrowThresh = 0.01f;
        model.DynamicMeshUpdate = c.update;
        MmtRun(model, 1);
        EXPECT_EQ(model.CurrentMesh()->NrOfVertices, 162 + c.splits);
    }
}

// A job on a thread of its own lowers that thread mildly (at the lowest
// priority it starved beside busy programs, and the creator waiting for its
// half with it); the creating thread keeps its own.
class MmtNiceJob : public CMeshMorphThread {
public:
    void Execute() override
    {
        CMeshMorphThread::Execute();
        nice = gy::CurrentThreadNiceValue();
    }
    int nice = -100;
};

TEST(MeshMorphing, WorkerJobsRunAtTheBackgroundPriority)
{
    SurfaceMesh mesh = gytest::Octahedron();
    MorphMeshView view = mesh.MorphView();
    const std::vector<float> x = mesh.VertexX, y = mesh.VertexY, z = mesh.VertexZ;
    const MeshMorphSettings settings;
    const int own = gy::CurrentThreadNiceValue();
    if (own >= kBackgroundNiceValue)
        GTEST_SKIP() << "the test runs at a lowered priority already";
    const auto jobs = RunJobsInTwoHalves<MmtNiceJob>(0, 6, [&](MmtNiceJob& job, int from, int to) {
        job.m_nFirst = from;
        job.m_nEnd = to;
        job.m_pSettings = &settings;
        job.m_pMesh = &view;
        job.m_Old = MorphOldPositions{x.data(), y.data(), z.data()};
        job.m_creator = std::this_thread::get_id();
    });
    EXPECT_EQ(jobs.first->nice, kBackgroundNiceValue);
    EXPECT_EQ(jobs.second->nice, kBackgroundNiceValue);
    EXPECT_EQ(gy::CurrentThreadNiceValue(), own);
}

TEST(MeshMorphing, ScriptSetUps)
{
    SurfaceModel model;
    MmtModel(model, gytest::Tetrahedron());
    SetUpMorphMesh(model, 150, 30, 0.07f, 0.25f, 88, 1);
    EXPECT_EQ(model.NrOfIterations, 150);
    EXPECT_EQ(model.ScreenUpdateIterations, 30);
    EXPECT_FLOAT_EQ(model.SmoothTau, 0.07f);
    EXPECT_FLOAT_EQ(model.VMRFindSurfTau, 0.25f);
    EXPECT_FLOAT_EQ(model.VMRFindSurfValue, 88.0f);
    EXPECT_EQ(model.SmoothingMode, 1);

    gytest::MeshTestFolder folder("mmt-inflate");
    MessageRecorder recorder;
    model.LengthTau = 0.2f;
    model.UnfoldingMode = 1;
    // A missing reference: the settings of inflation, no run.
    EXPECT_FALSE(SetUpInflateMesh(model, 500, 10, 0.5f, folder.File("missing.srf")));
    EXPECT_EQ(model.InflationMode, 1);
    EXPECT_EQ(model.SmoothingMode, 0);
    EXPECT_EQ(model.UnfoldingMode, 0);
    EXPECT_FLOAT_EQ(model.LengthTau, 0.0f);
    EXPECT_FLOAT_EQ(model.VMRFindSurfTau, 0.0f);
    EXPECT_EQ(model.UseInfoFromFile, 0);
    // The folded mesh as reference: both loads, the reference lengths in use.
    const std::string ref = folder.Write("folded.srf", gytest::SrfBytes(gytest::Tetrahedron(), 3.0f));
    EXPECT_TRUE(SetUpInflateMesh(model, 500, 10, 0.5f, ref));
    EXPECT_EQ(model.m_strLinkedMeshFile, ref);
    EXPECT_EQ(model.UseInfoFromFile, 1);
    EXPECT_EQ(model.AdjustSurfArea, 1);
    EXPECT_EQ(model.UseAvgLength, 0);
    EXPECT_EQ(model.UseReferencedMesh, 1);
    EXPECT_EQ(model.m_pRefEdgeLengths.size(), 4u * 12);
    // A reference with another vertex count: refused, the link off, no run.
    const std::string other = folder.Write("other.srf", gytest::SrfBytes(gytest::GeneratorSphere(1, 10), 3.0f));
    EXPECT_FALSE(SetUpInflateMesh(model, 500, 10, 0.5f, other));
    EXPECT_EQ(model.UseInfoFromFile, 0);
    EXPECT_TRUE(model.m_afRefX.empty());
    EXPECT_TRUE(recorder.Has(kRefMeshVertexCountMessage));
}


TEST(MeshMorphing, InflationKeepsEveryTriangleWithAreaAndItsOrientation)
{
    // Why: inflating a folded mesh by smoothing pulled the sides of thin folds
    // onto each other and corner vertices through their neighbours: edges of
    // zero length, triangles without area and triangles turned over, which
    // sphere mapping and flattening cannot use. A reconstructed blob with a
    // rough, folded surface is inflated as InflateMesh does it (the folded mesh
    // as reference, its area kept), one iteration per run, and each step is
    // checked against the one before: every triangle keeps an area above zero
    // and no normal turns over, except where that undoes a fold (the triangle
    // faced against an edge neighbour before the step and faces none after).
    gytest::ByteVolume v(64, 60, 62, 30);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-0.18, 0.18);
    for (int k = 0; k < v.dimZ; ++k)
        for (int j = 0; j < v.dimY; ++j)
            for (int i = 0; i < v.dimX; ++i) {
                const double x = (i - 31.5) / 22, y = (j - 29.5) / 18, z = (k - 30.5) / 20;
                if (x * x + y * y + z * z <= 1.0 + jitter(rng))
                    v.At(i, j, k) = 160;
            }
    gy::PrepareSegmentationBoundary({v.data.data(), v.dimX, v.dimY, v.dimZ}, 100, 240, 3000000);
    SurfaceModel model;
    ASSERT_TRUE(ReconstructBoundaryInModel(model, v.View(), {}));
    ASSERT_GT(model.CurrentMesh()->NrOfTriangles, 10000);
    gytest::MeshTestFolder folder("mmt-inflation-guard");
    const std::string ref = folder.File("folded.srf");
    std::string message;
    ASSERT_TRUE(WriteSrfFile(ref, *model.CurrentMesh(), message)) << message;
    const auto previous = g_hookAdjustSurfaceArea.Set([](SurfaceModel& m, SurfaceMesh&) { AdjustSurfaceArea(m); });
    ASSERT_TRUE(SetUpInflateMesh(model, 1, 100, 0.5f, ref));
    int collapsed = 0, turned = 0;
    std::vector<std::array<double, 4>> before = gytest::TriangleNormalsAndAreas(*model.CurrentMesh());
    const std::vector<std::array<int, 3>> across = gytest::EdgeNeighbours(*model.CurrentMesh());
    // The smallest cosine between the normal of triangle t and its edge neighbours'.
    const auto least = [&across](const std::vector<std::array<double, 4>>& n, std::size_t t) {
        double c = 1.0;
        for (const int u : across[t])
            if (u >= 0)
                c = std::min(c, n[t][0] * n[std::size_t(u)][0] + n[t][1] * n[std::size_t(u)][1] +
                                    n[t][2] * n[std::size_t(u)][2]);
        return c;
    };
    const std::vector<float> startX = model.CurrentMesh()->VertexX;
    std::vector<float> lastX;
    for (int step = 0; step < 250; ++step) {
        lastX = model.CurrentMesh()->VertexX;
        MorphMeshInModel(model, {});
        const std::vector<std::array<double, 4>> after = gytest::TriangleNormalsAndAreas(*model.CurrentMesh());
        for (std::size_t t = 0; t < after.size(); ++t) {
            collapsed += after[t][3] <= 1e-5;
            turned += after[t][0] * before[t][0] + after[t][1] * before[t][1] + after[t][2] * before[t][2] <= 0 &&
                      !(least(before, t) < 0.0 && least(after, t) > double(kGuardUprightCosine));
        }
        before = after;
    }
    g_hookAdjustSurfaceArea.Set(previous);
    EXPECT_EQ(collapsed, 0) << "triangles without area after a step";
    EXPECT_EQ(turned, 0) << "triangles turned over in a step";
    // The mesh was inflated all the same: nearly every vertex still moves.
    const SurfaceMesh& m = *model.CurrentMesh();
    int moving = 0;
    for (std::size_t i = 0; i < m.VertexX.size(); ++i)
        moving += m.VertexX[i] != lastX[i];
    EXPECT_GT(moving, int(0.9 * double(m.VertexX.size())));
    EXPECT_NE(m.VertexX, startX);
}

// The mean distance of the vertices from the centroid of their neighbours.
double MmtMeanLaplacian(const SurfaceMesh& m)
{
    double sum = 0.0;
    for (int v = 0; v < m.NrOfVertices; ++v) {
        const MeshVertexRing& r = m.Neighbors[std::size_t(v)];
        double c[3] = {0.0, 0.0, 0.0};
        for (int k = 0; k < r.count; ++k) {
            const auto n = std::size_t(r.neighbour[k]);
            c[0] += m.VertexX[n];
            c[1] += m.VertexY[n];
            c[2] += m.VertexZ[n];
        }
        const auto i = std::size_t(v);
        const double dx = c[0] / r.count - m.VertexX[i], dy = c[1] / r.count - m.VertexY[i],
                     dz = c[2] / r.count - m.VertexZ[i];
        sum += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return sum / m.NrOfVertices;
}

TEST(MeshMorphing, InflatedAndSmoothedFoldedPhantomEndsWithNoTriangleTurnedOverOrWithoutArea)
{
    // Why: the guard held each triangle only against its own previous step,
    // so a triangle that turned a little in every step, or whose neighbours
    // turned away from it, ended turned over: InflateMesh(300, 100, 0.5) of
    // a real hemisphere left 71 triangles facing against all three of their
    // edge neighbours and 675 against two. And smoothing went unguarded:
    // MorphMesh smoothing of 300 iterations with tau 0.5 left triangles
    // without area. The folded phantom (a hemisphere's bridge-removed white
    // matter with gyral blades and sulci) is inflated and smoothed as the
    // script methods do it, and the end mesh is measured: before, inflation
    // left 4 triangles turned over against all three neighbours and 40
    // against two, smoothing 4 triangles without area.
    static const SurfaceMesh folded = gytest::FoldedHemisphereMesh(128);
    ASSERT_GT(folded.NrOfVertices, 10000);
    ASSERT_EQ(gytest::ManifoldProblem(folded), "");
    gytest::MeshTestFolder folder("mmt-folded-phantom");
    const std::string ref = folder.File("folded.srf");
    std::string message;
    ASSERT_TRUE(WriteSrfFile(ref, folded, message)) << message;
    const auto previous = g_hookAdjustSurfaceArea.Set([](SurfaceModel& m, SurfaceMesh&) { AdjustSurfaceArea(m); });
    const double startLaplacian = MmtMeanLaplacian(folded);
    const struct {
        const char* name;
        int threads;
        std::function<bool(SurfaceModel&)> setUp;
    } cases[] = {
        {"InflateMesh(300, 100, 0.5), one thread", 1,
         [&ref](SurfaceModel& m) { return SetUpInflateMesh(m, 300, 100, 0.5f, ref); }},
        {"InflateMesh(300, 100, 0.5), two threads", 2,
         [&ref](SurfaceModel& m) { return SetUpInflateMesh(m, 300, 100, 0.5f, ref); }},
        {"MorphMesh(300, 100, 0.5, 0, 100, 1): smoothing mode", 1,
         [](SurfaceModel& m) {
             SetUpMorphMesh(m, 300, 100, 0.5f, 0.0f, 100, 1);
             return true;
         }},
        {"MorphMesh(300, 100, 0.5, 0, 100, 0): smoothing alone", 2,
         [](SurfaceModel& m) {
             SetUpMorphMesh(m, 300, 100, 0.5f, 0.0f, 100, 0);
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceModel model;
        MmtModel(model, folded);
        ASSERT_TRUE(c.setUp(model));
        ASSERT_EQ(MmtRun(model, c.threads).iterationsDone, 300);
        const SurfaceMesh& m = *model.CurrentMesh();
        const gytest::MeshFoldCounts folds = gytest::CountMeshFolds(m);
        EXPECT_EQ(folds.againstAllThree, 0) << "triangles turned over against all three neighbours";
        EXPECT_EQ(folds.againstTwo, 0) << "triangles turned over against two neighbours";
        EXPECT_EQ(folds.zeroArea, 0) << "triangles without area";
        EXPECT_EQ(folds.zeroEdges, 0) << "edges without length";
        // Smoothed all the same: the vertices lie near the centroids of their
        // neighbours (0.30 voxels away on the folded mesh, 0.02 after the
        // guard as before it).
        EXPECT_LT(MmtMeanLaplacian(m), startLaplacian / 8);
    }
    g_hookAdjustSurfaceArea.Set(previous);
}

// The mean distance of the vertices from the origin.
double MmtMeanRadius(const SurfaceMesh& m)
{
    double sum = 0.0;
    for (int v = 0; v < m.NrOfVertices; ++v) {
        const auto i = std::size_t(v);
        sum += std::sqrt(double(m.VertexX[i]) * m.VertexX[i] + double(m.VertexY[i]) * m.VertexY[i] +
                         double(m.VertexZ[i]) * m.VertexZ[i]);
    }
    return sum / m.NrOfVertices;
}

TEST(MeshMorphing, InflationTakesASpikeBackIntoItsRingAndLeavesACoarseMeshAlone)
{
    // Why: a vertex of a few neighbours that the steps and the area
    // adjustment left standing far out of its ring stayed a spike to the
    // end of an inflation (real hemispheres kept 29 vertices more than one
    // median edge out). One gentle step (tau 0.05) of a sphere with one vertex
    // pulled out by three edges: an inflation takes the spike back into its
    // ring, a smoothing step moves it only as far as its tau says; an
    // octahedron (one vertex pushed out by a fifth), whose vertices all stand
    // out of their rings about alike, has no spike and keeps its size in
    // either.
    SurfaceMesh spiked = gytest::NoisySphere(3, 30, 0.0f, 7, 0.0f);
    const gytest::MeshSmoothness before = gytest::MeasureMeshSmoothness(spiked);
    spiked.VertexX[0] *= 1.0f + float(3.0 * before.medianEdge / 30.0);
    spiked.VertexY[0] *= 1.0f + float(3.0 * before.medianEdge / 30.0);
    spiked.VertexZ[0] *= 1.0f + float(3.0 * before.medianEdge / 30.0);
    SurfaceMesh octahedron = gytest::Octahedron(10.0f, 0.0f, 0.0f, 0.0f);
    octahedron.VertexX[0] += 2.0f;
    const struct {
        const char* name;
        const SurfaceMesh* mesh;
        int inflation;
        double largestOffsetBelow;  // in median edges
        double largestOffsetAbove;
    } cases[] = {
        {"spiked sphere, inflation", &spiked, 1, 1.0, 0.0},
        {"spiked sphere, smoothing", &spiked, 0, 1e9, 2.0},
        {"octahedron, inflation", &octahedron, 1, 1e9, 0.6},
        {"octahedron, smoothing", &octahedron, 0, 1e9, 0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceModel model;
        MmtModel(model, *c.mesh);
        SetUpMorphMesh(model, 1, 1, 0.05f, 0.0f, 100, 0);
        model.InflationMode = c.inflation;
        ASSERT_EQ(MmtRun(model, 1).iterationsDone, 1);
        const gytest::MeshSmoothness s = gytest::MeasureMeshSmoothness(*model.CurrentMesh());
        ASSERT_GT(s.medianEdge, 0.0);
        EXPECT_LT(s.largestOffset / s.medianEdge, c.largestOffsetBelow);
        EXPECT_GT(s.largestOffset / s.medianEdge, c.largestOffsetAbove);
        EXPECT_EQ(gytest::CountMeshFolds(*model.CurrentMesh()).againstTwo, 0);
        // The step itself shrinks a mesh by a twentieth at most.
        EXPECT_GT(MmtMeanRadius(*model.CurrentMesh()), 0.9 * MmtMeanRadius(*c.mesh));
    }
}

TEST(MeshMorphing, InflationDrawsAThinStrandIntoTheBalloon)
{
    // Why: the smoothing pulls the sides of a strand one voxel thick onto
    // each other, and the guard held its vertices back step after step: the
    // strand kept its shape while the surface around it moved on, and the
    // area adjustment drew it out into a tail (real hemispheres hang such
    // tails where the box of the segmentation cuts the white matter). A
    // voxel ellipsoid with a finger or a blade one voxel thick is inflated as
    // Inflation mode does it by default (500 iterations, smoothing 0.8, the
    // area kept). Before, the finger ended as a tail 8.0 median edges long
    // (the farthest a vertex moves in 20 more plain smoothing steps), with an
    // edge of 12.4 median edges and a vertex 2.1 median edges from its
    // neighbours' mean; the blade 2.6, 3.1 and 1.1. Now 2.0, 4.3 and 0.45,
    // and 1.1, 2.4 and 0.3.
    const struct {
        const char* name;
        int finger;  // 1: a finger of 1 x 1 voxels, 2: a blade of 2 x 9 voxels
        double tail, edge, offset;  // the bounds, in median edges
    } cases[] = {{"finger", 1, 3.0, 6.0, 1.0}, {"blade", 2, 2.0, 5.0, 0.8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gytest::ByteVolume v(48, 44, 44, 30);
        for (int k = 0; k < v.dimZ; ++k)
            for (int j = 0; j < v.dimY; ++j)
                for (int i = 0; i < v.dimX; ++i) {
                    const double x = (i - 20.5) / 12, y = (j - 21.5) / 11, z = (k - 21.5) / 11;
                    if (x * x + y * y + z * z <= 1.0)
                        v.At(i, j, k) = 160;
                }
        if (c.finger == 1)
            for (int i = 32; i < 42; ++i)
                v.At(i, 21, 21) = 160;
        else
            for (int j = 32; j < 41; ++j)
                for (int i = 19; i < 21; ++i)
                    v.At(i, j, 21) = 160;
        gy::PrepareSegmentationBoundary({v.data.data(), v.dimX, v.dimY, v.dimZ}, 100, 240, 3000000);
        SurfaceModel model;
        ASSERT_TRUE(ReconstructBoundaryInModel(model, v.View(), {}));
        ASSERT_EQ(gytest::ManifoldProblem(*model.CurrentMesh()), "");
        gytest::MeshTestFolder folder("mmt-strand");
        const std::string ref = folder.File("folded.srf");
        std::string message;
        ASSERT_TRUE(WriteSrfFile(ref, *model.CurrentMesh(), message)) << message;
        const auto previous =
            g_hookAdjustSurfaceArea.Set([](SurfaceModel& m, SurfaceMesh&) { AdjustSurfaceArea(m); });
        ASSERT_TRUE(SetUpInflateMesh(model, 500, 30, 0.8f, ref));
        const int done = MmtRun(model, 2).iterationsDone;
        g_hookAdjustSurfaceArea.Set(previous);
        ASSERT_EQ(done, 500);
        const SurfaceMesh& m = *model.CurrentMesh();
        const gytest::MeshFoldCounts folds = gytest::CountMeshFolds(m);
        EXPECT_EQ(folds.againstAllThree + folds.againstTwo + folds.zeroArea + folds.zeroEdges, 0);
        const gytest::MeshSmoothness s = gytest::MeasureMeshSmoothness(m);
        ASSERT_GT(s.medianEdge, 0.0);
        EXPECT_LT(gytest::LargestSettlingMove(m) / s.medianEdge, c.tail);
        EXPECT_LT(s.longestEdge / s.medianEdge, c.edge);
        EXPECT_LT(s.largestOffset / s.medianEdge, c.offset);
    }
}

}  // namespace
