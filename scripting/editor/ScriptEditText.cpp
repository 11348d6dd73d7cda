/*
 * Converts file bytes to UTF-16 text with LF line ends and back. Reading picks the encoding by
 * testing the whole input, decodes it, notes the style of the first line end and then folds the
 * breaks. Writing expands the breaks before it encodes and may change the caller's encoding.
 */
#include "scripting/editor/ScriptEditText.h"

#include "scripting/languages/Formater.h"
#include "scripting/languages/Utf8Text.h"

namespace {

bool IsValidScriptUtf8(std::string_view bytes)
{
    // Strict: every sequence must be the shortest form of its code point.
    std::string again;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t before = i;
        // Decoding moves i past the sequence. An overlong form such as C0 AF does not come back as
        // the same bytes, so the input counts as invalid.
        const char32_t cp = Utf8DecodeAt(bytes, i);
        again.clear();
        Utf8Append(again, cp);
        if (bytes.compare(before, i - before, again) != 0)
            return false;
    }
    return true;
}

} // namespace

ScriptFileText ScriptTextFromBytes(std::string_view bytes)
{
    ScriptFileText out;
    if (IsValidScriptUtf8(bytes)) {
        out.encoding = ScriptTextEncoding::Utf8;
        if (bytes.starts_with("\xEF\xBB\xBF")) {
            out.encoding = ScriptTextEncoding::Utf8Bom;
            bytes.remove_prefix(3);
        }
        out.text = FormaterUtf16(bytes);
    } else {
        out.encoding = ScriptTextEncoding::Latin1;
        out.text.reserve(bytes.size());
        for (char c : bytes)
            out.text += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    const std::size_t firstBreak = out.text.find_first_of(u"\r\n");
    // This has to run before the folding below, which removes every CR. In "a\rb\r\n" the first
    // break is a lone CR, so crlf is false.
    out.crlf = firstBreak != std::u16string::npos && out.text[firstBreak] == u'\r' &&
               firstBreak + 1 < out.text.size() && out.text[firstBreak + 1] == u'\n';
    // CR LF and lone CR become LF.
    std::u16string lf;
    lf.reserve(out.text.size());
    for (std::size_t i = 0; i < out.text.size(); ++i) {
        if (out.text[i] == u'\r') {
            lf += u'\n';
            if (i + 1 < out.text.size() && out.text[i + 1] == u'\n')
                ++i;
        } else {
            lf += out.text[i];
        }
    }
    out.text = std::move(lf);
    return out;
}

std::string ScriptBytesFromText(std::u16string_view text, ScriptTextEncoding& encoding, bool crlf)
{
    std::u16string lines;
    lines.reserve(text.size());
    for (char16_t c : text) {
        if (c == u'\n' && crlf)
            lines += u'\r';
        lines += c;
    }
    if (encoding == ScriptTextEncoding::Latin1) {
        std::string out(lines.size(), '\0');
        bool fits = true;
        // The loop stops at the first character above 0xFF; the partly filled result is then
        // dropped and the whole text goes out as UTF-8.
        for (std::size_t i = 0; i < lines.size() && fits; ++i) {
            fits = lines[i] < 0x100;
            out[i] = static_cast<char>(lines[i]);
        }
        if (fits)
            return out;
        encoding = ScriptTextEncoding::Utf8;
    }
    std::string out = FormaterUtf8(lines);
    if (encoding == ScriptTextEncoding::Utf8Bom)
        out.insert(0, "\xEF\xBB\xBF");
    return out;
}
