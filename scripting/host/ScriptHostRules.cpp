#include "scripting/host/ScriptHostRules.h"

#include "platform/AsciiCase.h"
#include "platform/StepLimits.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

bool HostEndsWith(const std::string& s, const char* tail)
{
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Length of the valid UTF-8 sequence starting at i, or 0 when it is not one.
std::size_t HostUtf8SequenceLength(const std::string& s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80)
        return 1;
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07u;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

std::string ScriptLanguageForFile(const std::string& path)
{
    if (HostEndsWith(path, "vbs") || HostEndsWith(path, "VBS"))
        return "VBScript";
    if (HostEndsWith(path, "js") || HostEndsWith(path, "JS"))
        return "JScript";
    if (HostEndsWith(path, "pl") || HostEndsWith(path, "PL"))
        return "PerlScript";
    return "";
}

ScriptReadStatus ReadScriptBytes(const std::string& path, std::string& bytes, int* systemError)
{
    bytes.clear();
    int unused = 0;
    int& error = systemError ? *systemError : unused;
    error = 0;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
        return ScriptReadStatus::Missing;
    if (std::filesystem::is_directory(status)) {
        error = EISDIR;
        return ScriptReadStatus::CannotOpen;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = errno;
        return ScriptReadStatus::CannotOpen;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = errno;
        return ScriptReadStatus::ReadFailed;
    }
    return bytes.empty() ? ScriptReadStatus::Empty : ScriptReadStatus::Ok;
}

std::string ScriptReadMessage(ScriptReadStatus status, const std::string& path)
{
    const std::string head = "[CActiveScriptEngine::ReadScriptFile(\"" + path + "\")] ";
    switch (status) {
    case ScriptReadStatus::Missing: return head + "file does not exist";
    case ScriptReadStatus::CannotOpen: return head + "could not open file";
    case ScriptReadStatus::ReadFailed:
    case ScriptReadStatus::Empty: return head + "read failed";
    case ScriptReadStatus::Ok: break;
    }
    return "";
}

std::string ScriptReadReason(ScriptReadStatus status, int systemError)
{
    const std::string why = systemError != 0 ? ": " + SystemErrorText(systemError) : std::string();
    switch (status) {
    case ScriptReadStatus::Missing: return "the script file does not exist";
    case ScriptReadStatus::CannotOpen: return "the script file can not be opened" + why;
    case ScriptReadStatus::ReadFailed: return "the script file can not be read" + why;
    case ScriptReadStatus::Empty: return "the script file is empty";
    case ScriptReadStatus::Ok: break;
    }
    return "";
}

std::string ScriptBytesToUtf8(const std::string& bytes)
{
    std::size_t start = 0;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        start = 3;
    bool valid = true;
    for (std::size_t i = start; i < bytes.size();) {
        const std::size_t n = HostUtf8SequenceLength(bytes, i);
        if (n == 0) {
            valid = false;
            break;
        }
        i += n;
    }
    if (valid)
        return bytes.substr(start);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string CreateInstanceFailedStep(const std::string& language, int hr)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return "CreateInstance(\"" + language + "\") failed, hr=" + code;
}

std::string ScriptErrorBoxText(const std::string& sourceLine, int sourceContext, int line, int charPosition,
                               const std::string& description)
{
    return "[CActiveScriptSite::OnScriptError()]\nbstrSourceLine=\"" + sourceLine +
           "\", dwSourceContext=" + std::to_string(sourceContext) + ", ulLineNumber=" + std::to_string(line + 1) +
           ", ichCharPosition=" + std::to_string(charPosition + 1) +
           (description.empty() ? std::string() : "\n\n" + description) + "\n\nTry locating the error in script...";
}

std::string ScriptSourceLine(const std::string& text, int line)
{
    if (line < 0)
        return "";
    std::size_t begin = 0;
    for (int i = 0; i < line; ++i) {
        const std::size_t nl = text.find('\n', begin);
        if (nl == std::string::npos)
            return "";
        begin = nl + 1;
    }
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos)
        end = text.size();
    if (end > begin && text[end - 1] == '\r')
        --end;
    return text.substr(begin, end - begin);
}

std::vector<std::string> ListScriptFiles(const std::string& folder)
{
    std::vector<std::string> groups[3];
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        const std::string name = it->path().filename().string();
        if (gy::AsciiEndsWithNoCase(name, ".vbs"))
            groups[0].push_back(name);
        else if (gy::AsciiEndsWithNoCase(name, ".js"))
            groups[1].push_back(name);
        else if (gy::AsciiEndsWithNoCase(name, ".pl"))
            groups[2].push_back(name);
    }
    std::vector<std::string> out;
    for (auto& g : groups)
        out.insert(out.end(), g.begin(), g.end());
    return out;
}

bool ScriptListLess(const std::string& a, const std::string& b)
{
    const std::string la = gy::AsciiLower(a), lb = gy::AsciiLower(b);
    if (la != lb)
        return la < lb;
    return a < b;
}
