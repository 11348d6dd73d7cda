/*
 * Converts between stack files of 8-bit bitmaps and AMRSlice records. Reading has two routes that
 * make the same header checks: DecodeAMRStack decodes a whole stack at once, while
 * ReadAMRStackBytes keeps the raw bytes and the start of each slice, for DecodeAMRStackSlice to
 * decode later. Both find the next slice by adding the bytes the last one used, so one bad slice
 * ends the read. Writing encodes the slices in memory one by one and hands them to a
 * ReplacingFileWriter, whose Commit decides the result.
 */
#include "document/formats/AMRFile.h"

#include "platform/DIB.h"
#include "platform/DisplayPalette.h"
#include "platform/ReplacingFile.h"

#include <algorithm>

#include <cstring>
#include <fstream>
#include <new>

namespace {

// Built from single bytes, so neither the machine's byte order nor the alignment of p matters; the
// caller makes sure that two bytes are there. Bytes 0x36 0x04 give 0x0436 = 1078.
std::uint16_t GetU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t GetU32(const std::uint8_t* p)
{
    // Each byte is widened before its shift: as a plain int, a top byte of 128 or more shifted by
    // 24 would run into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void PutAmrU16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low byte first, the order GetU32 reads: 1078 goes out as 0x36 0x04 0x00 0x00.
void PutAmrU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kCoreHeaderBytes = 12;
constexpr std::uint32_t kPixelOffset = kFileHeaderBytes + kInfoHeaderBytes + 1024;  // 1078

// An empty file is a success with no bytes, so ReadAMRFile reports it as Truncated; a failed open
// or a short read gives false and becomes CannotOpen.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, which the cast below would turn into a huge size.
    if (size < 0)
        return false;
    in.seekg(0, std::ios::beg);
    bytes.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        return false;
    return true;
}

}  // namespace

// i must be 0 to 255, as it is not checked here. Colour 2 fills bytes 8 to 11, blue first.
void AMRSlice::SetColor(int i, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    colorTable[4 * i + 0] = b;
    colorTable[4 * i + 1] = g;
    colorTable[4 * i + 2] = r;
    colorTable[4 * i + 3] = 0;
}

// A negative side counts as 0 for the pixel buffer but stays in width or height as given;
// WriteAMRFile skips such a slice. The sides are widened before they are multiplied, so that the
// product is not computed as an int.
AMRSlice::AMRSlice(int w, int h)
    : width(w), height(h), pixels(static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0)))
{
    RGBQuad table[256];
    BuildDisplayColorTable(table);
    for (int i = 0; i < 256; ++i) {
        colorTable[4 * i + 0] = table[i].rgbBlue;
        colorTable[4 * i + 1] = table[i].rgbGreen;
        colorTable[4 * i + 2] = table[i].rgbRed;
        colorTable[4 * i + 3] = table[i].rgbReserved;
    }
}

// Runs the cheap tests first, so that a cut file or a wrong bit depth is reported as such before a
// refusal by CDIB leaves only Malformed. size counts from data to the end of the buffer and may
// take in later slices.
AMRError CheckAMRBitmap(const std::uint8_t* data, std::size_t size, std::size_t& consumed)
{
    consumed = 0;
    // 18 bytes: the file header and the four bytes of the header size read below.
    if (size < kFileHeaderBytes + 4)
        return AMRError::Truncated;
    if (data[0] != 'B' || data[1] != 'M')
        return AMRError::Malformed;
    // The bitmap ends where its file header says: a size beyond the bytes
    // present is a cut file.
    if (GetU32(data + 2) > size)
        return AMRError::Truncated;
    const std::uint32_t headerSize = GetU32(data + kFileHeaderBytes);
    if (headerSize == kInfoHeaderBytes || headerSize == kCoreHeaderBytes) {
        // The bit count lies 14 bytes into the 40-byte header and 10 into the 12-byte one, so at
        // byte 28 or 24 of the bitmap.
        const std::size_t bitCountAt = kFileHeaderBytes + (headerSize == kCoreHeaderBytes ? 10 : 14);
        if (size < bitCountAt + 2)
            return AMRError::Truncated;
        if (GetU16(data + bitCountAt) != 8)
            return AMRError::NotEightBit;
    }

    // The bitmap class reads it; the stack accepts what it accepts.
    int bitCount = 0;
    // True means refused here, the opposite of ReadFromMemory in DecodeAMRBitmap.
    if (CDIB::CheckMemory(data, size, &consumed, &bitCount))
        return AMRError::Malformed;
    // Catches the header sizes that the early test passed over.
    if (bitCount != 8)
        return AMRError::NotEightBit;
    return AMRError::None;
}

// Fills a local slice and moves it out at the end, so an error return leaves the caller's slice as
// it was.
AMRError DecodeAMRBitmap(const std::uint8_t* data, std::size_t size, AMRSlice& slice, std::size_t& consumed)
{
    if (const AMRError e = CheckAMRBitmap(data, size, consumed); e != AMRError::None)
        return e;
    // The check has set this already; it goes back to 0 so that a failure from here on reports no
    // bytes used.
    consumed = 0;
    CDIB dib;
    std::size_t used = 0;
    if (!dib.ReadFromMemory(data, size, &used))
        return AMRError::Malformed;
    const BitmapInfo* info = dib.GetBitmapInfo();
    if (!info || info->bmiHeader.biBitCount != 8)
        return AMRError::NotEightBit;
    const BitmapInfoHeader& h = info->bmiHeader;

    AMRSlice s;
    s.width = dib.GetWidth();
    s.height = dib.GetHeight();
    s.pixels.resize(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height));
    for (int y = 0; y < s.height; ++y) {
        const std::uint8_t* row = dib.GetPixelAddress(0, y);
        if (!row)
            return AMRError::Malformed;
        // One row at a time, because pixels has no padding: with a width of 5, row 2 starts at
        // byte 10.
        std::memcpy(&s.pixels[static_cast<std::size_t>(y) * s.width], row, static_cast<std::size_t>(s.width));
    }
    for (int i = 0; i < 256; ++i) {
        s.colorTable[4 * i + 0] = info->bmiColors[i].rgbBlue;
        s.colorTable[4 * i + 1] = info->bmiColors[i].rgbGreen;
        s.colorTable[4 * i + 2] = info->bmiColors[i].rgbRed;
        s.colorTable[4 * i + 3] = info->bmiColors[i].rgbReserved;
    }
    s.planes = h.biPlanes;
    s.sizeImage = h.biSizeImage;
    s.xPelsPerMeter = h.biXPelsPerMeter;
    s.yPelsPerMeter = h.biYPelsPerMeter;
    s.colorsUsed = h.biClrUsed;
    s.colorsImportant = h.biClrImportant;
    slice = std::move(s);
    consumed = used;
    return AMRError::None;
}

// Adds to out without clearing it, and relies on pixels holding width x height bytes, which
// WriteAMRFile checks beforehand. A 5 x 3 slice has rows of 8 bytes, 24 image bytes and a file
// size of 1078 + 24 = 1102.
void EncodeAMRBitmap(const AMRSlice& slice, std::vector<std::uint8_t>& out)
{
    // The fields in the order and with the values CDIB::Write gives them.
    const std::uint32_t rowBytes = AMRRowBytes(slice.width);
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(slice.height);
    out.reserve(out.size() + kPixelOffset + imageBytes);
    out.push_back('B');
    out.push_back('M');
    PutAmrU32(out, kPixelOffset + imageBytes);
    PutAmrU16(out, 0);
    PutAmrU16(out, 0);
    PutAmrU32(out, kPixelOffset);
    PutAmrU32(out, kInfoHeaderBytes);
    PutAmrU32(out, static_cast<std::uint32_t>(slice.width));
    // A positive height means bottom row first, which is why the loop below starts at the last
    // row.
    PutAmrU32(out, static_cast<std::uint32_t>(slice.height));
    PutAmrU16(out, slice.planes);
    PutAmrU16(out, 8);
    PutAmrU32(out, 0);
    // Written as the slice holds it, not recomputed from imageBytes; the format allows 0 for
    // uncompressed bitmaps.
    PutAmrU32(out, slice.sizeImage);
    PutAmrU32(out, static_cast<std::uint32_t>(slice.xPelsPerMeter));
    PutAmrU32(out, static_cast<std::uint32_t>(slice.yPelsPerMeter));
    PutAmrU32(out, slice.colorsUsed);
    PutAmrU32(out, slice.colorsImportant);
    out.insert(out.end(), slice.colorTable.begin(), slice.colorTable.end());
    // 0 to 3 bytes: a width of 5 needs 3.
    const std::size_t pad = rowBytes - static_cast<std::uint32_t>(slice.width);
    for (int y = slice.height - 1; y >= 0; --y) {
        const std::uint8_t* row = slice.pixels.data() + static_cast<std::size_t>(y) * slice.width;
        out.insert(out.end(), row, row + slice.width);
        out.insert(out.end(), pad, 0);
    }
}

// Bytes after the last slice are ignored, and a count of 0 is a valid, empty stack. slices is
// filled only when every slice decodes.
AMRError DecodeAMRStack(const std::uint8_t* data, std::size_t size, std::vector<AMRSlice>& slices,
                        std::size_t maxSlices)
{
    slices.clear();
    if (size < 2)
        return AMRError::Truncated;
    const std::size_t count = GetU16(data);
    // Checked before the count sizes the vector below.
    if (count > maxSlices)
        return AMRError::TooManySlices;
    std::vector<AMRSlice> result(count);
    std::size_t pos = 2;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t consumed = 0;
        AMRError e = DecodeAMRBitmap(data + pos, size - pos, result[i], consumed);
        if (e != AMRError::None)
            return e;
        pos += consumed;
    }
    slices = std::move(result);
    return AMRError::None;
}

// Neither compares the count with a limit nor looks whether the slices follow; count is left alone
// on failure.
AMRError ReadAMRSliceCount(const std::filesystem::path& path, int& count)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return AMRError::CannotOpen;
    unsigned char b[2];
    if (!in.read(reinterpret_cast<char*>(b), 2))
        return AMRError::Truncated;
    count = b[0] | (b[1] << 8);
    return AMRError::None;
}

AMRError ReadAMRFile(const std::filesystem::path& path, std::vector<AMRSlice>& slices, std::size_t maxSlices)
{
    slices.clear();
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes))
        return AMRError::CannotOpen;
    return DecodeAMRStack(bytes.data(), bytes.size(), slices, maxSlices);
}

AMRError ReadAMRStackBytes(const std::filesystem::path& path, AMRStackBytes& stack, std::size_t maxSlices)
{
    stack = AMRStackBytes();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return AMRError::CannotOpen;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return AMRError::CannotOpen;
    in.seekg(0, std::ios::beg);
    AMRStackBytes read;
    read.size = static_cast<std::size_t>(size);
    // Not zeroed first: the read fills every byte.
    read.data.reset(new (std::nothrow) std::uint8_t[std::max<std::size_t>(read.size, 1)]);
    // The nothrow allocation gives null instead of an exception when memory runs out.
    if (!read.data)
        return AMRError::CannotOpen;
    if (size > 0 && !in.read(reinterpret_cast<char*>(read.data.get()), size))
        return AMRError::CannotOpen;
    if (read.size < 2)
        return AMRError::Truncated;
    const std::size_t count = GetU16(read.data.get());
    if (count > maxSlices)
        return AMRError::TooManySlices;
    std::size_t pos = 2;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t consumed = 0;
        if (const AMRError e = CheckAMRBitmap(read.data.get() + pos, read.size - pos, consumed); e != AMRError::None)
            return e;
        // The first slice starts at 2, after the count; if it takes 1102 bytes, the second starts
        // at 1104.
        read.offsets.push_back(pos);
        pos += consumed;
    }
    stack = std::move(read);
    return AMRError::None;
}

// The slice's length is not stored: the decoder gets everything from its start and finds the end
// from the bitmap's own header. An index past the end, or an empty stack, gives Truncated.
AMRError DecodeAMRStackSlice(const AMRStackBytes& stack, std::size_t index, AMRSlice& slice)
{
    if (index >= stack.offsets.size())
        return AMRError::Truncated;
    const std::size_t at = stack.offsets[index];
    std::size_t consumed = 0;
    return DecodeAMRBitmap(stack.data.get() + at, stack.size - at, slice, consumed);
}

// Null pointers, empty slices and those whose pixel count does not match their sides are left out,
// and later slices move up: with only entries 0 and 2 usable, entry 2 becomes the second slice of
// the file.
AMRError WriteAMRFile(const std::filesystem::path& path, const std::vector<const AMRSlice*>& slices)
{
    std::vector<const AMRSlice*> present;
    for (const AMRSlice* s : slices)
        if (s && s->width > 0 && s->height > 0 &&
            s->pixels.size() == static_cast<std::size_t>(s->width) * static_cast<std::size_t>(s->height))
            present.push_back(s);
    // The most a 16-bit count can state; tested before the writer is opened.
    if (present.size() > 65535)
        return AMRError::TooManySlices;
    ReplacingFileWriter writer;
    if (!writer.Open(path))
        return AMRError::CannotCreate;
    writer.WriteU16(static_cast<std::uint16_t>(present.size()));
    std::vector<std::uint8_t> bytes;
    for (const AMRSlice* s : present) {
        // EncodeAMRBitmap appends, so the last slice's bytes must go first.
        bytes.clear();
        EncodeAMRBitmap(*s, bytes);
        if (!writer.Write(bytes.data(), bytes.size()))
            break;
    }
    return writer.Commit() ? AMRError::None : AMRError::WriteFailed;
}

AMRError WriteAMRFile(const std::filesystem::path& path, const std::vector<AMRSlice>& slices)
{
    std::vector<const AMRSlice*> pointers;
    pointers.reserve(slices.size());
    for (const AMRSlice& s : slices)
        pointers.push_back(&s);
    return WriteAMRFile(path, pointers);
}

std::string AMRErrorText(AMRError error)
{
    switch (error) {
    case AMRError::None:
        return "no error";
    case AMRError::CannotOpen:
        return "the file can not be opened";
    case AMRError::TooManySlices:
        return "the file holds more than 256 slices";
    case AMRError::Malformed:
        return "a slice is not a valid bitmap";
    case AMRError::NotEightBit:
        return "a slice is not an 8-bit bitmap";
    case AMRError::Truncated:
        return "the file ends inside a slice";
    case AMRError::CannotCreate:
        return "the file can not be created";
    case AMRError::WriteFailed:
        return "the file could not be written";
    }
    return "unknown error";
}
