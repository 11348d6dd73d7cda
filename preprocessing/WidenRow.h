#pragma once

#include <cstddef>
#include <cstdint>

namespace gy {

// d[0 .. count) = row[0 .. count) as doubles. Inlined into each kernel that
// calls it, so that a kernel's AVX2 version converts with AVX2 too; the
// values of a block of fixed count become vector code.
__attribute__((always_inline)) inline void WidenRow(double* __restrict d, const std::uint16_t* __restrict row,
                                                    std::size_t count)
{
    constexpr std::size_t kBlock = 8;
    std::size_t c = 0;
    for (; c + kBlock <= count; c += kBlock)
        for (std::size_t k = 0; k < kBlock; ++k)
            d[c + k] = static_cast<double>(row[c + k]);
    for (; c < count; ++c)
        d[c] = static_cast<double>(row[c]);
}

}  // namespace gy
