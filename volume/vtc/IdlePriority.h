#pragma once
// Long background runs (the VTC creation, the mesh morphing's jobs) yield to
// the user's other work without starving when other programs keep every
// processor busy: the thread that waits for the run's result keeps its own
// priority and takes its share of the work, and the threads that help it are
// lowered mildly (kBackgroundNiceValue). A run lowered whole to the lowest
// priority got a few percent of a processor beside such programs, and every
// thread waiting on it stalled. Qt-free.

#include "platform/Processors.h"

#include <functional>

namespace gy {

// Lowers the calling thread alone to kBackgroundNiceValue (never raises it);
// false when the system refused (the work then runs at the priority it had).
bool LowerCurrentThreadToBackground();

// The nice value of the calling thread.
int CurrentThreadNiceValue();

// Runs work on the calling thread at its priority, its jobs spread over the
// program's background pool (CWorkerPool::Background()), and returns when it
// ended. An exception of the work is thrown on to the caller.
void RunWithBackgroundWorkers(const std::function<void()>& work);

}  // namespace gy
