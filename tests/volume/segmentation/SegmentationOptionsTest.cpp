// The tools of the Segmentation Options dialog without a window: counting,
// the mask file and its operations, the iso-surface find and trace, the box
// presets, the exclusive boxes of the values, and the calcarine cut values.

#include "volume/segmentation/SegmentationOptions.h"
#include "volume/talairach/TalFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace gy;

namespace {

std::string OptionsU16(unsigned v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }

struct OptionsVolume {
    int X, Y, Z;
    std::vector<std::uint8_t> data;
    OptionsVolume(int x, int y, int z, std::uint8_t fill) : X(x), Y(y), Z(z), data(std::size_t(x) * y * z, fill) {}
    SegVolume Seg() { return SegVolume{data.data(), X, Y, Z}; }
    std::uint8_t& At(int i, int j, int k) { return data[(std::size_t(k) * Y + j) * X + i]; }
};

}  // namespace

TEST(SegmentationOptions, CountMarkedExcludesTheLastFirstIndex)
{
    // Why: with the box maxima at the volume size, i stops one short of the
    // clamped maximum while j and k reach it.
    OptionsVolume v(8, 6, 5, 240);
    EXPECT_EQ(CountMarkedVoxels(v.Seg(), SegBox{{0, 0, 0}, {8, 6, 5}}, 240), 7 * 6 * 5);  // i 0..6
    EXPECT_EQ(CountMarkedVoxels(v.Seg(), SegBox{{-4, 1, 1}, {3, 2, 2}}, 240), 3 * 2 * 2);
    EXPECT_EQ(CountMarkedVoxels(v.Seg(), SegBox{{0, 0, 0}, {8, 6, 5}}, 100), 0);
}

TEST(SegmentationOptions, FindListsVoxelsWithMoreOutOfRangeNeighboursThanAsked)
{
    // A plane k = 2 of value 150 in a volume of 50: every voxel of the plane
    // has 18 neighbours out of range (more than 4), the others none in range.
    OptionsVolume v(7, 7, 5, 50);
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 7; ++i)
            v.At(i, j, 2) = 150;
    v.At(3, 3, 3) = 150;  // a bump: 3 of its in-volume neighbours... many out of range
    const SegResult r = FindIsoSurface(v.Seg(), SegBox{{0, 0, 0}, {7, 7, 5}}, 100, 225, 1, 4, 240, 1000);
    EXPECT_FALSE(r.listFull);
    // i runs below its maximum 6: columns 0..5 are scanned.
    EXPECT_EQ(v.At(0, 0, 2), 240);
    EXPECT_EQ(v.At(5, 6, 2), 240);
    EXPECT_EQ(v.At(6, 3, 2), 150);
    EXPECT_EQ(v.At(3, 3, 3), 240);
    EXPECT_EQ(r.count, 6 * 7 + 1);

    // With a list of 5 entries the scan stops when it is full.
    OptionsVolume w(7, 7, 5, 50);
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 7; ++i)
            w.At(i, j, 2) = 150;
    const SegResult full = FindIsoSurface(w.Seg(), SegBox{{0, 0, 0}, {7, 7, 5}}, 100, 225, 1, 4, 240, 5);
    EXPECT_TRUE(full.listFull);
    EXPECT_EQ(full.count, 5);
}

TEST(SegmentationOptions, FindNeedsMoreThanTheGivenNumberOfNeighbours)
{
    // Exactly 4 out-of-range neighbours is not enough with "N nbrs:" 4; 5 is.
    for (int outside : {4, 5}) {
        OptionsVolume v(5, 5, 5, 150);
        int placed = 0;
        for (int k = 1; k <= 3 && placed < outside; ++k)
            for (int j = 1; j <= 3 && placed < outside; ++j)
                for (int i = 1; i <= 3 && placed < outside; ++i)
                    if (!(i == 2 && j == 2 && k == 2)) {
                        v.At(i, j, k) = 20;
                        ++placed;
                    }
        const SegBox box{{2, 2, 2}, {3, 2, 2}};  // only voxel (2, 2, 2)
        FindIsoSurface(v.Seg(), box, 100, 225, 1, 4, 240, 100);
        EXPECT_EQ(v.At(2, 2, 2), outside > 4 ? 240 : 150) << outside;
    }
}

TEST(SegmentationOptions, TraceRelabelsTheConnectedLabelStrictlyInsideTheBox)
{
    OptionsVolume v(9, 9, 9, 100);
    for (int i = 2; i <= 7; ++i)
        v.At(i, 4, 4) = 240;  // a line of labels
    v.At(2, 5, 5) = 240;      // touching diagonally
    const int start[3] = {1, 4, 4};  // not labelled itself
    const SegResult r = TraceAndMark(v.Seg(), SegBox{{0, 0, 0}, {7, 9, 9}}, start, 240, 233, 1000);
    EXPECT_EQ(v.At(1, 4, 4), 100);
    for (int i = 2; i <= 6; ++i)
        EXPECT_EQ(v.At(i, 4, 4), 233) << i;
    EXPECT_EQ(v.At(7, 4, 4), 240);  // on the box maximum: not strictly inside
    EXPECT_EQ(v.At(2, 5, 5), 233);
    EXPECT_EQ(r.count, 6);

    // The same value for label and trace would never end: nothing happens.
    const SegResult same = TraceAndMark(v.Seg(), SegBox{{0, 0, 0}, {9, 9, 9}}, start, 233, 233, 1000);
    EXPECT_EQ(same.count, 0);
    // A start outside the volume does nothing.
    const int outside[3] = {-1, 4, 4};
    EXPECT_EQ(TraceAndMark(v.Seg(), SegBox{{0, 0, 0}, {9, 9, 9}}, outside, 240, 200, 1000).count, 0);
}

TEST(SegmentationOptions, TraceStopsWhenTheStackIsNearlyFull)
{
    OptionsVolume v(12, 12, 12, 240);
    const int start[3] = {6, 6, 6};
    const SegResult r = TraceAndMark(v.Seg(), SegBox{{0, 0, 0}, {12, 12, 12}}, start, 240, 200, 30);
    EXPECT_TRUE(r.listFull);
    EXPECT_GT(r.count, 0);
}

TEST(SegmentationOptions, MaskFileBadInputs)
{
    const auto dir = std::filesystem::temp_directory_path() / ("gy_mask_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string voxels(4 * 3 * 2, '\x7');
    const struct {
        const char* name;
        std::string bytes;
        MaskStatus status;
    } cases[] = {
        {"sound", OptionsU16(4) + OptionsU16(3) + OptionsU16(2) + voxels, MaskStatus::Done},
        {"longer than needed", OptionsU16(4) + OptionsU16(3) + OptionsU16(2) + voxels + "xx", MaskStatus::Done},
        {"empty", "", MaskStatus::Truncated},
        {"header cut", OptionsU16(4) + OptionsU16(3), MaskStatus::Truncated},
        {"voxels cut", OptionsU16(4) + OptionsU16(3) + OptionsU16(2) + voxels.substr(0, 5), MaskStatus::Truncated},
        {"other size", OptionsU16(4) + OptionsU16(3) + OptionsU16(3) + voxels + voxels, MaskStatus::WrongDimensions},
        {"hostile size", OptionsU16(65535) + OptionsU16(65535) + OptionsU16(65535), MaskStatus::WrongDimensions},
        {"zero size", OptionsU16(0) + OptionsU16(0) + OptionsU16(0), MaskStatus::WrongDimensions},
        // The other layouts the document reads and writes.
        {"version 2", OptionsU16(2) + OptionsU16(4) + OptionsU16(3) + OptionsU16(2) + std::string(68, '\x1') + voxels, MaskStatus::Done},
        {"second block", OptionsU16(0) + OptionsU16(1) + OptionsU16(4) + OptionsU16(3) + OptionsU16(2) + voxels + voxels, MaskStatus::Done},
        {"second block cut", OptionsU16(0) + OptionsU16(1) + OptionsU16(4) + OptionsU16(3) + OptionsU16(2) + voxels + voxels.substr(1),
         MaskStatus::Truncated},
    };
    for (const auto& c : cases) {
        const std::string path = (dir / c.name).string();
        std::ofstream(path, std::ios::binary) << c.bytes;
        std::vector<std::uint8_t> mask;
        EXPECT_EQ(ReadMaskVolume(path, 4, 3, 2, mask), c.status) << c.name;
        if (c.status == MaskStatus::Done)
            EXPECT_EQ(mask, std::vector<std::uint8_t>(24, 7)) << c.name;
        else
            EXPECT_FALSE(MaskMessage(c.status, path).empty()) << c.name;
    }
    std::vector<std::uint8_t> mask;
    EXPECT_EQ(ReadMaskVolume((dir / "missing").string(), 4, 3, 2, mask), MaskStatus::CannotOpen);
    EXPECT_EQ(MaskMessage(MaskStatus::CannotOpen, ""), "Error: Can not open mask .vmr file!");
    EXPECT_EQ(MaskMessage(MaskStatus::WrongDimensions, ""),
              "ERROR: Dimensions of mask file do not fit with project .vmr file!");
    // A failed load names the file it tried, on a line of its own.
    EXPECT_EQ(MaskMessage(MaskStatus::CannotOpen, "/opt/gyrolux/BrainTalMask.vmr"),
              "Error: Can not open mask .vmr file!\n/opt/gyrolux/BrainTalMask.vmr");
    EXPECT_EQ(MaskMessage(MaskStatus::WrongDimensions, "/data/mask.vmr"),
              "ERROR: Dimensions of mask file do not fit with project .vmr file!\n/data/mask.vmr");
    std::filesystem::remove_all(dir);
}

TEST(SegmentationOptions, ApplyAndMergeMask)
{
    OptionsVolume v(4, 1, 1, 0);
    v.data = {100, 150, 200, 240};
    const std::vector<std::uint8_t> mask = {0, 230, 245, 250};
    OptionsVolume a = v;
    ApplyMask(a.Seg(), mask.data(), 226);
    EXPECT_EQ(a.data, (std::vector<std::uint8_t>{0, 150, 200, 240}));
    OptionsVolume m = v;
    MergeMask(m.Seg(), mask.data(), 226, 245);
    EXPECT_EQ(m.data, (std::vector<std::uint8_t>{100, 230, 245, 240}));
}

TEST(SegmentationOptions, BoxPresets)
{
    // The Talairach box from the landmarks as the document holds them: read
    // from a .tal file (RP written before LP, the slots hold LP before RP).
    TalLandmarks landmarks;
    std::string message;
    ASSERT_TRUE(ParseTalFile("Project: head.vmr\nAC: 128 128 128\nPC: 151 128 128\nAP: 58 128 128\n"
                             "PP: 230 128 128\nSP: 128 54 128\nIP: 128 170 128\nRP: 128 128 60\n"
                             "LP: 128 128 196\n",
                             landmarks, "head.tal", message))
        << message;
    const SegBox tal = TalairachPresetBox(landmarks.point);
    EXPECT_EQ(tal.lo[0], 58);
    EXPECT_EQ(tal.hi[0], 230);
    EXPECT_EQ(tal.lo[1], 54);
    EXPECT_EQ(tal.hi[1], 170);
    EXPECT_EQ(tal.lo[2], 60);
    EXPECT_EQ(tal.hi[2], 196);
    const SegBox full = FullPresetBox(256, 200, 180);
    EXPECT_EQ(full.hi[0], 256);
    EXPECT_EQ(full.hi[2], 180);
    const SegBox mid = MidsagittalPresetBox();
    EXPECT_EQ(mid.lo[0], 90);
    EXPECT_EQ(mid.hi[0], 175);
    EXPECT_EQ(mid.lo[1], 90);
    EXPECT_EQ(mid.hi[1], 150);
    EXPECT_EQ(mid.lo[2], 128);
    EXPECT_EQ(mid.hi[2], 128);
    EXPECT_EQ(WideMidsagittalPresetBox().hi[0], 255);
    EXPECT_EQ(FullMidsagittalPresetBox().lo[0], 0);
}

TEST(SegmentationOptions, DocumentSettingsRoundTripAndExclusiveBoxes)
{
    for (int lag : {0, 1, 2})
        for (int keep : {0, 1})
            for (int mode : {0, 1, 2}) {
                SegmentationOptionsValues v;
                v.FromDocument(lag, keep, mode, 1, 1234);
                EXPECT_EQ(v.LagSmoothing(), lag);
                EXPECT_EQ(v.LagKeepR(), keep);
                EXPECT_EQ(v.SegCheckMode(), mode);
                EXPECT_EQ(v.nVoxelListSize, 1234);
                EXPECT_EQ(v.bInPlane, 1);
            }
    SegmentationOptionsValues v;
    v.ClickSmoothLagsCircular(true);
    EXPECT_EQ(v.bSmoothLags, 0);
    v.ClickSmoothLags(true);
    EXPECT_EQ(v.bSmoothLagsCircular, 0);
    v.ClickBorderForeground(true);
    v.ClickSegmentForeground(true);
    EXPECT_EQ(v.bBorderForeground, 0);
    EXPECT_EQ(v.SegCheckMode(), 1);
    EXPECT_TRUE(v.Validate().empty());
    v.nIsoNeighbourhood = 0;
    EXPECT_FALSE(v.Validate().empty());
    v.nIsoNeighbourhood = 1;
    v.nVoxelListSize = 3;
    EXPECT_FALSE(v.Validate().empty());
}

TEST(SegmentationOptions, CalcarineCutTakesIndicesOnlyWhenUsed)
{
    CalcarineCutValues opener;
    opener.anCalcarineVertices[0] = 17;
    CalcarineCutValues dialog;
    dialog.anCalcarineVertices[0] = 99;
    TakeCalcarineCut(dialog, opener);
    EXPECT_EQ(opener.bUseCalcarineVertices, 0);
    EXPECT_EQ(opener.anCalcarineVertices[0], 17);
    dialog.bUseCalcarineVertices = 1;
    TakeCalcarineCut(dialog, opener);
    EXPECT_EQ(opener.bUseCalcarineVertices, 1);
    EXPECT_EQ(opener.anCalcarineVertices[0], 99);
    EXPECT_EQ(opener.anCalcarineVertices[4], -1);
}
