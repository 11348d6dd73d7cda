// The DICOM image reader against DCMTK: files made by dump2dcm / img2dcm in
// every encoding the reader takes are read with the pixels dcm2pnm decodes and
// the geometry dcmdump prints.

#include "document/DicomFixtures.h"

#include "document/dicom/DicomFile.h"
#include "document/dicom/DicomWalker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

using namespace dcmtest;

namespace {

// Checks the DICOM image reader from three sides. Generated files go through both the reader and
// the DCMTK tools, and pixels, statistics and geometry are compared. Small data sets built in
// memory, with hand-worked or random pixels, check the threshold, count, mean and SD against a
// plain loop. Literal strings check how numbers are taken from text values. The DCMTK cases first
// prove that the file holds the chosen pixels, and the position checks read the same file twice,
// the second read continuing from the geometry of the first.
std::vector<double> Numbers(const std::string& text)
{
    std::vector<double> v;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\\', start);
        // For the last field end is npos, so the length passed to substr is huge and is cut at the
        // end of the text. Empty text therefore still gives one value, 0, and callers may index
        // [0].
        v.push_back(std::strtod(text.substr(start, end - start).c_str(), nullptr));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return v;
}

class DicomReaderVsDcmtk : public ::testing::TestWithParam<DumpFixture> {};

TEST_P(DicomReaderVsDcmtk, PixelsAndGeometryAsDcmtkReports)
{
    DCMTK_REQUIRE("dump2dcm", "img2dcm", "dcmdump", "dcm2pnm");
    const DumpFixture f = GetParam();
    TempDir dir;
    const int bitsStored = f.bits;
    // The seed depends only on rows and bits (16 bits and 512 rows give 17 * 512 + 16 = 8720), so
    // the encodings of one size and depth are asked for with the same arguments.
    const std::vector<std::uint16_t> chosen = FixturePixels(f.rows, f.columns, bitsStored, 17u * f.rows + f.bits);
    FixtureGeometry g;
    std::string error;
    const std::string path = MakeDumpFixture(dir, f, chosen, g, error);
    ASSERT_FALSE(path.empty()) << error;

    int width = 0, height = 0;
    const auto ref = Dcm2pnmPixels(FindTool("dcm2pnm"), path, bitsStored, width, height);
    ASSERT_TRUE(ref.has_value()) << "dcm2pnm could not decode " << path;
    ASSERT_EQ(width, f.columns);
    ASSERT_EQ(height, f.rows);
    // The file holds what the test chose (so the comparison below means something).
    ASSERT_EQ(std::vector<int>(chosen.begin(), chosen.end()), *ref);
    const auto dump = DcmdumpValues(FindTool("dcmdump"), path);

    DicomReadOptions options;
    // Slot 1 stores the position as the file gives it and leaves bPosValid at 0; the read with
    // slot 2 further down completes the pair.
    options.nPosSlot = 1;
    DicomSeriesGeometry geometry;
    DicomImageData image;
    DicomMessage message;
    ASSERT_TRUE(ReadDicomImage(path, options, geometry, image, message)) << message.text;
    EXPECT_TRUE(message.Empty());
    EXPECT_EQ(image.nRows, f.rows);
    EXPECT_EQ(image.nColumns, f.columns);
    EXPECT_EQ(image.nBitsAllocated, f.bits);
    EXPECT_EQ(image.bMetaHeader, f.meta);
    EXPECT_EQ(image.bBigEndian, std::string(f.syntax) == "+tb");

    // Pixels: a 512 x 512 image is halved by taking every second value of every second row.
    const bool halved = f.rows == 512 && f.columns == 512;
    // Only the exact 512 x 512 size is halved; other sizes keep a step of 1, so the same loop
    // serves both.
    const int dimY = halved ? 256 : f.rows, dimX = halved ? 256 : f.columns, step = halved ? 2 : 1;
    ASSERT_EQ(image.nDimY, dimY);
    ASSERT_EQ(image.nDimX, dimX);
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(dimY) * dimX);
    // Mismatches are counted rather than expected one by one, so a wrong decode gives one failure
    // and not thousands. In a halved image, output pixel y = 1, x = 3 must equal reference index 2
    // * 512 + 6 = 1030.
    int mismatches = 0;
    for (int y = 0; y < dimY; ++y)
        for (int x = 0; x < dimX; ++x)
            if (image.pixels[static_cast<std::size_t>(y) * dimX + x] !=
                (*ref)[static_cast<std::size_t>(step * y) * f.columns + step * x])
                ++mismatches;
    EXPECT_EQ(mismatches, 0);

    // Statistics over every value of the file (all 262,144 of a 512 x 512 image).
    int lo = 65535, hi = 0;
    double sum = 0, sumSq = 0;
    std::int64_t counted = 0;
    for (int v : *ref) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        // Minimum and maximum take in all values, but the mean and SD only those strictly above
        // the threshold. The sums run over the full reference, not the halved pixels.
        if (v > options.nFuncThreshold) {
            sum += v;
            sumSq += double(v) * v;
            ++counted;
        }
    }
    EXPECT_EQ(image.nImageMin, lo);
    EXPECT_EQ(image.nImageMax, hi);
    // Must hold before the divisions below; a file with nothing above the threshold would give 0 /
    // 0.
    ASSERT_GT(counted, 0);
    EXPECT_EQ(image.nCounted, counted);
    const double mean = sum / double(counted);
    // The stored mean already carries the brightness scale, 1.3 with these options, while the SD
    // below is unscaled. The tolerance is relative to the mean.
    EXPECT_NEAR(image.dImageMean, mean * 1.3f, 1e-6 * mean);
    // Population SD from the two running sums: the mean of the squares less the square of the
    // mean.
    EXPECT_NEAR(image.dImageSD, std::sqrt(sumSq / double(counted) - mean * mean), 1e-6 * mean);

    // Geometry as dcmdump prints it.
    const std::vector<double> spacing = Numbers(dump.at("(0028,0030)"));
    ASSERT_EQ(spacing.size(), 2u);
    EXPECT_FLOAT_EQ(geometry.fInplaneResolutionY, static_cast<float>(spacing[0]));
    EXPECT_FLOAT_EQ(geometry.fInplaneResolutionX, static_cast<float>(spacing[1]));
    // The field of view is rounded to a whole number by adding a half and truncating: 70 rows at
    // 0.9375 make 65.625, stored as 66. It uses the rows and columns of the file, not the halved
    // size.
    EXPECT_FLOAT_EQ(geometry.fPosFoVRows, std::trunc(float(f.rows) * float(spacing[0]) + 0.5f));
    EXPECT_FLOAT_EQ(geometry.fPosFoVCols, std::trunc(float(f.columns) * float(spacing[1]) + 0.5f));
    const double thickness = Numbers(dump.at("(0018,0050)"))[0];
    EXPECT_FLOAT_EQ(geometry.fSliceThickness, static_cast<float>(thickness));
    EXPECT_DOUBLE_EQ(geometry.dPosSliceThickness, thickness);
    // The gap is the slice-to-slice distance less the thickness, both turned to float before
    // subtracting. The lookup with at() throws when the tag is not in the dump, so it is made only
    // for files not made by img2dcm.
    if (!f.img2dcm) {
        EXPECT_FLOAT_EQ(geometry.fSliceGap, float(Numbers(dump.at("(0018,0088)"))[0]) - float(thickness));
    }
    const std::vector<double> position = Numbers(dump.at("(0020,0032)"));
    const std::vector<double> orientation = Numbers(dump.at("(0020,0037)"));
    ASSERT_EQ(position.size(), 3u);
    ASSERT_EQ(orientation.size(), 6u);
    // The six orientation values are two direction vectors: the first three run along a row, the
    // last three down a column.
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(geometry.dPosFirstSlice[i], position[i]);
        EXPECT_DOUBLE_EQ(geometry.dPosRowDir[i], orientation[i]);
        EXPECT_DOUBLE_EQ(geometry.dPosColDir[i], orientation[i + 3]);
    }
    EXPECT_EQ(geometry.bPosValid, 0);

    // The same file as the last image of a series: both positions move to the
    // centre of the slice (the image position is the first pixel's centre:
    // half the field of view less half a pixel); a halved image doubles its
    // spacing.
    options.nPosSlot = 2;
    // Starts from the result of the first read, since the slot 2 read also moves the first
    // position stored there. A fresh geometry would have no first position to move.
    DicomSeriesGeometry last = geometry;
    ASSERT_TRUE(ReadDicomImage(path, options, last, image, message)) << message.text;
    EXPECT_EQ(last.bPosValid, 1);
    const double resX = spacing[1] * (halved ? 2 : 1), resY = spacing[0] * (halved ? 2 : 1);
    EXPECT_FLOAT_EQ(last.fInplaneResolutionX, static_cast<float>(resX));
    EXPECT_FLOAT_EQ(last.fInplaneResolutionY, static_cast<float>(resY));
    // Distance between the centres of the first and last pixel, hence dimension less one. A halved
    // 512 image with 0.9375 between rows has 256 rows 1.875 apart: c = 255 * 1.875 = 478.125, and
    // half of that is the shift down the column. The spacing passes through float because the
    // reader stores it so; a plain double could miss the 1e-9 tolerance.
    const double r = (dimX - 1) * double(float(resX)), c = (dimY - 1) * double(float(resY));
    for (int i = 0; i < 3; ++i) {
        const double shift = 0.5 * r * orientation[i] + 0.5 * c * orientation[i + 3];
        EXPECT_NEAR(last.dPosLastSlice[i], position[i] + shift, 1e-9);
        // Both reads used the same file, so the first and last positions end at the same point.
        EXPECT_NEAR(last.dPosFirstSlice[i], position[i] + shift, 1e-9);
    }
}

// The sizes that are not square show a swap of rows and columns. The odd ones test the end of the
// pixel data: 5 x 3 pixels of 12 bits fill 22.5 bytes, and 17 x 33 pixels of 8 bits make 561
// bytes, while DICOM values have even length.
const DumpFixture kFixtures[] = {
    {"ExplicitLittle16_512", "+te", true, 16, 512, 512, "OW"},
    {"ExplicitBig16_512", "+tb", true, 16, 512, 512, "OW"},
    {"ImplicitLittle16_512", "+ti", true, 16, 512, 512, "OW"},
    {"ImplicitNoPreamble16", "+ti", false, 16, 48, 64, "OW"},
    {"ExplicitBigNoPreamble16", "+tb", false, 16, 70, 40, "OW"},
    {"ExplicitLittle12_512", "+te", true, 12, 512, 512, "OW"},
    {"ExplicitBig12_64", "+tb", true, 12, 64, 64, "OW"},
    {"ImplicitLittle12_odd", "+ti", true, 12, 5, 3, "OW"},
    {"ExplicitLittle8_img2dcm_512", "+te", true, 8, 512, 512, "OW", true},
    {"ExplicitBig8_OB_512", "+tb", true, 8, 512, 512, "OB"},
    {"ExplicitLittle8_OB", "+te", true, 8, 40, 30, "OB"},
    {"ImplicitLittle8_odd", "+ti", true, 8, 17, 33, "OW"},
};

// The fixture name becomes the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Encodings, DicomReaderVsDcmtk, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<DumpFixture>& info) { return std::string(info.param.name); });

// A 12-bit packed image of 64 x 64 takes 6,144 bytes of pixel data.
TEST(DicomReader, Packed12BitImageTakes6144Bytes)
{
    DCMTK_REQUIRE("dump2dcm", "dcmdump");
    TempDir dir;
    std::string error;
    const std::string path =
        MakeDumpFixture(dir, {"p12", "+te", true, 12, 64, 64, "OW"}, FixturePixels(64, 64, 12, 5), {}, error);
    ASSERT_FALSE(path.empty()) << error;
    const std::string bytes = ReadFile(path);
    DicomLayout layout;
    ASSERT_EQ(ProbeDicomLayout(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), layout),
              DicomProbe::Ok);
    // The Pixel Data element's value runs to the end of the file.
    EXPECT_EQ(bytes.size() - (layout.nPixelTagOffset + 12), 6144u);
}

// The image position of an image whose position is not wanted (slot 0)
// leaves both stored positions as they were.
TEST(DicomReader, PositionOfSlotZeroIsNotKept)
{
    DCMTK_REQUIRE("dump2dcm");
    TempDir dir;
    std::string error;
    const std::string path =
        MakeDumpFixture(dir, {"s0", "+te", true, 16, 8, 8, "OW"}, FixturePixels(8, 8, 16, 1), {}, error);
    ASSERT_FALSE(path.empty()) << error;
    DicomSeriesGeometry geometry;
    // Marker values in the first position, the last position and the row direction, so that a
    // write to one of these entries shows.
    geometry.dPosFirstSlice[0] = 11;
    geometry.dPosLastSlice[2] = 33;
    geometry.dPosRowDir[1] = 7;
    DicomImageData image;
    DicomMessage message;
    ASSERT_TRUE(ReadDicomImage(path, DicomReadOptions{}, geometry, image, message));
    EXPECT_EQ(geometry.dPosFirstSlice[0], 11);
    EXPECT_EQ(geometry.dPosLastSlice[2], 33);
    EXPECT_EQ(geometry.dPosRowDir[1], 7);
    EXPECT_EQ(geometry.bPosValid, 0);
    // The spacing is kept whatever the slot.
    EXPECT_FLOAT_EQ(geometry.fInplaneResolutionY, 0.9375f);
}

// An icon image in a sequence of undefined length (with its own Rows,
// Columns and Pixel Data) before the image's Pixel Data does not replace the
// image. DCMTK reads the same file as the reference.
TEST(DicomReader, IconImageInsideASequenceIsPassedOver)
{
    DCMTK_REQUIRE("dcmdump", "dcm2pnm");
    const Encoding enc = Encoding::ExplicitLittle;
    const std::vector<std::uint16_t> pixels = FixturePixels(6, 4, 16, 9);
    // Elements are added in ascending tag order, as a DICOM data set requires. The image is 6 x 4
    // with 16 bits and the icon 2 x 2 with 8 bits, so taking any of these values from the icon
    // changes the result.
    DataSetWriter w(enc);
    w.Add(Text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.4"));
    w.Add(Text(0x0008, 0x0018, "UI", "1.2.3.4"));
    w.Add(US(0x0028, 0x0002, 1, enc));
    w.Add(Text(0x0028, 0x0004, "CS", "MONOCHROME2"));
    w.Add(US(0x0028, 0x0010, 6, enc));
    w.Add(US(0x0028, 0x0011, 4, enc));
    w.Add(US(0x0028, 0x0100, 16, enc));
    w.Add(US(0x0028, 0x0101, 16, enc));
    w.Add(US(0x0028, 0x0102, 15, enc));
    w.Add(US(0x0028, 0x0103, 0, enc));
    // With undefined length, neither the sequence nor its item says where it ends. The reader
    // cannot jump over them by a byte count and has to walk the elements inside.
    w.Add({0x0088, 0x0200, "SQ", "", kDicomUndefinedLength});
    w.Add({0xFFFE, 0xE000, "", "", kDicomUndefinedLength});
    w.Add(US(0x0028, 0x0002, 1, enc));
    w.Add(Text(0x0028, 0x0004, "CS", "MONOCHROME2"));
    w.Add(US(0x0028, 0x0010, 2, enc));
    w.Add(US(0x0028, 0x0011, 2, enc));
    w.Add(US(0x0028, 0x0100, 8, enc));
    w.Add(US(0x0028, 0x0101, 8, enc));
    w.Add(US(0x0028, 0x0102, 7, enc));
    w.Add(US(0x0028, 0x0103, 0, enc));
    w.Add({0x7FE0, 0x0010, "OB", std::string("\x10\x20\x30\x40", 4), std::nullopt});
    // The item delimiter and then the sequence delimiter close the two open levels; only after
    // both does Pixel Data belong to the image again.
    w.Add({0xFFFE, 0xE00D, "", "", 0u});
    w.Add({0xFFFE, 0xE0DD, "", "", 0u});
    w.Add({0x7FE0, 0x0010, "OW", RawPixels(pixels, 16), std::nullopt});
    TempDir dir;
    const std::string path = dir / "icon.dcm";
    WriteFile(path, w.File(SyntaxOf(enc)));

    // The hand-built file must first pass dcmdump, so a badly formed one stops the test here and
    // is not taken for a reader error.
    ToolResult dumpRun;
    DcmdumpValues(FindTool("dcmdump"), path, &dumpRun);
    ASSERT_TRUE(dumpRun.Clean()) << dumpRun.err;
    int width = 0, height = 0;
    const auto ref = Dcm2pnmPixels(FindTool("dcm2pnm"), path, 16, width, height);
    ASSERT_TRUE(ref.has_value());
    ASSERT_EQ(width, 4);
    ASSERT_EQ(height, 6);

    DicomSeriesGeometry geometry;
    DicomImageData image;
    DicomMessage message;
    ASSERT_TRUE(ReadDicomImage(path, DicomReadOptions{}, geometry, image, message)) << message.text;
    EXPECT_EQ(image.nDimY, 6);
    EXPECT_EQ(image.nDimX, 4);
    EXPECT_EQ(std::vector<int>(image.pixels.begin(), image.pixels.end()), *ref);
}

// ---- Statistics ----------------------------------------------------------------------

struct StatisticsCase {
    const char* name;
    std::vector<std::uint16_t> pixels;  // rows x columns
    int rows, columns;
    bool anatomical, autoThreshold;
    // Pixels strictly above the threshold, not counting the noise sample when the threshold is
    // automatic.
    std::int64_t counted;
    double mean;  // before the brightness scale
    double sd;
    std::uint16_t threshold;
};

class DicomStatistics : public ::testing::TestWithParam<StatisticsCase> {};

// Writes the pixels as a 16-bit implicit little-endian file in memory and reads it.
DicomImageData ReadPixels(const std::vector<std::uint16_t>& pixels, int rows, int columns,
                          const DicomReadOptions& options)
{
    const Encoding enc = Encoding::ImplicitLittle;
    DataSetWriter w(enc);
    // Rows and columns are written as 16-bit values, so neither may exceed 65535.
    w.Add(US(0x0028, 0x0010, static_cast<std::uint16_t>(rows), enc));
    w.Add(US(0x0028, 0x0011, static_cast<std::uint16_t>(columns), enc));
    w.Add(US(0x0028, 0x0100, 16, enc));
    w.Add({0x7FE0, 0x0010, "OW", RawPixels(pixels, 16), std::nullopt});
    DicomSeriesGeometry geometry;
    DicomImageData image;
    DicomMessage message;
    const std::string& b = w.Bytes();
    // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void. After a
    // failure the image is still returned and the caller's checks run on it.
    EXPECT_TRUE(ReadDicomImageBytes(reinterpret_cast<const unsigned char*>(b.data()), b.size(), "stats.dcm", options,
                                    geometry, image, message))
        << message.text;
    return image;
}

TEST_P(DicomStatistics, CountsFromZero)
{
    const StatisticsCase& c = GetParam();
    DicomReadOptions options;
    options.bAnatomical = c.anatomical;
    options.bAutoThresholding = c.autoThreshold;
    // The two scales differ so that using the wrong one shows in the mean. Both are exact in
    // binary, which keeps the strict comparison of the mean valid.
    options.fAnatBrightnessScale = 2.0f;
    options.fFuncBrightnessScale = 1.5f;
    const DicomImageData image = ReadPixels(c.pixels, c.rows, c.columns, options);
    EXPECT_EQ(image.nThreshold, c.threshold);
    EXPECT_EQ(image.nCounted, c.counted);
    EXPECT_DOUBLE_EQ(image.dImageMean, c.mean * (c.anatomical ? 2.0 : 1.5));
    EXPECT_NEAR(image.dImageSD, c.sd, 1e-9);
    EXPECT_EQ(image.nImageMin, *std::min_element(c.pixels.begin(), c.pixels.end()));
    EXPECT_EQ(image.nImageMax, *std::max_element(c.pixels.begin(), c.pixels.end()));
}

std::vector<std::uint16_t> AutoThresholdImage()
{
    // 8 x 8: the first eighth (8 values) is the noise sample 10, 10, 10, 10,
    // 30, 30, 30, 30 (mean 20, SD 10: threshold 70); the rest is 70 or 90.
    std::vector<std::uint16_t> p = {10, 10, 10, 10, 30, 30, 30, 30};
    // The odd indices from 9 to 63 give 28 values of 90. The 28 values of 70 equal the threshold
    // and must not count, which leaves a mean of 90 and an SD of 0.
    for (int i = 8; i < 64; ++i)
        p.push_back(i % 2 ? 90 : 70);
    return p;
}

// In the first case 200, 300 and 400 count: their squares sum to 290000, and 290000 / 3 - 300 *
// 300 = 20000 / 3 is the variance. With nothing above the threshold, mean and SD are expected to
// be 0, not the result of a division by zero.
const StatisticsCase kStatistics[] = {
    // Pixel 0 counts, and the count starts at 0: mean 300, not 900 / 4.
    {"FunctionalThreshold100", {200, 300, 400, 50}, 2, 2, false, false, 3, 300.0, std::sqrt(20000.0 / 3.0), 100},
    {"FirstPixelCounts", {500, 50, 50, 50}, 2, 2, false, false, 1, 500.0, 0.0, 100},
    // Anatomical threshold 10 (strictly above).
    {"AnatomicalThreshold10", {10, 11, 13, 10}, 1, 4, true, false, 2, 12.0, 1.0, 10},
    {"ConstantImage", {700, 700, 700, 700, 700, 700}, 2, 3, false, false, 6, 700.0, 0.0, 100},
    {"NothingAboveThreshold", {1, 2, 3, 4}, 2, 2, false, false, 0, 0.0, 0.0, 100},
    // The noise sample is left out of the mean; 90 only is above 70.
    {"AutoThreshold", AutoThresholdImage(), 8, 8, false, true, 28, 90.0, 0.0, 70},
};

INSTANTIATE_TEST_SUITE_P(Cases, DicomStatistics, ::testing::ValuesIn(kStatistics),
                         [](const ::testing::TestParamInfo<StatisticsCase>& info) { return std::string(info.param.name); });

// Random images of many sizes (not multiples of the vector width, and large
// enough for the blocks of the sums) against a plain count, with and without
// the noise sample.
TEST(DicomStatisticsRandom, MatchAPlainCount)
{
    // The seed is fixed and the generator's sequence is set by the C++ standard, so each run sees
    // the same images.
    std::mt19937 rng(21);
    const std::pair<int, int> sizes[] = {{1, 1}, {3, 5}, {7, 9}, {16, 16}, {33, 17}, {300, 301}, {512, 512}};
    for (const auto& [rows, columns] : sizes) {
        for (bool autoThreshold : {false, true}) {
            std::vector<std::uint16_t> p(static_cast<std::size_t>(rows) * columns);
            // About one value in three is below 200, which puts pixels on both sides of the fixed
            // threshold of 100; the others spread over the full 16-bit range.
            for (std::uint16_t& v : p)
                v = static_cast<std::uint16_t>(rng() % 3 == 0 ? rng() % 200 : rng() % 65536);
            DicomReadOptions options;
            options.bAutoThresholding = autoThreshold;
            const DicomImageData image = ReadPixels(p, rows, columns, options);
            // The noise sample is the first eighth, rounded down. A 1 x 1 image has none and keeps
            // the fixed threshold of 100; a 3 x 5 image has one value, whose SD is 0, so that
            // value itself is the threshold.
            const std::size_t first = autoThreshold ? p.size() / 8 : 0;
            std::uint32_t threshold = 100;
            if (first > 0) {
                long double s = 0, q = 0;
                for (std::size_t i = 0; i < first; ++i) {
                    s += p[i];
                    q += static_cast<long double>(p[i]) * p[i];
                }
                const double mean = double(s / first);
                // Mean plus five SDs, rounded down and capped at the largest 16-bit value. The
                // inner max keeps a variance that rounding made slightly negative out of the
                // square root. At the cap no pixel can be strictly above the threshold, so the
                // count is 0.
                threshold = static_cast<std::uint32_t>(
                    std::min(65535.0, std::floor(mean + 5.0 * std::sqrt(std::max(0.0, double(q / first) - mean * mean)))));
            }
            // The sums are whole numbers: 262,144 squares of 16-bit values stay below 2^50, which
            // a double holds exactly. That is why the sum of squares can be compared so strictly,
            // in whatever order the reader adds.
            long double sum = 0, sumSq = 0;
            std::int64_t counted = 0;
            for (std::size_t i = first; i < p.size(); ++i)
                if (p[i] > threshold) {
                    sum += p[i];
                    sumSq += static_cast<long double>(p[i]) * p[i];
                    ++counted;
                }
            SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(columns) + (autoThreshold ? " auto" : ""));
            EXPECT_EQ(image.nThreshold, threshold);
            EXPECT_EQ(image.nCounted, counted);
            EXPECT_EQ(image.nImageMin, *std::min_element(p.begin(), p.end()));
            EXPECT_EQ(image.nImageMax, *std::max_element(p.begin(), p.end()));
            EXPECT_DOUBLE_EQ(image.dImageSumSq, double(sumSq));
            // A capped threshold or a dark small image may leave nothing counted, and the plain
            // mean would then be 0 / 0.
            if (counted > 0) {
                EXPECT_DOUBLE_EQ(image.dImageMean, double(sum / counted) * 1.3f);
            }
        }
    }
}

// ---- Text values -----------------------------------------------------------------------

TEST(DicomText, NumbersAreReadWithoutTheLocale)
{
    EXPECT_DOUBLE_EQ(DicomTextNumber(" 1.25 "), 1.25);
    EXPECT_DOUBLE_EQ(DicomTextNumber("+3e2"), 300.0);
    // Reading stops at the first character that does not fit the number. Text with no number gives
    // 0, and so does "nan", which strtod would turn into a NaN.
    EXPECT_DOUBLE_EQ(DicomTextNumber("-0.5abc"), -0.5);
    EXPECT_DOUBLE_EQ(DicomTextNumber("abc"), 0.0);
    EXPECT_DOUBLE_EQ(DicomTextNumber(""), 0.0);
    EXPECT_DOUBLE_EQ(DicomTextNumber("nan"), 0.0);
    double v[3];
    EXPECT_EQ(DicomTextNumbers("1\\-2.5\\ 3 ", v, 3), 3);
    EXPECT_DOUBLE_EQ(v[1], -2.5);
    EXPECT_DOUBLE_EQ(v[2], 3.0);
    // The array still holds 1, -2.5 and 3 from the call above. Only one value is found now, yet
    // v[2] must read 0, so entries without a value are cleared and not left as they were.
    EXPECT_EQ(DicomTextNumbers("4", v, 3), 1);
    EXPECT_DOUBLE_EQ(v[0], 4.0);
    EXPECT_DOUBLE_EQ(v[2], 0.0);
    // Leading zeros do not mean octal: 0012 is 12, not 10.
    EXPECT_EQ(DicomTextInteger(" 0012 "), 12);
    EXPECT_EQ(DicomTextInteger("-7"), -7);
    // A value too large for a 32-bit int stops at the largest one instead of wrapping round.
    EXPECT_EQ(DicomTextInteger("99999999999999"), 2147483647);
    EXPECT_EQ(DicomTextInteger("x"), 0);
}

} // namespace
