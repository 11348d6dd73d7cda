// Mesh morphing on a reconstructed ball of about 200,000 vertices (a ball of
// radius 104 in a 256-cube, value 160 on 30, prepared and reconstructed).
// bench/morphing_reference.py runs these benchmarks beside a numpy and
// scipy.sparse transcription of the same iterations in one run.
//
//   BM_MorphSmoothing/1,2,4     100 smoothing iterations with one, two and four
//                               worker threads: the step as one job, or as two
//                               over the halves (for two and four alike); the
//                               other passes on that many threads of the pool
//   BM_MorphSmoothingGeneral/1  the same on one thread with the general step
//                               (every force's tests) instead of the
//                               smoothing-only one
//   BM_MorphSurfaceFinding/1,2,4  100 iterations of smoothing and surface
//                               finding (trilinear samples of the volume)
//   BM_MorphRefining/2          the smoothing run with mesh growth and
//                               decimation after every second iteration
//                               (counter: the refinement's share of the run)
//   BM_MorphInflation/1,2       InflateMesh(300, 100, 0.5) of the folded
//                               hemisphere phantom's bridge-removed boundary
//                               mesh, the folded mesh as its reference, with
//                               the folds the inflated mesh keeps as
//                               counters: triangles facing against all three
//                               and against two of their edge neighbours,
//                               neighbouring pairs more than 120 degrees
//                               apart, triangles without area and edges
//                               without length. GY_MORPH_BENCH_SRF=<file.srf>
//                               inflates that mesh instead (a real template's
//                               hemisphere); the smoothness counters give
//                               the longest edge and the largest distance of
//                               a vertex from its ring's mean, each per
//                               median edge
//
// Every iteration is the whole loop: mean edge length, the step, the normals
// (the run leaves out the passes nothing reads; smoothing alone needs only
// the step until its last iteration).
// The jobs run at normal priority unless GY_MORPH_BENCH_IDLE is set.
// With GY_MORPH_BENCH_DUMP=<folder> the program writes the volume (one byte a
// voxel), the mesh's points and normals (float32) and its rings (int32 count
// and 12 neighbours) there for the reference script.

#include "app/core/Settings.h"
#include "surface/meshes/BoundaryReconstruction.h"
#include "surface/meshes/SrfFile.h"
#include "surface/picking/ReferenceAreaTools.h"
#include "tests/surface/FoldedMeshPhantom.h"
#include "tests/surface/MeshFoldCounts.h"
#include "surface/meshes/MeshBuilders.h"
#include "surface/meshes/MeshJobs.h"
#include "surface/morphing/MeshMorphing.h"
#include "volume/segmentation/BorderFunctions.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace bench_morphing {

namespace {

constexpr int kBmmN = 256;

const std::vector<std::uint8_t>& BmmVolume()
{
    static const std::vector<std::uint8_t> v = [] {
        std::vector<std::uint8_t> out(std::size_t(kBmmN) * kBmmN * kBmmN, 30);
        for (int z = 0; z < kBmmN; ++z)
            for (int y = 0; y < kBmmN; ++y)
                for (int x = 0; x < kBmmN; ++x) {
                    const long dx = x - 128, dy = y - 128, dz = z - 128;
                    if (dx * dx + dy * dy + dz * dz <= 104L * 104L)
                        out[(std::size_t(z) * kBmmN + std::size_t(y)) * kBmmN + std::size_t(x)] = 160;
                }
        return out;
    }();
    return v;
}

const SurfaceMesh& BmmBall()
{
    static const SurfaceMesh mesh = [] {
        std::vector<std::uint8_t> v = BmmVolume();
        gy::PrepareSegmentationBoundary({v.data(), kBmmN, kBmmN, kBmmN}, 100, 240, 30000000);
        SurfaceMesh m;
        int over6 = 0;
        BuildBoundaryMesh({v.data(), kBmmN, kBmmN, kBmmN}, 100000000, m, over6);
        ComputeMeshNormals(m);
        m.IndirectMesh = 0;
        return m;
    }();
    return mesh;
}

void BmmRun(benchmark::State& state, bool surfaceFinding, bool refine, bool leanStep = true)
{
    g_bMeshMorphLeanStep = leanStep;
    // On a busy machine lowered worker threads would time the other programs.
    g_bMeshJobsAtBackgroundPriority = std::getenv("GY_MORPH_BENCH_IDLE") != nullptr;
    const int saved = g_nWorkerThreads;
    g_nWorkerThreads = static_cast<int>(state.range(0));
    SurfaceModel model;
    MeshMorphRunContext context;
    context.nWorkerThreads = g_nWorkerThreads;
    context.volume = MorphVolumeView{BmmVolume().data(), kBmmN, kBmmN, kBmmN};
    int vertices = 0;
    double refining = 0.0, total = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        model.FreeAllMeshes();
        model.m_pMeshes[0] = BmmBall();
        model.m_nMeshes = 1;
        model.m_nCurrentMesh = 0;
        model.NrOfIterations = 100;
        model.ScreenUpdateIterations = 1000;
        model.SmoothTau = 0.05f;
        model.SmoothingMode = surfaceFinding ? 0 : 1;
        model.VMRFindSurfTau = surfaceFinding ? 0.3f : 0.0f;
        model.VMRFindSurfValue = 100.0f;
        model.MeshGrowth = model.MeshDecimation = refine ? 1 : 0;
        model.DynamicMeshUpdate = 2;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const MeshMorphRunResult r = MorphMeshInModel(model, context);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        refining += r.refinementSeconds;
        if (r.iterationsDone != 100)
            state.SkipWithError("the run stopped early");
        vertices = model.CurrentMesh()->NrOfVertices;
        benchmark::DoNotOptimize(model.CurrentMesh()->VertexX.data());
    }
    g_nWorkerThreads = saved;
    g_bMeshMorphLeanStep = true;
    state.counters["vertices"] = vertices;
    if (refine)
        state.counters["refine_percent"] = total > 0.0 ? 100.0 * refining / total : 0.0;
}

void BM_MorphSmoothing(benchmark::State& state)
{
    BmmRun(state, false, false);
}
BENCHMARK(BM_MorphSmoothing)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MorphSmoothingGeneral(benchmark::State& state)
{
    BmmRun(state, false, false, false);
}
BENCHMARK(BM_MorphSmoothingGeneral)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MorphSurfaceFinding(benchmark::State& state)
{
    BmmRun(state, true, false);
}
BENCHMARK(BM_MorphSurfaceFinding)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MorphRefining(benchmark::State& state)
{
    BmmRun(state, false, true);
}
BENCHMARK(BM_MorphRefining)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The mesh to inflate, written as the reference of the inflation into a
// folder of its own, removed when the program ends.
struct BmmFoldedMeshFile {
    std::filesystem::path folder;
    std::string path;
    BmmFoldedMeshFile()
    {
        if (const char* chosen = std::getenv("GY_MORPH_BENCH_SRF"); chosen && *chosen) {
            path = chosen;
            return;
        }
        folder = std::filesystem::temp_directory_path() / ("gy-bench-morphing-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string file = (folder / "folded.srf").string();
        std::string message;
        if (WriteSrfFile(file, gytest::FoldedHemisphereMesh(), message))
            path = file;
    }
    ~BmmFoldedMeshFile()
    {
        std::error_code ec;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ec);
    }
};

void BM_MorphInflation(benchmark::State& state)
{
    static const BmmFoldedMeshFile mesh;
    const std::string& file = mesh.path;
    SurfaceMesh folded;
    SrfFileInfo info;
    std::string message;
    if (file.empty() || !ReadSrfFile(file, folded, info, message)) {
        state.SkipWithError("no mesh to inflate");
        return;
    }
    g_bMeshJobsAtBackgroundPriority = std::getenv("GY_MORPH_BENCH_IDLE") != nullptr;
    const int saved = g_nWorkerThreads;
    g_nWorkerThreads = static_cast<int>(state.range(0));
    const auto previous = g_hookAdjustSurfaceArea.Set([](SurfaceModel& m, SurfaceMesh&) { AdjustSurfaceArea(m); });
    SurfaceModel model;
    MeshMorphRunContext context;
    context.nWorkerThreads = g_nWorkerThreads;
    for (auto _ : state) {
        state.PauseTiming();
        model.FreeAllMeshes();
        model.m_pMeshes[0] = folded;
        model.m_nMeshes = 1;
        model.m_nCurrentMesh = 0;
        const bool ready = SetUpInflateMesh(model, 300, 100, 0.5f, file);
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("the reference did not load");
            break;
        }
        if (MorphMeshInModel(model, context).iterationsDone != 300)
            state.SkipWithError("the run stopped early");
        benchmark::DoNotOptimize(model.CurrentMesh()->VertexX.data());
    }
    g_hookAdjustSurfaceArea.Set(previous);
    g_nWorkerThreads = saved;
    const gytest::MeshFoldCounts folds = gytest::CountMeshFolds(*model.CurrentMesh());
    state.counters["vertices"] = model.CurrentMesh()->NrOfVertices;
    state.counters["against_3"] = folds.againstAllThree;
    state.counters["against_2"] = folds.againstTwo;
    state.counters["pairs_over_120"] = folds.pairsOver120;
    state.counters["zero_area"] = folds.zeroArea;
    state.counters["zero_edges"] = folds.zeroEdges;
    // The smoothness: a spike stands several median edges from its ring.
    const gytest::MeshSmoothness smooth = gytest::MeasureMeshSmoothness(*model.CurrentMesh());
    if (smooth.medianEdge > 0.0) {
        state.counters["longest_edge_per_median"] = smooth.longestEdge / smooth.medianEdge;
        state.counters["largest_offset_per_median"] = smooth.largestOffset / smooth.medianEdge;
    }
}
BENCHMARK(BM_MorphInflation)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The data of the reference script.
const bool g_bmmDumped = [] {
    const char* dir = std::getenv("GY_MORPH_BENCH_DUMP");
    if (!dir)
        return false;
    const std::string base = dir;
    const SurfaceMesh& m = BmmBall();
    std::ofstream points(base + "/points.f32", std::ios::binary), normals(base + "/normals.f32", std::ios::binary),
        rings(base + "/rings.i32", std::ios::binary);
    for (int i = 0; i < m.NrOfVertices; ++i) {
        const auto I = std::size_t(i);
        const float p[3] = {m.VertexX[I], m.VertexY[I], m.VertexZ[I]};
        const float n[3] = {m.NormalX[I], m.NormalY[I], m.NormalZ[I]};
        points.write(reinterpret_cast<const char*>(p), sizeof p);
        normals.write(reinterpret_cast<const char*>(n), sizeof n);
        const MeshVertexRing& r = m.Neighbors[I];
        rings.write(reinterpret_cast<const char*>(&r.count), 4);
        rings.write(reinterpret_cast<const char*>(r.neighbour), 48);
    }
    std::ofstream(base + "/volume.u8", std::ios::binary)
        .write(reinterpret_cast<const char*>(BmmVolume().data()), std::streamsize(BmmVolume().size()));
    return true;
}();

}  // namespace

} // namespace bench_morphing
