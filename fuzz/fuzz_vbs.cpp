// The VBScript compiler and the two formatters on any text: a text the
// compiler refuses has a message and a place inside the text; the formatters
// give every unit a known class. Nothing runs (a script may loop for ever by
// design).
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "scripting/languages/JScriptFormater.h"
#include "scripting/languages/VBScriptFormater.h"
#include "scripting/languages/VbsParser.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

void FuzzVbsFormater(CHHFormater& f, const std::u16string& units)
{
    const int n = static_cast<int>(units.size());
    std::vector<std::uint16_t> classes(units.size(), 0xFFFF);
    f.Tokenize(units.data(), n, classes.data());
    const std::uint16_t known = kFormatKeyword | kFormatComment | kFormatOperator | kFormatNumber | kFormatString |
                                kFormatConstant | kFormatFunction;
    for (std::uint16_t c : classes)
        GYFUZZ_CHECK((c & ~known) == 0);
    std::vector<FormaterCommentMarker> markers;
    f.FindCommentMarkers(units.data(), n, markers);
    for (const FormaterCommentMarker& m : markers)
        GYFUZZ_CHECK(m.position >= 0 && m.position + m.length <= n);
    std::fill(classes.begin(), classes.end(), 0);
    f.ClassifyWords(units.data(), n, classes.data());
    FormaterReference r;
    const std::u16string line = units.substr(0, std::min<std::size_t>(units.size(), 200));
    for (int column : {0, static_cast<int>(line.size()) / 2, static_cast<int>(line.size())})
        f.ParseReference(line, column, r);
}

} // namespace

GY_FUZZ_TARGET(fuzz_vbs)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    VbsProgram program;
    VbsSyntaxError error;
    if (VbsCompile(text, program, error)) {
        gyfuzz::Note("vbs compiled");
    } else {
        gyfuzz::Note("vbs refused");
        GYFUZZ_CHECK(!error.description.empty());
        const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n'));
        GYFUZZ_CHECK(error.line >= 0 && error.line <= lines + 1 && error.column >= 0);
    }
    const std::u16string units = FormaterUtf16(text);
    CHHVBScriptFormater vbs;
    FuzzVbsFormater(vbs, units);
    CHHJScriptFormater js;
    FuzzVbsFormater(js, units);
    return 0;
}
