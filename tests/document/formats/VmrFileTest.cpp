// The .vmr volume file: each layout read and written back byte for byte, and
// truncated or oversized files refused.
#include "DocTestSupport.h"
#include "document/formats/VmrFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

// An empty lagBlock is passed to FormatVmr as a null pointer, the form used for a volume without a
// second block. A refused write is only recorded by EXPECT_TRUE, so the caller still goes on to
// compare whatever bytes holds.
std::string WriteBack(const VmrVolume& v)
{
    std::string bytes, message;
    EXPECT_TRUE(FormatVmr(v.voxels.data(), v.lagBlock.empty() ? nullptr : v.lagBlock.data(), v.nDimX, v.nDimY,
                          v.nDimZ, v.nVersion, v.nByteMapMode, v.nLags, v.header, bytes, message))
        << message;
    return bytes;
}

// One row of a layout table: bytes is a complete file, and the three numbers are what the parser
// must report for it. The name is printed on failure, because the rows share one loop.
struct LayoutCase {
    const char* name;
    std::string bytes;
    int version, byteMapMode, lags;
};

TEST(VmrFile, EveryLayoutReadsAndWritesBackByteIdentical)
{
    // VmrLags takes the lag count before the sizes, so the last row is a 3 x 5 x 2 volume with 7
    // lags. Only that row expects byte map mode 1, the mode that goes with a second block.
    const LayoutCase cases[] = {{"first layout", doctest::VmrV1(5, 4, 3), 1, 0, 1},
                                {"version 2", doctest::VmrV2(4, 6, 2), 2, 0, 1},
                                {"second block", doctest::VmrLags(7, 3, 5, 2), 1, 1, 7}};
    for (const LayoutCase& c : cases) {
        VmrVolume v;
        std::string message;
        ASSERT_TRUE(ParseVmr(c.bytes, v, "t.vmr", message)) << c.name << ": " << message;
        EXPECT_EQ(v.nVersion, c.version) << c.name;
        EXPECT_EQ(v.nByteMapMode, c.byteMapMode) << c.name;
        EXPECT_EQ(v.nLags, c.lags) << c.name;
        EXPECT_EQ(WriteBack(v), c.bytes) << c.name;
    }
}

TEST(VmrFile, SizesAndHeaderValuesComeFromTheirOffsets)
{
    VmrVolume v;
    std::string message;
    // Version 2 starts with the value 2 and three sizes, two bytes each, then 17 header values of
    // four bytes. The voxels therefore start at 8 + 68 = 76.
    ASSERT_TRUE(ParseVmr(doctest::VmrV2(4, 6, 2), v, "t.vmr", message));
    EXPECT_EQ(v.nDimX, 4);
    EXPECT_EQ(v.nDimY, 6);
    EXPECT_EQ(v.nDimZ, 2);
    // The expected header values are 0x01020304 times the index plus one. Four different bytes in
    // the first one show a wrong byte order, and the last index shows a shifted offset.
    EXPECT_EQ(v.header[0], 0x01020304u);
    EXPECT_EQ(v.header[16], 0x01020304u * 17);
    ASSERT_EQ(v.voxels.size(), 48u);
    EXPECT_EQ(static_cast<unsigned char>(v.voxels[1]), 12u);  // (1 * 7 + 5)
}

TEST(VmrFile, AFirstLayoutWithSizeX2IsWrittenAsVersion2SoItReadsBack)
{
    // A plain file opens with its size X, and 2 is also the value that opens version 2. Written
    // plainly, these 12 bytes would start like a version 2 file with sizes 3, 1 and 513 (voxel
    // bytes 1 and 2). Sizes and voxels are compared here, not bytes, since the layout may differ
    // from the one the volume names.
    VmrVolume v;
    v.nDimX = 2;
    v.nDimY = 3;
    v.nDimZ = 1;
    v.voxels = {1, 2, 3, 4, 5, 6};
    const std::string bytes = WriteBack(v);
    VmrVolume back;
    std::string message;
    ASSERT_TRUE(ParseVmr(bytes, back, "t.vmr", message)) << message;
    EXPECT_EQ(back.nDimX, 2);
    EXPECT_EQ(back.nDimY, 3);
    EXPECT_EQ(back.voxels, v.voxels);
}

TEST(VmrFile, EveryTruncationOfEveryLayoutIsRefusedWithTheFileName)
{
    for (const std::string& full : {doctest::VmrV1(5, 4, 3), doctest::VmrV2(4, 6, 2), doctest::VmrLags(2, 3, 5, 2)}) {
        // The cuts run from the empty file to one byte short. For VmrV2(4, 6, 2) a cut at 54 bytes
        // or more still holds a complete plain 2 x 4 x 6 volume (6 + 48 bytes), and the parser
        // must refuse it all the same instead of falling back to that reading.
        for (std::size_t n = 0; n < full.size(); ++n) {
            VmrVolume v;
            std::string message;
            ASSERT_FALSE(ParseVmr(full.substr(0, n), v, "/x/cut.vmr", message)) << n;
            // With position 0, rfind can match only at the start of the message, so this checks
            // the prefix.
            EXPECT_EQ(message.rfind("ERROR:", 0), 0u);
            EXPECT_NE(message.find("/x/cut.vmr"), std::string::npos);
        }
    }
}

TEST(VmrFile, HugeSizesInAShortFileAreRefusedBeforeAnyAllocation)
{
    // Three sizes of 65535 ask for about 2.8 x 10^14 voxels, a product that needs 64 bits, while
    // only three bytes follow. The count has to be compared with the file length before the vector
    // is sized, which is why voxels must still be empty afterwards.
    std::string b;
    doctest::PutU16(b, 65535);
    doctest::PutU16(b, 65535);
    doctest::PutU16(b, 65535);
    b += "abc";
    VmrVolume v;
    std::string message;
    EXPECT_FALSE(ParseVmr(b, v, "big.vmr", message));
    EXPECT_TRUE(v.voxels.empty());
    // A zero size is refused as well.
    EXPECT_FALSE(ParseVmr(doctest::VmrV1(0, 4, 4), v, "zero.vmr", message));
}

// ---- the readings every reader of the layouts takes ------------------------------------------

VmrReadings ReadingsOf(const std::string& bytes)
{
    // The readings are worked out from the first bytes and the total length, as for a reader that
    // has loaded only the head of a file. The minimum keeps a short string from being read past
    // its end.
    return ReadingsOfVmr(reinterpret_cast<const unsigned char*>(bytes.data()),
                         std::min(bytes.size(), kVmrHeadBytes), bytes.size());
}

TEST(VmrReadings, TheFirstValueAllowsOneOrTwoReadingsEachChecked)
{
    // Why: a first value of 0 or 2 starts the layout it names or a plain file of
    // that size X; each reading is checked against the file's length alone.
    std::string plainOfTwo;  // a plain 2 x 3 x 4 volume: as version 2 its header values are cut
    doctest::PutU16(plainOfTwo, 2);
    doctest::PutU16(plainOfTwo, 3);
    doctest::PutU16(plainOfTwo, 4);
    // 24 voxels make the plain reading complete at 30 bytes. Read as version 2, the sizes are 3, 4
    // and the first two voxel bytes, 0x0303 = 771, and the file ends before byte 76, where the
    // voxels would start.
    plainOfTwo += std::string(24, '\x03');
    const std::string lags = doctest::VmrLags(7, 3, 5, 2);
    // The arrays have room for two readings, in the order they are tried, and only the first count
    // entries are compared. Rows with one reading leave the rest zero.
    struct Row {
        const char* name;
        std::string bytes;
        int count;
        VmrLayout layout[2];
        VmrCheck check[2];
        int dims[2][3];
        std::uint64_t offset[2];
    } rows[] = {
        {"plain", doctest::VmrV1(5, 4, 3), 1, {VmrLayout::Plain}, {VmrCheck::Acceptable}, {{5, 4, 3}}, {6}},
        {"version 2", doctest::VmrV2(4, 6, 2), 2, {VmrLayout::Version2, VmrLayout::Plain},
         {VmrCheck::Acceptable, VmrCheck::Acceptable}, {{4, 6, 2}, {2, 4, 6}}, {76, 6}},
        {"second block", lags, 2, {VmrLayout::SecondBlock, VmrLayout::Plain},
         {VmrCheck::Acceptable, VmrCheck::SizeZero}, {{3, 5, 2}, {0, 7, 3}}, {10, 6}},
        {"second block cut short", lags.substr(0, lags.size() - 1), 2, {VmrLayout::SecondBlock, VmrLayout::Plain},
         {VmrCheck::VoxelsBeyondFile, VmrCheck::SizeZero}, {{3, 5, 2}, {0, 7, 3}}, {10, 6}},
        {"plain of size X 2", plainOfTwo, 2, {VmrLayout::Version2, VmrLayout::Plain},
         {VmrCheck::HeaderBeyondFile, VmrCheck::Acceptable}, {{3, 4, 771}, {2, 3, 4}}, {0, 6}},
        {"empty", "", 1, {VmrLayout::Plain}, {VmrCheck::HeaderBeyondFile}, {{0, 0, 0}}, {0}},
        {"hostile sizes", doctest::VmrV1(5, 4, 3).substr(0, 6).replace(0, 6, 6, '\xff'), 1, {VmrLayout::Plain},
         {VmrCheck::VoxelsBeyondFile}, {{65535, 65535, 65535}}, {6}},
    };
    for (const Row& r : rows) {
        const VmrReadings readings = ReadingsOf(r.bytes);
        ASSERT_EQ(readings.count, r.count) << r.name;
        EXPECT_EQ(readings.fileLength, r.bytes.size()) << r.name;
        for (int i = 0; i < r.count; ++i) {
            const VmrReading& g = readings.at[i];
            EXPECT_EQ(g.layout, r.layout[i]) << r.name << " " << i;
            EXPECT_EQ(g.check, r.check[i]) << r.name << " " << i;
            EXPECT_EQ(g.nDimX, r.dims[i][0]) << r.name << " " << i;
            EXPECT_EQ(g.nDimY, r.dims[i][1]) << r.name << " " << i;
            EXPECT_EQ(g.nDimZ, r.dims[i][2]) << r.name << " " << i;
            // The offset is compared for acceptable readings alone, so the offsets listed beside
            // refused readings in the table have no effect.
            if (g.Acceptable()) {
                EXPECT_EQ(g.voxelOffset, r.offset[i]) << r.name << " " << i;
            }
        }
    }
    // First() is the reading of the layout that the first value names. Here the value 0 leads to
    // the second block layout, although the plain reading with size X 0 is listed too.
    EXPECT_EQ(ReadingsOf(lags).First().nLags, 7);
    EXPECT_TRUE(ReadingsOf(lags).StartsWithZero());
    EXPECT_EQ(ReadingsOf(doctest::VmrV2(4, 6, 2)).First().header[2], 0x01020304u * 3);
}

TEST(VmrReadings, AReaderThatKnowsTheSizesTakesTheFirstAcceptableReadingWithThem)
{
    // Why: a reader that knows the sizes must find a plain file of size X 2 even
    // though its first value also starts version 2, and must say why a file of its
    // sizes is refused.
    std::string both;  // as version 2 (2 x 2 x 257) its header values are cut; as plain 2 x 2 x 2 complete
    doctest::PutU16(both, 2);
    doctest::PutU16(both, 2);
    doctest::PutU16(both, 2);
    // With its 6 size bytes the file has 18 bytes. Plain 2 x 2 x 2 needs 14, and the four bytes
    // left over do not make that reading unacceptable.
    both += std::string(8 + 4, '\x01');
    const VmrReadings readings = ReadingsOf(both);
    ASSERT_EQ(readings.count, 2);
    EXPECT_FALSE(readings.First().Acceptable());
    const VmrReading* fit = readings.WithSizes(2, 2, 2);
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->layout, VmrLayout::Plain);
    // With size Z left open, both readings match on 2 and 2. The version 2 reading comes first but
    // is cut, so the acceptable plain one must win, and the same pointer is expected.
    EXPECT_EQ(readings.WithSizes(2, 2, kVmrAnySize), fit);
    EXPECT_EQ(readings.WithSizes(2, 3, 2), nullptr);

    // Sizes 5 x 4 x 3 need 6 + 60 bytes and 20 are there. No acceptable reading has these sizes,
    // so WithSizes hands back the refused one, whose check says why; a null pointer is left for
    // sizes that no reading has.
    const std::string cut = doctest::VmrV1(5, 4, 3).substr(0, 20);
    const VmrReadings cutReadings = ReadingsOf(cut);  // the reading below points into it
    const VmrReading* refused = cutReadings.WithSizes(5, 4, 3);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->check, VmrCheck::VoxelsBeyondFile);
    // The explicit length keeps the zero byte, which would otherwise end the string after one
    // character. Three bytes give size X and half of size Y, so no sizes are known.
    EXPECT_FALSE(ReadingsOf(std::string("\x05\x00\x04", 3)).AnySizesKnown());
}

TEST(VmrReadings, TheVoxelBlockIsReadFromAnOpenFileAlone)
{
    // Why: the readers that want only the voxels read the first block of the
    // reading they took, not the header nor the second block.
    doctest::TempFolder dir;
    const std::string bytes = doctest::VmrLags(4, 3, 2, 2);
    const std::string path = dir.File("lags.vmr");
    // The unnamed stream is closed at the end of this statement, so the file is complete on disk
    // before it is opened for reading.
    std::ofstream(path, std::ios::binary) << bytes;
    std::ifstream in(path, std::ios::binary);
    VmrReadings readings;
    ASSERT_TRUE(ReadVmrReadings(in, readings));
    EXPECT_EQ(readings.fileLength, bytes.size());
    const VmrReading* fit = readings.WithSizes(3, 2, 2);
    ASSERT_NE(fit, nullptr);
    // The caller supplies the memory, one byte for each voxel: 3 x 2 x 2 = 12.
    std::string voxels(12, '\0');
    ASSERT_TRUE(ReadVmrVoxelBlock(in, *fit, reinterpret_cast<unsigned char*>(voxels.data())));
    // The first block lies behind five values of two bytes, at offset 10. The stream has already
    // been used for the head, so the block must be found by the offset of the reading and not by
    // where the stream stands.
    EXPECT_EQ(voxels, bytes.substr(10, 12));
    VmrVolume v;
    std::string message;
    ASSERT_TRUE(ParseVmr(bytes, v, path, message));
    EXPECT_EQ(std::string(v.voxels.begin(), v.voxels.end()), voxels);
}

// The file readers (into vectors, or straight into the caller's memory) give
// what the parser of the whole file gives, and its messages for cut files.
TEST(VmrFile, FileReadersMatchTheParserForEveryLayoutAndCut)
{
    doctest::TempFolder dir;
    const LayoutCase cases[] = {{"first layout", doctest::VmrV1(5, 4, 3), 1, 0, 1},
                                {"version 2", doctest::VmrV2(4, 6, 2), 2, 0, 1},
                                {"second block", doctest::VmrLags(7, 3, 5, 2), 1, 1, 7}};
    const auto allocate = [](std::size_t count) { return static_cast<unsigned char*>(std::malloc(count)); };
    for (const LayoutCase& c : cases) {
        // The cuts remove nothing, one byte, half of the file, and all but three bytes. Half of
        // the version 2 file is 62 bytes: too short for its header, yet long enough for a plain 2
        // x 4 x 6 reading.
        for (std::size_t cut : {std::size_t(0), std::size_t(1), c.bytes.size() / 2, c.bytes.size() - 3}) {
            SCOPED_TRACE(std::string(c.name) + ", cut " + std::to_string(cut));
            const std::string bytes = c.bytes.substr(0, c.bytes.size() - cut);
            const std::string path = dir.File("r.vmr");
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
            VmrVolume parsed, read, into;
            std::string parsedMessage, readMessage, intoMessage;
            // The parser's result is the reference: both file readers must agree with it on
            // success and on the exact message, which is why it is given the same path.
            const bool ok = ParseVmr(bytes, parsed, path, parsedMessage);
            EXPECT_EQ(ReadVmrFile(path, read, readMessage), ok);
            VmrBlocks blocks;
            EXPECT_EQ(ReadVmrFileInto(path, into, allocate, blocks, intoMessage), ok);
            EXPECT_EQ(readMessage, parsedMessage);
            EXPECT_EQ(intoMessage, parsedMessage);
            if (ok) {
                EXPECT_EQ(WriteBack(read), c.bytes);
                ASSERT_NE(blocks.voxels, nullptr);
                // The voxels went to the allocated memory, so the vector stays empty. It is filled
                // by hand below so that WriteBack can compare the whole volume with the file.
                EXPECT_TRUE(into.voxels.empty());
                into.voxels.assign(blocks.voxels, blocks.voxels + parsed.voxels.size());
                if (parsed.nByteMapMode == 1) {
                    ASSERT_NE(blocks.lagBlock, nullptr);
                    into.lagBlock.assign(blocks.lagBlock, blocks.lagBlock + parsed.lagBlock.size());
                } else {
                    EXPECT_EQ(blocks.lagBlock, nullptr);
                }
                EXPECT_EQ(WriteBack(into), c.bytes);
            }
            // The caller owns both blocks and frees them after a refusal as well. This relies on
            // each pointer being null or malloc memory whatever the outcome.
            std::free(blocks.voxels);
            std::free(blocks.lagBlock);
        }
    }
    // A missing file, and no memory for the voxels.
    VmrVolume v;
    std::string message;
    EXPECT_FALSE(ReadVmrFile(dir.File("none.vmr"), v, message));
    EXPECT_NE(message.find("none.vmr"), std::string::npos) << message;
    const std::string path = dir.File("ok.vmr");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << doctest::VmrV1(5, 4, 3);
    VmrBlocks blocks;
    EXPECT_FALSE(ReadVmrFileInto(path, v, [](std::size_t) -> unsigned char* { return nullptr; }, blocks, message));
    EXPECT_EQ(message, "Insufficient memory!");
}

TEST(VmrFile, WriterRefusesMissingData)
{
    std::string bytes, message;
    EXPECT_FALSE(FormatVmr(nullptr, nullptr, 2, 2, 2, 1, 0, 1, nullptr, bytes, message));
    const unsigned char vox[8] = {};
    EXPECT_FALSE(FormatVmr(vox, nullptr, 2, 2, 2, 1, 1, 3, nullptr, bytes, message));  // second block missing
}

}  // namespace
