#pragma once
// Images of one slice or volume, one per time point, turned into time courses
// (one per pixel, time fastest) and back.
//
// A course of T values lies T values from the next, so walking the images one
// by one writes one value into every course: a new cache line per value, and
// for T a power of two (or a multiple of a large one) all of them in the same
// few cache sets, which thrash. These copies go in tiles of 32 time points by
// 64 pixels through a small buffer, so that every line read or written is
// used whole while it is in the cache, at every T.

#include <cstddef>
#include <cstdint>

namespace gy {

// courses[p * volumes + t] = images[t][p] for every pixel p < pixels and time
// point t < volumes.
void ImagesToCourses(const std::uint16_t* const* images, std::size_t volumes, std::size_t pixels,
                     std::uint16_t* courses);

}  // namespace gy
