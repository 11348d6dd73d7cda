/*
 * Holds one bitmap as a header with a colour table and a block of pixel rows, and reads, writes,
 * recolours and draws on it. Read collects the bytes of a stream and hands them to ReadFromMemory;
 * ParseBitmapHeaders must accept them before Adopt replaces the image, so a failed read keeps the
 * former one. The pixels are either owned in m_ownedBits or borrowed from a caller, and m_pBits
 * points at them in both cases. Copying and drawing of pixels, lines and rectangles go through
 * GetPixelAddress, which serves 8-bit images only and turns y counted from the top into rows
 * stored bottom-up.
 */
#include "platform/DIB.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <system_error>

#include "platform/ReplacingFile.h"
#include "platform/MessageBox.h"
#include "platform/DIBFilePrompt.h"
#include "platform/DisplayPalette.h"

namespace {

// Bytes are put together one by one, so neither the host's byte order nor the alignment of p
// matters.
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }

void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}
void PutI32(std::vector<uint8_t>& out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }

// The largest image side accepted from a file; keeps every size product far
// from overflowing and the allocations within reason.
constexpr int32_t kMaxSide = 1 << 16;

}  // namespace

// Gives the number of colour table entries: the header's own count where there is one, else the
// full table of the bit depth. For 8 bits, a count of 0 gives 256 and a count of 20 gives 20; for
// 4 bits, a count of 200 is cut to 16. Depths above 8 bits have no cap here, so callers that fill
// a table of 256 must limit the result themselves.
int GetNumDIBColors(const BitmapInfoHeader& header)
{
    int n = 0;
    switch (header.biBitCount) {
    case 1: n = 2; break;
    case 4: n = 16; break;
    case 8: n = 256; break;
    default: n = 0; break;
    }
    // The header size tells a Windows header (40) from an OS/2 core header
    // (12), which has no colour count of its own.
    if (header.biSize != kBmpCoreHeaderSize && header.biClrUsed != 0)
        n = header.biClrUsed > static_cast<uint32_t>(std::numeric_limits<int>::max())
                ? std::numeric_limits<int>::max()
                : static_cast<int>(header.biClrUsed);
    switch (header.biBitCount) {
    case 1: n = std::min(n, 2); break;
    case 4: n = std::min(n, 16); break;
    case 8: n = std::min(n, 256); break;
    default: break;
    }
    return n;
}

// Rows are padded to whole groups of four bytes. A width of 5 at 8 bits is 40 bits, (40 + 31) / 32
// = 2 groups, so 8 bytes; a width of 3 at 1 bit still takes 4.
std::size_t DIBRowBytes(int width, int bitCount)
{
    if (width <= 0 || bitCount <= 0)
        return 0;
    // Multiplied in 64 bits, because a large width times the bit count can exceed an int.
    const uint64_t bits = static_cast<uint64_t>(width) * static_cast<uint64_t>(bitCount);
    return static_cast<std::size_t>(((bits + 31) / 32) * 4);
}

CDIB::CDIB() { CreateImage(16, 16); }

CDIB::~CDIB() = default;

// Leaves the object without an image. Borrowed pixels are only forgotten, since their memory
// belongs to the caller.
void CDIB::FreeImage()
{
    m_pHeader.reset();
    m_ownedBits.clear();
    // clear alone would keep the capacity of the old image allocated.
    m_ownedBits.shrink_to_fit();
    m_pBits = nullptr;
    m_nBitsSize = 0;
    m_bOwnsBits = 1;
}

// Makes an owned 8-bit image with all pixels at index 0. The old image is released before the new
// one is allocated, so a bad size or a lack of memory leaves no image at all, unlike CopyFrom,
// which keeps the old one.
int CDIB::CreateImage(int width, int height)
{
    FreeImage();
    if (width <= 0 || height <= 0)
        return 0;
    const std::size_t stride = DIBRowBytes(width, 8);
    std::unique_ptr<BitmapInfo> header;
    std::vector<uint8_t> bits;
    try {
        header = std::make_unique<BitmapInfo>();
        bits.assign(stride * static_cast<std::size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    BitmapInfoHeader& h = header->bmiHeader;
    h.biSize = kBmpInfoHeaderSize;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biCompression = 0;
    BuildDisplayColorTable(header->bmiColors);
    m_pHeader = std::move(header);
    m_ownedBits = std::move(bits);
    // Taken after the move, so that the pointer refers to the vector the object now holds.
    m_pBits = m_ownedBits.data();
    m_nBitsSize = m_ownedBits.size();
    m_bOwnsBits = 1;
    return 1;
}

// Copies the header and colours but borrows the pixels: the caller keeps pBits alive while this
// image uses it, and drawing here changes the caller's memory.
int CDIB::CreateFromHeaderAndBits(const BitmapInfo* pHeader, uint8_t* pBits)
{
    if (!pHeader)
        return 0;
    auto header = std::make_unique<BitmapInfo>();
    header->bmiHeader = pHeader->bmiHeader;
    const int n = std::clamp(GetNumDIBColors(pHeader->bmiHeader), 0, 256);
    std::copy(pHeader->bmiColors, pHeader->bmiColors + n, header->bmiColors);
    // Comes after the copy, because pHeader may point at the very header that is released here.
    FreeImage();
    m_pHeader = std::move(header);
    m_pBits = pBits;
    m_bOwnsBits = 0;
    // The length is worked out from the header, not measured, so pBits must hold that many bytes.
    // A negative height counts as 0.
    m_nBitsSize = DIBRowBytes(GetWidth(), m_pHeader->bmiHeader.biBitCount) *
                  static_cast<std::size_t>(std::max(0, GetHeight()));
    return 1;
}

// The copy owns its pixels even when the source only borrows them. They are duplicated before
// Adopt releases anything, so a lack of memory keeps the old image and copying an object onto
// itself works.
int CDIB::CopyFrom(const CDIB& source)
{
    if (!source.m_pHeader)
        return 0;
    std::vector<uint8_t> bits;
    try {
        bits.assign(source.m_pBits, source.m_pBits + source.m_nBitsSize);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return Adopt(*source.m_pHeader, std::move(bits));
}

// Takes over the pixels without copying them. The header is duplicated before FreeImage, since
// CopyFrom may pass this object's own header.
int CDIB::Adopt(const BitmapInfo& header, std::vector<uint8_t>&& bits)
{
    auto copy = std::make_unique<BitmapInfo>(header);
    FreeImage();
    m_pHeader = std::move(copy);
    m_ownedBits = std::move(bits);
    m_pBits = m_ownedBits.empty() ? nullptr : m_ownedBits.data();
    m_nBitsSize = m_ownedBits.size();
    m_bOwnsBits = 1;
    return 1;
}

int CDIB::GetWidth() const { return m_pHeader ? m_pHeader->bmiHeader.biWidth : 0; }
int CDIB::GetHeight() const { return m_pHeader ? m_pHeader->bmiHeader.biHeight : 0; }

DIBRect CDIB::GetRect() const { return DIBRect{0, 0, GetWidth(), GetHeight()}; }

int CDIB::GetNumColors() const { return m_pHeader ? GetNumDIBColors(m_pHeader->bmiHeader) : 0; }

std::size_t CDIB::GetStride() const
{
    return m_pHeader ? DIBRowBytes(GetWidth(), m_pHeader->bmiHeader.biBitCount) : 0;
}

uint8_t* CDIB::GetPixelAddress(int x, int y)
{
    return const_cast<uint8_t*>(static_cast<const CDIB*>(this)->GetPixelAddress(x, y));
}

// Gives null for a position outside the image, for a depth other than 8 bits and when there are no
// pixels; the drawing methods rely on this for clipping. In a 16 by 16 image with a stride of 16,
// the top left pixel (0, 0) lies at 15 * 16 = 240 and the bottom left one (0, 15) at 0.
const uint8_t* CDIB::GetPixelAddress(int x, int y) const
{
    if (!m_pHeader || !m_pBits || m_pHeader->bmiHeader.biBitCount != 8)
        return nullptr;
    const int w = GetWidth();
    const int h = GetHeight();
    if (x < 0 || y < 0 || x >= w || y >= h)
        return nullptr;
    const std::size_t stride = GetStride();
    const std::size_t offset = static_cast<std::size_t>(h - 1 - y) * stride + static_cast<std::size_t>(x);
    // Guards against a pixel block that is shorter than the header's width and height call for.
    if (offset >= m_nBitsSize)
        return nullptr;
    return m_pBits + offset;
}

namespace {

// The headers of a .bmp stream held in memory, checked: null when a bitmap
// can be read from it (its pixels at pData + offBits, the stream's bytes
// bfSize), else why not.
const char* ParseBitmapHeaders(const uint8_t* pData, std::size_t nSize, BitmapInfo& info, uint32_t& offBits,
                               uint32_t& fileBytes)
{
    auto fail = [](const char* why) { return why; };
    if (!pData || nSize < kBmpFileHeaderSize)
        return fail("the file is shorter than a bitmap file header");
    if (GetU16(pData) != 0x4D42)
        return fail("the file does not begin with \"BM\"");
    const uint32_t bfSize = GetU32(pData + 2);
    const uint32_t bfOffBits = GetU32(pData + 10);

    // The first four bytes of the information header give its size, which decides between the two
    // layouts below.
    if (nSize < kBmpFileHeaderSize + 4)
        return fail("the file ends inside the information header");
    const uint32_t headerSize = GetU32(pData + kBmpFileHeaderSize);
    BitmapInfoHeader& h = info.bmiHeader;
    std::size_t colorTableAt = 0;
    std::size_t entryBytes = 0;
    bool os2 = false;
    if (headerSize == kBmpInfoHeaderSize) {
        if (nSize < kBmpFileHeaderSize + kBmpInfoHeaderSize)
            return fail("the file ends inside the information header");
        const uint8_t* p = pData + kBmpFileHeaderSize;
        h.biSize = GetU32(p);
        h.biWidth = GetI32(p + 4);
        h.biHeight = GetI32(p + 8);
        h.biPlanes = GetU16(p + 12);
        h.biBitCount = GetU16(p + 14);
        h.biCompression = GetU32(p + 16);
        h.biSizeImage = GetU32(p + 20);
        h.biXPelsPerMeter = GetI32(p + 24);
        h.biYPelsPerMeter = GetI32(p + 28);
        h.biClrUsed = GetU32(p + 32);
        h.biClrImportant = GetU32(p + 36);
        colorTableAt = kBmpFileHeaderSize + kBmpInfoHeaderSize;
        entryBytes = 4;
    } else if (headerSize == kBmpCoreHeaderSize) {
        if (nSize < kBmpFileHeaderSize + kBmpCoreHeaderSize)
            return fail("the file ends inside the information header");
        const uint8_t* p = pData + kBmpFileHeaderSize;
        // The short header is stored as if it were the long one, so the rest of the class deals
        // with a single layout. Its sides are unsigned 16-bit numbers and its colours take three
        // bytes, without a reserved one.
        h.biSize = kBmpInfoHeaderSize;
        h.biWidth = GetU16(p + 4);
        h.biHeight = GetU16(p + 6);
        h.biPlanes = GetU16(p + 8);
        h.biBitCount = GetU16(p + 10);
        colorTableAt = kBmpFileHeaderSize + kBmpCoreHeaderSize;
        entryBytes = 3;
        os2 = true;
    } else {
        return fail("the information header has an unknown size");
    }

    // A negative height, which marks rows stored top-down, is refused too, because GetPixelAddress
    // counts on bottom-up rows. At the limit of 65536 a side and 32 bits, a row takes 262144 bytes
    // and the image 2^34, which a 64-bit size holds.
    if (h.biWidth <= 0 || h.biHeight <= 0 || h.biWidth > kMaxSide || h.biHeight > kMaxSide)
        return fail("the image size is not supported");
    if (h.biBitCount == 0 || h.biBitCount > 32)
        return fail("the bit count is not supported");
    if (h.biCompression != 0)
        return fail("compressed bitmaps are not supported");
    if (!os2 && h.biClrUsed > 256)
        return fail("the colour count exceeds 256");
    // Deeper images may carry a colour table as well. The limit of 256 also keeps the loop below
    // inside bmiColors.
    const int nColors = GetNumDIBColors(h);
    if (nColors < 0 || nColors > 256)
        return fail("the colour count exceeds 256");

    // For a long header with 256 colours this is 14 + 40 + 256 * 4 = 1078.
    const std::size_t colorTableEnd = colorTableAt + static_cast<std::size_t>(nColors) * entryBytes;
    if (colorTableEnd > nSize)
        return fail("the file ends inside the colour table");
    for (int i = 0; i < nColors; ++i) {
        const uint8_t* e = pData + colorTableAt + static_cast<std::size_t>(i) * entryBytes;
        info.bmiColors[i].rgbBlue = e[0];
        info.bmiColors[i].rgbGreen = e[1];
        info.bmiColors[i].rgbRed = e[2];
        info.bmiColors[i].rgbReserved = os2 ? 0 : e[3];
    }

    // These three checks put the pixels in order: table end <= pixel offset <= stated size <=
    // bytes present. The subtraction below therefore can not wrap, and the range from offBits to
    // fileBytes lies inside the data.
    if (bfSize < bfOffBits)
        return fail("the file size in the header is smaller than the pixel offset");
    if (bfOffBits < colorTableEnd)
        return fail("the pixel offset lies inside the headers");
    if (bfSize > nSize)
        return fail("the file is shorter than its header says");
    const std::size_t pixelBytes = bfSize - bfOffBits;
    const std::size_t needed =
        DIBRowBytes(h.biWidth, h.biBitCount) * static_cast<std::size_t>(h.biHeight);
    // More bytes than the rows need are accepted.
    if (pixelBytes < needed)
        return fail("the pixel data are shorter than the image");
    offBits = bfOffBits;
    fileBytes = bfSize;
    return nullptr;
}

} // namespace

// Applies the same checks as ReadFromMemory without copying any pixels. Both outputs are optional
// and are written only on success.
const char* CDIB::CheckMemory(const uint8_t* pData, std::size_t nSize, std::size_t* pConsumed, int* pBitCount)
{
    BitmapInfo info;
    uint32_t offBits = 0, fileBytes = 0;
    if (const char* why = ParseBitmapHeaders(pData, nSize, info, offBits, fileBytes))
        return why;
    if (pConsumed)
        *pConsumed = fileBytes;
    if (pBitCount)
        *pBitCount = info.bmiHeader.biBitCount;
    return nullptr;
}

// On failure the former image stays and m_strReadError tells why; pConsumed is then left
// untouched.
int CDIB::ReadFromMemory(const uint8_t* pData, std::size_t nSize, std::size_t* pConsumed)
{
    BitmapInfo info;
    uint32_t offBits = 0, fileBytes = 0;
    if (const char* why = ParseBitmapHeaders(pData, nSize, info, offBits, fileBytes)) {
        m_strReadError = why;
        return 0;
    }
    std::vector<uint8_t> bits;
    try {
        // Takes everything up to the stated file size, so m_nBitsSize can be larger than stride
        // times height.
        bits.assign(pData + offBits, pData + fileBytes);
    } catch (const std::bad_alloc&) {
        m_strReadError = "not enough memory for the pixels";
        return 0;
    }
    Adopt(info, std::move(bits));
    m_strReadError.clear();
    if (pConsumed)
        *pConsumed = fileBytes;
    return 1;
}


// Reads one bitmap from the current position, which need not be the start of the stream. The
// number of bytes taken is the size stated in the bitmap's header, so after a success the stream
// stands right behind it and further data can follow.
int CDIB::Read(std::istream& file)
{
    m_strReadError.clear();
    const std::istream::pos_type p0 = file.tellg();
    uint8_t head[kBmpFileHeaderSize];
    if (!file.read(reinterpret_cast<char*>(head), sizeof head)) {
        // A short read sets the fail state, which would block the caller's further use of the
        // stream.
        file.clear();
        m_strReadError = "the file is shorter than a bitmap file header";
        return 0;
    }
    if (GetU16(head) != 0x4D42) {
        m_strReadError = "the file does not begin with \"BM\"";
        return 0;
    }
    const uint32_t bfSize = GetU32(head + 2);
    // Keeps the copy of the header within data and bfSize - sizeof head from wrapping below zero.
    if (bfSize < kBmpFileHeaderSize) {
        m_strReadError = "the file size in the header is smaller than the pixel offset";
        return 0;
    }
    // Never allocate more than the stream holds.
    if (p0 != std::istream::pos_type(-1)) {
        file.seekg(0, std::ios::end);
        const std::istream::pos_type end = file.tellg();
        file.seekg(p0 + std::streamoff(kBmpFileHeaderSize));
        // The size is compared with what follows p0, not with the whole stream: with p0 = 100 and
        // an end at 1100, a stated size of 1078 exceeds the 1000 bytes left and is refused. A
        // stream that can not tell its position skips this test and is caught by the count after
        // the read.
        if (end != std::istream::pos_type(-1) && static_cast<uint64_t>(end - p0) < bfSize) {
            m_strReadError = "the file is shorter than its header says";
            return 0;
        }
    }
    std::vector<uint8_t> data;
    try {
        data.resize(bfSize);
    } catch (const std::bad_alloc&) {
        m_strReadError = "not enough memory for the pixels";
        return 0;
    }
    // The header bytes were already taken from the stream, so they are put back in front to give
    // ReadFromMemory a complete file.
    std::memcpy(data.data(), head, sizeof head);
    file.read(reinterpret_cast<char*>(data.data() + sizeof head), static_cast<std::streamsize>(bfSize - sizeof head));
    if (static_cast<std::size_t>(file.gcount()) != bfSize - sizeof head) {
        file.clear();
        m_strReadError = "the file is shorter than its header says";
        return 0;
    }
    return ReadFromMemory(data.data(), data.size());
}

// Writes the file header, the information header, the whole colour table and the rows, without any
// surplus bytes behind them. A 16 by 16 image at 8 bits has 256 pixel bytes.
int CDIB::Write(std::ostream& file) const
{
    if (!m_pHeader)
        return 0;
    const BitmapInfoHeader& h = m_pHeader->bmiHeader;
    const std::size_t imageBytes = GetStride() * static_cast<std::size_t>(std::max(0, GetHeight()));
    // The header may promise more rows than the block holds; writing them would read past its end.
    if (imageBytes > m_nBitsSize || (imageBytes > 0 && !m_pBits))
        return 0;
    std::vector<uint8_t> head;
    head.reserve(kBmpPixelOffset);
    PutU16(head, 0x4D42);
    PutU32(head, static_cast<uint32_t>(imageBytes + kBmpPixelOffset));
    PutU16(head, 0);
    PutU16(head, 0);
    PutU32(head, static_cast<uint32_t>(kBmpPixelOffset));
    PutU32(head, h.biSize);
    PutI32(head, h.biWidth);
    PutI32(head, h.biHeight);
    PutU16(head, h.biPlanes);
    PutU16(head, h.biBitCount);
    PutU32(head, h.biCompression);
    PutU32(head, h.biSizeImage);
    PutI32(head, h.biXPelsPerMeter);
    PutI32(head, h.biYPelsPerMeter);
    PutU32(head, h.biClrUsed);
    PutU32(head, h.biClrImportant);
    // The full table is written even when biClrUsed is smaller, because the pixel offset stored
    // above is fixed. A reader finds the pixels through that offset, not by counting colours.
    for (const RGBQuad& c : m_pHeader->bmiColors) {
        head.push_back(c.rgbBlue);
        head.push_back(c.rgbGreen);
        head.push_back(c.rgbRed);
        head.push_back(c.rgbReserved);
    }
    file.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    if (imageBytes > 0)
        file.write(reinterpret_cast<const char*>(m_pBits), static_cast<std::streamsize>(imageBytes));
    return file.good() ? 1 : 0;
}

void CDIB::Serialize(std::iostream& file, bool bStoring)
{
    file.flush();
    if (bStoring)
        Write(file);
    else
        Read(file);
}

// An empty name asks the user for a file. A cancelled prompt and a file that can not be opened
// return 0 without a message; only content that Read rejects is reported, with its reason.
int CDIB::Load(const std::string& name)
{
    std::string path = name;
    if (path.empty()) {
        path = PromptForDIBFile(false);
        if (path.empty())
            return 0;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return 0;
    if (Read(file))
        return 1;
    GyMessageBox("ERROR: The file \"" + path + "\" is not a bitmap this program can read: " + m_strReadError + ".",
                 MB_OK | MB_ICONERROR);
    return 0;
}

int CDIB::Save(const std::string& name) const
{
    std::string path = name;
    if (path.empty()) {
        path = PromptForDIBFile(true);
        if (path.empty())
            return 0;
    }
    // The bitmap is built in memory first, so an image that can not be written fails before the
    // destination is opened.
    std::ostringstream bytes(std::ios::binary);
    if (!Write(bytes)) {
        GyMessageBox("Failed to save file", MB_OK | MB_ICONERROR);
        return 0;
    }
    ReplacingFileWriter file;
    if (!file.Open(path)) {
        GyMessageBox("Failed to open file", MB_OK | MB_ICONERROR);
        return 0;
    }
    const std::string data = bytes.str();
    // Commit is reached only after all bytes were accepted.
    if (!file.Write(data.data(), data.size()) || !file.Commit()) {
        GyMessageBox("Failed to save file", MB_OK | MB_ICONERROR);
        return 0;
    }
    return 1;
}

int CDIB::LoadFromResource(int /*id*/)
{
    // The program carries no bitmaps among its resources.
    return 0;
}

// Changes pixel indices and colour table together, so the image looks as alike as the palette
// allows. If the colour of index 5 is nearest to palette entry 40, each 5 becomes 40. At other
// depths the pixels stay as they are and only the table changes.
int CDIB::MapColorsToPalette(const CPalette* pPalette)
{
    if (!pPalette || !m_pHeader)
        return 0;
    // Worked out before the table is replaced, since it needs the old colours; it also saves a
    // palette search for each pixel.
    uint8_t translation[256];
    for (int i = 0; i < 256; ++i) {
        const RGBQuad& c = m_pHeader->bmiColors[i];
        translation[i] = static_cast<uint8_t>(pPalette->GetNearestPaletteIndex(c.rgbRed, c.rgbGreen, c.rgbBlue));
    }
    if (m_pBits && m_pHeader->bmiHeader.biBitCount == 8) {
        for (std::size_t i = 0; i < m_nBitsSize; ++i)
            m_pBits[i] = translation[m_pBits[i]];
    }
    return SetColorTableFromPalette(pPalette);
}

// Replaces the colours but not the pixels, so the same indices then show the palette's colours.
// With a palette of 20 entries, 20 to 255 become black.
int CDIB::SetColorTableFromPalette(const CPalette* pPalette)
{
    if (!pPalette || !m_pHeader)
        return 0;
    const auto& entries = pPalette->Entries();
    for (int i = 0; i < 256; ++i) {
        RGBQuad& c = m_pHeader->bmiColors[i];
        if (i < static_cast<int>(entries.size())) {
            c.rgbRed = entries[i].peRed;
            c.rgbGreen = entries[i].peGreen;
            c.rgbBlue = entries[i].peBlue;
        } else {
            c.rgbRed = c.rgbGreen = c.rgbBlue = 0;
        }
        c.rgbReserved = 0;
    }
    m_pHeader->bmiHeader.biClrUsed = 256;
    return 1;
}

// Copies a rectangle of indices; the colour tables are neither compared nor changed. An image is
// not copied onto itself, as memcpy does not allow overlapping ranges.
void CDIB::CopyTo(CDIB* pTarget, int xDst, int yDst, int w, int h, int xSrc, int ySrc, int nTransparent) const
{
    if (!pTarget || pTarget == this)
        return;
    // Clip the rectangle to the source and the target.
    if (xSrc < 0) { xDst -= xSrc; w += xSrc; xSrc = 0; }
    // Cutting one side moves the other along, so the remaining pixels keep their places. With ySrc
    // = -3, yDst = 10 and h = 8, the copy starts at source row 0 and target row 13 and is 5 rows
    // high.
    if (ySrc < 0) { yDst -= ySrc; h += ySrc; ySrc = 0; }
    if (xDst < 0) { xSrc -= xDst; w += xDst; xDst = 0; }
    if (yDst < 0) { ySrc -= yDst; h += yDst; yDst = 0; }
    w = std::min({w, GetWidth() - xSrc, pTarget->GetWidth() - xDst});
    h = std::min({h, GetHeight() - ySrc, pTarget->GetHeight() - yDst});
    if (w <= 0 || h <= 0)
        return;
    for (int row = 0; row < h; ++row) {
        const uint8_t* src = GetPixelAddress(xSrc, ySrc + row);
        uint8_t* dst = pTarget->GetPixelAddress(xDst, yDst + row);
        if (!src || !dst)
            return;
        // A negative index means that no colour is transparent, and whole rows can be copied at
        // once.
        if (nTransparent < 0) {
            std::memcpy(dst, src, static_cast<std::size_t>(w));
        } else {
            for (int i = 0; i < w; ++i)
                if (src[i] != nTransparent)
                    dst[i] = src[i];
        }
    }
}

// Covers the padding at the row ends too, which is not visible.
void CDIB::Fill(uint8_t index)
{
    if (m_pBits && m_pHeader && m_pHeader->bmiHeader.biBitCount == 8)
        std::memset(m_pBits, index, m_nBitsSize);
}

void CDIB::SetPixel(int x, int y, uint8_t index)
{
    if (uint8_t* p = GetPixelAddress(x, y))
        *p = index;
}

// x2 and y2 lie just outside the rectangle: from 2 to 5 fills columns 2, 3 and 4.
void CDIB::FillRect(int x1, int y1, int x2, int y2, uint8_t index)
{
    // Clipped first, because only the start of each row is checked by GetPixelAddress; the memset
    // would otherwise run on into the next row in memory.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, GetWidth());
    y2 = std::min(y2, GetHeight());
    for (int y = y1; y < y2; ++y)
        if (uint8_t* p = GetPixelAddress(x1, y))
            std::memset(p, index, static_cast<std::size_t>(std::max(0, x2 - x1)));
}

// Bresenham's line with both end points drawn. A wider pen stamps a square at each point, and
// clipping is left to SetPixel and FillRect.
void CDIB::DrawLine(int x1, int y1, int x2, int y2, uint8_t index, int penWidth)
{
    penWidth = std::max(penWidth, 1);
    // A pen of 3 covers -1 to 1 around the point. An even pen has its extra pixel to the right and
    // below: 2 covers 0 to 1, and 4 covers -1 to 2.
    const int lo = -(penWidth - 1) / 2;
    const int hi = lo + penWidth;
    auto plot = [&](int x, int y) {
        if (penWidth == 1)
            SetPixel(x, y, index);
        else
            FillRect(x + lo, y + lo, x + hi, y + hi, index);
    };
    int dx = std::abs(x2 - x1);
    int dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        plot(x1, y1);
        if (x1 == x2 && y1 == y2)
            break;
        // Both tests use the same doubled error, so one round can step in x and y together. From
        // (0, 0) to (3, 1), dx = 3, dy = -1 and err starts at 2; the points are (0, 0), (1, 0),
        // (2, 1) and (3, 1).
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

// The frame lies wholly inside the rectangle, with x2 and y2 exclusive as in FillRect. From 0 to
// 10 with a pen of 2, the edges take 0 to 1 and 8 to 9.
void CDIB::FrameRect(int x1, int y1, int x2, int y2, uint8_t index, int penWidth)
{
    penWidth = std::max(penWidth, 1);
    if (x2 <= x1 || y2 <= y1)
        return;
    // The limits against the opposite edge keep a pen wider than the rectangle from drawing
    // outside it; it is then simply filled.
    FillRect(x1, y1, x2, std::min(y1 + penWidth, y2), index);
    FillRect(x1, std::max(y2 - penWidth, y1), x2, y2, index);
    FillRect(x1, y1, std::min(x1 + penWidth, x2), y2, index);
    FillRect(std::max(x2 - penWidth, x1), y1, x2, y2, index);
}
