// The output names of the preprocessing commands and the unit conversions of
// their dialogs.

#include "preprocessing/pipeline/PreprocessingChoices.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the functions that turn preprocessing choices into output names, convert widths and
// cut-offs between units, clamp typed numbers and refuse settings that cannot run. The tests start
// from default-constructed value structs and change a few fields, so many expected names and
// numbers rest on the defaults, such as a high-pass of 3 cycles, a spatial width of 4 and a
// temporal width of 2.8. Conversions change their first argument in place and report failure
// through the return value and a message. The checks return a text instead, which is empty when
// the settings are accepted.
gy::FMRPreprocessingValues ChoicesNoSteps()
{
    gy::FMRPreprocessingValues v;
    // These three steps are on by default, as the first table row shows by expecting motion, slice
    // timing and temporal parts in the name. A default-on step added later must be switched off
    // here too, or the rows built on this helper would gain an extra suffix.
    v.motionCorrection = v.sliceTiming = v.temporalSmoothing = false;
    return v;
}

// One table row: the input names, the change made to default values, and the two names expected
// back. The text in `what` is printed on failure, because the rows share the same two assertions.
struct ChoicesNameCase {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing; one
    // with a capture would not convert to it.
    void (*set)(gy::FMRPreprocessingValues&);
    const char* prefix;
    const char* fileName;
    const char* wantPrefix;
    const char* wantName;
};

}  // namespace

TEST(PreprocessingChoices, OutputNamesRecordTheChosenSteps)
{
    const ChoicesNameCase cases[] = {
        {"defaults: motion, sinc ascending interleaved, LTR + high-pass 3 cycles",
         [](gy::FMRPreprocessingValues&) {}, "run1-", "run1.fmr", "run1_3DMC_SCSAI_LTR_THP3c-",
         "run1_3DMC_SCSAI_LTR_THP3c.fmr"},
        {"no step", [](gy::FMRPreprocessingValues& v) { v = ChoicesNoSteps(); }, "run1-", "run1.fmr", "run1-",
         "run1.fmr"},
        {"prefix without dash keeps its text",
         [](gy::FMRPreprocessingValues& v) {
             v = ChoicesNoSteps();
             v.meanIntensity = true;
         },
         "run1", "run1", "run1_MIA-", "run1_MIA.fmr"},
        {"linear, descending, interleaved 2",
         [](gy::FMRPreprocessingValues& v) {
             v = ChoicesNoSteps();
             v.sliceTiming = true;
             v.sincSliceTiming = false;
             // Direction and interleaving show up as letters after the SCL of linear
             // interpolation: D for descending, then I2. The names of this row also show that just
             // the final dash and the last extension are taken off, so "a-b-" keeps its inner dash
             // and "x.y.fmr" its first dot.
             v.ascending = false;
             v.interleaved2 = true;
         },
         "a-b-", "x.y.fmr", "a-b_SCLDI2-", "x.y_SCLDI2.fmr"},
        {"spatial 4 mm over 3 mm pixels shown as pixels",
         [](gy::FMRPreprocessingValues& v) {
             v = ChoicesNoSteps();
             v.spatialSmoothing = true;
             // The width is already in pixels here, 4 / 3 = 1.333, and the name prints it with two
             // decimals.
             v.spatialFWHM = 4.0f / 3.0f;
             v.fwhmInPixels = true;
         },
         "r-", "r.fmr", "r_SD3DSS1.33px-", "r_SD3DSS1.33px.fmr"},
        {"frequency domain 2D in mm",
         [](gy::FMRPreprocessingValues& v) {
             v = ChoicesNoSteps();
             v.spatialSmoothing = true;
             v.spaceDomain = false;
             v.smoothing3D = false;
             v.fwhmInMM = true;
         },
         "r-", "r.fmr", "r_FD2DSS4.00mm-", "r_FD2DSS4.00mm.fmr"},
        {"trend removal alone and a temporal Gaussian in seconds",
         [](gy::FMRPreprocessingValues& v) {
             v = ChoicesNoSteps();
             v.temporalSmoothing = true;
             // Linear trend removal belongs to temporal smoothing itself, so LTR stays in the name
             // when the high-pass is switched off.
             v.highPass = false;
             v.temporalGauss = true;
         },
         "r-", "r.fmr", "r_LTR_TDTS2.8s-", "r_LTR_TDTS2.8s.fmr"},
        {"high-pass in Hz",
         [](gy::FMRPreprocessingValues& v) {
             v = ChoicesNoSteps();
             v.temporalSmoothing = true;
             v.highPassValue = 0.01f;
             v.highPassUnit = gy::HighPassUnit::Hz;
             // The TR is needed to judge a cut-off in Hz: 0.01 Hz over 200 volumes of 2 s is 4
             // cycles, well under the limit of 100, so the step is named in the unit chosen.
             v.trMs = 2000;
         },
         "r-", "r.fmr", "r_LTR_THP0.01Hz-", "r_LTR_THP0.01Hz.fmr"},
        {"a high-pass of N/2 cycles does not run and is not named",
         [](gy::FMRPreprocessingValues& v) {
             v = ChoicesNoSteps();
             v.motionCorrection = true;
             v.temporalSmoothing = true;
             // Half of the 200 volumes passed below is exactly 100, so equality already counts as
             // too high. The trend removal part disappears together with the high-pass part,
             // leaving just the motion suffix.
             v.highPassValue = 100.0f;
         },
         "r-", "r.fmr", "r_3DMC-", "r_3DMC.fmr"},
    };
    for (const ChoicesNameCase& c : cases) {
        gy::FMRPreprocessingValues v;
        c.set(v);
        // The volume count of 200 fixes the high-pass limit for the whole table at 100 cycles.
        const gy::FMROutputNames names = gy::BuildOutputNames(v, c.prefix, c.fileName, 200);
        EXPECT_EQ(names.prefix, c.wantPrefix) << c.what;
        EXPECT_EQ(names.fmrName, c.wantName) << c.what;
    }
}

TEST(PreprocessingChoices, HighPassConversions)
{
    std::string message;
    // 0.01 Hz x 200 volumes x TR 2000 ms = 4 cycles.
    float h = 0.01f;
    ASSERT_TRUE(gy::ConvertHighPass(h, gy::HighPassUnit::Hz, gy::HighPassUnit::Cycles, 200, 2000.0f, message));
    EXPECT_NEAR(h, 4.0f, 1e-5f);
    // Gives the same 4 cycles as a return value, without changing a variable or needing a message.
    EXPECT_NEAR(gy::HighPassCycles(0.01f, gy::HighPassUnit::Hz, 200, 2000.0f), 4.0f, 1e-5f);
    // 0.5 cycles/point x 200 = 100, within the limit of 100; 0.6 is limited.
    h = 0.5f;
    ASSERT_TRUE(gy::ConvertHighPass(h, gy::HighPassUnit::CyclesPerPoint, gy::HighPassUnit::Cycles, 200, 2000.0f, message));
    EXPECT_FLOAT_EQ(h, 100.0f);
    h = 0.6f;
    ASSERT_TRUE(gy::ConvertHighPass(h, gy::HighPassUnit::CyclesPerPoint, gy::HighPassUnit::Cycles, 200, 2000.0f, message));
    EXPECT_FLOAT_EQ(h, 100.0f);
    // Back and forth, and the unit already in force changes nothing.
    h = 4.0f;
    ASSERT_TRUE(gy::ConvertHighPass(h, gy::HighPassUnit::Cycles, gy::HighPassUnit::Hz, 200, 2000.0f, message));
    // 200 volumes of 2 s last 400 s, and 4 cycles / 400 s = 0.01 Hz. The next step multiplies by
    // the 2 s of one volume to get 0.02 cycles per point.
    EXPECT_NEAR(h, 0.01f, 1e-7f);
    ASSERT_TRUE(gy::ConvertHighPass(h, gy::HighPassUnit::Hz, gy::HighPassUnit::CyclesPerPoint, 200, 2000.0f, message));
    EXPECT_NEAR(h, 0.02f, 1e-7f);
    ASSERT_TRUE(gy::ConvertHighPass(h, gy::HighPassUnit::CyclesPerPoint, gy::HighPassUnit::CyclesPerPoint, 200, 2000.0f,
                                    message));
    EXPECT_NEAR(h, 0.02f, 1e-7f);
    // A TR of 0 is refused with a message, the value unchanged.
    h = 3.0f;
    EXPECT_FALSE(gy::ConvertHighPass(h, gy::HighPassUnit::Cycles, gy::HighPassUnit::Hz, 200, 0.0f, message));
    EXPECT_FLOAT_EQ(h, 3.0f);
    EXPECT_NE(message.find("TR"), std::string::npos);
}

TEST(PreprocessingChoices, SizeAndTimeConversionsRefuseZero)
{
    std::string message;
    float f = 4.0f;
    // With false the width goes from millimetres to voxels, 4 / 3 = 1.333; with true it goes back,
    // 1.333 x 3 = 4. A voxel size of 0 is refused in the dividing direction and the width keeps
    // its value.
    ASSERT_TRUE(gy::ConvertSpatialFWHM(f, false, 3.0f, message));
    EXPECT_NEAR(f, 1.3333334f, 1e-6f);
    ASSERT_TRUE(gy::ConvertSpatialFWHM(f, true, 3.0f, message));
    EXPECT_NEAR(f, 4.0f, 1e-6f);
    EXPECT_FALSE(gy::ConvertSpatialFWHM(f, false, 0.0f, message));
    EXPECT_FLOAT_EQ(f, 4.0f);
    float t = 2.8f;
    // From seconds to volumes: 2.8 s / 2 s = 1.4. The refusal below uses the opposite direction,
    // so a TR of 0 is turned down even where it would be a factor and not a divisor.
    ASSERT_TRUE(gy::ConvertTemporalFWHM(t, false, 2000.0f, message));
    EXPECT_NEAR(t, 1.4f, 1e-6f);
    EXPECT_FALSE(gy::ConvertTemporalFWHM(t, true, 0.0f, message));

    gy::FMRPreprocessingValues v;
    v.trMs = 0;
    // The arguments after the values are the number of slices and the number of volumes.
    EXPECT_NE(gy::CheckFMRPreprocessingValues(v, 10, 200), "");
    v.trMs = 2000;
    EXPECT_EQ(gy::CheckFMRPreprocessingValues(v, 10, 200), "");
    v.spatialSmoothing = true;
    // Smoothing is switched on and the voxel size zeroed after a set that passed, so the refusal
    // comes from these two changes.
    v.inplaneX = 0.0f;
    EXPECT_NE(gy::CheckFMRPreprocessingValues(v, 10, 200), "");
}

TEST(PreprocessingChoices, ClampsAndRefusals)
{
    EXPECT_EQ(gy::ClampedIterationLimit(0), 2);
    EXPECT_EQ(gy::ClampedIterationLimit(1), 2);
    EXPECT_EQ(gy::ClampedIterationLimit(50), 50);
    // The reference volume is entered counting from 1 and returned counting from 0, held within 0
    // to count - 1. So 1 gives 0, 101 of 100 gives 99, and 0 is raised to the first volume.
    EXPECT_EQ(gy::ClampedReferenceVolume(0, 100), 0);
    EXPECT_EQ(gy::ClampedReferenceVolume(1, 100), 0);
    EXPECT_EQ(gy::ClampedReferenceVolume(101, 100), 99);
    int steps[3];
    // Fills three steps, one for each axis. With reduced sampling the 64-wide first axis is read
    // at every 4th position, while the third, just 10 deep, keeps a step of 1.
    gy::MotionSamplingSteps(true, 64, 64, 10, steps);
    EXPECT_EQ(steps[0], 4);
    EXPECT_EQ(steps[2], 1);
    gy::MotionSamplingSteps(false, 64, 64, 10, steps);
    EXPECT_EQ(steps[0], 1);

    // The dialog refuses what its steps cannot honour, with the steps' own
    // checks: slices beyond the TR, a high-pass cut-off of half the volumes
    // or more (it offered to go on without the step), a width a kernel
    // cannot hold, slices with a negative distance in a 3D smoothing in mm.
    gy::FMRPreprocessingValues v;
    v.trMs = 3000;
    // 30 slices x 100 ms = 3000 ms, exactly the TR, so shortening the TR by 1 ms is enough for a
    // refusal.
    v.interSliceMs = 100;
    EXPECT_EQ(gy::CheckFMRPreprocessingValues(v, 30, 200), "");  // equality passes
    v.trMs = 2999;
    EXPECT_NE(gy::CheckFMRPreprocessingValues(v, 30, 200).find("NrOfSlices * InterSliceTime > TR !"),
              std::string::npos);
    v.trMs = 3000;
    v.highPassValue = 100.0f;
    EXPECT_NE(gy::CheckFMRPreprocessingValues(v, 30, 200).find("high-pass cut-off of 100 cycles"), std::string::npos);
    // The same values are reused for the cases below, so each setting that was refused is put
    // right before the next one is tried; otherwise an earlier refusal could hide the one being
    // looked for.
    v.highPassValue = 3.0f;
    v.temporalGauss = true;
    // With seconds switched off the 40 is a width in volumes.
    v.temporalInSecs = false;
    v.temporalFWHM = 40.0f;
    EXPECT_NE(gy::CheckFMRPreprocessingValues(v, 30, 200).find("Filter kernel too large"), std::string::npos);
    v.temporalGauss = false;
    v.spatialSmoothing = true;
    v.fwhmInMM = true;
    v.sliceGap = -6.0f;
    EXPECT_NE(gy::CheckFMRPreprocessingValues(v, 30, 200).find("gap -6 mm"), std::string::npos);
    // Smoothing within the slice plane does not use the distance between slices, so the same gap
    // of -6 mm is accepted in 2D.
    v.smoothing3D = false;
    EXPECT_EQ(gy::CheckFMRPreprocessingValues(v, 30, 200), "");
}

TEST(PreprocessingChoices, VtcSuffixesAndParameters)
{
    gy::VTCPreprocessingValues v;
    v.fwhmInMM = true;
    EXPECT_EQ(gy::VtcSpatialSuffix(v), "_SDSS4.00mm");
    // 4 mm on a 2 mm VTC = 2 voxels; on a 3 mm VTC 1.333.
    EXPECT_FLOAT_EQ(gy::VtcSpatialFWHMVoxels(v, 2), 2.0f);
    EXPECT_NEAR(gy::VtcSpatialFWHMVoxels(v, 3), 1.3333334f, 1e-6f);
    // Changing the flag does not convert the stored number: the same 4 is now read as voxels,
    // which on a 2 mm VTC is 4 x 2 = 8 mm.
    v.fwhmInMM = false;
    EXPECT_EQ(gy::VtcSpatialSuffix(v), "_SDSS4.00px");
    EXPECT_FLOAT_EQ(gy::VtcSpatialFWHMVoxels(v, 2), 4.0f);
    EXPECT_FLOAT_EQ(gy::VtcSpatialFWHMMillimetres(v, 2), 8.0f);
    v.spaceDomain = false;
    v.frequencyDomain = true;
    EXPECT_EQ(gy::VtcSpatialSuffix(v), "_FDSS4.00px");
    v.temporalInSecs = true;
    EXPECT_EQ(gy::VtcTemporalGaussSuffix(v), "_TDTS2.8s");
    // 2.8 s / 2 s per volume = 1.4 volumes.
    EXPECT_NEAR(gy::VtcTemporalFWHMVolumes(v, 2000.0f), 1.4f, 1e-6f);
    v.temporalInSecs = false;
    EXPECT_EQ(gy::VtcTemporalGaussSuffix(v), "_TDTS2.8dp");
    EXPECT_EQ(gy::VtcHighPassSuffix(v), "_THP3c");
    v.highPassUnit = gy::HighPassUnit::CyclesPerPoint;
    v.highPassValue = 0.02f;
    EXPECT_EQ(gy::VtcHighPassSuffix(v), "_THP0.02cp");

    // Unlike the FMR values, a fresh VTC set has no step chosen.
    gy::VTCPreprocessingValues none;
    EXPECT_FALSE(gy::VtcAnyStepChosen(none));
    none.temporalSmoothing = true;
    EXPECT_TRUE(gy::VtcAnyStepChosen(none));
    EXPECT_EQ(gy::CheckVTCPreprocessingValues(none, 100, 2000.0f), "");
    EXPECT_NE(gy::CheckVTCPreprocessingValues(none, 10, 2000.0f).find("at least 11 volumes"), std::string::npos);
    // 3 cycles on 6 volumes: the cut-off is half the volumes.
    EXPECT_NE(gy::CheckVTCPreprocessingValues(none, 6, 2000.0f).find("high-pass cut-off of 3 cycles"),
              std::string::npos);
}
