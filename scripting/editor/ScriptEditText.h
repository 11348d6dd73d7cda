#pragma once
// A script file's bytes as the edit control's text and back. A file that is
// valid UTF-8 (with or without a byte-order mark) is read as UTF-8; any other
// file is read as Latin-1, one character per byte, so that it is written back
// byte for byte where it was not edited. Line ends are kept as the file had
// them: CR LF when its first line end is CR LF, otherwise LF.

#include <string>
#include <string_view>

enum class ScriptTextEncoding { Utf8, Utf8Bom, Latin1 };

struct ScriptFileText {
    std::u16string text;  // lines end in '\n'
    ScriptTextEncoding encoding = ScriptTextEncoding::Utf8;
    bool crlf = false;
};

ScriptFileText ScriptTextFromBytes(std::string_view bytes);

// The bytes of the text in the file's encoding and line ends. A Latin-1 file
// whose text now holds characters beyond Latin-1 is written as UTF-8 (with
// encoding changed to Utf8) so that nothing typed is lost.
std::string ScriptBytesFromText(std::u16string_view text, ScriptTextEncoding& encoding, bool crlf);
