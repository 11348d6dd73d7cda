// The surface pipeline a script runs on a 256-cube phantom: open the volume,
// prepare the boundary, open the surface window, reconstruct the boundary,
// morph it (150 iterations) and save the mesh, then close the document.
// The same steps from a .js and from a .vbs script run by the program, beside
// the same calls made directly in C++ (the goal: each script at most 1.05
// times the direct run). bench/scripted_surface_pipeline_reference.py runs
// these benchmarks beside scikit-image's marching cubes and a scipy.sparse
// smoothing of the same volume with the same iterations (the goal: the
// program at least 2 times faster end to end).
//
// Each route finds the mesh written anew after a run; the scripts end with
// SaveMesh as the direct calls do, so a route's figure holds the same work.
// BM_EmptyScript* time a route's own cost: the host, the engine, the
// application object and a result file the script writes, without the
// pipeline.
//
// A JavaScript run hands its engine to a thread that destroys it while the
// program goes on; the last timed iteration waits for every engine handed
// over, so that their destruction stays within the timed runs.
//
// The phantom is a bumpy ball of 200 in a background of 30 on the offscreen
// platform; GY_SURFACE_PIPELINE_BENCH_DIR names the folder it is written to
// (the reference script reads it from there), else a temporary one is used.
#include "bench/BenchProgram.h"
#include "app/DocTemplate.h"
#include "document/DocumentHooks.h"
#include "document/GyroluxDoc.h"
#include "document/formats/VmrFile.h"
#include "resources/CommandIds.h"
#include "scripting/ScriptingRegistration.h"
#include "scripting/automation/AutomationObjects.h"
#include "scripting/host/ActiveScriptEngine.h"
#include "scripting/host/JScriptEngine.h"
#include "surface/window/DocumentSurfaceMethods.h"
#include "surface/window/SurfaceModule.h"
#include "view2d/GyroluxView.h"
#include "volume/segmentation/SegmentationDocument.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace bench_scripted_surface_pipeline {

namespace {

constexpr int kSsN = 256;
constexpr int kSsIterations = 150;

// The folder of the phantom and the meshes.
const std::string& SsFolder()
{
    static const std::string folder = [] {
        const char* chosen = std::getenv("GY_SURFACE_PIPELINE_BENCH_DIR");
        const std::filesystem::path dir =
            chosen && *chosen ? std::filesystem::path(chosen)
                              : std::filesystem::temp_directory_path() /
                                    ("gy-bench-surface-pipeline-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir.string() + "/";
    }();
    return folder;
}

// The phantom: a ball of radius 70 whose radius swings by 6 voxels with the
// direction, written once as phantom.vmr.
const std::string& SsPhantom()
{
    static const std::string path = [] {
        std::vector<unsigned char> voxels(static_cast<std::size_t>(kSsN) * kSsN * kSsN, 30);
        const float c = (kSsN - 1) * 0.5f;
        for (int z = 0; z < kSsN; ++z)
            for (int y = 0; y < kSsN; ++y)
                for (int x = 0; x < kSsN; ++x) {
                    const float dx = x - c, dy = y - c, dz = z - c;
                    const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
                    const float theta = std::atan2(dy, dx), phi = r > 0 ? std::acos(dz / r) : 0.0f;
                    if (r <= 70.0f + 6.0f * std::sin(5.0f * theta) * std::sin(4.0f * phi))
                        voxels[(static_cast<std::size_t>(z) * kSsN + y) * kSsN + x] = 200;
                }
        std::string bytes, message;
        const std::uint32_t header[17] = {};
        FormatVmr(voxels.data(), nullptr, kSsN, kSsN, kSsN, 1, 0, 1, header, bytes, message);
        const std::string file = SsFolder() + "phantom.vmr";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return file;
    }();
    return path;
}

using SsProgram = gybench::BenchProgram;

// The file's inode, or nothing when there is none. A run writes a file anew
// through a new file renamed over the old one, which therefore has another
// inode (the two exist together until the rename). The file is not removed
// before a run, so that each run replaces it as a user's repeated run would.
std::optional<ino_t> SsWritten(const std::string& file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? std::optional<ino_t>(st.st_ino) : std::nullopt;
}

// Runs a script file of the text through the program's script host. The
// file `last` is what the script writes at its end: a run that does not write
// it anew did not get to its end. A result file written twice by the script
// (created, then closed) may get the inode of its predecessor back: it is
// removed before each run (`removeFirst`).
void SsRunScript(benchmark::State& state, const std::string& name, const std::string& text, const std::string& last,
                 bool removeFirst = false)
{
    SsPhantom();
    SsProgram program;
    const std::string script = SsFolder() + name;
    std::ofstream(script, std::ios::binary | std::ios::trunc) << text;
    // One untimed run first: the process's first use of the windows, the
    // file cache and the allocator is not the route's cost.
    RunScriptLaunchedByProgram(script);
    program.CloseAll();
    WaitForRetiredScriptEngines();
    benchmark::IterationCount iteration = 0;
    for (auto _ : state) {
        if (removeFirst)
            std::filesystem::remove(last);
        const auto before = SsWritten(last);
        RunScriptLaunchedByProgram(script);
        program.CloseAll();
        if (++iteration == state.max_iterations)
            WaitForRetiredScriptEngines();
        const auto after = SsWritten(last);
        if (!after || after == before) {
            state.SkipWithError(("the script " + name + " did not get to its end").c_str());
            break;
        }
    }
}

void BM_SurfacePipelineFromJavaScript(benchmark::State& state)
{
    const std::string mesh = SsFolder() + "js.srf";
    SsRunScript(state, "pipeline.js",
                "var app = new ActiveXObject('Gyrolux.1');\n"
                "var doc = app.OpenDocument('" + SsPhantom() + "');\n"
                "doc.PrepareBoundaryReconstruction();\n"
                "doc.SwitchToSurfaceModule();\n"
                "doc.ReconstructBoundary();\n"
                "doc.MorphMesh(" + std::to_string(kSsIterations) + ", " + std::to_string(kSsIterations) +
                    ", 0.2, 0.3, 90, 1);\n"
                "doc.SaveMesh('" + mesh + "');\n",
                mesh);
}

void BM_SurfacePipelineFromVBScript(benchmark::State& state)
{
    const std::string mesh = SsFolder() + "vbs.srf";
    SsRunScript(state, "pipeline.vbs",
                "Option Explicit\n"
                "Dim app, doc\n"
                "Set app = CreateObject(\"Gyrolux.1\")\n"
                "Set doc = app.OpenDocument(\"" + SsPhantom() + "\")\n"
                "doc.PrepareBoundaryReconstruction\n"
                "doc.SwitchToSurfaceModule\n"
                "doc.ReconstructBoundary\n"
                "doc.MorphMesh " + std::to_string(kSsIterations) + ", " + std::to_string(kSsIterations) +
                    ", 0.2, 0.3, 90, 1\n"
                "doc.SaveMesh \"" + mesh + "\"\n",
                mesh);
}

// What a route costs besides the calls: the script host, the engine, the
// automation object and a result file (a text file written through
// Scripting.FileSystemObject, which makes it durable before it returns).
void BM_EmptyScriptJavaScript(benchmark::State& state)
{
    SsRunScript(state, "empty.js",
                "var app = new ActiveXObject('Gyrolux.1');\n"
                "var fso = new ActiveXObject('Scripting.FileSystemObject');\n"
                "fso.CreateTextFile('" + SsFolder() + "empty.js.done', true).Close();\n",
                SsFolder() + "empty.js.done", true);
}

void BM_EmptyScriptVBScript(benchmark::State& state)
{
    SsRunScript(state, "empty.vbs",
                "Option Explicit\n"
                "Dim app, fso\n"
                "Set app = CreateObject(\"Gyrolux.1\")\n"
                "Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                "fso.CreateTextFile(\"" + SsFolder() + "empty.vbs.done\", True).Close\n",
                SsFolder() + "empty.vbs.done", true);
}

void BM_SurfacePipelineDirect(benchmark::State& state)
{
    SsPhantom();
    SsProgram program;
    const std::string mesh = SsFolder() + "direct.srf";
    // The seconds of each step, summed over the iterations.
    double seconds[7] = {};
    const auto step = [&seconds](int k, auto&& f) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = f();
        seconds[k] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return ok;
    };
    // One untimed run first, as for the scripts.
    if (CGyroluxDoc* first = AsGyroluxDoc(program.Manager().OpenDocumentFile(SsPhantom())))
        if (PrepareSegmentationBoundary(*first, 100, 240, 3000000) && DocSwitchToSurfaceModule(*first) &&
            DocReconstructBoundary(*first, 400000))
            DocMorphMesh(*first, kSsIterations, kSsIterations, 0.2f, 0.3f, 90, 1) && DocSaveMesh(*first, mesh);
    program.CloseAll();
    for (auto _ : state) {
        // As for the scripts: the mesh is written anew by each run.
        const auto before = SsWritten(mesh);
        CGyroluxDoc* doc = nullptr;
        const bool ok =
            step(0, [&] { return (doc = AsGyroluxDoc(program.Manager().OpenDocumentFile(SsPhantom()))) != nullptr; }) &&
            step(1, [&] { return PrepareSegmentationBoundary(*doc, 100, 240, 3000000); }) &&
            step(2, [&] { return DocSwitchToSurfaceModule(*doc); }) &&
            step(3, [&] { return DocReconstructBoundary(*doc, 400000); }) &&
            step(4, [&] { return DocMorphMesh(*doc, kSsIterations, kSsIterations, 0.2f, 0.3f, 90, 1); }) &&
            step(5, [&] { return DocSaveMesh(*doc, mesh); });
        step(6, [&] {
            program.CloseAll();
            return true;
        });
        const auto after = ok ? SsWritten(mesh) : std::nullopt;
        if (!after || after == before) {
            state.SkipWithError("a step of the direct pipeline failed");
            break;
        }
    }
    const char* const names[7] = {"open_s", "prepare_s", "window_s", "reconstruct_s", "morph_s", "save_s", "close_s"};
    for (int k = 0; k < 7; ++k)
        state.counters[names[k]] = benchmark::Counter(seconds[k], benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_SurfacePipelineDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SurfacePipelineFromJavaScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SurfacePipelineFromVBScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EmptyScriptJavaScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_EmptyScriptVBScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace bench_scripted_surface_pipeline
