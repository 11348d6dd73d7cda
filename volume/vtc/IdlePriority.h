#pragma once
// Long background runs (the VTC creation) work at the lowest scheduling
// priority so that the user interface and other programs stay responsive.
// Only the threads of the run are lowered: the work goes to a thread of its
// own, and the threads it starts inherit the priority; the calling thread
// keeps its own. Nothing has to be put back, as the lowered thread ends with
// the work. Qt-free.

#include "platform/Processors.h"

#include <functional>

namespace gy {

// The nice value the lowered threads get (the lowest priority).
inline constexpr int kIdleNiceValue = kLowestNiceValue;

// Lowers the calling thread alone to kIdleNiceValue; false when the system
// refused (the work then runs at the priority it had).
bool LowerCurrentThreadToIdle();

// The nice value of the calling thread.
int CurrentThreadNiceValue();

// Runs work on a new thread lowered to idle priority and returns when it
// ended. When no thread can be started the work runs on the calling thread at
// its priority. An exception of the work is thrown on to the caller.
void RunAtIdlePriority(const std::function<void()>& work);

}  // namespace gy
