#pragma once
// The element walker shared by the program's DICOM readers and writers.
//
// The walker does not trust the transfer syntax to tell how a file is
// encoded: the byte order and the value representation mode come from the
// Pixel Data element itself (its tag E0 7F 10 00 or 7F E0 00 10 at an even
// offset, followed by "OW" or "OB" when the data set writes explicit value
// representations). A file meta header ("DICM" at offset 128) is walked in its
// own byte order; the first element outside group 0002 switches to the pixel
// data's order. Elements are walked one by one from the start; a value of
// undefined length is entered, so the items of a sequence are walked like
// other elements (the depth tells how deep).
//
// Every byte is read from a block in memory whose size is known, so a header
// cut off by the end of the file is reported instead of read past.

#include "platform/StepLimits.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr std::uint32_t kDicomUndefinedLength = 0xFFFFFFFFu;

// Skipped values longer than this are taken for a misread length.
constexpr std::uint32_t kDicomMaxSkippedLength = 1050000;

// A file's bytes in memory, read into a buffer that the thread keeps for the
// next file (a series is read file after file without allocating anew). The
// file is read, never mapped, so a file cut short by another program while it
// is read cannot crash the reader. Only regular files of at most 1 GiB are
// opened, so a fifo or a device never blocks the reader.
class DicomFileBytes {
public:
    DicomFileBytes() = default;
    ~DicomFileBytes();
    DicomFileBytes(const DicomFileBytes&) = delete;
    DicomFileBytes& operator=(const DicomFileBytes&) = delete;

    // False when the file cannot be opened or read, is not a regular file or
    // is too large; OpenFailure() then says why.
    bool Open(const std::string& path);
    void Close();

    // Why the last Open failed (reason "" when it did not).
    const FileOpenFailure& OpenFailure() const { return m_failure; }
    // The message of a failed Open: "ERROR: File >  path  < not found !" when
    // no file has the name, else the file and why it could not be read.
    std::string OpenFailureMessage(const std::string& path) const;

    const unsigned char* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    std::unique_ptr<unsigned char[]> m_buffer;
    std::size_t m_bufferSize = 0;
    FileOpenFailure m_failure;
};

// How a file is laid out, as found before the walk.
struct DicomLayout {
    bool bPixelBigEndian = false;  // the byte order of the Pixel Data tag
    bool bExplicitVR = false;      // "OW" or "OB" after the Pixel Data tag
    bool bMetaHeader = false;      // "DICM" at offset 128
    bool bMetaBigEndian = false;   // the order of the meta header's first tag
    std::size_t nStart = 0;        // offset of the first element of the walk
    std::size_t nPixelTagOffset = 0;
    std::string strTransferSyntax; // (0002,0010) without its padding; "" when not found
};

enum class DicomProbe {
    Ok,
    NoPixelData,  // no Pixel Data tag at an even offset
    NoMetaGroup,  // "DICM" without a group 0002 tag after it
};

// Finds the layout of the bytes. The transfer syntax is filled in whenever the
// file has a meta header that names one, also when the result is not Ok (a
// deflated data set hides its Pixel Data tag).
DicomProbe ProbeDicomLayout(const unsigned char* data, std::size_t size, DicomLayout& layout);

// The name of a compressed transfer syntax (JPEG, JPEG-LS, JPEG 2000, RLE,
// deflate, MPEG, ...), or null for the uncompressed ones this program reads.
const char* DicomCompressedSyntaxName(std::string_view uid);

// One element header as the walk read it.
struct DicomElement {
    std::uint16_t group = 0;
    std::uint16_t element = 0;
    char vr[2] = {0, 0};          // the value representation written in the file
    bool bHasVR = false;          // false for implicit elements and item tags
    std::uint32_t length = 0;     // value length; kDicomUndefinedLength when undefined
    std::size_t offset = 0;       // offset of the tag
    std::size_t lengthOffset = 0; // offset of the length field
    int lengthBytes = 4;          // 2 or 4
    std::size_t valueOffset = 0;  // offset of the value (end of the header)
    bool bBigEndian = false;      // the byte order of this element's numbers
    int depth = 0;                // 0 at the top level of the data set

    bool Is(std::uint16_t g, std::uint16_t e) const { return group == g && element == e; }
    bool Undefined() const { return length == kDicomUndefinedLength; }
    // "(gggg,eeee)" with upper-case hexadecimal digits.
    std::string TagText() const;
};

class DicomElementWalker {
public:
    DicomElementWalker(const unsigned char* data, std::size_t size, const DicomLayout& layout);

    // Reads the next element header. False when the bytes end before a whole
    // header (also exactly at the end). An element of undefined length is
    // entered: the walk goes on with its first item; an item or sequence
    // delimiter leaves one level.
    bool Next(DicomElement& element);

    // Bytes from the element's value to the end of the data.
    std::uint64_t BytesLeft(const DicomElement& element) const { return m_size - element.valueOffset; }

    // Moves past the element's value. Undefined and zero lengths move nothing.
    // False (and nothing moved) when the value does not fit in the data.
    bool Skip(const DicomElement& element);

    // The value as numbers in the element's byte order (the value must hold
    // them: callers check the length first).
    std::uint16_t ValueU16(const DicomElement& element) const;
    std::uint32_t ValueU32(const DicomElement& element) const;
    // At most maxChars characters of the value (fewer when the value is shorter).
    std::string_view ValueText(const DicomElement& element, std::size_t maxChars) const;

    std::size_t Pos() const { return m_pos; }
    bool BigEndian() const { return m_bigEndian; }
    const unsigned char* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    std::uint16_t Read16(std::size_t at) const;
    std::uint32_t Read32(std::size_t at) const;

    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_pos;
    bool m_bigEndian;          // current order
    bool m_pixelBigEndian;
    bool m_explicitVR;
    bool m_switchPending;      // the meta header's order differs from the data set's
    int m_depth = 0;
};

// Numbers in the text of a DICOM value, read without regard to the locale.
// DicomTextNumber: the leading decimal number of the text (leading spaces
// skipped), 0 when there is none or it is not finite.
double DicomTextNumber(std::string_view text);
// The values of a multi-valued text ("a\b\c"): at most count numbers; missing
// ones are 0. Returns the number of backslash-separated values present.
int DicomTextNumbers(std::string_view text, double* values, int count);
// A TM value ("HHMMSS.FFFFFF", or the older "HH:MM:SS.frac"; minutes and
// seconds may be left off) as seconds after midnight; false for a text that
// is no time of day.
bool DicomTimeOfDay(std::string_view text, double& seconds);
// The leading integer of the text (spaces skipped, optional sign), clamped to
// the range of int; 0 when there is none.
int DicomTextInteger(std::string_view text);
// The text without its leading and trailing spaces and zero bytes.
std::string_view DicomTrimText(std::string_view text);
