#include "scripting/automation/AutomationGuard.h"

#include "app/ComputingTask.h"
#include "platform/BusyScope.h"
#include "scripting/automation/AutomationDispatch.h"

#include <atomic>

namespace {

std::atomic<int> g_nScriptRunDepth{0};

} // namespace

bool IsAutomationComputing()
{
    return IsComputingTaskRunning() || g_nScriptRunDepth > 0 || (IsUserInterfaceBusy() && AutomationCallDepth() == 0);
}

bool IsAutomationBusy()
{
    // An operation of the user-interface thread that a call started is
    // counted by that call.
    return IsAutomationComputing() || AutomationCallDepth() > 0;
}

CScriptRunScope::CScriptRunScope()
{
    ++g_nScriptRunDepth;
}

CScriptRunScope::~CScriptRunScope()
{
    --g_nScriptRunDepth;
}

int ScriptRunDepth()
{
    return g_nScriptRunDepth;
}
