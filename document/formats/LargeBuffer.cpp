#include "document/formats/LargeBuffer.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include <sys/mman.h>

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;
constexpr std::size_t kLargeFrom = std::size_t(4) << 20;

// Large blocks given back lately, kept for the next request of the same
// size: a volume made again and again (a project created anew, a filter run
// again on the same data) then gets memory whose pages are there already,
// instead of faulting in and clearing tens of megabytes first. At most
// kLbKeptBlocks blocks of at most kLbKeptBytes together are kept; a request
// that none of them fits gives them all back to the system first, so memory
// is never held for sizes no longer asked for.
constexpr std::size_t kLbKeptBlocks = 4;
constexpr std::size_t kLbKeptBytes = std::size_t(160) << 20;

struct LbKeptBlocks {
    std::mutex mutex;
    std::array<void*, kLbKeptBlocks> blocks{};
    std::array<std::size_t, kLbKeptBlocks> sizes{};  // rounded sizes; 0 for an empty slot
    std::size_t bytes = 0;
};

LbKeptBlocks& LbKept()
{
    // Never destroyed: blocks may be given back while static objects are
    // destroyed at exit.
    static LbKeptBlocks* kept = new LbKeptBlocks;
    return *kept;
}

std::size_t LbRounded(std::size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }

}  // namespace

void* AllocateLargeBlock(std::size_t bytes)
{
    if (bytes < kLargeFrom)
        return ::operator new(bytes == 0 ? 1 : bytes, std::nothrow);
    const std::size_t rounded = LbRounded(bytes);
    std::array<void*, kLbKeptBlocks> unused{};
    {
        LbKeptBlocks& kept = LbKept();
        const std::lock_guard<std::mutex> lock(kept.mutex);
        for (std::size_t k = 0; k < kLbKeptBlocks; ++k)
            if (kept.sizes[k] == rounded) {
                void* block = kept.blocks[k];
                kept.blocks[k] = nullptr;
                kept.sizes[k] = 0;
                kept.bytes -= rounded;
                return block;
            }
        unused = kept.blocks;
        kept.blocks.fill(nullptr);
        kept.sizes.fill(0);
        kept.bytes = 0;
    }
    for (void* block : unused)
        std::free(block);
    void* block = std::aligned_alloc(kLargePage, rounded);
#ifdef MADV_HUGEPAGE
    if (block)
        madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return block;
}

void FreeLargeBlock(void* block, std::size_t bytes)
{
    if (!block)
        return;
    if (bytes < kLargeFrom) {
        ::operator delete(block);
        return;
    }
    const std::size_t rounded = LbRounded(bytes);
    if (rounded <= kLbKeptBytes) {
        LbKeptBlocks& kept = LbKept();
        const std::lock_guard<std::mutex> lock(kept.mutex);
        for (std::size_t k = 0; k < kLbKeptBlocks; ++k)
            if (!kept.blocks[k] && kept.bytes + rounded <= kLbKeptBytes) {
                kept.blocks[k] = block;
                kept.sizes[k] = rounded;
                kept.bytes += rounded;
                return;
            }
    }
    std::free(block);
}

void AdviseLargePages(const void* data, std::size_t bytes)
{
    if (!data || bytes < kLargeFrom)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kLargePage - 1) / kLargePage * kLargePage;
    const std::uintptr_t last = (begin + bytes) / kLargePage * kLargePage;
#ifdef MADV_HUGEPAGE
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}
