// Slice scan time correction: the acquisition order, the offsets, the two
// interpolations against a numpy transcription on slice files, and a sine
// sampled at each slice's acquisition times.

#include "preprocessing/slicetime/SliceTiming.h"
#include "PreprocessingTestSupport.h"
#include "document/creation/ProjectCreation.h"
#include "document/formats/STCFile.h"
#include "platform/ByteReader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gy {

using pptest::RunData;
using pptest::TempFolder;

TEST(SliceTiming, AcquisitionOrders)
{
    // Why: every slice's offset follows from its place in the acquisition sequence of the chosen order.
    const struct {
        int slices;
        SliceScanOrder order;
        std::vector<int> sequence;
    } cases[] = {
        {5, {false, false, false}, {1, 2, 3, 4, 5}},
        {5, {false, true, false}, {1, 3, 5, 2, 4}},
        {5, {false, false, true}, {2, 4, 1, 3, 5}},
        {5, {true, false, false}, {5, 4, 3, 2, 1}},
        {5, {true, true, false}, {5, 3, 1, 4, 2}},
        {5, {true, false, true}, {4, 2, 5, 3, 1}},
        {4, {false, false, true}, {2, 4, 1, 3}},
        {6, {true, true, false}, {6, 4, 2, 5, 3, 1}},
        {1, {true, false, true}, {1}},
        {0, {false, true, false}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SliceAcquisitionSequence(c.slices, c.order), c.sequence) << c.slices;
        for (std::size_t k = 0; k < c.sequence.size(); ++k)
            EXPECT_EQ(SliceAcquisitionPosition(c.sequence[k], c.slices, c.order), int(k));
    }
    // The two orders named by the acquisition-order table: 5 slices descending "Interleaved" give
    // k = 2, 4, 1, 3, 0 for slices 1 .. 5; 4 slices ascending "Interleaved 2" give 2, 0, 3, 1.
    const SliceScanOrder descendingInterleaved{true, true, false};
    const int k5[] = {2, 4, 1, 3, 0};
    for (int s = 1; s <= 5; ++s)
        EXPECT_EQ(SliceAcquisitionPosition(s, 5, descendingInterleaved), k5[s - 1]);
    const SliceScanOrder ascendingInterleaved2{false, false, true};
    const int k4[] = {2, 0, 3, 1};
    for (int s = 1; s <= 4; ++s)
        EXPECT_EQ(SliceAcquisitionPosition(s, 4, ascendingInterleaved2), k4[s - 1]);
    EXPECT_EQ(SliceAcquisitionPosition(0, 4, ascendingInterleaved2), -1);
    EXPECT_EQ(SliceAcquisitionPosition(5, 4, ascendingInterleaved2), -1);

    // 30 slices 100 ms apart in 3000 ms: the last acquired slice lies 29/30 of a TR after the first.
    EXPECT_NEAR(SliceTimeOffset(29, 100.0f, 3000.0f), 0.9667, 1e-4);
    EXPECT_EQ(SliceTimeOffset(0, 100.0f, 3000.0f), 0.0f);
}

TEST(SliceTiming, SincWeightsAndWhichVolumesUseThem)
{
    // Why: the six-tap Hann-windowed sinc is 1 at its centre and 0 at the other samples when t = 0, its weights
    // sum to 1 for every t (a course of one value keeps it), and it applies only where three samples lie on
    // either side.
    const std::array<float, 6> w0 = SincSliceTimingWeights(0.0f);
    for (int q = 0; q < 6; ++q)
        EXPECT_NEAR(w0[q], q == 3 ? 1.0f : 0.0f, 1e-6) << q;
    const std::array<float, 6> w = SincSliceTimingWeights(0.4f);
    for (const float t : {0.1f, 0.25f, 0.4f, 0.5f, 0.75f, 0.967f}) {
        double sum = 0.0;
        for (float x : SincSliceTimingWeights(t))
            sum += x;
        EXPECT_NEAR(sum, 1.0, 1e-6) << "t " << t;
    }
    EXPECT_GT(w[3], w[2]);  // the nearest samples weigh most: d = -0.4 and 0.6
    EXPECT_GT(w[2], w[1]);

    // 7 volumes: only volume 3 is interpolated by the sinc; with 6 volumes none is.
    const float t = 0.5f;
    std::vector<std::uint16_t> course = {100, 900, 300, 1200, 50, 800, 400};
    std::vector<float> sincOut(7, -1.0f), linearOut(7, -1.0f);
    SliceTimingCourse(course.data(), 1, 7, t, true, sincOut.data());
    SliceTimingCourse(course.data(), 1, 7, t, false, linearOut.data());
    EXPECT_EQ(sincOut[0], -1.0f);  // volume 0 is never computed
    for (int j = 1; j < 7; ++j) {
        const float linear = course[j] + t * (float(course[j - 1]) - float(course[j]));
        EXPECT_FLOAT_EQ(linearOut[j], linear) << j;
        if (j != 3) {
            EXPECT_FLOAT_EQ(sincOut[j], linear) << j;
        }
    }
    double expected = 0.0;
    const std::array<float, 6> wt = SincSliceTimingWeights(t);
    for (int q = 0; q < 6; ++q)
        expected += double(wt[q]) * course[q];
    EXPECT_FLOAT_EQ(sincOut[3], float(expected));
    std::vector<float> six(6, -1.0f);
    SliceTimingCourse(course.data(), 1, 6, t, true, six.data());
    for (int j = 1; j < 6; ++j)
        EXPECT_FLOAT_EQ(six[j], linearOut[j]) << j;
}

TEST(SliceTiming, StoredValuesAreClampedAndRounded)
{
    // Why: a sinc result above 65535 (an overshoot at a step) is stored as 65535, a negative one as 0,
    // and others round to the nearest integer.
    EXPECT_EQ(SliceTimingValue(70000.0f), 65535);
    EXPECT_EQ(SliceTimingValue(65535.4f), 65535);
    EXPECT_EQ(SliceTimingValue(-3.0f), 0);
    EXPECT_EQ(SliceTimingValue(12.5f), 13);
    EXPECT_EQ(SliceTimingValue(12.49f), 12);
    EXPECT_EQ(SliceTimingValue(std::nanf("")), 0);

    // A step between 0 and 65535 makes the sinc overshoot above 65535.
    std::vector<std::uint16_t> course = {0, 0, 0, 0, 65535, 65535, 65535, 65535, 65535};
    std::vector<float> out(course.size());
    SliceTimingCourse(course.data(), 1, int(course.size()), 0.6f, true, out.data());
    bool over = false;
    for (std::size_t j = 1; j < out.size(); ++j)
        over = over || out[j] > 65535.0f;
    ASSERT_TRUE(over);
    std::vector<std::uint16_t*> images;
    std::vector<std::uint16_t> values = course;
    for (auto& v : values)
        images.push_back(&v);
    CorrectSliceTiming(images.data(), int(values.size()), 1, 0.6f, true, 1);
    for (std::size_t j = 1; j < values.size(); ++j)
        EXPECT_EQ(values[j], SliceTimingValue(out[j])) << j;
}

TEST(SliceTiming, WholeSlicesEqualTheCourseByCourseRule)
{
    // Why: a slice is corrected in place, many pixels side by side, in blocks and in chunks shared among threads;
    // every pixel must store what its own course gives (SliceTimingCourse, then SliceTimingValue), also where
    // the sinc overshoots past 0 and 65535, in the tails of chunks and blocks of an odd-sized image, and for
    // offsets far beyond one TR whose sums leave even the range of a 32-bit integer.
    const int volumes = 23;
    const std::size_t pixels = 9 * 59;  // three chunks, the last and its blocks cut short
    std::vector<std::uint16_t> run(pixels * volumes);
    for (int j = 0; j < volumes; ++j)
        for (std::size_t p = 0; p < pixels; ++p)
            run[j * pixels + p] = p % 7 == 3 ? ((j + p) % 2 ? 65535 : 0)  // extremes: overshoots
                                             : std::uint16_t((37 * p + 1009 * j * j + 13 * p * j) % 60000);
    const struct {
        float t;
        bool sinc;
        int threads;
    } cases[] = {{0.0f, true, 1}, {0.3f, true, 3}, {0.6f, true, 2}, {0.45f, false, 3}, {0.97f, false, 1},
                 {2.5f, true, 2}, {90000.0f, false, 3}, {90000.5f, true, 2}};
    for (const auto& k : cases) {
        std::vector<std::uint16_t> values = run;
        std::vector<std::uint16_t*> images;
        for (int j = 0; j < volumes; ++j)
            images.push_back(values.data() + j * pixels);
        CorrectSliceTiming(images.data(), volumes, pixels, k.t, k.sinc, k.threads);
        std::vector<float> out(volumes);
        int differ = 0;
        for (std::size_t p = 0; p < pixels; ++p) {
            SliceTimingCourse(run.data() + p, pixels, volumes, k.t, k.sinc, out.data());
            differ += values[p] != run[p];
            for (int j = 1; j < volumes; ++j)
                differ += values[j * pixels + p] != SliceTimingValue(out[j]);
        }
        EXPECT_EQ(differ, 0) << "t " << k.t << (k.sinc ? " sinc" : " linear");
    }
}

TEST(SliceTiming, SlowSineComesBackAtTheFirstSlicesTimes)
{
    // Why: a signal sampled at each slice's acquisition time must come back at the times of the first acquired
    // slice. A sine of 24 TRs, amplitude 1000 around 2000, sampled at (j + t) TR: linear interpolation is within
    // 10 units (its curvature term (2 pi / 24)^2 x 1000 / 8 is 8.6); the sinc, whose weights sum to 1, within
    // 7 units.
    const int volumes = 60;
    const double period = 24.0;
    auto signal = [&](double time) { return 2000.0 + 1000.0 * std::sin(2.0 * M_PI * time / period); };
    for (const bool sinc : {false, true}) {
        for (const float t : {0.0f, 0.25f, 0.5f, 0.9f}) {
            std::vector<std::uint16_t> course(volumes);
            for (int j = 0; j < volumes; ++j)
                course[j] = std::uint16_t(std::lround(signal(j + double(t))));
            std::vector<float> out(volumes);
            SliceTimingCourse(course.data(), 1, volumes, t, sinc, out.data());
            double gain = 0.0;
            for (float w : SincSliceTimingWeights(t))
                gain += w;
            double worst = 0.0, worstShape = 0.0;
            for (int j = 3; j + 3 < volumes; ++j) {
                const double v = SliceTimingValue(out[j]);
                worst = std::max(worst, std::fabs(v - signal(j)));
                worstShape = std::max(worstShape, std::fabs(v - gain * signal(j)));
            }
            EXPECT_LT(worst, sinc ? 7.0 : 10.0) << "sinc " << sinc << " t " << t;
            if (sinc) {
                EXPECT_LT(worstShape, 7.0) << "t " << t;
            }
            if (t == 0.0f) {
                for (int j = 1; j < volumes; ++j)
                    EXPECT_NEAR(SliceTimingValue(out[j]), course[j], sinc ? 1 : 0);
            }
        }
    }
}

TEST(SliceTiming, ConstantAndLinearCoursesKeepTheirShapeInEverySlice)
{
    // Why: the sinc weights were not normalised, so a course of 1000 came out 1010 on the volumes the sinc
    // interpolates (from volume 3 to N - 4) and 1000 on the others: a 1 % step at volume 3 and at N - 3, by a
    // gain that differs from slice to slice. A constant course must stay constant and a linear one linear, to
    // the rounding of the stored values, whatever the slice's time offset.
    const int volumes = 40;
    const SliceScanOrder order{false, true, false};  // ascending, interleaved
    const int slices = 25;
    for (const bool sinc : {true, false})
        for (int s = 1; s <= slices; ++s) {
            const float t = SliceTimeOffset(SliceAcquisitionPosition(s, slices, order), 80.0f, 2000.0f);
            std::vector<std::uint16_t> flat(volumes, 1000), ramp(volumes);
            for (int j = 0; j < volumes; ++j)
                ramp[j] = static_cast<std::uint16_t>(500 + 10 * j);
            for (std::vector<std::uint16_t>* course : {&flat, &ramp}) {
                std::vector<std::uint16_t*> images;
                std::vector<std::uint16_t> values = *course;
                for (auto& v : values)
                    images.push_back(&v);
                CorrectSliceTiming(images.data(), volumes, 1, t, sinc, 1);
                for (int j = 1; j < volumes; ++j) {
                    // The value a straight line through the course has at time j - t.
                    const double expected = course == &flat ? 1000.0 : 500.0 + 10.0 * (j - double(t));
                    EXPECT_NEAR(values[j], expected, 0.75)
                        << (course == &flat ? "constant" : "linear") << " course, slice " << s << " t " << t
                        << " volume " << j << (sinc ? " sinc" : " linear");
                }
            }
        }
}

TEST(SliceTiming, StepEqualsNumpyOnTinyRuns)
{
    // Why: the whole step on slice files must equal a numpy transcription of the rule to the last bit, for every
    // order and both interpolations, edges (first, last volumes) and clamps included.
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is missing";
    TempFolder dir;
    RunData run(4, 12, 8, 8);
    run.Fill(7, 0, 65535);
    // Slice 2 with smooth, moderate values; slice 4 alternates between extremes to drive the sinc past 65535.
    for (int v = 0; v < run.volumes; ++v)
        for (std::size_t p = 0; p < run.Pixels(); ++p) {
            run.Image(1, v)[p] = std::uint16_t(1500 + 40 * v + 3 * p);
            run.Image(3, v)[p] = (v + p) % 2 ? 65535 : 0;
        }
    ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "run", run));
    pptest::WriteRaw(dir.File("in.raw"), run.values);

    const struct {
        SliceScanOrder order;
        bool sinc;
        float isi, tr;
    } cases[] = {
        {{false, false, false}, false, 500.0f, 2000.0f},
        {{false, true, false}, true, 500.0f, 2000.0f},
        {{true, true, false}, true, 120.0f, 1700.0f},
        {{false, false, true}, true, 333.0f, 1500.0f},
        {{true, false, true}, false, 250.0f, 1000.0f},
        {{true, false, false}, true, 70.0f, 2400.0f},
    };
    std::vector<std::string> jobs;
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const auto& k = cases[c];
        STCRunFiles files{dir.Folder(), "run", "st" + std::to_string(c) + "_", 4, 8, 8, 12};
        SliceTimingOptions options{k.order, k.isi, k.tr, k.sinc};
        const PreprocessingStatus s = CorrectSliceScanTimes(files, options, int(c % 3) + 1);
        ASSERT_TRUE(s.ok) << s.message;
        jobs.push_back("slicetiming " + dir.File("in.raw") + " " + dir.File("ref" + std::to_string(c) + ".raw") +
                       " 4 12 8 8 " + std::to_string(k.isi) + " " + std::to_string(k.tr) + " " +
                       std::to_string(k.order.descending) + " " + std::to_string(k.order.interleaved) + " " +
                       std::to_string(k.order.interleaved2) + " " + std::to_string(k.sinc));
    }
    ASSERT_TRUE(pptest::RunReference(dir, jobs));
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const RunData ours = pptest::ReadRun(dir.Folder(), "st" + std::to_string(c) + "_", 4, 12, 8, 8);
        const auto ref = pptest::ReadRaw<std::uint16_t>(dir.File("ref" + std::to_string(c) + ".raw"));
        ASSERT_EQ(ours.values.size(), run.values.size());
        EXPECT_EQ(ours.values, ref) << "case " << c;
        EXPECT_NE(ours.values, run.values) << "case " << c;
    }
    // The slice files read stay as they were.
    EXPECT_EQ(pptest::ReadRun(dir.Folder(), "run", 4, 12, 8, 8).values, run.values);
}

}  // namespace gy

namespace gy {

TEST(SliceTiming, RunCreatedFromDicomIsCorrectedInTheOrderItRecords)
{
    // Why: a run stored head to feet and acquired in file order (its files'
    // Acquisition Times say so) is reordered foot to head at import; nothing
    // remembered that, so the ascending order that matched the files ran
    // silently and spread the slices' acquisition offsets over nearly two TRs,
    // worse than no correction. The run records the order it was acquired in;
    // corrected in that order every slice must come out at the time of the
    // first acquired one (offsets within 0.3 TR), and the order that
    // contradicts it is refused, naming both.
    constexpr int kSlices = 6, kVolumes = 12, kSide = 8;
    constexpr double kTR = 2400.0, kInterSlice = 400.0;
    TempFolder sources, target;
    const std::string script = "import runpy, sys; sys.argv = ['creation_reference.py'] + sys.argv[1:]; "
                               "runpy.run_path('" GY_SOURCE_DIR "/tests/document/reference/creation_reference.py', "
                               "run_name='__main__')";
    ASSERT_TRUE(gytest::RunPython(script, {"series", sources.Path().string(), "run:axial:down:none:0:" +
                                                                         std::to_string(kVolumes) + ":0:files:" +
                                                                         std::to_string(kSide)}));
    const std::string folder = (sources.Path() / "run").string();
    CreateProjectSettings s;
    s.createFMR = true;
    s.slices = kSlices;
    s.volumes = kVolumes;
    s.fileDigits = s.volumeDigits = 4;
    s.prefix = "func";
    s.delimiter = "-";
    s.extension = "dcm";
    s.sourceType = "DICOM";
    s.sourceFolder = folder + "/";
    s.firstSourceFile = folder + "/func-0001-0001.dcm";
    s.targetFolder = target.Path().string();
    s.namingScheme = 2;
    s.imageNumberPerVolume = true;
    ProjectCreationJob job(s);
    ASSERT_TRUE(job.Run());
    ASSERT_TRUE(job.Commit());
    const std::string project = target.Path().string() + "/untitled.fmr";
    // The files were acquired first to last, head to feet: the run's slice 6 first.
    std::string text, error;
    ASSERT_TRUE(ReadWholeFile(job.result.positionFile, text, 1 << 20, error)) << error;
    EXPECT_NE(text.find("SliceAcquisitionOrder: 6 5 4 3 2 1\n"), std::string::npos) << text;
    EXPECT_NE(CreationValuesText(job.result).find("acquired descending (6, 5, 4, 3, 2, 1)"), std::string::npos)
        << CreationValuesText(job.result);

    // The order that matched the files before they were reordered is refused, naming both.
    const std::string refusal = SliceScanOrderRefusal(project, kSlices, SliceScanOrder{});
    EXPECT_NE(refusal.find("acquired descending (6, 5, 4, 3, 2, 1)"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("asked for ascending (1, 2, 3, 4, 5, 6)"), std::string::npos) << refusal;

    // The order the run records: every slice at the time of the first acquired one.
    SliceTimingOptions options;
    ASSERT_TRUE(RecordedSliceScanOrder(project, kSlices, options.order));
    EXPECT_TRUE(options.order.descending && !options.order.interleaved && !options.order.interleaved2);
    EXPECT_EQ(SliceScanOrderRefusal(project, kSlices, options.order), "");
    options.tr = float(kTR);
    options.interSliceTime = float(kInterSlice);
    options.sinc = false;
    STCRunFiles run;
    run.folder = target.Path().string() + "/";
    run.prefix = "untitled-";
    run.newPrefix = "corrected-";
    run.slices = kSlices;
    run.rows = run.columns = kSide;
    run.volumes = kVolumes;
    ASSERT_TRUE(CorrectSliceScanTimes(run, options, 1).ok);
    // Each pixel holds 100 + its acquisition time in tens of ms: the offset
    // of a slice in volume j is that time less j TR.
    double before[2] = {1e9, -1e9}, after[2] = {1e9, -1e9};
    for (int n = 1; n <= kSlices; ++n)
        for (int j = 1; j < kVolumes; ++j) {
            std::vector<std::uint16_t> a(kSide * kSide), b(kSide * kSide);
            ASSERT_EQ(ReadSTCImage(STCSliceFileName(run.folder, "untitled-", n), kSide, kSide, j, a.data()),
                      STCError::None);
            ASSERT_EQ(ReadSTCImage(STCSliceFileName(run.folder, "corrected-", n), kSide, kSide, j, b.data()),
                      STCError::None);
            const double t0 = ((a[0] - 100.0) * 10.0 - j * kTR) / kTR, t1 = ((b[0] - 100.0) * 10.0 - j * kTR) / kTR;
            before[0] = std::min(before[0], t0);
            before[1] = std::max(before[1], t0);
            after[0] = std::min(after[0], t1);
            after[1] = std::max(after[1], t1);
        }
    EXPECT_NEAR(before[1] - before[0], 5 * kInterSlice / kTR, 0.01);
    EXPECT_LT(after[1] - after[0], 0.3) << "offsets from " << after[0] << " to " << after[1] << " TR";
}

}  // namespace gy
