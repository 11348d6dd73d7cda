#pragma once
// Buffers of whole volumes and runs (tens of megabytes) that are made, filled
// once and handed on. Above a few megabytes the memory is asked for in blocks
// the system can back with large pages, so that filling a fresh volume does
// not take one page fault per 4 kB.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Memory of at least `bytes` bytes; large blocks aligned for large pages.
// Null when there is none. Free it with FreeLargeBlock and the same size.
void* AllocateLargeBlock(std::size_t bytes);
void FreeLargeBlock(void* block, std::size_t bytes);
// Asks for large pages on the whole large pages inside an array of another
// allocator that is not touched yet (a vector right after its reserve or
// resize), for the same reason; an array below the large-block size is left
// alone.
void AdviseLargePages(const void* data, std::size_t bytes);

// A vector of this allocator is made for being filled once: resize(n) and
// the constructor with a count leave new elements of a trivial type
// uninitialised (no pass that clears what is written next). Ask for a value
// (assign(n, 0), resize(n, 0)) where the contents must start cleared.
template <class T>
struct LargeBufferAllocator {
    using value_type = T;
    LargeBufferAllocator() = default;
    template <class U>
    LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        void* p = AllocateLargeBlock(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept { FreeLargeBlock(p, n * sizeof(T)); }
    // Default-initialisation instead of value-initialisation (see above).
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const LargeBufferAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <class T>
using LargeVector = std::vector<T, LargeBufferAllocator<T>>;
