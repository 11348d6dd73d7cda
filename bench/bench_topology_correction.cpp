// The topology correction of the bridge removal on a whole synthetic
// hemisphere (tests/volume/FoldedHemispherePhantom.h at n = 256: about
// 140 x 110 x 60 voxels of folded white matter with bridges, tunnels,
// cavities and stray pieces), on one thread and on one per processor
// (argument 0). Counters: voxels removed and added.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tests/volume/FoldedHemispherePhantom.h"
#include "volume/cortex/TopologyCorrection.h"

namespace bench_topology_correction {

namespace {

const cortexphantom::FoldedHemisphere& BenchHemisphere()
{
    static const cortexphantom::FoldedHemisphere p = cortexphantom::MakeFoldedHemisphere(256);
    return p;
}

void BM_TopologyCorrectionHemisphere(benchmark::State& state)
{
    const cortexphantom::FoldedHemisphere& p = BenchHemisphere();
    gy::TopologyCorrectionParams params;
    params.grey = 100;
    params.white = 160;
    params.threshold = 130;
    params.threads = int(state.range(0));
    std::vector<std::uint8_t> result;
    gy::TopologyCorrectionStats stats;
    for (auto _ : state)
        gy::CorrectTopology(p.segmentation.data(), p.intensity.data(), p.n, p.n, p.n, params, result, &stats, {});
    state.counters["removed"] = double(stats.removed);
    state.counters["added"] = double(stats.added);
}
BENCHMARK(BM_TopologyCorrectionHemisphere)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

} // namespace bench_topology_correction
