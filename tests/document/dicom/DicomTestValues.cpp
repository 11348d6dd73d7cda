// How the DICOM readers take a file's stored values: signed pixels (Pixel
// Representation 1) written by pydicom read as pydicom reads them with every
// negative value 0, counted; the sign bit is the top bit of Bits Stored; the
// rescale is reported, not applied; enhanced multi-frame files are refused by
// every reader with their frame count.

#include "document/CoreTestSupport.h"
#include "document/DicomFixtures.h"

#include "document/dicom/DicomFile.h"
#include "document/dicom/DicomMosaic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace dcmtest;

namespace {

std::vector<std::uint16_t> ReadU16(const std::string& path)
{
    const std::string bytes = ReadFile(path);
    std::vector<std::uint16_t> v(bytes.size() / 2);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                          (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return v;
}

// The signed files of the reference script, written once.
class DicomSignedFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        s_ok = coretest::RunReferenceScript("creation_reference.py", {"signed", s_dir->Path()}, s_error);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_ok) << s_error; }

    static TempDir* s_dir;
    static bool s_ok;
    static std::string s_error;
};

TempDir* DicomSignedFiles::s_dir = nullptr;
bool DicomSignedFiles::s_ok = false;
std::string DicomSignedFiles::s_error;

}  // namespace

TEST_F(DicomSignedFiles, NegativeValuesAreZeroAndCountedAsPydicomReadsThem)
{
    // Why: Pixel Representation was never read, so a pixel of -905 was
    // stored as 64631, the brightest value of the run. Each value must be
    // pydicom's with the negative ones 0 (as ANALYZE images read), in every
    // encoding and width, and the count of those must be reported.
    for (const char* name : {"int16-explicit-little", "int16-implicit-little", "int16-explicit-big", "int16-stored12",
                             "int8-explicit-little"}) {
        SCOPED_TRACE(name);
        const std::string base = s_dir->Path() + "/" + name;
        std::ifstream txt(base + ".txt");
        int rows = 0, columns = 0;
        long long negatives = -1;
        txt >> rows >> columns >> negatives;
        ASSERT_TRUE(txt);
        ASSERT_GT(negatives, 0);
        DicomSeriesGeometry geometry;
        DicomImageData image;
        DicomMessage message;
        ASSERT_TRUE(ReadDicomImage(base + ".dcm", DicomReadOptions{}, geometry, image, message)) << message.text;
        EXPECT_EQ(image.nDimY, rows);
        EXPECT_EQ(image.nDimX, columns);
        EXPECT_EQ(image.pixels, ReadU16(base + ".expected"));
        EXPECT_EQ(image.pixels[0], 0) << "the pixel of -905 (-105 in 8 bits)";
        EXPECT_TRUE(image.values.bSigned);
        EXPECT_EQ(image.values.nClipped, negatives);
        EXPECT_EQ(image.nImageMin, 0);
        EXPECT_FALSE(image.values.Rescaled());
    }
}

TEST_F(DicomSignedFiles, RescaleIsReportedAndNotApplied)
{
    // Why: Rescale Slope and Intercept are not applied, and nothing said so;
    // the reader now hands them on for the status line.
    const std::string path = s_dir->Path() + "/func-0001-0001.dcm";
    DicomSeriesGeometry geometry;
    DicomImageData image;
    DicomMessage message;
    ASSERT_TRUE(ReadDicomImage(path, DicomReadOptions{}, geometry, image, message)) << message.text;
    EXPECT_EQ(image.pixels, ReadU16(s_dir->Path() + "/func-0001-0001.expected")) << "the stored values";
    EXPECT_TRUE(image.values.Rescaled());
    EXPECT_DOUBLE_EQ(image.values.dRescaleSlope, 2.0);
    EXPECT_DOUBLE_EQ(image.values.dRescaleIntercept, -1024.0);
}

TEST_F(DicomSignedFiles, EnhancedMultiFrameFilesAreRefusedByEveryReader)
{
    // Why: an enhanced MR image of many frames was read as its first frame
    // and creation went on with no word. pydicom reads the file's 4 frames;
    // each reader refuses it naming the file and the frame count.
    const std::string path = s_dir->Path() + "/frames.dcm";
    std::ifstream txt(s_dir->Path() + "/frames.txt");
    int frames = 0;
    txt >> frames;
    ASSERT_EQ(frames, 4);
    const auto expectRefusal = [&](const std::string& text, const char* reader) {
        EXPECT_NE(text.find("ERROR: File >  " + path + "  <"), std::string::npos) << reader << ": " << text;
        EXPECT_NE(text.find("multi-frame image of 4 frames"), std::string::npos) << reader << ": " << text;
        EXPECT_NE(text.find("exported as single images"), std::string::npos) << reader << ": " << text;
    };
    DicomSeriesGeometry geometry;
    DicomImageData image;
    DicomMessage message;
    EXPECT_FALSE(ReadDicomImage(path, DicomReadOptions{}, geometry, image, message));
    expectRefusal(message.text, "image reader");
    EXPECT_TRUE(image.pixels.empty());

    DicomMosaicTile tile{4, 4, 1, 0, 0};
    ScannerImage tileImage;
    ReaderFailure failure;
    EXPECT_FALSE(LoadDicomMosaicTile(path, tile, DicomReadOptions{}, geometry, tileImage, failure));
    expectRefusal(failure.text, "mosaic reader");

    DicomSizeProbe probe;
    DicomMessage probeMessage;
    EXPECT_FALSE(ProbeDicomSize(path, probe, probeMessage));
    expectRefusal(probeMessage.text, "size probe");
    EXPECT_EQ(probe.rows, 0);
}

TEST(DicomSignedValues, SignBitIsTheTopBitOfBitsStored)
{
    // Why: the sign of a signed value lies in the top bit of Bits Stored
    // (PS3.5 8.1.1), not always in bit 15: a 12-bit value 0x0F00 is -256. A
    // writer that sign-extends gives 0xFFFF for -1; both read as 0. The
    // same values unsigned keep every bit, and a 12-bit packed image signs
    // at bit 11 too. Hand-computed.
    struct Case {
        const char* what;
        int allocated, stored, representation;
        std::vector<std::uint16_t> stored16;  // the values as the file holds them
        std::vector<std::uint16_t> expected;
        long long clipped;
    };
    const Case cases[] = {
        {"signed, 12 of 16 bits", 16, 12, 1, {0x0F00, 0x07FF, 0xFFFF, 0x0123}, {0, 0x07FF, 0, 0x0123}, 2},
        {"signed, 16 of 16 bits", 16, 16, 1, {0x0F00, 0x7FFF, 0xFFFF, 0x8000}, {0x0F00, 0x7FFF, 0, 0}, 2},
        // A signed image without a negative value reads as it did unsigned.
        {"signed, all positive", 16, 12, 1, {0x0000, 0x0001, 0x07FF, 0x0123}, {0x0000, 0x0001, 0x07FF, 0x0123}, 0},
        {"signed, all positive, 16 bits", 16, 16, 1, {0x0000, 0x7FFF, 0x1234, 0x0800}, {0x0000, 0x7FFF, 0x1234, 0x0800},
         0},
        {"unsigned, 12 of 16 bits", 16, 12, 0, {0x0F00, 0x07FF, 0xFFFF, 0x0123}, {0x0F00, 0x07FF, 0xFFFF, 0x0123}, 0},
        {"signed, 12-bit packed", 12, 12, 1, {0x0F00, 0x07FF, 0x0800, 0x0001}, {0, 0x07FF, 0, 1}, 2},
        {"signed, 8 bits", 8, 8, 1, {0x80, 0x7F, 0xFF, 0x01}, {0, 0x7F, 0, 1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Encoding enc = Encoding::ExplicitLittle;
        DataSetWriter w(enc);
        w.Add(Text(0x0008, 0x0060, "CS", "MR"));
        w.Add(US(0x0028, 0x0002, 1, enc));
        w.Add(US(0x0028, 0x0010, 2, enc));
        w.Add(US(0x0028, 0x0011, 2, enc));
        w.Add(US(0x0028, 0x0100, static_cast<std::uint16_t>(c.allocated), enc));
        w.Add(US(0x0028, 0x0101, static_cast<std::uint16_t>(c.stored), enc));
        w.Add(US(0x0028, 0x0102, static_cast<std::uint16_t>(c.stored - 1), enc));
        w.Add(US(0x0028, 0x0103, static_cast<std::uint16_t>(c.representation), enc));
        w.Add({0x7FE0, 0x0010, c.allocated == 8 ? "OB" : "OW", RawPixels(c.stored16, c.allocated), std::nullopt});
        const std::string bytes = w.File(SyntaxOf(enc));
        DicomSeriesGeometry geometry;
        DicomImageData image;
        DicomMessage message;
        ASSERT_TRUE(ReadDicomImageBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                        "/data/signed.dcm", DicomReadOptions{}, geometry, image, message))
            << message.text;
        EXPECT_EQ(image.pixels, c.expected);
        EXPECT_EQ(image.values.nClipped, c.clipped);
        EXPECT_EQ(image.values.bSigned, c.representation == 1);
    }
}

TEST(DicomSignedValues, SignedMosaicTilesAreClippedAndCounted)
{
    // Why: the mosaic reader copies tiles straight from the file; their
    // negative values must be 0 as in single images, tile by tile.
    DCMTK_REQUIRE("dump2dcm");
    TempDir dir;
    std::vector<std::uint16_t> pixels(128 * 128);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint16_t>(i % 3 == 0 ? 0x10000 - 1 - i % 700 : i % 4000);  // every third negative
    std::string error;
    const std::string path = MakeDumpFixture(dir, {"signed_mosaic", "+te", true, 16, 128, 128, "OW"}, pixels,
                                             FixtureGeometry{}, error, {"(0028,0103) US 1"});
    ASSERT_FALSE(path.empty()) << error;
    DicomValueReport values;
    long long expectedClipped = 0;
    for (int s = 0; s < 4; ++s) {
        DicomMosaicTile tile{64, 64, 1, 0, s};
        DicomSeriesGeometry geometry;
        ScannerImage image;
        ReaderFailure failure;
        ASSERT_TRUE(LoadDicomMosaicTile(path, tile, DicomReadOptions{}, geometry, image, failure, &values))
            << failure.text;
        const int r0 = (s / 2) * 64, c0 = (s % 2) * 64;
        for (int r = 0; r < 64; ++r)
            for (int k = 0; k < 64; ++k) {
                const std::uint16_t v = pixels[static_cast<std::size_t>(r0 + r) * 128 + c0 + k];
                const bool negative = v & 0x8000;
                expectedClipped += negative ? 1 : 0;
                ASSERT_EQ(image.pixels[static_cast<std::size_t>(r) * 64 + k], negative ? 0 : v)
                    << "slice " << s << " row " << r << " column " << k;
            }
    }
    EXPECT_TRUE(values.bSigned);
    EXPECT_EQ(values.nClipped, expectedClipped);
    EXPECT_GT(expectedClipped, 0);
}
