// The whole automatic cortex segmentation with its surface stages on the
// 256-cube two-hemisphere phantom (tests/volume/CortexPhantom.h), in a
// surface window on the offscreen platform, with the seconds of every stage
// as counters: the volume stages (sigma filter and brain mask off), per
// hemisphere the boundary mesh with its three morphs and saves, the grey
// matter growth and volumes, the pial meshes, and the read-back.

#include <benchmark/benchmark.h>

#include <QMdiArea>
#include <QMdiSubWindow>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/DocManagerEx.h"
#include "app/DocTemplate.h"
#include "app/Registry.h"
#include "bench/BenchFiles.h"
#include "document/GyroluxDoc.h"
#include "document/formats/VmrFile.h"
#include "resources/CommandIds.h"
#include "surface/SurfaceRegistration.h"
#include "surface/window/SurfaceModule.h"
#include "tests/volume/CortexPhantom.h"
#include "volume/cortex/AutoSegmentation.h"
#include "volume/tools/VolumeToolsValues.h"

namespace bench_cortex_surfaces {

namespace {

void BM_AutoSegmentationWithSurfaces(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const gybench::BenchFolder folder("gy-bench-cortex-surfaces");
    // Opening the phantom makes its folder the working directory, as in the
    // program; the folder goes at the end, and the benchmarks that run after
    // this one in the same program need a working directory that exists.
    const fs::path cwd = fs::current_path();
    const std::string file = (folder.Path() / "head.vmr").string();
    std::string written;
    if (!cortexphantom::WriteHeadVmr(file, written)) {
        state.SkipWithError(written.c_str());
        return;
    }
    GyRegistry().Clear();
    RegisterSurface();
    QMdiArea area;
    CDocManagerEx manager;
    manager.AddDocTemplate(new CMultiDocTemplate(
        IDR_OPENGLTYPE, "OpenGL\nGyrolux\n\n\n\n\n", CreateSurfaceView,
        [&area](CDocument*, QWidget* view, CMultiDocTemplate*) -> QWidget* {
            auto* sub = new QMdiSubWindow;
            sub->setAttribute(Qt::WA_DeleteOnClose);
            sub->setWidget(view);
            area.addSubWindow(sub);
            return sub;
        }));
    gy::AutoSegmentationValues options = gy::AutoSegmentationValues::Launcher();
    options.m_bSigmaTal = false;
    options.m_bApplyBrainMask = false;
    options.m_bPialSurfaces = true;
    AutoSegmentationServices services = DefaultAutoSegmentationServices();
    services.askCutValue = [](int&) { return true; };
    services.rerender = {};
    std::map<std::string, double> totals;
    bool completed = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CGyroluxDoc>();
        doc->m_bAutoDelete = false;
        if (!doc->OnOpenDocument(file)) {
            state.SkipWithError("the phantom cannot be opened");
            break;
        }
        gy::SegmentationPageValues page;
        AutoSegmentationRun run;
        state.ResumeTiming();
        completed = RunAutoSegmentation(*doc, options, page, std::string(), services, &run) && completed;
        state.PauseTiming();
        for (const auto& [name, seconds] : run.stageSeconds)
            totals[name] += seconds;
        for (QMdiSubWindow* sub : area.subWindowList())
            delete sub;
        doc.reset();
        state.ResumeTiming();
    }
    if (!completed)
        state.SkipWithError("the run stopped early");
    for (const auto& [name, seconds] : totals)
        state.counters[name + " s"] = benchmark::Counter(seconds / double(state.iterations()));
    GyRegistry().Clear();
    fs::current_path(cwd);
}
BENCHMARK(BM_AutoSegmentationWithSurfaces)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

} // namespace bench_cortex_surfaces
