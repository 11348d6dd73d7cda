#pragma once
// The general reader of raw pixel matrices behind a header: the images of
// ANALYZE pairs, GE Signa images ("GE_I", "GE_MR"), raw files described by the
// user and multi-image files.
//
// Layout of a file (ForeignFormatLayout):
//   - a header of headerSize bytes;
//   - image after image (timePoints 0): image i starts at
//       headerSize + (i + 1) x subHeaderSize + B x rows x columns x i
//     (each image behind a sub-header), its values row by row;
//   - or time fastest (timePoints T > 0): the T values of each pixel one after
//     another; value i of row r, column c lies at
//       headerSize + ((r x columns + c) x T + i) x B
//     (no sub-headers); such images are square and are stored transposed.
// B is the bytes per value of the pixel format: 1 unsigned 8-bit, 2 16-bit,
// 3 unsigned 32-bit integer, 4 32-bit float (4 bytes each); either byte order.
//
// How values become the 16-bit image (ForeignFormatReader::ReadImage, the
// document's LoadForeignFormat):
//   - 8-bit values as they are; 16-bit values as they are, except that with
//     setHighBitToZero a value whose top bit is set becomes 0;
//   - 32-bit integers: value x 65535 / maximum, truncated (with
//     signedIntegers a negative value is 0 and does not count for the image's
//     range); floats: limited to
//     0 .. maximum, then value x 4096 / maximum, truncated. The maximum is the
//     image's own (rawMaxPerImage, and the image's range is handed back for the
//     document to keep) or the series maximum given in the options. A value
//     above a given series maximum gives 65535 (4096 for floats); a maximum of
//     0 (or not above 0) gives an image of zeros;
//   - the value of row r, column c is stored at r x columns + c; with
//     reverseAxes (ANALYZE images with "Adjust axes") at
//     rows x columns - 1 - (r x columns + c); time-fastest images at
//     r + c x columns;
//   - statistics by kForeignStatisticsRule over the values in file order, taken
//     before a 512 x 512 image is halved to 256 x 256.
// ReadImageToBuffer (LoadForeignFormatToBuffer, the preview of user formats)
// keeps no statistics, always turns 16-bit values with the top bit set into 0,
// never reverses or halves, and scales 32-bit values by the image's own range,
// floats to 0 .. 65535.
//
// Every position and size is checked against the file's length before anything
// is read or allocated; failures are messages, never the end of the program:
// "ERROR: File >  %s  < not found !", "ERROR: Unable to position file pointer in
// proecedure LoadForeignFormat" (the image starts beyond the file) and
// "ERROR: Reading past the end of file!" (the image ends beyond it), each
// followed by a line naming the file and the sizes.

#include "document/formats/RandomAccessFile.h"
#include "document/scanner/ScannerImage.h"

#include <cstdint>
#include <string>
#include <vector>

struct ForeignFormatLayout {
    int rows = 0;
    int columns = 0;
    std::uint64_t headerSize = 0;
    std::uint64_t subHeaderSize = 0;
    int pixelFormat = 2;   // 1 8-bit, 2 16-bit, 3 32-bit unsigned integer, 4 32-bit float
    bool bigEndian = false;
    int timePoints = 0;    // 0: image after image; else values per pixel (time fastest)

    bool operator==(const ForeignFormatLayout&) const = default;
};

// The widest instructions with which ForeignFormatReader::ReadRun turns the
// values of a time-fastest file into images: value by value, in 8 x 8 blocks
// (SSE2) or in 16 x 8 blocks (AVX2, where the processor has it); the same
// limit chooses between SSE2 and AVX2 for decoding runs laid out image after
// image. Every path gives the same images; the limit is for comparing them.
enum class ForeignTurnPath { Plain = 0, SSE2 = 1, AVX2 = 2 };
void LimitForeignTurnPath(ForeignTurnPath widest);
// The path ReadRun takes under the limit on this processor.
ForeignTurnPath ForeignTurnPathInUse();

// Bytes per value of a pixel format (0 for an unknown one).
int ForeignBytesPerValue(int pixelFormat);

// First byte of image i laid out image after image.
std::uint64_t ForeignImageOffset(const ForeignFormatLayout& layout, std::uint64_t imageIndex);

struct ForeignFormatOptions {
    bool setHighBitToZero = true;   // the document's m_bSetHighBitToZero
    bool reverseAxes = false;       // "ANALYZE" with m_bAdjustAxes
    bool readGEHeader = false;      // "GE_I" or "GE_MR" with m_nPosSlot 1 or 2
    bool signedIntegers = false;    // 32-bit integers are signed (ANALYZE): a negative value counts as 0
    bool rawMaxPerImage = true;     // m_bRawMaxPerImage
    std::uint32_t rawMaxInt = 0;    // m_nRawMaxInt, used when !rawMaxPerImage
    float rawMaxFloat = 0.0f;       // m_fRawMaxFloat, used when !rawMaxPerImage
    // A series whose 32-bit values all fit 0 .. 65535 (RawSeriesValues):
    // integers are kept as stored and floats rounded to whole numbers,
    // instead of being scaled by the maximum. Used when !rawMaxPerImage.
    bool rawKeepValues = false;
    // The value the maximum of a float series becomes when it is scaled
    // (65535: the whole range; 4096 for the single images of the documents).
    double rawFloatTop = 4096.0;
    ScannerStatisticsOptions statistics;
    // When set, ReadImage stores the pixels of an image that is not halved
    // here (rows x columns values, e.g. straight into a volume's plane) and
    // leaves the image's own buffer empty.
    std::uint16_t* pixelsInto = nullptr;
};

// How the 32-bit values of a whole series become 16-bit values: kept as
// stored when every value lies within 0 .. 65535 and, for floats, either all
// are whole numbers or the largest is at least kRawKeepFloatMinimum (so that
// rounding to whole numbers moves a value by at most 1/512 of the range);
// otherwise scaled so that the largest becomes 65535. Negative values are
// read as 0 either way, and counted.
constexpr double kRawKeepFloatMinimum = 256.0;
struct RawSeriesValues {
    bool floats = false;
    double maximum = 0.0;        // the largest value of the series
    bool wholeNumbers = true;    // every float is a whole number
    long long negatives = 0;     // values below 0
    bool Kept() const
    {
        return maximum <= 65535.0 && (!floats || wholeNumbers || maximum >= kRawKeepFloatMinimum);
    }
    // The factor the values are multiplied by (1 when kept).
    double Scale() const { return Kept() || !(maximum > 0.0) ? 1.0 : 65535.0 / maximum; }
};

struct ForeignImage {
    ScannerImage image;               // rows x columns (256 x 256 after a 512 image is halved)
    bool geometryRead = false;        // the GE header was read
    ScannerSliceGeometry geometry;    // from the GE header (plane code for the first image)
    // 32-bit formats with rawMaxPerImage: the image's range, for m_nRawMinInt
    // and m_nRawMaxInt (format 3) or m_fRawMinFloat and m_fRawMaxFloat (format 4).
    bool rangeFromImage = false;
    std::uint32_t rawMinInt = 0;
    std::uint32_t rawMaxInt = 0;
    float rawMinFloat = 0.0f;
    float rawMaxFloat = 0.0f;
};

// One reader serves one thread at a time: reading an image of a time-fastest
// file keeps the values of the following time points in memory (a window of
// up to 64 MB), so that reading a run image by image reads the file about
// once instead of once per image.
class ForeignFormatReader {
public:
    // Opens the file and checks the layout: sizes of at least 1, a known pixel
    // format, at most 2^28 pixels, and a square image for time-fastest files.
    bool Open(const std::string& path, const ForeignFormatLayout& layout, ReaderFailure& failure);

    const ForeignFormatLayout& Layout() const { return m_layout; }
    const std::string& Path() const { return m_path; }
    bool IsOpen() const { return m_file.IsOpen(); }
    // The most bytes kept of the time points ahead (at least one image's
    // values are always read).
    void LimitWindow(std::uint64_t bytes) { m_windowBytes = bytes; }
    std::uint64_t FileLength() const { return m_file.Length(); }
    // Whole images the file holds from its first (time points for time-fastest
    // files, when the file holds all of them).
    std::uint64_t ImageCount() const;

    // Image imageIndex (from 0) as the document's LoadForeignFormat reads it.
    // The pixels are stored in the buffer image.image.pixels holds on entry
    // (its contents do not matter), so that a series reuses one buffer.
    bool ReadImage(int imageIndex, const ForeignFormatOptions& options, ForeignImage& image,
                   ReaderFailure& failure) const;

    // Image imageIndex into buffer (rows x columns values), as
    // LoadForeignFormatToBuffer reads it.
    bool ReadImageToBuffer(int imageIndex, std::uint16_t* buffer, ReaderFailure& failure) const;
    // The same into a vector of rows x columns values, sized only once the
    // image was found to lie inside the file.
    bool ReadImageToBuffer(int imageIndex, std::vector<std::uint16_t>& buffer, ReaderFailure& failure) const;

    // count images of 8-bit or 16-bit values from firstImage into out
    // (count x rows x columns values, each image stored as ReadImage stores
    // it), with no statistics and no halving: the fast way through a whole run.
    // The file is read in pieces (whole rows of pixels, or images) with one
    // call each, and whole lines of the images are written past the
    // processor's caches (a run is not read again at once). out is
    // resized only when its size differs (a vector of the right size is used
    // as it is, never cleared first).
    bool ReadRun(int firstImage, int count, bool setHighBitToZero, bool reverseAxes, std::vector<std::uint16_t>& out,
                 ReaderFailure& failure) const;
    // The same into count x rows x columns values at out (a buffer the caller
    // keeps, or the planes of a volume).
    bool ReadRun(int firstImage, int count, bool setHighBitToZero, bool reverseAxes, std::uint16_t* out,
                 ReaderFailure& failure) const;

private:
    // Checks a run: its pixel format, count and that its last image lies in the file.
    bool CheckRun(int firstImage, int count, ReaderFailure& failure) const;
    bool ReadCheckedRun(int firstImage, int count, bool setHighBitToZero, bool reverseAxes, std::uint16_t* out,
                        ReaderFailure& failure) const;
    // The bytes of one image's values in file order (row by row), B each.
    bool ReadValues(int imageIndex, std::vector<unsigned char>& bytes, ReaderFailure& failure) const;
    bool CheckIndex(int imageIndex, ReaderFailure& failure) const;
    // The values read by ReadValues into a buffer as ReadImageToBuffer stores them.
    void DecodeToBuffer(const std::vector<unsigned char>& bytes, std::uint16_t* buffer) const;
    std::string Where() const;
    // Time fastest: reads the values of time points imageIndex .. on (as many
    // as the window holds and the file has) of every pixel into the window.
    bool FillWindow(std::uint64_t imageIndex, ReaderFailure& failure) const;

    RandomAccessFile m_file;
    std::string m_path;
    ForeignFormatLayout m_layout;
    // The window of a time-fastest file: for every pixel its windowCount
    // values from time point windowFirst on, pixel after pixel.
    mutable std::vector<unsigned char> m_window;
    mutable std::uint64_t m_windowFirst = 0;
    mutable std::uint64_t m_windowCount = 0;
    std::uint64_t m_windowBytes = std::uint64_t(64) << 20;
    // The bytes of the last image read, kept for their memory.
    mutable std::vector<unsigned char> m_bytes;
};

// The document's LoadForeignFormat: opens, reads image imageIndex, closes.
bool LoadForeignFormat(const std::string& path, const ForeignFormatLayout& layout, int imageIndex,
                       const ForeignFormatOptions& options, ForeignImage& image, ReaderFailure& failure);

// LoadForeignFormatToBuffer: buffer holds rows x columns values.
bool LoadForeignFormatToBuffer(std::uint16_t* buffer, const std::string& path, const ForeignFormatLayout& layout,
                               int imageIndex, ReaderFailure& failure);
// The same into a vector, sized once the image was found inside the file (the
// sizes of a description are not trusted before the file is looked at).
bool LoadForeignFormatToBuffer(std::vector<std::uint16_t>& image, const std::string& path,
                               const ForeignFormatLayout& layout, int imageIndex, ReaderFailure& failure);

// GE Signa image header geometry. H is the 32-bit big-endian integer at byte
// 148; the fields lie at H + offset, big-endian, floats single precision:
//   26 slice thickness; 34 field of view along the columns; 38 along the
//   rows; 50, 54 pixel size x, y; 116 slice spacing (the gap); 124 plane code
//   (one byte); 130, 134, 138 slice centre R, A, S; 142 .. 150 normal;
//   154 .. 162 top left corner; 166 .. 174 top right; 178 .. 186 bottom right.
// Every S value is negated; the row direction is (top right - top left) and the
// column direction (bottom right - top right), each divided by its length (a
// zero length leaves 0). False with a message naming the file and the field
// when the header does not lie inside the file.
bool ReadGEHeaderGeometry(const RandomAccessFile& file, const std::string& path, ScannerSliceGeometry& geometry,
                          ReaderFailure& failure);
