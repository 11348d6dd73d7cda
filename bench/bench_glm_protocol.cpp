// The GLM of a stimulation protocol as scripts run it: the haemodynamic
// convolution of 10 predictors of 2000 volumes, and the whole design-and-fit
// of RunGLMFromProtocol on a 50,000-voxel x 300-volume VTC held in memory
// (a 50 x 40 x 25 box). bench/glm_protocol_reference.py runs these benchmarks
// beside numpy.convolve with the same kernel and numpy.linalg.lstsq of the
// same design in one run and prints the times side by side.
//
// The data: voxel v, volume t: 1000 + Mix32(v x 300 + t) mod 200. The
// protocol: "Rest", then condition c = 1 .. 3 on volumes 1 + 30c + 90k ..
// 15 + 30c + 90k (k = 0, 1, ...); TR 2000 ms. The convolved predictors:
// predictor k (0-based) is 1 where ((t + 7k) / 15) mod 2 = 1.

#include "BenchFiles.h"
#include "BenchNoise.h"
#include "document/GyroluxDoc.h"
#include "document/formats/VtcFile.h"
#include "statistics/designs/PredictorBuilders.h"
#include "statistics/glm/GlmScriptMethods.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench_glm_protocol {

namespace {

constexpr int kGpbNx = 50, kGpbNy = 40, kGpbNz = 25;
constexpr int kGpbVolumes = 300;
constexpr int kGpbRows = 10;
constexpr int kGpbRowPoints = 2000;

void BM_HrfConvolution10x2000(benchmark::State& state)
{
    gy::PredictorTable table;
    table.timePoints = kGpbRowPoints;
    for (int k = 0; k < kGpbRows; ++k) {
        std::vector<float> row(kGpbRowPoints);
        for (int t = 0; t < kGpbRowPoints; ++t)
            row[static_cast<std::size_t>(t)] = ((t + 7 * k) / 15) % 2 == 1 ? 1.0f : 0.0f;
        table.rows.push_back(std::move(row));
        table.names.push_back("P " + std::to_string(k + 1));
    }
    gy::PlotProtocol protocol;
    gy::PredictorResponse response;
    response.TR = 2000.0f;
    for (auto _ : state) {
        gy::PredictorTable work = table;
        for (int k = 0; k < kGpbRows; ++k)
            gy::ConvolvePredictorWithHRF(work, k, protocol, response);
        benchmark::DoNotOptimize(work.rows.back().data());
    }
}
BENCHMARK(BM_HrfConvolution10x2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RunGLMFromProtocol50kVoxels(benchmark::State& state)
{
    const gybench::BenchFolder folder("gy_bench_glm_protocol");
    const std::string path = (folder.Path() / "run.vtc").string();
    gy::VtcHeader h;
    h.volumes = kGpbVolumes;
    h.resolution = 3;
    h.xStart = 0, h.xEnd = 3 * kGpbNx;
    h.yStart = 0, h.yEnd = 3 * kGpbNy;
    h.zStart = 0, h.zEnd = 3 * kGpbNz;
    std::vector<std::uint16_t> data(static_cast<std::size_t>(kGpbNx) * kGpbNy * kGpbNz * kGpbVolumes);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint16_t>(1000 + gybench::Mix32(static_cast<std::uint32_t>(i)) % 200);
    std::string message;
    if (!gy::WriteVtc(path, h, data.data(), nullptr, message)) {
        state.SkipWithError(message.c_str());
        return;
    }
    CGyroluxDoc doc;
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    doc.m_fTR = 2000.0f;
    if (!doc.LoadVTC(path) || !doc.LoadDataOfReferencedVTC()) {
        state.SkipWithError("the VTC was not loaded");
        return;
    }
    doc.AddProtocolCondition("Rest");
    for (int c = 1; c <= 3; ++c) {
        const int index = doc.AddProtocolCondition("C" + std::to_string(c));
        for (int start = 1 + 30 * c; start <= kGpbVolumes; start += 90)
            doc.AddProtocolInterval(index, start, start + 14);
    }
    for (auto _ : state) {
        if (!gy::RunGLMFromProtocol(doc, message)) {
            state.SkipWithError(message.c_str());
            break;
        }
    }
}
BENCHMARK(BM_RunGLMFromProtocol50kVoxels)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace bench_glm_protocol
