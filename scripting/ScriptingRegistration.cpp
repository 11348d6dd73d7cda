#include "scripting/ScriptingRegistration.h"

void RegisterScripting()
{
    // The subsystem's commands, tasks and hooks are added here as its features arrive.
}
