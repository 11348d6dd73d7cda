// The motion correction of runs and VTCs in memory: phantoms moved by known
// parameters (scipy.ndimage.affine_transform) are recovered, and scipy's own
// least-squares fit finds the same; identical volumes stop after one step and
// stay as they were; the log and parameter-file texts; the refusals and a
// failed fit, which leave the data untouched.

#include "MotionTestSupport.h"

#include "platform/MessageBox.h"
#include "platform/ProgramEnd.h"
#include "preprocessing/motion/MotionCorrection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <csignal>
#include <sstream>

namespace {

// Head motion of a few tenths of a millimetre and degree: within this range
// the interpolation of the phantom biases its least-squares optimum by less
// than the tolerance.
const std::vector<std::array<double, 6>> kMotionTruth = {
    {0, 0, 0, 0, 0, 0},
    {0.6, -0.4, 0.3, 0.4, -0.3, 0.5},
    {-0.5, 0.3, -0.2, -0.4, 0.35, -0.3},
    {0.2, 0.5, -0.4, 0.2, 0.4, -0.35},
};

// The phantom as a run in memory.
struct PhantomFmrRun {
    // Pointers into the phantom's own storage, so a correction of `run` overwrites the phantom.
    // The phantom must outlive this struct.
    std::vector<std::uint16_t*> volumes;
    gy::FmrMotionRun run;

    // `run.volumes` ends up pointing at this object's own `volumes` vector. A copy of the struct
    // would still point at the vector of the object it was copied from, so build one per phantom
    // and use it in place.
    PhantomFmrRun(pptest::MotionPhantom& p, const float spacing[3])
    {
        for (int i = 0; i < p.volumes; ++i)
            volumes.push_back(p.Volume(i));
        // Taken after the last push_back: a growing vector may move its storage, and an earlier
        // data() pointer would then dangle.
        run.volumes = volumes.data();
        run.volumeCount = p.volumes;
        run.grid = {p.nx, p.ny, p.nz, spacing[0], spacing[1], spacing[2]};
    }
};

// A run of nx x ny x slices voxels and `volumes` volumes whose values vary
// in space and time, in memory, with its view for the correction.
struct SmallRun {
    // One vector per volume. The tests compare this member as a whole with a copy taken before the
    // correction, which shows whether a voxel changed.
    std::vector<std::vector<std::uint16_t>> values;
    std::vector<std::uint16_t*> volumes;
    gy::FmrMotionRun fmr;

    // The values run from 300 to 799, repeat every 500 voxels and are shifted from volume to
    // volume: voxel 2 of volume 1 gets 300 + (2 * 7 + 1 * 13) % 500 = 327. They lie above the
    // threshold of 100 used below and far under the 60000 that is meant to leave no voxel for the
    // fit.
    SmallRun(int nx, int ny, int slices, int count)
        : values(static_cast<std::size_t>(count), std::vector<std::uint16_t>(std::size_t(nx) * ny * slices))
    {
        for (std::size_t v = 0; v < values.size(); ++v)
            for (std::size_t i = 0; i < values[v].size(); ++i)
                values[v][i] = static_cast<std::uint16_t>(300 + (i * 7 + v * 13) % 500);
        // The pointers are collected once the vectors are filled. Resizing one of them afterwards
        // would leave `fmr` with a stale address.
        for (auto& v : values)
            volumes.push_back(v.data());
        fmr.volumes = volumes.data();
        fmr.volumeCount = count;
        fmr.grid = {nx, ny, slices, 3.0f, 3.0f, 5.0f};
    }
};

// Takes six numbers at a time, whatever the line breaks, until a read fails. A missing or empty
// file gives an empty list and an incomplete last group is dropped, so callers must check the size
// before they index.
std::vector<std::array<double, 6>> ReadAnchorParameters(const std::string& path)
{
    std::vector<std::array<double, 6>> out;
    std::ifstream in(path);
    std::array<double, 6> a{};
    while (in >> a[0] >> a[1] >> a[2] >> a[3] >> a[4] >> a[5])
        out.push_back(a);
    return out;
}

// Builds one job line for the reference script, its fields parted by single blanks in a fixed
// order: the two files, the sizes, the volume count, the spacing, the threshold. For the run test
// below the numbers read "48 48 30 3 3 3 4 100": 48 x 48 x 30 voxels, 3 volumes, 3 x 3 x 4 mm,
// threshold 100.
std::string AnchorJob(const pptest::TempFolder& dir, const std::string& raw, const std::string& out,
                      const pptest::MotionPhantom& p, const float spacing[3], int threshold)
{
    std::ostringstream s;
    s << "anchor " << raw << ' ' << out << ' ' << p.nx << ' ' << p.ny << ' ' << p.nz << ' ' << p.volumes << ' '
      << spacing[0] << ' ' << spacing[1] << ' ' << spacing[2] << ' ' << threshold;
    (void)dir;
    return s.str();
}

}  // namespace

TEST(MotionCorrection, FmrPhantomRecoveredAndScipyAgrees)
{
    pptest::TempFolder dir;
    // GTEST_SKIP returns from the test body, so a machine without these Python packages reports
    // the test as skipped and not as failed.
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    const float spacing[3] = {3.0f, 3.0f, 4.0f};
    pptest::MotionPhantom phantom;
    // The first entry holds six zeros, which leaves volume 0 unmoved. The others can then be
    // compared directly with the parameters found against volume 0.
    const std::vector<std::array<double, 6>> truth(kMotionTruth.begin(), kMotionTruth.begin() + 3);
    ASSERT_TRUE(pptest::MakeMotionPhantom(dir, 48, 48, 30, spacing, truth, phantom));
    // Written before any correction runs: the correction works in place, and scipy must see the
    // volumes as they were moved.
    pptest::WriteRaw(dir.File("moved.raw"), phantom.values);
    ASSERT_TRUE(pptest::RunMotionReference(
        dir, {AnchorJob(dir, dir.File("moved.raw"), dir.File("anchor.txt"), phantom, spacing, 100)}));
    const std::vector<std::array<double, 6>> anchor = ReadAnchorParameters(dir.File("anchor.txt"));
    // The anchor file has no entry for the reference, so anchor[v - 1] belongs to volume v. The
    // loops below rely on this shift by one.
    ASSERT_EQ(anchor.size(), truth.size() - 1);

    // The reduced data set (steps of a sixteenth of the sizes) with the
    // windowed sinc, on a copy first.
    {
        // The second fit further down needs the phantom still moved, so this one may only
        // overwrite a copy.
        pptest::MotionPhantom copy = phantom;
        const PhantomFmrRun reducedRun(copy, spacing);
        gy::FmrMotionOptions reduced;
        // 48 / 16 = 3 in x and y. The slice step keeps its default, which the log shows as 1.
        reduced.samplingStep[0] = reduced.samplingStep[1] = 3;
        reduced.sinc = true;
        reduced.threads = 2;
        const gy::MotionCorrectionResult r = gy::CorrectFmrRunMotion(reducedRun.run, reduced);
        ASSERT_FALSE(r.aborted);
        // rfind with position 0 can match only at the very start, so this checks how the log
        // begins and leaves the rest of it open.
        EXPECT_EQ(r.mainLog.rfind("InterpolationMethod: WindowedSincFunction\nFullDataSet: No   (sampling: 3 3 1)\n", 0),
                  0u);
        for (std::size_t v = 1; v < truth.size(); ++v)
            for (std::size_t j = 0; j < 6; ++j)
                EXPECT_NEAR(r.parameters[v][j], truth[v][j], 0.05) << "reduced, volume " << v << " parameter " << j + 1;
    }
    const PhantomFmrRun fmr(phantom, spacing);
    gy::FmrMotionOptions options;
    options.startWithLastParams = false;
    options.threads = 3;
    std::vector<int> reported;
    const gy::MotionCorrectionResult r =
        gy::CorrectFmrRunMotion(fmr.run, options, [&](int v, const gy::MotionParameters&) { reported.push_back(v); });
    ASSERT_FALSE(r.aborted);
    // The callback gets volume numbers counted from 0, in rising order even with three threads,
    // and it is not called for the reference.
    EXPECT_EQ(reported, (std::vector<int>{1, 2}));
    for (std::size_t v = 1; v < truth.size(); ++v)
        for (std::size_t j = 0; j < 6; ++j) {
            // Three comparisons, because two are not enough: with both fits within 0.05 of the
            // truth but on opposite sides they could still lie 0.1 apart. The third holds them to
            // 0.05 of each other.
            EXPECT_NEAR(r.parameters[v][j], truth[v][j], 0.05) << "volume " << v << " parameter " << j + 1;
            EXPECT_NEAR(anchor[v - 1][j], truth[v][j], 0.05) << "scipy, volume " << v << " parameter " << j + 1;
            EXPECT_NEAR(r.parameters[v][j], anchor[v - 1][j], 0.05) << "volume " << v << " parameter " << j + 1;
        }
    // The corrected volumes lie on the reference (inside the head).
    double worst = 0.0;
    // Reference voxels above 300 count as head, which also keeps the divisor away from zero.
    // Voxels that are 0 after the correction are left out. The measure is relative: at a reference
    // value of 1000 a difference of 100 is already too much.
    for (std::size_t i = 0; i < phantom.Voxels(); ++i)
        if (phantom.Volume(0)[i] > 300 && phantom.Volume(2)[i] > 0)
            worst = std::max(worst, std::fabs(double(phantom.Volume(2)[i]) - phantom.Volume(0)[i]) / phantom.Volume(0)[i]);
    EXPECT_LT(worst, 0.1);
}

TEST(MotionCorrection, VtcPhantomRecoveredWithEachKernel)
{
    pptest::TempFolder dir;
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    // With voxels of 1 mm a shift has the same number in voxels and in millimetres, so the
    // parameters of the VTC can be compared with the truth without a conversion.
    const float spacing[3] = {1.0f, 1.0f, 1.0f};
    const std::vector<std::array<double, 6>> truth = {{0, 0, 0, 0, 0, 0}, {0.3, -0.2, 0.25, 0.4, -0.3, 0.3},
                                                      {-0.2, 0.3, -0.25, -0.3, 0.4, -0.35}};
    pptest::MotionPhantom phantom;
    ASSERT_TRUE(pptest::MakeMotionPhantom(dir, 46, 40, 40, spacing, truth, phantom));
    // The data are built anew from the phantom for each kernel, since the correction overwrites
    // them. The second kernel would otherwise start from volumes already aligned.
    for (gy::Sampler sampler : {gy::Sampler::Trilinear, gy::Sampler::Sinc}) {
        // Time fastest, as the VTC is held.
        std::vector<std::uint16_t> data(phantom.Voxels() * truth.size());
        // With three time points, voxel 5 at time 2 lands at index 5 * 3 + 2 = 17.
        for (std::size_t i = 0; i < phantom.Voxels(); ++i)
            for (int t = 0; t < phantom.volumes; ++t)
                data[i * truth.size() + static_cast<std::size_t>(t)] = phantom.Volume(t)[i];
        const std::vector<std::uint16_t> first(data.begin(), data.end());
        gy::VtcMotionData vtc{data.data(), phantom.nx, phantom.ny, phantom.nz, phantom.volumes};
        gy::VtcMotionOptions options;
        options.sampler = sampler;
        options.threads = 2;
        const gy::MotionCorrectionResult r = gy::CorrectVtcMotion(vtc, options);
        ASSERT_FALSE(r.aborted);
        for (std::size_t v = 1; v < truth.size(); ++v)
            for (std::size_t j = 0; j < 6; ++j)
                EXPECT_NEAR(r.parameters[v][j], truth[v][j], 0.05)
                    << "kernel " << static_cast<int>(sampler) << " volume " << v << " parameter " << j + 1;
        // Stepping by the number of time points visits time 0 of each voxel. ASSERT ends the test
        // at the first difference, which avoids one message per voxel.
        for (std::size_t i = 0; i < phantom.Voxels(); ++i)
            ASSERT_EQ(data[i * truth.size()], first[i * truth.size()]);  // the reference time point stays
    }
}

TEST(MotionCorrection, IdenticalVolumesOneStepAndGoldenTexts)
{
    // Four identical ramps: each fit ends after its first step with zero
    // parameters, and every voxel keeps its value.
    const int nx = 12, ny = 10, nz = 8, n = 4;
    std::vector<std::vector<std::uint16_t>> run(n, std::vector<std::uint16_t>(std::size_t(nx) * ny * nz));
    // The slopes of 3, 5 and 7 per voxel differ by axis, so that swapped axes would show in the
    // log: the gradients expected below, 12, 20 and 28, are four times these slopes.
    for (auto& vol : run)
        for (int z = 0; z < nz; ++z)
            for (int y = 0; y < ny; ++y)
                for (int x = 0; x < nx; ++x)
                    vol[(std::size_t(z) * ny + y) * nx + x] = std::uint16_t(200 + 3 * x + 5 * y + 7 * z);
    // A deep copy, taken before the pointers are handed over, since the correction writes through
    // them.
    const auto original = run;
    std::vector<std::uint16_t*> volumes;
    for (auto& v : run)
        volumes.push_back(v.data());
    gy::FmrMotionRun fmr;
    fmr.volumes = volumes.data();
    fmr.volumeCount = n;
    fmr.grid = {nx, ny, nz, 3.0f, 3.0f, 5.0f};
    gy::FmrMotionOptions options;
    options.extendedLog = true;
    const gy::MotionCorrectionResult r = gy::CorrectFmrRunMotion(fmr, options);
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(run, original);
    const std::string line = "   n_its:    1   dx: 0.0000 mm  dy: 0.0000 mm  dz: 0.0000 mm    rx: 0.0000 degs   ry: "
                             "0.0000 degs  rz: 0.0000 degs\n";
    // The log counts volumes from 1, so index 1 appears as volume 2. The reference, volume 1, has
    // no line, which leaves three lines for four volumes.
    EXPECT_EQ(r.mainLog, "InterpolationMethod: Trilinear\nFullDataSet: Yes\nMaxNrOfLevMarqIterations: 100\n\n"
                         "-> volume:    2" + line + "-> volume:    3" + line + "-> volume:    4" + line);
    // The verbose log: the header, then per volume one entry and two blank lines.
    const std::string header = "InterpolationMethod: Trilinear\nFullDataSet: Yes\nMaxNrOfLevMarqIterations: 100\n\n";
    ASSERT_EQ(r.verboseLog.compare(0, header.size(), header), 0);
    EXPECT_NE(r.verboseLog.find("volume: 2 iteration: 1   Error: 0.000000   Lambda: 1.000000e-02\n"
                                "GradientX: 12.000000   TranslX: 0.000000\n"
                                "GradientY: 20.000000   TranslY: 0.000000\n"
                                "GradientZ: 28.000000   TranslZ: 0.000000\n"),
              std::string::npos);
    EXPECT_NE(r.verboseLog.find("RotZ: 0.000000\n\n\n\nvolume: 3 iteration: 1"), std::string::npos);

    std::string text, message;
    ASSERT_TRUE(gy::FormatRtcText(gy::MotionParametersRtc(r.parameters), text, message)) << message;
    // The parameter file has a row for the reference too: four rows of zeros, although only three
    // volumes were fitted.
    const std::string zeros = "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\n";
    EXPECT_EQ(text, "FileVersion:     2\nType:            DesignMatrix\nNrOfPredictors:  6\nNrOfDataPoints:  4\n\n"
                    "\"X translation [mm]\" \"Y translation [mm]\" \"Z translation [mm]\" \"X rotation [deg]\" "
                    "\"Y rotation [deg]\" \"Z rotation [deg]\"\n" +
                        zeros + zeros + zeros + zeros);
}

TEST(MotionCorrection, ReferenceThreeFitsVolumeZeroFirstAndStaysZero)
{
    pptest::TempFolder dir;
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    const float spacing[3] = {3.0f, 3.0f, 4.0f};
    // The entry of zeros is moved to the end, so that volume 3, the reference chosen below, is the
    // one that stays in place.
    std::vector<std::array<double, 6>> truth = {kMotionTruth[1], kMotionTruth[2], kMotionTruth[3], kMotionTruth[0]};
    pptest::MotionPhantom phantom;
    ASSERT_TRUE(pptest::MakeMotionPhantom(dir, 40, 40, 24, spacing, truth, phantom));
    const PhantomFmrRun fmr(phantom, spacing);
    gy::FmrMotionOptions options;
    options.referenceVolume = 3;
    options.threads = 2;
    std::vector<int> order;
    const gy::MotionCorrectionResult r =
        gy::CorrectFmrRunMotion(fmr.run, options, [&](int v, const gy::MotionParameters&) { order.push_back(v); });
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    // Both searches must stop at the same place, which makes the line of volume 1 (index 0) the
    // first volume line of the log.
    EXPECT_EQ(r.mainLog.find("-> volume:    1"), r.mainLog.find("-> volume:"));
    std::string message;
    const std::string rtc = dir.File("run_3DMC.rtc");
    ASSERT_TRUE(gy::WriteRtcFile(rtc, gy::MotionParametersRtc(r.parameters), message)) << message;
    // The script reads the written file back and stores its numbers as raw doubles, so the file is
    // checked by a reader other than the code that wrote it.
    ASSERT_TRUE(pptest::RunMotionReference(dir, {"rtc " + rtc + " " + dir.File("rtc.raw")}));
    const std::vector<double> read = pptest::ReadRaw<double>(dir.File("rtc.raw"));
    // Four volumes with six parameters each, stored row by row: the row of volume v starts at v *
    // 6, that of the reference at 18.
    ASSERT_EQ(read.size(), 24u);
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(read[18 + static_cast<std::size_t>(j)], 0.0) << "the fourth line is the reference's";
    for (std::size_t v = 0; v < 3; ++v)
        for (std::size_t j = 0; j < 6; ++j) {
            // The text carries six decimals, so rounding alone can shift a value by up to
            // 0.0000005. The tolerance leaves room for that.
            EXPECT_NEAR(read[v * 6 + j], r.parameters[v][j], 1e-6);
            EXPECT_NEAR(read[v * 6 + j], truth[v][j], 0.05) << v << " " << j;
        }
}

TEST(MotionCorrection, RefusalsAndAFailedFitLeaveTheRunAsItWas)
{
    const int nx = 10, ny = 10;
    struct Case {
        const char* name;
        int slices, volumes, reference, threshold;
        bool refused;  // before any fit (else the fit fails)
    };
    // The failing case stands last on purpose of order: it sets the global abort flag, nothing in
    // the loop puts the flag back, and the refused cases expect to find it at 0. Valid reference
    // numbers for three volumes are 0 to 2, so 3 is the first one beyond the run.
    const Case cases[] = {
        {"two slices", 2, 3, 0, 100, true},
        {"one volume", 5, 1, 0, 100, true},
        {"reference beyond the run", 5, 3, 3, 100, true},
        {"negative reference", 5, 3, -1, 100, true},
        {"nothing above the threshold", 5, 3, 0, 60000, false},
    };
    for (const Case& c : cases) {
        SmallRun small(nx, ny, c.slices, c.volumes);
        auto& run = small.values;
        const auto original = run;
        const gy::FmrMotionRun& fmr = small.fmr;
        gy::FmrMotionOptions options;
        options.referenceVolume = c.reference;
        options.intensityThreshold = c.threshold;
        // Must exist before the correction is called, so that the message raised during the fit is
        // recorded.
        MessageRecorder messages;
        const gy::MotionCorrectionResult r = gy::CorrectFmrRunMotion(fmr, options);
        EXPECT_TRUE(r.aborted) << c.name;
        EXPECT_EQ(run, original) << c.name;
        // The two kinds of failure report differently. A refusal gives its reason in the result
        // and leaves the global flag alone; a failed fit shows a fatal error message and sets the
        // flag to 1.
        if (c.refused) {
            EXPECT_FALSE(r.message.empty()) << c.name;
            EXPECT_EQ(g_bPreprocessingAbort, 0) << c.name;
        } else {
            EXPECT_TRUE(messages.Has("FATAL ERROR: Zero covariance matrix in fitting routine.")) << c.name;
            EXPECT_EQ(g_bPreprocessingAbort, 1) << c.name;
        }
    }
    // The flag is global to the test program, and a value left at 1 would carry over into later
    // tests.
    g_bPreprocessingAbort = 0;
}

// A termination signal taken while the program runs: the correction of a
// run and of a VTC stops at its next fit step, changes nothing and says why.
// Before: it fitted and resampled every volume to the end.
TEST(MotionCorrection, ATerminationSignalStopsTheCorrectionAndChangesNothing)
{
    const int nx = 10, ny = 10, nz = 5, n = 3;
    SmallRun small(nx, ny, nz, n);
    const auto original = small.values;
    const gy::FmrMotionRun& fmr = small.fmr;
    std::vector<std::uint16_t> vtcData(std::size_t(nx) * ny * nz * n);
    for (std::size_t i = 0; i < vtcData.size(); ++i)
        vtcData[i] = static_cast<std::uint16_t>(300 + (i * 7) % 500);
    const auto vtcOriginal = vtcData;
    const gy::VtcMotionData vtc{vtcData.data(), nx, ny, nz, n};

    struct Case {
        const char* what;
        // The run and the VTC take different argument types. Wrapping each call in a function
        // without arguments lets one loop check both. The lambdas hold references, so `fmr` and
        // `vtc` must outlive the loop.
        std::function<gy::MotionCorrectionResult()> correct;
    };
    const Case cases[] = {
        {"run", [&] { return gy::CorrectFmrRunMotion(fmr, gy::FmrMotionOptions{}); }},
        {"VTC", [&] { return gy::CorrectVtcMotion(vtc, gy::VtcMotionOptions{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The signal is noted by a direct call and not raised, so the test program itself is not
        // ended by it.
        NoteProgramEndSignal(SIGTERM);
        const gy::MotionCorrectionResult r = c.correct();
        // Cleared straight after the correction and before the checks, so that the noted signal
        // does not outlast this case. The next round notes it again.
        ResetProgramEnd();
        EXPECT_TRUE(r.aborted);
        EXPECT_EQ(r.message, "ERROR: The step was stopped: the program was sent SIGTERM and ends.\n\nNothing was changed.");
        // Both data sets are compared in both rounds, whichever of them was being corrected.
        EXPECT_EQ(small.values, original);
        EXPECT_EQ(vtcData, vtcOriginal);
    }
    g_bPreprocessingAbort = 0;
}

TEST(MotionCorrection, IterationLimitsAndHeaders)
{
    gy::FmrMotionOptions o;
    o.samplingStep[0] = 4;
    o.samplingStep[1] = 4;
    o.sinc = true;
    o.maxIterations = 7;
    EXPECT_EQ(gy::FmrMotionLogHeader(o),
              "InterpolationMethod: WindowedSincFunction\nFullDataSet: No   (sampling: 4 4 1)\n"
              "MaxNrOfLevMarqIterations: 7\n\n");
    gy::VtcMotionOptions v;
    v.samplingStep = 2;
    // Unlike the header of a run, that of a VTC does not list the sampling steps: a step of 2
    // gives a plain "No", a step of 1 below gives "Yes".
    EXPECT_EQ(gy::VtcMotionLogHeader(v), "InterpolationMethod: Trilinear\nFullDataSet: No\nMaxNrOfLevMarqIterations: 100\n\n");
    v.sampler = gy::Sampler::Nearest;
    v.samplingStep = 1;
    EXPECT_EQ(gy::VtcMotionLogHeader(v),
              "InterpolationMethod: NearestNeighbor\nFullDataSet: Yes\nMaxNrOfLevMarqIterations: 100\n\n");
    // Six different values make the order visible: the VTC line prints the third, first and second
    // parameter as dx, dy, dz and the sixth, fourth and fifth as rx, ry, rz. The volume number is
    // printed as passed, with nothing added.
    EXPECT_EQ(gy::VtcMotionLogLine(3, 5, {1, 2, 3, 4, 5, 6}),
              "-> volume:    3   n_its:    5   dx: 3.0000 dy: 1.0000 dz: 2.0000    rx: 6.0000 ry: 4.0000 rz: 5.0000\n");

    // A limit below 0 makes no step: the volume is resampled with its start values.
    const int nx = 10, ny = 9, nz = 6;
    std::vector<std::uint16_t> a(std::size_t(nx) * ny * nz), b(a.size());
    // The two volumes repeat with different periods, 7 and 5 voxels, so they differ and a fit that
    // did run would have something to work on.
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<std::uint16_t>(400 + (i % 7) * 30);
        b[i] = static_cast<std::uint16_t>(400 + (i % 5) * 40);
    }
    std::uint16_t* volumes[] = {a.data(), b.data()};
    gy::FmrMotionRun run;
    run.volumes = volumes;
    run.volumeCount = 2;
    run.grid = {nx, ny, nz, 2.0f, 2.0f, 3.0f};
    gy::FmrMotionOptions none;
    none.maxIterations = -1;
    const auto before = b;
    const gy::MotionCorrectionResult r = gy::CorrectFmrRunMotion(run, none);
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.parameters[1], gy::MotionParameters{});
    // The log still counts one iteration, although the parameters stayed at their start values of
    // zero.
    EXPECT_NE(r.mainLog.find("-> volume:    2   n_its:    1"), std::string::npos);
    // Resampling with zero parameters gives back each voxel's own value, so the volume is
    // unchanged even though it went through the resampling.
    EXPECT_EQ(b, before);
}

TEST(MotionCorrection, OutputNamesBesideTheData)
{
    struct Case {
        const char* path;
        const char* fileName;
        const char* log;
        const char* verbose;
        const char* rtc;
        const char* pre;
    };
    // The dot in the folder "s1.a" must not be taken for the start of an extension. Without an
    // extension, the main log and the parameter file lose the stem and are called just "3DMC",
    // while the verbose log and the movie keep "run". A path without a folder puts the files in
    // the project folder, and the empty file name there shows that "run.fmr" can come from the
    // path.
    const Case cases[] = {
        {"/data/s1.a/run.fmr", "run.fmr", "/data/s1.a/run_3DMC.log", "/data/s1.a/run.fmr_3DMC_verbose.log",
         "/data/s1.a/run_3DMC.rtc", "/data/s1.a/run_Pre3DMC.avi"},
        {"/data/s1.a/run", "run", "/data/s1.a/3DMC.log", "/data/s1.a/run_3DMC_verbose.log", "/data/s1.a/3DMC.rtc",
         "/data/s1.a/run_Pre3DMC.avi"},
        {"run.fmr", "", "/proj/run_3DMC.log", "/proj/run.fmr_3DMC_verbose.log", "/proj/run_3DMC.rtc",
         "/proj/run_Pre3DMC.avi"},
    };
    for (const Case& c : cases) {
        const gy::FmrMotionFiles f = gy::FmrMotionFileNames(c.path, c.fileName, "/proj/");
        EXPECT_EQ(f.mainLog, c.log) << c.path;
        EXPECT_EQ(f.verboseLog, c.verbose) << c.path;
        EXPECT_EQ(f.rtc, c.rtc) << c.path;
        EXPECT_EQ(f.preMovie, c.pre) << c.path;
    }
    // A VTC puts "3DMC_" in front of the name, and its extension becomes a lower-case "_vtc" even
    // when the file ends in ".VTC". The project folder is ignored here because the path has a
    // folder of its own.
    const gy::VtcMotionFiles v = gy::VtcMotionFileNames("/data/vtcs/sub1.VTC", "/proj/");
    EXPECT_EQ(v.mainLog, "/data/vtcs/3DMC_sub1_vtc.log");
    EXPECT_EQ(v.verboseLog, "/data/vtcs/3DMC_verbose_sub1_vtc.log");
    // The project folder is given without its closing slash this time, and the name must still
    // come out with exactly one.
    EXPECT_EQ(gy::VtcMotionFileNames("sub1.vtc", "/proj").mainLog, "/proj/3DMC_sub1_vtc.log");
}
