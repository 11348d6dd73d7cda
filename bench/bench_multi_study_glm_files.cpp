// The multi-study GLM as the program runs it on real studies: 20, 100 and
// 1000 study VTCs of 120 volumes on a box of 98,304 voxels (64 x 48 x 32), two
// predictors each separated by study, each run z-transformed, fitted by
// ComputeGLMMultiStudy (the studies read through the program's own reading a
// block at a time, the GLM file and the design's text written, the first
// study loaded), beside a lean numpy fit of the same files (each study read
// whole, its own 3-column normal equations, the t of the summed first betas).
// bench/multi_study_glm_reference.py runs both, on an idle machine and with
// as many busy loops as the run may use processors, and prints numpy's time
// over ours (goal: at least 3 in both).
//
// The data: study s, voxel v, volume t: 900 + 30 (s mod 10) + Mix32(i x 11 +
// s) mod 200, i = v x 120 + t, and 50 more in every seventh voxel where
// predictor 0 is 1. Predictor k is 1 where ((t + 11k) / 15) mod 2 = 1. The
// group of 1000 names each of the 100 files ten times (1000 such files would
// take 23.6 GB of disk and more than the machine's memory can cache): the
// program and numpy read every study from its file all the same, from the
// cache as for the smaller groups.

#include "BenchFiles.h"
#include "BenchGroupFit.h"
#include "BenchNoise.h"
#include "document/GyroluxDoc.h"
#include "document/formats/VtcFile.h"
#include "statistics/glm/MultiStudyGlm.h"
#include "view2d/timecourses/RtcFile.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench_multi_study_glm_files {

namespace {

constexpr int kMsfNx = 64, kMsfNy = 48, kMsfNz = 32;
constexpr int kMsfVolumes = 120;
constexpr int kMsfPredictors = 2;
constexpr int kMsfMostStudies = 100;

float MsfPredictor(int k, int t) { return ((t + 11 * k) / 15) % 2 == 1 ? 1.0f : 0.0f; }

struct MsfStudies {
    std::vector<std::string> vtcs;
    std::string design;
};

// The study VTCs (2.4 GB, removed at exit) and the one design file they share.
const MsfStudies& MsfFiles()
{
    static gybench::BenchFolder folder("gy-bench-msglm-files");
    static const MsfStudies studies = [] {
        MsfStudies made;
        const gy::VtcHeader h = gybench::GroupFitBoxHeader(kMsfVolumes, kMsfNx, kMsfNy, kMsfNz);
        std::vector<std::uint16_t> data(h.DataValues());
        std::string message;
        for (int s = 0; s < kMsfMostStudies; ++s) {
            for (std::size_t i = 0; i < data.size(); ++i) {
                const std::size_t voxel = i / kMsfVolumes;
                const int t = static_cast<int>(i % kMsfVolumes);
                const int response = voxel % 7 == 0 && MsfPredictor(0, t) > 0.0f ? 50 : 0;
                data[i] = static_cast<std::uint16_t>(900 + 30 * (s % 10) +
                                                     gybench::Mix32(static_cast<std::uint32_t>(i * 11 + s)) % 200 +
                                                     response);
            }
            const std::string path = (folder.Path() / ("S" + std::to_string(s) + "_run.vtc")).string();
            if (!gy::WriteVtc(path, h, data.data(), nullptr, message))
                return MsfStudies();
            made.vtcs.push_back(path);
        }
        gy::RtcFile rtc;
        rtc.type = gy::RtcType::DesignMatrix;
        rtc.nCount = kMsfPredictors;
        rtc.nTimePoints = kMsfVolumes;
        for (int k = 0; k < kMsfPredictors; ++k) {
            rtc.names.push_back("P" + std::to_string(k));
            std::vector<float> c(kMsfVolumes);
            for (int t = 0; t < kMsfVolumes; ++t)
                c[static_cast<std::size_t>(t)] = MsfPredictor(k, t);
            rtc.curves.push_back(std::move(c));
        }
        made.design = (folder.Path() / "design.rtc").string();
        if (!gy::WriteRtcFile(made.design, rtc, message))
            return MsfStudies();
        return made;
    }();
    return studies;
}

std::vector<std::string> MsfStudyPaths(benchmark::State& state)
{
    const MsfStudies& all = MsfFiles();
    const auto studies = static_cast<std::size_t>(state.range(0));
    if (all.vtcs.size() < static_cast<std::size_t>(kMsfMostStudies)) {
        state.SkipWithError("the study files could not be written");
        return {};
    }
    std::vector<std::string> paths;
    for (std::size_t s = 0; s < studies; ++s)
        paths.push_back(all.vtcs[s % all.vtcs.size()]);
    return paths;
}

void BM_MultiStudyGlmOfFiles(benchmark::State& state)
{
    const std::vector<std::string> paths = MsfStudyPaths(state);
    if (paths.empty())
        return;
    gy::MultiStudyGlmRequest req;
    req.def.studyFiles = paths;
    req.def.designFiles.assign(paths.size(), MsfFiles().design);
    req.def.separation = 1;
    req.def.zTransformation = 1;
    req.intensityThreshold = 100;
    gybench::BenchFolder out("gy-bench-msglm-files-out");
    req.glmFile = (out.Path() / "group.glm").string();
    for (auto _ : state) {
        CGyroluxDoc doc;
        doc.m_strDataType = ".vmr";
        doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
        if (!gy::ComputeGLMMultiStudy(doc, req)) {
            state.SkipWithError("the fit failed");
            break;
        }
        benchmark::DoNotOptimize(doc.m_pGLMMaps);
    }
}

// The lean numpy fit of the same files.
void BM_MultiStudyGlmOfFilesNumpy(benchmark::State& state)
{
    const std::vector<std::string> paths = MsfStudyPaths(state);
    if (paths.empty())
        return;
    std::vector<std::string> args{std::to_string(kMsfVolumes), std::to_string(kMsfNx * kMsfNy * kMsfNz)};
    args.insert(args.end(), paths.begin(), paths.end());
    double seconds = 0.0;
    for (auto _ : state) {
        seconds = gybench::PythonSeconds(gybench::kGroupFitNumpyScript, args);
        if (seconds <= 0.0) {
            state.SkipWithError("no python3 with numpy");
            break;
        }
        state.SetIterationTime(seconds);
    }
    if (seconds > 0.0)
        state.counters["ms/study"] = 1e3 * seconds / static_cast<double>(paths.size());
}

}  // namespace

BENCHMARK(BM_MultiStudyGlmOfFiles)->Arg(20)->Arg(100)->Arg(1000)->ArgName("studies")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MultiStudyGlmOfFilesNumpy)->Arg(20)->Arg(100)->Arg(1000)->ArgName("studies")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace bench_multi_study_glm_files
