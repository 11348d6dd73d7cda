#include "scripting/automation/AutomationGuard.h"

#include "app/ComputingTask.h"
#include "platform/BusyScope.h"
#include "scripting/automation/AutomationDispatch.h"

#include <atomic>

namespace {

std::atomic<int> g_nScriptRunDepth{0};

} // namespace

bool IsAutomationBusy()
{
    return IsComputingTaskRunning() || AutomationCallDepth() > 0 || g_nScriptRunDepth > 0 || IsUserInterfaceBusy();
}

bool IsAutomationComputing()
{
    return IsComputingTaskRunning() || g_nScriptRunDepth > 0 || (IsUserInterfaceBusy() && AutomationCallDepth() == 0);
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
