#include "scripting/host/JScriptEngine.h"

#include "scripting/host/ScriptBinding.h"

#include <QJSEngine>

#include <cstdlib>

namespace {

// A script's engine lives for one run. The engine compiles a function to
// machine code after a few calls by default (three); for a run that calls
// some members a handful of times, the code memory this costs (a mapping, a
// change of its protection for every function, the unmapping when the
// engine goes) is more than the compiled code saves. A function called this
// often is still compiled: a script's hot loops keep their speed. A value
// the user gave in the environment stands. Set while the program loads,
// before any thread or engine exists.
constexpr const char* kJitCallThreshold = "100";
const bool g_bJitCallThresholdSet = ::setenv("QV4_JIT_CALL_THRESHOLD", kJitCallThreshold, 0) == 0;

} // namespace

CJScriptEngine::CJScriptEngine() = default;

CJScriptEngine::~CJScriptEngine()
{
    // The binding's objects and open streams go before the engine.
    m_pBinding.reset();
    m_pEngine.reset();
}

HRESULT CJScriptEngine::SetScriptSite(CActiveScriptSite* site)
{
    if (!site)
        return E_POINTER;
    m_pSite = site;
    return S_OK;
}

HRESULT CJScriptEngine::InitNew()
{
    static_cast<void>(g_bJitCallThresholdSet);
    m_pEngine = std::make_unique<QJSEngine>();
    m_pBinding = std::make_unique<CScriptBinding>(*m_pEngine);
    m_pBinding->InstallJScriptGlobals();
    return S_OK;
}

HRESULT CJScriptEngine::ParseScriptText(const std::string& text)
{
    if (!m_pEngine)
        return E_UNEXPECTED;
    // The engine compiles and runs in one step: a syntax error stops the
    // script before any of it runs and reaches the site from Start.
    m_strText = text;
    return S_OK;
}

HRESULT CJScriptEngine::Start()
{
    if (!m_pEngine || !m_pSite)
        return E_UNEXPECTED;
    QStringList stack;
    const QJSValue result = m_pEngine->evaluate(QString::fromStdString(m_strText),
                                                QString::fromLatin1(kScriptSourceName), 1, &stack);
    // A thrown value that is not an Error leaves no error value: the stack of
    // the exception tells.
    if (result.isError() || !stack.isEmpty()) {
        m_pSite->OnScriptError(LocateScriptError(result, stack, m_strText));
        return E_FAIL;
    }
    return S_OK;
}
