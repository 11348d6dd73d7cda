// A text built piece by piece in VBScript (s = s & i & ","), 10,000 to 40,000
// pieces, beside the same appends in plain C++. The goal: 40,000 appends
// within 100 ms. A copy of the whole text per & and per assignment made the
// loop quadratic (1.3 s for 10,000 pieces, 40 s for 40,000).
#include "scripting/languages/VbsInterpreter.h"
#include "scripting/languages/VbsParser.h"

#include <benchmark/benchmark.h>

#include <string>

namespace bench_vbs_strings {

namespace {

// The text "1,2,3,...,n," built one number and one comma at a time; the
// script checks its end.
void BM_VbsStringBuilding(benchmark::State& state)
{
    const std::string pieces = std::to_string(state.range(0));
    const std::string text = "s = \"\"\n"
                             "For i = 1 To " + pieces + "\n"
                             "    s = s & i & \",\"\n"
                             "Next\n"
                             "If Right(s, " + std::to_string(pieces.size() + 1) + ") <> \"" + pieces +
                             ",\" Then Err.Raise 5\n";
    VbsProgram program;
    VbsSyntaxError syntax;
    if (!VbsCompile(text, program, syntax)) {
        state.SkipWithError(syntax.description.c_str());
        return;
    }
    for (auto _ : state) {
        CVbsInterpreter interpreter{VbsHostServices{}};
        CVbsError error;
        if (!interpreter.Run(program, error))
            state.SkipWithError(error.description.c_str());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VbsStringBuilding)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The same text in plain C++.
void BM_CppStringBuilding(benchmark::State& state)
{
    for (auto _ : state) {
        std::string s;
        for (long i = 1; i <= state.range(0); ++i) {
            s += std::to_string(i);
            s += ",";
        }
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CppStringBuilding)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_vbs_strings
