// The preprocessing chain a script runs (slice scan time correction, motion
// correction, spatial Gaussian smoothing, temporal high-pass filter) through
// the document's automation members, beside the same four tasks posted
// directly with the same inputs, on a run of 64 x 64 pixels, 30 slices and
// 200 volumes. Each step works on the run's own slice files and writes its
// own set, so both chains do the same work (the direct chain shows the motion
// parameter plot as the preprocessing command does); the goal is a scripted
// chain at most 1.05 times the direct one. Beside them, the motion correction
// alone with its parameter plot shown, and the plot's repaints, and the 3D
// Gaussian smoothing task on 120 volumes of the run.
//
// The two steps as a start-up script runs them on a run of its own (64 x 64
// pixels of 3 x 3 mm, 25 slices of 4 mm, 200 volumes; a head that drifts by
// 0.004 voxel per volume, with noise) that shows its first volume as a linked
// 256 x 256 slice stack (1.6 MB): the run opened through the document
// manager as OpenDocument opens it, then MotionCorrection3DEx (trilinear,
// reduced data, at most 100 iterations; with and without the check movies)
// or SpatialGaussianSmoothingEx (4 mm, in-plane), then closed. The counters
// give the seconds of the open and of the step; bench/preprocessing_reference.py
// runs them beside numpy and scipy doing the same on the same files.
#include "bench/BenchFiles.h"
#include "bench/BenchProgram.h"
#include "document/formats/AMRFile.h"
#include "document/formats/FmrHeader.h"
#include "document/DocumentHooks.h"
#include "document/GyroluxDoc.h"
#include "document/formats/STCFile.h"
#include "preprocessing/PreprocessingGlobals.h"
#include "preprocessing/PreprocessingRegistration.h"
#include "preprocessing/motion/MotionCorrectionTasks.h"
#include "preprocessing/pipeline/PreprocessingChoices.h"
#include "preprocessing/pipeline/PreprocessingPipeline.h"
#include "preprocessing/smoothing/GaussianSmoothingTasks.h"
#include "scripting/ScriptingRegistration.h"
#include "scripting/automation/AutomationObjects.h"
#include "scripting/automation/MemberTable.h"
#include "view2d/plots/2DPlotDlg.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace bench_scripted_preprocessing {

namespace {

constexpr int kSpSide = 64, kSpSlices = 30, kSpVolumes = 200;

// The run, written once into a temporary folder.
const std::string& SpFolder()
{
    static const gybench::BenchFolder dir("gy-bench-scripted-preprocessing");
    static const std::string folder = [] {
        const std::string f = dir.Folder();
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> noise(0, 60);
        const std::size_t pixels = std::size_t(kSpSide) * kSpSide;
        std::vector<std::uint16_t> values(pixels * kSpVolumes);
        for (int s = 1; s <= kSpSlices; ++s) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                const int x = int(i % kSpSide), y = int((i / kSpSide) % kSpSide);
                const int inside = (x - 32) * (x - 32) + (y - 32) * (y - 32) < 24 * 24 ? 800 : 100;
                values[i] = std::uint16_t(inside + noise(rng));
            }
            std::vector<const std::uint16_t*> images;
            for (int v = 0; v < kSpVolumes; ++v)
                images.push_back(values.data() + std::size_t(v) * pixels);
            WriteSTCFile(STCSliceFileName(f, "run-", s), kSpSide, kSpSide, kSpVolumes, images.data());
        }
        return f;
    }();
    return folder;
}

void SpProject(CGyroluxDoc& doc)
{
    doc.m_strDataType = ".fmr";
    doc.m_bFMRLoaded = 1;
    doc.m_strProjectFolder = SpFolder();
    doc.m_strFMRPath = SpFolder() + "run.fmr";
    doc.m_strFileName = "run.fmr";
    doc.m_strPrefix = "run-";
    doc.m_nSlices = kSpSlices;
    doc.m_nDimX = doc.m_nDimY = kSpSide;
    doc.m_nVolumes = kSpVolumes;
    doc.m_fTR = 2000.0f;
    doc.m_fInterSliceTime = 60.0f;
    doc.m_fInplaneResolutionX = doc.m_fInplaneResolutionY = 3.0f;
    doc.m_fSliceThickness = 3.0f;
    doc.m_fSliceGap = 0.0f;
}

void SpRegister()
{
    static const bool done = [] {
        RegisterDocument();
        RegisterPreprocessing();
        RegisterScripting();
        return true;
    }();
    (void)done;
}

AutomationValue SpText(const char* s)
{
    return AutomationValue::String(s);
}

void BM_ScriptedPreprocessingChain(benchmark::State& state)
{
    SpRegister();
    CGyroluxDoc doc;
    SpProject(doc);
    std::shared_ptr<CDocumentAutomation> object = GetDocumentAutomation(doc);
    const auto call = [&](const char* name, std::vector<AutomationValue> args) {
        const AutomationMember* m = FindAutomationMember(AutomationInterface::Document, name, MemberKind::Method);
        AutomationValue result;
        std::string message;
        if (!m || object->Invoke(*m, args, result, message) != S_OK)
            state.SkipWithError(name);
    };
    using V = AutomationValue;
    for (auto _ : state) {
        call("SliceTimeCorrectionEx", {V::Int(2000), V::Int(60), V::Int(1), V::Int(1), SpText("s.fmr"), SpText("s-")});
        call("MotionCorrection3DEx", {SpText("m.fmr"), SpText("m-"), V::Int(0), V::Int(1), V::Int(5), V::Int(0), V::Int(0)});
        call("SpatialGaussianSmoothingEx",
             {V::Double(4.0), SpText("mm"), V::Int(1), V::Int(0), SpText("g.fmr"), SpText("g-")});
        call("TemporalHighPassFilterEx", {V::Double(3.0), SpText("cycles"), SpText("h.fmr"), SpText("h-")});
    }
}

void BM_DirectPreprocessingChain(benchmark::State& state)
{
    SpRegister();
    CGyroluxDoc doc;
    SpProject(doc);
    const auto run = [&](const char* task, const char* prefix) {
        g_bPreprocessingAbort = 0;
        doc.m_strNewPrefix = prefix;
        if (!RunPipelineTask(doc, QString::fromLatin1(task), QStringLiteral(" Computing..")).Done())
            state.SkipWithError(task);
    };
    for (auto _ : state) {
        doc.m_fTR = 2000.0f;
        doc.m_fInterSliceTime = 60.0f;
        doc.m_bScanAscending = 1, doc.m_bScanDescending = 0, doc.m_bScanInterleaved = 1, doc.m_bScanInterleaved2 = 0;
        doc.m_bSincSliceTiming = 1;
        run("InterSliceScanTimeCorrection", "ds-");
        doc.m_bSincInterpolation = 0, doc.m_bTrilinearInterpolation = 1, doc.m_bExtendedLog = 0;
        doc.m_nMaxLevMarqIterations = 5;
        doc.m_bMotionMovies = 0;
        gy::MotionSamplingSteps(true, kSpSide, kSpSide, kSpSlices, doc.m_anSamplingStep);
        // The motion correction's parameter plot, as the preprocessing command shows it.
        ShowMotionCorrectionPlot(doc);
        run("MotionCorrection", "dm-");
        delete doc.m_pMotionPlot.data();
        doc.m_nGaussianMode = 1;
        doc.m_fSpatialGaussFWHM[0] = doc.m_fSpatialGaussFWHM[1] = doc.m_fSpatialGaussFWHM[2] = 4.0f / 3.0f;
        doc.m_b3DSmoothing = 0;
        run("GaussianSmoothing", "dg-");
        doc.m_fLowPassCycles = float(kSpVolumes);
        doc.m_fHighPassCycles = 3.0f;
        run("TemporalFFTSmoothing", "dh-");
    }
}

// Counts the paint events of a widget.
class SpPaintCounter : public QObject {
public:
    explicit SpPaintCounter(QWidget* w) { w->installEventFilter(this); }
    long long paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// The motion correction of the run (every volume, five iterations at most)
// with its parameter plot shown, as the preprocessing command shows it; the
// counter plot_paints gives the plot's repaints per correction. On the
// offscreen platform nothing can see the plot; under a display server
// (QT_QPA_PLATFORM=xcb, e.g. in xvfb-run) it is on the screen.
void BM_MotionCorrectionWithPlot(benchmark::State& state)
{
    SpRegister();
    CGyroluxDoc doc;
    SpProject(doc);
    doc.m_bSincInterpolation = 0, doc.m_bTrilinearInterpolation = 1, doc.m_bExtendedLog = 0;
    doc.m_nMaxLevMarqIterations = 5;
    doc.m_bMotionMovies = 0;
    gy::MotionSamplingSteps(true, kSpSide, kSpSide, kSpSlices, doc.m_anSamplingStep);
    long long paints = 0;
    for (auto _ : state) {
        ShowMotionCorrectionPlot(doc);
        QWidget* plot = doc.m_pMotionPlot.data();
        auto* dlg = qobject_cast<C2DPlotDlg*>(plot);
        if (!dlg) {
            state.SkipWithError("no plot");
            return;
        }
        QCoreApplication::processEvents();  // the window's own first paint
        SpPaintCounter counter(&dlg->m_plot);
        g_bPreprocessingAbort = 0;
        doc.m_strNewPrefix = "pm-";
        if (!RunPipelineTask(doc, QStringLiteral("MotionCorrection"), QStringLiteral(" Computing..")).Done())
            state.SkipWithError("MotionCorrection");
        paints += counter.paints;
        delete plot;
    }
    state.counters["plot_paints"] =
        benchmark::Counter(static_cast<double>(paints), benchmark::Counter::kAvgIterations);
}

// The task "GaussianSmoothing" in 3D (FWHM 2 voxels along each axis) on the
// first 120 volumes of the run, as the preprocessing step runs it: the slice
// files read, smoothed and written as a new set.
void BM_GaussianSmoothingTask3D(benchmark::State& state)
{
    SpRegister();
    CGyroluxDoc doc;
    SpProject(doc);
    doc.m_nVolumes = 120;
    doc.m_nGaussianMode = 1;
    doc.m_b3DSmoothing = 1;
    doc.m_fSpatialGaussFWHM[0] = doc.m_fSpatialGaussFWHM[1] = doc.m_fSpatialGaussFWHM[2] = 2.0f;
    doc.m_strNewPrefix = "g3-";
    for (auto _ : state) {
        g_bPreprocessingAbort = 0;
        if (!GaussianSmoothingFMR3D(doc))
            state.SkipWithError("GaussianSmoothing");
    }
}

// ---- the steps of a start-up script ---------------------------------------------

constexpr int kSrSide = 64, kSrSlices = 25, kSrVolumes = 200, kSrStack = 256;

// The run with its slice stack, written once; GY_SCRIPTED_STEPS_DIR names the
// folder (the reference script reads the same files), else a temporary one.
const std::string& SrFolder()
{
    static const gybench::BenchFolder temporary("gy-bench-scripted-steps");
    static const std::string folder = [] {
        const char* chosen = std::getenv("GY_SCRIPTED_STEPS_DIR");
        std::string f = chosen && *chosen ? std::string(chosen) : temporary.Folder();
        if (f.back() != '/')
            f += '/';
        std::filesystem::create_directories(f);
        const std::size_t pixels = std::size_t(kSrSide) * kSrSide, volume = pixels * kSrSlices;
        std::vector<std::uint16_t> run(volume * kSrVolumes);
        std::mt19937 rng(11);
        std::normal_distribution<double> noise(0.0, 8.0);
        for (int v = 0; v < kSrVolumes; ++v) {
            const double dx = 0.004 * v, dy = -0.0028 * v;
            std::uint16_t* out = run.data() + std::size_t(v) * volume;
            for (int z = 0; z < kSrSlices; ++z)
                for (int y = 0; y < kSrSide; ++y)
                    for (int x = 0; x < kSrSide; ++x) {
                        const double ex = (x - 32 - dx) / 26.0, ey = (y - 32 - dy) / 29.0, ez = (z - 12) / 14.0;
                        const double r = std::sqrt(ex * ex + ey * ey + ez * ez);
                        double value = 900.0 / (1.0 + std::exp((r - 1.0) * 15.0)) + 60.0 + noise(rng);
                        if (r < 1.0)
                            value += 200.0 * std::exp(-((x - 25 - dx) * (x - 25 - dx) + (y - 30 - dy) * (y - 30 - dy)) / 60.0);
                        *out++ = static_cast<std::uint16_t>(std::clamp(std::lround(value), 0L, 65535L));
                    }
        }
        std::vector<const std::uint16_t*> images(kSrVolumes);
        for (int z = 0; z < kSrSlices; ++z) {
            for (int v = 0; v < kSrVolumes; ++v)
                images[std::size_t(v)] = run.data() + std::size_t(v) * volume + std::size_t(z) * pixels;
            WriteSTCFile(STCSliceFileName(f, "run-", z + 1), kSrSide, kSrSide, kSrVolumes, images.data());
        }
        // The first volume as grey levels, four times enlarged.
        std::vector<AMRSlice> stack;
        for (int z = 0; z < kSrSlices; ++z) {
            AMRSlice slice(kSrStack, kSrStack);
            for (int y = 0; y < kSrStack; ++y)
                for (int x = 0; x < kSrStack; ++x) {
                    const int value = run[std::size_t(z) * pixels + std::size_t(y / 4) * kSrSide + std::size_t(x / 4)];
                    slice.pixels[std::size_t(y) * kSrStack + std::size_t(x)] =
                        static_cast<std::uint8_t>(std::clamp(10 + value * 215 / 1200, 10, 225));
                }
            stack.push_back(std::move(slice));
        }
        WriteAMRFile(f + "run_firstvol_as_anat.amr", stack);
        FmrHeader h;
        h.nFileVersion = 2;
        h.nVolumes = kSrVolumes;
        h.nSlices = kSrSlices;
        h.strPrefix = "run-";
        h.fTR = 2000.0f;
        h.fInterSliceTime = 80.0f;
        h.nDimX = h.nDimY = kSrSide;
        h.strLoadAMRFile = "run_firstvol_as_anat.amr";
        h.bShowAMRFile = 1;
        h.nLayoutColumns = h.nLayoutRows = 5;
        h.fInplaneResolutionX = h.fInplaneResolutionY = 3.0f;
        h.fSliceThickness = 4.0f;
        std::ofstream(f + "run.fmr", std::ios::binary | std::ios::trunc) << FormatFmrHeader(h);
        return f;
    }();
    return folder;
}

// Opens the run, calls the step through the automation member, closes the
// run; the seconds of the open and of the step go to the counters open_s and
// step_s.
void SrScriptedStep(benchmark::State& state, const char* member, const std::vector<AutomationValue>& args)
{
    SrFolder();
    gybench::BenchProgram program;
    RegisterPreprocessing();
    const AutomationMember* m = FindAutomationMember(AutomationInterface::Document, member, MemberKind::Method);
    if (!m) {
        state.SkipWithError(member);
        return;
    }
    double seconds[2] = {};
    const auto timed = [&seconds](int k, auto&& f) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = f();
        seconds[k] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return ok;
    };
    for (auto _ : state) {
        CGyroluxDoc* doc = nullptr;
        const bool ok =
            timed(0, [&] { return (doc = AsGyroluxDoc(program.Manager().OpenDocumentFile(SrFolder() + "run.fmr"))); }) &&
            timed(1, [&] {
                AutomationValue result;
                std::string message;
                return GetDocumentAutomation(*doc)->Invoke(*m, args, result, message) == S_OK;
            });
        program.CloseAll();
        if (!ok) {
            state.SkipWithError(member);
            break;
        }
    }
    state.counters["open_s"] = benchmark::Counter(seconds[0], benchmark::Counter::kAvgIterations);
    state.counters["step_s"] = benchmark::Counter(seconds[1], benchmark::Counter::kAvgIterations);
}

void BM_ScriptedRunMotionCorrection(benchmark::State& state)
{
    using V = AutomationValue;
    SrScriptedStep(state, "MotionCorrection3DEx",
                   {SpText("m.fmr"), SpText("m-"), V::Int(0), V::Int(1), V::Int(100),
                    V::Int(static_cast<int>(state.range(0))), V::Int(0)});
}

void BM_ScriptedRunSmoothing(benchmark::State& state)
{
    using V = AutomationValue;
    SrScriptedStep(state, "SpatialGaussianSmoothingEx",
                   {V::Double(4.0), SpText("mm"), V::Int(1), V::Int(0), SpText("g.fmr"), SpText("g-")});
}

}  // namespace

BENCHMARK(BM_ScriptedRunMotionCorrection)->Arg(0)->Arg(1)->ArgName("movies")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScriptedRunSmoothing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianSmoothingTask3D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MotionCorrectionWithPlot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ScriptedPreprocessingChain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DirectPreprocessingChain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace bench_scripted_preprocessing
