// The Gaussian smoothing tasks on a document: the three forms of a run
// through the task table (the 3D form without a whole-run buffer), the
// refusals before anything is written, and the VTC loaded into memory first.

#include "preprocessing/PreprocessingRegistration.h"
#include "preprocessing/smoothing/GaussianKernels.h"
#include "preprocessing/smoothing/GaussianSmoothing.h"
#include "preprocessing/smoothing/GaussianSmoothingTasks.h"
#include "PreprocessingDocFixture.h"

#include "document/formats/VtcFile.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace gy {

using pptest::RunData;
using pptest::TempFolder;

namespace {

class GaussianSmoothingTasks : public ::testing::Test {
protected:
    void SetUp() override { RegisterPreprocessing(); }
};

}  // namespace

TEST_F(GaussianSmoothingTasks, TheThreeFormsOfARunWriteTheirNewSets)
{
    // Why: "GaussianSmoothing" smooths within each image, in 3D (slice file by slice file, no whole-run buffer)
    // or along time as the document's members say, and writes each result in the project folder whatever the
    // current folder; each equals the form's routine on the same data.
    TempFolder dir, elsewhere;
    RunData run(3, 7, 6, 5);
    run.Fill(31, 0, 9000);
    CGyroluxDoc doc;
    ASSERT_TRUE(pptest::MakeProject(doc, dir, run));
    pptest::CurrentFolderKeeper keep;
    std::filesystem::current_path(elsewhere.Path());
    MessageRecorder messages;

    // Within each image.
    doc.m_nGaussianMode = 1;
    doc.m_b3DSmoothing = 0;
    doc.m_fSpatialGaussFWHM[0] = 2.0f;
    doc.m_fSpatialGaussFWHM[1] = 1.2f;
    doc.m_strNewPrefix = "run_SD2DSS";
    ASSERT_TRUE(pptest::RunTask(doc, "GaussianSmoothing"));
    RunData expected = run;
    const GaussianPlaneKernel plane = GaussianKernelPlane(2.0f, 1.2f);
    for (int s = 0; s < run.slices; ++s)
        for (int v = 0; v < run.volumes; ++v) {
            std::vector<std::uint16_t> out(run.Pixels());
            GaussianPlaneImage(run.Image(s, v), out.data(), run.rows, run.columns, plane);
            std::copy(out.begin(), out.end(), expected.Image(s, v));
        }
    EXPECT_EQ(pptest::ReadRun(dir.Folder(), "run_SD2DSS", 3, 7, 6, 5).values, expected.values);

    // In 3D across the slices.
    doc.m_b3DSmoothing = 1;
    doc.m_fSpatialGaussFWHM[1] = 1.5f;
    doc.m_fSpatialGaussFWHM[2] = 1.0f;
    doc.m_strNewPrefix = "run_SD3DSS";
    ASSERT_TRUE(pptest::RunTask(doc, "GaussianSmoothing"));
    EXPECT_EQ(doc.m_ppFMRVolumes, nullptr);
    std::vector<std::vector<std::uint16_t>> volumes(7, std::vector<std::uint16_t>(3 * run.Pixels()));
    std::vector<std::uint16_t*> table;
    for (int v = 0; v < 7; ++v) {
        for (int s = 0; s < 3; ++s)
            std::copy(run.Image(s, v), run.Image(s, v) + run.Pixels(), volumes[v].data() + s * run.Pixels());
        table.push_back(volumes[v].data());
    }
    ASSERT_TRUE(SmoothRunVolumes3D(table.data(), 7, 5, 6, 3, doc.m_fSpatialGaussFWHM, 1).ok);
    const RunData smoothed3D = pptest::ReadRun(dir.Folder(), "run_SD3DSS", 3, 7, 6, 5);
    ASSERT_FALSE(smoothed3D.values.empty());
    for (int s = 0; s < 3; ++s)
        for (int v = 0; v < 7; ++v)
            ASSERT_TRUE(std::equal(smoothed3D.Image(s, v), smoothed3D.Image(s, v) + run.Pixels(),
                                   volumes[v].data() + s * run.Pixels()))
                << s << " " << v;

    // Along time.
    doc.m_nGaussianMode = 2;
    doc.m_fTemporalGaussFWHM = 2.0f;
    doc.m_strNewPrefix = "run_TDGS";
    ASSERT_TRUE(pptest::RunTask(doc, "GaussianSmoothing"));
    RunData temporal = run;
    const std::vector<float> kernel = GaussianKernel1D(2.0f);
    for (int s = 0; s < run.slices; ++s)
        GaussianPass(run.Image(s, 0), temporal.Image(s, 0), {1, run.volumes, run.Pixels()}, kernel,
                     GaussianStore::FloatTruncate);
    EXPECT_EQ(pptest::ReadRun(dir.Folder(), "run_TDGS", 3, 7, 6, 5).values, temporal.values);

    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    EXPECT_TRUE(elsewhere.Entries().empty());
}

TEST_F(GaussianSmoothingTasks, RefusedKernelsAndFoldersStopTheChainBeforeAnythingIsWritten)
{
    // Why: a kernel longer than 101 taps gives the VTC's message in the FMR forms too, an FWHM of 0 is refused,
    // and a read-only project folder fails the 3D form before the run is loaded; each sets the chain's stop and
    // writes no file.
    TempFolder dir;
    RunData run(2, 5, 4, 4);
    run.Fill(32, 0, 1000);
    CGyroluxDoc doc;
    ASSERT_TRUE(pptest::MakeProject(doc, dir, run));
    doc.m_strNewPrefix = "new_";
    const auto entries = dir.Entries();
    const struct {
        int mode, threeD;
        float spatial, temporal;
        const char* message;
    } cases[] = {
        {1, 0, 28.1f, 0.0f, "ERROR: Filter kernel too large, not supported!"},
        {1, 1, 28.1f, 0.0f, "ERROR: Filter kernel too large, not supported!"},
        {1, 0, 2.0f, 30.0f, "ERROR: Filter kernel too large, not supported!"},
        {2, 0, 0.0f, 0.0f, "ERROR: The FWHM of the Gaussian filter must be above 0."},
        {1, 1, 0.0f, 0.0f, "ERROR: The FWHM of the Gaussian filter must be above 0."},
    };
    for (const auto& c : cases) {
        doc.m_nGaussianMode = c.mode;
        doc.m_b3DSmoothing = c.threeD;
        std::fill(doc.m_fSpatialGaussFWHM, doc.m_fSpatialGaussFWHM + 3, c.spatial);
        doc.m_fTemporalGaussFWHM = c.temporal;
        MessageRecorder messages;
        EXPECT_FALSE(pptest::RunTask(doc, "GaussianSmoothing"));
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.LastText(), c.message);
        EXPECT_EQ(dir.Entries(), entries);
    }

    doc.m_nGaussianMode = 1;
    doc.m_b3DSmoothing = 1;
    std::fill(doc.m_fSpatialGaussFWHM, doc.m_fSpatialGaussFWHM + 3, 2.0f);
    ::chmod(dir.Path().c_str(), 0555);
    MessageRecorder messages;
    const bool going = pptest::RunTask(doc, "GaussianSmoothing");
    ::chmod(dir.Path().c_str(), 0755);
    EXPECT_FALSE(going);
    EXPECT_TRUE(messages.Has("ERROR: The folder of the new .stc file")) << messages.LastText();
    EXPECT_EQ(doc.m_ppFMRVolumes, nullptr);
    EXPECT_EQ(dir.Entries(), entries);
}

TEST_F(GaussianSmoothingTasks, TheVTCIsLoadedIntoMemoryFirst)
{
    // Why: the VTC steps work on the data in memory; a VTC that is only linked is loaded first, then smoothed in
    // place as the VTC routine smooths the same values. With no VTC the task fails with a message.
    TempFolder dir;
    VtcHeader h;
    h.volumes = 9;
    h.resolution = 3;
    h.xStart = 60, h.xEnd = 78;  // 6 voxels
    h.yStart = 60, h.yEnd = 75;  // 5
    h.zStart = 60, h.zEnd = 72;  // 4
    std::vector<std::uint16_t> data(std::size_t(6) * 5 * 4 * 9);
    std::mt19937 rng(5);
    for (auto& v : data)
        v = std::uint16_t(rng() % 20000);
    std::string message;
    ASSERT_TRUE(WriteVtc(dir.File("run.vtc"), h, data.data(), nullptr, message)) << message;

    CGyroluxDoc doc;
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    doc.m_nGaussianMode = 1;
    doc.m_fSpatialFWHM = 2.0f;
    doc.m_fTemporalGaussFWHM = 0.0f;
    {
        MessageRecorder messages;
        EXPECT_FALSE(pptest::RunTask(doc, "3DGaussianSmoothing"));
        EXPECT_TRUE(messages.Has("ERROR: The document holds no VTC data.")) << messages.LastText();
    }
    ASSERT_TRUE(doc.LoadVTC(dir.File("run.vtc")));
    ASSERT_TRUE(doc.HasLinkedVTC());
    ASSERT_EQ(doc.m_pVTCData, nullptr);
    MessageRecorder messages;
    ASSERT_TRUE(pptest::RunTask(doc, "3DGaussianSmoothing"));
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    ASSERT_NE(doc.m_pVTCData, nullptr);
    EXPECT_FALSE(doc.HasLinkedVTC());
    std::vector<std::uint16_t> expected = data;
    ASSERT_TRUE(SmoothVtc({expected.data(), 6, 5, 4, 9}, {1, 2.0f, 0.0f}, 1).ok);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), doc.m_pVTCData));

    // Along time, on the data now in memory; a kernel too large leaves them.
    doc.m_nGaussianMode = 2;
    doc.m_fTemporalGaussFWHM = 1.5f;
    ASSERT_TRUE(GaussianSmoothing3D(doc));
    ASSERT_TRUE(SmoothVtc({expected.data(), 6, 5, 4, 9}, {2, 2.0f, 1.5f}, 1).ok);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), doc.m_pVTCData));
    doc.m_fSpatialFWHM = 29.0f;
    EXPECT_FALSE(pptest::RunTask(doc, "3DGaussianSmoothing"));
    EXPECT_TRUE(messages.Has("ERROR: Filter kernel too large, not supported!"));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), doc.m_pVTCData));
}

}  // namespace gy
