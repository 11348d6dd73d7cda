#pragma once
// The user-interface thread at work: an operation that runs on that thread
// and processes no events while it runs (a fit, a map, a mesh step, anything
// behind the wait cursor) marks itself busy for its lifetime. Calls from
// outside the program are taken on a thread of their own and refused as busy
// at once while any such operation runs, instead of waiting for it to end.
// Qt-free; the wait cursor (platform/WaitCursor.h) holds one.

#include <functional>

class GyBusyScope {
public:
    GyBusyScope();
    ~GyBusyScope();
    GyBusyScope(const GyBusyScope&) = delete;
    GyBusyScope& operator=(const GyBusyScope&) = delete;
};

// True while a GyBusyScope lives (callable from any thread).
bool IsUserInterfaceBusy();

// Test seam: called when an operation marks itself busy (the outermost
// scope begins), inside it; a test makes an outside call there.
void SetBusyScopeHook(std::function<void()> hook);
