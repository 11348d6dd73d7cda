// Trend removal and the temporal high-pass filter of time courses: the
// padded length, a numpy transcription for N = 100, 120, 128 and 75 in both
// 16-bit conventions (runs and VTCs), the line against numpy.polyfit, the
// amplitudes of a synthetic course, the edge cases, the clamps near 65535
// and the refusals.

#include "preprocessing/smoothing/TemporalFilters.h"
#include "PreprocessingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace gy {

using pptest::TempFolder;

namespace {

constexpr double kTemporalTestPi = 3.14159265358979323846;

std::vector<std::uint16_t> TemporalRandomCourses(int count, int volumes, unsigned seed, int low, int high)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(low, high);
    std::vector<std::uint16_t> v(std::size_t(count) * std::size_t(volumes));
    for (auto& x : v)
        x = std::uint16_t(d(rng));
    return v;
}

// Courses [course][time] filtered in place by the routine under test.
std::vector<std::uint16_t> TemporalFiltered(std::vector<std::uint16_t> courses, int volumes,
                                            const TemporalFilterSettings& settings, CourseValues values,
                                            int threads = 3)
{
    EXPECT_TRUE(CheckTemporalFilter(volumes, settings).ok);
    TemporalCourseFilter filter(volumes, settings, values, threads);
    filter.Filter(courses.data(), courses.size() / std::size_t(volumes), std::size_t(volumes), 1);
    return courses;
}

TemporalFilterSettings TemporalHighPass(float high, float low)
{
    TemporalFilterSettings s;
    s.highPass = true;
    s.highPassCycles = high;
    s.lowPassCycles = low;
    return s;
}

const TemporalFilterSettings kTemporalTrendOnly{};

// The largest absolute difference of two equally long value lists.
int TemporalLargestDifference(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b)
{
    EXPECT_EQ(a.size(), b.size());
    int most = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

std::string TemporalNumber(float v)
{
    std::ostringstream s;
    s.precision(9);
    s << v;
    return s.str();
}

}  // namespace

TEST(TemporalFilters, PaddedLengthFollowsTheSeventyPercentRule)
{
    // Why: the course is padded to the power of two above N, or the one after when N lies more than 0.7 of an
    // octave above a power of two, and sits at (n - N) / 2; the cut-offs are whole cycles scaled to n.
    const struct {
        int volumes, padded, offset;
    } cases[] = {{100, 128, 14}, {120, 256, 68}, {128, 256, 64}, {75, 128, 26}, {103, 128, 12},
                 {104, 256, 76},  {2, 4, 1},     {3, 4, 0},      {11, 16, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(TemporalPaddedLength(c.volumes), c.padded) << c.volumes;
        const TemporalFilterLimits l = MakeTemporalFilterLimits(c.volumes, TemporalHighPass(0.0f, 1.0f));
        EXPECT_EQ(l.padded, c.padded) << c.volumes;
        EXPECT_EQ(l.offset, c.offset) << c.volumes;
    }
    // 100 volumes in 128: 3 cycles -> R(3.84) = 4 -> position 8; 2.7 cycles act as 2 -> R(2.56) = 3 -> 6;
    // the low-pass at N -> 2 R(128) = 256, beyond n: nothing removed.
    TemporalFilterLimits l = MakeTemporalFilterLimits(100, TemporalHighPass(3.0f, 100.0f));
    EXPECT_EQ(l.highPass, 8);
    EXPECT_EQ(l.lowPass, 256);
    l = MakeTemporalFilterLimits(100, TemporalHighPass(2.7f, 1e30f));
    EXPECT_EQ(l.highPass, 6);
    EXPECT_EQ(l.lowPass, 256);
    EXPECT_EQ(TemporalPaddedLength(0), 0);
}

TEST(TemporalFilters, EqualANumpyTranscriptionForRunsAndVtcs)
{
    // Why: trend removal and the high-pass filter follow the steps' rules (line from the least-squares fit, level
    // at N / 2, mean padding, box limits in whole cycles, the run's rounded intermediate values, truncation and the
    // clamps of each kind); numpy.fft on the same padded buffer gives the same values within 1 unit.
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is missing";
    TempFolder dir;
    struct Job {
        int volumes;
        const char* kind;
        bool highPass;
        float high, low;
        std::vector<std::uint16_t> ours;
    };
    std::vector<Job> jobs;
    std::vector<std::string> lines;
    const int count = 40;
    for (const int volumes : {100, 120, 128, 75}) {
        for (const char* kind : {"run", "vtc"}) {
            const bool run = std::string(kind) == "run";
            std::vector<std::uint16_t> courses =
                TemporalRandomCourses(count, volumes, unsigned(volumes), 2000, run ? 50000 : 24000);
            // A drift and a slow wave on every course, so the line and the box both matter.
            for (int c = 0; c < count; ++c)
                for (int t = 0; t < volumes; ++t) {
                    const double v = courses[std::size_t(c) * volumes + t] + (c - 20) * 30.0 * t / volumes +
                                     900.0 * std::sin(2.0 * kTemporalTestPi * 2.0 * t / volumes + c);
                    courses[std::size_t(c) * volumes + t] = std::uint16_t(std::clamp(v, 0.0, run ? 60000.0 : 30000.0));
                }
            const std::string in = dir.File(std::string("in_") + kind + std::to_string(volumes));
            pptest::WriteRaw(in, courses);
            const CourseValues values = run ? CourseValues::Run : CourseValues::Vtc;
            for (const auto& [highPass, high, low] :
                 {std::tuple{false, 0.0f, 0.0f}, std::tuple{true, 3.0f, float(volumes)},
                  std::tuple{true, 5.5f, float(volumes / 4)}}) {
                Job job{volumes, kind, highPass, high, low, {}};
                job.ours = TemporalFiltered(courses, volumes, highPass ? TemporalHighPass(high, low) : kTemporalTrendOnly,
                                            values);
                const std::string out = dir.File("out" + std::to_string(jobs.size()));
                lines.push_back(std::string(highPass ? "highpass " : "trend ") + in + " " + out + " " +
                                std::to_string(count) + " " + std::to_string(volumes) + " " + kind +
                                (highPass ? " " + TemporalNumber(high) + " " + TemporalNumber(low) : ""));
                jobs.push_back(std::move(job));
            }
        }
    }
    ASSERT_TRUE(pptest::RunReference(dir, lines));
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const auto expected = pptest::ReadRaw<std::uint16_t>(dir.File("out" + std::to_string(j)));
        EXPECT_LE(TemporalLargestDifference(jobs[j].ours, expected), 1)
            << jobs[j].kind << " N = " << jobs[j].volumes << (jobs[j].highPass ? " high-pass" : " trend");
    }
}

TEST(TemporalFilters, TrendRemovalEqualsTheNumpyPolyfitLine)
{
    // Why: independently of the program's line fit, y minus numpy.polyfit's line plus the line's value at N / 2
    // (integer division), rounded, is what trend removal leaves, for even and odd N.
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is missing";
    TempFolder dir;
    std::vector<std::string> lines;
    std::vector<std::vector<std::uint16_t>> ours;
    std::vector<int> lengths = {100, 75};
    for (const int volumes : lengths) {
        std::vector<std::uint16_t> courses = TemporalRandomCourses(25, volumes, 7u + unsigned(volumes), 5000, 9000);
        for (int c = 0; c < 25; ++c)
            for (int t = 0; t < volumes; ++t)
                courses[std::size_t(c) * volumes + t] = std::uint16_t(courses[std::size_t(c) * volumes + t] + 40 * t);
        pptest::WriteRaw(dir.File("poly_in" + std::to_string(volumes)), courses);
        lines.push_back("polyfit " + dir.File("poly_in" + std::to_string(volumes)) + " " +
                        dir.File("poly_out" + std::to_string(volumes)) + " 25 " + std::to_string(volumes));
        ours.push_back(TemporalFiltered(courses, volumes, kTemporalTrendOnly, CourseValues::Vtc));
    }
    ASSERT_TRUE(pptest::RunReference(dir, lines));
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        const auto line = pptest::ReadRaw<double>(dir.File("poly_out" + std::to_string(lengths[k])));
        ASSERT_EQ(line.size(), ours[k].size());
        for (std::size_t i = 0; i < line.size(); ++i)
            ASSERT_NEAR(double(ours[k][i]), std::floor(line[i] + 0.5), 1.0) << lengths[k] << " " << i;
    }
}

TEST(TemporalFilters, HighPassRemovesDriftAndSlowWavesAndKeepsTheRest)
{
    // Why: offset + drift + a slow cosine (1 cycle) + a fast sine (20 cycles) filtered with a high-pass of 4
    // cycles loses the drift and the slow cosine and keeps the fast sine and the mean level; the amplitudes are
    // measured by numpy.fft of the result.
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is missing";
    const int volumes = 128;
    std::vector<std::uint16_t> course(volumes);
    for (int t = 0; t < volumes; ++t)
        course[t] = std::uint16_t(std::lround(5000.0 + 12.0 * t + 400.0 * std::cos(2.0 * kTemporalTestPi * t / volumes) +
                                              150.0 * std::sin(2.0 * kTemporalTestPi * 20.0 * t / volumes)));
    const std::vector<std::uint16_t> trendFree = TemporalFiltered(course, volumes, kTemporalTrendOnly, CourseValues::Vtc);
    const std::vector<std::uint16_t> filtered =
        TemporalFiltered(course, volumes, TemporalHighPass(4.0f, float(volumes)), CourseValues::Vtc);
    TempFolder dir;
    std::vector<std::uint16_t> both = course;
    both.insert(both.end(), filtered.begin(), filtered.end());
    pptest::WriteRaw(dir.File("sines"), both);
    ASSERT_TRUE(pptest::RunReference(
        dir, {"spectrum " + dir.File("sines") + " " + dir.File("amplitudes") + " 2 " + std::to_string(volumes)}));
    const auto amp = pptest::ReadRaw<double>(dir.File("amplitudes"));
    ASSERT_EQ(amp.size(), std::size_t(2 * (volumes / 2 + 1)));
    const double* before = amp.data();
    const double* after = amp.data() + volumes / 2 + 1;
    EXPECT_GT(before[1], 300.0);  // the slow cosine and the drift's share
    EXPECT_LT(after[1], 0.1 * 400.0);
    EXPECT_LT(after[2], 0.1 * 400.0);
    EXPECT_NEAR(after[20], 150.0, 0.1 * 150.0);
    // The level: the mean of the trend-free course (the line's value at N / 2 for the drift). The zero frequency
    // of the padded buffer is kept exactly; the course is only part of that buffer, so the removed slow wave's
    // share of the course's mean moves it by a few units (here well under 5 % of the wave's amplitude).
    const double meanTrendFree = std::accumulate(trendFree.begin(), trendFree.end(), 0.0) / volumes;
    const double meanFiltered = std::accumulate(filtered.begin(), filtered.end(), 0.0) / volumes;
    EXPECT_NEAR(meanFiltered, meanTrendFree, 0.05 * 400.0);
    EXPECT_NEAR(meanFiltered, 5000.0 + 12.0 * (volumes / 2), 0.05 * 400.0);
    EXPECT_NEAR(after[0] / 2.0, meanFiltered, 1e-6);
}

TEST(TemporalFilters, EdgeCasesOfTheCourseFilter)
{
    // Why: the cases the steps name: a constant course keeps its level (the truncation may take 1), a ramp comes
    // back constant at its value at N / 2, 2.7 cycles act as 2, high-passes of 0 and 1 cycle (at 100 volumes)
    // remove only the trend and the frequency n/2, and a low-pass of N cycles removes nothing.
    const int volumes = 100;
    const std::vector<std::uint16_t> constant(volumes, 1234);
    std::vector<std::uint16_t> ramp(volumes);
    for (int t = 0; t < volumes; ++t)
        ramp[t] = std::uint16_t(100 + 7 * t);
    const std::vector<std::uint16_t> oddRamp(ramp.begin(), ramp.begin() + 75);
    for (const CourseValues values : {CourseValues::Run, CourseValues::Vtc}) {
        for (const std::uint16_t v : TemporalFiltered(constant, volumes, TemporalHighPass(3.0f, 100.0f), values))
            EXPECT_TRUE(v == 1234 || v == 1233) << v;
        EXPECT_EQ(TemporalFiltered(constant, volumes, kTemporalTrendOnly, values), constant);
        EXPECT_EQ(TemporalFiltered(ramp, volumes, kTemporalTrendOnly, values),
                  std::vector<std::uint16_t>(volumes, 100 + 7 * 50));
        // Odd N: the level is the value at the middle time point, which is also the mean the padding holds, so the
        // high-pass leaves the constant as it is (up to the truncation).
        EXPECT_EQ(TemporalFiltered(oddRamp, 75, kTemporalTrendOnly, values),
                  std::vector<std::uint16_t>(75, 100 + 7 * 37));
        for (const std::uint16_t v : TemporalFiltered(oddRamp, 75, TemporalHighPass(3.0f, 75.0f), values))
            EXPECT_TRUE(v == 100 + 7 * 37 || v == 100 + 7 * 37 - 1) << v;
        // Even N: the level is half a step after the middle, while the padding holds the course's mean, half a
        // step (3.5) below it; the high-pass takes part of that step into the course, never more than the step.
        for (const std::uint16_t v : TemporalFiltered(ramp, volumes, TemporalHighPass(3.0f, 100.0f), values)) {
            EXPECT_LE(v, 100 + 7 * 50) << v;
            EXPECT_GE(v, 100 + 7 * 50 - 4) << v;
        }
    }

    std::vector<std::uint16_t> noisy = TemporalRandomCourses(6, volumes, 99u, 3000, 9000);
    const auto at = [&](float high, float low) {
        return TemporalFiltered(noisy, volumes, TemporalHighPass(high, low), CourseValues::Vtc);
    };
    EXPECT_EQ(at(2.7f, 100.0f), at(2.0f, 100.0f));
    EXPECT_NE(at(3.0f, 100.0f), at(2.0f, 100.0f));
    EXPECT_EQ(at(0.0f, 100.0f), at(1.0f, 100.0f));
    EXPECT_EQ(at(0.0f, 100.0f), at(0.9f, 1e9f));
    EXPECT_EQ(at(3.0f, 100.0f), at(3.0f, 1000.0f));
    EXPECT_NE(at(3.0f, 100.0f), at(3.0f, 40.0f));
    // Removing only the trend and the frequency n/2 leaves the course close to its trend-free form.
    const std::vector<std::uint16_t> trendFree = TemporalFiltered(noisy, volumes, kTemporalTrendOnly, CourseValues::Vtc);
    EXPECT_NE(at(0.0f, 100.0f), trendFree);
    EXPECT_LE(TemporalLargestDifference(at(0.0f, 100.0f), trendFree), 600);
}

TEST(TemporalFilters, ResultsAreClampedNotWrapped)
{
    // Why: a detrended or filtered value above the 16-bit range is stored as 65535 (runs and VTCs alike),
    // never wrapped to a small number; negative values become 0. A falling course whose 10-cycle wave grows to
    // 23750 at time point 95 comes back there at about 50000 + 23750 (the line's value at N / 2 plus the wave),
    // which the wave's frequency keeps through the high-pass; the rising mirror image gives about 15000 - 23750.
    const int volumes = 100;
    std::vector<std::uint16_t> falling(volumes), rising(volumes);
    for (int t = 0; t < volumes; ++t) {
        const double wave = 250.0 * t * std::cos(2.0 * kTemporalTestPi * (t - 95) / 10.0);
        falling[t] = std::uint16_t(std::lround(60000.0 - 200.0 * t + wave));
        rising[t] = std::uint16_t(std::lround(5000.0 + 200.0 * t - wave));
    }
    for (const bool highPass : {false, true}) {
        const TemporalFilterSettings s = highPass ? TemporalHighPass(3.0f, 100.0f) : kTemporalTrendOnly;
        const std::vector<std::uint16_t> run = TemporalFiltered(falling, volumes, s, CourseValues::Run);
        EXPECT_EQ(run[95], 65535) << highPass;
        EXPECT_EQ(run[85], 65535) << highPass;
        EXPECT_GT(run[5], 45000) << highPass;
        const std::vector<std::uint16_t> vtc = TemporalFiltered(falling, volumes, s, CourseValues::Vtc);
        EXPECT_EQ(vtc[95], 65535) << highPass;
        EXPECT_EQ(vtc[85], 65535) << highPass;
        EXPECT_GT(vtc[5], 45000) << highPass;
        for (const CourseValues values : {CourseValues::Run, CourseValues::Vtc}) {
            const std::vector<std::uint16_t> low = TemporalFiltered(rising, volumes, s, values);
            EXPECT_EQ(low[95], 0) << highPass;
            EXPECT_EQ(low[85], 0) << highPass;
            EXPECT_GT(low[90], 30000) << highPass;
        }
    }
}

TEST(TemporalFilters, RefusedSettingsAndTheThreadCount)
{
    // Why: runs of fewer than 2 volumes, a high-pass below 0 or at N/2 cycles and above, and a low-pass below 1
    // cycle are refused before any work; the result does not depend on the number of threads.
    const struct {
        int volumes;
        bool highPass;
        float high, low;
        bool ok;
    } cases[] = {
        {1, false, 0.0f, 0.0f, false},  {0, false, 0.0f, 0.0f, false},  {2, false, 0.0f, 0.0f, true},
        {1, true, 0.0f, 1.0f, false},   {100, true, -0.5f, 100.0f, false}, {100, true, 50.0f, 100.0f, false},
        {100, true, 49.9f, 100.0f, true}, {101, true, 50.4f, 101.0f, true}, {101, true, 50.5f, 101.0f, false},
        {100, true, NAN, 100.0f, false}, {100, true, INFINITY, 100.0f, false}, {100, true, 3.0f, 0.5f, false},
        {100, true, 3.0f, NAN, false},   {100, true, 3.0f, INFINITY, true},   {2, true, 0.0f, 1.0f, true},
    };
    for (const auto& c : cases) {
        TemporalFilterSettings s = c.highPass ? TemporalHighPass(c.high, c.low) : kTemporalTrendOnly;
        const PreprocessingStatus status = CheckTemporalFilter(c.volumes, s);
        EXPECT_EQ(status.ok, c.ok) << c.volumes << " " << c.high << " " << c.low;
        if (!c.ok) {
            EXPECT_EQ(status.message.rfind("ERROR: ", 0), 0u) << status.message;
        }
    }
    const std::vector<std::uint16_t> many = TemporalRandomCourses(300, 120, 3u, 0, 60000);
    EXPECT_EQ(TemporalFiltered(many, 120, TemporalHighPass(3.0f, 120.0f), CourseValues::Run, 1),
              TemporalFiltered(many, 120, TemporalHighPass(3.0f, 120.0f), CourseValues::Run, 5));
    // Nor through the slice files, where several slices are filtered at once.
    TempFolder dir;
    pptest::RunData run(7, 60, 12, 10);
    run.Fill(11, 0, 60000);
    ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "run", run));
    std::vector<std::uint16_t> byThreads[2];
    for (int i = 0; i < 2; ++i) {
        const STCRunFiles files{dir.Folder(), "run", "new" + std::to_string(i), run.slices, run.rows, run.columns,
                                run.volumes};
        ASSERT_TRUE(FilterRunCourses(files, TemporalHighPass(3.0f, 60.0f), i == 0 ? 1 : 5).ok);
        byThreads[i] = pptest::ReadRun(dir.Folder(), files.newPrefix, 7, 60, 12, 10).values;
    }
    ASSERT_EQ(byThreads[0].size(), run.values.size());
    EXPECT_EQ(byThreads[0], byThreads[1]);
    // Two volumes: the line through both points leaves a constant.
    for (const std::uint16_t v : TemporalFiltered({100, 300}, 2, TemporalHighPass(0.0f, 2.0f), CourseValues::Run))
        EXPECT_NEAR(v, 300, 1);
}

}  // namespace gy
