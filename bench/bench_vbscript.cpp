// The VBScript interpreter and the language formatters. bench/vbscript_reference.py
// runs these benchmarks and Pygments in one run and prints the times side by side.
//
// Loop: 10^6 iterations of arithmetic, a string concatenation and a member
// call (Documents.Count of the application object) in VBScript, beside the
// same program in JavaScript on the host's QJSEngine (the goal: at most 3
// times slower); and the same loops with a constant for the member call. Formatters: the scan of a 5,000-line script (the sample
// scripts of the formatter tests repeated) by each formatter (the goal: at
// least 10 times faster than Pygments' lexers of the languages).
#include "app/DocManagerEx.h"
#include "app/DocTemplate.h"
#include "document/DocumentHooks.h"
#include "scripting/automation/AutomationObjects.h"
#include "scripting/host/ScriptBinding.h"
#include "scripting/languages/JScriptFormater.h"
#include "scripting/languages/VBScriptFormater.h"
#include "scripting/languages/VbsInterpreter.h"
#include "scripting/languages/VbsObjects.h"
#include "scripting/languages/VbsParser.h"

#include <QJSEngine>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace bench_vbscript {

namespace {

constexpr int kVbsBenchIterations = 1000000;

// Two open documents without windows.
void VbsBenchDocuments()
{
    static CDocManagerEx* manager = [] {
        RegisterDocument();
        auto* m = new CDocManagerEx;
        auto* t = new CMultiDocTemplate(127, "Gyrolux\nGyrolux\nGyrolux\n\n.bmp\nGyrolux.Document\nGyrolux Document");
        m->AddDocTemplate(t);
        for (int i = 0; i < 2; ++i)
            t->AddDocument(t->CreateNewDocument());
        return m;
    }();
    (void)manager;
}

void BM_VbsLoop(benchmark::State& state)
{
    VbsBenchDocuments();
    const std::string text = "Set docs = CreateObject(\"Gyrolux.1\").Documents\n"
                             "total = 0\n"
                             "For i = 1 To " +
                             std::to_string(kVbsBenchIterations) +
                             "\n"
                             "    total = total + (i Mod 7) * 2.5\n"
                             "    t = \"item \" & i\n"
                             "    total = total + " +
                             (state.range(0) ? "docs.Count" : "2") +
                             "\n"
                             "Next\n"
                             "If total <> 9499995 Or t <> \"item 1000000\" Then Err.Raise 5\n";
    VbsProgram program;
    VbsSyntaxError syntax;
    if (!VbsCompile(text, program, syntax)) {
        state.SkipWithError(syntax.description.c_str());
        return;
    }
    for (auto _ : state) {
        VbsHostServices host;
        host.createObject = [](const std::string& progId) {
            return VbsCreateObject(progId, [] { return std::make_shared<CApplicationAutomation>(); });
        };
        CVbsInterpreter interpreter(std::move(host));
        CVbsError error;
        if (!interpreter.Run(program, error))
            state.SkipWithError(error.description.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kVbsBenchIterations);
}
// Argument 1: with the member call; 0: the constant 2 in its place.
BENCHMARK(BM_VbsLoop)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_JsLoop(benchmark::State& state)
{
    VbsBenchDocuments();
    QJSEngine engine;
    CScriptBinding binding(engine);
    binding.InstallJScriptGlobals();
    // In a function, so that its variables are locals (faster than globals).
    const QString text = QStringLiteral("(function () {\n"
                                        "var docs = new ActiveXObject('Gyrolux.1').Documents;\n"
                                        "var total = 0, t;\n"
                                        "for (var i = 1; i <= %1; ++i) {\n"
                                        "    total = total + (i % 7) * 2.5;\n"
                                        "    t = 'item ' + i;\n"
                                        "    total = total + %2;\n"
                                        "}\n"
                                        "if (total != 9499995 || t != 'item 1000000') throw 5;\n"
                                        "})();\n")
                             .arg(kVbsBenchIterations)
                             .arg(state.range(0) ? QStringLiteral("docs.Count") : QStringLiteral("2"));
    for (auto _ : state) {
        const QJSValue r = engine.evaluate(text);
        if (r.isError())
            state.SkipWithError(r.toString().toStdString().c_str());
    }
    state.SetItemsProcessed(state.iterations() * kVbsBenchIterations);
}
BENCHMARK(BM_JsLoop)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The sample script of the language repeated to 5,000 lines, with carriage
// returns for line ends as the editor has them.
std::u16string VbsBenchScript(const char* name)
{
    std::ifstream in(std::string(GY_SOURCE_DIR) + "/tests/data/lexing/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string sample = s.str();
    std::string text;
    int lines = 0;
    std::size_t p = 0;
    while (lines < 5000 && !sample.empty()) {
        const std::size_t nl = sample.find('\n', p);
        text += sample.substr(p, nl - p) + "\r";
        ++lines;
        p = nl + 1 >= sample.size() ? 0 : nl + 1;
    }
    return FormaterUtf16(text);
}

void BenchFormater(benchmark::State& state, CHHFormater& f, const char* sample)
{
    const std::u16string text = VbsBenchScript(sample);
    if (text.empty()) {
        state.SkipWithError("no sample script");
        return;
    }
    std::vector<std::uint16_t> classes(text.size());
    for (auto _ : state) {
        f.Tokenize(text.data(), static_cast<int>(text.size()), classes.data());
        benchmark::DoNotOptimize(classes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_FormaterVBScript5000Lines(benchmark::State& state)
{
    CHHVBScriptFormater f;
    BenchFormater(state, f, "sample.vbs");
}
BENCHMARK(BM_FormaterVBScript5000Lines)->Unit(benchmark::kMillisecond);

void BM_FormaterJScript5000Lines(benchmark::State& state)
{
    CHHJScriptFormater f;
    BenchFormater(state, f, "sample.js");
}
BENCHMARK(BM_FormaterJScript5000Lines)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace bench_vbscript
