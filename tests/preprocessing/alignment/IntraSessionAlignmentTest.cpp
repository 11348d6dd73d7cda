// Intra-session alignment without a document: output and log names, FMR runs
// and VTCs moved by known amounts (scipy's affine_transform) brought back onto
// the target, a source equal to the target, the refusals before any work and
// a failed fit that stops the alignment.

#include "AlignmentTestSupport.h"

#include "platform/MessageBox.h"
#include "preprocessing/alignment/IntraSessionAlignment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::vector<std::array<double, 6>> kIsaTruth = {
    {0, 0, 0, 0, 0, 0}, {0.6, -0.4, 0.3, 0.4, -0.3, 0.5}, {-0.5, 0.3, -0.2, -0.4, 0.35, -0.3}};
const float kIsaSpacing[3] = {3.0f, 3.0f, 4.0f};

std::string IsaSlurp(const std::string& path)
{
    return pptest::Bytes(path);
}

bool IsaExists(const std::string& path)
{
    return std::filesystem::exists(path);
}

}  // namespace

TEST(IntraSessionAlignment, OutputAndLogNames)
{
    const struct {
        const char* prefix;
        const char* aligned;
    } prefixes[] = {{"run-", "run_ISA-"}, {"run", "ru_ISA-"}, {"r", "_ISA-"}, {"", "_ISA-"}};
    for (const auto& p : prefixes)
        EXPECT_EQ(gy::AlignedSlicePrefix(p.prefix), p.aligned) << p.prefix;
    EXPECT_EQ(gy::AlignedFmrPath("/data/s1/run.fmr"), "/data/s1/run_ISA.fmr");
    EXPECT_EQ(gy::AlignedVtcPath("/data/s2/run.vtc"), "/data/s2/run_ISA.vtc");
    std::string longLog, mainLog;
    gy::FmrAlignmentLogNames("/data/target.fmr", longLog, mainLog);
    EXPECT_EQ(longLog, "/data/target_ISA_long.log");
    EXPECT_EQ(mainLog, "/data/target_ISA.log");
    gy::VtcAlignmentLogNames("/data/t1.vtc", longLog, mainLog);
    EXPECT_EQ(longLog, "/data/inter_vtc_t1_long.log");
    EXPECT_EQ(mainLog, "/data/inter_vtc_t1.log");
    EXPECT_EQ(gy::VtcAlignmentLogLine(1, 4, {0.5f, -1.25f, 0, 1, 2, -3}),
              "-> volume:    1   n_its:    4   dx: 0.5000 dy: -1.2500 dz: 0.0000    rx: 1.0000 ry: 2.0000 rz: "
              "-3.0000\n");
}

TEST(IntraSessionAlignment, FmrRunsMovedByKnownAmountsComeBackOntoTheTarget)
{
    pptest::TempFolder dir;
    pptest::MotionPhantom phantom;
    ASSERT_TRUE(pptest::MakeMotionPhantom(dir, 40, 40, 24, kIsaSpacing, kIsaTruth, phantom));
    const int nx = phantom.nx, ny = phantom.ny, nz = phantom.nz;
    // The target; two sources of the same name in two folders (one prefix
    // without "-"), each of two equal volumes; and the target itself.
    std::filesystem::create_directories(dir.File("a"));
    std::filesystem::create_directories(dir.File("b"));
    const std::string a = dir.File("a") + "/", b = dir.File("b") + "/";
    ASSERT_TRUE(pptest::WriteAlignmentRun(dir.Folder(), "target", "target-", nx, ny, nz, kIsaSpacing,
                                          {phantom.Volume(0), phantom.Volume(0)}));
    ASSERT_TRUE(pptest::WriteAlignmentRun(a, "run", "run-", nx, ny, nz, kIsaSpacing,
                                          {phantom.Volume(1), phantom.Volume(1)}));
    ASSERT_TRUE(pptest::WriteAlignmentRun(b, "run", "runB", nx, ny, nz, kIsaSpacing,
                                          {phantom.Volume(2), phantom.Volume(2)}));
    ASSERT_TRUE(pptest::WriteAlignmentRun(b, "same", "same-", nx, ny, nz, kIsaSpacing,
                                          {phantom.Volume(0), phantom.Volume(0)}));
    gy::IntraSessionRequest request;
    request.target = dir.File("target.fmr");
    request.sources = {a + "run.fmr", b + "run.fmr", b + "same.fmr"};
    request.threads = 2;
    const gy::IntraSessionResult r = gy::AlignFmrRuns(request);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(r.aligned.size(), 3u);
    EXPECT_EQ(r.samplingStep[0], 2);
    EXPECT_EQ(r.samplingStep[2], 1);

    // The logs beside the target, named after it only.
    EXPECT_EQ(r.mainLogPath, dir.File("target_ISA.log"));
    const std::string mainLog = IsaSlurp(dir.File("target_ISA.log"));
    const std::string longLog = IsaSlurp(dir.File("target_ISA_long.log"));
    EXPECT_EQ(mainLog.rfind("InterpolationMethod: Trilinear\nFullDataSet: No   (sampling: 2 2 1)\n"
                            "MaxNrOfLevMarqIterations: 100\n\nTarget FMR file: " +
                                request.target + "\n\nSource FMR file: " + a + "run.fmr\n-> volume:    1",
                            0),
              0u)
        << mainLog;
    EXPECT_NE(longLog.find("volume: 1 iteration: 1"), std::string::npos);
    for (std::size_t s = 0; s < 2; ++s) {
        const std::vector<double> p = pptest::AlignmentLogParameters(mainLog, "Source FMR file: " + request.sources[s]);
        ASSERT_EQ(p.size(), 6u);
        for (std::size_t j = 0; j < 6; ++j)
            EXPECT_NEAR(p[j], kIsaTruth[s + 1][j], 0.05) << "source " << s << " parameter " << j + 1;
    }

    // The outputs beside their own sources.
    EXPECT_TRUE(IsaExists(a + "run_ISA.fmr"));
    EXPECT_TRUE(IsaExists(a + "run_ISA-1.stc"));
    EXPECT_TRUE(IsaExists(b + "run_ISA.fmr"));
    EXPECT_TRUE(IsaExists(b + "run_ISA-1.stc"));  // "runB" lost its last character
    FmrHeader h;
    ASSERT_EQ(ReadFmrHeaderFile(b + "run_ISA.fmr", h).status, FmrReadStatus::Ok);
    EXPECT_EQ(h.strPrefix, "run_ISA-");
    EXPECT_EQ(h.nVolumes, 2);

    // The aligned data equal the target within interpolation error.
    const std::vector<std::uint16_t> target(phantom.Volume(0), phantom.Volume(0) + phantom.Voxels());
    double mean = 0.0;
    for (std::uint16_t v : target)
        mean += v;
    mean /= static_cast<double>(target.size());
    for (const std::string& folder : {a, b})
        for (int v = 0; v < 2; ++v) {
            const std::vector<std::uint16_t> aligned =
                pptest::ReadAlignmentVolume(folder, "run_ISA-", nx, ny, nz, 2, v);
            ASSERT_EQ(aligned.size(), target.size());
            EXPECT_LT(pptest::InteriorDifference(aligned, target, nx, ny, nz, 3), 0.03 * mean) << folder << v;
        }
    // A source equal to the target stays unchanged, every voxel of it.
    const std::vector<double> same = pptest::AlignmentLogParameters(mainLog, "Source FMR file: " + b + "same.fmr");
    ASSERT_EQ(same.size(), 6u);
    for (double p : same)
        EXPECT_EQ(p, 0.0);
    for (int v = 0; v < 2; ++v)
        EXPECT_EQ(pptest::ReadAlignmentVolume(b, "same_ISA-", nx, ny, nz, 2, v), target);
}

TEST(IntraSessionAlignment, RefusedBeforeAnyWork)
{
    pptest::TempFolder dir;
    const int nx = 12, ny = 10, nz = 6;
    std::vector<std::uint16_t> volume(std::size_t(nx) * ny * nz, 500);
    std::vector<std::uint16_t> other(std::size_t(nx + 2) * ny * nz, 500);
    ASSERT_TRUE(pptest::WriteAlignmentRun(dir.Folder(), "target", "t-", nx, ny, nz, kIsaSpacing, {volume.data()}));
    ASSERT_TRUE(pptest::WriteAlignmentRun(dir.Folder(), "good", "g-", nx, ny, nz, kIsaSpacing, {volume.data()}));
    ASSERT_TRUE(pptest::WriteAlignmentRun(dir.Folder(), "wide", "w-", nx + 2, ny, nz, kIsaSpacing, {other.data()}));
    const float thick[3] = {3.0f, 3.0f, 5.0f};
    ASSERT_TRUE(pptest::WriteAlignmentRun(dir.Folder(), "thick", "k-", nx, ny, nz, thick, {volume.data()}));
    ASSERT_TRUE(pptest::WriteAlignmentRun(dir.Folder(), "short", "s-", nx, ny, nz, kIsaSpacing, {volume.data()}));
    std::filesystem::remove(dir.File("s-6.stc"));
    ASSERT_TRUE(pptest::WriteAlignmentVtc(dir.File("target.vtc"), nx, ny, nz, {volume.data()}));
    ASSERT_TRUE(pptest::WriteAlignmentVtc(dir.File("shifted.vtc"), nx, ny, nz, {volume.data()}, 4));
    const std::vector<std::string> before = dir.Entries();

    const struct {
        bool fmr;
        const char* source;
        const char* expected;  // a part of the message
    } cases[] = {
        {true, "wide.fmr", "different dimensions than the target FMR file!\n\n"},
        {true, "thick.fmr", "voxel sizes"},
        {true, "missing.fmr", "Can not open .fmr file"},
        {true, "short.fmr", "s-6.stc"},
        {false, "shifted.vtc", "another box or resolution than the target VTC!\n\n"},
        {false, "missing.vtc", "Could not find specified Source VTC file!"},
    };
    for (const auto& c : cases) {
        gy::IntraSessionRequest request;
        request.target = dir.File(c.fmr ? "target.fmr" : "target.vtc");
        request.sources = {dir.File(c.fmr ? "good.fmr" : "target.vtc"), dir.File(c.source)};
        const gy::IntraSessionResult r = c.fmr ? gy::AlignFmrRuns(request) : gy::AlignVtcFiles(request);
        EXPECT_FALSE(r.ok) << c.source;
        EXPECT_NE(r.message.find(c.expected), std::string::npos) << c.source << ": " << r.message;
        if (std::string(c.source).find("missing") == std::string::npos) {
            EXPECT_NE(r.message.find(dir.File(c.source)), std::string::npos) << "the source is named: " << r.message;
        }
        EXPECT_EQ(dir.Entries(), before) << c.source << ": nothing is written";
    }
    // A target that is missing.
    gy::IntraSessionRequest request;
    request.target = dir.File("none.vtc");
    request.sources = {dir.File("target.vtc")};
    const gy::IntraSessionResult r = gy::AlignVtcFiles(request);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.rfind("ERROR: Could not find specified Target VTC file!", 0), 0u);
    EXPECT_EQ(dir.Entries(), before);
}

TEST(IntraSessionAlignment, AFailedFitWritesNothingForItOrLaterSources)
{
    pptest::TempFolder dir;
    const int nx = 16, ny = 16, nz = 8;
    std::vector<std::uint16_t> volume(std::size_t(nx) * ny * nz);
    for (std::size_t i = 0; i < volume.size(); ++i)
        volume[i] = static_cast<std::uint16_t>(300 + (i * 37) % 700);
    const std::vector<std::uint16_t> empty(volume.size(), 0);
    ASSERT_TRUE(pptest::WriteAlignmentRun(dir.Folder(), "target", "t-", nx, ny, nz, kIsaSpacing, {volume.data()}));
    ASSERT_TRUE(pptest::WriteAlignmentRun(dir.Folder(), "first", "f-", nx, ny, nz, kIsaSpacing, {volume.data()}));
    ASSERT_TRUE(pptest::WriteAlignmentRun(dir.Folder(), "dark", "d-", nx, ny, nz, kIsaSpacing, {empty.data()}));
    ASSERT_TRUE(pptest::WriteAlignmentRun(dir.Folder(), "last", "l-", nx, ny, nz, kIsaSpacing, {volume.data()}));
    gy::IntraSessionRequest request;
    request.target = dir.File("target.fmr");
    request.sources = {dir.File("first.fmr"), dir.File("dark.fmr"), dir.File("last.fmr")};
    MessageRecorder messages;
    const gy::IntraSessionResult r = gy::AlignFmrRuns(request);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.aligned.size(), 1u);
    EXPECT_TRUE(IsaExists(dir.File("first_ISA.fmr")));
    EXPECT_FALSE(IsaExists(dir.File("dark_ISA.fmr")));
    EXPECT_FALSE(IsaExists(dir.File("d_ISA-1.stc")));
    EXPECT_FALSE(IsaExists(dir.File("last_ISA.fmr")));
    EXPECT_NE(r.message.find(dir.File("dark.fmr")), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("Sources aligned: \n" + dir.File("first.fmr")), std::string::npos) << r.message;
    // The logs are kept.
    EXPECT_NE(IsaSlurp(dir.File("target_ISA.log")).find("Source FMR file: " + dir.File("dark.fmr")),
              std::string::npos);
    g_bPreprocessingAbort = 0;
}

TEST(IntraSessionAlignment, VtcsMovedByKnownAmountsComeBackOntoTheTarget)
{
    pptest::TempFolder dir;
    const float unit[3] = {1.0f, 1.0f, 1.0f};
    pptest::MotionPhantom phantom;
    ASSERT_TRUE(pptest::MakeMotionPhantom(dir, 46, 40, 40, unit, kIsaTruth, phantom));
    const int nx = phantom.nx, ny = phantom.ny, nz = phantom.nz;
    ASSERT_TRUE(pptest::WriteAlignmentVtc(dir.File("target.vtc"), nx, ny, nz, {phantom.Volume(0), phantom.Volume(0)}));
    ASSERT_TRUE(pptest::WriteAlignmentVtc(dir.File("one.vtc"), nx, ny, nz,
                                          {phantom.Volume(1), phantom.Volume(1), phantom.Volume(1)}));
    ASSERT_TRUE(pptest::WriteAlignmentVtc(dir.File("two.vtc"), nx, ny, nz,
                                          {phantom.Volume(2), phantom.Volume(2), phantom.Volume(2)}));
    gy::IntraSessionRequest request;
    request.target = dir.File("target.vtc");
    request.sources = {dir.File("one.vtc"), dir.File("two.vtc"), dir.File("target.vtc")};
    request.threads = 2;
    const gy::IntraSessionResult r = gy::AlignVtcFiles(request);
    ASSERT_TRUE(r.ok) << r.message;
    const std::string mainLog = IsaSlurp(dir.File("inter_vtc_target.log"));
    EXPECT_EQ(mainLog.rfind("InterpolationMethod: Trilinear\nFullDataSet: No\nMaxNrOfLevMarqIterations: 100\n\n"
                            "Target VTC file: " +
                                request.target + "\n\nSource VTC file: " + request.sources[0] + "\n",
                            0),
              0u)
        << mainLog;
    EXPECT_TRUE(IsaExists(dir.File("inter_vtc_target_long.log")));
    for (std::size_t s = 0; s < 2; ++s) {
        const std::vector<double> p = pptest::AlignmentLogParameters(mainLog, "Source VTC file: " + request.sources[s]);
        ASSERT_EQ(p.size(), 6u);
        for (std::size_t j = 0; j < 6; ++j)
            EXPECT_NEAR(p[j], kIsaTruth[s + 1][j], 0.05) << "source " << s << " parameter " << j + 1 << "\n"
                                                          << mainLog;
    }
    const std::vector<std::uint16_t> target(phantom.Volume(0), phantom.Volume(0) + phantom.Voxels());
    double mean = 0.0;
    for (std::uint16_t v : target)
        mean += v;
    mean /= static_cast<double>(target.size());
    for (const char* name : {"one_ISA.vtc", "two_ISA.vtc"})
        for (int t = 0; t < 3; ++t) {
            const std::vector<std::uint16_t> aligned = pptest::ReadAlignmentVtcVolume(dir.File(name), t);
            ASSERT_EQ(aligned.size(), target.size()) << name;
            EXPECT_LT(pptest::InteriorDifference(aligned, target, nx, ny, nz, 3), 0.03 * mean) << name << t;
        }
    EXPECT_EQ(pptest::ReadAlignmentVtcVolume(dir.File("target_ISA.vtc"), 1), target);
}
