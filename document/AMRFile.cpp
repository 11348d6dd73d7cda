/*
 * Converts between slice stacks in memory and a file that holds a 16-bit slice count followed by
 * complete 8-bit bitmaps, back to back. Reading loads the whole file, then decodes one bitmap
 * after another, each reporting how many bytes it used so that the next one can be found. Writing
 * runs the other way, encoding each slice into a buffer that goes to a replacing writer, whose
 * commit decides the result. In memory the pixel rows run top to bottom without padding, while the
 * colour table keeps the byte order of the file. Failures come back as AMRError values, and the
 * decoders hand over their result only when it is complete.
 */
#include "document/AMRFile.h"

#include "platform/ReplacingFile.h"

#include <cstring>
#include <fstream>

namespace {

std::uint16_t GetU16(const std::uint8_t* p)
{
    // Low byte first, whatever the byte order of the machine: the bytes 0x36 0x04 give 0x0436 =
    // 1078.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t GetU32(const std::uint8_t* p)
{
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t GetI32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(GetU32(p));
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kCoreHeaderBytes = 12;
// The 1024 bytes are the 256 colour entries of 4 bytes that the encoder writes.
constexpr std::uint32_t kPixelOffset = kFileHeaderBytes + kInfoHeaderBytes + 1024;  // 1078

// Sides beyond this are taken for a damaged header (an 8-bit slice of the
// program is at most a few thousand pixels wide).
constexpr std::int64_t kMaxSide = 32768;

// Returns true with an empty vector for an empty file, which the stack decoder then reports as
// Truncated. On a failed read the contents of bytes are not usable.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    in.seekg(0, std::ios::beg);
    bytes.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        return false;
    return true;
}

}  // namespace

void AMRSlice::SetColor(int i, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // Blue, green, red and a zero byte is the entry layout of the bitmap file, so the encoder can
    // copy the table unchanged. The caller keeps i inside the table.
    colorTable[4 * i + 0] = b;
    colorTable[4 * i + 1] = g;
    colorTable[4 * i + 2] = r;
    colorTable[4 * i + 3] = 0;
}

// Decodes the bitmap that starts at data; size may reach beyond it, since further slices can
// follow. On an error slice is left untouched and consumed is 0.
AMRError DecodeAMRBitmap(const std::uint8_t* data, std::size_t size, AMRSlice& slice, std::size_t& consumed)
{
    consumed = 0;
    // 18 bytes cover the file header and the size field of the next header, the last one read
    // before the header kind is known.
    if (size < kFileHeaderBytes + 4)
        return AMRError::Truncated;
    if (data[0] != 'B' || data[1] != 'M')
        return AMRError::Malformed;
    const std::uint32_t pixelOffset = GetU32(data + 10);
    const std::uint32_t headerSize = GetU32(data + 14);

    std::int64_t width = 0, height = 0;
    unsigned bitCount = 0;
    std::uint32_t compression = 0, colorsUsed = 0, colorsImportant = 0;
    std::int32_t xppm = 0, yppm = 0;
    std::uint64_t tableStart = 0;
    unsigned entryBytes = 4;
    // The old short header has unsigned 16-bit sides, no compression or palette count, and 3-byte
    // colour entries; the fields it lacks keep their zeros from above.
    if (headerSize == kCoreHeaderBytes) {
        if (size < kFileHeaderBytes + kCoreHeaderBytes)
            return AMRError::Truncated;
        const std::uint8_t* h = data + kFileHeaderBytes;
        width = GetU16(h + 4);
        height = GetU16(h + 6);
        bitCount = GetU16(h + 10);
        entryBytes = 3;
        tableStart = kFileHeaderBytes + kCoreHeaderBytes;
    } else if (headerSize >= kInfoHeaderBytes && headerSize <= 1024) {
        if (size < kFileHeaderBytes + kInfoHeaderBytes)
            return AMRError::Truncated;
        const std::uint8_t* h = data + kFileHeaderBytes;
        width = GetI32(h + 4);
        height = GetI32(h + 8);
        bitCount = GetU16(h + 14);
        compression = GetU32(h + 16);
        xppm = GetI32(h + 24);
        yppm = GetI32(h + 28);
        colorsUsed = GetU32(h + 32);
        colorsImportant = GetU32(h + 36);
        // Longer headers begin with the same 40 bytes, and the table follows their full length: a
        // 108-byte header puts it at 122.
        tableStart = kFileHeaderBytes + static_cast<std::uint64_t>(headerSize);
    } else {
        return AMRError::Malformed;
    }
    if (bitCount != 8)
        return AMRError::NotEightBit;
    if (compression != 0)
        return AMRError::Malformed;
    // A negative height marks rows stored from the top down. The 64-bit type lets even the
    // smallest 32-bit value be negated without overflow.
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return AMRError::Malformed;
    // 0 stands for a full table, and counts above 256 are cut to the 256 that an 8-bit pixel can
    // address.
    const std::uint32_t entries = (colorsUsed == 0 || colorsUsed > 256) ? 256 : colorsUsed;
    const std::uint64_t tableEnd = tableStart + static_cast<std::uint64_t>(entries) * entryBytes;
    std::uint64_t bitsStart = pixelOffset;
    if (bitsStart == 0)
        bitsStart = tableEnd;  // some writers leave the offset 0: the pixels follow the table
    // Pixels may not start inside the colour table. Together with the check of end against size
    // below, this also proves that the table lies within the data, so the copy loops need no
    // checks of their own.
    if (bitsStart < tableEnd)
        return AMRError::Malformed;
    const std::uint64_t rowBytes = AMRRowBytes(static_cast<int>(width));
    // Computed in 64 bits: a 32-bit offset plus at most 32768 rows can not wrap around and slip
    // past the size check.
    const std::uint64_t end = bitsStart + rowBytes * static_cast<std::uint64_t>(height);
    if (end > size)
        return AMRError::Truncated;

    // Filled as a local and moved out only at the end, which keeps the caller's slice intact on
    // the error paths.
    AMRSlice s(static_cast<int>(width), static_cast<int>(height));
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint8_t* e = data + tableStart + static_cast<std::uint64_t>(i) * entryBytes;
        s.colorTable[4 * i + 0] = e[0];
        s.colorTable[4 * i + 1] = e[1];
        s.colorTable[4 * i + 2] = e[2];
        s.colorTable[4 * i + 3] = entryBytes == 4 ? e[3] : 0;
    }
    for (std::int64_t y = 0; y < height; ++y) {
        // Bottom-up files store the last row first: with height 3, picture row 0 comes from file
        // row 2.
        const std::int64_t fileRow = topDown ? y : height - 1 - y;
        std::memcpy(&s.pixels[static_cast<std::size_t>(y * width)],
                    data + bitsStart + static_cast<std::uint64_t>(fileRow) * rowBytes, static_cast<std::size_t>(width));
    }
    s.xPelsPerMeter = xppm;
    s.yPelsPerMeter = yppm;
    s.colorsImportant = colorsImportant;
    slice = std::move(s);
    // Taken from the end of the pixel rows, not from the file size field in the header, which is
    // never read.
    consumed = static_cast<std::size_t>(end);
    return AMRError::None;
}

// Appends to out without clearing it. Expects width * height pixels and a 1024-byte colour table,
// because the offsets written here count on both.
void EncodeAMRBitmap(const AMRSlice& slice, std::vector<std::uint8_t>& out)
{
    const std::uint32_t rowBytes = AMRRowBytes(slice.width);
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(slice.height);
    out.reserve(out.size() + kPixelOffset + imageBytes);
    out.push_back('B');
    out.push_back('M');
    // Size and pixel offset count from the start of this bitmap, not of the stack, as the decoder
    // expects.
    PutU32(out, kPixelOffset + imageBytes);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU32(out, kPixelOffset);
    PutU32(out, kInfoHeaderBytes);
    PutU32(out, static_cast<std::uint32_t>(slice.width));
    PutU32(out, static_cast<std::uint32_t>(slice.height));
    PutU16(out, 1);
    PutU16(out, 8);
    PutU32(out, 0);
    PutU32(out, imageBytes);
    PutU32(out, static_cast<std::uint32_t>(slice.xPelsPerMeter));
    PutU32(out, static_cast<std::uint32_t>(slice.yPelsPerMeter));
    PutU32(out, 256);
    PutU32(out, slice.colorsImportant);
    out.insert(out.end(), slice.colorTable.begin(), slice.colorTable.end());
    const std::size_t pad = rowBytes - static_cast<std::uint32_t>(slice.width);
    // A positive height means bottom-up rows, so the last picture row goes out first, each
    // followed by its zero padding.
    for (int y = slice.height - 1; y >= 0; --y) {
        const std::uint8_t* row = slice.pixels.data() + static_cast<std::size_t>(y) * slice.width;
        out.insert(out.end(), row, row + slice.width);
        out.insert(out.end(), pad, 0);
    }
}

// All or nothing: slices is empty after any error. A count of 0 is a valid empty stack, and bytes
// after the last bitmap are ignored.
AMRError DecodeAMRStack(const std::uint8_t* data, std::size_t size, std::vector<AMRSlice>& slices,
                        std::size_t maxSlices)
{
    slices.clear();
    if (size < 2)
        return AMRError::Truncated;
    const std::size_t count = GetU16(data);
    // Checked before the vector is allocated, so a damaged count can not ask for more than
    // maxSlices entries.
    if (count > maxSlices)
        return AMRError::TooManySlices;
    std::vector<AMRSlice> result(count);
    std::size_t pos = 2;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t consumed = 0;
        // pos never passes size, because a decoded bitmap always ends within the bytes it was
        // given. If the data stops early, the next call sees too few bytes and returns Truncated.
        AMRError e = DecodeAMRBitmap(data + pos, size - pos, result[i], consumed);
        if (e != AMRError::None)
            return e;
        pos += consumed;
    }
    slices = std::move(result);
    return AMRError::None;
}

// Reads just the two count bytes, without checking the bitmaps or any limit; count is set only on
// success.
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

// A file that opens but can not be read in full is reported as CannotOpen too.
AMRError ReadAMRFile(const std::filesystem::path& path, std::vector<AMRSlice>& slices, std::size_t maxSlices)
{
    slices.clear();
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes))
        return AMRError::CannotOpen;
    return DecodeAMRStack(bytes.data(), bytes.size(), slices, maxSlices);
}

AMRError WriteAMRFile(const std::filesystem::path& path, const std::vector<const AMRSlice*>& slices)
{
    // Null, empty and inconsistent slices are left out, and the stored count covers only the rest.
    // Later slices move up: with the second of three missing, the third is read back as the
    // second.
    std::vector<const AMRSlice*> present;
    for (const AMRSlice* s : slices)
        if (s && s->width > 0 && s->height > 0 &&
            s->pixels.size() == static_cast<std::size_t>(s->width) * static_cast<std::size_t>(s->height))
            present.push_back(s);
    // The largest count that fits the 16-bit field at the start of the file.
    if (present.size() > 65535)
        return AMRError::TooManySlices;
    ReplacingFileWriter writer;
    if (!writer.Open(path))
        return AMRError::CannotCreate;
    writer.WriteU16(static_cast<std::uint16_t>(present.size()));
    std::vector<std::uint8_t> bytes;
    for (const AMRSlice* s : present) {
        // The encoder appends, so the buffer is emptied for each slice while its capacity is
        // reused.
        bytes.clear();
        EncodeAMRBitmap(*s, bytes);
        if (!writer.Write(bytes.data(), bytes.size()))
            break;
    }
    return writer.Commit() ? AMRError::None : AMRError::WriteFailed;
}

AMRError WriteAMRFile(const std::filesystem::path& path, const std::vector<AMRSlice>& slices)
{
    // The pointers refer to the caller's slices, which only have to stay in place during this
    // call.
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
    // Reached only by a value that matches none of the cases above.
    return "unknown error";
}
