// Texts and arrays built piece by piece in VBScript, 10,000 to 100,000
// pieces, beside the same appends in plain C++. Each way a script commonly
// grows a text or an array is one row of the table (BM_VbsGrowing/<way>/<n>):
// the time per piece stays flat from 10,000 to 100,000 pieces when the
// growth is amortised linear. A copy of the whole text per operator, per
// argument or per assignment, and a copy of the whole array per ReDim
// Preserve, made these loops quadratic (s = s & i & "," took 1.3 s for
// 10,000 pieces and 40 s for 40,000 before it appended in place).
//
// Run alone (this program, the fuzz target) the quadratic loops were 10 to 60
// times slower again than in the program, with no hook or step check in the
// way: in a fresh process the allocator gives the top of its heap back to
// the system when a large block is freed and serves the next, larger copy
// with fresh pages, so every copy of the whole text or array paid a page
// fault per 4 KiB; the program had raised those thresholds earlier (freeing
// large buffers at its start) and reused the memory. Run with
// MALLOC_TRIM_THRESHOLD_=1073741824 MALLOC_MMAP_THRESHOLD_=268435456 to see
// the loops as the program runs them. Growth in place pays that only for the
// few doublings of the storage.
#include "scripting/languages/VbsInterpreter.h"
#include "scripting/languages/VbsParser.h"

#include <benchmark/benchmark.h>

#include <string>

namespace bench_vbs_strings {

namespace {

// Compiles the text once and runs it per iteration; the script raises an
// error when its result is not the expected one.
void RunVbs(benchmark::State& state, const std::string& text)
{
    VbsProgram program;
    VbsSyntaxError syntax;
    if (!VbsCompile(text, program, syntax)) {
        state.SkipWithError(syntax.description.c_str());
        return;
    }
    for (auto _ : state) {
        CVbsInterpreter interpreter{VbsHostServices{}};
        CVbsError error;
        if (!interpreter.Run(program, error)) {
            state.SkipWithError(error.description.c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The text "1,2,3,...,n," built one number and one comma at a time; the
// script checks its end.
void BM_VbsStringBuilding(benchmark::State& state)
{
    const std::string pieces = std::to_string(state.range(0));
    RunVbs(state, "s = \"\"\n"
                  "For i = 1 To " + pieces + "\n"
                  "    s = s & i & \",\"\n"
                  "Next\n"
                  "If Right(s, " + std::to_string(pieces.size() + 1) + ") <> \"" + pieces +
                      ",\" Then Err.Raise 5\n");
}
BENCHMARK(BM_VbsStringBuilding)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The ways of growing, N standing for the number of pieces. Each script
// checks what it built.
enum VbsGrowing { kPlus, kElement, kFunction, kLength, kMid, kMidUtf8, kReDim };

std::string VbsGrowingScript(VbsGrowing way, const std::string& n)
{
    // The end of "1,2,...,N,".
    const std::string checkEnd = "If Right(s, " + std::to_string(n.size() + 1) + ") <> \"" + n +
                                 ",\" Then Err.Raise 5\n";
    switch (way) {
    case kPlus:
        return "s = \"\"\nFor i = 1 To " + n + "\n    s = s + CStr(i) + \",\"\nNext\n" + checkEnd;
    case kElement:
        return "Dim a(0)\na(0) = \"\"\nFor i = 1 To " + n + "\n    a(0) = a(0) & i & \",\"\nNext\ns = a(0)\n" +
               checkEnd;
    case kFunction:
        return "Function Piece(k)\n    Piece = k & \",\"\nEnd Function\n"
               "s = \"\"\nFor i = 1 To " + n + "\n    s = s & Piece(i)\nNext\n" + checkEnd;
    case kLength:
        return "s = \"\"\nFor i = 1 To " + n + "\n    s = s & i & \",\"\n    m = Len(s)\nNext\n"
               "If m <> Len(s) Then Err.Raise 5\n" + checkEnd;
    case kMid:
    case kMidUtf8: {
        // N characters, half of them commas, read one at a time.
        const std::string letter = way == kMid ? "a" : "\xc3\xbc";
        return "s = String(" + n + " / 2, \"" + letter + "\") & String(" + n + " / 2, \",\")\n"
               "c = 0\nFor k = 1 To Len(s)\n    If Mid(s, k, 1) = \",\" Then c = c + 1\nNext\n"
               "If c <> " + n + " / 2 Then Err.Raise 5\n";
    }
    case kReDim:
        return "ReDim a(0)\nFor i = 1 To " + n + "\n    ReDim Preserve a(i)\n    a(i) = i\nNext\n"
               "If UBound(a) <> " + n + " Or a(" + n + ") <> " + n + " Then Err.Raise 5\n";
    }
    return std::string();
}

void BM_VbsGrowing(benchmark::State& state, VbsGrowing way)
{
    RunVbs(state, VbsGrowingScript(way, std::to_string(state.range(0))));
}
#define GY_VBS_GROWING(name, way) \
    BENCHMARK_CAPTURE(BM_VbsGrowing, name, way)->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond)
GY_VBS_GROWING(plus, kPlus);
GY_VBS_GROWING(element, kElement);
GY_VBS_GROWING(function, kFunction);
GY_VBS_GROWING(length, kLength);
GY_VBS_GROWING(mid, kMid);
GY_VBS_GROWING(mid_utf8, kMidUtf8);
GY_VBS_GROWING(redim_preserve, kReDim);
#undef GY_VBS_GROWING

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
BENCHMARK(BM_CppStringBuilding)->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_vbs_strings
