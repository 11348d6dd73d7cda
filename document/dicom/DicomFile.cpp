/*
 * Reads uncompressed grey-level DICOM images from a file or from bytes in memory into 16-bit
 * pixels, together with their statistics and the geometry of the series. A read first probes the
 * byte layout, then walks the header elements up to the Pixel Data, and only then checks, unpacks,
 * clips, measures and possibly halves the pixels. The series geometry belongs to the caller and is
 * filled across several reads: position slot 1 stores the first slice, slot 2 the last one and
 * then moves both to their slice centres, so slot 1 has to come first. Two lighter entry points
 * stop earlier, one after the header and one as soon as the matrix size is known. Failures return
 * false with a text in the caller's message, and nothing here displays it unless Show is called.
 */
#include "document/dicom/DicomFile.h"

#include "app/core/Settings.h"
#include "document/dicom/DicomWalker.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

// An empty text means there is nothing to report, so this can be called after a successful read
// without opening a box.
void DicomMessage::Show() const
{
    if (!text.empty())
        GyMessageBox(text, type);
}

// Takes a snapshot of the global settings, so that one read works with fixed values. bStatistics
// is not set here and keeps its default; the thresholds are cut to 16 bits, the range of a pixel.
DicomReadOptions DicomReadOptions::FromSettings(bool anatomical, int posSlot)
{
    DicomReadOptions o;
    o.nPosSlot = posSlot;
    o.bAnatomical = anatomical;
    o.bAutoThresholding = g_bAutoThresholding != 0;
    o.nAnatThreshold = static_cast<std::uint16_t>(g_nAnatIntensityThreshold);
    o.nFuncThreshold = static_cast<std::uint16_t>(g_nFuncIntensityThreshold);
    o.fAnatBrightnessScale = g_fAnatBrightnessScale;
    o.fFuncBrightnessScale = g_fFuncBrightnessScale;
    return o;
}

namespace {

// Declared apart from the definition because GCC does not accept the attribute after the
// declarator of a definition. It lets the compiler check the arguments against the format text.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...)
{
    // vsnprintf cuts a longer text to 2047 characters and still ends it with a zero, so a very
    // long path shortens the message instead of overrunning the buffer.
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Group and element are joined into one 32-bit tag, so (0028,0010) becomes 0x00280010. An element
// not listed gives "", never null, which ElementText relies on when it looks at the first
// character.
const char* KeptElementName(const DicomElement& e)
{
    switch ((std::uint32_t(e.group) << 16) | e.element) {
    case 0x00180050: return "Slice Thickness";
    case 0x00180080: return "Repetition Time";
    case 0x00180088: return "Spacing Between Slices";
    case 0x00200032: return "Image Position (Patient)";
    case 0x00200037: return "Image Orientation (Patient)";
    case 0x00280002: return "Samples per Pixel";
    case 0x00280008: return "Number of Frames";
    case 0x00280103: return "Pixel Representation";
    case 0x00281052: return "Rescale Intercept";
    case 0x00281053: return "Rescale Slope";
    case 0x00280010: return "Rows";
    case 0x00280011: return "Columns";
    case 0x00280030: return "Pixel Spacing";
    case 0x00280100: return "Bits Allocated";
    case 0x00280101: return "Bits Stored";
    case 0x00280102: return "High Bit";
    case 0x7FE00010: return "Pixel Data";
    default: return "";
    }
}

std::string ElementText(const DicomElement& e)
{
    std::string text = e.TagText();
    const char* name = KeptElementName(e);
    if (*name) {
        text += ' ';
        text += name;
    }
    return text;
}

// Pixel sums in 16-byte vectors of the compiler (SSE2 on x86-64, NEON on
// ARM): the statistics pass is the reader's main work after the copy.
typedef std::uint16_t U16x8 __attribute__((vector_size(16)));
typedef std::uint32_t U32x4 __attribute__((vector_size(16)));
typedef std::uint64_t U64x2 __attribute__((vector_size(16)));

// Lanes 0, 1 (half 0) or 2, 3 (half 1) as 64-bit values.
inline U64x2 Widen(U32x4 v, int half)
{
    // The low half of a 64-bit value comes first in memory here, so the lanes v0, 0, v1, 0 read as
    // the two 64-bit values v0 and v1. In the other byte order the same interleaving would
    // multiply them by 2^32, hence the separate conversion below.
    if constexpr (std::endian::native == std::endian::little) {
        // Interleaved with zeros, two 32-bit lanes are one 64-bit lane.
        const U32x4 zero = {0, 0, 0, 0};
        return half == 0 ? (U64x2)__builtin_shufflevector(v, zero, 0, 4, 1, 5)
                         : (U64x2)__builtin_shufflevector(v, zero, 2, 6, 3, 7);
    } else {
        return half == 0 ? __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), U64x2)
                         : __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), U64x2);
    }
}

// Running totals that several ScanPixels calls may continue. The minimum starts at the top of the
// range and the maximum at the bottom, so the first pixel replaces both.
struct PixelScan {
    std::uint32_t minimum = 65535;
    std::uint32_t maximum = 0;
    std::uint64_t sum = 0;
    std::uint64_t sumSq = 0;
    std::uint64_t count = 0;
};

// Adds the values to the scan: minimum and maximum of all of them; sum, sum
// of squares and count of those above the threshold (of all of them with
// kAll). Exact: at most 65535 x 65535 values of at most 65535 keep the sum of
// squares below 2^64.
template <bool kAll>
void ScanPixels(const std::uint16_t* p, std::size_t n, std::uint32_t threshold, PixelScan& r)
{
    // A threshold beyond the pixel range becomes 65535, which no 16-bit value exceeds, so nothing
    // is counted. Plain narrowing would wrap 65536 to 0 and count nearly everything.
    const std::uint16_t t = static_cast<std::uint16_t>(std::min<std::uint32_t>(threshold, 65535));
    const U16x8 tv = {t, t, t, t, t, t, t, t};
    U16x8 lo = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    U16x8 hi = {0, 0, 0, 0, 0, 0, 0, 0};
    std::size_t i = 0;
    // Each pass takes at most 65536 values, 8192 per lane. A count lane then reaches at most 8192,
    // and a sum lane, which gets two values per step, at most 2 x 8192 x 65535 = 1073725440, below
    // 2^32. A longer block would need wider lanes.
    while (i + 8 <= n) {
        // Blocks short enough for the 16-bit counts and 32-bit sums of the lanes.
        const std::size_t end = std::min(n - (n - i) % 8, i + 8 * 8192);
        U16x8 c16 = {0, 0, 0, 0, 0, 0, 0, 0};
        U32x4 s32 = {0, 0, 0, 0};
        U64x2 q64 = {0, 0};
        for (; i < end; i += 8) {
            U16x8 v;
            // Copied rather than read through a vector pointer, because p + i need not lie on a
            // 16-byte boundary; after a noise sample it starts in the middle of the buffer.
            std::memcpy(&v, p + i, sizeof v);
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
            U16x8 kept = v;
            if constexpr (kAll) {
                c16 += 1;
            } else {
                // The comparison gives 0xFFFF in lanes above the threshold and 0 elsewhere. Used
                // as a mask it zeroes the other values; subtracted as -1 it adds one to the count
                // of each lane that passes.
                const U16x8 above = (U16x8)(v > tv);
                kept &= above;
                c16 -= above;
            }
            const U32x4 a = __builtin_convertvector(__builtin_shufflevector(kept, kept, 0, 1, 2, 3), U32x4);
            const U32x4 b = __builtin_convertvector(__builtin_shufflevector(kept, kept, 4, 5, 6, 7), U32x4);
            s32 += a + b;
            const U32x4 aa = a * a, bb = b * b;  // below 2^32
            // Each square fits 32 bits (65535 x 65535 = 4294836225), but the sum of two may not,
            // so the squares are widened before they are added.
            q64 += Widen(aa, 0) + Widen(aa, 1) + Widen(bb, 0) + Widen(bb, 1);
        }
        for (int k = 0; k < 8; ++k)
            r.count += c16[k];
        for (int k = 0; k < 4; ++k)
            r.sum += s32[k];
        r.sumSq += q64[0] + q64[1];
    }
    // The lane minima and maxima cover whole vectors only. With fewer than 8 values they still
    // hold their start values, which change nothing here.
    for (int k = 0; k < 8; ++k) {
        r.minimum = std::min<std::uint32_t>(r.minimum, lo[k]);
        r.maximum = std::max<std::uint32_t>(r.maximum, hi[k]);
    }
    // The last values that do not fill a vector, at most 7, follow the same rules one at a time.
    for (; i < n; ++i) {
        const std::uint64_t v = p[i];
        r.minimum = std::min<std::uint32_t>(r.minimum, p[i]);
        r.maximum = std::max<std::uint32_t>(r.maximum, p[i]);
        if (kAll || v > threshold) {
            r.sum += v;
            r.sumSq += v * v;
            ++r.count;
        }
    }
}

// Does one read into the caller's image, geometry and message, which it holds by reference along
// with the path and the options; all of them must outlive it. Read resets the image, walks the
// header and hands over to ReadPixels, which calls Statistics.
class Reader {
public:
    Reader(const std::string& path, const DicomReadOptions& options, DicomSeriesGeometry& geometry,
           DicomImageData& image, DicomMessage& message)
        : m_path(path), m_options(options), m_geometry(geometry), m_image(image), m_message(message)
    {
    }

    bool Read(const unsigned char* data, std::size_t size);

private:
    bool Fail(std::string text, unsigned type = MB_OK)
    {
        // Returns false so that a check can end with "return Fail(...)". The pixels are emptied
        // too, so that a refused file does not leave the previous image's values behind.
        m_message.text = std::move(text);
        m_message.type = type;
        ResetImage();
        m_image.pixels.clear();
        return false;
    }
    // Every member of the image but the pixel buffer, whose memory the next
    // image of a series takes again.
    void ResetImage()
    {
        // The buffer is parked in a local vector while the rest is assigned from a fresh object,
        // as that assignment would otherwise release its memory. Its old values survive this call
        // and are overwritten or cleared later.
        std::vector<std::uint16_t> pixels;
        pixels.swap(m_image.pixels);
        m_image = DicomImageData{};
        m_image.pixels.swap(pixels);
    }
    bool ReadPixels(const DicomElementWalker& walker, const DicomElement& e);
    void Statistics(std::size_t pixelsPerGroup);

    const std::string& m_path;
    const DicomReadOptions& m_options;
    DicomSeriesGeometry& m_geometry;
    DicomImageData& m_image;
    DicomMessage& m_message;
    DicomImageHeader m_header;  // as the walk found it
};

bool Reader::Read(const unsigned char* data, std::size_t size)
{
    m_message = DicomMessage{};
    ResetImage();
    m_header = DicomImageHeader{};
    // The walk writes into the series geometry as it goes, and what it stored stays there even
    // when the file is refused afterwards. The two zeros make the field of view use the file's own
    // Rows and Columns.
    if (!WalkDicomImageHeader(data, size, m_path, m_options.nPosSlot, 0, 0, m_geometry, m_header, m_message)) {
        ResetImage();
        m_image.pixels.clear();
        return false;
    }
    // Checked after the walk, because only then is the Number of Frames known, and before the
    // pixels, whose size check would accept a buffer holding many frames and read just the first.
    if (m_header.numberOfFrames > 1)
        return Fail(DicomMultiFrameText(m_path, m_header.numberOfFrames));
    m_image.bExplicitVR = m_header.layout.bExplicitVR;
    m_image.bMetaHeader = m_header.layout.bMetaHeader;
    m_image.bBigEndian = m_header.layout.bPixelBigEndian;
    m_image.hasImagePosition = m_header.hasImagePosition;
    std::copy(m_header.imagePosition, m_header.imagePosition + 3, m_image.imagePosition);
    // This second walker does not walk: it gives ReadPixels the data pointer and the count of
    // bytes left for the element already found.
    DicomElementWalker walker(data, size, m_header.layout);
    return ReadPixels(walker, m_header.pixelData);
}

bool Reader::ReadPixels(const DicomElementWalker& walker, const DicomElement& e)
{
    // All checks come before the first change to the geometry and before the pixel buffer is
    // resized, so a file refused here neither shifts the slice positions nor costs a large
    // allocation.
    if (m_header.samplesPerPixel != 1)
        return Fail(Format("ERROR: File >  %s  < can not be read: element (0028,0002) Samples per Pixel is %u; only "
                           "grey-level images (1 sample per pixel) can be read.",
                           m_path.c_str(), m_header.samplesPerPixel));
    if (m_header.rows == 0 || m_header.columns == 0)
        return Fail(Format("ERROR: File >  %s  < can not be read: element %s is missing or 0 before the Pixel Data.",
                           m_path.c_str(), m_header.rows == 0 ? "(0028,0010) Rows" : "(0028,0011) Columns"));
    if (m_header.bitsAllocated != 8 && m_header.bitsAllocated != 12 && m_header.bitsAllocated != 16)
        return Fail(Format("Unable to decode the used packing scheme:\n bit depth %i\n byte swapping: %i\n"
                           "ERROR: File >  %s  < can not be read: element (0028,0100) Bits Allocated must be 8, "
                           "12 or 16.",
                           static_cast<int>(m_header.bitsAllocated), m_header.pixelBigEndian ? 1 : 0, m_path.c_str()));

    // Computed in 64 bits: 65535 x 65535 pixels still fit 32 bits, but their byte count does not.
    const std::uint64_t count = std::uint64_t(m_header.rows) * m_header.columns;
    std::uint64_t needed = 0;
    switch (m_header.bitsAllocated) {
    case 8: needed = count; break;
    // One and a half bytes per pixel, rounded up: 3 pixels need (9 + 1) / 2 = 5 bytes.
    case 12: needed = (count * 3 + 1) / 2; break;
    default: needed = count * 2; break;
    }
    const std::uint64_t left = walker.BytesLeft(e);
    // Tells a file that was cut off from one whose element is too short for its matrix, which the
    // next check reports. An element longer than needed is accepted and its extra bytes are
    // ignored.
    if (e.length > left)
        return Fail(Format("ERROR: File >  %s  < is truncated: the Pixel Data element has a value length of %u "
                           "bytes, but only %llu bytes are left.",
                           m_path.c_str(), e.length, static_cast<unsigned long long>(left)));
    if (needed > e.length)
        return Fail(Format("ERROR: File >  %s  < can not be read: the Pixel Data element holds %u bytes, but %u x %u "
                           "pixels of %u bits need %llu bytes.",
                           m_path.c_str(), e.length, m_header.rows, m_header.columns, m_header.bitsAllocated,
                           static_cast<unsigned long long>(needed)));

    // Only a matrix of exactly 512 x 512 is reduced to 256 x 256. It is decided here because the
    // geometry below needs the final pixel size, while the pixels are reduced last.
    const bool halve = m_header.rows == 512 && m_header.columns == 512;
    if (m_options.nPosSlot == 2) {
        // The last image of a series: both stored positions move to the centre
        // of their slices (a halved image keeps its field of view). Image
        // Position (Patient) is the centre of the first pixel, so the centre
        // of the matrix lies half the field of view less half a pixel from it
        // along the rows and the columns.
        int dimX = m_header.columns, dimY = m_header.rows;
        if (halve) {
            // Half the pixels at twice the distance: 512 pixels of 0.5 mm become 256 of 1 mm, 256
            // mm either way.
            dimX = dimY = 256;
            m_geometry.fInplaneResolutionX *= 2.0f;
            m_geometry.fInplaneResolutionY *= 2.0f;
        }
        // For 256 columns of 1 mm, r is 255 and the centre lies 127.5 mm along the row direction.
        // The shift is added to the stored first position as well, so slot 2 may be used just once
        // for a geometry whose first slice was set by slot 1.
        const double pixelX = m_geometry.fInplaneResolutionX, pixelY = m_geometry.fInplaneResolutionY;
        const double r = dimX * pixelX - pixelX;
        const double c = dimY * pixelY - pixelY;
        for (int i = 0; i < 3; ++i) {
            const double shift = 0.5 * r * m_geometry.dPosRowDir[i] + 0.5 * c * m_geometry.dPosColDir[i];
            m_geometry.dPosFirstSlice[i] += shift;
            m_geometry.dPosLastSlice[i] += shift;
        }
    }

    const unsigned char* p = walker.Data() + e.valueOffset;
    std::vector<std::uint16_t>& pixels = m_image.pixels;
    // A series of equal images reuses the memory here, since ResetImage kept the buffer.
    pixels.resize(static_cast<std::size_t>(count));
    const std::size_t n = static_cast<std::size_t>(count);
    std::size_t pixelsPerGroup = 1;
    if (m_header.bitsAllocated == 8) {
        for (std::size_t i = 0; i < n; ++i)
            pixels[i] = p[i];
    } else if (m_header.bitsAllocated == 16) {
        if (m_header.pixelBigEndian == (std::endian::native == std::endian::big)) {
            std::memcpy(pixels.data(), p, n * 2);
        } else {
            for (std::size_t i = 0; i < n; ++i)
                pixels[i] = static_cast<std::uint16_t>((p[2 * i] << 8) | p[2 * i + 1]);
        }
    } else {
        // Two 12-bit pixels in three bytes, low byte first, in 16-bit words of
        // the file's byte order.
        pixelsPerGroup = 4;
        // A group is 4 pixels in 6 bytes, rounded up so that a remainder gets its own group: 6
        // pixels make 2 groups.
        const std::size_t groups = (n + 3) / 4;
        const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(e.length, left));
        for (std::size_t g = 0; g < groups; ++g) {
            unsigned char b[6] = {0, 0, 0, 0, 0, 0};
            const std::size_t at = g * 6;
            // The last group may have fewer than 6 bytes in the element; the missing ones stay 0.
            // The size check guarantees at least 2 bytes for it, so the subtraction cannot go
            // below zero.
            std::memcpy(b, p + at, std::min<std::size_t>(6, available - at));
            // Swapping the bytes of each 16-bit word brings big-endian data into the
            // low-byte-first order that the unpacking expects. The walk refuses odd lengths, so no
            // word is cut in half.
            if (m_header.pixelBigEndian) {
                std::swap(b[0], b[1]);
                std::swap(b[2], b[3]);
                std::swap(b[4], b[5]);
            }
            // The middle byte is shared: its low half is the top of the first pixel and its high
            // half the bottom of the second. The bytes 34 A1 5F (hexadecimal) give 134 and 5FA.
            const std::uint16_t v[4] = {
                static_cast<std::uint16_t>(b[0] + 256 * (b[1] & 0x0F)),
                static_cast<std::uint16_t>(16 * b[2] + (b[1] >> 4)),
                static_cast<std::uint16_t>(b[3] + 256 * (b[4] & 0x0F)),
                static_cast<std::uint16_t>(16 * b[5] + (b[4] >> 4)),
            };
            // The second condition drops the values a partly filled last group has too many; with
            // 6 pixels the second group stores only two.
            for (std::size_t k = 0; k < 4 && 4 * g + k < n; ++k)
                pixels[4 * g + k] = v[k];
        }
    }

    // Negative values of signed pixels are 0 before anything looks at them.
    m_image.values = DicomValueReportOf(m_header);
    DicomTakeSignedValues(m_header, pixels.data(), n, m_image.values);

    // Runs before the halving, so the figures of a 512 x 512 image come from all 262144 pixels of
    // the file.
    Statistics(pixelsPerGroup);

    // nRows and nColumns keep the matrix size of the file; nDimY and nDimX give the size of the
    // pixel buffer and differ from them after halving.
    m_image.nRows = m_header.rows;
    m_image.nColumns = m_header.columns;
    m_image.nBitsAllocated = m_header.bitsAllocated;
    m_image.nDimY = m_header.rows;
    m_image.nDimX = m_header.columns;
    if (halve) {
        // In place: value (i, j) comes from (2i, 2j), never from a place already written.
        for (int i = 0; i < 256; ++i)
            for (int j = 0; j < 256; ++j)
                pixels[static_cast<std::size_t>(i) * 256 + j] = pixels[static_cast<std::size_t>(2 * i) * 512 + 2 * j];
        // Drops the remains of the large image behind the 65536 values kept, so that the buffer
        // size agrees with nDimY x nDimX.
        pixels.resize(256 * 256);
        m_image.nDimY = m_image.nDimX = 256;
    }
    return true;
}

// Minimum and maximum of every pixel; mean and standard deviation of the
// pixels above the intensity threshold. With automatic thresholding the
// pixels of the first eighth of the groups (a group: one pixel, or four
// 12-bit pixels) are the noise sample that sets the threshold, and they are
// not counted. Pixels are counted from 0.
void Reader::Statistics(std::size_t pixelsPerGroup)
{
    // Without statistics the result fields keep the defaults ResetImage gave them.
    if (!m_options.bStatistics)
        return;
    const std::uint16_t* pixels = m_image.pixels.data();
    const std::size_t n = m_image.pixels.size();
    std::uint32_t threshold = m_options.bAnatomical ? m_options.nAnatThreshold : m_options.nFuncThreshold;
    std::size_t first = 0;  // first pixel after the noise sample
    PixelScan scan;
    if (m_options.bAutoThresholding) {
        // With one pixel per group, 4096 pixels give a sample of 512. Fewer than 8 pixels give
        // none, and the threshold from the options then stays in force.
        first = std::min(n, (n / 8) * pixelsPerGroup);
        if (first > 0) {
            ScanPixels<true>(pixels, first, 0, scan);
            const double mean = double(scan.sum) / double(first);
            const double sd = std::sqrt(std::max(0.0, double(scan.sumSq) / double(first) - mean * mean));
            // Mean plus five standard deviations, rounded down and kept in the 16-bit range: a
            // sample with mean 10 and deviation 4 sets 30, so pixels from 31 up are counted.
            threshold = static_cast<std::uint32_t>(std::clamp(std::floor(mean + 5.0 * sd), 0.0, 65535.0));
            // Only the totals restart. Minimum and maximum keep what the sample contributed, as
            // they describe the whole image.
            scan.sum = scan.sumSq = scan.count = 0;
        }
    }
    ScanPixels<false>(pixels + first, n - first, threshold, scan);

    m_image.nImageMin = static_cast<std::uint16_t>(scan.minimum);
    m_image.nImageMax = static_cast<std::uint16_t>(scan.maximum);
    m_image.nThreshold = static_cast<std::uint16_t>(threshold);
    m_image.nCounted = static_cast<std::int64_t>(scan.count);
    m_image.dImageSumSq = double(scan.sumSq);
    // An image with no pixel above the threshold would divide by zero, so it reports 0 for both
    // figures.
    if (scan.count > 0) {
        const double mean = double(scan.sum) / double(scan.count);
        // Mean of the squares less the square of the mean. For nearly constant pixels rounding can
        // make this slightly negative, and the square root would then give NaN; hence the lower
        // bound of 0.
        m_image.dImageSD = std::sqrt(std::max(0.0, double(scan.sumSq) / double(scan.count) - mean * mean));
        const float scale = m_options.bAnatomical ? m_options.fAnatBrightnessScale : m_options.fFuncBrightnessScale;
        // The brightness scale enters the mean alone; the deviation and the sum of squares stay in
        // stored pixel units.
        m_image.dImageMean = mean * scale;
    } else {
        m_image.dImageMean = 0.0;
        m_image.dImageSD = 0.0;
    }
}

} // namespace

// Walks the elements in file order until the top-level Pixel Data and leaves the loop only by
// returning. Values go to two places: header describes this file, geometry the series. posSlot 1
// or 2 also stores position and directions as the first or last slice, and any other value leaves
// those alone. fovRows and fovColumns, when above 0, replace the file's matrix size in the field
// of view.
bool WalkDicomImageHeader(const unsigned char* data, std::size_t size, const std::string& path, int posSlot,
                          int fovRows, int fovColumns, DicomSeriesGeometry& geometry, DicomImageHeader& header,
                          DicomMessage& message)
{
    auto fail = [&message](std::string text) {
        message.text = std::move(text);
        message.type = MB_OK;
        return false;
    };
    auto failFile = [&](const char* what) { return fail(Format("ERROR: File >  %s  < %s", path.c_str(), what)); };

    header = DicomImageHeader{};
    const DicomProbe probe = ProbeDicomLayout(data, size, header.layout);
    // Tested before the probe result, so that a compressed file is reported by its transfer syntax
    // even if the probe found no Pixel Data in it.
    if (const char* name = DicomCompressedSyntaxName(header.layout.strTransferSyntax))
        return fail(Format("ERROR: File >  %s  < is compressed with the transfer syntax %s (%s); only uncompressed "
                           "DICOM images can be read.",
                           path.c_str(), name, header.layout.strTransferSyntax.c_str()));
    if (probe == DicomProbe::NoPixelData)
        return failFile("has no Pixel Data element (7FE0,0010); it is not a DICOM image file.");
    if (probe == DicomProbe::NoMetaGroup)
        return fail("ERROR: Could not find expected metaheader group\nFile: " + path);
    header.pixelBigEndian = header.layout.bPixelBigEndian;

    DicomElementWalker walker(data, size, header.layout);
    DicomElement e;
    for (;;) {
        if (!walker.Next(e))
            return fail(Format("ERROR: Read past the end of file !\nFile: %s (the element header at byte %zu is cut "
                               "off; no Pixel Data was found before the end)",
                               path.c_str(), walker.Pos()));
        const std::uint32_t tag = (std::uint32_t(e.group) << 16) | e.element;
        // Sequences can hold the same tags for other images, such as a thumbnail. Matrix size, bit
        // depth and Pixel Data therefore count only at depth 0, whereas some geometry texts below
        // are taken at any depth.
        const bool top = e.depth == 0;
        // An empty Pixel Representation is taken for a missing one (unsigned).
        const bool emptyRepresentation = top && tag == 0x00280103 && e.length == 0;
        const bool isSize = top && !emptyRepresentation &&
                            (tag == 0x00280010 || tag == 0x00280011 || tag == 0x00280100 || tag == 0x00280101 ||
                             tag == 0x00280102 || tag == 0x00280002 || tag == 0x00280103);
        const bool isText = tag == 0x00180050 || tag == 0x00180088 || tag == 0x00200032 || tag == 0x00200037 ||
                            tag == 0x00280030 ||
                            (top && (tag == 0x00180080 || tag == 0x00280008 || tag == 0x00281052 ||
                                     tag == 0x00281053 || tag == 0x00080032));
        const bool isPixels = top && tag == 0x7FE00010;

        // The value is read as one 16-bit number, so any other length is refused, an undefined one
        // included.
        if (isSize && e.length != 2)
            return fail(Format("ERROR: File >  %s  < can not be read: element %s has a value length of %u bytes "
                               "instead of 2.",
                               path.c_str(), ElementText(e).c_str(), e.length));
        if (e.Undefined()) {
            if (isPixels)
                return failFile("holds compressed (encapsulated) pixel data, which can not be read; only "
                                "uncompressed DICOM images can be read.");
            if (isText)
                return fail(Format("ERROR: File >  %s  < can not be read: element %s has an undefined length.",
                                   path.c_str(), ElementText(e).c_str()));
            // Not skipped: the next call of Next then goes on with the first element inside.
            continue;  // a sequence or an item: its elements follow
        }
        // DICOM values have even lengths, so an odd one suggests that the walk has lost its place.
        // The test must follow the one for undefined lengths, whose marker 0xFFFFFFFF is odd as
        // well.
        if (e.length & 1u)
            return fail(Format("ERROR: File >  %s  < can not be read: element %s has the odd value length %u.",
                               path.c_str(), ElementText(e).c_str(), e.length));
        // Comes before the length limit and the truncation test, since pixel data may well be
        // longer than a header value. Missing bytes are only recorded; ReadPixels refuses them,
        // while a caller wanting just the header still succeeds.
        if (isPixels) {
            header.pixelData = e;
            header.pixelBytesLeft = walker.BytesLeft(e);
            return true;
        }
        // An implausibly long value points to a misread header, so it ends the walk instead of
        // being jumped over.
        if (!isSize && !isText && e.length > kDicomMaxSkippedLength)
            return fail(Format("ERROR: Element size too large, problems interpreting/reading this DICOM file!\n"
                               "File: %s, element %s, %u bytes",
                               path.c_str(), ElementText(e).c_str(), e.length));
        if (e.length > walker.BytesLeft(e))
            return fail(Format("ERROR: File >  %s  < is truncated: element %s has a value length of %u bytes, but "
                               "only %llu bytes are left.",
                               path.c_str(), ElementText(e).c_str(), e.length,
                               static_cast<unsigned long long>(walker.BytesLeft(e))));

        if (isSize) {
            const std::uint16_t v = walker.ValueU16(e);
            switch (tag) {
            case 0x00280002: header.samplesPerPixel = v; break;
            case 0x00280010: header.rows = v; break;
            case 0x00280011: header.columns = v; break;
            case 0x00280100: header.bitsAllocated = v; break;
            case 0x00280101: header.bitsStored = v; break;
            case 0x00280103: header.pixelRepresentation = v; break;
            default: break;  // High Bit is not used
            }
        } else if (isText) {
            const std::string_view text = walker.ValueText(e, 256);
            double v[6];
            switch (tag) {
            case 0x00180050:
                // A thickness inside a sequence still reaches the series geometry; the file's own
                // header takes only the top-level one.
                geometry.dPosSliceThickness = DicomTextNumber(text);
                geometry.fSliceThickness = static_cast<float>(geometry.dPosSliceThickness);
                if (top)
                    header.sliceThickness = geometry.dPosSliceThickness;
                break;
            case 0x00080032:
                header.hasAcquisitionTime = DicomTimeOfDay(text, header.acquisitionTime);
                break;
            case 0x00180080:
                geometry.dRepetitionTime = std::max(0.0, DicomTextNumber(text));
                break;
            case 0x00180088:
                if (top)
                    header.spacingBetweenSlices = DicomTextNumber(text);
                // The gap is the centre distance less the thickness: 3.6 mm and 3 mm give 0.6 mm.
                // It needs the thickness first, which the ascending tag order of DICOM provides;
                // without one the gap stays unchanged.
                if (geometry.fSliceThickness > 0.0f)
                    geometry.fSliceGap = static_cast<float>(DicomTextNumber(text)) - geometry.fSliceThickness;
                break;
            case 0x00280008:
                // A count of frames; an empty or unreadable one counts as 1.
                header.numberOfFrames = std::max(1, DicomTextInteger(text));
                break;
            case 0x00281052:
            case 0x00281053:
                // An empty text keeps the header's default, where reading it as a number could
                // turn a slope into 0.
                if (!DicomTrimText(text).empty())
                    (tag == 0x00281053 ? header.rescaleSlope : header.rescaleIntercept) = DicomTextNumber(text);
                break;
            case 0x00200032:
                if (DicomTextNumbers(text, v, 3) >= 3 && top) {
                    header.hasImagePosition = true;
                    std::copy(v, v + 3, header.imagePosition);
                }
                if (posSlot == 1) {
                    std::copy(v, v + 3, geometry.dPosFirstSlice);
                } else if (posSlot == 2) {
                    std::copy(v, v + 3, geometry.dPosLastSlice);
                    // Set with the last slice only, as both ends of the series are needed.
                    geometry.bPosValid = 1;
                }
                break;
            case 0x00200037:
                if (DicomTextNumbers(text, v, 6) >= 6 && top) {
                    header.hasImageOrientation = true;
                    std::copy(v, v + 6, header.imageOrientation);
                }
                // The six numbers are two direction vectors: the first three run along a row, the
                // others down a column. Both slots write them, so the last slice's directions
                // remain and are used for the shift to the centre.
                if (posSlot == 1 || posSlot == 2) {
                    std::copy(v, v + 3, geometry.dPosRowDir);
                    std::copy(v + 3, v + 6, geometry.dPosColDir);
                }
                break;
            case 0x00280030: {
                if (DicomTextNumbers(text, v, 2) >= 2 && top) {
                    header.hasPixelSpacing = true;
                    std::copy(v, v + 2, header.pixelSpacing);
                }
                // DICOM gives the distance between rows first, which is the step in y, and then
                // the distance between columns, the step in x.
                geometry.fInplaneResolutionY = static_cast<float>(v[0]);
                geometry.fInplaneResolutionX = static_cast<float>(v[1]);
                // Rows and Columns have lower tags than Pixel Spacing, so in an ordered file they
                // are already in the header here.
                const float rows = static_cast<float>(fovRows > 0 ? fovRows : header.rows);
                const float columns = static_cast<float>(fovColumns > 0 ? fovColumns : header.columns);
                // Rounded to whole millimetres: 64 rows of 3.28 mm are 209.92 and become 210.
                geometry.fPosFoVRows = std::trunc(rows * geometry.fInplaneResolutionY + 0.5f);
                geometry.fPosFoVCols = std::trunc(columns * geometry.fInplaneResolutionX + 0.5f);
                break;
            }
            default: break;
            }
        }
        walker.Skip(e);
    }
}

// Shared by Reader::Read and ProbeDicomSize, so that both refuse such a file with the same words.
std::string DicomMultiFrameText(const std::string& path, int frames)
{
    return Format("ERROR: File >  %s  < is an enhanced multi-frame image of %d frames (Number of Frames "
                  "(0028,0008) is %d); it is not one image of a series. The frames must be exported as single "
                  "images (one DICOM file per frame) to be read.",
                  path.c_str(), frames, frames);
}

// Only a Pixel Representation of 1 counts as signed. The number of clipped pixels is added later
// by DicomTakeSignedValues.
DicomValueReport DicomValueReportOf(const DicomImageHeader& header)
{
    DicomValueReport report;
    report.bSigned = header.pixelRepresentation == 1;
    report.dRescaleSlope = header.rescaleSlope;
    report.dRescaleIntercept = header.rescaleIntercept;
    return report;
}

// Works in place on stored values: negative ones become 0, the others lose any bits above the
// stored ones. Unsigned images are left untouched.
void DicomTakeSignedValues(const DicomImageHeader& header, std::uint16_t* values, std::size_t count,
                           DicomValueReport& report)
{
    if (header.pixelRepresentation != 1)
        return;
    int bits = header.bitsAllocated == 12 ? 12 : std::min<int>(header.bitsAllocated, 16);
    // The sign sits in the highest stored bit, not the highest allocated one. A Bits Stored of 0
    // or above the allocated size is ignored.
    if (header.bitsStored >= 1 && header.bitsStored < bits)
        bits = header.bitsStored;
    if (bits < 1)
        return;
    // With 12 stored bits the sign is 0x800 and the mask 0xFFF: 0xFFF, which is -1, becomes 0 and
    // is counted, and 0x7FF stays 2047. The shifts are done in 32 bits so that 16 stored bits also
    // work.
    const std::uint32_t sign = std::uint32_t(1) << (bits - 1);
    const std::uint16_t mask = static_cast<std::uint16_t>((std::uint32_t(1) << bits) - 1);
    std::int64_t clipped = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t v = values[i];
        const bool negative = (v & sign) != 0;
        clipped += negative ? 1 : 0;
        values[i] = negative ? 0 : static_cast<std::uint16_t>(v & mask);
    }
    // Added rather than assigned, so one report can collect the count over several calls.
    report.nClipped += clipped;
}

// The entry point for data already in memory; path serves only the messages. Passing the same
// image object for each file of a series lets its pixel buffer be reused.
bool ReadDicomImageBytes(const unsigned char* data, std::size_t size, const std::string& path,
                         const DicomReadOptions& options, DicomSeriesGeometry& geometry, DicomImageData& image,
                         DicomMessage& message)
{
    Reader reader(path, options, geometry, image, message);
    return reader.Read(data, size);
}

namespace {

// Opens a DICOM file to read; a file that can not be opened gives its
// message (error icon).
bool OpenDicomFile(DicomFileBytes& file, const std::string& path, DicomMessage& message)
{
    if (file.Open(path))
        return true;
    message.text = file.OpenFailureMessage(path);
    message.type = MB_ICONERROR;
    return false;
}

}  // namespace

bool ReadDicomImage(const std::string& path, const DicomReadOptions& options, DicomSeriesGeometry& geometry,
                    DicomImageData& image, DicomMessage& message)
{
    // Must live until the read is over, because the reader works directly on its bytes.
    DicomFileBytes file;
    if (!OpenDicomFile(file, path, message)) {
        // The reader never runs in this case, so the image is reset here to keep results of an
        // earlier file from being taken for this one's.
        image = DicomImageData{};
        return false;
    }
    return ReadDicomImageBytes(file.Data(), file.Size(), path, options, geometry, image, message);
}

// Reads the header only, without unpacking pixels. Multi-frame files are not refused here; the
// caller finds the count in header.numberOfFrames.
bool ReadDicomSliceGeometry(const std::string& path, DicomImageHeader& header, DicomMessage& message)
{
    header = DicomImageHeader{};
    DicomFileBytes file;
    if (!OpenDicomFile(file, path, message))
        return false;
    // The walk needs a series geometry to write to; this one is thrown away, and slot 0 stores no
    // slice position.
    DicomSeriesGeometry unused;
    return WalkDicomImageHeader(file.Data(), file.Size(), path, 0, 0, 0, unused, header, message);
}

// Finds the matrix size without reading any pixels: it stops at the second of Rows and Columns. It
// has its own walk and not WalkDicomImageHeader, because it needs no other value and gives its own
// messages.
bool ProbeDicomSize(const std::string& path, DicomSizeProbe& probe, DicomMessage& message)
{
    probe = DicomSizeProbe{};
    // The probe's own first line, then the file and the reason.
    auto fail = [&message, &path](const char* first, const std::string& reason) {
        message.text = std::string(first) + "\nFile >  " + path + "  < " + reason;
        message.type = MB_OK;
        return false;
    };
    DicomFileBytes file;
    if (!OpenDicomFile(file, path, message))
        return false;
    DicomLayout layout;
    const DicomProbe found = ProbeDicomLayout(file.Data(), file.Size(), layout);
    const char* const notDicom = "This is not a Dicom file!";
    if (const char* name = DicomCompressedSyntaxName(layout.strTransferSyntax))
        return fail(found == DicomProbe::NoPixelData ? notDicom : "Can not read file as DICOM!",
                    Format("is compressed with the transfer syntax %s (%s); only uncompressed DICOM images can be "
                           "read.",
                           name, layout.strTransferSyntax.c_str()));
    if (found == DicomProbe::NoPixelData)
        return fail(notDicom, file.Size() == 0 ? "is empty."
                                               : "has no Pixel Data element (7FE0,0010), so it holds no DICOM image.");
    // Filled in before the remaining checks, so the caller learns byte order and representation
    // even when the size cannot be read.
    probe.layoutFound = true;
    probe.pixelBigEndian = layout.bPixelBigEndian;
    probe.explicitVR = layout.bExplicitVR;
    if (found == DicomProbe::NoMetaGroup)
        return fail("ERROR: Could not find expected metaheader group",
                    "has \"DICM\" at byte 128, but no element of group 0002 follows it.");

    DicomElementWalker walker(file.Data(), file.Size(), layout);
    DicomElement e;
    bool haveRows = false, haveColumns = false;
    int frames = 1;
    const char* const unreadable = "Can not read file as DICOM!";
    while (walker.Next(e)) {
        // An empty Rows or Columns is passed over here as well and so counts as missing.
        if (e.Undefined() || e.length == 0)
            continue;  // nothing to skip: the items of a sequence follow
        // Reaching the pixels means that at least one of the two sizes is absent; the flags tell
        // which one to name.
        if (e.depth == 0 && e.Is(0x7FE0, 0x0010))
            return fail(unreadable, Format("has its Pixel Data element (7FE0,0010) at byte %zu before %s.", e.offset,
                                           haveRows ? "its Columns (0028,0011)"
                                           : haveColumns ? "its Rows (0028,0010)"
                                                         : "its Rows (0028,0010) and Columns (0028,0011)"));
        const bool isRows = e.depth == 0 && e.Is(0x0028, 0x0010);
        const bool isColumns = e.depth == 0 && e.Is(0x0028, 0x0011);
        if (!isRows && !isColumns && e.length > kDicomMaxSkippedLength)
            return fail(unreadable, Format("has the element %s at byte %zu with a value of %u bytes, more than the "
                                           "%u bytes a header element is read with.",
                                           ElementText(e).c_str(), e.offset, e.length, kDicomMaxSkippedLength));
        if (e.length > walker.BytesLeft(e))
            return fail(unreadable,
                        Format("is cut off: element %s at byte %zu has a value of %u bytes, but only %llu bytes are "
                               "left.",
                               ElementText(e).c_str(), e.offset, e.length,
                               static_cast<unsigned long long>(walker.BytesLeft(e))));
        if (e.depth == 0 && e.Is(0x0028, 0x0008)) {
            // Number of Frames has a lower tag than Rows and Columns, so in an ordered file the
            // count is known before the walk stops. An unreadable count is taken as 1.
            frames = std::max(1, DicomTextInteger(walker.ValueText(e, 64)));
        } else if (isRows || isColumns) {
            if (e.length != 2)
                return fail(unreadable, Format("has the element %s with a value length of %u bytes instead of 2.",
                                               ElementText(e).c_str(), e.length));
            (isRows ? probe.rows : probe.columns) = walker.ValueU16(e);
            (isRows ? haveRows : haveColumns) = true;
            // The flags, not the values, decide that both were found, so either element may come
            // first.
            if (haveRows && haveColumns) {
                if (frames > 1) {
                    // Clears the sizes already stored, so that a refused file does not leave a
                    // usable-looking matrix in the probe.
                    probe.rows = probe.columns = 0;
                    message.text = DicomMultiFrameText(path, frames);
                    message.type = MB_OK;
                    return false;
                }
                return true;
            }
        }
        walker.Skip(e);
    }
    // Reached when the walker finds no further element before both sizes were seen.
    return fail(unreadable, Format("ends at byte %zu before its Rows (0028,0010) and Columns (0028,0011) were found.",
                                   walker.Pos()));
}
