#include "scripting/host/ScriptTextFiles.h"

#include "app/core/ReferencedFile.h"
#include "platform/ReplacingFile.h"
#include "scripting/host/ScriptHostRules.h"

#include <filesystem>
#include <system_error>

namespace {

// The numbers of the script runtime's file errors.
constexpr std::int32_t kFsoErrInvalidCall = static_cast<std::int32_t>(0x800A0005u);      // 5
constexpr std::int32_t kFsoErrOutOfMemory = static_cast<std::int32_t>(0x800A0007u);      // 7
constexpr std::int32_t kFsoErrFileNotFound = static_cast<std::int32_t>(0x800A0035u);     // 53
constexpr std::int32_t kFsoErrBadFileMode = static_cast<std::int32_t>(0x800A0036u);      // 54
constexpr std::int32_t kFsoErrFileExists = static_cast<std::int32_t>(0x800A003Au);       // 58
constexpr std::int32_t kFsoErrPastEnd = static_cast<std::int32_t>(0x800A003Eu);          // 62
constexpr std::int32_t kFsoErrPermissionDenied = static_cast<std::int32_t>(0x800A0046u); // 70
constexpr std::int32_t kFsoErrPathNotFound = static_cast<std::int32_t>(0x800A004Cu);     // 76

constexpr int kFsoForReading = 1;
constexpr int kFsoForWriting = 2;
constexpr int kFsoForAppending = 8;

void FsoFail(ScriptFileError& error, std::int32_t code, std::string message)
{
    error.code = code;
    error.message = std::move(message);
}

} // namespace

CScriptTextFiles::~CScriptTextFiles()
{
    for (auto& [handle, stream] : m_streams)
        if (stream.writing)
            Save(stream, nullptr);
}

bool CScriptTextFiles::Save(Stream& s, ScriptFileError* error)
{
    std::string why;
    if (!s.text.empty()) {
        if (WriteFileReplacing(s.path, s.text, why))
            return true;
    } else {
        // An empty file (a stream just opened for writing, or closed with
        // nothing written) has no contents to keep through a crash: it is
        // put in place without waiting for the disk. A script that creates a
        // file, writes and closes it waits for the disk once, at the close.
        ReplacingFileWriter writer;
        if (!writer.Open(s.path))
            why = "can not create a file in the folder of " + s.path;
        else if (writer.Commit())
            return true;
        else
            why = "can not replace " + s.path;
    }
    if (error)
        FsoFail(*error, kFsoErrPermissionDenied, "Permission denied: " + s.path + ": " + why);
    return false;
}

int CScriptTextFiles::CreateTextFile(const std::string& p, bool overwrite, ScriptFileError& error)
{
    std::error_code ec;
    if (p.empty()) {
        FsoFail(error, kFsoErrInvalidCall, "Invalid procedure call or argument");
        return 0;
    }
    const std::filesystem::path parent = std::filesystem::absolute(p, ec).parent_path();
    if (!std::filesystem::is_directory(parent, ec)) {
        FsoFail(error, kFsoErrPathNotFound, "Path not found: " + p);
        return 0;
    }
    if (!overwrite && std::filesystem::exists(p, ec)) {
        FsoFail(error, kFsoErrFileExists, "File already exists: " + p);
        return 0;
    }
    Stream s;
    // Fixed now: a later change of the current folder does not move the file.
    s.path = gy::AbsolutePath(p);
    s.writing = true;
    // The file exists (empty) from now on, as the script expects.
    if (!Save(s, &error))
        return 0;
    const int handle = m_nNext++;
    m_streams[handle] = std::move(s);
    return handle;
}

int CScriptTextFiles::OpenTextFile(const std::string& p, int mode, bool create, ScriptFileError& error)
{
    if (mode != kFsoForReading && mode != kFsoForWriting && mode != kFsoForAppending) {
        FsoFail(error, kFsoErrInvalidCall, "Invalid procedure call or argument");
        return 0;
    }
    std::error_code ec;
    const bool exists = std::filesystem::is_regular_file(p, ec);
    if (!exists && !create) {
        FsoFail(error, kFsoErrFileNotFound, "File not found: " + p);
        return 0;
    }
    Stream s;
    s.path = gy::AbsolutePath(p);
    s.writing = mode != kFsoForReading;
    if (exists && mode != kFsoForWriting) {
        std::string bytes;
        const ScriptReadStatus status = ReadScriptBytes(p, bytes);
        if (status == ScriptReadStatus::Missing || status == ScriptReadStatus::CannotOpen) {
            FsoFail(error, kFsoErrPermissionDenied, "Permission denied: " + p);
            return 0;
        }
        s.text = ScriptBytesToUtf8(bytes);
    }
    if (s.writing || !exists) {
        if (!Save(s, &error))
            return 0;
    }
    const int handle = m_nNext++;
    m_streams[handle] = std::move(s);
    return handle;
}

bool CScriptTextFiles::FileExists(const std::string& path) const
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool CScriptTextFiles::FolderExists(const std::string& path) const
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

CScriptTextFiles::Stream* CScriptTextFiles::Find(int stream, bool writing, ScriptFileError& error)
{
    const auto it = m_streams.find(stream);
    if (it == m_streams.end()) {
        FsoFail(error, kFsoErrBadFileMode, "Bad file mode: the stream is closed");
        return nullptr;
    }
    if (it->second.writing != writing) {
        FsoFail(error, kFsoErrBadFileMode, "Bad file mode");
        return nullptr;
    }
    return &it->second;
}

// What one stream may hold before it is written at its Close.
constexpr std::size_t kScriptMaxStreamText = std::size_t{1} << 28;

// Whether the stream takes that many more bytes (else the error).
static bool FsoHasRoom(const std::string& text, std::size_t more, ScriptFileError& error)
{
    if (more <= kScriptMaxStreamText - text.size())
        return true;
    FsoFail(error, kFsoErrOutOfMemory, "Out of memory: the file would exceed 256 MB");
    return false;
}

void CScriptTextFiles::Write(int stream, const std::string& text, ScriptFileError& error)
{
    if (Stream* s = Find(stream, true, error))
        if (FsoHasRoom(s->text, text.size(), error))
            s->text += text;
}

void CScriptTextFiles::WriteBlankLines(int stream, int count, ScriptFileError& error)
{
    if (Stream* s = Find(stream, true, error))
        if (count > 0 && FsoHasRoom(s->text, static_cast<std::size_t>(count), error))
            s->text.append(static_cast<std::size_t>(count), '\n');
}

CScriptTextFiles::Stream* CScriptTextFiles::FindUnread(int stream, ScriptFileError& error)
{
    Stream* s = Find(stream, false, error);
    if (s && s->pos >= s->text.size()) {
        FsoFail(error, kFsoErrPastEnd, "Input past end of file");
        return nullptr;
    }
    return s;
}

std::string CScriptTextFiles::ReadLine(int stream, ScriptFileError& error)
{
    Stream* s = FindUnread(stream, error);
    if (!s)
        return {};
    std::size_t end = s->text.find('\n', s->pos);
    const std::size_t next = end == std::string::npos ? s->text.size() : end + 1;
    if (end == std::string::npos)
        end = s->text.size();
    if (end > s->pos && s->text[end - 1] == '\r')
        --end;
    std::string line = s->text.substr(s->pos, end - s->pos);
    s->pos = next;
    return line;
}

std::string CScriptTextFiles::ReadAll(int stream, ScriptFileError& error)
{
    Stream* s = FindUnread(stream, error);
    if (!s)
        return {};
    std::string rest = s->text.substr(s->pos);
    s->pos = s->text.size();
    return rest;
}

bool CScriptTextFiles::AtEnd(int stream, ScriptFileError& error)
{
    Stream* s = Find(stream, false, error);
    return !s || s->pos >= s->text.size();
}

void CScriptTextFiles::Close(int stream, ScriptFileError& error)
{
    const auto it = m_streams.find(stream);
    if (it == m_streams.end())
        return;
    Stream s = std::move(it->second);
    m_streams.erase(it);
    if (s.writing)
        Save(s, &error);
}
