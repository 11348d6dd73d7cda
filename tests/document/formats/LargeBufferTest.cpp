// Large blocks: kept when given back and handed out again for the same size,
// and a vector that asks for cleared contents gets them on a kept block.
#include "document/formats/LargeBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

TEST(LargeBuffer, AGivenBackBlockServesTheNextRequestOfItsSize)
{
    const std::size_t bytes = std::size_t(9) << 20;
    void* first = AllocateLargeBlock(bytes);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % (std::size_t(2) << 20), 0u);
    std::memset(first, 0x5A, bytes);
    FreeLargeBlock(first, bytes);
    // A size that rounds to the same large pages gets the same block.
    void* again = AllocateLargeBlock(bytes - 1000);
    EXPECT_EQ(again, first);
    FreeLargeBlock(again, bytes - 1000);
    // Another size: a block of its own, which is fully usable.
    const std::size_t other = std::size_t(13) << 20;
    auto* block = static_cast<unsigned char*>(AllocateLargeBlock(other));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, other);
    FreeLargeBlock(block, other);
    // Small blocks are plain allocations.
    void* small = AllocateLargeBlock(100);
    ASSERT_NE(small, nullptr);
    FreeLargeBlock(small, 100);
}

TEST(LargeBuffer, ClearedContentsOnAReusedBlock)
{
    const std::size_t count = std::size_t(3) << 20;
    {
        LargeVector<std::uint16_t> dirty(count);
        std::fill(dirty.begin(), dirty.end(), std::uint16_t(0xFFFF));
    }
    LargeVector<std::uint16_t> cleared;
    cleared.assign(count, 0);
    EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](std::uint16_t v) { return v == 0; }));
    LargeVector<std::uint16_t> valued(count, 7);
    EXPECT_TRUE(std::all_of(valued.begin(), valued.end(), [](std::uint16_t v) { return v == 7; }));
}
