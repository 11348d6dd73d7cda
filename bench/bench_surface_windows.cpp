// The memory that surface windows opened and closed again and again leave in
// the process: a volume is opened, its surface window opened, drawn and
// closed with the document, 50 times after 10 windows of warm-up (the
// driver's set-up, caches). One route runs no event loop between the windows
// (a start-up script's calls), the other does (a bus client's). The goal: at
// most 15 MB more after the 50 windows than after the warm-up, on either
// route. Before the closed windows' heap went back to the system, 60 windows
// on a large screen grew the process from 162 to 220 MB.
//
// Counters: grown_kB (resident memory after the measured windows less that
// after the warm-up) and kB_per_window. Needs a window system, e.g. run
// bench_qt with QT_QPA_PLATFORM=xcb under xvfb-run -a.
#include "bench/BenchGL.h"
#include "bench/BenchMemory.h"
#include "bench/BenchProgram.h"
#include "document/formats/VmrFile.h"
#include "surface/window/DocumentSurfaceMethods.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace bench_surface_windows {

namespace {

constexpr int kSwWarmUp = 10;
constexpr int kSwMeasured = 50;

// A 64-cube volume with a bright ball, written once.
const std::string& SwVolume()
{
    static const std::string path = [] {
        constexpr int n = 64;
        std::vector<unsigned char> voxels(static_cast<std::size_t>(n) * n * n, 30);
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    const int dx = x - n / 2, dy = y - n / 2, dz = z - n / 2;
                    if (dx * dx + dy * dy + dz * dz < 20 * 20)
                        voxels[(static_cast<std::size_t>(z) * n + y) * n + x] = 200;
                }
        std::string bytes, message;
        const std::uint32_t header[17] = {};
        FormatVmr(voxels.data(), nullptr, n, n, n, 1, 0, 1, header, bytes, message);
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("gy-bench-surface-windows-" + std::to_string(::getpid()) + ".vmr");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return file.string();
    }();
    return path;
}

// One window: the volume opened, its surface window opened and drawn, the
// document closed; with the event loop run after it when asked.
bool SwOneWindow(gybench::BenchProgram& program, bool events)
{
    CGyroluxDoc* doc = AsGyroluxDoc(program.Manager().OpenDocumentFile(SwVolume()));
    if (!doc || !DocSwitchToSurfaceModule(*doc))
        return false;
    DocRefreshSurfaceWindow(*doc);
    program.CloseAll();
    if (events)
        QCoreApplication::processEvents();
    return true;
}

void BM_SurfaceWindowsOpenedAndClosed(benchmark::State& state)
{
    if (!gybench::HaveGLDisplay()) {
        state.SkipWithError("no display");
        return;
    }
    const bool events = state.range(0) != 0;
    gybench::BenchProgram program;
    program.Show(1600, 1000);
    for (int i = 0; i < kSwWarmUp; ++i)
        if (!SwOneWindow(program, events)) {
            state.SkipWithError("a surface window did not open");
            return;
        }
    const long afterWarmUp = gybench::ProcessStatusKB("VmRSS");
    for (auto _ : state)
        if (!SwOneWindow(program, events)) {
            state.SkipWithError("a surface window did not open");
            return;
        }
    const long grown = gybench::ProcessStatusKB("VmRSS") - afterWarmUp;
    state.counters["grown_kB"] = static_cast<double>(grown);
    state.counters["kB_per_window"] = static_cast<double>(grown) / static_cast<double>(state.iterations());
    state.SetLabel(events ? "event loop between windows (bus)" : "no event loop between windows (script)");
}

}  // namespace

BENCHMARK(BM_SurfaceWindowsOpenedAndClosed)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kSwMeasured);

}  // namespace bench_surface_windows
