#pragma once
// The script host: CActiveScriptEngine runs one script file with the engine its
// name asks for, and CActiveScriptSite is what the engine reports to (script
// errors, the window for the engine's own boxes).
//
// The host gives a script no objects: a script reaches the program the way an
// outside client does, by creating the class "Gyrolux.1" (JScript: new
// ActiveXObject("Gyrolux.1"), VBScript: CreateObject("Gyrolux.1")), which
// hands it a new application object of the running program.
//
// Engines register under their language name ("JScript" here; VBScript by its
// own engine). A language without an engine (PerlScript) gets the box
// "CreateInstance(\"PerlScript\") failed, hr=0x800401F3" saying it is not
// available.

#include "scripting/automation/AutomationResult.h"

#include <functional>
#include <memory>
#include <string>

class QWidget;

// What an engine tells the site of a script error: the failing line's text,
// the source context, the 0-based line and character position, and the
// engine's own description of the error ("Syntax error: ...", a member's
// failure as the member gave it).
struct ScriptErrorInfo {
    std::string sourceLine;
    int sourceContext = 0;
    int line = 0;
    int charPosition = 0;
    std::string description;
};

class CActiveScriptSite {
public:
    CActiveScriptSite();   // raises the module lock count
    ~CActiveScriptSite();  // lowers it
    CActiveScriptSite(const CActiveScriptSite&) = delete;
    CActiveScriptSite& operator=(const CActiveScriptSite&) = delete;

    // Stores the line in g_nScriptErrorLine and shows the error box with the
    // engine's description; the site keeps the error.
    HRESULT OnScriptError(const ScriptErrorInfo& error);
    // The main window, the parent of the engine's boxes; nullptr (E_FAIL) when
    // the program has none.
    HRESULT GetWindow(QWidget** window) const;
    // Enables or disables the program's modeless windows around the engine's
    // own modal boxes.
    HRESULT EnableModeless(bool enable);

    // How many script errors this site was told of, and the last one.
    int ErrorCount() const { return m_nErrors; }
    const ScriptErrorInfo& LastError() const { return m_lastError; }

private:
    int m_nErrors = 0;
    ScriptErrorInfo m_lastError;
};

// One script engine for one run. SetScriptSite, InitNew, ParseScriptText and
// Start are called in this order; putting the engine into the started state
// runs the script's global code, on the calling thread, and returns when it
// has ended. Syntax and runtime errors go to the site.
class CScriptEngine {
public:
    virtual ~CScriptEngine() = default;
    virtual HRESULT SetScriptSite(CActiveScriptSite* site) = 0;
    virtual HRESULT InitNew() = 0;
    // The script's whole text, UTF-8.
    virtual HRESULT ParseScriptText(const std::string& text) = 0;
    virtual HRESULT Start() = 0;
};

using ScriptEngineFactory = std::function<std::unique_ptr<CScriptEngine>()>;

// Registers the engine of a language (replacing an earlier one); an empty
// factory removes it.
void RegisterScriptEngine(const std::string& language, ScriptEngineFactory factory);
// A new engine of the language; nullptr with CO_E_CLASSSTRING in hr when none
// is registered.
std::unique_ptr<CScriptEngine> CreateScriptEngine(const std::string& language, HRESULT& hr);

// How a script run ended: to its end, or stopped by an error (of the script,
// with its 0-based line, or of the host before the script could run, line -1)
// with its reason in the user's words (the engine's description of a script
// error, "the script file is empty", ...).
struct ScriptRunResult {
    bool completed = false;
    int line = -1;
    std::string reason;
};

class CActiveScriptEngine {
public:
    explicit CActiveScriptEngine(const std::string& language);

    // Runs the file to its end, or reports with a box why it cannot.
    ScriptRunResult RunScriptFile(const std::string& path);
    // Reads the whole file into the script text (UTF-8; a file that is not
    // valid UTF-8 is read as Latin-1). False, after its box, when it cannot;
    // the run's reason then says why in the user's words ("the script file
    // is empty").
    bool ReadScriptFile(const std::string& path);
    // A box with the step text, an empty line and the text of the code (or
    // the given explanation); returns the box's text.
    static std::string ReportError(const std::string& step, HRESULT hr,
                                   const std::string& explanation = std::string());

    const std::string& Language() const { return m_strLanguage; }
    const std::string& Script() const { return m_strScript; }

private:
    std::string m_strLanguage;
    std::string m_strScript;
    std::string m_strReadProblem;  // why the last read failed
};

// Runs a script the way the program does (the Scripts dialog and the start-up
// script): g_bScriptLaunchedByGY is 1 and the module lock count raised while it
// runs, and calls from outside are refused as busy.
ScriptRunResult RunScriptLaunchedByProgram(const std::string& path);

// The folder of the script that RunScriptLaunchedByProgram ran last (absolute,
// "" before the first run): the Scripts dialog lists it when that script's
// error is pending, whatever folder the script left current (opening a
// document makes its folder the current one).
const std::string& LastScriptFolder();
