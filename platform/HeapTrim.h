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

// When the free heap is to go back, for buffers that are made and freed again
// and again (a window's): giving it back after each costs page faults when the
// next buffers are made, so it goes back only once the process has grown by
// more than a slack over its size at the first look after the last time.
class HeapGrowthWatch {
public:
    explicit HeapGrowthWatch(long slackKb) : m_slackKb(slackKb) {}
    // One look at the resident memory (kB): true when the heap is to go back
    // now (the next look then starts again from the size it finds).
    bool Due(long residentKb);

private:
    long m_slackKb;
    long m_baseKb = -1;  // the size at the first look after the last return; -1 before it
};
