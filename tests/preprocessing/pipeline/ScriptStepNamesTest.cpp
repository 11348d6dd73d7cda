// The names of the projects that scripted preprocessing steps write: the
// suffix of each step and the two names derived from it.
#include "preprocessing/pipeline/ScriptStepNames.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>

// Checks how output names are built from text and numbers alone, with no project opened. Tables of
// inputs and expected strings pin the suffix of each step, and chained calls show a step's two
// output names becoming the inputs of the next. The exact spelling matters, rounding and cut-off
// included, because a name is built by appending to the one before it.
TEST(ScriptStepNames, NamesAreGivenOrDerivedFromTheSuffix)
{
    struct Case {
        const char* newFile;
        const char* newPrefix;
        const char* file;
        const char* prefix;
        const char* fmr;
        // Compared with the returned prefix, so it ends in '-' where the name is derived.
        const char* stc;
    };
    // A given name counts only when both are given. Otherwise the stem is the prefix up to its
    // last '-': "s1-run2-" gives "s1-run2", so the inner dash survives, and "_LTR" plus ".fmr" or
    // "-" follows.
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
    gy::ScriptStepNames n = gy::ScriptOutputNames("", "", "run1.fmr", "run1-", gy::ScriptSliceTimingSuffix(1, {1, 0, 1, 0}));
    // Both names must be passed on together. The '-' ending "run1_SCSAI-" is cut again before
    // "_3DMC" is added, so no dash is left inside the chain.
    n = gy::ScriptOutputNames("", "", n.fmrFile, n.prefix, gy::kScriptMotionSuffix);
    // The high-pass suffix brings its own "_LTR", so the trend suffix is not added separately.
    n = gy::ScriptOutputNames("", "", n.fmrFile, n.prefix, gy::ScriptHighPassSuffix(3.0f, gy::HighPassUnit::Cycles));
    EXPECT_EQ(n.fmrFile, "run1_SCSAI_3DMC_LTR_THP3c.fmr");
    EXPECT_EQ(n.prefix, "run1_SCSAI_3DMC_LTR_THP3c-");
}

TEST(ScriptStepNames, SuffixTable)
{
    struct Case {
        std::string suffix;
        const char* expected;
    };
    using SU = gy::SpatialFWHMUnit;
    using TU = gy::TemporalFWHMUnit;
    using HU = gy::HighPassUnit;
    const Case cases[] = {
        {gy::ScriptSliceTimingSuffix(1, {1, 0, 0, 0}), "_SCSA"},
        {gy::ScriptSliceTimingSuffix(1, {1, 0, 1, 0}), "_SCSAI"},
        {gy::ScriptSliceTimingSuffix(7, {1, 0, 0, 1}), "_SCSAI2"},
        {gy::ScriptSliceTimingSuffix(0, {0, 1, 0, 0}), "_SCLD"},
        {gy::ScriptSliceTimingSuffix(0, {0, 1, 1, 0}), "_SCLDI"},
        {gy::ScriptSliceTimingSuffix(0, {0, 1, 0, 1}), "_SCLDI2"},
        {gy::kScriptMotionSuffix, "_3DMC"},
        {gy::kScriptTrendSuffix, "_LTR"},
        {gy::ScriptSpatialGaussianSuffix(true, true, 4.0f, SU::Millimetres), "_SD3DSS4.00mm"},
        {gy::ScriptSpatialGaussianSuffix(true, false, 4.0f, SU::Millimetres), "_SD2DSS4.00mm"},
        {gy::ScriptSpatialGaussianSuffix(false, true, 1.5f, SU::Pixels), "_FD3DSS1.50px"},
        {gy::ScriptSpatialGaussianSuffix(false, false, 12.5f, SU::Pixels), "_FD2DSS12.50px"},
        {gy::ScriptTemporalGaussianSuffix(true, 2.8f, TU::Seconds), "_TDTS2.8s"},
        {gy::ScriptTemporalGaussianSuffix(true, 4.0f, TU::Volumes), "_TDTS4.0dp"},
        {gy::ScriptTemporalGaussianSuffix(true, 2500.0f, TU::Milliseconds), "_TDTS2500.0ms"},
        {gy::ScriptTemporalGaussianSuffix(false, 12.25f, TU::Volumes), "_FDTS12.2dp"},
        {gy::ScriptHighPassSuffix(3.0f, HU::Cycles), "_LTR_THP3c"},
        {gy::ScriptHighPassSuffix(2.5f, HU::Cycles), "_LTR_THP3c"},
        {gy::ScriptHighPassSuffix(60.0f, HU::Cycles), "_LTR_THP60c"},
        {gy::ScriptHighPassSuffix(0.01f, HU::Hz), "_LTR_THP0.01Hz"},
        {gy::ScriptHighPassSuffix(0.126f, HU::Hz), "_LTR_THP0.13Hz"},
        {gy::ScriptHighPassSuffix(0.03f, HU::CyclesPerPoint), "_LTR_THP0.03cp"},
    };
    // The row needs no label, since a failure prints both strings.
    for (const Case& c : cases)
        EXPECT_EQ(c.suffix, c.expected);
}

// Cut-offs lose their fraction here instead of being rounded: 2.7 becomes 2 and 30.9 becomes 30.
// As a float, 2147483647 is stored as 2147483648, which explains that expected name.
TEST(ScriptStepNames, VtcNames)
{
    EXPECT_EQ(gy::ScriptVtcFrequencyName("/d/run.vtc", true, 1.0f, 20.0f), "/d/run_FSS-1-20.vtc");
    EXPECT_EQ(gy::ScriptVtcFrequencyName("run.vtc", false, 2.7f, 30.9f), "run_FTS-2-30.vtc");
    // A script may pass any number: one beyond an int is named whole (the
    // conversion overflowed, undefined behaviour), one that is no number 0.
    EXPECT_EQ(gy::ScriptVtcFrequencyName("run.vtc", false, 2147483647.0f, -3.0e9f),
              "run_FTS-2147483648--3000000000.vtc");
    // 1.0e30 is capped at 9000000000000000000, which still fits a signed 64-bit integer.
    EXPECT_EQ(gy::ScriptVtcFrequencyName("run.vtc", false, NAN, 1.0e30f), "run_FTS-0-9000000000000000000.vtc");
    EXPECT_EQ(gy::ScriptHighPassSuffix(3.0e9f, gy::HighPassUnit::Cycles), "_LTR_THP3000000000c");
    // The ending ".b" is not cut off; the name comes back whole.
    EXPECT_EQ(gy::ScriptWithoutExtension("a.b"), "a.b");
}
