// Slice stacks in the document: opening and saving .amr documents, refusing
// damaged stacks, converting a functional project into a stack, flipped copies.

#include "common/FileBytes.h"
#include "document/formats/AMRFile.h"
#include "document/edits/AMRRescale.h"
#include "document/GyroluxDoc.h"
#include "document/formats/STCFile.h"
#include "platform/MessageBox.h"
#include "tests/document/STCTestSupport.h"
#include "platform/DIB.h"

#include "platform/DisplayPalette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>


namespace {

std::vector<uint8_t> Bytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    const std::string bytes = gytest::StreamBytes(in);
    return {bytes.begin(), bytes.end()};
}

std::vector<AMRSlice> AmrStack(int count, int w, int h)
{
    std::vector<AMRSlice> slices;
    for (int k = 0; k < count; ++k) {
        AMRSlice s(w, h);
        for (int i = 0; i < 256; ++i)
            s.SetColor(i, static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                s.At(x, y) = static_cast<uint8_t>(10 + (x + 2 * y + 7 * k) % 216);
        slices.push_back(s);
    }
    return slices;
}

// Opening a document makes its folder current; the temporary folders go at the
// end of each test, so the test puts the current folder back.
class AMRDocument : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::current_path(m_cwd); }
    std::filesystem::path m_cwd = std::filesystem::current_path();
};

}  // namespace

TEST_F(AMRDocument, OpenAndSaveAreByteIdentical)
{
    // Why: an .amr document saved without changes must give back the file it was read from.
    stctest::TempFolder dir;
    ASSERT_EQ(WriteAMRFile(dir / "a.amr", AmrStack(5, 30, 20)), AMRError::None);
    CGyroluxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument((dir / "a.amr").string()));
    EXPECT_EQ(doc.m_strDataType, ".amr");
    EXPECT_EQ(doc.m_nImageCount, 5);
    EXPECT_EQ(doc.m_nDimX, 30);
    EXPECT_EQ(doc.m_nDimY, 20);
    ASSERT_NE(doc.m_apAMRSlices[4], nullptr);
    EXPECT_EQ(*doc.m_apAMRSlices[4]->GetPixelAddress(3, 2), 10 + 3 + 4 + 28);
    ASSERT_TRUE(doc.WriteAMRFile((dir / "b.amr").string()));
    EXPECT_EQ(Bytes(dir / "a.amr"), Bytes(dir / "b.amr"));
}

TEST_F(AMRDocument, StackBeyondTheSliceSlotsIsRefused)
{
    // Why: a count above 256 would write past the slice table; the open must fail with a message.
    stctest::TempFolder dir;
    ASSERT_EQ(WriteAMRFile(dir / "a.amr", AmrStack(2, 4, 4)), AMRError::None);
    std::vector<uint8_t> bytes = Bytes(dir / "a.amr");
    bytes[0] = 300 & 0xFF;
    bytes[1] = 300 >> 8;
    std::ofstream(dir / "many.amr", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
    MessageRecorder messages;
    CGyroluxDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument((dir / "many.amr").string()));
    EXPECT_TRUE(messages.Has("ERROR: The .AMR file"));
    EXPECT_EQ(doc.m_apAMRSlices[0], nullptr);
}

TEST_F(AMRDocument, FunctionalProjectConvertedToStack)
{
    // Why: a 64 x 64 project of 25 slices converted with the defaults gives 25 slices of 256 x 256, all grey 10..225.
    stctest::TempFolder dir;
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(900.0, 300.0);
    for (int s = 1; s <= 25; ++s) {
        std::vector<uint16_t> v0(64 * 64), v1(64 * 64, 5);
        for (auto& v : v0)
            v = static_cast<uint16_t>(std::clamp(noise(rng), 0.0, 4000.0));
        const uint16_t* images[2] = {v0.data(), v1.data()};
        ASSERT_EQ(WriteSTCFile(dir / ("f-" + std::to_string(s) + ".stc"), 64, 64, 2, images), STCError::None);
    }
    CGyroluxDoc doc;
    doc.m_strDataType = ".fmr";
    doc.m_bFMRLoaded = 1;
    doc.m_strProjectFolder = dir.Path().string() + "/";
    doc.m_strPrefix = "f-";
    doc.m_nSlices = 25;
    doc.m_nVolumes = 2;
    doc.m_nDimX = doc.m_nDimY = 64;
    AMRRescaleOptions conversion;  // 256 x 256, bilinear, threshold 40
    // As right after start-up: no view has filled the display tables yet.
    std::fill(std::begin(g_DisplayGreyLUT.R), std::end(g_DisplayGreyLUT.R), 0);
    std::fill(std::begin(g_DisplayGreyLUT.G), std::end(g_DisplayGreyLUT.G), 0);
    std::fill(std::begin(g_DisplayGreyLUT.B), std::end(g_DisplayGreyLUT.B), 0);
    ASSERT_TRUE(doc.ConvertFuncToAMR((dir / "conv.amr").string(), conversion));
    std::vector<AMRSlice> slices;
    ASSERT_EQ(ReadAMRFile(dir / "conv.amr", slices), AMRError::None);
    ASSERT_EQ(slices.size(), 25u);
    for (const AMRSlice& s : slices) {
        ASSERT_EQ(s.width, 256);
        ASSERT_EQ(s.height, 256);
        const auto [lo, hi] = std::minmax_element(s.pixels.begin(), s.pixels.end());
        EXPECT_GE(*lo, 10);
        EXPECT_LE(*hi, 225);
        // The grey entries are the document's grey ramp: dark to bright, not black.
        EXPECT_EQ(s.colorTable[4 * 10 + 2], doc.m_OverlayLUT[60]);
        EXPECT_GT(s.colorTable[4 * 200 + 2], s.colorTable[4 * 60 + 2]);
        EXPECT_GT(s.colorTable[4 * 200 + 1], 100);
    }

    // The pseudo-anatomy from the first volumes at the project's own size.
    ASSERT_TRUE(doc.MakeAMRFromFirstVolumes());
    EXPECT_EQ(doc.m_bShowAMRFile, 1);
    ASSERT_NE(doc.m_apAMRSlices[24], nullptr);
    EXPECT_EQ(doc.m_apAMRSlices[24]->GetWidth(), 64);
}

TEST_F(AMRDocument, FlippedCopiesAndRescaledCopy)
{
    // Why: a horizontally flipped copy flipped again equals the document; an equal-size nearest rescale copies.
    stctest::TempFolder dir;
    ASSERT_EQ(WriteAMRFile(dir / "a.amr", AmrStack(3, 9, 7)), AMRError::None);
    CGyroluxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument((dir / "a.amr").string()));
    ASSERT_TRUE(doc.SaveAMRFlippedHorizontally((dir / "h.amr").string()));
    ASSERT_TRUE(doc.SaveAMRFlippedVertically((dir / "v.amr").string()));
    CGyroluxDoc flipped;
    ASSERT_TRUE(flipped.OnOpenDocument((dir / "h.amr").string()));
    EXPECT_EQ(*flipped.m_apAMRSlices[1]->GetPixelAddress(0, 2), *doc.m_apAMRSlices[1]->GetPixelAddress(8, 2));
    ASSERT_TRUE(flipped.SaveAMRFlippedHorizontally((dir / "hh.amr").string()));
    AMRRescaleOptions same;
    same.newWidth = 9;
    same.newHeight = 7;
    same.bilinear = false;
    same.threshold = 0.0;
    ASSERT_TRUE(doc.RescaleAMRToFile((dir / "same.amr").string(), same));

    // The copies hold the document's pixels in new images: the colours and
    // header values of a new image, not those of the document's slices.
    std::vector<AMRSlice> original;
    ASSERT_EQ(ReadAMRFile(dir / "a.amr", original), AMRError::None);
    for (const char* name : {"hh.amr", "same.amr"}) {
        std::vector<AMRSlice> copy;
        ASSERT_EQ(ReadAMRFile(dir / name, copy), AMRError::None) << name;
        ASSERT_EQ(copy.size(), original.size()) << name;
        for (std::size_t k = 0; k < copy.size(); ++k) {
            EXPECT_EQ(copy[k].pixels, original[k].pixels) << name << " slice " << k;
            const AMRSlice fresh(copy[k].width, copy[k].height);
            EXPECT_EQ(copy[k].colorTable, fresh.colorTable) << name << " slice " << k;
            EXPECT_NE(copy[k].colorTable, original[k].colorTable) << name << " slice " << k;
        }
    }
    MessageRecorder messages;
    AMRRescaleOptions doubled;
    doubled.newWidth = 18;
    doubled.newHeight = 14;
    doubled.threshold = 60.0;
    EXPECT_FALSE(doc.RescaleAMRToFile((dir / "missing-folder" / "x.amr").string(), doubled));
    EXPECT_TRUE(messages.Has("ERROR: Can not write .AMR file"));
}
