#include "math/ImageCourses.h"

#include <algorithm>
#include <cstring>

namespace gy {

namespace {

// 32 values of 2 bytes: one 64-byte line of a course per tile.
constexpr std::size_t kTileTimes = 32;
constexpr std::size_t kTilePixels = 64;

}  // namespace

void ImagesToCourses(const std::uint16_t* const* images, std::size_t volumes, std::size_t pixels,
                     std::uint16_t* courses)
{
    std::uint16_t tile[kTileTimes][kTilePixels];
    for (std::size_t t0 = 0; t0 < volumes; t0 += kTileTimes) {
        const std::size_t times = std::min(kTileTimes, volumes - t0);
        for (std::size_t p0 = 0; p0 < pixels; p0 += kTilePixels) {
            const std::size_t count = std::min(kTilePixels, pixels - p0);
            for (std::size_t t = 0; t < times; ++t)
                std::memcpy(tile[t], images[t0 + t] + p0, count * sizeof(std::uint16_t));
            std::uint16_t* to = courses + p0 * volumes + t0;
            for (std::size_t p = 0; p < count; ++p, to += volumes)
                for (std::size_t t = 0; t < times; ++t)
                    to[t] = tile[t][p];
        }
    }
}

}  // namespace gy
