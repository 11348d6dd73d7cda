// The raw pixel reader: runs written by numpy in both layouts and every pixel
// format, ANALYZE images written by nibabel, the layout offsets, value
// conversions and the GE header geometry; bad layouts and short files give
// messages.
#include "document/CoreTestSupport.h"
#include "document/ForeignReference.h"
#include "ScannerFixtures.h"
#include "document/scanner/AnalyzeFile.h"
#include "document/scanner/ForeignFormat.h"
#include "document/scanner/RegisterFileFormatValues.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include <cmath>

namespace {

using namespace coretest;

ForeignFormatLayout LayoutOf(const RawFixture& f)
{
    ForeignFormatLayout l;
    l.rows = f.rows;
    l.columns = f.columns;
    l.headerSize = static_cast<std::uint64_t>(f.header);
    l.subHeaderSize = static_cast<std::uint64_t>(f.subHeader);
    l.pixelFormat = f.format;
    l.bigEndian = f.bigEndian;
    l.timePoints = f.timeFastest ? f.images : 0;
    return l;
}

// The 16-bit value the reader makes of value v of an image whose own maximum
// is imageMax.
std::uint16_t Converted(int format, double v, double imageMax, bool highBitToZero, double floatTop)
{
    switch (format) {
    case 1: return static_cast<std::uint16_t>(v);
    case 2: return highBitToZero && v >= 32768 ? 0 : static_cast<std::uint16_t>(v);
    case 3: return static_cast<std::uint16_t>(std::trunc(v * 65535.0 / imageMax));
    default: {
        const double clipped = std::clamp(v, 0.0, imageMax);
        return static_cast<std::uint16_t>(std::trunc(clipped * floatTop / imageMax));
    }
    }
}

TEST(ForeignFormat, RunsWrittenByNumpyReadInBothLayoutsAndEveryFormat)
{
    const auto& ref = ForeignReference();
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.raw.size(), 24u);  // (four formats + two larger), two layouts, two byte orders
    for (const RawFixture& f : ref.raw) {
        SCOPED_TRACE(f.name);
        const std::vector<double> values = ReadDoubles(f.name + ".ref");
        const std::size_t n = static_cast<std::size_t>(f.rows) * f.columns;
        ASSERT_EQ(values.size(), n * f.images);
        ForeignFormatReader reader;
        ReaderFailure failure;
        ASSERT_TRUE(reader.Open(f.name + ".raw", LayoutOf(f), failure)) << failure.text;
        EXPECT_EQ(reader.ImageCount(), static_cast<std::uint64_t>(f.images));
        for (int i = 0; i < f.images; ++i) {
            const double* image = values.data() + i * n;
            const double imageMax = *std::max_element(image, image + n);
            for (bool highBit : {false, true}) {
                ForeignFormatOptions o;
                o.setHighBitToZero = highBit;
                ForeignImage out;
                ASSERT_TRUE(reader.ReadImage(i, o, out, failure)) << failure.text;
                ASSERT_EQ(out.image.pixels.size(), n);
                std::vector<std::uint16_t> buffer(n);
                ASSERT_TRUE(reader.ReadImageToBuffer(i, buffer.data(), failure)) << failure.text;
                for (int r = 0; r < f.rows; ++r)
                    for (int c = 0; c < f.columns; ++c) {
                        const double v = image[r * f.columns + c];
                        const std::size_t at = f.timeFastest ? r + c * f.columns : r * f.columns + c;
                        ASSERT_EQ(out.image.pixels[at], Converted(f.format, v, imageMax, highBit, 4096.0))
                            << "image " << i << " row " << r << " column " << c;
                        ASSERT_EQ(buffer[at], Converted(f.format, v, imageMax, true, 65535.0))
                            << "preview of image " << i << " row " << r << " column " << c;
                    }
                if (f.format == 3 || f.format == 4) {
                    EXPECT_TRUE(out.rangeFromImage);
                    const double lo = *std::min_element(image, image + n);
                    EXPECT_EQ(f.format == 3 ? double(out.rawMaxInt) : double(out.rawMaxFloat), imageMax);
                    EXPECT_EQ(f.format == 3 ? double(out.rawMinInt) : double(out.rawMinFloat), lo);
                }
            }
        }
        if (f.format <= 2) {
            // The whole run at once gives the same images.
            std::vector<std::uint16_t> run;
            ASSERT_TRUE(reader.ReadRun(0, f.images, true, false, run, failure)) << failure.text;
            ASSERT_EQ(run.size(), n * f.images);
            for (int i = 0; i < f.images; ++i) {
                ForeignFormatOptions o;
                ForeignImage out;
                ASSERT_TRUE(reader.ReadImage(i, o, out, failure));
                ASSERT_TRUE(std::equal(out.image.pixels.begin(), out.image.pixels.end(), run.begin() + i * n))
                    << "image " << i;
            }
            // A part of it (few images of a time-fastest file are read pixel by pixel).
            ASSERT_TRUE(reader.ReadRun(3, 1, true, false, run, failure)) << failure.text;
            ForeignImage three;
            ASSERT_TRUE(reader.ReadImage(3, {}, three, failure));
            EXPECT_TRUE(std::equal(run.begin(), run.end(), three.image.pixels.begin()));
        }
    }
}

TEST(ForeignFormat, AnalyzeImagesWrittenByNibabelReadSliceBySlice)
{
    const auto& ref = ForeignReference();
    ASSERT_TRUE(ref.ok) << ref.error;
    for (const AnalyzeFixture& f : ref.analyze) {
        if (f.datatype != 2 && f.datatype != 4)
            continue;  // the 16-bit image of the document takes 8-bit and 16-bit voxels as they are
        SCOPED_TRACE(f.name);
        AnalyzeHeader h;
        std::string error;
        ASSERT_TRUE(ReadAnalyzeHeader(f.name + ".hdr", h, error)) << error;
        const std::vector<double> voxels = ReadDoubles(f.name + ".ref");
        ForeignFormatLayout l;
        l.rows = h.DimY();
        l.columns = h.DimX();
        l.pixelFormat = AnalyzeRawPixelFormat(h.type);
        l.bigEndian = h.bigEndian;
        const std::size_t n = static_cast<std::size_t>(l.rows) * l.columns;
        const int slices = h.DimZ() * static_cast<int>(h.Volumes());
        for (int s = 0; s < slices; ++s)
            for (bool reverse : {false, true}) {
                ForeignFormatOptions o;
                o.setHighBitToZero = false;
                o.reverseAxes = reverse;
                ForeignImage out;
                ReaderFailure failure;
                ASSERT_TRUE(LoadForeignFormat(AnalyzeImagePath(f.name + ".hdr"), l, s, o, out, failure))
                    << failure.text;
                for (std::size_t i = 0; i < n; ++i) {
                    const auto expected = static_cast<std::uint16_t>(static_cast<std::int32_t>(voxels[s * n + i]));
                    ASSERT_EQ(out.image.pixels[reverse ? n - 1 - i : i], expected) << "slice " << s << " voxel " << i;
                }
            }
    }
}

TEST(ForeignFormat, ImageTwoBehindHeaderAndSubHeadersStartsAtByte16532)
{
    ForeignFormatLayout l;
    l.rows = l.columns = 64;
    l.headerSize = 100;
    l.subHeaderSize = 16;
    l.pixelFormat = 2;
    EXPECT_EQ(ForeignImageOffset(l, 2), 16532u);

    // And its first value is read from there.
    TempFolder dir;
    std::string bytes(16532 + 64 * 64 * 2, '\0');
    bytes[16532] = 0x34;
    bytes[16533] = 0x12;
    bytes[16531] = 0x7f;  // the byte before belongs to the sub-header
    WriteBytes(dir.File("r.raw"), bytes);
    ForeignImage out;
    ReaderFailure failure;
    ASSERT_TRUE(LoadForeignFormat(dir.File("r.raw"), l, 2, {}, out, failure)) << failure.text;
    EXPECT_EQ(out.image.pixels[0], 0x1234);
}

// A file of one 8 x 8 image of the given raw bytes (values of B bytes).
std::string OneImage(const std::vector<std::uint32_t>& values, int B, bool big)
{
    std::string b;
    for (std::uint32_t v : values)
        for (int k = 0; k < B; ++k) {
            const int shift = big ? 8 * (B - 1 - k) : 8 * k;
            b += static_cast<char>((v >> shift) & 0xff);
        }
    return b;
}

std::uint32_t FloatBits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST(ForeignFormat, ValueConversionsOfTheDocumentReader)
{
    TempFolder dir;
    ForeignFormatLayout l;
    l.rows = l.columns = 8;
    ReaderFailure failure;
    {
        SCOPED_TRACE("16-bit value 0x8001");
        std::vector<std::uint32_t> v(64, 5);
        v[9] = 0x8001;
        WriteBytes(dir.File("a.raw"), OneImage(v, 2, true));
        l.pixelFormat = 2;
        l.bigEndian = true;
        for (bool highBit : {true, false}) {
            ForeignFormatOptions o;
            o.setHighBitToZero = highBit;
            ForeignImage out;
            ASSERT_TRUE(LoadForeignFormat(dir.File("a.raw"), l, 0, o, out, failure)) << failure.text;
            EXPECT_EQ(out.image.pixels[9], highBit ? 0 : 32769);
        }
    }
    {
        SCOPED_TRACE("floats with a kept maximum of 2.0");
        std::vector<std::uint32_t> v(64, FloatBits(0.5f));
        v[0] = FloatBits(1.0f);
        v[1] = FloatBits(-3.0f);
        v[2] = FloatBits(2.5f);
        v[3] = FloatBits(std::nanf(""));
        WriteBytes(dir.File("f.raw"), OneImage(v, 4, false));
        l.pixelFormat = 4;
        l.bigEndian = false;
        ForeignFormatOptions o;
        o.rawMaxPerImage = false;
        o.rawMaxFloat = 2.0f;
        ForeignImage out;
        ASSERT_TRUE(LoadForeignFormat(dir.File("f.raw"), l, 0, o, out, failure)) << failure.text;
        EXPECT_EQ(out.image.pixels[0], 2048);
        EXPECT_EQ(out.image.pixels[1], 0);
        EXPECT_EQ(out.image.pixels[2], 4096);
        EXPECT_EQ(out.image.pixels[3], 0);
        EXPECT_EQ(out.image.pixels[4], 1024);
        EXPECT_FALSE(out.rangeFromImage);
        EXPECT_EQ(out.image.statistics.minimum, 0);  // the converted values
        EXPECT_EQ(out.image.statistics.maximum, 4096);
        o.rawMaxFloat = 0.0f;  // no usable maximum: zeros, not a division by zero
        ASSERT_TRUE(LoadForeignFormat(dir.File("f.raw"), l, 0, o, out, failure));
        EXPECT_EQ(out.image.statistics.maximum, 0);
    }
    {
        SCOPED_TRACE("32-bit integers with a kept maximum of 1000");
        std::vector<std::uint32_t> v(64, 10);
        v[0] = 500;
        v[1] = 1000;
        v[2] = 4000000;  // above the kept maximum
        WriteBytes(dir.File("i.raw"), OneImage(v, 4, true));
        l.pixelFormat = 3;
        l.bigEndian = true;
        ForeignFormatOptions o;
        o.rawMaxPerImage = false;
        o.rawMaxInt = 1000;
        ForeignImage out;
        ASSERT_TRUE(LoadForeignFormat(dir.File("i.raw"), l, 0, o, out, failure)) << failure.text;
        EXPECT_EQ(out.image.pixels[0], 32767);
        EXPECT_EQ(out.image.pixels[1], 65535);
        EXPECT_EQ(out.image.pixels[2], 65535);
        EXPECT_EQ(out.image.pixels[3], 655);
        o.rawMaxInt = 0;
        ASSERT_TRUE(LoadForeignFormat(dir.File("i.raw"), l, 0, o, out, failure));
        EXPECT_EQ(out.image.pixels[1], 0);
        o.rawMaxPerImage = true;
        ASSERT_TRUE(LoadForeignFormat(dir.File("i.raw"), l, 0, o, out, failure));
        EXPECT_EQ(out.rawMaxInt, 4000000u);
        EXPECT_EQ(out.rawMinInt, 10u);
        EXPECT_EQ(out.image.pixels[2], 65535);
    }
}

TEST(ForeignFormat, AnImageWithNothingAboveTheThresholdHasMeanZeroAndSdOne)
{
    TempFolder dir;
    WriteBytes(dir.File("d.raw"), std::string(8 * 8, '\x03'));
    ForeignFormatLayout l;
    l.rows = l.columns = 8;
    l.pixelFormat = 1;
    ForeignImage out;
    ReaderFailure failure;
    ASSERT_TRUE(LoadForeignFormat(dir.File("d.raw"), l, 0, {}, out, failure)) << failure.text;
    EXPECT_EQ(out.image.statistics.mean, 0.0);
    EXPECT_EQ(out.image.statistics.sd, 1.0);
    EXPECT_EQ(out.image.statistics.minimum, 3);
    EXPECT_EQ(out.image.statistics.maximum, 3);
}

TEST(ForeignFormat, AnalyzeWithAdjustedAxesPutsTheFirstValueLast)
{
    TempFolder dir;
    std::string bytes;
    for (int i = 0; i < 6 * 4; ++i) {
        bytes += static_cast<char>(i + 1);
        bytes += '\0';
    }
    WriteBytes(dir.File("a.img"), bytes);
    ForeignFormatLayout l;
    l.rows = 6;
    l.columns = 4;
    ForeignFormatOptions o;
    o.reverseAxes = true;
    ForeignImage out;
    ReaderFailure failure;
    ASSERT_TRUE(LoadForeignFormat(dir.File("a.img"), l, 0, o, out, failure)) << failure.text;
    EXPECT_EQ(out.image.pixels.back(), 1);
    EXPECT_EQ(out.image.pixels.front(), 24);
    // The preview twin knows no reversal.
    std::vector<std::uint16_t> buffer(24);
    ASSERT_TRUE(LoadForeignFormatToBuffer(buffer.data(), dir.File("a.img"), l, 0, failure));
    EXPECT_EQ(buffer.front(), 1);
}

TEST(ForeignFormat, A512ImageIsHalvedAfterItsStatistics)
{
    TempFolder dir;
    std::string bytes(512 * 512 * 2, '\0');
    bytes[2 * (1 * 512 + 1)] = static_cast<char>(0xee);  // odd row: dropped by the halving
    bytes[2 * (2 * 512 + 2)] = 0x11;
    WriteBytes(dir.File("h.raw"), bytes);
    ForeignFormatLayout l;
    l.rows = l.columns = 512;
    ForeignImage out;
    ReaderFailure failure;
    ASSERT_TRUE(LoadForeignFormat(dir.File("h.raw"), l, 0, {}, out, failure)) << failure.text;
    EXPECT_EQ(out.image.rows, 256);
    EXPECT_EQ(out.image.columns, 256);
    EXPECT_EQ(out.image.statistics.maximum, 0xee);
    EXPECT_EQ(out.image.pixels[1 * 256 + 1], 0x11);
    std::vector<std::uint16_t> buffer(512 * 512);
    ASSERT_TRUE(LoadForeignFormatToBuffer(buffer.data(), dir.File("h.raw"), l, 0, failure));
    EXPECT_EQ(buffer[513], 0xee) << "the preview is not halved";
    // A halved image never goes to a place given for the pixels.
    std::vector<std::uint16_t> target(4, 0x7777);
    ForeignFormatOptions o;
    o.pixelsInto = target.data();
    ForeignImage placed;
    ASSERT_TRUE(LoadForeignFormat(dir.File("h.raw"), l, 0, o, placed, failure)) << failure.text;
    EXPECT_EQ(placed.image.pixels, out.image.pixels);
    EXPECT_EQ(target, std::vector<std::uint16_t>(4, 0x7777));
}

TEST(ForeignFormat, GEHeaderGivesTheSliceGeometry)
{
    TempFolder dir;
    GEValues v;
    const std::string path = dir.File("I.001");
    WriteBytes(path, GEHeader(v, 7904) + std::string(8 * 8 * 2, '\x01'));
    ForeignFormatLayout l;
    l.rows = l.columns = 8;
    l.headerSize = 7904;
    l.bigEndian = true;
    ForeignFormatOptions o;
    o.readGEHeader = true;
    ForeignImage out;
    ReaderFailure failure;
    ASSERT_TRUE(LoadForeignFormat(path, l, 0, o, out, failure)) << failure.text;
    ASSERT_TRUE(out.geometryRead);
    const ScannerSliceGeometry& g = out.geometry;
    EXPECT_EQ(g.sliceThickness, 4.0);
    EXPECT_EQ(g.fovColumns, 240.0f);
    EXPECT_EQ(g.fovRows, 200.0f);
    EXPECT_EQ(g.inplaneResolutionX, 0.9375f);
    EXPECT_EQ(g.inplaneResolutionY, 0.78125f);
    EXPECT_EQ(g.sliceGap, 1.5);
    EXPECT_EQ(g.planeCode, 'A');
    EXPECT_EQ(g.centre, (std::array<double, 3>{10.0, -20.0, -30.0}));
    EXPECT_EQ(g.normal, (std::array<double, 3>{0.0, 0.0, -1.0}));
    EXPECT_EQ(g.rowDirection, (std::array<double, 3>{1.0, 0.0, 0.0}));
    // (bottom right - top right) with S negated: (0, -200, -10) / |.|
    const double len = std::sqrt(200.0 * 200.0 + 10.0 * 10.0);
    EXPECT_DOUBLE_EQ(g.columnDirection[0], 0.0);
    EXPECT_DOUBLE_EQ(g.columnDirection[1], -200.0 / len);
    EXPECT_DOUBLE_EQ(g.columnDirection[2], -10.0 / len);
    EXPECT_EQ(out.image.pixels[0], 0x0101);

    o.readGEHeader = false;
    ASSERT_TRUE(LoadForeignFormat(path, l, 0, o, out, failure));
    EXPECT_FALSE(out.geometryRead);
}

TEST(ForeignFormat, BadLayoutsAndShortFilesGiveMessages)
{
    TempFolder dir;
    const std::string good = dir.File("good.raw");
    WriteBytes(good, std::string(100 + 3 * 8 * 8 * 2, '\x02'));  // 100-byte header, three 8 x 8 images
    const std::string empty = dir.File("empty.raw");
    WriteBytes(empty, "");
    const std::string geFar = dir.File("far.ge");
    WriteBytes(geFar, GEHeader(GEValues{}, 7904).substr(0, 2000).replace(148, 4, std::string("\x40\0\0\0", 4)) +
                          std::string(128, '\0'));
    const std::string geShort = dir.File("short.ge");
    WriteBytes(geShort, std::string(100, '\0'));

    ForeignFormatLayout base;
    base.rows = base.columns = 8;
    base.headerSize = 100;
    struct Case {
        const char* what;
        std::string path;
        ForeignFormatLayout layout;
        int index;
        bool ge;
        const char* message;
    };
    auto with = [&](auto change) {
        ForeignFormatLayout l = base;
        change(l);
        return l;
    };
    const Case cases[] = {
        {"missing file", dir.File("none.raw"), base, 0, false, "not found !"},
        {"a folder", dir.Path(), base, 0, false, "can not be read: it is a folder, not a file."},
        {"zero rows", good, with([](auto& l) { l.rows = 0; }), 0, false, "0 rows"},
        {"zero columns", good, with([](auto& l) { l.columns = 0; }), 0, false, "0 columns"},
        {"negative rows", good, with([](auto& l) { l.rows = -8; }), 0, false, "-8 rows"},
        {"pixel format 0", good, with([](auto& l) { l.pixelFormat = 0; }), 0, false, "pixel format 0"},
        {"pixel format 5", good, with([](auto& l) { l.pixelFormat = 5; }), 0, false, "pixel format 5"},
        {"too many pixels", good, with([](auto& l) { l.rows = l.columns = 65536; }), 0, false, "too large"},
        {"negative index", good, base, -1, false, "image index -1"},
        {"image beyond the file", good, base, 4, false, "Unable to position file pointer in proecedure LoadForeignFormat"},
        {"image cut by the end", good, base, 3, false, "Reading past the end of file!"},
        {"empty file", empty, base, 0, false, "Unable to position file pointer"},
        {"header larger than the file", good, with([](auto& l) { l.headerSize = 1u << 20; }), 0, false,
         "Unable to position file pointer"},
        {"huge sub-header", good, with([](auto& l) { l.subHeaderSize = ~std::uint64_t(0) / 2; }), 0, false,
         "Unable to position file pointer"},
        {"time points below 0", good, with([](auto& l) { l.timePoints = -2; }), 0, false, "time points -2"},
        {"time-fastest image not square", good, with([](auto& l) {
             l.timePoints = 2;
             l.rows = 4;
         }),
         0, false, "must be square"},
        {"index beyond the time points", good, with([](auto& l) { l.timePoints = 2; }), 2, false,
         "holds 2 time points"},
        {"time-fastest values beyond the file", good, with([](auto& l) { l.timePoints = 5000; }), 0, false,
         "Reading past the end of file!"},
        {"GE header beyond the file", geFar, with([](auto& l) { l.headerSize = 0; }), 0, true,
         "does not lie inside the file"},
        {"GE file without its header offset", geShort, with([](auto& l) { l.headerSize = 0; l.rows = l.columns = 2; }),
         0, true, "byte 148"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForeignFormatOptions o;
        o.readGEHeader = c.ge;
        ForeignImage out;
        out.image.rows = 77;
        ReaderFailure failure;
        EXPECT_FALSE(LoadForeignFormat(c.path, c.layout, c.index, o, out, failure));
        EXPECT_NE(failure.text.find("ERROR:"), std::string::npos) << failure.text;
        EXPECT_NE(failure.text.find(c.message), std::string::npos) << failure.text;
        EXPECT_NE(failure.text.find(c.path), std::string::npos) << failure.text;
        EXPECT_EQ(out.image.rows, 77) << "the output is left alone";
        if (!c.ge && c.layout.rows == 8 && c.layout.columns == 8) {
            std::vector<std::uint16_t> buffer(64);
            ReaderFailure twin;
            EXPECT_FALSE(LoadForeignFormatToBuffer(buffer.data(), c.path, c.layout, c.index, twin));
            EXPECT_EQ(twin.text, failure.text);
        }
    }
    // Whole runs check their last image too.
    ForeignFormatReader reader;
    ReaderFailure failure;
    ASSERT_TRUE(reader.Open(good, base, failure));
    std::vector<std::uint16_t> run;
    EXPECT_FALSE(reader.ReadRun(1, 3, true, false, run, failure));
    EXPECT_NE(failure.text.find("Reading past the end of file!"), std::string::npos) << failure.text;
    EXPECT_FALSE(reader.ReadRun(0, 0, true, false, run, failure));
    // The last image of a run of large counts is counted in 64 bits (it
    // overflowed int and was reported as an image below 0).
    EXPECT_FALSE(reader.ReadRun(std::numeric_limits<int>::max() - 1, 5, true, false, run, failure));
    EXPECT_NE(failure.text.find("2147483650"), std::string::npos) << failure.text;
    EXPECT_TRUE(reader.ReadRun(0, 3, true, false, run, failure)) << failure.text;
}

TEST(ForeignFormat, PreviewOfAHugeDescriptionLooksAtTheFileFirst)
{
    // Why: "Try reading" of a description of 65535 x 65535 (or 16000 x 16000)
    // pixels took the image's 8.6 GB (512 MB) before it looked at the 256-byte
    // test file. The image lies beyond the file: a message, nothing allocated.
    TempFolder dir;
    WriteBytes(dir.File("test.raw"), std::string(256, '\x11'));
    for (const int side : {65535, 16000}) {
        RegisterFileFormatValues v;
        v.m_nRows = v.m_nColumns = side;
        v.m_nPixelFormat = 1;
        v.m_strTestFile = dir.File("test.raw");
        std::vector<std::uint8_t> preview;
        std::string message;
        EXPECT_FALSE(v.TryReading(0, preview, message)) << side;
        EXPECT_EQ(message.rfind("ERROR:", 0), 0u) << side << ": " << message;
        EXPECT_TRUE(preview.empty());
    }
    // A DICOM description reads nothing and shows a blank preview.
    RegisterFileFormatValues dicom;
    dicom.m_nRows = dicom.m_nColumns = 65535;
    dicom.m_bDicom = 1;
    dicom.m_strTestFile = dir.File("test.raw");
    std::vector<std::uint8_t> preview;
    std::string message;
    ASSERT_TRUE(dicom.TryReading(0, preview, message)) << message;
    EXPECT_EQ(preview, std::vector<std::uint8_t>(256 * 256, 0));
}

// A time-fastest run read image by image in any order, through windows of
// time points smaller than the run, with values far apart or close together,
// and a file cut inside its last pixel's values.
TEST(ForeignFormat, TimeFastestImagesComeRightThroughEveryWindow)
{
    TempFolder dir;
    const int side = 4, n = side * side;
    struct Case {
        const char* what;
        int timePoints;
        std::uint64_t window;  // bytes
        int cut;               // values missing at the end of the file
    };
    const Case cases[] = {
        {"whole run in the window", 10, 1u << 20, 0},
        {"windows of three images", 10, 3 * 2 * n, 0},
        {"one image per window", 10, 1, 0},
        {"values far apart, windows of four", 3000, 4 * 2 * n, 0},
        {"file cut in the last pixel", 10, 1u << 20, 2},
        {"file cut, windows of three", 10, 3 * 2 * n, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int T = c.timePoints;
        const auto value = [](int p, int t) { return static_cast<unsigned>((p * 7919 + t * 31) % 30000); };
        std::string bytes(8, 'h');  // a header
        for (int p = 0; p < n; ++p)
            for (int t = 0; t < T; ++t) PutU16(bytes, value(p, t));
        bytes.resize(bytes.size() - 2 * static_cast<std::size_t>(c.cut));
        const std::string path = dir.File(std::string("tf") + std::to_string(&c - cases) + ".raw");
        WriteBytes(path, bytes);
        ForeignFormatLayout l;
        l.rows = l.columns = side;
        l.headerSize = 8;
        l.timePoints = T;
        ForeignFormatReader reader;
        reader.LimitWindow(c.window);
        ReaderFailure failure;
        ASSERT_TRUE(reader.Open(path, l, failure)) << failure.text;
        const int readable = T - c.cut;
        for (int t : {5, 0, 1, 2, T - 1, 3, 3, 9, 4, T - 2, 1, 8}) {
            ForeignImage out;
            std::vector<std::uint16_t> preview(n);
            if (t >= readable) {
                EXPECT_FALSE(reader.ReadImage(t, {}, out, failure)) << "image " << t;
                EXPECT_NE(failure.text.find("Reading past the end of file!"), std::string::npos) << failure.text;
                continue;
            }
            ASSERT_TRUE(reader.ReadImage(t, {}, out, failure)) << "image " << t << ": " << failure.text;
            ASSERT_TRUE(reader.ReadImageToBuffer(t, preview.data(), failure)) << failure.text;
            for (int r = 0; r < side; ++r)
                for (int col = 0; col < side; ++col) {
                    const unsigned expected = value(r * side + col, t);
                    ASSERT_EQ(out.image.pixels[static_cast<std::size_t>(r + col * side)], expected)
                        << "image " << t << " row " << r << " column " << col;
                    ASSERT_EQ(preview[static_cast<std::size_t>(r + col * side)], expected);
                }
        }
    }
}

TEST(ForeignFormat, AReusedImageReadsAsAFreshOne)
{
    // Why: a series hands the reader the image of the previous read, whose
    // buffer is filled again; whatever it held (another size, other values),
    // the image must be the one a fresh read gives, in every placement.
    TempFolder dir;
    const int rows = 6, columns = 5, images = 4, n = rows * columns;
    std::string bytes;
    for (int i = 0; i < images * n; ++i)
        PutU16(bytes, static_cast<unsigned>((i * 7919) % 40000));
    WriteBytes(dir.File("s.raw"), bytes);
    struct Case {
        const char* what;
        int format;
        bool big, reverse, highBit;
        int timePoints;
    };
    const Case cases[] = {
        {"16-bit", 2, false, false, false, 0},
        {"16-bit, high bit to zero", 2, false, false, true, 0},
        {"16-bit big-endian", 2, true, false, false, 0},
        {"16-bit reversed", 2, false, true, false, 0},
        {"8-bit", 1, false, false, false, 0},
        {"time fastest", 2, false, false, false, images},
        {"32-bit integers reversed", 3, true, true, false, 0},
        {"32-bit floats", 4, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForeignFormatLayout l;
        l.rows = c.format == 1 ? 2 * rows : c.format > 2 ? rows / 2 : (c.timePoints > 0 ? columns : rows);  // time fastest: square
        l.columns = columns;
        l.pixelFormat = c.format;
        l.bigEndian = c.big;
        l.timePoints = c.timePoints;
        ForeignFormatOptions o;
        o.reverseAxes = c.reverse;
        o.setHighBitToZero = c.highBit;
        ForeignFormatReader reader;
        ReaderFailure failure;
        ASSERT_TRUE(reader.Open(dir.File("s.raw"), l, failure)) << failure.text;
        ForeignImage reused;
        reused.image.pixels.assign(3, 0xabcd);  // a buffer of another size
        for (int k : {0, 2, 1, 3, 3}) {
            ForeignImage fresh;
            ASSERT_TRUE(reader.ReadImage(k, o, fresh, failure)) << failure.text;
            ASSERT_TRUE(reader.ReadImage(k, o, reused, failure)) << failure.text;
            EXPECT_EQ(reused.image.pixels, fresh.image.pixels) << "image " << k;
            EXPECT_EQ(reused.image.rows, fresh.image.rows);
            EXPECT_EQ(reused.image.statistics.mean, fresh.image.statistics.mean);
            EXPECT_EQ(reused.image.statistics.maximum, fresh.image.statistics.maximum);
            std::fill(reused.image.pixels.begin(), reused.image.pixels.end(), 0x5555);
            // Stored straight into a place of the caller's (a volume's plane):
            // the same values there, nothing beyond them, the same statistics.
            std::vector<std::uint16_t> target(fresh.image.pixels.size() + 1, 0x7777);
            ForeignFormatOptions into = o;
            into.pixelsInto = target.data();
            ForeignImage placed;
            placed.image.pixels.assign(5, 1);
            ASSERT_TRUE(reader.ReadImage(k, into, placed, failure)) << failure.text;
            EXPECT_TRUE(placed.image.pixels.empty());
            EXPECT_TRUE(std::equal(fresh.image.pixels.begin(), fresh.image.pixels.end(), target.begin())) << "image " << k;
            EXPECT_EQ(target.back(), 0x7777);
            EXPECT_EQ(placed.image.rows, fresh.image.rows);
            EXPECT_EQ(placed.image.statistics.mean, fresh.image.statistics.mean);
            EXPECT_EQ(placed.image.statistics.maximum, fresh.image.statistics.maximum);
        }
    }
}

}  // namespace

// Whole time-fastest runs are turned into images in register blocks (8 x 8,
// or 16 x 8 with AVX2) with the sizes that fill no block done value by value;
// sides in eights go tile by tile, in whole image lines where the images lie
// on 16 bytes. Every path this processor has must give what the layout says,
// byte for byte, on sizes that are not multiples of the blocks: one pixel,
// one time point, many time points, a header, both byte orders, 8-bit values,
// the top bit kept or cleared, parts of a run, a run read in several pieces
// of rows, and images placed at every offset from a 64-byte line (and off
// 16 bytes).
TEST(ForeignFormat, TimeFastestRunsTurnLikeTheLayoutOnOddSizes)
{
    struct Case {
        int side, timePoints, bytesPerValue, header;
        bool big;
    };
    const Case cases[] = {
        {1, 1, 2, 0, false},    {1, 1000, 2, 0, false}, {1, 9, 2, 3, true},    {7, 7, 2, 0, false},
        {8, 8, 2, 0, true},     {9, 17, 2, 5, false},   {15, 23, 2, 0, true},  {16, 8, 2, 0, false},
        {16, 64, 2, 0, true},   {17, 16, 2, 1, false},  {24, 31, 2, 0, false}, {33, 40, 2, 7, true},
        {64, 200, 2, 0, false}, {5, 300, 1, 2, false},  {16, 24, 1, 0, false}, {40, 203, 2, 3, true},
        {33, 700, 2, 0, false}, {48, 100, 1, 1, false}, {64, 700, 2, 6, true},   {32, 33, 2, 0, false},
    };
    struct Part {
        int first, count;
    };
    struct Path {
        ForeignTurnPath path;
        const char* name;
    };
    const Path paths[] = {{ForeignTurnPath::Plain, "value by value"},
                          {ForeignTurnPath::SSE2, "8 x 8 blocks"},
                          {ForeignTurnPath::AVX2, "16 x 8 blocks"}};
    TempFolder folder;
    std::uint32_t seed = 12345;
    for (const Case& k : cases) {
        const std::size_t n = static_cast<std::size_t>(k.side) * k.side;
        const std::size_t T = static_cast<std::size_t>(k.timePoints);
        // Values over the whole 16-bit range, so that the top bit is met.
        std::string bytes(static_cast<std::size_t>(k.header), '\x5a');
        std::vector<std::uint16_t> values(n * T);
        for (std::uint16_t& v : values) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<std::uint16_t>(k.bytesPerValue == 1 ? (seed >> 24) : (seed >> 16));
            if (k.bytesPerValue == 1)
                bytes += static_cast<char>(v);
            else if (k.big) {
                bytes += static_cast<char>(v >> 8);
                bytes += static_cast<char>(v & 0xff);
            } else {
                bytes += static_cast<char>(v & 0xff);
                bytes += static_cast<char>(v >> 8);
            }
        }
        const std::string path = folder.File("run" + std::to_string(&k - cases) + ".raw");
        WriteBytes(path, bytes);
        ForeignFormatLayout layout;
        layout.rows = layout.columns = k.side;
        layout.headerSize = static_cast<std::uint64_t>(k.header);
        layout.pixelFormat = k.bytesPerValue;
        layout.bigEndian = k.big;
        layout.timePoints = k.timePoints;
        // The whole run, its end (read whole too), a few images from the
        // middle (read pixel by pixel), a fifth of them from the first eighth
        // on (pixel by pixel too, in blocks when the run is long) and a
        // single image.
        const Part parts[] = {{0, k.timePoints},
                              {k.timePoints / 3, k.timePoints - k.timePoints / 3},
                              {k.timePoints / 2, std::min(3, k.timePoints - k.timePoints / 2)},
                              {k.timePoints / 8, std::max(1, std::min(k.timePoints / 5, k.timePoints - k.timePoints / 8))},
                              {k.timePoints - 1, 1}};
        for (const Path& p : paths) {
            LimitForeignTurnPath(p.path);
            for (const Part& part : parts)
                for (bool highBit : {false, true}) {
                    SCOPED_TRACE(std::to_string(k.side) + " x " + std::to_string(k.side) + " x " +
                                 std::to_string(k.timePoints) + ", " + std::to_string(k.bytesPerValue) +
                                 " bytes, images " + std::to_string(part.first) + " + " +
                                 std::to_string(part.count) + ", " + p.name + (highBit ? ", top bit cleared" : ""));
                    ForeignFormatReader reader;
                    ReaderFailure failure;
                    ASSERT_TRUE(reader.Open(path, layout, failure)) << failure.text;
                    std::vector<std::uint16_t> run(3, 0xabcd);  // what was there does not matter
                    ASSERT_TRUE(reader.ReadRun(part.first, part.count, highBit, false, run, failure)) << failure.text;
                    ASSERT_EQ(run.size(), n * static_cast<std::size_t>(part.count));
                    std::size_t wrong = 0, firstWrong = run.size();
                    for (int i = 0; i < part.count; ++i)
                        for (int r = 0; r < k.side; ++r)
                            for (int c = 0; c < k.side; ++c) {
                                const std::size_t pixel = static_cast<std::size_t>(r) * k.side + c;
                                std::uint16_t v = values[pixel * T + static_cast<std::size_t>(part.first + i)];
                                if (highBit && k.bytesPerValue == 2 && (v & 0x8000))
                                    v = 0;
                                const std::size_t at = static_cast<std::size_t>(i) * n +
                                                       static_cast<std::size_t>(r) + static_cast<std::size_t>(c) * k.side;
                                if (run[at] != v && wrong++ == 0)
                                    firstWrong = at;
                            }
                    EXPECT_EQ(wrong, 0u) << "first wrong value at " << firstWrong;
                    if (&part != &parts[0] && &part != &parts[3])
                        continue;
                    // The same into a buffer of the caller's, placed 0 to 3 16-byte
                    // steps after a 64-byte line and 2 bytes after one; nothing
                    // around it is written.
                    for (std::size_t offset : {0, 8, 16, 24, 1}) {
                        std::vector<std::uint16_t> buffer(run.size() + 80, 0x5a5a);
                        const std::size_t lead =
                            ((64 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 64) % 64) / 2 + offset;
                        ASSERT_TRUE(reader.ReadRun(part.first, part.count, highBit, false, buffer.data() + lead, failure))
                            << failure.text;
                        EXPECT_TRUE(std::equal(run.begin(), run.end(), buffer.begin() + static_cast<std::ptrdiff_t>(lead)))
                            << "placed " << offset << " values after a line";
                        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(lead),
                                                [](std::uint16_t v) { return v == 0x5a5a; }));
                        EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(lead + run.size()),
                                                buffer.end(), [](std::uint16_t v) { return v == 0x5a5a; }));
                    }
                }
        }
        LimitForeignTurnPath(ForeignTurnPath::AVX2);
    }
#if defined(__SSE2__)
    EXPECT_NE(ForeignTurnPathInUse(), ForeignTurnPath::Plain);
#endif
}

// Runs laid out image after image are decoded from a piece of the file into
// their places: the values as they lie (16 bits in the host's order, every
// bit kept) are read straight there. Each image of a run, at any place of the
// caller's buffer, with either instruction set, must be what ReadImage makes
// of it alone: 8-bit and 16-bit values, both byte orders, headers and
// sub-headers, the top bit kept or cleared, axes reversed, runs longer than
// one piece and images larger than one.
TEST(ForeignFormat, ImageAfterImageRunsDecodeLikeEachImageAlone)
{
    struct Case {
        int rows, columns, bytesPerValue, header, subHeader, images;
        bool big;
    };
    const Case cases[] = {
        {1, 1, 2, 0, 0, 5, true},      {7, 9, 2, 0, 0, 11, false},    {16, 16, 2, 3, 0, 9, true},
        {33, 31, 2, 0, 5, 7, false},   {64, 64, 2, 0, 0, 150, false}, {64, 64, 2, 2, 0, 150, true},
        {13, 40, 1, 2, 0, 6, false},   {20, 24, 1, 0, 3, 4, false},   {600, 601, 2, 1, 3, 3, true},
        {1000, 700, 1, 0, 0, 3, false},
    };
    TempFolder folder;
    std::uint32_t seed = 777;
    for (const Case& k : cases) {
        const std::size_t n = static_cast<std::size_t>(k.rows) * k.columns;
        std::string bytes(static_cast<std::size_t>(k.header), '\x11');
        for (int i = 0; i < k.images; ++i) {
            bytes += std::string(static_cast<std::size_t>(k.subHeader), '\x22');
            for (std::size_t v = 0; v < n * static_cast<std::size_t>(k.bytesPerValue); ++v) {
                seed = seed * 1664525u + 1013904223u;
                bytes += static_cast<char>(seed >> 24);
            }
        }
        const std::string path = folder.File("images" + std::to_string(&k - cases) + ".raw");
        WriteBytes(path, bytes);
        ForeignFormatLayout layout;
        layout.rows = k.rows;
        layout.columns = k.columns;
        layout.headerSize = static_cast<std::uint64_t>(k.header);
        layout.subHeaderSize = static_cast<std::uint64_t>(k.subHeader);
        layout.pixelFormat = k.bytesPerValue;
        layout.bigEndian = k.big;
        ForeignFormatReader reader;
        ReaderFailure failure;
        ASSERT_TRUE(reader.Open(path, layout, failure)) << failure.text;
        for (ForeignTurnPath widest : {ForeignTurnPath::SSE2, ForeignTurnPath::AVX2}) {
            LimitForeignTurnPath(widest);
            for (bool highBit : {false, true})
                for (bool reverse : {false, true})
                    for (int first : {0, 2}) {
                        const int count = k.images - first;
                        for (std::size_t offset : {0, 8, 1, 13}) {
                            SCOPED_TRACE(std::to_string(k.rows) + " x " + std::to_string(k.columns) + ", " +
                                         std::to_string(k.bytesPerValue) + " bytes, images " + std::to_string(first) +
                                         " +" + std::to_string(count) + (highBit ? ", top bit cleared" : "") +
                                         (reverse ? ", reversed" : "") + ", at " + std::to_string(offset));
                            std::vector<std::uint16_t> buffer(n * static_cast<std::size_t>(count) + 64, 0x5a5a);
                            const std::size_t lead =
                                ((64 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 64) % 64) / 2 + offset;
                            ASSERT_TRUE(reader.ReadRun(first, count, highBit, reverse, buffer.data() + lead, failure))
                                << failure.text;
                            ForeignFormatOptions o;
                            o.setHighBitToZero = highBit;
                            o.reverseAxes = reverse;
                            for (int i = 0; i < count; ++i) {
                                ForeignImage alone;
                                ASSERT_TRUE(reader.ReadImage(first + i, o, alone, failure)) << failure.text;
                                ASSERT_TRUE(std::equal(alone.image.pixels.begin(), alone.image.pixels.end(),
                                                       buffer.begin() + static_cast<std::ptrdiff_t>(lead + i * n)))
                                    << "image " << first + i;
                            }
                            EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(lead),
                                                    [](std::uint16_t v) { return v == 0x5a5a; }));
                            EXPECT_TRUE(std::all_of(
                                buffer.begin() + static_cast<std::ptrdiff_t>(lead + n * static_cast<std::size_t>(count)),
                                buffer.end(), [](std::uint16_t v) { return v == 0x5a5a; }));
                        }
                    }
        }
        LimitForeignTurnPath(ForeignTurnPath::AVX2);
    }
    // No buffer: a message.
    ForeignFormatReader reader;
    ReaderFailure failure;
    ForeignFormatLayout layout;
    layout.rows = layout.columns = 7;
    ASSERT_TRUE(reader.Open(folder.File("images1.raw"), layout, failure)) << failure.text;
    EXPECT_FALSE(reader.ReadRun(0, 1, true, false, static_cast<std::uint16_t*>(nullptr), failure));
    EXPECT_NE(failure.text.find("ERROR:"), std::string::npos) << failure.text;
}

// A file cut short after it was opened (its length taken then): reading a run
// stops with a message in every layout and way of reading, nothing is written
// beyond the run's buffer.
TEST(ForeignFormat, RunsOfAFileCutWhileOpenGiveAMessage)
{
    struct Case {
        int side, timePoints, images;
        bool highBit;
        int keptEighths;  // of the file
    };
    // Time fastest read whole (rows apart in memory) or pixel by pixel; image
    // after image read straight or through a piece. A run read whole in
    // pieces of rows (80 + 48) is cut in its second piece.
    const Case cases[] = {{64, 40, 40, true, 4},  {64, 40, 3, true, 4},  {32, 0, 40, false, 4},
                          {32, 0, 40, true, 4},   {128, 200, 200, false, 6}};
    TempFolder folder;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.side) + " x " + std::to_string(k.timePoints) + " time points, " +
                     std::to_string(k.images) + " images");
        const std::size_t n = static_cast<std::size_t>(k.side) * k.side;
        const std::size_t total = k.timePoints > 0 ? static_cast<std::size_t>(k.timePoints) : 40;
        const std::string path = folder.File("cut" + std::to_string(&k - cases) + ".raw");
        WriteBytes(path, std::string(n * total * 2, '\x01'));
        ForeignFormatLayout layout;
        layout.rows = layout.columns = k.side;
        layout.pixelFormat = 2;
        layout.timePoints = k.timePoints;
        ForeignFormatReader reader;
        ReaderFailure failure;
        ASSERT_TRUE(reader.Open(path, layout, failure)) << failure.text;
        std::filesystem::resize_file(path, n * total * 2 * static_cast<std::size_t>(k.keptEighths) / 8);
        std::vector<std::uint16_t> buffer(n * static_cast<std::size_t>(k.images) + 8, 0x5a5a);
        EXPECT_FALSE(reader.ReadRun(0, k.images, k.highBit, false, buffer.data(), failure));
        EXPECT_NE(failure.text.find("Can not read"), std::string::npos) << failure.text;
        EXPECT_TRUE(std::all_of(buffer.end() - 8, buffer.end(), [](std::uint16_t v) { return v == 0x5a5a; }));
    }
}
