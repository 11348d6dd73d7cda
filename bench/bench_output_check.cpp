// The check of a step that writes a new project beside a run: its header
// and each of its slice files against the run's files (the header, the
// slice files, the protocol), as every preprocessing step makes it before
// anything is written; runs of 30, 60 and 120 slices. The files are told
// apart by one stat per path: 1 ms for 60 slices, 2 ms for 120 here, where
// one stat per path of every pair took 10 ms and 38 ms, and resolving the
// links of both paths of every pair 91 ms and 370 ms.

#include "BenchFiles.h"
#include "platform/FileIdentity.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

namespace bench_output_check {

namespace {

void BM_NewRunOutputsAgainstTheRunsFiles(benchmark::State& state)
{
    const int slices = static_cast<int>(state.range(0));
    const gybench::BenchFolder folder("gy-bench-output-check");
    const std::string dir = folder.Folder();
    std::vector<InputFile> inputs = {{"functional project", dir + "run.fmr"}};
    for (int z = 1; z <= slices; ++z)
        inputs.push_back({"slice file", dir + "run-S" + std::to_string(z) + ".stc"});
    inputs.push_back({"stimulation protocol", dir + "run.prt"});
    for (const InputFile& in : inputs)
        std::ofstream(in.path) << "x";
    std::vector<std::string> outputs = {dir + "new.fmr"};
    for (int z = 1; z <= slices; ++z)
        outputs.push_back(dir + "new-S" + std::to_string(z) + ".stc");
    for (auto _ : state) {
        if (!OutputsOverInputMessage(outputs, inputs, "the preprocessing step").empty()) {
            state.SkipWithError("a new file was taken for one of the run's");
            break;
        }
    }
}

}  // namespace

BENCHMARK(BM_NewRunOutputsAgainstTheRunsFiles)->Arg(30)->Arg(60)->Arg(120)->Unit(benchmark::kMillisecond);

}  // namespace bench_output_check
