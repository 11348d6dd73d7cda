// The temporal and frequency-domain tasks on a document: the run tasks write
// their new sets as the course and image filters compute them, the VTC tasks
// change the data in memory (a linked VTC loaded first), the status each task
// leaves (done, refused with its reason, not run), and the refusals before
// anything is read or written.

#include "preprocessing/PreprocessingRegistration.h"
#include "preprocessing/smoothing/FrequencyFilterTasks.h"
#include "preprocessing/smoothing/SpatialFrequencyFilters.h"
#include "preprocessing/smoothing/TemporalFilters.h"
#include "PreprocessingDocFixture.h"

#include "document/formats/VtcFile.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace gy {

using pptest::RunData;
using pptest::TempFolder;

class FrequencyFilterTasks : public ::testing::Test {
protected:
    void SetUp() override { RegisterPreprocessing(); }
};

namespace {

// The run's courses [slice][pixel][time] filtered by the course filter, back in the order of the slice files.
RunData FrequencyExpectedCourses(const RunData& run, const TemporalFilterSettings& settings)
{
    RunData out = run;
    std::vector<std::uint16_t> courses(run.Pixels() * std::size_t(run.volumes));
    for (int s = 0; s < run.slices; ++s) {
        for (std::size_t p = 0; p < run.Pixels(); ++p)
            for (int v = 0; v < run.volumes; ++v)
                courses[p * run.volumes + v] = run.Image(s, v)[p];
        TemporalCourseFilter filter(run.volumes, settings, CourseValues::Run, 1);
        filter.Filter(courses.data(), run.Pixels(), std::size_t(run.volumes), 1);
        for (std::size_t p = 0; p < run.Pixels(); ++p)
            for (int v = 0; v < run.volumes; ++v)
                out.Image(s, v)[p] = courses[p * run.volumes + v];
    }
    return out;
}

// A VTC of nx x ny x nz voxels at `resolution` mm written to the folder and linked to the document.
std::vector<std::uint16_t> FrequencyLinkVtc(CGyroluxDoc& doc, const TempFolder& dir, const std::string& name, int nx,
                                            int ny, int nz, int volumes, int resolution, unsigned seed)
{
    VtcHeader h;
    h.volumes = volumes;
    h.resolution = resolution;
    h.xStart = 60, h.xEnd = 60 + nx * resolution;
    h.yStart = 50, h.yEnd = 50 + ny * resolution;
    h.zStart = 40, h.zEnd = 40 + nz * resolution;
    std::vector<std::uint16_t> data(std::size_t(nx) * ny * nz * volumes);
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint16_t(3000 + rng() % 20000 + (i % std::size_t(volumes)) * 40);
    std::string message;
    EXPECT_TRUE(WriteVtc(dir.File(name), h, data.data(), nullptr, message)) << message;
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    EXPECT_TRUE(doc.LoadVTC(dir.File(name)));
    EXPECT_TRUE(doc.HasLinkedVTC());
    return data;
}

void ExpectLastStep(const char* task, StepOutcome outcome, const std::string& reasonStart = "")
{
    const StepStatus s = LastStepStatus();
    EXPECT_EQ(s.task, task);
    EXPECT_EQ(s.outcome, outcome) << s.reason;
    EXPECT_EQ(s.reason.rfind(reasonStart, 0), 0u) << s.reason;
    if (outcome == StepOutcome::Done) {
        EXPECT_TRUE(s.reason.empty()) << s.reason;
    }
}

}  // namespace

TEST_F(FrequencyFilterTasks, TheRunTasksWriteTheirNewSets)
{
    // Why: "TemporalFFTSmoothing", "RemoveTrends" and "SpatialFFTSmoothing" read the members the command wrote
    // and write their new sets in the project folder whatever the current folder; each set equals the course or
    // image filter on the same data (itself checked against numpy), and each task leaves the status "done".
    TempFolder dir, elsewhere;
    RunData run(2, 100, 16, 8);
    run.Fill(44, 1000, 40000);
    for (int s = 0; s < run.slices; ++s)
        for (int v = 0; v < run.volumes; ++v)
            for (std::size_t p = 0; p < run.Pixels(); ++p)
                run.Image(s, v)[p] = std::uint16_t(run.Image(s, v)[p] / 2 + 60 * v);
    CGyroluxDoc doc;
    ASSERT_TRUE(pptest::MakeProject(doc, dir, run));
    pptest::CurrentFolderKeeper keep;
    std::filesystem::current_path(elsewhere.Path());
    MessageRecorder messages;

    doc.m_fHighPassCycles = 3.0f;
    doc.m_fLowPassCycles = 100.0f;
    doc.m_strNewPrefix = "run_LTR_THP3c";
    ASSERT_TRUE(pptest::RunTask(doc, "TemporalFFTSmoothing"));
    ExpectLastStep("TemporalFFTSmoothing", StepOutcome::Done);
    TemporalFilterSettings highPass;
    highPass.highPass = true;
    highPass.highPassCycles = 3.0f;
    highPass.lowPassCycles = 100.0f;
    EXPECT_EQ(pptest::ReadRun(dir.Folder(), "run_LTR_THP3c", 2, 100, 16, 8).values,
              FrequencyExpectedCourses(run, highPass).values);

    doc.m_strNewPrefix = "run_LTR";
    ASSERT_TRUE(pptest::RunTask(doc, "RemoveTrends"));
    ExpectLastStep("RemoveTrends", StepOutcome::Done);
    EXPECT_EQ(pptest::ReadRun(dir.Folder(), "run_LTR", 2, 100, 16, 8).values,
              FrequencyExpectedCourses(run, TemporalFilterSettings()).values);

    doc.m_fSpatialFFTScale = 1.0f;
    doc.m_fSpatialFFTLimit = 3.0f;
    doc.m_strNewPrefix = "run_FDSS";
    ASSERT_TRUE(pptest::RunTask(doc, "SpatialFFTSmoothing"));
    ExpectLastStep("SpatialFFTSmoothing", StepOutcome::Done);
    RunData images = run;
    ImageFFTSmoother smoother(16, 8, {1.0f, 3.0f}, 1);
    for (int s = 0; s < run.slices; ++s) {
        std::vector<std::uint16_t*> table;
        for (int v = 0; v < run.volumes; ++v)
            table.push_back(images.Image(s, v));
        ASSERT_TRUE(smoother.Smooth(table.data(), run.volumes));
    }
    EXPECT_EQ(pptest::ReadRun(dir.Folder(), "run_FDSS", 2, 100, 16, 8).values, images.values);
    EXPECT_NE(images.values, run.values);

    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    EXPECT_TRUE(elsewhere.Entries().empty());
}

TEST_F(FrequencyFilterTasks, TheVtcTasksChangeTheDataInMemory)
{
    // Why: the VTC tasks load a linked VTC first and change the data in memory as the course and volume filters
    // do; the temporal filter of a VTC of 10 volumes does not run (status "not run", no message, the chain goes
    // on, the VTC not even loaded) while one of 11 is filtered.
    TempFolder dir;
    MessageRecorder messages;
    {
        CGyroluxDoc doc;
        FrequencyLinkVtc(doc, dir, "ten.vtc", 6, 5, 4, 10, 3, 1u);
        doc.m_fHighPassCycles = 2.0f;
        doc.m_fLowPassCycles = 10.0f;
        EXPECT_TRUE(pptest::RunTask(doc, "Temporal3DFFTSmoothing"));
        ExpectLastStep("Temporal3DFFTSmoothing", StepOutcome::NothingToDo, "INFO: The VTC has 10 volumes");
        EXPECT_TRUE(doc.HasLinkedVTC());
        EXPECT_EQ(doc.m_pVTCData, nullptr);
    }
    CGyroluxDoc doc;
    std::vector<std::uint16_t> expected = FrequencyLinkVtc(doc, dir, "eleven.vtc", 6, 5, 4, 11, 3, 2u);
    doc.m_fHighPassCycles = 2.0f;
    doc.m_fLowPassCycles = 11.0f;
    ASSERT_TRUE(pptest::RunTask(doc, "Temporal3DFFTSmoothing"));
    ExpectLastStep("Temporal3DFFTSmoothing", StepOutcome::Done);
    ASSERT_NE(doc.m_pVTCData, nullptr);
    const VtcGrid grid{expected.data(), 6, 5, 4, 11};
    TemporalFilterSettings highPass;
    highPass.highPass = true;
    highPass.highPassCycles = 2.0f;
    highPass.lowPassCycles = 11.0f;
    ASSERT_TRUE(FilterVtcCourses(grid, highPass, 1).ok);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), doc.m_pVTCData));

    ASSERT_TRUE(pptest::RunTask(doc, "RemoveTrendsVTC"));
    ExpectLastStep("RemoveTrendsVTC", StepOutcome::Done);
    ASSERT_TRUE(FilterVtcCourses(grid, TemporalFilterSettings(), 1).ok);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), doc.m_pVTCData));

    doc.m_fSpatialFFTScale = 1.0f;
    doc.m_fSpatialFFTLimit = 6.0f;
    ASSERT_TRUE(pptest::RunTask(doc, "Spatial3DFFTSmoothing"));
    ExpectLastStep("Spatial3DFFTSmoothing", StepOutcome::Done);
    ASSERT_TRUE(SmoothVtcFFT(grid, 3, {1.0f, 6.0f}, 1).ok);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), doc.m_pVTCData));
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();

    // A linked VTC is loaded before the spatial filter too (never a program end).
    CGyroluxDoc linked;
    std::vector<std::uint16_t> other = FrequencyLinkVtc(linked, dir, "other.vtc", 7, 3, 2, 4, 3, 3u);
    linked.m_fSpatialFFTScale = 1.0f;
    linked.m_fSpatialFFTLimit = 5.0f;
    ASSERT_TRUE(pptest::RunTask(linked, "Spatial3DFFTSmoothing"));
    ASSERT_TRUE(SmoothVtcFFT({other.data(), 7, 3, 2, 4}, 3, {1.0f, 5.0f}, 1).ok);
    ASSERT_NE(linked.m_pVTCData, nullptr);
    EXPECT_TRUE(std::equal(other.begin(), other.end(), linked.m_pVTCData));
}

TEST_F(FrequencyFilterTasks, RefusalsStopTheChainBeforeAnythingIsWritten)
{
    // Why: a high-pass at N/2 cycles, a run of 1 volume and a width of 0 are refused before any slice file is
    // read; a 2 mm VTC gets the step's 3 mm message and a grid of 65 voxels its own, both unchanged and not
    // loaded; a read-only project folder fails the run task with a message and no partial set. Each sets the
    // chain's stop and leaves the status "refused" with the message as its reason.
    TempFolder dir;
    RunData run(2, 100, 8, 8);
    run.Fill(45, 0, 3000);
    CGyroluxDoc doc;
    ASSERT_TRUE(pptest::MakeProject(doc, dir, run));
    doc.m_strNewPrefix = "new_";
    doc.m_fHighPassCycles = 50.0f;
    doc.m_fLowPassCycles = 100.0f;
    const auto entries = dir.Entries();
    {
        MessageRecorder messages;
        EXPECT_FALSE(pptest::RunTask(doc, "TemporalFFTSmoothing"));
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_TRUE(messages.Has("ERROR: The high-pass cut-off of 50 cycles per time course cannot be used: it must be from "
                             "0 to below half the number of volumes")) << messages.LastText();
        ExpectLastStep("TemporalFFTSmoothing", StepOutcome::Refused, messages.LastText());
        EXPECT_EQ(dir.Entries(), entries);
    }
    {
        doc.m_fSpatialFFTScale = 1.0f;
        doc.m_fSpatialFFTLimit = 1.0f;
        MessageRecorder messages;
        EXPECT_FALSE(pptest::RunTask(doc, "SpatialFFTSmoothing"));
        EXPECT_TRUE(messages.Has("ERROR: The smoothing width in frequency domain is too large")) << messages.LastText();
        ExpectLastStep("SpatialFFTSmoothing", StepOutcome::Refused, "ERROR: The smoothing width");
        EXPECT_EQ(dir.Entries(), entries);
    }
    {
        doc.m_fHighPassCycles = 3.0f;
        ::chmod(dir.Path().c_str(), 0555);
        MessageRecorder messages;
        const bool going = pptest::RunTask(doc, "TemporalFFTSmoothing");
        ::chmod(dir.Path().c_str(), 0755);
        EXPECT_FALSE(going);
        EXPECT_TRUE(messages.Has("ERROR: The folder of the new .stc file")) << messages.LastText();
        ExpectLastStep("TemporalFFTSmoothing", StepOutcome::Refused, "ERROR: The folder of the new .stc file");
        EXPECT_EQ(dir.Entries(), entries);
    }
    {
        TempFolder one;
        RunData single(2, 1, 8, 8);
        CGyroluxDoc shortRun;
        ASSERT_TRUE(pptest::MakeProject(shortRun, one, single));
        shortRun.m_strNewPrefix = "new_";
        const auto before = one.Entries();
        MessageRecorder messages;
        EXPECT_FALSE(pptest::RunTask(shortRun, "RemoveTrends"));
        EXPECT_TRUE(messages.Has("ERROR: Removing a linear trend needs time courses of at least 2 volumes."));
        ExpectLastStep("RemoveTrends", StepOutcome::Refused, "ERROR: Removing a linear trend");
        EXPECT_EQ(one.Entries(), before);
    }

    const struct {
        int nx, resolution;
        const char* message;
    } vtcs[] = {{6, 2, kVtcFFTResolutionMessage},
                {65, 3, "ERROR: Spatial smoothing in frequency domain supports VTCs of at most 64 voxels"}};
    for (const auto& c : vtcs) {
        CGyroluxDoc vtcDoc;
        FrequencyLinkVtc(vtcDoc, dir, "refused.vtc", c.nx, 2, 2, 3, c.resolution, 4u);
        vtcDoc.m_fSpatialFFTScale = 1.0f;
        vtcDoc.m_fSpatialFFTLimit = 5.0f;
        MessageRecorder messages;
        EXPECT_FALSE(pptest::RunTask(vtcDoc, "Spatial3DFFTSmoothing"));
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.LastText().rfind(c.message, 0), 0u) << messages.LastText();
        ExpectLastStep("Spatial3DFFTSmoothing", StepOutcome::Refused, c.message);
        EXPECT_EQ(vtcDoc.m_pVTCData, nullptr);
        EXPECT_TRUE(vtcDoc.HasLinkedVTC());
    }
    // No VTC at all.
    CGyroluxDoc empty;
    MessageRecorder messages;
    EXPECT_FALSE(pptest::RunTask(empty, "RemoveTrendsVTC"));
    ExpectLastStep("RemoveTrendsVTC", StepOutcome::Refused, "ERROR: The document holds no VTC data.");
}

TEST_F(FrequencyFilterTasks, EveryPreprocessingTaskLeavesItsStatus)
{
    // Why: the steps whose routines answer only success or failure leave their status too, so the pipeline reads
    // every step's outcome the same way; the reason of a refusal is the message the step showed.
    TempFolder dir;
    RunData run(1, 5, 4, 4);
    run.Fill(46, 0, 1000);
    CGyroluxDoc doc;
    ASSERT_TRUE(pptest::MakeProject(doc, dir, run));
    doc.m_strNewPrefix = "new_";
    doc.m_nGaussianMode = 2;
    doc.m_fTemporalGaussFWHM = 30.0f;
    MessageRecorder messages;
    EXPECT_FALSE(pptest::RunTask(doc, "GaussianSmoothing"));
    ExpectLastStep("GaussianSmoothing", StepOutcome::Refused, "ERROR: Filter kernel too large, not supported!");
    doc.m_fTemporalGaussFWHM = 2.0f;
    EXPECT_TRUE(pptest::RunTask(doc, "GaussianSmoothing"));
    ExpectLastStep("GaussianSmoothing", StepOutcome::Done);
}

}  // namespace gy
