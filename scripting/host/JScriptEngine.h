#pragma once
// The JScript engine of the host: the script runs in a QJSEngine with the
// automation binding's globals (ActiveXObject, Enumerator). Uncaught errors,
// syntax errors included, go to the site with the failing line of the script.
//
// Every run gets a new QJSEngine, so that no script sees another's globals.
// When the run is over, the binding goes at once (open streams are saved,
// the automation objects released) and the engine itself is handed to a
// thread of its own that destroys it: giving its memory back to the system
// takes milliseconds, which the program and the next script need not wait
// for.

#include "scripting/host/ActiveScriptEngine.h"

#include <cstddef>
#include <memory>
#include <string>

class QJSEngine;
class CScriptBinding;

// Waits until every engine of a finished run has been destroyed.
void WaitForRetiredScriptEngines();
// The engines handed over for destruction so far, and those destroyed.
std::size_t RetiredScriptEngineCount();
std::size_t DestroyedScriptEngineCount();

class CJScriptEngine : public CScriptEngine {
public:
    CJScriptEngine();
    ~CJScriptEngine() override;

    HRESULT SetScriptSite(CActiveScriptSite* site) override;
    HRESULT InitNew() override;
    HRESULT ParseScriptText(const std::string& text) override;
    HRESULT Start() override;

private:
    CActiveScriptSite* m_pSite = nullptr;
    std::unique_ptr<QJSEngine> m_pEngine;
    std::unique_ptr<CScriptBinding> m_pBinding;
    std::string m_strText;
};
