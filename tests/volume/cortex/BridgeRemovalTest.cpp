// Bridge removal: handles are cut and flagged 236, tunnels and cavities
// filled with 240, and the result is one piece whose boundary is a sphere;
// single links and protrusions stay. Topology is checked with the program's
// measures and against numpy/scipy.

#include "volume/cortex/BridgeRemoval.h"

#include "common/FileBytes.h"
#include "document/formats/VmrFile.h"
#include "tests/volume/CortexPhantom.h"
#include "volume/cortex/VoxelTopology.h"
#include "volume/segmentation/BorderFunctions.h"

#include "FoldedHemispherePhantom.h"
#include "TopologyReference.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cortexphantom::Phantom;

gy::BridgeRemovalParams Params()
{
    gy::BridgeRemovalParams p;
    p.grey = cortexphantom::kGrey;
    p.white = cortexphantom::kWhite;
    p.threshold = (p.grey + p.white) * 0.5F;
    return p;
}

std::vector<std::uint8_t> Kept(const std::vector<std::uint8_t>& out)
{
    std::vector<std::uint8_t> m(out.size());
    for (std::size_t v = 0; v < out.size(); ++v)
        m[v] = out[v] >= 100 && out[v] != gy::kBridgeFlagLabel ? 1 : 0;
    return m;
}

int Flagged(const std::vector<std::uint8_t>& out)
{
    int n = 0;
    for (std::uint8_t v : out)
        n += v == gy::kBridgeFlagLabel;
    return n;
}

// ---- the removal ----

// A white block (10..30) with a one-voxel U-shaped rod from its face i = 30 at
// j = 14 and j = 26 out to i = 36 (i = 36, j 15..25, k = 20): a handle whose
// cheapest cut is the slightly darker voxel (36, 20, 20).
Phantom BrBlockWithHandle(int n)
{
    Phantom p(n);
    const int lo[3] = {10, 10, 10}, hi[3] = {30, 30, 30};
    p.Block(lo, hi, cortexphantom::kWhite, true);
    p.Rod(0, 31, 36, 14, 20, cortexphantom::kWhite);
    p.Rod(0, 31, 36, 26, 20, cortexphantom::kWhite);
    p.Rod(1, 15, 25, 20, 36, cortexphantom::kWhite);
    p.intensity[p.Index(36, 20, 20)] = 150;
    return p;
}

TEST(BridgeRemoval, HandlesAreFlaggedCavitiesFilledAndLabelsKept)
{
    // Why: the output carries the cut voxels as 236 for the caller to remove, the filled
    // ones as 240, and every other voxel of the segmentation with its own label.
    const int n = 48;
    Phantom p = BrBlockWithHandle(n);
    for (int k = 19; k <= 21; ++k)  // a 3 x 3 x 3 dark bubble inside the block
        for (int j = 19; j <= 21; ++j)
            for (int i = 19; i <= 21; ++i) {
                p.segmentation[p.Index(i, j, k)] = 0;
                p.intensity[p.Index(i, j, k)] = 40;
            }
    p.segmentation[p.Index(12, 12, 12)] = gy::kBridgeFlagLabel;  // an old flag inside is kept as 240
    const gy::VoxelTopology before = gy::MeasureTopology(p.Mask(226).data(), n, n, n);
    ASSERT_EQ(before.handles, 1);
    ASSERT_EQ(before.cavities, 1);

    std::vector<std::uint8_t> out;
    gy::BridgeRemovalStats stats;
    std::string message;
    int lastProgress = -1;
    ASSERT_TRUE(gy::RemoveBridges(p.segmentation.data(), p.intensity.data(), n, n, n, Params(), out, &stats,
                                  [&](int pc) { lastProgress = pc; }, message))
        << message;
    EXPECT_EQ(lastProgress, 100);
    EXPECT_EQ(Flagged(out), 1);
    EXPECT_EQ(out[p.Index(36, 20, 20)], gy::kBridgeFlagLabel);
    EXPECT_EQ(stats.flagged, 1);
    EXPECT_EQ(stats.added, 27);
    EXPECT_EQ(stats.cavities, 1);
    EXPECT_EQ(stats.cuts, 1);
    for (std::size_t v = 0; v < out.size(); ++v) {
        if (p.segmentation[v] == cortexphantom::kLabel && v != p.Index(36, 20, 20)) {
            ASSERT_EQ(out[v], cortexphantom::kLabel) << v;
        }
    }
    EXPECT_EQ(out[p.Index(20, 20, 20)], 240);
    EXPECT_EQ(out[p.Index(12, 12, 12)], 240);
    const std::vector<std::uint8_t> kept = Kept(out);
    const gy::VoxelTopology after = gy::MeasureTopology(kept.data(), n, n, n);
    EXPECT_TRUE(after.IsSphere());
    EXPECT_EQ(after.surfaceEuler, 2);
    topologyref::ReferenceTopology ref;
    ASSERT_TRUE(topologyref::MeasureWithScipy(kept, n, n, n, ref));
    EXPECT_EQ(ref.components, 1);
    EXPECT_EQ(ref.euler, 1);
    EXPECT_EQ(ref.boundaryEuler, 2);
}

TEST(BridgeRemoval, HandleIsCutAtItsDarkestVoxelEvenWhenBright)
{
    // Why: a thin loop on one block is a handle of the surface, whatever its intensity.
    const int n = 48;
    const Phantom p = BrBlockWithHandle(n);
    const std::vector<std::uint8_t> before = p.Mask(226);
    ASSERT_EQ(gy::EulerCharacteristic26(before.data(), n, n, n), 0);

    std::vector<std::uint8_t> out;
    std::string message;
    ASSERT_TRUE(gy::RemoveBridges(p.segmentation.data(), p.intensity.data(), n, n, n, Params(), out, nullptr, {},
                                  message));
    EXPECT_EQ(Flagged(out), 1);
    EXPECT_EQ(out[p.Index(36, 20, 20)], gy::kBridgeFlagLabel);
    const std::vector<std::uint8_t> kept = Kept(out);
    EXPECT_EQ(gy::CountComponents26(kept.data(), n, n, n), 1);
    EXPECT_EQ(gy::EulerCharacteristic26(kept.data(), n, n, n), 1);
}

TEST(BridgeRemoval, KeepsSingleLinksAndProtrusions)
{
    // Why: a link that joins two parts once, bright or grey, or a dangling grey rod closes no
    // loop: the surface is a sphere with them, and they stay.
    const int n = 64;
    const Phantom bright = cortexphantom::TwoHemispheres(n, cortexphantom::kWhite);
    const Phantom grey = cortexphantom::TwoHemispheres(n, 110);
    Phantom withStalk = bright;
    withStalk.Rod(0, n / 2 + n / 8 + 1, n / 2 + n / 8 + 6, n / 2, n / 2 - 10, 120);  // a dangling grey rod
    for (const Phantom* p : std::vector<const Phantom*>{&bright, &grey, &withStalk}) {
        std::vector<std::uint8_t> out;
        std::string message;
        ASSERT_TRUE(gy::RemoveBridges(p->segmentation.data(), p->intensity.data(), n, n, n, Params(), out, nullptr,
                                      {}, message));
        EXPECT_EQ(Flagged(out), 0);
        EXPECT_EQ(Kept(out), p->Mask(226));
    }
}

TEST(BridgeRemoval, ClearingForReconstructionAfterwardsChangesNothing)
{
    // Why: the automatic segmentation removes the 236 voxels and runs "Clear for rec.", which
    // deletes voxels at edge-only and corner-only contacts and could break the topology again;
    // the corrected segmentation has no such contact, so it stays a sphere.
    const cortexphantom::FoldedHemisphere p = cortexphantom::MakeFoldedHemisphere(96, 3, 6);
    const int n = p.n;
    std::vector<std::uint8_t> out;
    std::string message;
    ASSERT_TRUE(gy::RemoveBridges(p.segmentation.data(), p.intensity.data(), n, n, n, Params(), out, nullptr, {},
                                  message));
    EXPECT_GT(std::count(out.begin(), out.end(), gy::kBridgeFlagLabel), 0);
    for (std::uint8_t& v : out)
        if (v == gy::kBridgeFlagLabel)
            v = 0;
    const gy::SegVolume view{out.data(), n, n, n};
    const gy::SegResult r = gy::PrepareSegmentationBoundary(view, 100, 240, 3000000);
    EXPECT_EQ(r.count, 0);
    const std::vector<std::uint8_t> kept = Kept(out);
    const gy::VoxelTopology t = gy::MeasureTopology(kept.data(), n, n, n);
    EXPECT_TRUE(t.IsSphere());
    EXPECT_EQ(t.surfaceEuler, 2);
}

TEST(BridgeRemoval, IsDeterministic)
{
    const int n = 40;
    Phantom p = cortexphantom::TwoHemispheres(n, 110);
    p.Rod(2, n / 2 - 2, n / 2 + 2, n / 2 - 4, n / 2 - 4, 120);  // a second grey link: a handle
    std::vector<std::uint8_t> a, b;
    std::string m;
    gy::BridgeRemovalParams params = Params();
    params.threads = 1;
    ASSERT_TRUE(gy::RemoveBridges(p.segmentation.data(), p.intensity.data(), n, n, n, params, a, nullptr, {}, m));
    params.threads = 3;
    ASSERT_TRUE(gy::RemoveBridges(p.segmentation.data(), p.intensity.data(), n, n, n, params, b, nullptr, {}, m));
    EXPECT_GT(Flagged(a), 0);
    EXPECT_EQ(a, b);
}

TEST(BridgeRemoval, RefusesBadArguments)
{
    std::vector<std::uint8_t> v(8, 240), out;
    std::string message;
    struct Case {
        const char* name;
        int dims[3];
        int mode, flag;
        float grey;
        int threads;
    } const cases[] = {
        {"zero size", {0, 2, 2}, 2, 1, 100, 0},
        {"negative size", {2, -2, 2}, 2, 1, 100, 0},
        {"huge size", {1 << 20, 1 << 20, 1 << 20}, 2, 1, 100, 0},
        {"mode", {2, 2, 2}, 1, 1, 100, 0},
        {"flag", {2, 2, 2}, 2, 5, 100, 0},
        {"not a number", {2, 2, 2}, 2, 1, std::nanf(""), 0},
        {"negative threads", {2, 2, 2}, 2, 1, 100, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gy::BridgeRemovalParams p = Params();
        p.mode = c.mode;
        p.flag = c.flag;
        p.grey = c.grey;
        p.threads = c.threads;
        message.clear();
        EXPECT_FALSE(gy::RemoveBridges(v.data(), v.data(), c.dims[0], c.dims[1], c.dims[2], p, out, nullptr, {},
                                       message));
        EXPECT_EQ(message.rfind("ERROR:", 0), 0U) << message;
    }
    // Equal grey and white intensities are allowed (a step cost at the threshold).
    gy::BridgeRemovalParams equal = Params();
    equal.white = equal.grey;
    EXPECT_TRUE(gy::RemoveBridges(v.data(), v.data(), 2, 2, 2, equal, out, nullptr, {}, message));
}

// ---- the file call ----

class BridgeRemovalFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("gy-bridge-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir / "other.dir");
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& voxels, int n)
    {
        std::string bytes, message;
        const std::uint32_t header[17] = {};
        EXPECT_TRUE(FormatVmr(voxels.data(), nullptr, n, n, n, 1, 0, 1, header, bytes, message));
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    fs::path m_dir;
};

TEST(BridgeRemovalPath, CutsTheExtensionOfTheFileNameOnly)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/data/sub.01/brain_LH_WM.vmr", "/data/sub.01/brain_LH_WM_BL2.vmr"},
        {"/data/sub.01/brain", "/data/sub.01/brain_BL2.vmr"},
        {"brain", "brain_BL2.vmr"},
        {"a.b.vmr", "a.b_BL2.vmr"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gy::BridgeRemovalOutputPath(c.in), c.out) << c.in;
}

TEST_F(BridgeRemovalFiles, WritesPlainVolumeBesideTheSegmentationWithSourceElsewhere)
{
    const int n = 40;
    Phantom p = cortexphantom::TwoHemispheres(n, 110);
    p.Rod(2, n / 2 - 2, n / 2 + 2, n / 2 - 4, n / 2 - 4, 120);  // a second link: one voxel is cut
    const std::string seg = Write("head_LH_WM.vmr", p.segmentation, n);
    const std::string src = Write("other.dir/head.vmr", p.intensity, n);
    std::string message;
    ASSERT_TRUE(gy::RemoveBridgesFiles(seg, src, Params(), {}, message)) << message;
    VmrVolume out;
    ASSERT_TRUE(ReadVmrFile((m_dir / "head_LH_WM_BL2.vmr").string(), out, message)) << message;
    EXPECT_EQ(out.nVersion, 1);
    EXPECT_EQ(out.nDimX, n);
    EXPECT_EQ(out.nDimZ, n);
    EXPECT_EQ(Flagged(out.voxels), 1);
}

TEST_F(BridgeRemovalFiles, BadInputsGiveMessagesAndWriteNothing)
{
    const int n = 8;
    const Phantom p = cortexphantom::TwoHemispheres(n, 110);
    const std::string seg = Write("seg.vmr", p.segmentation, n);
    const std::string src = Write("src.vmr", p.intensity, n);
    const std::string small = Write("small.vmr", std::vector<std::uint8_t>(27, 0), 3);
    const std::string truncated = (m_dir / "truncated.vmr").string();
    {
        std::string bytes;
        std::ifstream f(src, std::ios::binary);
        bytes = gytest::StreamBytes(f);
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() - 10);
    }
    const std::string hostile = (m_dir / "hostile.vmr").string();
    std::ofstream(hostile, std::ios::binary) << std::string("\xff\xff\xff\xff\xff\xff\x01\x02", 8);
    const std::string empty = (m_dir / "empty.vmr").string();
    std::ofstream(empty, std::ios::binary).flush();
    const struct {
        const char* name;
        std::string seg, src;
    } cases[] = {
        {"missing segmentation", (m_dir / "none.vmr").string(), src},
        {"missing source", seg, (m_dir / "none.vmr").string()},
        {"sizes differ", seg, small},
        {"truncated source", seg, truncated},
        {"hostile sizes", hostile, src},
        {"empty file", seg, empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        EXPECT_FALSE(gy::RemoveBridgesFiles(c.seg, c.src, Params(), {}, message));
        EXPECT_FALSE(message.empty());
        EXPECT_FALSE(fs::exists(gy::BridgeRemovalOutputPath(c.seg)));
    }
}

}  // namespace

#include "volume/cortex/BridgeRemovalValues.h"

namespace {

TEST(BridgeRemovalDialogValues, GoChecksFilesAndIntensities)
{
    const struct {
        const char* name;
        const char* seg;
        const char* src;
        const char* grey;
        const char* white;
        const char* message;
    } cases[] = {
        {"equal values", "/a/s.vmr", "/a/i.vmr", "100", "100", ""},
        {"white below grey", "/a/s.vmr", "/a/i.vmr", "120", "100",
         "ERROR: White matter intensity should be higher than grey matter intensity."},
        {"white above 225", "/a/s.vmr", "/a/i.vmr", "100", "226",
         "ERROR: intensity values for grey and white matter should be within the range 0-225."},
        {"negative grey", "/a/s.vmr", "/a/i.vmr", "-5", "100",
         "ERROR: intensity values for grey and white matter should be within the range 0-225."},
        {"leading digits", "/a/s.vmr", "/a/i.vmr", "90abc", "+150", ""},
        {"no digits read as 0", "/a/s.vmr", "/a/i.vmr", "x", "150", ""},
        {"no source", "/a/s.vmr", "", "90", "150",
         "ERROR: You must specify both file names and values for the grey and white matter intensity!"},
        {"no white", "/a/s.vmr", "/a/i.vmr", "90", "",
         "ERROR: You must specify both file names and values for the grey and white matter intensity!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gy::BridgeRemovalDlgValues v = gy::BridgeRemovalDlgValues::Initial("s.vmr", c.seg);
        v.m_strSourcePath = c.src;
        v.m_strGrey = c.grey;
        v.m_strWhite = c.white;
        EXPECT_EQ(v.ValidateGo(), c.message);
    }
    gy::BridgeRemovalDlgValues v = gy::BridgeRemovalDlgValues::Initial("head.vmr", "/d/head.vmr");
    EXPECT_EQ(v.m_strPresegmentedName, "..\\head.vmr");
    EXPECT_EQ(v.ValidateEstimate(), "ERROR: Both file names required!");
    EXPECT_EQ(gy::BridgeRemovalDlgValues::ShownName("/x/y/brain.vmr"), "..\\brain.vmr");
    EXPECT_EQ(gy::BridgeRemovalDlgValues::ShownName("brain.vmr"), "..\\brain.vmr");
}

}  // namespace
