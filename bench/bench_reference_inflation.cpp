// Inflation of real hemispheres beside an independent reference inflation,
// `wb_command -surface-generate-inflated` of Connectome Workbench (Debian
// package connectome-workbench). Each hemisphere is reconstructed from a
// template of the Debian package mricron-data as tests/surface/RealCortexMesh.h
// says, once by the user's guide's recipe (with the bridge removal) and once
// from the plain white-matter threshold (without it), written as GIFTI (by
// nibabel), inflated by the program with the morphing dialog's defaults and by
// the reference, and both results measured by the same code as the tests'
// (tests/surface/MeshFoldCounts.h), in median edges of each result:
//
//   BM_ReferenceInflation/<row>/<recipe>/<fine>
//     row     0 ch2better left, 1 ch2better right, 2 ch2 left, 3 ch2 right
//     recipe  1 the guide's (bridge removal), 0 the plain threshold
//     fine    1 at 2 mm; BM_ReferenceInflation1mm the same rows at 1 mm (some
//             30 s a row for the program and a minute for the reference)
//
// Counters: ours_offset (the farthest vertex from its ring's mean), ours_tail
// (the farthest move in 20 more plain smoothing steps), ours_edge (the longest
// edge), ours_folds (triangles facing against two or three of their edge
// neighbours); ref_... the same for the reference's inflated surface,
// vref_... for its very inflated one; euler (the folded mesh's Euler
// characteristic), ours_s and ref_s the seconds each took, ref_scale the
// reference's iterations scale (2.5 from 150,000 vertices on, as its help
// advises, else 1). A row is skipped
// with the reason where wb_command, the template or python3 with nibabel is
// missing; it prints one line per row to standard error as well.
// GY_REFERENCE_INFLATION_KEEP=<folder> keeps the folded and both inflated
// meshes there as .srf files (<row>_<recipe>_<mm>_folded/ours/reference.srf).
// BM_ReferenceInflationOfFile compares the two on the mesh of the .srf file
// GY_REFERENCE_INFLATION_SRF names.

#include "tests/surface/MeshFoldCounts.h"
#include "tests/surface/RealCortexMesh.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace bench_reference_inflation {

constexpr const char* kWbCommand = "/usr/bin/wb_command";

// Writes a mesh's points and triangles as a GIFTI surface.
const char* const kWriteGiftiPy = R"PY(
import sys
import numpy as np
import nibabel as nib
p = np.fromfile(sys.argv[1], dtype='<f4').reshape(-1, 3)
t = np.fromfile(sys.argv[2], dtype='<i4').reshape(-1, 3)
g = nib.gifti.GiftiImage(darrays=[
    nib.gifti.GiftiDataArray(p, intent='NIFTI_INTENT_POINTSET', datatype='NIFTI_TYPE_FLOAT32'),
    nib.gifti.GiftiDataArray(t, intent='NIFTI_INTENT_TRIANGLE', datatype='NIFTI_TYPE_INT32')])
nib.save(g, sys.argv[3])
)PY";

// Writes the points of a GIFTI surface as float32, x y z a point.
const char* const kReadGiftiPy = R"PY(
import sys
import numpy as np
import nibabel as nib
nib.load(sys.argv[1]).agg_data('NIFTI_INTENT_POINTSET').astype('<f4').tofile(sys.argv[2])
)PY";

// Its help asks for an iterations scale of 2.5 on meshes of about 150,000
// vertices, 1 otherwise.
bool RunWbInflation(const std::string& in, const std::string& out, const std::string& veryOut,
                    const std::string& iterationsScale)
{
    const char* argv[] = {kWbCommand, "-surface-generate-inflated", in.c_str(), out.c_str(), veryOut.c_str(),
                          "-iterations-scale", iterationsScale.c_str(), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(kWbCommand, const_cast<char* const*>(argv));
        ::_exit(127);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The Euler characteristic V - E + F, the edges counted over the triangles.
long long EulerCharacteristic(const SurfaceMesh& m)
{
    std::set<std::pair<int, int>> edges;
    for (std::size_t t = 0; t + 2 < m.Triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const int a = m.Triangles[t + std::size_t(k)], b = m.Triangles[t + std::size_t((k + 1) % 3)];
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    return m.NrOfVertices - static_cast<long long>(edges.size()) + static_cast<long long>(m.Triangles.size() / 3);
}

// The folded mesh with the points of a GIFTI surface of the same vertices, or
// no vertices when the file does not hold as many.
SurfaceMesh WithGiftiPoints(const SurfaceMesh& folded, const std::filesystem::path& gii,
                            const std::filesystem::path& raw)
{
    if (!gytest::RunPython(kReadGiftiPy, {gii.string(), raw.string()}))
        return {};
    const std::vector<float> p = gytest::ReadRaw<float>(raw);
    if (p.size() != 3 * std::size_t(folded.NrOfVertices))
        return {};
    SurfaceMesh m = folded;
    for (std::size_t v = 0; v < std::size_t(m.NrOfVertices); ++v) {
        m.VertexX[v] = p[3 * v];
        m.VertexY[v] = p[3 * v + 1];
        m.VertexZ[v] = p[3 * v + 2];
    }
    return m;
}

struct Measures {
    double offset = 0.0, tail = 0.0, edge = 0.0;
    int folds = 0;
};

Measures Measure(const SurfaceMesh& m)
{
    Measures r;
    const gytest::MeshSmoothness s = gytest::MeasureMeshSmoothness(m);
    if (s.medianEdge <= 0.0)
        return r;
    r.offset = s.largestOffset / s.medianEdge;
    r.tail = gytest::LargestSettlingMove(m) / s.medianEdge;
    r.edge = s.longestEdge / s.medianEdge;
    const gytest::MeshFoldCounts f = gytest::CountMeshFolds(m);
    r.folds = f.againstAllThree + f.againstTwo;
    return r;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Inflates `folded` by the program and by the reference and sets the counters;
// false (the state skipped with the reason) when a step failed.
bool CompareInflations(benchmark::State& state, const SurfaceMesh& folded, const std::string& rowName,
                       const std::filesystem::path& folder)
{
    std::vector<float> points;
    for (int v = 0; v < folded.NrOfVertices; ++v)
        points.insert(points.end(), {folded.VertexX[std::size_t(v)], folded.VertexY[std::size_t(v)],
                                     folded.VertexZ[std::size_t(v)]});
    gytest::WriteRaw(folder / "points.raw", points);
    gytest::WriteRaw(folder / "triangles.raw", folded.Triangles);
    if (!gytest::RunPython(kWriteGiftiPy, {(folder / "points.raw").string(), (folder / "triangles.raw").string(),
                                           (folder / "folded.surf.gii").string()})) {
        state.SkipWithError("no python3 with nibabel to write GIFTI");
        return false;
    }
    auto start = std::chrono::steady_clock::now();
    const SurfaceMesh ours = gytest::InflateWithDefaults(folded, (folder / "folded.srf").string());
    const double oursSeconds = Seconds(start);
    start = std::chrono::steady_clock::now();
    const bool large = folded.NrOfVertices >= 150000;
    if (!RunWbInflation((folder / "folded.surf.gii").string(), (folder / "inflated.surf.gii").string(),
                        (folder / "very.surf.gii").string(), large ? "2.5" : "1")) {
        state.SkipWithError("wb_command -surface-generate-inflated failed");
        return false;
    }
    const double refSeconds = Seconds(start);
    SurfaceMesh reference = WithGiftiPoints(folded, folder / "inflated.surf.gii", folder / "out.raw");
    const SurfaceMesh very = WithGiftiPoints(folded, folder / "very.surf.gii", folder / "out.raw");
    if (ours.NrOfVertices == 0 || reference.NrOfVertices == 0 || very.NrOfVertices == 0) {
        state.SkipWithError("an inflation gave no mesh of the folded mesh's vertices");
        return false;
    }
    const Measures o = Measure(ours), r = Measure(reference), vr = Measure(very);
    const long long euler = EulerCharacteristic(folded);
    state.counters["euler"] = double(euler);
    state.counters["ours_offset"] = o.offset;
    state.counters["ours_tail"] = o.tail;
    state.counters["ours_edge"] = o.edge;
    state.counters["ours_folds"] = o.folds;
    state.counters["ref_offset"] = r.offset;
    state.counters["ref_tail"] = r.tail;
    state.counters["ref_edge"] = r.edge;
    state.counters["ref_folds"] = r.folds;
    state.counters["vref_offset"] = vr.offset;
    state.counters["vref_tail"] = vr.tail;
    state.counters["vref_folds"] = vr.folds;
    state.counters["ours_s"] = oursSeconds;
    state.counters["ref_s"] = refSeconds;
    state.counters["ref_scale"] = large ? 2.5 : 1.0;
    std::fprintf(stderr,
                 "%s: %d vertices, Euler %lld; ours offset %.2f tail %.2f edge %.2f folds %d; reference "
                 "offset %.2f tail %.2f edge %.2f folds %d; very inflated offset %.2f tail %.2f folds %d\n",
                 rowName.c_str(), folded.NrOfVertices, euler, o.offset, o.tail, o.edge, o.folds, r.offset, r.tail,
                 r.edge, r.folds, vr.offset, vr.tail, vr.folds);
    if (const char* keep = std::getenv("GY_REFERENCE_INFLATION_KEEP")) {
        std::string message;
        const std::string base = (std::filesystem::path(keep) / rowName).string();
        ComputeMeshNormals(reference);
        WriteSrfFile(base + "_folded.srf", folded, message);
        WriteSrfFile(base + "_ours.srf", ours, message);
        WriteSrfFile(base + "_reference.srf", reference, message);
    }
    return true;
}

// A folder of the benchmark's own in the temporary folder, removed at its end.
struct BenchFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("bench-reference-inflation-" + std::to_string(::getpid()));
    BenchFolder() { std::filesystem::create_directories(path); }
    ~BenchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

void BM_ReferenceInflation(benchmark::State& state)
{
    const int fine = int(state.range(2));
    const bool guideRecipe = state.range(1) != 0;
    const gytest::NamedHemisphere row = gytest::TemplateHemispheres(fine).at(std::size_t(state.range(0)));
    const std::string rowName = std::string(row.name) + (guideRecipe ? "_guide_" : "_threshold_") +
                                (fine == 1 ? "2mm" : "1mm");
    if (::access(kWbCommand, X_OK) != 0) {
        state.SkipWithError("no wb_command (Debian package connectome-workbench): no reference to compare with");
        return;
    }
    const BenchFolder folder;
    for (auto _ : state) {
        const gytest::RealCortex cortex = gytest::RealHemisphere(folder.path, row.recipe, guideRecipe);
        if (!cortex.skipped.empty() || !cortex.error.empty()) {
            state.SkipWithError((cortex.skipped + cortex.error).c_str());
            break;
        }
        if (!CompareInflations(state, cortex.mesh, rowName, folder.path))
            break;
    }
}
BENCHMARK(BM_ReferenceInflation)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 0}, {1}})
    ->ArgNames({"row", "guide", "fine"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
// The 1 mm rows, run by name (--benchmark_filter=BM_ReferenceInflation1mm).
void BM_ReferenceInflation1mm(benchmark::State& state)
{
    BM_ReferenceInflation(state);
}
BENCHMARK(BM_ReferenceInflation1mm)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 0}, {2}})
    ->ArgNames({"row", "guide", "fine"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The mesh of the .srf file GY_REFERENCE_INFLATION_SRF names (skipped without).
void BM_ReferenceInflationOfFile(benchmark::State& state)
{
    const char* file = std::getenv("GY_REFERENCE_INFLATION_SRF");
    if (!file) {
        state.SkipWithError("GY_REFERENCE_INFLATION_SRF names no .srf file");
        return;
    }
    if (::access(kWbCommand, X_OK) != 0) {
        state.SkipWithError("no wb_command (Debian package connectome-workbench): no reference to compare with");
        return;
    }
    SurfaceMesh folded;
    SrfFileInfo info;
    std::string message;
    if (!ReadSrfFile(file, folded, info, message)) {
        state.SkipWithError(message.c_str());
        return;
    }
    const BenchFolder folder;
    for (auto _ : state)
        if (!CompareInflations(state, folded, std::filesystem::path(file).stem().string(), folder.path))
            break;
}
BENCHMARK(BM_ReferenceInflationOfFile)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace bench_reference_inflation
