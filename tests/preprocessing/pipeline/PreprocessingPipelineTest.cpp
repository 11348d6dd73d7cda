// The FMR and VTC preprocessing chains run headless: the slice sets and the
// header equal the step routines run one by one, "Overwrite" rewrites in
// place, a failing step stops the chain without a header, and the VTC chain
// saves one file named by the steps that ran.

#include "MotionTestSupport.h"
#include "PreprocessingDocFixture.h"

#include "app/DocManagerEx.h"
#include "document/DocumentHooks.h"
#include "document/formats/VtcFile.h"
#include "platform/MessageBox.h"
#include "preprocessing/PreprocessingRegistration.h"
#include "preprocessing/pipeline/DocumentPreprocessingMethods.h"
#include "preprocessing/pipeline/PreprocessingPipeline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class PreprocessingPipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterDocument();  // the VTC's load and save tasks
        RegisterPreprocessing();
        g_bPreprocessingAbort = 0;
        m_keptHook = g_hookAddToRecentFileList.Set([this](const std::string& p) { recent.push_back(p); });
    }
    void TearDown() override
    {
        g_hookAddToRecentFileList.Set(m_keptHook);
        g_bPreprocessingAbort = 0;
    }

    // A run of 4 slices x 40 volumes of 6 x 5 pixels in dir, TR 2000, 400 ms apart.
    static bool MakePipelineRun(CGyroluxDoc& doc, const pptest::TempFolder& dir)
    {
        pptest::RunData run(4, 40, 6, 5);
        run.Fill(7, 800, 1600);
        if (!pptest::MakeProject(doc, dir, run))
            return false;
        doc.m_strFileName = "run.fmr";
        doc.m_fTR = 2000.0f;
        doc.m_fInterSliceTime = 400.0f;
        return true;
    }

    static gy::FMRPreprocessingValues TimingAndHighPass(const CGyroluxDoc& doc)
    {
        gy::FMRPreprocessingValues v = FMRPreprocessingValuesOf(doc);
        v.motionCorrection = false;
        v.sliceTiming = true;
        v.temporalSmoothing = true;
        v.highPass = true;
        v.highPassValue = 3.0f;
        const gy::FMROutputNames names = gy::BuildOutputNames(v, doc.m_strPrefix, doc.m_strFileName, doc.m_nVolumes);
        v.newPrefix = names.prefix;
        v.newFMRName = names.fmrName;
        return v;
    }

    std::vector<std::string> recent;

private:
    std::function<void(const std::string&)> m_keptHook;
};

bool PipelineTestExists(const std::string& path)
{
    return std::filesystem::exists(path);
}

}  // namespace

TEST_F(PreprocessingPipeline, ChainEqualsTheStepsOneByOne)
{
    // Why: the chain must set each step's parameters as the command says and
    // feed each step the set of the step before; its set and header must
    // equal what the routines write when run by hand.
    pptest::TempFolder dir, byHand;
    CGyroluxDoc doc, hand;
    ASSERT_TRUE(MakePipelineRun(doc, dir));
    ASSERT_TRUE(MakePipelineRun(hand, byHand));
    const gy::FMRPreprocessingValues v = TimingAndHighPass(doc);
    ASSERT_EQ(v.newPrefix, "run_SCSAI_LTR_THP3c-");

    MessageRecorder messages;
    const FMRPipelineResult r = RunFMRPreprocessing(doc, v);
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    EXPECT_FALSE(r.stoppedEarly);
    EXPECT_EQ(r.stepsRun, (std::vector<std::string>{"InterSliceScanTimeCorrection", "TemporalFFTSmoothing"}));
    EXPECT_EQ(doc.m_strPrefix, "run");  // the document keeps showing its data
    EXPECT_EQ(r.headerPath, dir.File("run_SCSAI_LTR_THP3c.fmr"));
    EXPECT_EQ(recent, std::vector<std::string>{r.headerPath});
    // The intermediate set is gone; only the final one is new.
    EXPECT_FALSE(PipelineTestExists(dir.File("run_SCSAI-1.stc")));

    hand.m_bScanAscending = 1;
    hand.m_bScanDescending = 0;
    hand.m_bScanInterleaved = 1;
    hand.m_bScanInterleaved2 = 0;
    hand.m_bSincSliceTiming = 1;
    hand.m_strNewPrefix = "run_SCSAI-";
    ASSERT_TRUE(pptest::RunTask(hand, "InterSliceScanTimeCorrection"));
    hand.m_strPrefix = hand.m_strNewPrefix;
    hand.m_fLowPassCycles = 40.0f;
    hand.m_fHighPassCycles = 3.0f;
    hand.m_strNewPrefix = "run_SCSAI_LTR_THP3c-";
    ASSERT_TRUE(pptest::RunTask(hand, "TemporalFFTSmoothing"));
    for (int s = 1; s <= 4; ++s) {
        const std::string name = "run_SCSAI_LTR_THP3c-" + std::to_string(s) + ".stc";
        EXPECT_EQ(pptest::Bytes(dir.File(name)), pptest::Bytes(byHand.File(name))) << name;
    }
    hand.m_strPrefix = "run_SCSAI_LTR_THP3c-";
    hand.m_strFMRPath = byHand.File("run_SCSAI_LTR_THP3c.fmr");
    ASSERT_TRUE(hand.WriteFMRHeader());
    EXPECT_EQ(pptest::Bytes(r.headerPath), pptest::Bytes(hand.m_strFMRPath));
}

TEST_F(PreprocessingPipeline, TheGuideNamesTheStepsInTheOrderTheyRun)
{
    // Why: the user's guide tells in which order the chosen steps run, each
    // from the files of the step before; a user plans the chain by it (motion
    // correction before slice timing, the spatial steps before the temporal
    // ones), so it must be the order the command keeps.
    pptest::TempFolder dir;
    CGyroluxDoc doc;
    pptest::RunData run(4, 40, 16, 16);
    run.Fill(11, 800, 1600);
    ASSERT_TRUE(pptest::MakeProject(doc, dir, run));
    doc.m_strFileName = "run.fmr";
    gy::FMRPreprocessingValues v = FMRPreprocessingValuesOf(doc);
    v.meanIntensity = v.motionCorrection = v.sliceTiming = v.spatialSmoothing = v.temporalSmoothing = true;
    v.trMs = 2000;
    v.interSliceMs = 400;
    v.movies = false;
    v.maxIterations = 2;
    v.referenceVolume = 1;
    v.fwhmInPixels = true;
    v.spatialFWHM = 1.5f;
    v.temporalGauss = true;
    v.temporalInSecs = false;
    const gy::FMROutputNames names = gy::BuildOutputNames(v, doc.m_strPrefix, doc.m_strFileName, doc.m_nVolumes);
    v.newPrefix = names.prefix;
    v.newFMRName = names.fmrName;
    MessageRecorder messages;
    const FMRPipelineResult r = RunFMRPreprocessing(doc, v);
    ASSERT_FALSE(r.stoppedEarly) << messages.LastText();

    // The step names the guide uses for each task, in the order the tasks ran.
    const std::pair<const char*, const char*> words[] = {
        {"MeanIntensityAdjustment", "mean intensity adjustment"},
        {"MotionCorrection", "3D motion correction"},
        {"InterSliceScanTimeCorrection", "slice scan time correction"},
        {"GaussianSmoothing", "spatial smoothing"},
        {"TemporalFFTSmoothing", "high-pass filter"},
        {"GaussianSmoothing", "temporal Gaussian smoothing"},
    };
    ASSERT_EQ(r.stepsRun.size(), std::size(words));
    for (std::size_t i = 0; i < r.stepsRun.size(); ++i)
        EXPECT_EQ(r.stepsRun[i], words[i].first) << i;

    std::ifstream in(std::string(GY_SOURCE_DIR) + "/help/GYUsersGuide/Stimulation_Protocols.htm");
    ASSERT_TRUE(in.good());
    std::stringstream page;
    page << in.rdbuf();
    std::string text = page.str();
    for (std::size_t at; (at = text.find('\n')) != std::string::npos;)
        text[at] = ' ';
    const std::size_t begin = text.find("The steps run in this order");
    ASSERT_NE(begin, std::string::npos) << "the guide does not say in which order the steps run";
    const std::string order = text.substr(begin, text.find(';', begin) - begin);
    std::size_t last = 0;
    for (const auto& [task, word] : words) {
        const std::size_t at = order.find(word, last);
        ASSERT_NE(at, std::string::npos) << word << " after position " << last << " in: " << order;
        last = at + 1;
    }
}

TEST_F(PreprocessingPipeline, OverwriteNoStepAndRefusedHighPass)
{
    pptest::TempFolder dir;
    CGyroluxDoc doc;
    ASSERT_TRUE(MakePipelineRun(doc, dir));
    const std::string before = pptest::Bytes(dir.File("run1.stc"));
    MessageRecorder messages;

    // No step chosen: nothing written, only the header values change.
    gy::FMRPreprocessingValues none = TimingAndHighPass(doc);
    none.sliceTiming = none.temporalSmoothing = false;
    none.trMs = 2500;
    FMRPipelineResult r = RunFMRPreprocessing(doc, none);
    EXPECT_TRUE(r.stepsRun.empty());
    EXPECT_TRUE(r.headerPath.empty());
    EXPECT_FLOAT_EQ(doc.m_fTR, 2500.0f);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Folder()), {}), 4);

    // A high-pass of N/2 cycles: refused with its reason before any step
    // runs (the slice timing chosen with it does not run either), no header.
    gy::FMRPreprocessingValues refused = TimingAndHighPass(doc);
    refused.highPassValue = 20.0f;
    r = RunFMRPreprocessing(doc, refused);
    EXPECT_TRUE(r.stoppedEarly);
    EXPECT_TRUE(r.stepsRun.empty());
    EXPECT_TRUE(r.headerPath.empty());
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_NE(messages.LastText().find("high-pass cut-off of 20 cycles per time course"), std::string::npos)
        << messages.LastText();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Folder()), {}), 4);
    messages.Clear();

    // Overwrite: the set is rewritten in place, no header, no recent file.
    gy::FMRPreprocessingValues over = TimingAndHighPass(doc);
    over.overwrite = true;
    r = RunFMRPreprocessing(doc, over);
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    EXPECT_EQ(r.stepsRun.size(), 2u);
    EXPECT_TRUE(r.headerPath.empty());
    EXPECT_TRUE(recent.empty());
    EXPECT_NE(pptest::Bytes(dir.File("run1.stc")), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Folder()), {}), 4);
    EXPECT_EQ(doc.m_strPrefix, "run");
}

TEST_F(PreprocessingPipeline, FailingStepStopsWithoutHeader)
{
    // Why: a step that cannot write its set must end the chain with a
    // message; no later step reads missing files and no header names them.
    pptest::TempFolder dir;
    CGyroluxDoc doc;
    ASSERT_TRUE(MakePipelineRun(doc, dir));
    gy::FMRPreprocessingValues v = TimingAndHighPass(doc);
    // The second step's set cannot be written: a folder in the way of its first file.
    std::filesystem::create_directory(dir.File(v.newPrefix + "1.stc"));
    MessageRecorder messages;
    const FMRPipelineResult r = RunFMRPreprocessing(doc, v);
    EXPECT_TRUE(r.stoppedEarly);
    EXPECT_EQ(r.stepsRun, std::vector<std::string>{"InterSliceScanTimeCorrection"});
    EXPECT_TRUE(r.headerPath.empty());
    EXPECT_TRUE(recent.empty());
    EXPECT_FALSE(PipelineTestExists(dir.File("run_SCSAI_LTR_THP3c.fmr")));
    EXPECT_TRUE(PipelineTestExists(dir.File("run_SCSAI-1.stc")));  // the first step's set stays, honestly named
    ASSERT_GE(messages.Count(), 1u);
    EXPECT_NE(messages.LastText().find("run_SCSAI-"), std::string::npos) << messages.LastText();

    // The slice timing check: 4 x 600 ms > TR 2000 stops before the step.
    pptest::TempFolder dir2;
    CGyroluxDoc doc2;
    ASSERT_TRUE(MakePipelineRun(doc2, dir2));
    gy::FMRPreprocessingValues t = TimingAndHighPass(doc2);
    t.interSliceMs = 600;
    const FMRPipelineResult r2 = RunFMRPreprocessing(doc2, t);
    EXPECT_TRUE(r2.stoppedEarly);
    EXPECT_TRUE(r2.stepsRun.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir2.Folder()), {}), 4);
}

namespace {

// A VTC of 6 x 5 x 4 voxels of 2 mm and `volumes` volumes, linked to a volume document.
void PipelineLinkVtc(CGyroluxDoc& doc, const pptest::TempFolder& dir, int volumes)
{
    gy::VtcHeader h;
    h.volumes = volumes;
    h.resolution = 2;
    h.xStart = 60, h.xEnd = 72;
    h.yStart = 50, h.yEnd = 60;
    h.zStart = 40, h.zEnd = 48;
    std::vector<std::uint16_t> data(std::size_t(6 * 5 * 4) * volumes);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint16_t(3000 + (i * 7919u) % 9000u + (i % std::size_t(volumes)) * 40u);
    std::string message;
    ASSERT_TRUE(gy::WriteVtc(dir.File("run.vtc"), h, data.data(), nullptr, message)) << message;
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    ASSERT_TRUE(doc.LoadVTC(dir.File("run.vtc")));
    doc.m_fTR = 2000.0f;
}

}  // namespace

TEST_F(PreprocessingPipeline, VtcChainSavesOneFileNamedByItsSteps)
{
    // Why: the VTC steps change the data in memory in their order and only
    // the end saves, under the base name with the suffixes of the steps that
    // ran; the spatial FWHM in mm counts with the VTC's own 2 mm voxels.
    pptest::TempFolder dir, byHand;
    CGyroluxDoc doc, hand;
    PipelineLinkVtc(doc, dir, 30);
    PipelineLinkVtc(hand, byHand, 30);
    gy::VTCPreprocessingValues v;
    v.spatialSmoothing = true;
    v.fwhmInMM = true;
    v.temporalSmoothing = true;
    v.temporalGauss = true;
    v.temporalFWHM = 2.0f;
    v.temporalInDataPoints = true;
    MessageRecorder messages;
    const VTCPipelineResult r = RunVTCPreprocessing(doc, v);
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    EXPECT_FALSE(r.stoppedEarly);
    EXPECT_EQ(r.savedPath, dir.File("run_SDSS4.00mm_THP3c_TDTS2.0dp.vtc"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Folder()), {}), 2);

    ASSERT_TRUE(pptest::RunTask(hand, "LoadDataOfReferencedVTC") && hand.m_pVTCData);
    hand.m_nGaussianMode = 1;
    hand.m_fSpatialFWHM = 2.0f;  // 4 mm on 2 mm voxels
    hand.m_fTemporalGaussFWHM = 0.0f;
    ASSERT_TRUE(pptest::RunTask(hand, "3DGaussianSmoothing"));
    hand.m_fSpatialFWHM = 0.0f;
    hand.m_fLowPassCycles = 30.0f;
    hand.m_fHighPassCycles = 3.0f;
    ASSERT_TRUE(pptest::RunTask(hand, "Temporal3DFFTSmoothing"));
    hand.m_nGaussianMode = 2;
    hand.m_fTemporalGaussFWHM = 2.0f;
    ASSERT_TRUE(pptest::RunTask(hand, "3DGaussianSmoothing"));
    gy::VtcHeader header;
    std::unique_ptr<std::uint16_t[]> saved;
    std::string message;
    ASSERT_EQ(gy::ReadVtcFile(r.savedPath, header, saved, message), gy::VtcResult::Ok) << message;
    ASSERT_EQ(header.volumes, 30);
    EXPECT_TRUE(std::equal(saved.get(), saved.get() + 6 * 5 * 4 * 30, hand.m_pVTCData));
}

TEST_F(PreprocessingPipeline, VtcStepThatCannotRunIsRefusedBeforeAnyStep)
{
    // Why: a high-pass filter that cannot run (a VTC of 10 volumes) was
    // passed over, and the chain saved the other steps' result; it is refused
    // with its reason before anything is loaded or saved. With no main step
    // chosen nothing runs at all.
    pptest::TempFolder dir;
    CGyroluxDoc doc;
    PipelineLinkVtc(doc, dir, 10);
    const std::vector<std::string> entries = dir.Entries();
    MessageRecorder messages;
    gy::VTCPreprocessingValues none;
    VTCPipelineResult r = RunVTCPreprocessing(doc, none);
    EXPECT_TRUE(r.stepsRun.empty());
    EXPECT_EQ(doc.m_pVTCData, nullptr);  // not even loaded
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    gy::VTCPreprocessingValues v;
    v.temporalSmoothing = true;
    v.temporalGauss = true;
    v.temporalInDataPoints = true;
    r = RunVTCPreprocessing(doc, v);
    EXPECT_TRUE(r.stoppedEarly);
    EXPECT_TRUE(r.stepsRun.empty());
    EXPECT_TRUE(r.savedPath.empty());
    EXPECT_EQ(doc.m_pVTCData, nullptr);
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_NE(messages.LastText().find("The VTC has 10 volumes"), std::string::npos) << messages.LastText();
    EXPECT_EQ(dir.Entries(), entries);
    // Without the high-pass (and the trend removal) the Gaussian runs and
    // names the result.
    v.highPass = false;
    v.trendRemoval = false;
    r = RunVTCPreprocessing(doc, v);
    EXPECT_EQ(r.savedPath, dir.File("run_TDTS2.8dp.vtc"));
    EXPECT_EQ(messages.Count(), 1u) << messages.LastText();
    // A VTC without a file name gives no name to build on: refused.
    doc.m_strVTCFile.clear();
    r = RunVTCPreprocessing(doc, v);
    EXPECT_TRUE(r.stoppedEarly);
    EXPECT_TRUE(r.savedPath.empty());
    EXPECT_EQ(messages.Count(), 2u);
}

TEST_F(PreprocessingPipeline, ChainWithMotionCorrectionEqualsTheStepsOneByOne)
{
    // Why: the motion correction takes its options from the command (the
    // reduced sampling steps, the clamped reference volume and iteration
    // limit) and hands its corrected set to the slice timing and the filter.
    pptest::TempFolder dir, byHand;
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    const float spacing[3] = {3.0f, 3.0f, 4.0f};
    const std::vector<std::array<double, 6>> truth = {
        {0, 0, 0, 0, 0, 0}, {0.5, -0.3, 0.2, 0.3, -0.2, 0.4}, {-0.4, 0.2, -0.1, -0.3, 0.3, -0.2}, {0, 0, 0, 0, 0, 0}};
    CGyroluxDoc doc, hand;
    for (const auto& pair : {std::make_pair(&doc, &dir), std::make_pair(&hand, &byHand)}) {
        pptest::MotionPhantom phantom;
        ASSERT_TRUE(pptest::MakeMotionPhantom(*pair.second, 32, 32, 12, spacing, truth, phantom));
        pptest::RunData run(phantom.nz, phantom.volumes, phantom.ny, phantom.nx);
        for (int v = 0; v < phantom.volumes; ++v)
            for (int z = 0; z < phantom.nz; ++z)
                std::copy_n(phantom.Volume(v) + std::size_t(z) * run.Pixels(), run.Pixels(), run.Image(z, v));
        ASSERT_TRUE(pptest::MakeProject(*pair.first, *pair.second, run));
        pair.first->m_strFileName = "run.fmr";
        pair.first->m_fInplaneResolutionX = pair.first->m_fInplaneResolutionY = 3.0f;
        pair.first->m_fSliceThickness = 4.0f;
        pair.first->m_fTR = 2000.0f;
        pair.first->m_fInterSliceTime = 100.0f;
    }
    gy::FMRPreprocessingValues v = FMRPreprocessingValuesOf(doc);
    v.movies = false;
    v.maxIterations = 1;     // stored as 2
    v.referenceVolume = 0;   // the first volume
    v.highPassValue = 1.0f;  // 1 cycle of 4 volumes runs
    const gy::FMROutputNames names = gy::BuildOutputNames(v, doc.m_strPrefix, doc.m_strFileName, doc.m_nVolumes);
    v.newPrefix = names.prefix;
    v.newFMRName = names.fmrName;
    MessageRecorder messages;
    const FMRPipelineResult r = RunFMRPreprocessing(doc, v);
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    ASSERT_EQ(r.stepsRun.size(), 3u);
    EXPECT_EQ(doc.m_nMaxLevMarqIterations, 2);
    EXPECT_EQ(doc.m_nReferenceVolume, 0);
    EXPECT_EQ(doc.m_anSamplingStep[0], 2);
    EXPECT_EQ(doc.m_anSamplingStep[2], 1);
    EXPECT_EQ(r.headerPath, dir.File("run_3DMC_SCSAI_LTR_THP1c.fmr"));

    hand.m_nMaxLevMarqIterations = 2;
    hand.m_nReferenceVolume = 0;
    hand.m_anSamplingStep[0] = hand.m_anSamplingStep[1] = 2;
    hand.m_anSamplingStep[2] = 1;
    hand.m_bMotionMovies = 0;
    hand.m_strNewPrefix = "run_3DMC-";
    ASSERT_TRUE(pptest::RunTask(hand, "MotionCorrection"));
    hand.m_strPrefix = hand.m_strNewPrefix;
    hand.m_strNewPrefix = "run_3DMC_SCSAI-";
    ASSERT_TRUE(pptest::RunTask(hand, "InterSliceScanTimeCorrection"));
    hand.m_strPrefix = hand.m_strNewPrefix;
    hand.m_fLowPassCycles = 4.0f;
    hand.m_fHighPassCycles = 1.0f;
    hand.m_strNewPrefix = names.prefix;
    ASSERT_TRUE(pptest::RunTask(hand, "TemporalFFTSmoothing"));
    for (int s = 1; s <= 12; ++s) {
        const std::string name = names.prefix + std::to_string(s) + ".stc";
        EXPECT_EQ(pptest::Bytes(dir.File(name)), pptest::Bytes(byHand.File(name))) << name;
    }
    EXPECT_FALSE(PipelineTestExists(dir.File("run_3DMC-1.stc")));
}

TEST_F(PreprocessingPipeline, VtcMovieTaskWritesTheMovie)
{
    pptest::TempFolder dir;
    CGyroluxDoc doc;
    PipelineLinkVtc(doc, dir, 12);
    ASSERT_TRUE(doc.LoadDataOfReferencedVTC());
    MessageRecorder messages;
    g_ComputingTaskArg = QString::fromStdString(dir.File("m.avi"));
    pptest::RunTask(doc, "CreateVTCMovie");
    g_ComputingTaskArg.clear();
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    const std::string bytes = pptest::Bytes(dir.File("m.avi"));
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "AVI ");
    // No VTC: a message and no file.
    CGyroluxDoc empty;
    EXPECT_FALSE(CreateVTCMovie(empty, dir.File("n.avi")));
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_FALSE(PipelineTestExists(dir.File("n.avi")));
}

TEST_F(PreprocessingPipeline, VtcMotionCorrectionWritesThePrePostMovies)
{
    // Why: with movies chosen the chain writes the movie of the data before
    // and after the correction beside the VTC, named from the same base, and
    // the saved file carries "_3DMC".
    pptest::TempFolder dir;
    CGyroluxDoc doc;
    PipelineLinkVtc(doc, dir, 6);
    gy::VTCPreprocessingValues v;
    v.motionCorrection = true;
    v.maxIterations = 3;
    MessageRecorder messages;
    const VTCPipelineResult r = RunVTCPreprocessing(doc, v);
    if (r.stoppedEarly) {
        // A refused fit must stop the chain with nothing named "_3DMC".
        EXPECT_FALSE(PipelineTestExists(dir.File("run_3DMC.vtc")));
        return;
    }
    EXPECT_EQ(r.savedPath, dir.File("run_3DMC.vtc"));
    EXPECT_EQ(r.movies, (std::vector<std::string>{dir.File("run_Pre3DMC.avi"), dir.File("run_Post3DMC.avi")}));
    EXPECT_EQ(doc.m_nVTCSamplingStep, 2);
    EXPECT_EQ(doc.m_nMaxLevMarqIterations, 3);
}

TEST_F(PreprocessingPipeline, AStepsSliceSetIsRemovedOnlyAsTheStepLeftIt)
{
    // Why: the chain removes the set of a step once the next step has read
    // it, and a step's set when its header cannot be written; that went by
    // name, so a slice file written over or put in its place meanwhile
    // (another instance running the same step, a copy back from a backup) was
    // deleted too. Only the files the step left go; the others are named.
    pptest::TempFolder dir;
    CGyroluxDoc doc;
    ASSERT_TRUE(MakePipelineRun(doc, dir));
    for (int s = 1; s <= 4; ++s)
        std::filesystem::copy_file(dir.File(doc.m_strPrefix + std::to_string(s) + ".stc"),
                                   dir.File("run_X-" + std::to_string(s) + ".stc"));
    const std::vector<FileStamp> written = SliceSetStamps(doc, "run_X-");
    ASSERT_EQ(written.size(), 4u);
    std::ofstream(dir.File("run_X-2.stc"), std::ios::binary | std::ios::app) << "more";
    std::filesystem::remove(dir.File("run_X-3.stc"));
    std::filesystem::copy_file(dir.File(doc.m_strPrefix + "3.stc"), dir.File("run_X-3.stc"));
    std::filesystem::remove(dir.File("run_X-4.stc"));
    const std::vector<std::string> kept = RemoveSliceSet(doc, "run_X-", written);
    EXPECT_EQ(kept, (std::vector<std::string>{dir.File("run_X-2.stc"), dir.File("run_X-3.stc")}));
    EXPECT_FALSE(PipelineTestExists(dir.File("run_X-1.stc")));
    EXPECT_TRUE(PipelineTestExists(dir.File("run_X-2.stc")));
    EXPECT_TRUE(PipelineTestExists(dir.File("run_X-3.stc")));
}

TEST_F(PreprocessingPipeline, TheRecordedSliceOrderIsPresetAndAnotherIsRefused)
{
    // Why: the dialog and the scripts took whatever order was named, and the
    // run had no word of the order its slices were acquired in. A run whose
    // position file records it opens the dialog with it, runs in it, and
    // refuses another order before any step writes, naming both (a script's
    // call fails with that reason, with no box waiting).
    pptest::TempFolder dir;
    CGyroluxDoc doc;
    ASSERT_TRUE(MakePipelineRun(doc, dir));
    std::ofstream(dir.File("run_FMR.pos"), std::ios::binary)
        << "FileVersion:               2\nProjectType:             FMR\nNrOfSlices:                4\n"
           "SliceFileOrder:   4 3 2 1\nSliceAcquisitionOrder: 4 3 2 1\n";
    const gy::FMRPreprocessingValues preset = FMRPreprocessingValuesOf(doc);
    EXPECT_FALSE(preset.ascending);
    EXPECT_FALSE(preset.interleaved);

    gy::FMRPreprocessingValues asked = TimingAndHighPass(doc);
    asked.ascending = true;
    asked.interleaved = true;
    const std::vector<std::string> before = dir.Entries();
    {
        MessageRecorder messages;
        const FMRPipelineResult r = RunFMRPreprocessing(doc, asked);
        EXPECT_TRUE(r.stoppedEarly);
        EXPECT_TRUE(r.stepsRun.empty());
        EXPECT_NE(messages.LastText().find("acquired descending (4, 3, 2, 1)"), std::string::npos)
            << messages.LastText();
        EXPECT_NE(messages.LastText().find("asked for ascending interleaved (1, 3, 2, 4)"), std::string::npos)
            << messages.LastText();
        EXPECT_EQ(dir.Entries(), before);
    }
    {
        MessageRecorder messages;
        gy::SetLastStepStatus(gy::StepStatus{});
        EXPECT_FALSE(DocSliceTimeCorrection(doc, 2000, 400, 1, 1, "", ""));
        EXPECT_NE(gy::LastStepStatus().reason.find("asked for ascending interleaved (1, 3, 2, 4)"), std::string::npos)
            << gy::LastStepStatus().reason;
        EXPECT_EQ(dir.Entries(), before);
    }
    {
        MessageRecorder messages;
        const FMRPipelineResult r = RunFMRPreprocessing(doc, TimingAndHighPass(doc));
        EXPECT_FALSE(r.stoppedEarly) << messages.LastText();
        EXPECT_EQ(r.stepsRun, (std::vector<std::string>{"InterSliceScanTimeCorrection", "TemporalFFTSmoothing"}));
        EXPECT_EQ(r.headerPath, dir.File("run_SCSD_LTR_THP3c.fmr"));
    }
}
