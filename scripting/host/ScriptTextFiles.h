#pragma once
// The text files of "Scripting.FileSystemObject" without an engine: the
// streams a script opens, written and read whole. The JScript and VBScript
// objects of the same name turn a failure into the script error of its code.
//
//   CreateTextFile(path, overwrite)     a stream to write
//   OpenTextFile(path, mode, create)    1 read, 2 write, 8 append
//   FileExists(path), FolderExists(path)
//   Write, WriteBlankLines, ReadLine, ReadAll, AtEnd, Close
//
// Relative paths are relative to the current folder when the stream is opened
// (the script's folder; app/core/ReferencedFile.h), fixed for the stream's
// life. A written file is saved
// through a temporary file renamed over it when the stream is closed (or the
// object goes); lines end in "\n".

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// A failure: the script error's code (0x800A0035 "File not found", ...) and text.
struct ScriptFileError {
    std::int32_t code = 0;
    std::string message;
    explicit operator bool() const { return code != 0; }
};

class CScriptTextFiles {
public:
    CScriptTextFiles() = default;
    ~CScriptTextFiles(); // saves the streams still open for writing
    CScriptTextFiles(const CScriptTextFiles&) = delete;
    CScriptTextFiles& operator=(const CScriptTextFiles&) = delete;

    // The handle of a new stream; 0 with the error when there is none.
    int CreateTextFile(const std::string& path, bool overwrite, ScriptFileError& error);
    int OpenTextFile(const std::string& path, int mode, bool create, ScriptFileError& error);
    bool FileExists(const std::string& path) const;
    bool FolderExists(const std::string& path) const;
    void Write(int stream, const std::string& text, ScriptFileError& error);
    void WriteBlankLines(int stream, int count, ScriptFileError& error);
    std::string ReadLine(int stream, ScriptFileError& error);
    std::string ReadAll(int stream, ScriptFileError& error);
    bool AtEnd(int stream, ScriptFileError& error);
    void Close(int stream, ScriptFileError& error);

private:
    struct Stream {
        std::string path;
        bool writing = false;
        std::string text;    // what is written, or the whole file read
        std::size_t pos = 0; // read position
    };
    Stream* Find(int stream, bool writing, ScriptFileError& error);
    // A reading stream with something left to read.
    Stream* FindUnread(int stream, ScriptFileError& error);
    static bool Save(Stream& s, ScriptFileError* error);

    std::map<int, Stream> m_streams;
    int m_nNext = 1;
};
