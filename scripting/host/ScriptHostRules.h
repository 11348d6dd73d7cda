#pragma once
// The Qt-free rules of the script host: which engine a file name asks for,
// how a script file is read and decoded, the texts of the host's boxes, and
// which files the Scripts dialog lists.

#include <string>
#include <vector>

// The language of a script file by the last characters of its name, compared
// with their letter case: "vbs" or "VBS" is VBScript; otherwise "js" or "JS"
// JScript; otherwise "pl" or "PL" PerlScript; "" for any other name (so
// "test.Vbs" and "x.txt" name no language, and "myjs" names JScript).
std::string ScriptLanguageForFile(const std::string& path);

// Reading a script file: the whole file's bytes. systemError, when given,
// gets the system's error number (errno) of a failed open or read (0 when
// none).
enum class ScriptReadStatus { Ok, Missing, CannotOpen, ReadFailed, Empty };
ScriptReadStatus ReadScriptBytes(const std::string& path, std::string& bytes, int* systemError = nullptr);

// The box text of a failed read ("[CActiveScriptEngine::ReadScriptFile(\"<path>\")]
// file does not exist", "could not open file", "read failed"; an empty file
// too gives "read failed").
std::string ScriptReadMessage(ScriptReadStatus status, const std::string& path);

// Why a script file could not be read, in the user's words, for a report
// that names the file itself: "the script file does not exist", "the script
// file can not be opened: Permission denied", "the script file is empty".
std::string ScriptReadReason(ScriptReadStatus status, int systemError);

// The script's text as UTF-8: the bytes as they are when they are valid UTF-8
// (a leading byte-order mark dropped), otherwise read as Latin-1.
std::string ScriptBytesToUtf8(const std::string& bytes);

// The step text of a failed engine creation:
// "CreateInstance(\"<language>\") failed, hr=0x800401F3".
std::string CreateInstanceFailedStep(const std::string& language, int hr);

// The box of a script error: the failing line's text, the source context, and
// the 0-based line and character position (shown 1-based), then the engine's
// description of the error when it gave one.
std::string ScriptErrorBoxText(const std::string& sourceLine, int sourceContext, int line, int charPosition,
                               const std::string& description = std::string());

// The text of one line (0-based) of a script ("" beyond its end); without its
// line end.
std::string ScriptSourceLine(const std::string& text, int line);

// The Scripts dialog's files of a folder: the plain files whose names end in
// ".vbs", then those in ".js", then those in ".pl", extensions compared without
// letter case; each group in the order of the folder listing.
std::vector<std::string> ListScriptFiles(const std::string& folder);

// The list's order: without letter case, then with it.
bool ScriptListLess(const std::string& a, const std::string& b);
