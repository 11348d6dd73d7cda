#pragma once
// The processors this process may run on: those of its affinity mask (which
// taskset and a cgroup's cpuset restrict), not all the machine has. Sizing
// threads from the machine's count gives a pinned run more threads than
// processors, and they only wait for each other. Qt-free.

// The processors the calling thread may run on (at least 1); the machine's
// count when the mask cannot be read.
unsigned AllowedProcessorCount();

// The nice value of the lowest scheduling priority (Linux keeps one for each
// thread; a new thread starts with its creator's).
inline constexpr int kLowestNiceValue = 19;
// The nice value of work that yields to the user's other programs without
// starving when they keep every processor busy: a worker at this value gets
// about two fifths of a processor beside a program of normal priority (one at
// the lowest gets a few percent, and a computation waiting on it stalls; one
// at 5, a quarter, left a fit of many studies waiting on its slowest pieces).
inline constexpr int kBackgroundNiceValue = 2;
// Whether the calling thread runs at the lowest priority.
bool CurrentThreadAtLowestPriority();

// Tells the processor that the caller is polling in a wait loop: it spares
// the core's sibling thread and the memory bus while it spins.
inline void RelaxInWaitLoop()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
