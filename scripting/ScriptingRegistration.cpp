#include "scripting/ScriptingRegistration.h"

#include "scripting/automation/DocumentMembers.h"
#include "scripting/host/ActiveScriptEngine.h"
#include "scripting/host/JScriptEngine.h"
#include "scripting/languages/VBScriptEngine.h"

void RegisterScripting()
{
    RegisterScriptEngine("JScript", [] { return std::unique_ptr<CScriptEngine>(new CJScriptEngine()); });
    RegisterScriptEngine("VBScript", [] { return std::unique_ptr<CScriptEngine>(new CVBScriptEngine()); });
    RegisterDocumentMembers();
}
