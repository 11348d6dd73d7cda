// Script files as the edit control reads them: any bytes give a text that is
// written back byte for byte, and the control's line-by-line colouring of
// that text (each line starting in the block-comment state the previous one
// left) equals the formatter's scan of the whole text, in both languages.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "scripting/editor/ScriptEditRules.h"
#include "scripting/editor/ScriptEditText.h"
#include "scripting/languages/JScriptFormater.h"
#include "scripting/languages/VBScriptFormater.h"

#include <string>
#include <vector>

namespace {

void FuzzScriptEditLines(CHHFormater& f, const std::u16string& text)
{
    const std::vector<std::uint16_t> whole = ClassifyScriptText(f, text);
    const std::vector<std::uint16_t> lines = ClassifyScriptTextByLines(f, text);
    for (std::size_t i = 0; i < text.size(); ++i)
        GYFUZZ_CHECK(text[i] == u'\n' || lines[i] == whole[i]);
}

} // namespace

GY_FUZZ_TARGET(fuzz_script_edit)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const ScriptFileText file = ScriptTextFromBytes(bytes);
    gyfuzz::Note(file.encoding == ScriptTextEncoding::Latin1 ? "latin-1" : "utf-8");
    GYFUZZ_CHECK(file.text.find(u'\r') == std::u16string::npos);
    // A file whose line ends are all LF or all CR LF comes back byte for byte.
    std::size_t cr = 0, lf = 0, pairs = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        cr += bytes[i] == '\r';
        lf += bytes[i] == '\n';
        pairs += bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
    }
    if (cr == 0 || (cr == pairs && lf == pairs)) {
        GYFUZZ_CHECK(file.crlf == (cr > 0));
        ScriptTextEncoding encoding = file.encoding;
        GYFUZZ_CHECK(ScriptBytesFromText(file.text, encoding, file.crlf) == bytes);
        GYFUZZ_CHECK(encoding == file.encoding);
    }
    CHHJScriptFormater js;
    FuzzScriptEditLines(js, file.text);
    CHHVBScriptFormater vbs;
    FuzzScriptEditLines(vbs, file.text);
    return 0;
}
