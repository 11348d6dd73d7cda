// The 16-bit volume tools on a 256 x 256 x 256 volume: statistics of the central
// block, the 16 -> 8 bit conversion, a cyclic shift along each axis (each touches
// every voxel once) and the white-matter polynomial correction (a cubic fit on the
// half-resolution grid, evaluated on every voxel).

#include "volume/v16/V16Tools.h"
#include "volume/v16/WMIntensityFit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace bench_v16_tools {

namespace {

// Times each volume tool on one synthetic head that Volume() builds at its first call and then
// shares read-only. Each benchmark fetches the head before its timed loop, so the costly fill is
// not measured. Tools that write get their own output buffer or result object, which leaves the
// head the same for the next benchmark whatever the order they run in.
constexpr int kSide = 256;

struct Head {
    std::vector<std::uint16_t> v16;
    std::vector<std::uint8_t> labels;
};

const Head& Volume()
{
    static const Head h = [] {
        Head out;
        const std::size_t n = std::size_t(kSide) * kSide * kSide;
        out.v16.resize(n);
        out.labels.resize(n);
        std::size_t i = 0;
        for (int z = 0; z < kSide; ++z)
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x, ++i) {
                    // The coordinates run from -1 to 127/128, so r is the squared distance from
                    // voxel (128, 128, 128) in half-sides. The limit 0.3 is a ball of about 70
                    // voxels' radius, and 0.7 one of about 107.
                    const double u = (x - 128) / 128.0, v = (y - 128) / 128.0, w = (z - 128) / 128.0;
                    const double r = u * u + v * v + w * w;
                    // A smooth brightness field that is 1 at the centre; it gives the polynomial
                    // fit an unevenness to work on.
                    const double bias = std::exp(0.2 * u - 0.15 * v * v + 0.1 * w);
                    const bool wm = r < 0.3;
                    out.labels[i] = wm ? 240 : (r < 0.7 ? 120 : 0);
                    // At the centre r is 0 and the bias 1, so the voxel is 1000 + 1408 % 17 =
                    // 1014. The bias stays below 1.35, which keeps the sum far inside 16 bits.
                    out.v16[i] = static_cast<std::uint16_t>((wm ? 1000.0 : r < 0.7 ? 600.0 : 20.0) * bias +
                                                            ((x * 7 + y * 3 + z) % 17));
                }
        return out;
    }();
    return h;
}

void BM_V16Statistics(benchmark::State& state)
{
    const Head& h = Volume();
    for (auto _ : state)
        benchmark::DoNotOptimize(gy::ComputeV16Statistics(h.v16.data(), kSide, kSide, kSide));
}
BENCHMARK(BM_V16Statistics)->Unit(benchmark::kMillisecond);

void BM_V16Conversion(benchmark::State& state)
{
    const Head& h = Volume();
    // The statistics and the window are worked out once here, so the loop times the conversion
    // alone.
    const gy::V16Statistics s = gy::ComputeV16Statistics(h.v16.data(), kSide, kSide, kSide);
    const gy::V16Window w = gy::ConversionWindow(s, 51, 60);
    std::vector<std::uint8_t> out(h.v16.size());
    for (auto _ : state) {
        gy::ConvertV16To8Bit(h.v16.data(), h.v16.size(), w, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(BM_V16Conversion)->Unit(benchmark::kMillisecond);

void BM_V16Shift(benchmark::State& state)
{
    const Head& h = Volume();
    // The benchmark argument is cast straight to the enum, so 0, 1 and 2 must stay valid axis
    // values.
    const auto axis = static_cast<gy::V16Axis>(state.range(0));
    std::vector<std::uint16_t> out(h.v16.size());
    for (auto _ : state) {
        gy::ShiftV16(h.v16.data(), kSide, kSide, kSide, axis, 3, true, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_V16Shift)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_WMIntensityCorrection(benchmark::State& state)
{
    const Head& h = Volume();
    gy::WMFitRequest rq;
    rq.labels = h.labels.data();
    rq.v16 = h.v16.data();
    rq.dimX = rq.dimY = rq.dimZ = kSide;
    rq.order = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Declared inside the loop, so every fit starts from an empty result.
        gy::WMFitResult r;
        std::string message;
        if (!gy::FitWMIntensityPolynomial(rq, r, message))
            state.SkipWithError(message.c_str());
        benchmark::DoNotOptimize(r.corrected.data());
    }
}
BENCHMARK(BM_WMIntensityCorrection)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

} // namespace bench_v16_tools
