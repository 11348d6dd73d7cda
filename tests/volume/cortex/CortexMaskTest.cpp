// Cortex masks: the .msk file round trip and its bad inputs, the grid check,
// the union of several masks, and the mask sampled from a surface.

#include "volume/cortex/CortexMask.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The default 3 mm VTC box: a 58 x 40 x 46 grid.
const gy::MaskGrid kGrid{3, 57, 231, 52, 172, 59, 197};

// Each test works in its own directory under the system's temporary one. The name joins the
// process id and the test name, so test processes running side by side do not share files, and
// fixed names such as "a.msk" can recur from test to test.
class CortexMaskFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("gy-msk-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before the path is returned for reading.
    std::string WriteBytes(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }
    // Packs each value as two bytes, low byte first: 231 becomes E7 00 and 65535 becomes FF FF.
    // Seven values make a full 14-byte header; passing fewer makes a truncated one.
    static std::string Header(const std::vector<int>& v)
    {
        std::string s;
        for (int x : v) {
            s.push_back(char(x & 0xFF));
            s.push_back(char((x >> 8) & 0xFF));
        }
        return s;
    }
    fs::path m_dir;
};

// Unmarked cells hold 17 rather than 0, so a writer that merely copied values or tested for
// non-zero would be noticed. An index must be below g.Cells(), as it is not checked here.
std::vector<std::uint16_t> Cells(const gy::MaskGrid& g, std::initializer_list<std::size_t> marked)
{
    std::vector<std::uint16_t> c(std::size_t(g.Cells()), 17);  // other values are written as 0
    for (std::size_t i : marked)
        c[i] = gy::kMaskVoxelValue;
    return c;
}

TEST(CortexMaskGrid, DefaultBoxGivesDocumentedSize)
{
    EXPECT_EQ(kGrid.Nx(), 58);
    EXPECT_EQ(kGrid.Ny(), 40);
    EXPECT_EQ(kGrid.Nz(), 46);
    std::string bytes;
    ASSERT_TRUE(gy::FormatMaskFile(kGrid, Cells(kGrid, {0}), bytes));
    // Seven two-byte header values, then one byte per voxel: 14 + 106720 bytes.
    EXPECT_EQ(bytes.size(), 14U + 58U * 40U * 46U);
    // Header values little-endian in the documented order.
    EXPECT_EQ(std::uint8_t(bytes[0]), 3);
    // Values start at even offsets. The cast matters where char is signed: 231 would otherwise
    // compare as -25.
    EXPECT_EQ(std::uint8_t(bytes[2]), 57);
    EXPECT_EQ(std::uint8_t(bytes[4]), 231);
    EXPECT_EQ(std::uint8_t(bytes[12]), 197);
    // Cell 0 was marked and is stored as 1; cell 1 held 17 and is stored as 0.
    EXPECT_EQ(bytes[14], '\1');
    EXPECT_EQ(bytes[15], '\0');
}

TEST_F(CortexMaskFiles, RoundTripKeepsMaskVoxelsAndHeader)
{
    // Marks the first cell, one inside the first row and the very last one, so an offset error at
    // either end of the voxel data shows up.
    const std::vector<std::uint16_t> cells = Cells(kGrid, {0, 5, 58 * 40 * 46 - 1});
    std::string message;
    ASSERT_TRUE(gy::WriteMaskFile(Path("a.msk"), kGrid, cells, message));
    gy::MaskGrid grid;
    std::vector<std::uint16_t> back;
    int count = 0;
    ASSERT_EQ(gy::ReadMaskFile(Path("a.msk"), &kGrid, grid, back, count, message), gy::CortexMaskStatus::Done);
    EXPECT_EQ(grid, kGrid);
    EXPECT_EQ(count, 3);
    for (std::size_t i = 0; i < back.size(); ++i)
        ASSERT_EQ(back[i], cells[i] == gy::kMaskVoxelValue ? gy::kMaskVoxelValue : 0) << i;
}

TEST_F(CortexMaskFiles, GridCheckRefusesAnyDifferingHeaderValue)
{
    std::string message;
    for (int field = 0; field < 7; ++field) {
        SCOPED_TRACE(field);
        std::vector<int> v = {3, 57, 231, 52, 172, 59, 197};
        // Adding 3 keeps every header valid by itself: resolution 6 still divides the box into 29
        // x 20 x 23, and a moved start or end changes one axis by a single cell. Mismatch can
        // therefore only come from the comparison with kGrid.
        v[std::size_t(field)] += 3;
        gy::MaskGrid g{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
        ASSERT_TRUE(gy::WriteMaskFile(Path("m.msk"), g, std::vector<std::uint16_t>(std::size_t(g.Cells()), 235), message));
        gy::MaskGrid read;
        std::vector<std::uint16_t> cells;
        int count = 0;
        EXPECT_EQ(gy::ReadMaskFile(Path("m.msk"), &kGrid, read, cells, count, message), gy::CortexMaskStatus::Mismatch);
        // Without an expected grid the same file is accepted, and all its voxels count because all
        // were written as 235.
        EXPECT_EQ(gy::ReadMaskFile(Path("m.msk"), nullptr, read, cells, count, message), gy::CortexMaskStatus::Done);
        EXPECT_EQ(count, int(g.Cells()));
    }
}

TEST_F(CortexMaskFiles, BadFilesGiveMessagesWithoutLargeAllocations)
{
    // Sizes are chosen at the limits: a 4 x 4 x 4 grid needs 64 voxel bytes, so 63 fail and 64
    // pass. The largest header announces 65535 cubed, about 2.8e14 voxels, with two bytes behind
    // it, so the size has to be compared with the file before memory is reserved.
    const struct {
        const char* name;
        std::string bytes;
        gy::CortexMaskStatus status;
    } cases[] = {
        {"empty", "", gy::CortexMaskStatus::Malformed},
        {"short header", Header({3, 57, 231}), gy::CortexMaskStatus::Malformed},
        {"resolution zero", Header({0, 0, 10, 0, 10, 0, 10}) + std::string(1000, '\1'), gy::CortexMaskStatus::Malformed},
        {"end before start", Header({1, 50, 10, 0, 10, 0, 10}), gy::CortexMaskStatus::Malformed},
        {"truncated voxels", Header({1, 0, 4, 0, 4, 0, 4}) + std::string(63, '\1'), gy::CortexMaskStatus::Malformed},
        {"hostile sizes", Header({1, 0, 65535, 0, 65535, 0, 65535}) + "xx", gy::CortexMaskStatus::Malformed},
        {"exact size", Header({1, 0, 4, 0, 4, 0, 4}) + std::string(64, '\1'), gy::CortexMaskStatus::Done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening for output truncates, so nothing of the previous, perhaps longer, case stays in
        // the reused file.
        const std::string path = WriteBytes("bad.msk", c.bytes);
        gy::MaskGrid grid;
        std::vector<std::uint16_t> cells;
        int count = 0;
        std::string message;
        EXPECT_EQ(gy::ReadMaskFile(path, nullptr, grid, cells, count, message), c.status);
        if (c.status == gy::CortexMaskStatus::Malformed) {
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            EXPECT_EQ(message.rfind("ERROR:", 0), 0U) << message;
            EXPECT_NE(message.find("bad.msk"), std::string::npos) << message;
            EXPECT_TRUE(cells.empty());
        }
        // Merging into a small grid refuses the same file.
        std::vector<std::uint16_t> into(64, 0);
        // Equals the header of the "exact size" case, the one file that may merge.
        const gy::MaskGrid small{1, 0, 4, 0, 4, 0, 4};
        const gy::CortexMaskStatus merged = gy::MergeMaskFile(path, small, into, message);
        // Only success has to agree; the kind of failure may differ between the two calls.
        EXPECT_EQ(merged == gy::CortexMaskStatus::Done, c.status == gy::CortexMaskStatus::Done);
    }
    gy::MaskGrid grid;
    std::vector<std::uint16_t> cells;
    int count = 0;
    std::string message;
    EXPECT_EQ(gy::ReadMaskFile(Path("missing.msk"), nullptr, grid, cells, count, message), gy::CortexMaskStatus::CannotOpen);
}

TEST_F(CortexMaskFiles, CombineWritesTheUnionWithTheFirstHeader)
{
    const gy::MaskGrid g{2, 0, 8, 0, 6, 0, 4};  // 4 x 3 x 2
    std::string message;
    ASSERT_TRUE(gy::WriteMaskFile(Path("a.msk"), g, Cells(g, {0, 3, 7}), message));
    ASSERT_TRUE(gy::WriteMaskFile(Path("b.msk"), g, Cells(g, {3, 8, 23}), message));
    ASSERT_TRUE(gy::WriteMaskFile(Path("c.msk"), g, Cells(g, {1}), message));
    ASSERT_TRUE(gy::CombineMaskFiles({Path("a.msk"), Path("b.msk"), Path("c.msk")}, Path("all.msk"), message))
        << message;
    gy::MaskGrid grid;
    std::vector<std::uint16_t> cells;
    int count = 0;
    ASSERT_EQ(gy::ReadMaskFile(Path("all.msk"), &g, grid, cells, count, message), gy::CortexMaskStatus::Done);
    // Index 3 is marked in both a.msk and b.msk but counts once: {0, 3, 7}, {3, 8, 23} and {1}
    // give six cells.
    EXPECT_EQ(count, 6);
    for (std::size_t i : {0, 1, 3, 7, 8, 23})
        EXPECT_EQ(cells[i], gy::kMaskVoxelValue) << i;
}

TEST_F(CortexMaskFiles, CombineStopsBeforeWritingAtTheFirstFailure)
{
    const gy::MaskGrid g{2, 0, 8, 0, 6, 0, 4};
    // Same box as g but resolution 1, hence 192 cells instead of 24.
    const gy::MaskGrid other{1, 0, 8, 0, 6, 0, 4};
    std::string message;
    ASSERT_TRUE(gy::WriteMaskFile(Path("a.msk"), g, Cells(g, {0}), message));
    ASSERT_TRUE(gy::WriteMaskFile(Path("o.msk"), other, Cells(other, {0}), message));
    const struct {
        const char* name;
        std::vector<std::string> files;
        std::string message;
    } cases[] = {
        {"one file", {Path("a.msk")}, "INFO: You must specify at least two mask files!"},
        // A file that can not be opened is named.
        {"first missing", {Path("x.msk"), Path("a.msk")},
         "Can not open mask file, cortex-based statistics turned off !\n" + Path("x.msk")},
        {"second missing", {Path("a.msk"), Path("x.msk")}, "Can not open mask file!\n" + Path("x.msk")},
        {"grid differs", {Path("a.msk"), Path("o.msk")},
         "ERROR: Mask files do not have the same resolution or dimensions !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the comparison below can't pass on text left by the case before.
        message.clear();
        EXPECT_FALSE(gy::CombineMaskFiles(c.files, Path("out.msk"), message));
        EXPECT_EQ(message, c.message);
        EXPECT_FALSE(fs::exists(Path("out.msk")));
    }
}

TEST(CortexMaskBuild, SamplesAlongNormalsAndSkipsNegativeColourCodes)
{
    const gy::MaskGrid g{3, 0, 30, 0, 30, 0, 30};  // 10 x 10 x 10
    gy::MaskSurfaceMesh mesh;
    // Vertex at (16, 16, 16), normal +x: t = 0..3 samples x = 16, 15, 14, 13.
    mesh.vertices = {16, 16, 16, 4, 4, 4, 28, 4, 4};
    mesh.normals = {1, 0, 0, 0, 0, 1, 0, 0, 1};
    mesh.colourCodes = {0, -1, 5};
    gy::CortexMaskBuild out;
    ASSERT_TRUE(gy::BuildCortexMask(g, [](std::uint64_t i) { return std::uint16_t(i == 1 ? 235 : 200); }, 100, 1.0F,
                                    2.0F, {mesh}, 0.0F, 3.0F, out));
    // x runs fastest, then y, then z: cell (5, 5, 5) is index 555.
    auto cell = [&](int x, int y, int z) { return out.cells[std::size_t((z * 10 + y) * 10 + x)]; };
    // x grid = trunc((x - 0 - 1) / 3 + 0.5): 16 -> 5, 13 -> 4.
    EXPECT_EQ(cell(5, 5, 5), 235);
    // The four samples share two cells: 16 and 15 fall in 5, 14 and 13 in 4.
    EXPECT_EQ(cell(4, 5, 5), 235);
    // The vertex with a negative code marks nothing; its voxel keeps the VTC value.
    EXPECT_EQ(cell(1, 1, 1), 200);
    // Third vertex: z from 4 down to 1: grid z 1 and 0; x 28 -> 9.
    EXPECT_EQ(cell(9, 1, 1), 235);
    EXPECT_EQ(cell(9, 1, 0), 235);
    // Counts distinct cells, not samples: two vertices with four samples each mark two cells
    // apiece.
    EXPECT_EQ(out.surfaceVoxels, 4);
    // A VTC value of 235 is lowered so that only mask voxels hold 235.
    EXPECT_EQ(out.cells[1], 234);
    // Depth start after depth end samples nothing.
    ASSERT_TRUE(gy::BuildCortexMask(g, [](std::uint64_t) { return std::uint16_t(200); }, 100, 1.0F, 2.0F, {mesh},
                                    3.0F, 0.0F, out));
    // The count starts afresh on each build; the 4 of the earlier call does not remain in the
    // reused result.
    EXPECT_EQ(out.surfaceVoxels, 0);
    // Mismatched mesh arrays are refused.
    mesh.colourCodes.pop_back();
    // Two colour codes are left for three vertices.
    EXPECT_FALSE(gy::BuildCortexMask(g, [](std::uint64_t) { return std::uint16_t(0); }, 100, 1.0F, 2.0F, {mesh}, 0.0F,
                                     3.0F, out));
}

TEST(CortexMaskBuild, OverlayFillsOnlyTheInnerBoxAndScalesTheWindow)
{
    const gy::MaskGrid g{1, 2, 8, 2, 8, 2, 8};  // 6 x 6 x 6
    gy::CortexMaskBuild b;
    b.cells.assign(216, 100);
    b.cells[0] = 235;
    b.low = 50;
    b.high = 150;
    // Filled with 99 so that the zeros expected outside the box prove those voxels were written,
    // not skipped.
    std::vector<std::uint8_t> overlay(10 * 10 * 10, 99);
    gy::FillMaskOverlay(g, b, 10, 10, 10, overlay.data());
    auto at = [&](int x, int y, int z) { return overlay[std::size_t((z * 10 + y) * 10 + x)]; };
    EXPECT_EQ(at(3, 3, 3), 235);                       // grid (0, 0, 0)
    // 50 / 100 * 215 is 107.5, cut to 107, so the grey is 117. The top of the window would give
    // 225, which stays distinct from the mask's 235.
    EXPECT_EQ(at(4, 4, 4), 10 + int(50.0 / 100 * 215));  // v = 100 in window 50..150
    EXPECT_EQ(at(5, 5, 5), at(4, 4, 4));
    EXPECT_EQ(at(2, 3, 3), 0);  // x below XStart + 1
    // With the box 2 to 8 the filled range is 3 to 5 on x, so 2 and 6 are its nearest outside
    // neighbours.
    EXPECT_EQ(at(6, 3, 3), 0);  // x above XEnd - 3
    EXPECT_EQ(at(0, 0, 0), 0);
    // An empty window (high equal to low) gives the lowest grey, no division by zero.
    b.high = b.low;
    gy::FillMaskOverlay(g, b, 10, 10, 10, overlay.data());
    EXPECT_EQ(at(4, 4, 4), 10);
}

}  // namespace
