// The names of the projects that scripted preprocessing steps write: the
// suffix of each step, the two names derived from it, the slice order of the
// sampling types and the high-pass cut-off in cycles.
#include "preprocessing/pipeline/ScriptStepNames.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>

TEST(ScriptStepNames, NamesAreGivenOrDerivedFromTheSuffix)
{
    struct Case {
        const char* newFile;
        const char* newPrefix;
        const char* file;
        const char* prefix;
        const char* fmr;
        const char* stc;
    };
    const Case cases[] = {
        {"", "", "run1.fmr", "run1-", "run1_LTR.fmr", "run1_LTR-"},
        // A prefix without '-' stays whole before the suffix.
        {"", "", "run1.fmr", "run1", "run1_LTR.fmr", "run1_LTR-"},
        // Only one of the two names given: both derived.
        {"mine.fmr", "", "run1.fmr", "run1-", "run1_LTR.fmr", "run1_LTR-"},
        {"", "mine-", "run1.fmr", "run1-", "run1_LTR.fmr", "run1_LTR-"},
        {"mine.fmr", "mine-", "run1.fmr", "run1-", "mine.fmr", "mine-"},
        // The prefix is cut before its last '-'.
        {"", "", "s1-run2.fmr", "s1-run2-", "s1-run2_LTR.fmr", "s1-run2_LTR-"},
    };
    for (const Case& c : cases) {
        const gy::ScriptStepNames names = gy::ScriptOutputNames(c.newFile, c.newPrefix, c.file, c.prefix, "_LTR");
        EXPECT_EQ(names.fmrFile, c.fmr) << c.file << " " << c.prefix;
        EXPECT_EQ(names.prefix, c.stc) << c.file << " " << c.prefix;
    }
    // The chained names of a slice timing, motion correction and high-pass run.
    gy::ScriptStepNames n = gy::ScriptOutputNames("", "", "run1.fmr", "run1-", gy::ScriptSliceTimingSuffix(1, 1));
    n = gy::ScriptOutputNames("", "", n.fmrFile, n.prefix, gy::kScriptMotionSuffix);
    n = gy::ScriptOutputNames("", "", n.fmrFile, n.prefix, gy::ScriptHighPassSuffix(3.0f, "cycles"));
    EXPECT_EQ(n.fmrFile, "run1_SCSAI_3DMC_LTR_THP3c.fmr");
    EXPECT_EQ(n.prefix, "run1_SCSAI_3DMC_LTR_THP3c-");
}

TEST(ScriptStepNames, SuffixTable)
{
    struct Case {
        std::string suffix;
        const char* expected;
    };
    const Case cases[] = {
        {gy::ScriptSliceTimingSuffix(1, 0), "_SCSA"},
        {gy::ScriptSliceTimingSuffix(1, 1), "_SCSAI"},
        {gy::ScriptSliceTimingSuffix(7, 2), "_SCSAI2"},
        {gy::ScriptSliceTimingSuffix(0, 10), "_SCLD"},
        {gy::ScriptSliceTimingSuffix(0, 11), "_SCLDI"},
        {gy::ScriptSliceTimingSuffix(0, 12), "_SCLDI2"},
        {gy::ScriptSliceTimingSuffix(1, 5), "_SCS"},
        {gy::ScriptSliceTimingSuffix(0, -1), "_SCL"},
        {gy::kScriptMotionSuffix, "_3DMC"},
        {gy::kScriptTrendSuffix, "_LTR"},
        {gy::ScriptSpatialGaussianSuffix(true, true, 4.0f, "mm"), "_SD3DSS4.00mm"},
        {gy::ScriptSpatialGaussianSuffix(true, false, 4.0f, "MM"), "_SD2DSS4.00mm"},
        {gy::ScriptSpatialGaussianSuffix(false, true, 1.5f, "px"), "_FD3DSS1.50px"},
        {gy::ScriptSpatialGaussianSuffix(false, false, 12.5f, "Mm"), "_FD2DSS12.50px"},
        {gy::ScriptTemporalGaussianSuffix(true, 2.8f, "s"), "_TDTS2.8s"},
        {gy::ScriptTemporalGaussianSuffix(true, 2.8f, "secs"), "_TDTS2.8s"},
        {gy::ScriptTemporalGaussianSuffix(true, 4.0f, "dp"), "_TDTS4.0dp"},
        {gy::ScriptTemporalGaussianSuffix(true, 2500.0f, "ms"), "_TDTS2500.0ms"},
        {gy::ScriptTemporalGaussianSuffix(false, 12.25f, "S"), "_FDTS12.2dp"},
        {gy::ScriptHighPassSuffix(3.0f, "cycles"), "_LTR_THP3c"},
        {gy::ScriptHighPassSuffix(2.5f, "CYCLES"), "_LTR_THP3c"},
        {gy::ScriptHighPassSuffix(60.0f, "cycles"), "_LTR_THP60c"},
        {gy::ScriptHighPassSuffix(0.01f, "Hz"), "_LTR_THP0.01Hz"},
        {gy::ScriptHighPassSuffix(0.126f, "HZ"), "_LTR_THP0.13Hz"},
        {gy::ScriptHighPassSuffix(0.05f, "hz"), "_LTR_THP0.05cp"},
        {gy::ScriptHighPassSuffix(0.03f, ""), "_LTR_THP0.03cp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.suffix, c.expected);
}

TEST(ScriptStepNames, SliceOrderOfTheSamplingTypes)
{
    struct Case {
        int type, ascending, descending, interleaved, interleaved2;
    };
    const Case cases[] = {{0, 1, 0, 0, 0},  {1, 1, 0, 1, 0},  {2, 1, 0, 0, 1}, {10, 0, 1, 0, 0},
                          {11, 0, 1, 1, 0}, {12, 0, 1, 0, 1}, {5, 1, 0, 0, 0}, {-3, 1, 0, 0, 0}};
    for (const Case& c : cases) {
        const gy::ScriptSliceOrder o = gy::ScriptSliceOrderOf(c.type);
        EXPECT_EQ(o.ascending * 1000 + o.descending * 100 + o.interleaved * 10 + o.interleaved2,
                  c.ascending * 1000 + c.descending * 100 + c.interleaved * 10 + c.interleaved2)
            << c.type;
    }
}

TEST(ScriptStepNames, HighPassCutOffsAndVtcNames)
{
    EXPECT_FLOAT_EQ(gy::ScriptHighPassCycles(3.0f, "cycles", 100, 2000.0f), 3.0f);
    EXPECT_FLOAT_EQ(gy::ScriptHighPassCycles(0.01f, "Hz", 100, 2000.0f), 2.0f);
    EXPECT_FLOAT_EQ(gy::ScriptHighPassCycles(0.01f, "HZ", 100, 2000.0f), 2.0f);
    EXPECT_FLOAT_EQ(gy::ScriptHighPassCycles(0.03f, "cp", 100, 2000.0f), 3.0f);
    EXPECT_EQ(gy::ScriptVtcFrequencyName("/d/run.vtc", true, 1.0f, 20.0f), "/d/run_FSS-1-20.vtc");
    EXPECT_EQ(gy::ScriptVtcFrequencyName("run.vtc", false, 2.7f, 30.9f), "run_FTS-2-30.vtc");
    // A script may pass any number: one beyond an int is named whole (the
    // conversion overflowed, undefined behaviour), one that is no number 0.
    EXPECT_EQ(gy::ScriptVtcFrequencyName("run.vtc", false, 2147483647.0f, -3.0e9f),
              "run_FTS-2147483648--3000000000.vtc");
    EXPECT_EQ(gy::ScriptVtcFrequencyName("run.vtc", false, NAN, 1.0e30f), "run_FTS-0-9000000000000000000.vtc");
    EXPECT_EQ(gy::ScriptHighPassSuffix(3.0e9f, "cycles"), "_LTR_THP3000000000c");
    EXPECT_EQ(gy::ScriptWithoutExtension("a.b"), "a.b");
}

TEST(ScriptStepNames, UnknownTemporalUnitWordsAreRefused)
{
    // Why: any unit word a script misspelt ("sec", "Secs", "Hertz") was taken
    // for data points or cycles per point, smoothing or filtering by another
    // width than the one meant. The words the steps know pass; any other is
    // refused, naming it.
    for (const char* word : {"s", "secs", "ms", "msec", "dp", "datapoints", "data points", "volumes"})
        EXPECT_EQ(gy::ScriptTemporalUnitRefusal(word), "") << word;
    for (const char* word : {"sec", "Secs", "seconds", "", "vol"}) {
        const std::string refusal = gy::ScriptTemporalUnitRefusal(word);
        EXPECT_NE(refusal.find(std::string("The unit \"") + word + "\""), std::string::npos) << refusal;
    }
    for (const char* word : {"cycles", "CYCLES", "Hz", "HZ", "cp", "cycles/point"})
        EXPECT_EQ(gy::ScriptHighPassUnitRefusal(word), "") << word;
    for (const char* word : {"hz", "Hertz", "cycle", ""}) {
        const std::string refusal = gy::ScriptHighPassUnitRefusal(word);
        EXPECT_NE(refusal.find(std::string("The unit \"") + word + "\""), std::string::npos) << refusal;
    }
}
