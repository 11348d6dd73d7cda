#pragma once
// AMR slice stacks: uint16 slice count N (little-endian), then N complete
// 8-bit Windows bitmap files, one directly after the other.
//
// Each slice is one bitmap file as the program's bitmap class (CDIB) writes
// it: 14-byte file header ("BM", file size 1078 + row size x height, two
// reserved 0, pixel offset 1078), the 40-byte information header, 256
// colour-table entries of four bytes (blue, green, red, 0) and the pixel rows,
// bottom row first, each padded to a multiple of 4 bytes. A slice is read as
// the bitmap class reads a bitmap on its own: it ends where its file header's
// size says (which may count bytes after the pixels), the older 12-byte
// information header and shorter colour tables are taken too; it must have 8
// bits per pixel.
//
// The program holds at most 256 slices (its slice slots); a stack that names
// more is refused. Every size field is checked against the bytes present.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

inline constexpr int kAMRMaxSlices = 256;

// One 8-bit slice image with its colour table.
struct AMRSlice {
    int width = 0;
    int height = 0;
    // 256 entries of blue, green, red, reserved.
    std::array<std::uint8_t, 1024> colorTable{};
    // Pixels row by row from the top, width x height bytes (no padding).
    std::vector<std::uint8_t> pixels;
    // Header values kept so that a read slice is written back unchanged; a
    // new image has them all 0 (and one plane), as the bitmap class makes it.
    std::uint16_t planes = 1;
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t colorsUsed = 0;
    std::uint32_t colorsImportant = 0;

    AMRSlice() = default;
    // A new image of w x h pixels of index 0 with the colour table and header
    // values of a new image of the bitmap class (the display colours).
    AMRSlice(int w, int h);

    std::uint8_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }

    // Sets colour i of the table.
    void SetColor(int i, std::uint8_t r, std::uint8_t g, std::uint8_t b);
};

enum class AMRError {
    None = 0,
    CannotOpen,      // the file cannot be opened for reading
    TooManySlices,   // the stack names more than 256 slices
    Malformed,       // a slice is not a bitmap file of the accepted form
    NotEightBit,     // a slice has other than 8 bits per pixel
    Truncated,       // the file ends inside a slice
    CannotCreate,    // the output file cannot be created
    WriteFailed,     // writing failed part-way (the old file is kept)
};

// Bytes of one padded pixel row of an 8-bit image of the given width.
inline std::uint32_t AMRRowBytes(int width)
{
    return (static_cast<std::uint32_t>(width) + 3u) & ~3u;
}

// Decodes one 8-bit bitmap file that starts at data[0]. On success `consumed`
// is the number of bytes the bitmap occupies (its file header's size).
AMRError DecodeAMRBitmap(const std::uint8_t* data, std::size_t size, AMRSlice& slice, std::size_t& consumed);
// The checks of DecodeAMRBitmap on the headers alone (the pixels are not
// read): the error it would give, short of memory, and the bytes it would use.
AMRError CheckAMRBitmap(const std::uint8_t* data, std::size_t size, std::size_t& consumed);

// Appends the bitmap file of a slice, byte for byte as the bitmap class
// writes the same image.
void EncodeAMRBitmap(const AMRSlice& slice, std::vector<std::uint8_t>& out);

// Decodes a whole stack from memory.
AMRError DecodeAMRStack(const std::uint8_t* data, std::size_t size, std::vector<AMRSlice>& slices,
                        std::size_t maxSlices = kAMRMaxSlices);

// Reads the count only (for the checks against a functional project).
AMRError ReadAMRSliceCount(const std::filesystem::path& path, int& count);

// Reads a stack file. On failure `slices` is left empty.
AMRError ReadAMRFile(const std::filesystem::path& path, std::vector<AMRSlice>& slices,
                     std::size_t maxSlices = kAMRMaxSlices);

// A stack file's bytes, checked as ReadAMRFile checks them, with where each
// slice begins, so that its slices can be decoded one by one when they are
// first wanted.
struct AMRStackBytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
    std::vector<std::size_t> offsets;  // of each slice's bitmap file
};

// Reads a stack file and checks every slice's headers: the error ReadAMRFile
// would give (short of memory for the pixels). On failure `stack` is empty.
AMRError ReadAMRStackBytes(const std::filesystem::path& path, AMRStackBytes& stack,
                           std::size_t maxSlices = kAMRMaxSlices);
// Slice `index` of checked bytes, as ReadAMRFile would give it.
AMRError DecodeAMRStackSlice(const AMRStackBytes& stack, std::size_t index, AMRSlice& slice);

// Writes a stack file through a temporary file renamed over the target.
// Slices with no pixels are skipped (the count written is that of the slices
// written).
AMRError WriteAMRFile(const std::filesystem::path& path, const std::vector<const AMRSlice*>& slices);
AMRError WriteAMRFile(const std::filesystem::path& path, const std::vector<AMRSlice>& slices);

// A short English description of the failure, for messages.
std::string AMRErrorText(AMRError error);
