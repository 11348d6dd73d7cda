#pragma once
// Siemens Vision and GE Signa image files built from their layout, for the
// reader tests.

#include "platform/ByteReader.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace coretest {

// Writes a big-endian double at an offset of a byte block.
inline void PutBigF64(std::string& bytes, std::size_t at, double v)
{
    ByteWriter w(true);
    w.F64(v);
    bytes.replace(at, 8, w.Data());
}

inline void PutBigF32(std::string& bytes, std::size_t at, float v)
{
    ByteWriter w(true);
    w.F32(v);
    bytes.replace(at, 4, w.Data());
}

inline void PutBigU16(std::string& bytes, std::size_t at, std::uint16_t v)
{
    bytes[at] = static_cast<char>(v >> 8);
    bytes[at + 1] = static_cast<char>(v & 0xff);
}

inline void PutBigU32(std::string& bytes, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}

// The values a Vision header of the tests carries.
struct VisionValues {
    double thickness = 5.0, tr = 2000.0, te = 45.5, flip = 90.0, tesla = 1.5;
    double fovRows = 230.0, fovColumns = 220.0;
    std::array<double, 3> centre{-12.5, 30.25, 7.0};
    std::array<double, 3> normal{0.0, 0.0, 1.0};
    double shift = -3.125;
    std::array<double, 3> rowVector{1.0, 0.0, 0.0};
    std::array<double, 3> columnVector{0.0, -1.0, 0.0};
    double distanceFactor = 0.2;
    std::uint16_t rows = 256, columns = 256;
    double rowPixelSize = 0.898, columnPixelSize = 0.859;
};

// A 6144-byte Vision header with the values; the text fields hold letters
// (and a zero byte in the second field).
inline std::string VisionHeader(const VisionValues& v = {})
{
    std::string h(6144, '\0');
    PutBigF64(h, 1544, v.thickness);
    PutBigF64(h, 1560, v.tr);
    PutBigF64(h, 1568, v.te);
    PutBigF64(h, 2112, v.flip);
    PutBigF64(h, 2560, v.tesla);
    PutBigF64(h, 3744, v.fovRows);
    PutBigF64(h, 3752, v.fovColumns);
    for (int k = 0; k < 3; ++k) {
        PutBigF64(h, 3768 + 8 * k, v.centre[k]);
        PutBigF64(h, 3792 + 8 * k, v.normal[k]);
        PutBigF64(h, 3832 + 8 * k, v.rowVector[k]);
        PutBigF64(h, 3856 + 8 * k, v.columnVector[k]);
    }
    PutBigF64(h, 3816, v.shift);
    PutBigF64(h, 4136, v.distanceFactor);
    PutBigU16(h, 4994, v.rows);
    PutBigU16(h, 4996, v.columns);
    PutBigF64(h, 5000, v.rowPixelSize);
    PutBigF64(h, 5008, v.columnPixelSize);
    for (int i = 5504; i <= 6093; ++i)
        h[i] = static_cast<char>('A' + (i % 26));
    h[5517] = '\0';
    return h;
}

// Pixel (r, c) of the test images.
inline std::uint16_t TestPixel(int r, int c)
{
    return static_cast<std::uint16_t>((r * 257 + c * 31 + 7) & 0xffff);
}

// Big-endian 16-bit pixels of a rows x columns image of TestPixel values.
inline std::string BigPixels(int rows, int columns)
{
    std::string b;
    b.reserve(static_cast<std::size_t>(rows) * columns * 2);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const std::uint16_t v = TestPixel(r, c);
            b += static_cast<char>(v >> 8);
            b += static_cast<char>(v & 0xff);
        }
    return b;
}

// The values of a GE image header of the tests.
struct GEValues {
    std::uint32_t headerAt = 2184;  // H
    float thickness = 4.0f, fovColumns = 240.0f, fovRows = 200.0f, pixelX = 0.9375f, pixelY = 0.78125f;
    float spacing = 1.5f;
    char plane = 'A';
    std::array<float, 3> centre{10.0f, -20.0f, 30.0f};
    std::array<float, 3> normal{0.0f, 0.0f, 1.0f};
    std::array<float, 3> topLeft{-120.0f, 100.0f, 30.0f};
    std::array<float, 3> topRight{120.0f, 100.0f, 30.0f};
    std::array<float, 3> bottomRight{120.0f, -100.0f, 40.0f};
};

// A GE file: a header of headerSize bytes with H at 148 and the fields at H.
inline std::string GEHeader(const GEValues& v, std::size_t headerSize)
{
    std::string h(headerSize, '\0');
    PutBigU32(h, 148, v.headerAt);
    const std::size_t H = v.headerAt;
    PutBigF32(h, H + 26, v.thickness);
    PutBigF32(h, H + 34, v.fovColumns);
    PutBigF32(h, H + 38, v.fovRows);
    PutBigF32(h, H + 50, v.pixelX);
    PutBigF32(h, H + 54, v.pixelY);
    PutBigF32(h, H + 116, v.spacing);
    h[H + 124] = v.plane;
    for (int k = 0; k < 3; ++k) {
        PutBigF32(h, H + 130 + 4 * k, v.centre[k]);
        PutBigF32(h, H + 142 + 4 * k, v.normal[k]);
        PutBigF32(h, H + 154 + 4 * k, v.topLeft[k]);
        PutBigF32(h, H + 166 + 4 * k, v.topRight[k]);
        PutBigF32(h, H + 178 + 4 * k, v.bottomRight[k]);
    }
    return h;
}

}  // namespace coretest
