// The mesh exports and the fibre file.
//
// The mesh: the benchmarks' torus of 400,000 triangles (bench/BenchTorus.h).
//
//   BM_StlExport           the ASCII STL export of the mesh (replacing write)
//   BM_VtkStlWriterAscii   VTK's vtkSTLWriter in ASCII mode on the same
//                          triangles, timed inside python3 (python3-vtk9)
//   BM_DxfExport           the DXF export (3D faces)
//   BM_VrmlExport          the VRML 1.0 export, one colour per vertex
//   BM_PlainWrite/<kind>   write() of as many bytes as the export wrote
//                          (1 STL, 2 DXF, 3 VRML), into a new file renamed
//                          over the old one, as the exports do
//   BM_FbrWrite            saving 10,000 fibres of 100 points as .fbr (replacing
//                          write, synced before the rename)
//   BM_FbrPlainWrite       write() of the same bytes, synced and renamed
//   BM_FbrRead             loading the .fbr file into a window's fibre store
//   BM_FbrPlainRead        read() of the same bytes into a new buffer
//   BM_FbrPoints/<lines>   the file's point lines alone read as the .fbr
//                          reading reads a fibre's points, on one thread:
//                          1 with the writer's point lines read in one step,
//                          0 by blocks and tokens only
//
// Both readings release what they made inside the timed loop (the store of
// 10,000 fibres, the buffer); release_ms is the part of the time that took.
//
// Each program benchmark also reports process_cpu_ms, the processor time of
// all its threads per iteration (the exports and the fibre file format and
// read in pieces on the worker pool).
//
// Goals: STL at least as fast as VTK; DXF and VRML at least half the speed of
// the plain write; .fbr reading and writing at least half of the plain read
// and write.

#include "bench/BenchFiles.h"
#include "bench/BenchTorus.h"
#include "surface/objects/FiberFiles.h"
#include "surface/objects/MeshExports.h"
#include "surface/window/SurfaceModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>
#include <sys/resource.h>

namespace bench_mesh_exports {

namespace {

const gybench::BenchFolder& BmeFolder()
{
    static const gybench::BenchFolder folder("bench-mesh-exports");
    return folder;
}

SurfaceModel& BmeModel()
{
    static SurfaceModel* model = [] {
        auto* m = new SurfaceModel;
        m->AppendMesh();
        m->m_pMeshes[0] = gybench::BenchTorus();
        return m;
    }();
    return *model;
}

// Processor time of the whole process so far, in milliseconds.
double BmeProcessCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return 1e3 * static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-3 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

const char* const kBmeExt[4] = {"", "stl", "dxf", "wrl"};

gy::MeshExportRequest BmeRequest(int kind)
{
    gy::MeshExportRequest request;
    request.kind = kind == 1 ? gy::MeshExportKind::Stl : kind == 2 ? gy::MeshExportKind::Dxf : gy::MeshExportKind::Vrml;
    request.coloring = gy::VrmlColoring::PerVertex;
    return request;
}

std::string BmeExportPath(int kind) { return BmeFolder().Folder() + "torus." + kBmeExt[kind]; }

void BmeExport(benchmark::State& state, int kind)
{
    SurfaceModel& model = BmeModel();
    const gy::MeshExportRequest request = BmeRequest(kind);
    const std::string path = BmeExportPath(kind);
    std::string message;
    const double cpu0 = BmeProcessCpuMs();
    for (auto _ : state)
        if (!gy::ExportMesh(model.m_pMeshes[0], model, request, path, message))
            state.SkipWithError(message.c_str());
    // The processor time of all threads, the worker pool's included.
    state.counters["process_cpu_ms"] = (BmeProcessCpuMs() - cpu0) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
    state.counters["triangles"] = model.m_pMeshes[0].NrOfTriangles;
}

void BM_StlExport(benchmark::State& state) { BmeExport(state, 1); }
void BM_DxfExport(benchmark::State& state) { BmeExport(state, 2); }
void BM_VrmlExport(benchmark::State& state) { BmeExport(state, 3); }
BENCHMARK(BM_StlExport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DxfExport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VrmlExport)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bytes of an export, written once.
const std::string& BmeExportBytes(int kind)
{
    static std::string bytes[4];
    if (bytes[kind].empty()) {
        SurfaceModel& model = BmeModel();
        std::string message;
        const std::string path = BmeExportPath(kind);
        gy::ExportMesh(model.m_pMeshes[0], model, BmeRequest(kind), path, message);
        std::ifstream in(path, std::ios::binary);
        bytes[kind].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return bytes[kind];
}

void BM_PlainWrite(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const std::string& bytes = BmeExportBytes(kind);
    const std::string path = BmeExportPath(kind) + ".plain";
    const double cpu0 = BmeProcessCpuMs();
    for (auto _ : state)
        if (!gybench::PlainReplacingWrite(path, bytes.data(), bytes.size(), false))
            state.SkipWithError("plain write failed");
    state.counters["process_cpu_ms"] = (BmeProcessCpuMs() - cpu0) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_PlainWrite)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// vtkSTLWriter (ASCII) of the torus, given as float32 points and int32
// triangles; prints the median of three writes.
constexpr const char* kBmeVtkStl = R"(
import sys, time, numpy as np
from vtkmodules.vtkCommonCore import vtkPoints
from vtkmodules.vtkCommonDataModel import vtkCellArray, vtkPolyData
from vtkmodules.vtkIOGeometry import vtkSTLWriter
from vtkmodules.util.numpy_support import numpy_to_vtk, numpy_to_vtkIdTypeArray
pts = np.fromfile(sys.argv[1], dtype=np.float32).reshape(-1, 3)
tri = np.fromfile(sys.argv[2], dtype=np.int32).reshape(-1, 3).astype(np.int64)
points = vtkPoints(); points.SetData(numpy_to_vtk(pts, deep=True))
cells = vtkCellArray()
offsets = np.arange(0, 3 * len(tri) + 1, 3, dtype=np.int64)
cells.SetData(numpy_to_vtkIdTypeArray(offsets, deep=True), numpy_to_vtkIdTypeArray(tri.ravel(), deep=True))
poly = vtkPolyData(); poly.SetPoints(points); poly.SetPolys(cells)
times = []
for _ in range(3):
    w = vtkSTLWriter(); w.SetFileName(sys.argv[3]); w.SetFileTypeToASCII(); w.SetInputData(poly)
    t0 = time.perf_counter(); w.Write(); times.append(time.perf_counter() - t0)
print(sorted(times)[1])
)";

void BM_VtkStlWriterAscii(benchmark::State& state)
{
    const SurfaceMesh& m = BmeModel().m_pMeshes[0];
    const std::string points = BmeFolder().Folder() + "torus_points.f32";
    const std::string triangles = BmeFolder().Folder() + "torus_triangles.i32";
    std::vector<float> xyz;
    for (int v = 0; v < m.NrOfVertices; ++v)
        xyz.insert(xyz.end(), {m.VertexX[static_cast<std::size_t>(v)], m.VertexY[static_cast<std::size_t>(v)],
                               m.VertexZ[static_cast<std::size_t>(v)]});
    std::ofstream(points, std::ios::binary)
        .write(reinterpret_cast<const char*>(xyz.data()), static_cast<std::streamsize>(xyz.size() * sizeof(float)));
    std::ofstream(triangles, std::ios::binary)
        .write(reinterpret_cast<const char*>(m.Triangles.data()),
               static_cast<std::streamsize>(m.Triangles.size() * sizeof(std::int32_t)));
    const std::string out = BmeFolder().Folder() + "torus_vtk.stl";
    for (auto _ : state) {
        const double seconds = gybench::PythonSeconds(kBmeVtkStl, {points, triangles, out});
        if (seconds < 0.0) {
            state.SkipWithError("python3 with VTK not available");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(out)));
}
BENCHMARK(BM_VtkStlWriterAscii)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// 10,000 fibres of 100 points along helices, in volume coordinates.
SurfaceModel& BmeFibreModel()
{
    static SurfaceModel* model = [] {
        auto* m = new SurfaceModel;
        m->m_bFiberCoordsSYS = 1;
        m->m_nFiberFileVersion = 2;
        for (int f = 0; f < 10000; ++f) {
            FiberRecord r;
            r.visible = 1;
            r.animate = -1;
            r.nPoints = 100;
            for (int p = 0; p < 100; ++p) {
                const float t = 0.1f * static_cast<float>(p) + 0.01f * static_cast<float>(f);
                r.X.push_back(40.0f * std::cos(t) + static_cast<float>(f % 50));
                r.Y.push_back(40.0f * std::sin(t) - static_cast<float>(f % 37));
                r.Z.push_back(0.5f * static_cast<float>(p) - 30.0f);
            }
            r.thickness = 0.1f;
            r.red = f % 256;
            r.green = 128;
            r.blue = 255 - f % 256;
            r.name = "Fiber" + std::to_string(f + 1);
            m->m_pFibers.push_back(std::move(r));
        }
        m->m_nFibers = 10000;
        return m;
    }();
    return *model;
}

std::string BmeFbrPath() { return BmeFolder().Folder() + "fibres.fbr"; }

const std::string& BmeFbrBytes()
{
    static const std::string bytes = [] {
        std::string message;
        gy::SaveFibers(BmeFibreModel(), BmeFbrPath(), message);
        std::ifstream in(BmeFbrPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

void BM_FbrWrite(benchmark::State& state)
{
    const SurfaceModel& model = BmeFibreModel();
    std::string message;
    const double cpu0 = BmeProcessCpuMs();
    for (auto _ : state)
        if (!gy::SaveFibers(model, BmeFbrPath(), message))
            state.SkipWithError(message.c_str());
    state.counters["process_cpu_ms"] = (BmeProcessCpuMs() - cpu0) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(BmeFbrBytes().size()));
}
BENCHMARK(BM_FbrWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FbrPlainWrite(benchmark::State& state)
{
    const std::string& bytes = BmeFbrBytes();
    const std::string path = BmeFbrPath() + ".plain";
    const double cpu0 = BmeProcessCpuMs();
    for (auto _ : state)
        if (!gybench::PlainReplacingWrite(path, bytes.data(), bytes.size(), true))
            state.SkipWithError("plain write failed");
    state.counters["process_cpu_ms"] = (BmeProcessCpuMs() - cpu0) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_FbrPlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Releases what a reading made (inside the timed loop, as at the end of the
// loop's scope) and returns how long that took, in milliseconds.
template <class T>
double BmeRelease(std::optional<T>& made)
{
    const auto start = std::chrono::steady_clock::now();
    made.reset();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_FbrRead(benchmark::State& state)
{
    const std::size_t size = BmeFbrBytes().size();
    std::string message;
    const double cpu0 = BmeProcessCpuMs();
    double releaseMs = 0.0;
    for (auto _ : state) {
        std::optional<SurfaceModel> model(std::in_place);
        if (!gy::LoadFibers(*model, BmeFbrPath(), message) || model->m_nFibers != 10000)
            state.SkipWithError(message.c_str());
        benchmark::DoNotOptimize(model->m_pFibers.data());
        releaseMs += BmeRelease(model);
    }
    state.counters["process_cpu_ms"] = (BmeProcessCpuMs() - cpu0) / static_cast<double>(state.iterations());
    state.counters["release_ms"] = releaseMs / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_FbrRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FbrPlainRead(benchmark::State& state)
{
    const std::size_t size = BmeFbrBytes().size();
    const double cpu0 = BmeProcessCpuMs();
    double releaseMs = 0.0;
    for (auto _ : state) {
        std::optional<std::vector<char>> buffer(std::in_place, size);
        if (gybench::PlainRead(BmeFbrPath(), buffer->data(), size) != size)
            state.SkipWithError("plain read failed");
        benchmark::DoNotOptimize(buffer->data());
        releaseMs += BmeRelease(buffer);
    }
    state.counters["process_cpu_ms"] = (BmeProcessCpuMs() - cpu0) / static_cast<double>(state.iterations());
    state.counters["release_ms"] = releaseMs / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_FbrPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The point lines of the .fbr file, after a line end.
const std::string& BmeFbrPointLines()
{
    static const std::string lines = [] {
        std::string out = "\n";
        const std::string& text = BmeFbrBytes();
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            const std::string_view line(text.data() + at, end - at);
            if (line.size() > 1 && line.find(':') == std::string_view::npos)
                out += line;
            at = end;
        }
        return out;
    }();
    return lines;
}

void BM_FbrPoints(benchmark::State& state)
{
    const std::string& text = BmeFbrPointLines();
    const std::size_t count = 3 * static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n') - 1);
    std::vector<float> values(count);
    for (auto _ : state) {
        if (!gy::FbrReadValues(text.data(), text.data() + text.size(), values.data(), count, state.range(0) != 0))
            state.SkipWithError("the point lines do not read");
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["per_value"] = benchmark::Counter(static_cast<double>(count),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_FbrPoints)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

} // namespace bench_mesh_exports
