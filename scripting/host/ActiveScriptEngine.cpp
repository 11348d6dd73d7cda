#include "scripting/host/ActiveScriptEngine.h"

#include "app/core/Settings.h"
#include "platform/MessageBox.h"
#include "scripting/automation/AutomationDispatch.h"
#include "scripting/automation/AutomationGuard.h"
#include "scripting/automation/AutomationObjects.h"
#include "scripting/host/ScriptHostRules.h"

#include <QApplication>
#include <QMainWindow>

#include <filesystem>
#include <map>
#include <system_error>

namespace {

std::string g_strLastScriptFolder;

std::map<std::string, ScriptEngineFactory>& ScriptEngineFactories()
{
    static std::map<std::string, ScriptEngineFactory> factories;
    return factories;
}

} // namespace

CActiveScriptSite::CActiveScriptSite()
{
    ModuleLock();
}

CActiveScriptSite::~CActiveScriptSite()
{
    ModuleUnlock();
}

HRESULT CActiveScriptSite::OnScriptError(const ScriptErrorInfo& error)
{
    ++m_nErrors;
    m_lastError = error;
    g_nScriptErrorLine = error.line;
    // With nobody to see the box, whoever ran the script reports the error
    // (the start-up script's file, line and the engine's description, on
    // standard error), not the box's inner names.
    if (MessageBoxesReachSomeone())
        GyMessageBox(ScriptErrorBoxText(error.sourceLine, error.sourceContext, error.line, error.charPosition,
                                        error.description),
                     MB_OK | MB_ICONERROR);
    return S_OK;
}

HRESULT CActiveScriptSite::GetWindow(QWidget** window) const
{
    if (!window)
        return E_POINTER;
    *window = g_hookAutomationMainWindow();
    return *window ? S_OK : E_FAIL;
}

HRESULT CActiveScriptSite::EnableModeless(bool /*enable*/)
{
    // Qt's modal boxes block the other windows themselves.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? S_OK : E_FAIL;
}

void RegisterScriptEngine(const std::string& language, ScriptEngineFactory factory)
{
    if (factory)
        ScriptEngineFactories()[language] = std::move(factory);
    else
        ScriptEngineFactories().erase(language);
}

std::unique_ptr<CScriptEngine> CreateScriptEngine(const std::string& language, HRESULT& hr)
{
    const auto it = ScriptEngineFactories().find(language);
    std::unique_ptr<CScriptEngine> engine = it != ScriptEngineFactories().end() ? it->second() : nullptr;
    hr = engine ? S_OK : CO_E_CLASSSTRING;
    return engine;
}

CActiveScriptEngine::CActiveScriptEngine(const std::string& language) : m_strLanguage(language)
{
}

bool CActiveScriptEngine::ReadScriptFile(const std::string& path)
{
    std::string bytes;
    int error = 0;
    const ScriptReadStatus status = ReadScriptBytes(path, bytes, &error);
    if (status != ScriptReadStatus::Ok) {
        m_strScript.clear();
        m_strReadProblem = ScriptReadReason(status, error);
        // (With nobody to see it, the run's report says why.)
        if (MessageBoxesReachSomeone())
            GyMessageBox(ScriptReadMessage(status, path), MB_OK | MB_ICONERROR);
        return false;
    }
    m_strScript = ScriptBytesToUtf8(bytes);
    return true;
}

std::string CActiveScriptEngine::ReportError(const std::string& step, HRESULT hr, const std::string& explanation)
{
    std::string text = explanation;
    if (text.empty())
        text = ResultText(hr);
    if (text.empty())
        text = "::FormatMessage(hr=" + FormatResult(hr) + ") failed!";
    const std::string box = step + "\n\n" + text;
    // (With nobody to see it, the run's report says why.)
    if (MessageBoxesReachSomeone())
        GyMessageBox(box, MB_OK | MB_ICONERROR);
    return box;
}

ScriptRunResult CActiveScriptEngine::RunScriptFile(const std::string& path)
{
    ScriptRunResult result;
    if (!ReadScriptFile(path)) {
        result.reason = m_strReadProblem;
        return result;
    }
    CActiveScriptSite site;
    const std::string language = ScriptLanguageForFile(path);
    if (language.empty()) {
        result.reason = "the file's name does not say the script's language: it ends in neither vbs, js nor pl (nor "
                        "VBS, JS, PL)";
        if (MessageBoxesReachSomeone())
            GyMessageBox("ERROR: Script type not supported!");
        return result;
    }
    m_strLanguage = language;
    HRESULT hr = S_OK;
    std::unique_ptr<CScriptEngine> engine = CreateScriptEngine(m_strLanguage, hr);
    if (!engine) {
        result.reason =
            m_strLanguage + " is not available here: the program has no " + m_strLanguage + " engine on this system";
        ReportError(CreateInstanceFailedStep(m_strLanguage, hr), hr, result.reason + ".");
        return result;
    }
    hr = engine->SetScriptSite(&site);
    if (hr != S_OK) {
        result.reason = ReportError("SetScriptSite() failed", hr);
        return result;
    }
    hr = engine->InitNew();
    if (hr != S_OK) {
        result.reason = ReportError("IActiveScriptParse::InitNew() failed", hr);
        return result;
    }
    // Syntax errors reach the site while the text is parsed; the global code
    // runs when the engine is started and has ended when Start returns.
    engine->ParseScriptText(m_strScript);
    engine->Start();
    if (site.ErrorCount() == 0) {
        result.completed = true;
        return result;
    }
    result.line = site.LastError().line;
    result.reason = site.LastError().description.empty() ? std::string("the script stopped with an error")
                                                         : site.LastError().description;
    return result;
}

ScriptRunResult RunScriptLaunchedByProgram(const std::string& path)
{
    // Taken before the script runs: it may change the current folder.
    std::error_code ec;
    const std::filesystem::path script = std::filesystem::absolute(path, ec);
    g_strLastScriptFolder = ec ? std::string() : script.parent_path().string();
    g_bScriptLaunchedByProgram = 1;
    ModuleLock();
    ScriptRunResult result;
    {
        CScriptRunScope running;
        CActiveScriptEngine engine("VBScript");
        result = engine.RunScriptFile(path);
    }
    ModuleUnlock();
    g_bScriptLaunchedByProgram = 0;
    return result;
}

const std::string& LastScriptFolder()
{
    return g_strLastScriptFolder;
}
