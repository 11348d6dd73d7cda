#pragma once
// Reading uncompressed 8-bit AVI movies (the files WriteAviMovie makes, and
// any other uncompressed 8-bit one), Qt-free. Every size field is checked
// against the bytes that are there; a file that is not such a movie gives a
// message.

#include "platform/DIB.h"

#include <cstdint>
#include <string>
#include <vector>

struct AviMovie {
    int width = 0;
    int height = 0;
    int microsecondsPerFrame = 40000;
    std::vector<RGBQuad> colors;                   // at most 256
    std::vector<std::vector<std::uint8_t>> frames;  // width x height pixels each, rows from the top
};

// The largest movie read: frames x width x height pixels.
inline constexpr std::uint64_t kAviMaxPixels = 1ull << 30;

// Parses the bytes of a movie; false with a message (movie left empty).
bool ParseAviMovie(const std::string& bytes, AviMovie& movie, std::string& message);
// Reads and parses a file (at most 2 GiB).
bool ReadAviMovie(const std::string& path, AviMovie& movie, std::string& message);
