#pragma once
// Memory that the program frees goes back to the C library's allocator,
// which keeps it for later requests: after a large block is freed it also
// serves blocks of that size from its heap instead of mapping them, and a
// heap of such blocks, freed in turn among smaller blocks still in use, stays
// with the process. Where a window's buffers (OpenGL contexts, framebuffers,
// read-back images) are freed for good, the free pages go back to the system
// here.

// Gives the whole free pages of every heap of the allocator back to the
// system; what is in use stays as it is. Does nothing where the C library
// offers no such call.
void ReturnFreedHeapMemory();

// The process's resident memory in kB; 0 where the system does not say.
long ResidentMemoryKb();
