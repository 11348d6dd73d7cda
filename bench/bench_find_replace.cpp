// Mark All of a frequent word ("doc", any case) in a 5,000-line VBScript
// script (the formatter tests' sample repeated line by line): the whole
// command on the script edit control (its text taken, every match found, the
// lines bookmarked), the search alone, and beside them Python's re.finditer
// with re.IGNORECASE over the same text in the same run (the best of seven).
// Runs on the offscreen platform; drawing is not included.

#include "BenchFiles.h"

#include "scripting/editor/FindReplace.h"
#include "scripting/editor/FindReplaceSearch.h"
#include "scripting/editor/ScriptEdit.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

namespace bench_find_replace {

namespace {

constexpr int kFindBenchLines = 5000;

QString FindBenchText()
{
    std::ifstream in(std::string(GY_SOURCE_DIR) + "/tests/data/lexing/sample.vbs", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const QStringList lines = QString::fromStdString(s.str()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString text;
    for (int i = 0; i < kFindBenchLines; ++i)
        text += lines[i % lines.size()] + QLatin1Char('\n');
    return text;
}

void BM_MarkAllControl(benchmark::State& state)
{
    CHHScriptEdit edit;
    edit.Initialize(true);
    edit.SetText(FindBenchText());
    CHHFindReplace* finder = AttachFindReplace(edit);
    CHHFindData data;
    data.findText = QStringLiteral("doc");
    for (auto _ : state) {
        state.PauseTiming();
        edit.ClearBookmarks();
        state.ResumeTiming();
        finder->RunFindDialogResult(IDC_FIND_MARK_ALL, data);
    }
    state.counters["lines"] = static_cast<double>(edit.LineMarks().Records().size());
}

void BM_MarkAllSearch(benchmark::State& state)
{
    const std::u16string text = FindBenchText().toStdU16String();
    std::size_t lines = 0;
    for (auto _ : state) {
        const FindReplaceLines found = FindReplaceMatchLines(text, u"doc", false, false);
        lines = found.lines.size();
        benchmark::DoNotOptimize(found.lines.data());
    }
    state.counters["lines"] = static_cast<double>(lines);
}

void BM_MarkAllPythonFinditer(benchmark::State& state)
{
    static const char* script = R"(
import re, sys, time
with open(sys.argv[1], encoding="utf-8") as f:
    lines = [l for l in f.read().split("\n") if l]
text = "".join(lines[i % len(lines)] + "\n" for i in range(int(sys.argv[2])))
best = float("inf")
count = 0
for _ in range(7):
    t0 = time.perf_counter()
    count = sum(1 for _ in re.finditer("doc", text, re.IGNORECASE))
    best = min(best, time.perf_counter() - t0)
print(best, count)
)";
    const std::string sample = std::string(GY_SOURCE_DIR) + "/tests/data/lexing/sample.vbs";
    double seconds = -1.0, matches = 0.0;
    for (auto _ : state) {
        if (!gybench::PythonNumbers(script, {sample, std::to_string(kFindBenchLines)}, seconds, matches)) {
            state.SkipWithError("no python3");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

}  // namespace

BENCHMARK(BM_MarkAllControl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MarkAllSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MarkAllPythonFinditer)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

} // namespace bench_find_replace
