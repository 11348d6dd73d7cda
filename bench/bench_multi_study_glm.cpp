// The multi-study GLM fit: 10 studies of 300 volumes, 5 predictors separated
// by study (60 columns, T = 3000), each study z-transformed; the fit of 8192
// voxels' concatenated courses into the map stack, plain and with the AR(1)
// refit, on all cores, as voxels/s. And the reading of 10 study VTCs of a
// 16 x 16 x 16 box: each study's courses of a block of voxels in one read
// (from files held open, and from files opened per block as the GLM reads
// them), against one positioned read per voxel and study. And the full size: 10
// study VTCs of 300 volumes on a 64 x 64 x 64 box read a block at a time and
// fitted, plain and with the AR(1) refit, beside numpy reading and solving
// the same files. And the dropping of the all-zero columns of a design of
// 100 to 400 studies. And the group fit of 20 runs of 120 volumes beside a
// lean numpy fit, the fit of 20 to 1000 such runs (its time per run), the
// model of their design, and the fit across 16,384 time points. And the group
// fit of 20, 100 and 1000 studies read from their files, on the calling
// thread's pool and as the multi-study task runs it (the calling thread at its
// priority, the workers of the background pool lowered), beside the lean
// numpy fit of the same files
// (bench/multi_study_glm_reference.py runs these side by side).

#include "BenchFiles.h"
#include "BenchGroupFit.h"
#include "BenchNoise.h"
#include "document/formats/LargeBuffer.h"
#include "document/formats/VtcFile.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmMapEngine.h"
#include "statistics/glm/MultiStudy.h"
#include "statistics/glm/MultiStudyFit.h"
#include "app/core/WorkerPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace bench_multi_study_glm {

namespace {

constexpr int kMsbStudies = 10;
constexpr int kMsbVolumes = 300;
constexpr int kMsbPredictors = 5;
constexpr int kMsbVoxels = 8192;
constexpr int kMsbT = kMsbStudies * kMsbVolumes;

float MsbPredictor(int k, int t) { return ((t + 11 * k) / 15) % 2 == 1 ? 1.0f : 0.0f; }

// The folder of the numpy reference's files and the study VTCs.
const gybench::BenchFolder& MsbFolder()
{
    static const gybench::BenchFolder folder("gy-bench-msglm");
    return folder;
}

// The design of `studies` runs of `volumes` with `predictors` predictors
// each, separated by study.
gy::MultiStudyDesign MsbStudiesDesign(int studies, int volumes, int predictors)
{
    gy::RtcFile f;
    f.nTimePoints = volumes;
    for (int k = 0; k < predictors; ++k) {
        f.names.push_back("P" + std::to_string(k));
        std::vector<float> c(static_cast<std::size_t>(volumes));
        for (int t = 0; t < volumes; ++t)
            c[static_cast<std::size_t>(t)] = MsbPredictor(k, t);
        f.curves.push_back(std::move(c));
    }
    std::vector<std::string> files;
    for (int s = 0; s < studies; ++s)
        files.push_back("S" + std::to_string(s) + "_run.vtc");
    gy::MultiStudyDesign d;
    std::string message;
    gy::BuildMultiStudyDesignMatrix(1, files, std::vector<int>(static_cast<std::size_t>(studies), volumes),
                                    std::vector<gy::RtcFile>(static_cast<std::size_t>(studies), f), d, message);
    return d;
}

gy::MultiStudyDesign MsbDesign() { return MsbStudiesDesign(kMsbStudies, kMsbVolumes, kMsbPredictors); }

const std::vector<std::uint16_t>& MsbCourses()
{
    static const std::vector<std::uint16_t> courses = [] {
        std::vector<std::uint16_t> v(static_cast<std::size_t>(kMsbVoxels) * kMsbT);
        for (std::size_t i = 0; i < v.size(); ++i) {
            const int voxel = static_cast<int>(i / kMsbT), t = static_cast<int>(i % kMsbT);
            const int response = voxel % 7 == 0 && MsbPredictor(0, t % kMsbVolumes) > 0.0f ? 50 : 0;
            v[i] = static_cast<std::uint16_t>(900 + 30 * (t / kMsbVolumes) + gybench::Mix32(static_cast<std::uint32_t>(i)) % 200 +
                                              response);
        }
        return v;
    }();
    return courses;
}

void MsbFit(benchmark::State& state, bool correct)
{
    const gy::MultiStudyDesign d = MsbDesign();
    gy::MultiStudyFitModel model;
    gy::MakeMultiStudyFitModel(d.x, d.studyTimePoints, model);
    gy::MultiStudyAr1Model ar1;
    if (correct)
        gy::MakeMultiStudyAr1Model(model, ar1);
    gy::MultiStudyFitSettings s;
    s.studyTimePoints = d.studyTimePoints;
    s.zTransformation = 1;
    s.serialCorrection = s.estimateAR1 = correct;
    std::vector<float> stack(static_cast<std::size_t>(2 * model.n + 4) * kMsbVoxels);
    const std::vector<std::uint16_t>& courses = MsbCourses();
    for (auto _ : state) {
        const gy::MultiStudyFitTally t = gy::FitMultiStudyCourses(
            model, correct ? &ar1 : nullptr, s, gy::MultiStudyCourses::Interleaved(courses.data(), s.studyTimePoints),
            kMsbVoxels, nullptr,
            gy::MultiStudyFitOutput{stack.data(), static_cast<std::size_t>(kMsbVoxels), nullptr, nullptr}, 0);
        benchmark::DoNotOptimize(t.fitted);
    }
    state.counters["voxels/s"] = benchmark::Counter(static_cast<double>(kMsbVoxels) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void BM_MultiStudyFitPlain(benchmark::State& state) { MsbFit(state, false); }

// numpy (OpenBLAS) on the same courses and design: each study's part
// z-transformed, then one least-squares solve of all voxels; the median of
// three runs.
void BM_MultiStudyFitNumpy(benchmark::State& state)
{
    const gy::MultiStudyDesign d = MsbDesign();
    const std::filesystem::path& dir = MsbFolder().Path();
    const std::string x = (dir / "x.f32").string(), y = (dir / "y.u16").string();
    {
        std::ofstream fx(x, std::ios::binary), fy(y, std::ios::binary);
        const std::vector<float> dense = d.x.Dense().values;
        fx.write(reinterpret_cast<const char*>(dense.data()), static_cast<std::streamsize>(dense.size() * 4));
        fy.write(reinterpret_cast<const char*>(MsbCourses().data()), static_cast<std::streamsize>(MsbCourses().size() * 2));
    }
    static const char* script = R"(
import sys, time, numpy as np
X = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64).reshape(-1, int(sys.argv[3]))
Y = np.fromfile(sys.argv[2], dtype=np.uint16).reshape(-1, X.shape[0]).astype(np.float64)
times = []
for _ in range(3):
    t0 = time.perf_counter()
    Z = Y.reshape(Y.shape[0], 10, -1)
    Z = (Z - Z.mean(2, keepdims=True)) / Z.std(2, keepdims=True)
    b = np.linalg.lstsq(X, Z.reshape(Y.shape).T, rcond=None)[0]
    times.append(time.perf_counter() - t0)
print(sorted(times)[1])
)";
    double seconds = -1.0;
    for (auto _ : state) {
        seconds = gybench::PythonSeconds(script, {x, y, std::to_string(d.x.cols)});
        if (seconds <= 0.0) {
            state.SkipWithError("no python3 with numpy");
            break;
        }
        state.SetIterationTime(seconds);
    }
    if (seconds > 0.0)
        state.counters["voxels/s"] = kMsbVoxels / seconds;
}
void BM_MultiStudyFitAR1(benchmark::State& state) { MsbFit(state, true); }

// Ten study VTCs of 16^3 voxels in the temporary folder.
std::vector<std::unique_ptr<gy::VtcLinkedFile>> MsbStudyFiles()
{
    std::vector<std::unique_ptr<gy::VtcLinkedFile>> files;
    const std::filesystem::path& dir = MsbFolder().Path();
    gy::VtcHeader h;
    h.volumes = kMsbVolumes;
    h.resolution = 3;
    h.xStart = h.yStart = h.zStart = 60;
    h.xEnd = h.yEnd = h.zEnd = 60 + 48;
    std::vector<std::uint16_t> data(h.DataValues());
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint16_t>(1000 + gybench::Mix32(static_cast<std::uint32_t>(i)) % 100);
    for (int s = 0; s < kMsbStudies; ++s) {
        const std::string path = (dir / ("S" + std::to_string(s) + "_run.vtc")).string();
        std::string message;
        gy::WriteVtc(path, h, data.data(), nullptr, message);
        auto f = std::make_unique<gy::VtcLinkedFile>();
        f->Open(path, message);
        files.push_back(std::move(f));
    }
    return files;
}

void BM_MultiStudyReadBlocks(benchmark::State& state)
{
    const auto files = MsbStudyFiles();
    const std::size_t S = files[0]->Header().Voxels(), block = 4096;
    std::vector<std::uint16_t> buffer(block * kMsbVolumes);
    for (auto _ : state) {
        for (std::size_t first = 0; first < S; first += block)
            for (const auto& f : files)
                f->ReadDataBytes(2ull * first * kMsbVolumes, 2ull * std::min(block, S - first) * kMsbVolumes, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["voxels/s"] =
        benchmark::Counter(static_cast<double>(S) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The same reads with each study's file opened for its block and closed
// after it, as the multi-study GLM reads its studies (so that more studies
// than the process may hold open files compute): the cost of the open, the
// header read and the check of the file's stamp per block and study.
void BM_MultiStudyReadBlocksReopened(benchmark::State& state)
{
    std::vector<std::string> paths;
    std::vector<gy::VtcFileStamp> stamps;
    std::size_t S = 0;
    for (const auto& f : MsbStudyFiles()) {
        paths.push_back(f->Path());
        stamps.push_back(f->Stamp());
        S = f->Header().Voxels();
    }
    const std::size_t block = 4096;
    std::vector<std::uint16_t> buffer(block * kMsbVolumes);
    for (auto _ : state) {
        for (std::size_t first = 0; first < S; first += block)
            for (std::size_t s = 0; s < paths.size(); ++s) {
                gy::VtcLinkedFile f;
                std::string message;
                if (f.Open(paths[s], message) != gy::VtcResult::Ok || f.Stamp() != stamps[s]) {
                    state.SkipWithError("a study file could not be opened");
                    return;
                }
                f.ReadDataBytes(2ull * first * kMsbVolumes, 2ull * std::min(block, S - first) * kMsbVolumes,
                                buffer.data());
            }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["voxels/s"] =
        benchmark::Counter(static_cast<double>(S) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MultiStudyReadPerVoxel(benchmark::State& state)
{
    const auto files = MsbStudyFiles();
    const std::size_t S = files[0]->Header().Voxels();
    std::vector<std::uint16_t> course(kMsbVolumes);
    for (auto _ : state) {
        for (std::size_t v = 0; v < S; ++v)
            for (const auto& f : files)
                f->ReadTimeCourse(v, course.data());
        benchmark::DoNotOptimize(course.data());
    }
    state.counters["voxels/s"] =
        benchmark::Counter(static_cast<double>(S) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// ---- the full size: a 64 x 64 x 64 box ----------------------------------------------------------

constexpr int kMsbBoxSide = 64;
constexpr std::size_t kMsbBoxBlock = 4096;

// `studies` study VTCs of `volumes` on a box of nx x ny x nz voxels (the 64^3
// box unless told) in the folder: study s around its own level, every seventh
// voxel with a block response on predictor 0.
std::vector<std::string> MsbWriteBoxStudies(const std::filesystem::path& folder, int studies, int volumes,
                                            int nx = kMsbBoxSide, int ny = kMsbBoxSide, int nz = kMsbBoxSide)
{
    std::vector<std::string> made;
    const gy::VtcHeader h = gybench::GroupFitBoxHeader(volumes, nx, ny, nz);
    std::vector<std::uint16_t> data(h.DataValues());
    for (int s = 0; s < studies; ++s) {
        for (std::size_t i = 0; i < data.size(); ++i) {
            const std::size_t voxel = i / static_cast<std::size_t>(volumes);
            const int t = static_cast<int>(i % static_cast<std::size_t>(volumes));
            const int response = voxel % 7 == 0 && MsbPredictor(0, t) > 0.0f ? 50 : 0;
            data[i] = static_cast<std::uint16_t>(900 + 30 * s +
                                                 gybench::Mix32(static_cast<std::uint32_t>(i * 11 + s)) % 200 + response);
        }
        const std::string path = (folder / ("S" + std::to_string(s) + "_run.vtc")).string();
        std::string message;
        if (gy::WriteVtc(path, h, data.data(), nullptr, message))
            made.push_back(path);
    }
    return made;
}

// The ten study VTCs of the box, written once (1.5 GB, removed at exit).
const std::vector<std::string>& MsbBoxStudyPaths()
{
    static gybench::BenchFolder folder("gy-bench-msglm-box");
    static const std::vector<std::string> paths = MsbWriteBoxStudies(folder.Path(), kMsbStudies, kMsbVolumes);
    return paths;
}

// The multi-study task's road over study VTCs held open: the model of the
// design, then every study's courses of a block of voxels read into that
// study's buffer while the workers fit the block before. The voxels fitted.
int MsbRoad(const std::vector<std::unique_ptr<gy::VtcLinkedFile>>& files, const gy::GlmDesignMatrix& x,
            gy::MultiStudyFitSettings settings, bool correct, std::unique_ptr<float[]>& stack,
            Eigen::MatrixXd* inverse = nullptr)
{
    gy::MultiStudyFitModel model;
    if (!gy::MakeMultiStudyFitModel(x, settings.studyTimePoints, model).ok)
        return -1;
    gy::MultiStudyAr1Model ar1;
    if (correct && !gy::MakeMultiStudyAr1Model(model, ar1).ok)
        return -1;
    settings.serialCorrection = settings.estimateAR1 = correct;
    const std::size_t S = files[0]->Header().Voxels();
    // Not zeroed, in large pages, as the program's stack: the fit writes
    // every value.
    const std::size_t values = static_cast<std::size_t>(2 * model.n + 4) * S;
    stack.reset(new float[values]);
    AdviseLargePages(stack.get(), values * sizeof(float));
    const gy::MultiStudyFitOutput out{stack.get(), S, nullptr, nullptr};
    gy::MultiStudyFitTally tally;
    gy::FitMultiStudyStudyBlocks(
        model, correct ? &ar1 : nullptr, settings, S, kMsbBoxBlock,
        [&](std::size_t s, std::size_t first, std::size_t count, std::uint16_t* values) {
            const std::size_t ts = static_cast<std::size_t>(settings.studyTimePoints[s]);
            return files[s]->ReadDataBytes(2ull * first * ts, 2ull * count * ts, values);
        },
        [](std::size_t) {}, nullptr, out, tally);
    const int fitted = tally.fitted;
    if (inverse)
        *inverse = model.Inverse();
    return fitted;
}

// The study files opened; empty when they are not all there.
std::vector<std::unique_ptr<gy::VtcLinkedFile>> MsbOpen(const std::vector<std::string>& paths, std::size_t studies)
{
    std::vector<std::unique_ptr<gy::VtcLinkedFile>> files;
    for (const std::string& path : paths) {
        auto f = std::make_unique<gy::VtcLinkedFile>();
        std::string message;
        if (f->Open(path, message) != gy::VtcResult::Ok)
            return {};
        files.push_back(std::move(f));
    }
    if (files.size() != studies)
        files.clear();
    return files;
}

// Reads every study's courses a block of voxels at a time and fits them, as
// the multi-study task does.
void MsbBoxFit(benchmark::State& state, bool correct)
{
    const auto files = MsbOpen(MsbBoxStudyPaths(), kMsbStudies);
    if (files.empty()) {
        state.SkipWithError("the study files could not be written");
        return;
    }
    const gy::MultiStudyDesign d = MsbDesign();
    gy::MultiStudyFitSettings settings;
    settings.studyTimePoints = d.studyTimePoints;
    settings.zTransformation = 1;
    settings.threshold = 100.0f;
    const std::size_t S = files[0]->Header().Voxels();
    std::unique_ptr<float[]> stack;
    for (auto _ : state)
        benchmark::DoNotOptimize(MsbRoad(files, d.x, settings, correct, stack));
    state.counters["voxels/s"] =
        benchmark::Counter(static_cast<double>(S) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MultiStudyBoxFitPlain(benchmark::State& state) { MsbBoxFit(state, false); }
void BM_MultiStudyBoxFitAR1(benchmark::State& state) { MsbBoxFit(state, true); }

// Runs a numpy script that prints the seconds of its timed part as the
// benchmark's time; voxels/s from the voxels it fitted. The seconds of the
// last run.
double MsbRunNumpy(benchmark::State& state, const char* script, const std::vector<std::string>& args, double voxels)
{
    double seconds = -1.0;
    for (auto _ : state) {
        seconds = gybench::PythonSeconds(script, args);
        if (seconds <= 0.0) {
            state.SkipWithError("no python3 with numpy");
            break;
        }
        state.SetIterationTime(seconds);
    }
    if (seconds > 0.0)
        state.counters["voxels/s"] = voxels / seconds;
    return seconds;
}

// numpy (OpenBLAS) on the same files: each study's part of a chunk of voxels
// read from its file, z-transformed, then one least-squares solve per chunk.
void BM_MultiStudyBoxFitNumpy(benchmark::State& state)
{
    const std::vector<std::string>& paths = MsbBoxStudyPaths();
    if (paths.size() != static_cast<std::size_t>(kMsbStudies)) {
        state.SkipWithError("the study files could not be written");
        return;
    }
    const gy::MultiStudyDesign d = MsbDesign();
    const std::string x = (std::filesystem::path(paths[0]).parent_path() / "x.f32").string();
    {
        std::ofstream fx(x, std::ios::binary);
        const std::vector<float> dense = d.x.Dense().values;
        fx.write(reinterpret_cast<const char*>(dense.data()), static_cast<std::streamsize>(dense.size() * 4));
    }
    static const char* script = R"(
import os, sys, time, numpy as np
X = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64).reshape(-1, int(sys.argv[2]))
vols = int(sys.argv[3]); S = int(sys.argv[4]); files = sys.argv[5:]
maps = [np.memmap(f, dtype=np.uint16, mode='r', offset=os.path.getsize(f) - 2 * S * vols, shape=(S, vols))
        for f in files]
t0 = time.perf_counter()
chunk = 8192
for a in range(0, S, chunk):
    Y = np.concatenate([m[a:a + chunk].astype(np.float64) for m in maps], axis=1)
    Z = Y.reshape(Y.shape[0], len(maps), vols)
    sd = Z.std(2, keepdims=True)
    sd[sd < 0.01] = 1.0
    Z = (Z - Z.mean(2, keepdims=True)) / sd
    b = np.linalg.lstsq(X, Z.reshape(Y.shape).T, rcond=None)[0]
print(time.perf_counter() - t0)
)";
    std::vector<std::string> args{x, std::to_string(d.x.cols), std::to_string(kMsbVolumes),
                                  std::to_string(kMsbBoxSide * kMsbBoxSide * kMsbBoxSide)};
    args.insert(args.end(), paths.begin(), paths.end());
    MsbRunNumpy(state, script, args, static_cast<double>(kMsbBoxSide) * kMsbBoxSide * kMsbBoxSide);
}

// ---- the group fit: 20 studies of 120 volumes --------------------------------------------------

// Twenty subjects' runs of 120 volumes on a 64 x 64 x 64 box, two predictors
// each, separated by study (a fixed-effects design of 2400 x 60), each run
// z-transformed: the fit read from the 20 study VTCs a block at a time, and
// the t map of the contrast that sums every study's first predictor, beside
// a lean numpy version of the same (per-study normal equations, then the
// combined contrast). bench/multi_study_glm_reference.py runs them, and the
// same benchmarks of an older build, side by side.
constexpr int kGroupStudies = 20;
constexpr int kGroupVolumes = 120;
constexpr int kGroupPredictors = 2;

// The twenty study VTCs (1.26 GB, removed at exit).
const std::vector<std::string>& GroupStudyPaths()
{
    static gybench::BenchFolder folder("gy-bench-msglm-group");
    static const std::vector<std::string> paths = MsbWriteBoxStudies(folder.Path(), kGroupStudies, kGroupVolumes);
    return paths;
}

gy::MultiStudyDesign GroupDesign(int studies, int volumes) { return MsbStudiesDesign(studies, volumes, kGroupPredictors); }

// The group fit of the studies' files as the program runs it (the road, then
// the t map of the contrast that sums every study's first predictor); with
// task set as the multi-study task runs its fit, on the background pool.
// False after the state was told why.
bool GroupFitOnce(benchmark::State& state, const std::vector<std::unique_ptr<gy::VtcLinkedFile>>& files,
                  const gy::MultiStudyDesign& d, bool task, std::unique_ptr<float[]>& stack)
{
    const int studies = static_cast<int>(files.size());
    gy::MultiStudyFitSettings settings;
    settings.studyTimePoints = d.studyTimePoints;
    settings.zTransformation = 1;
    settings.threshold = 100.0f;
    const std::size_t S = files[0]->Header().Voxels();
    const int n = d.x.cols;
    Eigen::MatrixXd inverse;
    int fitted = -1;
    const auto road = [&] { fitted = MsbRoad(files, d.x, settings, false, stack, &inverse); };
    if (task) {
        const CWorkerPool::UseForThisThread background(CWorkerPool::Background());
        road();
    } else {
        road();
    }
    if (fitted != static_cast<int>(S)) {
        state.SkipWithError("the fit failed");
        return false;
    }
    gy::GlmState glm;
    gy::StoreSingleStudyGlm(glm, d.x, inverse, {}, S);
    glm.studies = studies;
    glm.separation = 1;
    glm.zTransformation = 1;
    glm.studyTimePoints.assign(d.studyTimePoints.begin(), d.studyTimePoints.end());
    gy::ClearContrasts(glm.contrasts);
    gy::AddContrast(glm.contrasts, n, n - studies);
    for (int s = 0; s < studies; ++s)
        gy::SetContrastValue(glm.contrasts, 0, s * kGroupPredictors, 1);
    glm.overlay.contrastAsLinearFunction = true;
    glm.overlay.positiveBetas = glm.overlay.negativeBetas = true;
    gy::GlmMapResult t;
    std::string message;
    if (!gy::ComputeGlmMapValues(glm, stack.get(), t, message)) {
        state.SkipWithError(message.c_str());
        return false;
    }
    benchmark::DoNotOptimize(t.values.data());
    return true;
}

void BM_MultiStudyGroupFit(benchmark::State& state)
{
    const auto files = MsbOpen(GroupStudyPaths(), kGroupStudies);
    if (files.empty()) {
        state.SkipWithError("the study files could not be written");
        return;
    }
    const gy::MultiStudyDesign d = GroupDesign(kGroupStudies, kGroupVolumes);
    const std::size_t S = files[0]->Header().Voxels();
    std::unique_ptr<float[]> stack;
    for (auto _ : state)
        if (!GroupFitOnce(state, files, d, false, stack))
            break;
    state.counters["voxels/s"] =
        benchmark::Counter(static_cast<double>(S) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The lean numpy fit of the same files.
void BM_MultiStudyGroupFitNumpy(benchmark::State& state)
{
    const std::vector<std::string>& paths = GroupStudyPaths();
    if (paths.size() != static_cast<std::size_t>(kGroupStudies)) {
        state.SkipWithError("the study files could not be written");
        return;
    }
    std::vector<std::string> args{std::to_string(kGroupVolumes), std::to_string(kMsbBoxSide * kMsbBoxSide * kMsbBoxSide)};
    args.insert(args.end(), paths.begin(), paths.end());
    MsbRunNumpy(state, gybench::kGroupFitNumpyScript, args, static_cast<double>(kMsbBoxSide) * kMsbBoxSide * kMsbBoxSide);
}

// The group fit of 20, 100 and 1000 studies of 120 volumes on a 16 x 16 x 32
// box (8192 voxels, two blocks of the road), read from their files, beside
// the lean numpy fit of the same files (BM_MultiStudyGroupSizeNumpy). The
// second argument 1 runs the fit as the multi-study task does (its workers
// lowered). The time per study (counter ms/study) stays the same from 20 to 1000
// studies; the goal is at least 3 times faster than numpy at every size.
constexpr int kGroupSizeX = 16, kGroupSizeY = 16, kGroupSizeZ = 32;
constexpr int kGroupSizeMost = 1000;

// The 1000 study VTCs of the group sizes (1.97 GB, removed at exit); a group
// of N studies takes the first N.
const std::vector<std::string>& GroupSizePaths()
{
    static gybench::BenchFolder folder("gy-bench-msglm-sizes");
    static const std::vector<std::string> paths =
        MsbWriteBoxStudies(folder.Path(), kGroupSizeMost, kGroupVolumes, kGroupSizeX, kGroupSizeY, kGroupSizeZ);
    return paths;
}


std::vector<std::string> GroupSizeStudies(benchmark::State& state)
{
    const std::vector<std::string>& all = GroupSizePaths();
    const auto studies = static_cast<std::size_t>(state.range(0));
    if (all.size() < studies) {
        state.SkipWithError("the study files could not be written");
        return {};
    }
    return std::vector<std::string>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(studies));
}

void SetPerStudy(benchmark::State& state, double seconds)
{
    state.counters["ms/study"] = 1e3 * seconds / static_cast<double>(state.range(0));
}

void BM_MultiStudyGroupSize(benchmark::State& state)
{
    const std::vector<std::string> paths = GroupSizeStudies(state);
    if (paths.empty())
        return;
    const int studies = static_cast<int>(paths.size());
    const auto files = MsbOpen(paths, paths.size());
    if (files.empty()) {
        state.SkipWithError("the study files could not be opened");
        return;
    }
    const gy::MultiStudyDesign d = GroupDesign(studies, kGroupVolumes);
    std::unique_ptr<float[]> stack;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!GroupFitOnce(state, files, d, state.range(1) != 0, stack))
            break;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    SetPerStudy(state, seconds / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations())));
}

void BM_MultiStudyGroupSizeNumpy(benchmark::State& state)
{
    const std::vector<std::string> paths = GroupSizeStudies(state);
    if (paths.empty())
        return;
    const int voxels = kGroupSizeX * kGroupSizeY * kGroupSizeZ;
    std::vector<std::string> args{std::to_string(kGroupVolumes), std::to_string(voxels)};
    args.insert(args.end(), paths.begin(), paths.end());
    SetPerStudy(state, MsbRunNumpy(state, gybench::kGroupFitNumpyScript, args, voxels));
}


// The fit alone over 1024 voxels' courses in memory, of 20 to 1000 studies of
// 120 volumes separated by study (up to 120,000 x 3000): the time per study
// stays the same when the work grows linearly with the studies.
constexpr int kGroupScalingVoxels = 1024;

gy::GlmDesignMatrix GroupScalingDesign(int studies)
{
    const int P = kGroupPredictors, V = kGroupVolumes;
    gy::GlmDesignMatrix x;
    x.rows = studies * V;
    x.cols = (P + 1) * studies;
    for (int s = 0; s < studies; ++s) {
        gy::GlmDesignBlock b;
        b.row = s * V;
        b.rows = V;
        for (int k = 0; k < P; ++k)
            b.cols.push_back(s * P + k);
        b.cols.push_back(P * studies + s);
        for (int t = 0; t < V; ++t) {
            for (int k = 0; k < P; ++k)
                b.values.push_back(MsbPredictor(k, t));
            b.values.push_back(1.0f);
        }
        x.blocks.push_back(std::move(b));
    }
    return x;
}

// Fits `voxels` voxels' courses in memory (noise around 1000) to the design
// of studies of these time points, z-transformed, as long as the state runs.
void MsbFitInMemory(benchmark::State& state, const gy::GlmDesignMatrix& x, const std::vector<int>& studyT,
                    std::size_t voxels)
{
    gy::MultiStudyFitSettings settings;
    settings.studyTimePoints = studyT;
    settings.zTransformation = 1;
    settings.threshold = 100.0f;
    gy::MultiStudyFitModel model;
    if (!gy::MakeMultiStudyFitModel(x, settings.studyTimePoints, model).ok) {
        state.SkipWithError("the design is singular");
        return;
    }
    std::vector<std::uint16_t> courses(voxels * static_cast<std::size_t>(x.rows));
    for (std::size_t i = 0; i < courses.size(); ++i)
        courses[i] = static_cast<std::uint16_t>(900 + gybench::Mix32(static_cast<std::uint32_t>(i)) % 200);
    std::vector<float> stack(static_cast<std::size_t>(2 * model.n + 3) * voxels);
    const gy::MultiStudyCourses source = gy::MultiStudyCourses::Interleaved(courses.data(), settings.studyTimePoints);
    gy::GlmScratchPool scratch;
    for (auto _ : state) {
        const gy::MultiStudyFitTally t = gy::FitMultiStudyCourses(
            model, nullptr, settings, source, voxels, nullptr, gy::MultiStudyFitOutput{stack.data(), voxels, nullptr, nullptr},
            0, &scratch);
        if (t.fitted != static_cast<int>(voxels)) {
            state.SkipWithError("not every voxel was fitted");
            break;
        }
    }
}

void BM_MultiStudyGroupStudies(benchmark::State& state)
{
    const int studies = static_cast<int>(state.range(0));
    MsbFitInMemory(state, GroupScalingDesign(studies), std::vector<int>(static_cast<std::size_t>(studies), kGroupVolumes),
                   kGroupScalingVoxels);
    state.counters["us/study"] = benchmark::Counter(static_cast<double>(studies) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The model of such a design: the scan of each study's rows for its columns,
// the studies' cross-products and the inverse group by group.
void BM_MultiStudyGroupModel(benchmark::State& state)
{
    const int studies = static_cast<int>(state.range(0));
    const gy::GlmDesignMatrix x = GroupScalingDesign(studies);
    const std::vector<int> timePoints(static_cast<std::size_t>(studies), kGroupVolumes);
    for (auto _ : state) {
        gy::MultiStudyFitModel model;
        benchmark::DoNotOptimize(gy::MakeMultiStudyFitModel(x, timePoints, model).ok);
    }
}

// The fit across 16,384 time points (four studies of T / 4 volumes, separated
// by study, 2048 voxels): the time per time point stays the same.
void BM_MultiStudyFitAcrossT(benchmark::State& state)
{
    const int T = static_cast<int>(state.range(0));
    const gy::MultiStudyDesign d = GroupDesign(4, T / 4);
    constexpr std::size_t kVoxels = 2048;
    MsbFitInMemory(state, d.x, d.studyTimePoints, kVoxels);
    state.counters["ns/value"] =
        benchmark::Counter(static_cast<double>(kVoxels) * d.x.rows * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The all-zero columns of a design of many studies separated by study: each
// study's 10 x 10 design holds one predictor that is not all zero, so 9 of
// every 11 columns go (the design of 911 studies took minutes when each
// dropped column copied the whole design).
void BM_MultiStudyDropZeroPredictors(benchmark::State& state)
{
    const int studies = static_cast<int>(state.range(0));
    std::vector<gy::RtcFile> rtcs(static_cast<std::size_t>(studies));
    std::vector<std::string> files;
    for (int s = 0; s < studies; ++s) {
        gy::RtcFile& f = rtcs[static_cast<std::size_t>(s)];
        f.nTimePoints = 10;
        f.curves.assign(10, std::vector<float>(10, 0.0f));
        for (int t = 0; t < 10; ++t)
            f.curves[0][static_cast<std::size_t>(t)] = MsbPredictor(0, t + s);
        files.push_back("S" + std::to_string(s) + "_run.vtc");
    }
    gy::MultiStudyDesign d;
    std::string message;
    if (!gy::BuildMultiStudyDesignMatrix(1, files, std::vector<int>(static_cast<std::size_t>(studies), 10), rtcs, d,
                                         message)) {
        state.SkipWithError(message.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        gy::GlmDesignMatrix x = d.x;
        gy::GlmDesignState dropped;
        state.ResumeTiming();
        gy::DropZeroPredictors(x, dropped);
        benchmark::DoNotOptimize(x.values.data());
    }
    state.counters["columns"] = d.x.cols;
}

}  // namespace

BENCHMARK(BM_MultiStudyDropZeroPredictors)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MultiStudyFitPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MultiStudyFitNumpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_MultiStudyFitAR1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MultiStudyReadBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MultiStudyReadBlocksReopened)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MultiStudyReadPerVoxel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MultiStudyBoxFitPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MultiStudyBoxFitNumpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_MultiStudyBoxFitAR1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MultiStudyGroupFit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MultiStudyGroupFitNumpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_MultiStudyGroupSize)->ArgsProduct({{20, 100, 1000}, {0, 1}})->ArgNames({"studies", "task"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MultiStudyGroupSizeNumpy)->Arg(20)->Arg(100)->Arg(1000)->ArgName("studies")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_MultiStudyGroupStudies)->Arg(20)->Arg(50)->Arg(100)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MultiStudyGroupModel)->Arg(20)->Arg(100)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MultiStudyFitAcrossT)->Arg(8192)->Arg(16000)->Arg(16384)->Arg(16400)->Arg(24576)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace bench_multi_study_glm
