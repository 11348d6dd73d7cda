// Script files as the edit control's text: UTF-8 with and without a
// byte-order mark, Latin-1 for anything that is not UTF-8 (written back byte
// for byte), the file's line ends, and bad bytes.
#include "scripting/editor/ScriptEditText.h"

#include <gtest/gtest.h>

#include <string>

TEST(ScriptEditText, RoundTripsByteForByte)
{
    const std::string files[] = {
        "Dim x\r\nx = \"caf\xC3\xA9\"\r\n",           // UTF-8, CR LF
        "\xEF\xBB\xBFMsgBox \"\xE2\x82\xAC\"\n",     // UTF-8 with a byte-order mark
        "' Gr\xFC\xDF" "e\nMsgBox \"\xE9t\xE9\"\n",  // Latin-1
        "x = \"\xC3\"\r\n\x80\x81\xFF",              // a cut sequence: Latin-1
        "",
        "no line end",
        "emoji \xF0\x9F\x98\x80\n",
    };
    for (const std::string& bytes : files) {
        ScriptFileText t = ScriptTextFromBytes(bytes);
        EXPECT_EQ(t.text.find(u'\r'), std::u16string::npos);
        ScriptTextEncoding encoding = t.encoding;
        EXPECT_EQ(ScriptBytesFromText(t.text, encoding, t.crlf), bytes);
        EXPECT_EQ(encoding, t.encoding);
    }
}

TEST(ScriptEditText, LatinOneFilesKeepTheirBytesWhereNotEdited)
{
    const std::string bytes = "a\xE9\nb\xFF\n";
    ScriptFileText t = ScriptTextFromBytes(bytes);
    ASSERT_EQ(t.encoding, ScriptTextEncoding::Latin1);
    EXPECT_EQ(t.text, u"a\u00E9\nb\u00FF\n");
    t.text += u"c\n";
    ScriptTextEncoding encoding = t.encoding;
    EXPECT_EQ(ScriptBytesFromText(t.text, encoding, t.crlf), bytes + "c\n");
    // A character beyond Latin-1: the file becomes UTF-8 rather than losing it.
    t.text += u"\u20AC";
    encoding = t.encoding;
    EXPECT_EQ(ScriptBytesFromText(t.text, encoding, false), "a\xC3\xA9\nb\xC3\xBF\nc\n\xE2\x82\xAC");
    EXPECT_EQ(encoding, ScriptTextEncoding::Utf8);
}

TEST(ScriptEditText, LineEnds)
{
    EXPECT_TRUE(ScriptTextFromBytes("a\r\nb\nc").crlf);
    EXPECT_FALSE(ScriptTextFromBytes("a\nb\r\nc").crlf);
    EXPECT_EQ(ScriptTextFromBytes("a\rb\r\nc\n").text, u"a\nb\nc\n");
    ScriptTextEncoding encoding = ScriptTextEncoding::Utf8;
    EXPECT_EQ(ScriptBytesFromText(u"a\nb", encoding, true), "a\r\nb");
}

TEST(ScriptEditText, BadBytesGiveTextAndNoCrash)
{
    const std::string bad[] = {std::string("\0\0\0", 3), "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                               "\xEF\xBB", "\xFF\xFE" "a\0b", std::string(1 << 16, '\x80')};
    for (const std::string& bytes : bad) {
        const ScriptFileText t = ScriptTextFromBytes(bytes);
        ScriptTextEncoding encoding = t.encoding;
        EXPECT_EQ(ScriptBytesFromText(t.text, encoding, t.crlf), bytes);
    }
}
