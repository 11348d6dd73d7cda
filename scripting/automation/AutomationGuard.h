#pragma once
// Calls from outside the program (the bus) arrive on a thread of their own
// (AutomationBusGate.h) and are answered by the user-interface thread when it
// processes events, also inside the modal dialogs of a running task or of
// another automation call. Such a call is refused with RPC_E_CALL_REJECTED
// ("Busy") while a background task runs, while another automation call is in
// progress, while a script run by the program runs or while an operation of
// the user-interface thread runs (GyBusyScope, the wait cursor), so that
// nothing closes a document or changes the task's inputs under it.

// Callable from any thread.
bool IsAutomationBusy();

// The part of IsAutomationBusy that a call from outside does not wait for: a
// background task, a script run by the program, or an operation of the
// user-interface thread that no automation call started (one that a call
// started ends with that call). Callable from any thread.
bool IsAutomationComputing();

// Counts a script run by the program while it lives.
class CScriptRunScope {
public:
    CScriptRunScope();
    ~CScriptRunScope();
    CScriptRunScope(const CScriptRunScope&) = delete;
    CScriptRunScope& operator=(const CScriptRunScope&) = delete;
};

// The number of script runs in progress.
int ScriptRunDepth();
