#pragma once
// The processors this process may run on: those of its affinity mask (which
// taskset and a cgroup's cpuset restrict), not all the machine has. Sizing
// threads from the machine's count gives a pinned run more threads than
// processors, and they only wait for each other. Qt-free.

// The processors the calling thread may run on (at least 1); the machine's
// count when the mask cannot be read.
unsigned AllowedProcessorCount();
