#pragma once
// The text-file part of "Scripting.FileSystemObject" for scripts: the way a
// JScript or VBScript script writes its results to a file or reads a list.
//
//   fso.CreateTextFile(path[, overwrite = true])   a stream to write
//   fso.OpenTextFile(path[, mode = 1[, create]])   1 read, 2 write, 8 append
//   fso.FileExists(path), fso.FolderExists(path)
//   stream.Write(text), .WriteLine([text]), .WriteBlankLines(n),
//   stream.ReadLine(), .ReadAll(), .AtEndOfStream, .Close()
//
// Relative paths are relative to the current folder when the stream is opened
// (the script's folder), fixed for the stream's life. A written file is saved
// through a temporary file renamed over it when the stream is closed (or the
// script ends); lines end in "\n". Failures throw the script errors of the
// same names ("File not found", "File already exists", "Path not found",
// "Bad file mode", "Input past end of file").

#include "scripting/host/ScriptTextFiles.h"

#include <QObject>
#include <QString>

class CScriptBinding;

class CScriptFileSystem : public QObject {
    Q_OBJECT
public:
    explicit CScriptFileSystem(CScriptBinding& binding);
    ~CScriptFileSystem() override;  // closes the open streams

    Q_INVOKABLE int createTextFile(const QString& path, bool overwrite);
    Q_INVOKABLE int openTextFile(const QString& path, int mode, bool create);
    Q_INVOKABLE bool fileExists(const QString& path) const;
    Q_INVOKABLE bool folderExists(const QString& path) const;
    Q_INVOKABLE void write(int stream, const QString& text);
    Q_INVOKABLE void writeBlankLines(int stream, int count);
    Q_INVOKABLE QString readLine(int stream);
    Q_INVOKABLE QString readAll(int stream);
    Q_INVOKABLE bool atEnd(int stream);
    Q_INVOKABLE void close(int stream);

private:
    // Throws the script error of a failure; returns the value.
    template <typename T>
    T Checked(T value, const ScriptFileError& error);

    CScriptBinding& m_binding;
    CScriptTextFiles m_files;
};
