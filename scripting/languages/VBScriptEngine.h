#pragma once
// The VBScript engine of the script host: the program's own interpreter of the
// VBScript the program's scripts are written in (VbsParser.h, VbsInterpreter.h).
// The text is compiled when it is parsed, so a syntax error reaches the site
// before anything runs; Start runs the global code and returns when the script
// has ended, or after the run-time error that stopped it has reached the site.
// Errors carry the failing line and column (0-based).
//
// CreateObject("Gyrolux.1") gives a new application object of the running
// program, CreateObject("Scripting.FileSystemObject") the text files. MsgBox
// goes through the program's message outlet (a headless run gets the box's
// default answer); InputBox shows the Get Value dialog with the prompt when
// the program has a screen, and answers its default otherwise (saying so on
// standard error in an unattended run).

#include "scripting/host/ActiveScriptEngine.h"

#include <memory>
#include <string>

struct VbsProgram;

class CVBScriptEngine : public CScriptEngine {
public:
    CVBScriptEngine();
    ~CVBScriptEngine() override;

    HRESULT SetScriptSite(CActiveScriptSite* site) override;
    HRESULT InitNew() override;
    HRESULT ParseScriptText(const std::string& text) override;
    HRESULT Start() override;

private:
    CActiveScriptSite* m_pSite = nullptr;
    std::unique_ptr<VbsProgram> m_pProgram;
    std::string m_strText;
    bool m_bInitialised = false;
};

// The InputBox of scripts: the Get Value dialog over the main window with the
// prompt and the title; false when the user cancelled. Without a screen (no
// widgets or the offscreen platform) the value stays and the answer is true.
bool VBScriptInputBox(const std::string& prompt, const std::string& title, std::string& value);
