#pragma once
// CDIB: the program's 8-bit device-independent bitmap.
//
// One header block (the 40-byte information header followed by room for 256
// colour entries) and one block of pixel rows, one byte (a colour-table index)
// per pixel. Rows are stored bottom-up as in a .bmp file, each padded to a
// multiple of 4 bytes; GetPixelAddress hides the row order from callers.
//
// Qt-free: reading and writing .bmp streams, the pixel work and the drawing of
// lines and filled rectangles into the 8-bit pixels live here. Putting the
// image on screen (CDIB::Draw) and stamping text into the pixels are in the Qt
// library (DIBDraw.cpp).

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class CPalette;

// The information header of a bitmap as held in memory; the file layout is
// written and read field by field (little-endian).
struct BitmapInfoHeader {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

// One colour-table entry, in file order (blue, green, red, reserved).
struct RGBQuad {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
};

// The header block of a CDIB: always room for 256 colours (1064 bytes on disk).
struct BitmapInfo {
    BitmapInfoHeader bmiHeader;
    RGBQuad bmiColors[256];
};

// Sizes of the .bmp stream as this program writes it.
constexpr std::size_t kBmpFileHeaderSize = 14;
constexpr std::size_t kBmpInfoHeaderSize = 40;
constexpr std::size_t kBmpCoreHeaderSize = 12;
constexpr std::size_t kBmpHeaderBlockSize = 1064;  // 40 + 256 x 4
constexpr std::size_t kBmpPixelOffset = 1078;      // 14 + 1064

// A rectangle (0, 0, width, height) as the rectangle query gives it.
struct DIBRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// Number of colours a header describes: 2, 16 or 256 for 1, 4 and 8 bits,
// replaced by a non-zero biClrUsed, then capped at those counts; any other bit
// count gives biClrUsed (0 when unset).
int GetNumDIBColors(const BitmapInfoHeader& header);

// Bytes per row of an image of the given width and bit count (padded to 4 bytes).
std::size_t DIBRowBytes(int width, int bitCount);

class CDIB {
public:
    // A new bitmap is a 16 x 16 image of index 0 with the display colour table.
    CDIB();
    ~CDIB();
    CDIB(const CDIB&) = delete;
    CDIB& operator=(const CDIB&) = delete;

    // Gives the bitmap a new zeroed 8-bit image with the display colour table
    // (or the override table while g_bOverrideColorTable is set). 1 or 0.
    int CreateImage(int width, int height);
    // Copies the header (40 bytes and its colours) and adopts the pixel block
    // without owning it. The caller keeps the bits alive while this bitmap uses them.
    int CreateFromHeaderAndBits(const BitmapInfo* pHeader, uint8_t* pBits);
    // Makes this bitmap an owned copy of another (header, colours and pixels).
    int CopyFrom(const CDIB& source);

    int GetWidth() const;
    int GetHeight() const;
    DIBRect GetRect() const;
    int GetNumColors() const;
    BitmapInfo* GetBitmapInfo() { return m_pHeader.get(); }
    const BitmapInfo* GetBitmapInfo() const { return m_pHeader.get(); }
    uint8_t* GetBits() { return m_pBits; }
    const uint8_t* GetBits() const { return m_pBits; }
    // Bytes per pixel row (4-byte aligned) for the bitmap's own bit count.
    std::size_t GetStride() const;
    // Bytes of the pixel block.
    std::size_t GetBitsSize() const { return m_nBitsSize; }
    bool OwnsBits() const { return m_bOwnsBits != 0; }

    // Address of 8-bit pixel (x, y), y counted from the top of the image; null
    // outside the image or for an image that is not 8 bits deep.
    uint8_t* GetPixelAddress(int x, int y);
    const uint8_t* GetPixelAddress(int x, int y) const;

    // Reads a .bmp stream from the stream's current position. 1 or 0; on 0 the
    // bitmap is unchanged and GetLastReadError() says why.
    int Read(std::istream& file);
    // Reads a .bmp stream held in memory; pConsumed (optional) gets the bytes used.
    int ReadFromMemory(const uint8_t* pData, std::size_t nSize, std::size_t* pConsumed = nullptr);
    // The checks of ReadFromMemory without reading the pixels: null when it
    // would read the stream (short of memory), else why not; pConsumed and
    // pBitCount (optional) get the bytes it would use and the bit count.
    static const char* CheckMemory(const uint8_t* pData, std::size_t nSize, std::size_t* pConsumed = nullptr,
                                   int* pBitCount = nullptr);
    // Writes the bitmap as a .bmp stream. 1 or 0.
    int Write(std::ostream& file) const;
    // Reads or writes one complete .bmp stream at the file's position.
    void Serialize(std::iostream& file, bool bStoring);

    // Opens the named file and reads it. An empty name first asks for a file
    // (Cancel gives 0). A file that cannot be opened gives 0 without a message;
    // a file that is not a readable bitmap is refused with an "ERROR:" message.
    int Load(const std::string& name);
    // Writes the bitmap to the named file (replacing it only when the whole file
    // was written). An empty name first asks for a file. Messages "Failed to open
    // file" and "Failed to save file".
    int Save(const std::string& name) const;
    // Bitmaps stored with the program; none ships, so this finds nothing.
    int LoadFromResource(int id);

    // Why the last Read/ReadFromMemory failed ("" after success).
    const std::string& GetLastReadError() const { return m_strReadError; }

    // Draws the whole bitmap at (x, y) at its own size with its own colours
    // (Qt library). Returns 1 when drawn.
    int Draw(QPainter* pDC, int x, int y) const;

    // Re-indexes the pixels to the nearest entries of the palette and takes the
    // palette as colour table. 0 for a null palette.
    int MapColorsToPalette(const CPalette* pPalette);
    // Copies the palette's first 256 entries into the colour table. 0 for null.
    int SetColorTableFromPalette(const CPalette* pPalette);

    // Copies a w x h rectangle from (xSrc, ySrc) of this bitmap to (xDst, yDst)
    // of the target, row by row, skipping source pixels equal to nTransparent
    // unless it is -1. Clipped to both images. 8-bit images only.
    void CopyTo(CDIB* pTarget, int xDst, int yDst, int w, int h, int xSrc, int ySrc, int nTransparent = -1) const;

    // Drawing into the 8-bit pixels (y from the top, clipped to the image).
    void Fill(uint8_t index);
    void SetPixel(int x, int y, uint8_t index);
    void FillRect(int x1, int y1, int x2, int y2, uint8_t index);  // [x1, x2) x [y1, y2)
    // A straight line from (x1, y1) to (x2, y2), both ends included, with a
    // square pen of the given width (1 = one pixel) centred on the line.
    void DrawLine(int x1, int y1, int x2, int y2, uint8_t index, int penWidth = 1);
    // The outline of the rectangle [x1, x2) x [y1, y2) with the given pen width (inside).
    void FrameRect(int x1, int y1, int x2, int y2, uint8_t index, int penWidth = 1);

private:
    void FreeImage();
    int Adopt(const BitmapInfo& header, std::vector<uint8_t>&& bits);

    std::unique_ptr<BitmapInfo> m_pHeader;
    uint8_t* m_pBits = nullptr;
    int m_bOwnsBits = 1;
    std::vector<uint8_t> m_ownedBits;
    std::size_t m_nBitsSize = 0;
    std::string m_strReadError;
};
