#include "scripting/languages/VBScriptEngine.h"

#include "app/GetValueDlg.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEnd.h"
#include "platform/QtUnansweredDialogs.h"
#include "platform/UnansweredDialogs.h"
#include "scripting/automation/AutomationObjects.h"
#include "scripting/host/ScriptHostRules.h"
#include "scripting/languages/VbsInterpreter.h"
#include "scripting/languages/VbsObjects.h"
#include "scripting/languages/VbsParser.h"

#include <QMainWindow>

#include <cstdio>

CVBScriptEngine::CVBScriptEngine() = default;

CVBScriptEngine::~CVBScriptEngine() = default;

HRESULT CVBScriptEngine::SetScriptSite(CActiveScriptSite* site)
{
    if (!site)
        return E_POINTER;
    m_pSite = site;
    return S_OK;
}

HRESULT CVBScriptEngine::InitNew()
{
    m_pProgram.reset();
    m_bInitialised = true;
    return S_OK;
}

HRESULT CVBScriptEngine::ParseScriptText(const std::string& text)
{
    if (!m_bInitialised || !m_pSite)
        return E_UNEXPECTED;
    m_strText = text;
    auto program = std::make_unique<VbsProgram>();
    VbsSyntaxError error;
    if (!VbsCompile(text, *program, error)) {
        ScriptErrorInfo info;
        info.line = error.line;
        info.charPosition = error.column;
        info.sourceLine = ScriptSourceLine(text, error.line);
        info.description = error.description;
        m_pSite->OnScriptError(info);
        return E_FAIL;
    }
    m_pProgram = std::move(program);
    return S_OK;
}

HRESULT CVBScriptEngine::Start()
{
    if (!m_pSite)
        return E_UNEXPECTED;
    // A text that did not compile has nothing to run.
    if (!m_pProgram)
        return E_FAIL;
    VbsHostServices host;
    host.createObject = [](const std::string& progId) {
        return VbsCreateObject(progId, [] { return std::make_shared<CApplicationAutomation>(); });
    };
    host.inputBox = VBScriptInputBox;
    // A termination signal stops the script before its next statement (the
    // work is kept first).
    host.step = [] { return !ActOnProgramEnd(); };
    CVbsInterpreter interpreter(std::move(host));
    CVbsError error;
    if (!interpreter.Run(*m_pProgram, error)) {
        ScriptErrorInfo info;
        info.line = error.line;
        info.charPosition = error.column;
        info.sourceLine = ScriptSourceLine(m_strText, error.line);
        info.description = error.description;
        m_pSite->OnScriptError(info);
        return E_FAIL;
    }
    return S_OK;
}

bool VBScriptInputBox(const std::string& prompt, const std::string& title, std::string& value)
{
    if (WindowsReachNobody()) {
        // An unattended run says what it answered, as a MsgBox does there.
        if (DialogsAreRefused()) {
            std::fprintf(stderr, "%s\nGyrolux: nobody is there to answer; the answer is the default \"%s\".\n",
                         prompt.c_str(), value.c_str());
            std::fflush(stderr);
        }
        return true;
    }
    CGetValueDlg dialog(g_hookAutomationMainWindow());
    dialog.m_strCaption = QString::fromStdString(title.empty() ? std::string("Gyrolux") : title);
    dialog.m_strPrompt = QString::fromStdString(prompt);
    dialog.m_strValue = QString::fromStdString(value);
    dialog.m_nExtraWidth = 120;
    if (dialog.DoModal() != IDOK)
        return false;
    value = dialog.m_strValue.toStdString();
    return true;
}
