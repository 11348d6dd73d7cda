// Meshes from volumes and files. bench/meshes_reference.py runs these benchmarks
// beside scikit-image's marching cubes and numpy in one run.
//
// The phantom: a 256-cube with a noisy ellipsoid shell of value 160 on 30,
// prepared for reconstruction (binarised, edge- and corner-only contacts
// removed, border marked 235). Voxel (x, y, z), index i = x + 256·(y + 256·z),
// with dx = x - 128 and so on and n = Mix32(i) % 101 - 50 (the noise, -50..50):
// in the shell when 1000·(dx²/110² + dy²/95² + dz²/100²) <= 1000 + n and
// 1000·(dx²/90² + dy²/75² + dz²/80²) > 1000 - n, compared in integers.
//
//   BM_ReconstructShell   the boundary reconstruction of the phantom (counters:
//                         vertices, triangles, the mesh's bytes and the peak
//                         heap bytes of the build beside them, in MB)
//   BM_SrfRead            reading the reconstructed mesh's .srf file
//   BM_PlainRead          read() of the same bytes into a new buffer
//   BM_SrfWrite           writing the .srf file (temporary file renamed over it)
//   BM_PlainWrite         write() of the same bytes into a new file renamed
//                         over the old one (the writer's file system steps)
//   BM_VertexNormals/1,2  the normals of a ball's surface of about 200,000
//                         vertices, in one and in two jobs
//
// With GY_MESH_BENCH_DUMP=<folder> the program writes the prepared volume's
// region (one byte a voxel, 1 inside) and the ball mesh (float32 points,
// int32 triangles) there for the reference script.

#include "bench/BenchNoise.h"
#include "bench/BenchFiles.h"
#include "app/core/Settings.h"
#include "surface/meshes/BoundaryReconstruction.h"
#include "surface/meshes/MeshBuilders.h"
#include "surface/meshes/SrfFile.h"
#include "volume/segmentation/BorderFunctions.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace bench_meshes {

namespace {

constexpr int kMbN = 256;
constexpr std::size_t kMbVoxels = std::size_t(kMbN) * kMbN * kMbN;

// 1000·(dx²/a² + dy²/b² + dz²/c²) <= limit, in integers.
bool MbInside(std::int64_t dx, std::int64_t dy, std::int64_t dz, std::int64_t a, std::int64_t b, std::int64_t c,
              std::int64_t limit)
{
    const std::int64_t bc = b * c, ac = a * c, ab = a * b;
    return 1000 * (dx * dx * bc * bc + dy * dy * ac * ac + dz * dz * ab * ab) <= limit * ab * ab * c * c;
}

const std::vector<std::uint8_t>& MbPhantom()
{
    static const std::vector<std::uint8_t> v = [] {
        std::vector<std::uint8_t> out(kMbVoxels, 30);
        for (int z = 0; z < kMbN; ++z)
            for (int y = 0; y < kMbN; ++y)
                for (int x = 0; x < kMbN; ++x) {
                    const std::size_t i = (std::size_t(z) * kMbN + std::size_t(y)) * kMbN + std::size_t(x);
                    const std::int64_t n = std::int64_t(gybench::Mix32(static_cast<std::uint32_t>(i)) % 101) - 50;
                    const std::int64_t dx = x - 128, dy = y - 128, dz = z - 128;
                    if (MbInside(dx, dy, dz, 110, 95, 100, 1000 + n) && !MbInside(dx, dy, dz, 90, 75, 80, 1000 - n))
                        out[i] = 160;
                }
        gy::PrepareSegmentationBoundary({out.data(), kMbN, kMbN, kMbN}, 100, 240, 30000000);
        return out;
    }();
    return v;
}

BoundaryVolume MbVolume()
{
    return BoundaryVolume{MbPhantom().data(), kMbN, kMbN, kMbN};
}

// The heap bytes allocated and not freed while g_mbCounting is set, and their
// high-water mark, counted by the program's own operator new and delete
// (every vector of the build). The program's other benchmarks run with it
// unset, at the cost of one load per allocation.
std::atomic<bool> g_mbCounting{false};
std::atomic<std::int64_t> g_mbLiveBytes{0};
std::atomic<std::int64_t> g_mbPeakBytes{0};

void MbCountAllocation(void* p)
{
    const auto bytes = static_cast<std::int64_t>(::malloc_usable_size(p));
    const std::int64_t live = g_mbLiveBytes.fetch_add(bytes) + bytes;
    std::int64_t peak = g_mbPeakBytes.load();
    while (live > peak && !g_mbPeakBytes.compare_exchange_weak(peak, live)) {
    }
}

std::size_t MbMeshBytes(const SurfaceMesh& m)
{
    return 4 * (m.VertexX.capacity() + m.VertexY.capacity() + m.VertexZ.capacity() + m.NormalX.capacity() +
                m.NormalY.capacity() + m.NormalZ.capacity() + m.VertexColors.capacity() + m.Triangles.capacity()) +
           sizeof(MeshVertexRing) * m.Neighbors.capacity();
}

const SurfaceMesh& MbShellMesh()
{
    static const SurfaceMesh mesh = [] {
        SurfaceMesh m;
        int over6 = 0;
        BuildBoundaryMesh(MbVolume(), 100000000, m, over6);
        ComputeMeshNormals(m);
        return m;
    }();
    return mesh;
}

void BM_ReconstructShell(benchmark::State& state)
{
    const BoundaryVolume volume = MbVolume();
    // The peak memory of one build above what the program held before it,
    // beside the mesh it returns, measured before the timed ones.
    std::int64_t work = 0;
    std::size_t meshBytes = 0;
    {
        g_mbLiveBytes.store(0);
        g_mbPeakBytes.store(0);
        g_mbCounting.store(true);
        SurfaceMesh m;
        int over6 = 0;
        BuildBoundaryMesh(volume, 100000000, m, over6);
        g_mbCounting.store(false);
        meshBytes = MbMeshBytes(m);
        work = g_mbPeakBytes.load() - std::int64_t(meshBytes);
    }
    SurfaceMesh mesh;
    int over6 = 0;
    for (auto _ : state) {
        mesh = SurfaceMesh();
        const BoundaryBuildStatus status = BuildBoundaryMesh(volume, 100000000, mesh, over6);
        if (status != BoundaryBuildStatus::Ok)
            state.SkipWithError(BoundaryBuildMessage(status));
        benchmark::DoNotOptimize(mesh.Triangles.data());
    }
    state.counters["vertices"] = mesh.NrOfVertices;
    state.counters["triangles"] = mesh.NrOfTriangles;
    state.counters["mesh_MB"] = double(meshBytes) / (1 << 20);
    state.counters["work_MB"] = double(work) / (1 << 20);
}
BENCHMARK(BM_ReconstructShell)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reconstructed shell's .srf file, written once.
const std::string& MbSrfPath()
{
    static gybench::BenchFolder folder("gyrolux-bench-meshes");
    static const std::string path = [] {
        const std::string p = (folder.Path() / "shell.srf").string();
        std::string message;
        if (!WriteSrfFile(p, MbShellMesh(), message))
            std::fprintf(stderr, "%s\n", message.c_str());
        return p;
    }();
    return path;
}

void BM_SrfRead(benchmark::State& state)
{
    const std::string& path = MbSrfPath();
    const auto bytes = std::filesystem::file_size(path);
    for (auto _ : state) {
        SurfaceMesh mesh;
        SrfFileInfo info;
        std::string message;
        if (!ReadSrfFile(path, mesh, info, message))
            state.SkipWithError(message.c_str());
        benchmark::DoNotOptimize(mesh.VertexX.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}
BENCHMARK(BM_SrfRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainRead(benchmark::State& state)
{
    const std::string& path = MbSrfPath();
    const auto bytes = std::filesystem::file_size(path);
    for (auto _ : state) {
        std::unique_ptr<char[]> buffer(new char[bytes]);
        if (gybench::PlainRead(path, buffer.get(), bytes) != bytes)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SrfWrite(benchmark::State& state)
{
    const SurfaceMesh& mesh = MbShellMesh();
    const std::string path = MbSrfPath() + ".out.srf";
    for (auto _ : state) {
        std::string message;
        if (!WriteSrfFile(path, mesh, message))
            state.SkipWithError(message.c_str());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_SrfWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainWrite(benchmark::State& state)
{
    const std::string bytes = FormatSrfBytes(MbShellMesh());
    const std::string path = MbSrfPath() + ".plain";
    const std::string temp = path + ".new";
    for (auto _ : state) {
        // The same file system steps as the .srf writer: a new file renamed
        // over the old one.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::size_t done = 0;
        while (fd >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        if (fd < 0 || ::close(fd) != 0 || done != bytes.size() || ::rename(temp.c_str(), path.c_str()) != 0)
            state.SkipWithError("plain write failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// A ball of radius 104 (value 160 on 30, marked) reconstructed: about 200,000 vertices.
const SurfaceMesh& MbBallMesh()
{
    static const SurfaceMesh mesh = [] {
        std::vector<std::uint8_t> v(kMbVoxels, 30);
        for (int z = 0; z < kMbN; ++z)
            for (int y = 0; y < kMbN; ++y)
                for (int x = 0; x < kMbN; ++x)
                    if (MbInside(x - 128, y - 128, z - 128, 104, 104, 104, 1000))
                        v[(std::size_t(z) * kMbN + std::size_t(y)) * kMbN + std::size_t(x)] = 160;
        gy::PrepareSegmentationBoundary({v.data(), kMbN, kMbN, kMbN}, 100, 240, 30000000);
        SurfaceMesh m;
        int over6 = 0;
        BuildBoundaryMesh({v.data(), kMbN, kMbN, kMbN}, 100000000, m, over6);
        return m;
    }();
    return mesh;
}

void BM_VertexNormals(benchmark::State& state)
{
    SurfaceMesh mesh = MbBallMesh();
    const int saved = g_nWorkerThreads;
    g_nWorkerThreads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ComputeMeshNormals(mesh);
        benchmark::DoNotOptimize(mesh.NormalX.data());
    }
    g_nWorkerThreads = saved;
    state.counters["vertices"] = mesh.NrOfVertices;
    state.counters["triangles"] = mesh.NrOfTriangles;
}
BENCHMARK(BM_VertexNormals)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The volume's region and the ball mesh for the reference script.
[[maybe_unused]] const bool kMbDumped = [] {
    const char* folder = std::getenv("GY_MESH_BENCH_DUMP");
    if (!folder || !*folder)
        return false;
    const std::string base(folder);
    {
        std::vector<std::uint8_t> region(kMbVoxels);
        const std::vector<std::uint8_t>& v = MbPhantom();
        for (std::size_t i = 0; i < kMbVoxels; ++i)
            region[i] = v[i] >= 100 ? 1 : 0;
        std::ofstream(base + "/region.u8", std::ios::binary)
            .write(reinterpret_cast<const char*>(region.data()), std::streamsize(region.size()));
    }
    const SurfaceMesh& m = MbBallMesh();
    std::ofstream points(base + "/ball_points.f32", std::ios::binary);
    for (int i = 0; i < m.NrOfVertices; ++i) {
        const float p[3] = {m.VertexX[std::size_t(i)], m.VertexY[std::size_t(i)], m.VertexZ[std::size_t(i)]};
        points.write(reinterpret_cast<const char*>(p), sizeof p);
    }
    std::ofstream(base + "/ball_triangles.i32", std::ios::binary)
        .write(reinterpret_cast<const char*>(m.Triangles.data()), std::streamsize(4 * m.Triangles.size()));
    return true;
}();

}  // namespace

} // namespace bench_meshes

// The allocations of the program, counted while g_mbCounting is set; these
// replace the global operators and so stand outside the file's namespace.
void* operator new(std::size_t bytes)
{
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (!p)
        throw std::bad_alloc();
    if (bench_meshes::g_mbCounting.load(std::memory_order_relaxed))
        bench_meshes::MbCountAllocation(p);
    return p;
}
// operator new above takes its blocks from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    if (!p)
        return;
    if (bench_meshes::g_mbCounting.load(std::memory_order_relaxed))
        bench_meshes::g_mbLiveBytes.fetch_sub(static_cast<std::int64_t>(::malloc_usable_size(p)));
    std::free(p);
}
#pragma GCC diagnostic pop
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}
