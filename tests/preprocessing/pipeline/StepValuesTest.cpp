// The values the preprocessing steps take and the checks that the dialogs,
// the script members and the bus share: unit words in any ASCII letter case
// with blanks around them, every other word refused (a unit the step did not
// know was taken as pixels, cycles per point or volumes); the slice sampling
// types, every undefined one refused (they ran an ascending correction); and
// the limits of the cut-offs and widths each step can use.
#include "preprocessing/pipeline/StepValues.h"

#include <gtest/gtest.h>

#include <string>

namespace {

template <class Unit>
using SvParse = std::string (*)(const std::string&, Unit&);

// The unit a word names, or -1 when it is refused (the refusal must name it).
template <class Unit>
int SvUnitCode(SvParse<Unit> parse, const std::string& word)
{
    Unit unit{};
    const std::string refusal = parse(word, unit);
    if (refusal.empty())
        return static_cast<int>(unit);
    EXPECT_NE(refusal.find("\"" + word + "\""), std::string::npos) << refusal;
    return -1;
}

}  // namespace

TEST(StepValues, UnitWordsInAnyCaseWithBlanksAroundThemAndNothingElse)
{
    using S = gy::SpatialFWHMUnit;
    using T = gy::TemporalFWHMUnit;
    using H = gy::HighPassUnit;
    struct SpatialCase {
        const char* word;
        int unit;
    };
    const SpatialCase spatial[] = {{"mm", int(S::Millimetres)}, {"MM", int(S::Millimetres)},
                                   {"Mm", int(S::Millimetres)}, {"mm ", int(S::Millimetres)},
                                   {" \tmm", int(S::Millimetres)}, {"px", int(S::Pixels)},
                                   {"Pixel", int(S::Pixels)},   {"PIXELS", int(S::Pixels)},
                                   {"cm", -1},                  {"m m", -1},
                                   {"", -1},                    {"mm.", -1}};
    for (const SpatialCase& c : spatial)
        EXPECT_EQ(SvUnitCode<S>(gy::SpatialFWHMUnitOf, c.word), c.unit) << "\"" << c.word << "\"";

    const SpatialCase temporal[] = {{"s", int(T::Seconds)},         {"SECS", int(T::Seconds)},
                                    {"sec ", int(T::Seconds)},      {"ms", int(T::Milliseconds)},
                                    {"MSec", int(T::Milliseconds)}, {"dp", int(T::Volumes)},
                                    {"Volumes", int(T::Volumes)},   {"data points", int(T::Volumes)},
                                    {"minutes", -1},                {"px", -1},
                                    {"", -1}};
    for (const SpatialCase& c : temporal)
        EXPECT_EQ(SvUnitCode<T>(gy::TemporalFWHMUnitOf, c.word), c.unit) << "\"" << c.word << "\"";

    const SpatialCase highPass[] = {{"cycles", int(H::Cycles)},     {"Cycles", int(H::Cycles)},
                                    {"CYCLES ", int(H::Cycles)},    {"Hz", int(H::Hz)},
                                    {"hz", int(H::Hz)},             {"HZ", int(H::Hz)},
                                    {"cp", int(H::CyclesPerPoint)}, {"Cycles/Point", int(H::CyclesPerPoint)},
                                    {"cycle", -1},                  {"khz", -1},
                                    {"", -1}};
    for (const SpatialCase& c : highPass)
        EXPECT_EQ(SvUnitCode<H>(gy::HighPassUnitOf, c.word), c.unit) << "\"" << c.word << "\"";

    // The refusal lists the words taken.
    gy::SpatialFWHMUnit unit;
    const std::string refusal = gy::SpatialFWHMUnitOf("cm", unit);
    EXPECT_NE(refusal.find("\"mm\", \"px\", \"pixel\", \"pixels\""), std::string::npos) << refusal;
}

TEST(StepValues, OnlyTheSixSamplingTypesNameASliceOrder)
{
    struct Case {
        int type;
        int ascending, descending, interleaved, interleaved2;  // -1: refused
    };
    const Case cases[] = {{0, 1, 0, 0, 0},   {1, 1, 0, 1, 0},   {2, 1, 0, 0, 1},   {10, 0, 1, 0, 0},
                          {11, 0, 1, 1, 0},  {12, 0, 1, 0, 1},  {-1, -1, 0, 0, 0}, {3, -1, 0, 0, 0},
                          {5, -1, 0, 0, 0},  {9, -1, 0, 0, 0},  {13, -1, 0, 0, 0}, {21, -1, 0, 0, 0},
                          {99, -1, 0, 0, 0}, {-10, -1, 0, 0, 0}};
    for (const Case& c : cases) {
        gy::SliceOrder order;
        const std::string refusal = gy::SliceOrderOfSamplingType(c.type, order);
        const bool taken = refusal.empty();
        EXPECT_EQ(taken, c.ascending >= 0) << c.type;
        if (!taken) {
            EXPECT_NE(refusal.find("slice sampling type " + std::to_string(c.type) + " "), std::string::npos)
                << refusal;
            continue;
        }
        EXPECT_EQ(order.ascending * 1000 + order.descending * 100 + order.interleaved * 10 + order.interleaved2,
                  c.ascending * 1000 + c.descending * 100 + c.interleaved * 10 + c.interleaved2)
            << c.type;
    }
}

TEST(StepValues, TheSlicesMustFitIntoTheTR)
{
    EXPECT_EQ(gy::CheckSliceTimingTimes(30, 3000.0, 100.0), "");  // equality passes
    EXPECT_NE(gy::CheckSliceTimingTimes(30, 2999.0, 100.0).find("NrOfSlices * InterSliceTime > TR !"),
              std::string::npos);
    EXPECT_NE(gy::CheckSliceTimingTimes(30, 0.0, 0.0).find("TR of 0 ms"), std::string::npos);
    EXPECT_NE(gy::CheckSliceTimingTimes(30, 3000.0, -1.0).find("inter-slice time of -1 ms"), std::string::npos);
}

TEST(StepValues, CutOffsOfTheFrequencyFilters)
{
    struct Case {
        float high, low;
        int volumes;
        const char* refusal;  // "" taken
    };
    // The high-pass below half the volumes, the low-pass above it in whole
    // cycles: any other pair leaves a flat course.
    const Case temporal[] = {
        {3, 40, 40, ""},
        {0, 1, 40, ""},
        {19, 40, 40, ""},
        {20, 41, 41, ""},  // below 20.5
        {20, 40, 40, "high-pass cut-off of 20 cycles per time course cannot be used"},
        {-1, 40, 40, "high-pass cut-off of -1 cycles"},
        {5, 2, 40, "LowPass value must be greater than HighPass value! The low-pass cut-off of 2 is not above the "
                   "high-pass cut-off of 5."},
        {3, 3, 40, "LowPass value must be greater than HighPass value!"},
        {3, 3.9f, 40, "LowPass value must be greater than HighPass value!"},  // both 3 whole cycles
    };
    for (const Case& c : temporal) {
        const std::string refused = gy::CheckTemporalCutOffs(c.high, c.low, c.volumes);
        if (c.refusal[0] == '\0')
            EXPECT_EQ(refused, "") << c.high << " " << c.low;
        else
            EXPECT_NE(refused.find(c.refusal), std::string::npos) << refused;
    }
    EXPECT_EQ(gy::CheckFrequencyCutOffs(1, 3), "");
    EXPECT_EQ(gy::CheckFrequencyCutOffs(0, 100), "");
    EXPECT_NE(gy::CheckFrequencyCutOffs(4, 4).find("LowPass value must be greater"), std::string::npos);
    EXPECT_NE(gy::CheckFrequencyCutOffs(-3, -1).find("high-pass cut-off of -3"), std::string::npos);
    EXPECT_NE(gy::CheckFrequencyCutOffs(0, -1).find("low-pass cut-off of -1"), std::string::npos);

    // The high-pass filter's cut-off in its units: 40 volumes of 2 s.
    using H = gy::HighPassUnit;
    EXPECT_EQ(gy::CheckHighPassCutOff(19.0f, H::Cycles, 40, 2000.0f), "");
    EXPECT_EQ(gy::CheckHighPassCutOff(0.2f, H::Hz, 40, 2000.0f), "");  // 16 cycles
    EXPECT_EQ(gy::CheckHighPassCutOff(0.45f, H::CyclesPerPoint, 40, 2000.0f), "");  // 18 cycles
    const std::string hz = gy::CheckHighPassCutOff(0.25f, H::Hz, 40, 2000.0f);
    EXPECT_NE(hz.find("cut-off of 20 cycles per time course"), std::string::npos) << hz;
    EXPECT_NE(hz.find("(given as 0.25 Hz with 40 volumes of 2000 ms)."), std::string::npos) << hz;
    const std::string cp = gy::CheckHighPassCutOff(0.5f, H::CyclesPerPoint, 40, 2000.0f);
    EXPECT_NE(cp.find("(given as 0.5 cycles per point with 40 volumes)."), std::string::npos) << cp;
    EXPECT_NE(gy::CheckHighPassCutOff(0.01f, H::Hz, 40, 0.0f).find("TR is 0 ms"), std::string::npos);
}

TEST(StepValues, GaussianWidthsTheKernelsCanUse)
{
    using S = gy::SpatialFWHMUnit;
    // Pixels of 3 x 3 mm, slices 4 mm thick with a 1 mm gap.
    EXPECT_EQ(gy::CheckSpatialFWHM(4.0f, S::Millimetres, 3.0f, 3.0f, 4.0f, 1.0f, true), "");
    EXPECT_EQ(gy::CheckSpatialFWHM(28.0f, S::Pixels, 3.0f, 3.0f, 4.0f, 1.0f, true), "");
    EXPECT_EQ(gy::CheckSpatialFWHM(84.0f, S::Millimetres, 3.0f, 3.0f, 4.0f, 1.0f, false), "");  // 28 pixels
    const std::string large = gy::CheckSpatialFWHM(28.1f, S::Pixels, 3.0f, 3.0f, 4.0f, 1.0f, true);
    EXPECT_NE(large.find("Filter kernel too large, not supported! The FWHM of 28.1 pixels needs a kernel of more "
                         "than 101 values; it must be below 28.06 pixels."),
              std::string::npos)
        << large;
    const std::string mm = gy::CheckSpatialFWHM(85.0f, S::Millimetres, 3.0f, 3.0f, 4.0f, 1.0f, false);
    EXPECT_NE(mm.find("The FWHM of 85 mm (28.3333 pixels in the plane)"), std::string::npos) << mm;
    // 150 mm is 30 slice distances of 5 mm, but 50 pixels in the plane.
    EXPECT_NE(gy::CheckSpatialFWHM(150.0f, S::Millimetres, 3.0f, 3.0f, 4.0f, 1.0f, true).find("in the plane"),
              std::string::npos);
    EXPECT_NE(gy::CheckSpatialFWHM(-2.0f, S::Millimetres, 3.0f, 3.0f, 4.0f, 1.0f, true).find("FWHM of -2 mm"),
              std::string::npos);
    // A negative gap: the slices' distance is named, not the FWHM.
    const std::string gap = gy::CheckSpatialFWHM(4.0f, S::Millimetres, 3.0f, 3.0f, 4.0f, -5.0f, true);
    EXPECT_NE(gap.find("thickness 4 mm and gap -5 mm: their distance, -1 mm, must be above 0 mm"), std::string::npos)
        << gap;
    // In 2D and in pixels the slices' distance is not used.
    EXPECT_EQ(gy::CheckSpatialFWHM(4.0f, S::Millimetres, 3.0f, 3.0f, 4.0f, -5.0f, false), "");
    EXPECT_EQ(gy::CheckSpatialFWHM(4.0f, S::Pixels, 3.0f, 3.0f, 4.0f, -5.0f, true), "");

    using T = gy::TemporalFWHMUnit;
    EXPECT_EQ(gy::CheckTemporalFWHM(56.0f, T::Seconds, 2000.0f), "");  // 28 volumes
    EXPECT_EQ(gy::CheckTemporalFWHM(2.0f, T::Volumes, 0.0f), "");
    EXPECT_NE(gy::CheckTemporalFWHM(57.0f, T::Seconds, 2000.0f).find("The FWHM of 57 s (28.5 volumes)"),
              std::string::npos);
    EXPECT_NE(gy::CheckTemporalFWHM(0.0f, T::Seconds, 2000.0f).find("FWHM of 0 s cannot be used"), std::string::npos);
    EXPECT_NE(gy::CheckTemporalFWHM(2.0f, T::Seconds, 0.0f).find("the TR is 0 ms"), std::string::npos);
    EXPECT_FLOAT_EQ(gy::TemporalFWHMInVolumes(2500.0f, T::Milliseconds, 2500.0f), 1.0f);
    EXPECT_FLOAT_EQ(gy::TemporalFWHMInVolumes(5.0f, T::Seconds, 2500.0f), 2.0f);
}
