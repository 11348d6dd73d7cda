// Creation of a VTC from a functional run of 64 x 64 x 30 values and 200
// volumes into 3 mm Talairach space (resolution 3): seconds per run with one
// job and with every core, the peak resident memory beside its budget (the
// output VTC plus two functional volumes plus 64 MB), and a numpy/scipy
// reference of the same mapping (map_coordinates, order 1, then the block
// means) measured in the same program. The peak is the process's: run
// --benchmark_filter=BM_CreateVTCTalairach alone for the figure.
#include "bench/BenchFiles.h"
#include "bench/BenchMemory.h"
#include "document/formats/FmrHeader.h"
#include "volume/talairach/TalFile.h"
#include "volume/transforms/TrfFile.h"
#include "volume/vtc/VtcCreation.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace bench_create_vtc {

namespace fs = std::filesystem;
using namespace gy;

namespace {

constexpr int kCols = 64, kRows = 64, kSlices = 30, kVolumes = 200;

const fs::path& RunFolder()
{
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("gy-bench-vtc-" + std::to_string(::getpid()));
        fs::create_directories(d);
        FmrHeader h;
        h.nVolumes = kVolumes;
        h.nSlices = kSlices;
        h.nDimX = kCols;
        h.nDimY = kRows;
        h.strPrefix = "run";
        std::ofstream(d / "run.fmr") << FormatFmrHeader(h);
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> value(50, 3000);
        std::vector<std::uint16_t> image(std::size_t(kRows) * kCols);
        for (int s = 1; s <= kSlices; ++s) {
            std::ofstream f(d / ("run" + std::to_string(s) + ".stc"), std::ios::binary);
            const std::uint16_t sizes[2] = {kRows, kCols};
            f.write(reinterpret_cast<const char*>(sizes), 4);
            for (int v = 0; v < kVolumes; ++v) {
                for (auto& x : image)
                    x = std::uint16_t(value(rng));
                f.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size() * 2));
            }
        }
        TrfRecord trf;  // 3.5 mm in-plane, 3.5 mm slices, slightly turned
        trf.fovX = trf.fovY = 224.0f;
        trf.thickness = 3.0f;
        trf.gap = 0.5f;
        trf.angleTraCor = 4.0f;
        trf.angleSagCor = -3.0f;
        trf.angleTraSag = 6.0f;
        TrfRecord acpc;
        acpc.angleTraSag = 2.0f;
        TalLandmarks tal;
        tal.point[TalAP][0] = 60;
        tal.point[TalSP][1] = 58;
        tal.point[TalLP][2] = 190;
        std::string m;
        WriteTrfFile((d / "run.trf").string(), trf, m);
        WriteTrfFile((d / "acpc.trf").string(), acpc, m);
        WriteTalFile((d / "run.tal").string(), "anat.vmr", tal, m);
        return d;
    }();
    // The run's files go when the program ends.
    static const struct Remover {
        ~Remover()
        {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } remover;
    return dir;
}

VtcCreationInput Input(int jobs)
{
    VtcCreationInput in;
    const fs::path& d = RunFolder();
    in.fmrPath = (d / "run.fmr").string();
    in.vtcPath = "run.vtc";
    in.trfPath = (d / "run.trf").string();
    in.acpcTrfPath = (d / "acpc.trf").string();
    in.talPath = (d / "run.tal").string();
    in.mode = 3;
    in.resolution = 3;
    in.workerThreads = jobs;
    return in;
}

void BM_CreateVTCTalairach(benchmark::State& state)
{
    const int jobs = state.range(0) == 0 ? int(std::max(1u, std::thread::hardware_concurrency())) : int(state.range(0));
    const VtcCreationInput in = Input(jobs);
    VtcCreationResult r;
    // The high-water mark from here on. Memory that benchmarks run before in
    // the same program still hold counts too: the figure beside the budget is
    // that of this benchmark run alone.
    gybench::ResetPeakResidentKB();
    for (auto _ : state) {
        r = CreateVtc(in);
        if (!r.ok)
            state.SkipWithError(r.message.c_str());
    }
    const double vtcMB = double(r.header.DataBytes()) / (1024.0 * 1024.0);
    const double volumeMB = double(kCols) * kRows * kSlices * 2 / (1024.0 * 1024.0);
    state.counters["jobs"] = jobs;
    state.counters["peak_rss_MB"] = double(gybench::ProcessStatusKB("VmHWM")) / 1024.0;
    state.counters["budget_MB"] = vtcMB + 2 * volumeMB + 64.0;
}
BENCHMARK(BM_CreateVTCTalairach)->Arg(1)->Arg(4)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

// The same mapping in numpy and scipy: the Talairach grid of the box through
// the landmarks and the matrix, map_coordinates (order 1) per volume and the
// block means of the non-zero samples. It runs the first 40 volumes and
// reports the time scaled to the 200 of the run.
const char* const kReference = R"(
import sys, time, numpy as np
from scipy.ndimage import map_coordinates
d, V, Ns, Nr, Nc = sys.argv[1], int(sys.argv[2]), 30, 64, 64
run = np.stack([np.fromfile(d + '/run%d.stc' % (s + 1), dtype='<u2', offset=4).reshape(-1, Nr, Nc)[:V] for s in range(Ns)], axis=1).astype(np.float32)
t0 = time.perf_counter()
zz, yy, xx = np.meshgrid(np.arange(59, 197), np.arange(52, 172), np.arange(57, 231), indexing='ij')
M = np.eye(4); M[:3, :3] = np.diag([64 / 224, 1 / 3.5, 64 / 224])
p = np.stack([xx - 127.5, yy - 127.5, zz - 127.5, np.ones(xx.shape)]).reshape(4, -1)
q = M @ p
coords = np.stack([q[1] + (Ns - 1) / 2, q[0] + (Nr - 1) / 2, q[2] + (Nc - 1) / 2])
out = np.zeros((46, 40, 58, V), np.uint16)
for n in range(V):
    w = np.trunc(map_coordinates(run[n], coords, order=1, mode='constant', cval=0.0, prefilter=False)).reshape(xx.shape)
    w = w[:138, :120, :174].reshape(46, 3, 40, 3, 58, 3)
    cnt = (w != 0).sum(axis=(1, 3, 5)); tot = w.sum(axis=(1, 3, 5))
    out[..., n] = np.where(cnt > 0, np.floor(tot / np.maximum(cnt, 1) + 0.5), 0)
print(time.perf_counter() - t0)
)";

void BM_NumpyReference(benchmark::State& state)
{
    const int volumes = 40;
    for (auto _ : state) {
        const double seconds =
            gybench::PythonSeconds(kReference, {RunFolder().string(), std::to_string(volumes)});
        if (seconds < 0.0) {
            state.SkipWithError("python3 with numpy and scipy not available");
            return;
        }
        state.SetIterationTime(seconds * kVolumes / volumes);
    }
}
BENCHMARK(BM_NumpyReference)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

} // namespace bench_create_vtc
