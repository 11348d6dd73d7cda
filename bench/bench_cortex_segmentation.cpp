// The automatic cortex segmentation on the 256-cube two-hemisphere phantom
// (tests/volume/CortexPhantom.h), with the seconds of each stage as counters,
// and the bridge removal on a 256-cube with a grey bridge between two blocks
// (bench_topology_correction.cpp times it on a folded hemisphere).
//
//   BM_AutoSegmentationStages  ventricles, peaks, filtered volume, template, white
//                              matter, dilation, smoothing, hemispheres (sigma filter
//                              and brain mask off: they are measured by their own tools)
//   BM_BridgeRemoval256        the bridge removal's topology correction and labels

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchFiles.h"
#include "document/GyroluxDoc.h"
#include "document/formats/VmrFile.h"
#include "tests/volume/CortexPhantom.h"
#include "volume/cortex/AutoSegmentation.h"
#include "volume/cortex/BridgeRemoval.h"
#include "volume/tools/VolumeToolsValues.h"

namespace bench_cortex_segmentation {

namespace fs = std::filesystem;

namespace {

constexpr int kN = 256;

void BM_AutoSegmentationStages(benchmark::State& state)
{
    const gybench::BenchFolder folder("gy-bench-cortex");
    const std::vector<std::uint8_t> head = cortexphantom::HeadVolume();
    const std::string file = (folder.Path() / "head.vmr").string();
    std::string written;
    if (!cortexphantom::WriteHeadVmr(file, written)) {
        state.SkipWithError(written.c_str());
        return;
    }
    gy::AutoSegmentationValues options = gy::AutoSegmentationValues::Launcher();
    options.m_bSigmaTal = false;
    options.m_bApplyBrainMask = false;
    AutoSegmentationServices services = DefaultAutoSegmentationServices();
    services.askCutValue = [](int&) { return true; };
    services.rerender = {};
    std::map<std::string, double> totals;
    for (auto _ : state) {
        state.PauseTiming();
        CGyroluxDoc doc;
        doc.m_strDataType = ".vmr";
        doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = kN;
        doc.m_pVMRData = GyAlloc<unsigned char>(head.size());
        std::copy(head.begin(), head.end(), doc.m_pVMRData);
        doc.m_strFMRPath = file;
        gy::SegmentationPageValues page;
        AutoSegmentationRun run;
        state.ResumeTiming();
        RunAutoSegmentation(doc, options, page, std::string(), services, &run);
        for (const auto& [name, seconds] : run.stageSeconds)
            totals[name] += seconds;
    }
    for (const auto& [name, seconds] : totals)
        state.counters[name + " s"] = benchmark::Counter(seconds / double(state.iterations()));
}
BENCHMARK(BM_AutoSegmentationStages)->Unit(benchmark::kSecond)->Iterations(2);

void BM_BridgeRemoval256(benchmark::State& state)
{
    const cortexphantom::Phantom p = cortexphantom::TwoHemispheres(kN, 110);
    gy::BridgeRemovalParams params;
    params.grey = cortexphantom::kGrey;
    params.white = cortexphantom::kWhite;
    params.threshold = 130;
    std::vector<std::uint8_t> out;
    std::string message;
    for (auto _ : state)
        gy::RemoveBridges(p.segmentation.data(), p.intensity.data(), kN, kN, kN, params, out, nullptr, {}, message);
}
BENCHMARK(BM_BridgeRemoval256)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

} // namespace bench_cortex_segmentation
