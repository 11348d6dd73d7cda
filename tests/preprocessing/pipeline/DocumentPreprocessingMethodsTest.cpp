// The document's preprocessing methods for scripts, run headless: each run
// method writes the slice set its task writes when run directly (byte for
// byte) and a header that names it, the frequency-domain methods work in
// place without names, a failing task writes no header, and the VTC methods
// save the VTC the direct tasks make under the names they derive.

#include "PreprocessingDocFixture.h"

#include "app/ComputingTask.h"
#include "document/DocumentHooks.h"
#include "document/formats/FmrHeader.h"
#include "document/formats/VtcFile.h"
#include "platform/MessageBox.h"
#include "preprocessing/PreprocessingRegistration.h"
#include "preprocessing/pipeline/DocumentPreprocessingMethods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

class DocumentPreprocessingMethods : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterDocument();  // the VTC's load and save tasks
        RegisterPreprocessing();
        g_bPreprocessingAbort = 0;
    }
    void TearDown() override
    {
        RegisterPreprocessing();  // the real routines back in place of any fake
        g_bPreprocessingAbort = 0;
    }

    // A run of 3 slices x 24 volumes of 16 x 16 pixels (3 x 3 mm, 4 + 1 mm
    // slices), TR 2000, named run.fmr with the prefix run.
    static bool MakeDpmRun(CGyroluxDoc& doc, const pptest::TempFolder& dir)
    {
        pptest::RunData run(3, 24, 16, 16);
        run.Fill(11, 700, 1500);
        // The prefix "run" has no '-': the derived names keep it whole.
        if (!pptest::MakeProject(doc, dir, run))
            return false;
        doc.m_strFileName = "run.fmr";
        doc.m_fTR = 2000.0f;
        doc.m_fInterSliceTime = 500.0f;
        doc.m_fInplaneResolutionX = doc.m_fInplaneResolutionY = 3.0f;
        doc.m_fSliceThickness = 4.0f;
        doc.m_fSliceGap = 1.0f;
        return true;
    }
};

bool DpmtSameSet(const pptest::TempFolder& a, const pptest::TempFolder& b, const std::string& prefix, int slices)
{
    for (int s = 1; s <= slices; ++s) {
        const std::string name = prefix + std::to_string(s) + ".stc";
        const std::string bytes = pptest::Bytes(a.File(name));
        if (bytes.empty() || bytes != pptest::Bytes(b.File(name)))
            return false;
    }
    return true;
}

// One run method: the call, how the direct task is set up, its task and the
// names it writes.
struct DpmtRunCase {
    const char* label;
    std::function<bool(CGyroluxDoc&)> method;
    std::function<void(CGyroluxDoc&)> direct;
    const char* task;
    const char* fmr;
    const char* prefix;
};

}  // namespace

TEST_F(DocumentPreprocessingMethods, RunMethodsWriteTheSetOfTheDirectTaskAndItsHeader)
{
    const DpmtRunCase cases[] = {
        {"slice timing", [](CGyroluxDoc& d) { return DocSliceTimeCorrection(d, 2000, 600, 11, 1, "", ""); },
         [](CGyroluxDoc& d) {
             d.m_fInterSliceTime = 600.0f;
             d.m_bScanAscending = 0, d.m_bScanDescending = 1, d.m_bScanInterleaved = 1, d.m_bScanInterleaved2 = 0;
             d.m_bSincSliceTiming = 1;
         },
         "InterSliceScanTimeCorrection", "run_SCSDI.fmr", "run_SCSDI-"},
        {"trend removal", [](CGyroluxDoc& d) { return DocLinearTrendRemoval(d, "", ""); }, [](CGyroluxDoc&) {},
         "RemoveTrends", "run_LTR.fmr", "run_LTR-"},
        {"high pass", [](CGyroluxDoc& d) { return DocTemporalHighPassFilter(d, 3.0f, "cycles", "hp.fmr", "hp-"); },
         [](CGyroluxDoc& d) {
             d.m_fLowPassCycles = 24.0f;
             d.m_fHighPassCycles = 3.0f;
         },
         "TemporalFFTSmoothing", "hp.fmr", "hp-"},
        // Unit words in any letter case: "Cycles" are cycles per time course.
        {"high pass in Cycles", [](CGyroluxDoc& d) { return DocTemporalHighPassFilter(d, 3.0f, " Cycles", "", ""); },
         [](CGyroluxDoc& d) {
             d.m_fLowPassCycles = 24.0f;
             d.m_fHighPassCycles = 3.0f;
         },
         "TemporalFFTSmoothing", "run_LTR_THP3c.fmr", "run_LTR_THP3c-"},
        {"high pass in hz", [](CGyroluxDoc& d) { return DocTemporalHighPassFilter(d, 0.05f, "hz", "", ""); },
         [](CGyroluxDoc& d) {
             d.m_fLowPassCycles = 24.0f;
             d.m_fHighPassCycles = 24.0f * 2000.0f * 0.05f * 0.001f;
         },
         "TemporalFFTSmoothing", "run_LTR_THP0.05Hz.fmr", "run_LTR_THP0.05Hz-"},
        {"spatial gaussian", [](CGyroluxDoc& d) { return DocSpatialGaussianSmoothing(d, 4.0f, "MM ", 1, 0, "", ""); },
         [](CGyroluxDoc& d) {
             d.m_nGaussianMode = 1;
             d.m_fSpatialGaussFWHM[0] = d.m_fSpatialGaussFWHM[1] = 4.0f / 3.0f;
             d.m_fSpatialGaussFWHM[2] = 4.0f / 5.0f;
             d.m_b3DSmoothing = 0;
         },
         "GaussianSmoothing", "run_SD2DSS4.00mm.fmr", "run_SD2DSS4.00mm-"},
        {"spatial gaussian 3D", [](CGyroluxDoc& d) { return DocSpatialGaussianSmoothing(d, 1.5f, "px", 1, 1, "", ""); },
         [](CGyroluxDoc& d) {
             d.m_nGaussianMode = 1;
             d.m_fSpatialGaussFWHM[0] = d.m_fSpatialGaussFWHM[1] = d.m_fSpatialGaussFWHM[2] = 1.5f;
             d.m_b3DSmoothing = 1;
         },
         "GaussianSmoothing", "run_SD3DSS1.50px.fmr", "run_SD3DSS1.50px-"},
        {"spatial gaussian FD", [](CGyroluxDoc& d) { return DocSpatialGaussianSmoothing(d, 1.0f, "mm", 0, 1, "", ""); },
         [](CGyroluxDoc& d) {
             d.m_fSpatialFFTScale = 1.0f;
             d.m_fSpatialFWHM = 1.0f;
             d.m_fSpatialFFTLimit = 16.0f * 0.5f - 3.0f;
             d.m_fSpatialFFTGaussFWHM[0] = d.m_fSpatialFFTGaussFWHM[1] = 1.0f / 3.0f;
             d.m_fSpatialFFTGaussFWHM[2] = 1.0f / 5.0f;
             d.m_b3DSmoothing = 1;
         },
         "SpatialFFTSmoothing", "run_FD3DSS1.00mm.fmr", "run_FD3DSS1.00mm-"},
        {"motion correction", [](CGyroluxDoc& d) { return DocMotionCorrection3D(d, "", "", 0, 1, 1, 0, 0); },
         [](CGyroluxDoc& d) {
             d.m_bSincInterpolation = 0, d.m_bTrilinearInterpolation = 1, d.m_bExtendedLog = 0;
             d.m_nMaxLevMarqIterations = 2;
             d.m_bMotionMovies = 0;
             d.m_anSamplingStep[0] = d.m_anSamplingStep[1] = d.m_anSamplingStep[2] = 1;
         },
         "MotionCorrection", "run_3DMC.fmr", "run_3DMC-"},
        {"temporal gaussian", [](CGyroluxDoc& d) { return DocTemporalGaussianSmoothing(d, 4.0f, "s", 1, "", ""); },
         [](CGyroluxDoc& d) {
             d.m_nGaussianMode = 2;
             d.m_fTemporalGaussFWHM = 2.0f;
         },
         "GaussianSmoothing", "run_TDTS4.0s.fmr", "run_TDTS4.0s-"},
        // Milliseconds are a time too: 4000 ms of TR 2000 are 2 volumes.
        {"temporal gaussian in ms", [](CGyroluxDoc& d) { return DocTemporalGaussianSmoothing(d, 4000.0f, "ms", 1, "", ""); },
         [](CGyroluxDoc& d) {
             d.m_nGaussianMode = 2;
             d.m_fTemporalGaussFWHM = 2.0f;
         },
         "GaussianSmoothing", "run_TDTS4000.0ms.fmr", "run_TDTS4000.0ms-"},
        {"temporal FD named", [](CGyroluxDoc& d) { return DocTemporalSmoothingFD2D(d, 2, 8, "tfd.fmr", "tfd-"); },
         [](CGyroluxDoc& d) {
             d.m_fHighPassCycles = 2.0f;
             d.m_fLowPassCycles = 8.0f;
         },
         "TemporalFFTSmoothing", "tfd.fmr", "tfd-"},
    };
    for (const DpmtRunCase& c : cases) {
        SCOPED_TRACE(c.label);
        pptest::TempFolder scripted, direct;
        CGyroluxDoc a, b;
        ASSERT_TRUE(MakeDpmRun(a, scripted));
        ASSERT_TRUE(MakeDpmRun(b, direct));
        MessageRecorder messages;
        ASSERT_TRUE(c.method(a)) << messages.LastText();
        EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
        EXPECT_EQ(a.m_strPreprocessedFMRFile, c.fmr);
        EXPECT_EQ(a.m_strNewPrefix, c.prefix);
        // The document stays on its own project.
        EXPECT_EQ(a.m_strPrefix, "run");
        EXPECT_EQ(a.m_strFMRPath, scripted.File("run.fmr"));

        c.direct(b);
        b.m_strNewPrefix = c.prefix;
        ASSERT_TRUE(pptest::RunTask(b, c.task));
        EXPECT_TRUE(DpmtSameSet(scripted, direct, c.prefix, 3));

        FmrHeader h;
        ASSERT_EQ(ReadFmrHeaderFile(scripted.File(c.fmr), h).status, FmrReadStatus::Ok);
        EXPECT_EQ(h.strPrefix, c.prefix);
        EXPECT_EQ(h.nVolumes, 24);
        EXPECT_EQ(h.nSlices, 3);
        EXPECT_FLOAT_EQ(h.fSliceThickness, 4.0f);
    }
}

TEST_F(DocumentPreprocessingMethods, SecondMotionCorrectionUnderItsOwnNameKeepsTheFirstOnesParameters)
{
    // Why: a second correction of the same run under a new name (the long
    // script form) still wrote <run>_3DMC.rtc and its log, replacing the
    // first correction's parameters. The files of a named output are named
    // after it; the unnamed form keeps its names.
    pptest::TempFolder dir;
    CGyroluxDoc doc;
    ASSERT_TRUE(MakeDpmRun(doc, dir));
    MessageRecorder messages;
    ASSERT_TRUE(DocMotionCorrection3D(doc, "", "", 0, 1, 2, 0, 0)) << messages.LastText();
    ASSERT_TRUE(std::filesystem::exists(dir.File("run_3DMC.rtc")));
    ASSERT_TRUE(std::filesystem::exists(dir.File("run_3DMC.log")));
    const std::string firstRtc = pptest::Bytes(dir.File("run_3DMC.rtc"));
    const std::string firstLog = pptest::Bytes(dir.File("run_3DMC.log"));

    // A second correction with other options under its own name.
    ASSERT_TRUE(DocMotionCorrection3D(doc, "run_sinc.fmr", "run_sinc-", 1, 0, 3, 0, 1)) << messages.LastText();
    EXPECT_TRUE(std::filesystem::exists(dir.File("run_sinc.fmr")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("run_sinc_3DMC.rtc")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("run_sinc_3DMC.log")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("run_sinc_3DMC_verbose.log")));
    EXPECT_EQ(pptest::Bytes(dir.File("run_3DMC.rtc")), firstRtc);
    EXPECT_EQ(pptest::Bytes(dir.File("run_3DMC.log")), firstLog);
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
}

TEST_F(DocumentPreprocessingMethods, RefusedOrFailedStepLeavesNoFilesAndSaysWhy)
{
    // Why: a slice scan time correction into a folder that did not exist
    // failed with no reason, and its new slice files stayed in the project
    // folder. A step whose project cannot be written is refused before it
    // writes, with a message naming the folder; one whose header cannot be
    // written after the task removes the slice files it wrote.
    struct Case {
        const char* what;
        std::string fmr;
        const char* says;
    };
    pptest::TempFolder dir;
    std::filesystem::create_directory(dir.File("taken.fmr"));  // a folder where the header would go
    const Case cases[] = {
        {"a folder that does not exist", dir.File("missing/x.fmr"), "does not exist"},
        {"a relative name in a folder that does not exist", "missing/x.fmr", "does not exist"},
        {"a header that cannot be written", dir.File("taken.fmr"), "could not be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGyroluxDoc doc;
        ASSERT_TRUE(MakeDpmRun(doc, dir));
        const std::vector<std::string> before = dir.Entries();
        MessageRecorder messages;
        EXPECT_FALSE(DocSliceTimeCorrection(doc, 2000, 600, 0, 1, c.fmr, "x-"));
        EXPECT_NE(messages.LastText().find(c.says), std::string::npos) << messages.LastText();
        EXPECT_EQ(dir.Entries(), before);
        EXPECT_FALSE(std::filesystem::exists(dir.File("x-1.stc")));
    }
}

TEST_F(DocumentPreprocessingMethods, FailedHeaderRemovesSliceFilesWrittenUnderAnAbsolutePrefix)
{
    // Why: a script may give the new prefix as an absolute path; the slice
    // files then lie beside it, not in the project folder, and a header that
    // cannot be written must take those files with it.
    pptest::TempFolder dir, elsewhere;
    std::filesystem::create_directory(dir.File("taken.fmr"));  // a folder where the header would go
    CGyroluxDoc doc;
    ASSERT_TRUE(MakeDpmRun(doc, dir));
    const std::vector<std::string> before = dir.Entries();
    MessageRecorder messages;
    EXPECT_FALSE(DocSliceTimeCorrection(doc, 2000, 600, 0, 1, dir.File("taken.fmr"), elsewhere.File("x-")));
    EXPECT_NE(messages.LastText().find("could not be written"), std::string::npos) << messages.LastText();
    EXPECT_EQ(dir.Entries(), before);
    EXPECT_TRUE(elsewhere.Entries().empty());
}

TEST_F(DocumentPreprocessingMethods, FrequencyMethodsWithoutNamesRewriteTheRunInPlace)
{
    pptest::TempFolder scripted, direct;
    CGyroluxDoc a, b;
    ASSERT_TRUE(MakeDpmRun(a, scripted));
    ASSERT_TRUE(MakeDpmRun(b, direct));
    const std::string before = pptest::Bytes(scripted.File("run1.stc"));
    ASSERT_TRUE(DocSpatialSmoothingFD2D(a, 1, 3, "only.fmr", ""));
    EXPECT_EQ(a.m_strPreprocessedFMRFile, "");
    EXPECT_EQ(a.m_strNewPrefix, "run");
    EXPECT_NE(pptest::Bytes(scripted.File("run1.stc")), before);
    b.m_fSpatialFFTScale = 1.0f;
    b.m_fSpatialFFTLimit = 3.0f;
    b.m_strNewPrefix = "run";
    ASSERT_TRUE(pptest::RunTask(b, "SpatialFFTSmoothing"));
    EXPECT_TRUE(DpmtSameSet(scripted, direct, "run", 3));
    // No header: the folder holds the slice files only.
    EXPECT_EQ(scripted.Entries(), (std::vector<std::string>{"run1.stc", "run2.stc", "run3.stc"}));
}

TEST_F(DocumentPreprocessingMethods, FailingTaskWritesNoHeaderAndFails)
{
    pptest::TempFolder dir;
    CGyroluxDoc doc;
    ASSERT_TRUE(MakeDpmRun(doc, dir));
    int runs = 0;
    SetComputingTaskRoutine(QStringLiteral("RemoveTrends"), [&runs](CDocument*, const QString&) {
        ++runs;
        gy::StepStatus status = gy::StepStatus::Refused("ERROR: The step failed.");
        status.task = "RemoveTrends";
        gy::SetLastStepStatus(status);
    });
    MessageRecorder messages;
    EXPECT_FALSE(DocLinearTrendRemoval(doc, "", ""));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"run1.stc", "run2.stc", "run3.stc"}));

    // A task that leaves its status but the stop flag set counts as failed too.
    SetComputingTaskRoutine(QStringLiteral("RemoveTrends"), [](CDocument*, const QString&) {
        gy::StepStatus status = gy::StepStatus::Ran();
        status.task = "RemoveTrends";
        gy::SetLastStepStatus(status);
        g_bPreprocessingAbort = 1;
    });
    EXPECT_FALSE(DocLinearTrendRemoval(doc, "x.fmr", "x-"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.fmr")));
}

TEST_F(DocumentPreprocessingMethods, TheExactInterSliceTimeStaysWhenItsWholeMillisecondsAreGiven)
{
    // Why: the short form passes the run's TR and inter-slice time in whole
    // milliseconds, so an inter-slice time of 2000 / 3 ms became 666 ms for
    // the correction. The exact value stays when its whole milliseconds are
    // given; another value replaces it.
    pptest::TempFolder dir;
    CGyroluxDoc fmr;
    ASSERT_TRUE(MakeDpmRun(fmr, dir));
    MessageRecorder messages;
    fmr.m_fInterSliceTime = 2000.0f / 3.0f;
    EXPECT_TRUE(DocSliceTimeCorrection(fmr, 2000, 666, 0, 0, "", ""));
    EXPECT_FLOAT_EQ(fmr.m_fInterSliceTime, 2000.0f / 3.0f);
    EXPECT_TRUE(DocSliceTimeCorrection(fmr, 2000, 600, 0, 0, "x.fmr", "x-"));
    EXPECT_FLOAT_EQ(fmr.m_fInterSliceTime, 600.0f);
}

TEST_F(DocumentPreprocessingMethods, ChecksAndKinds)
{
    pptest::TempFolder dir;
    CGyroluxDoc fmr;
    ASSERT_TRUE(MakeDpmRun(fmr, dir));
    MessageRecorder messages;
    // 3 slices x 800 ms > 2000 ms are refused as the FMR command refuses
    // them (the slices' offsets would lie beyond the TR); an undefined
    // sampling type is refused. Nothing is written and TR and inter-slice
    // time stay.
    EXPECT_FALSE(DocSliceTimeCorrection(fmr, 2000, 800, 0, 0, "", ""));
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.LastText().rfind("ERROR: NrOfSlices * InterSliceTime > TR ! 3 slices 800 ms apart take 2400 ms",
                                        0),
              0u)
        << messages.LastText();
    EXPECT_FALSE(DocSliceTimeCorrection(fmr, 2000, 100, 5, 0, "", ""));
    EXPECT_EQ(messages.LastText().rfind("ERROR: The slice sampling type 5 is not defined", 0), 0u)
        << messages.LastText();
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"run1.stc", "run2.stc", "run3.stc"}));
    EXPECT_FLOAT_EQ(fmr.m_fInterSliceTime, 500.0f);
    EXPECT_EQ(fmr.m_strPreprocessedFMRFile, "");

    // Outside the time domain there is no temporal Gaussian smoothing.
    EXPECT_FALSE(DocTemporalGaussianSmoothing(fmr, 2.0f, "dp", 0, "", ""));
    EXPECT_EQ(messages.Count(), 3u);

    // Motion correction: at least 2 iterations, the reduced sampling steps.
    CGyroluxDoc vmr;
    vmr.m_strDataType = ".vmr";
    EXPECT_TRUE(DocLinearTrendRemoval(vmr, "", ""));  // another kind: nothing, no message
    EXPECT_TRUE(DocSliceTimeCorrection(vmr, 2000, 10, 0, 1, "", ""));
    EXPECT_TRUE(DocLinkVTC(fmr, dir.File("none.vtc"), 1));
    EXPECT_EQ(messages.Count(), 3u);

    // The VTC methods' own checks.
    EXPECT_FALSE(DocSpatialSmoothingFD3D(vmr, 5, 5, "", ""));
    EXPECT_EQ(messages.LastText(), "ERROR: LowPass value must be greater than HighPass value! The low-pass cut-off of "
                                   "5 is not above the high-pass cut-off of 5.");
    EXPECT_FALSE(DocTemporalSmoothingFD3D(vmr, 1, 5, "", ""));
    EXPECT_EQ(messages.LastText(), "ERROR: No VTC file linked for preprocessing!");
    EXPECT_FALSE(DocMotionCorrection3DVTC(vmr, "", "", 0, 1, 10, 0, 0));
    EXPECT_EQ(messages.LastText(), "ERROR: No VTC file linked for preprocessing!");
    const std::size_t shown = messages.Count();
    EXPECT_FALSE(DocCreateVTC(vmr, dir.File("run.fmr"), "", "", "", "out.vtc"));
    EXPECT_EQ(messages.LastText(), "ERROR: .trf file for importing 2D slices into 3D volume not specified !");
    // A Talairach file without the AC-PC file: mode 3, and the empty name is reported.
    std::ofstream(dir.File("a.trf")) << "x\n";
    std::ofstream(dir.File("a.tal")) << "x\n";
    EXPECT_FALSE(DocCreateVTC(vmr, dir.File("run.fmr"), dir.File("a.trf"), "", dir.File("a.tal"), "out.vtc"));
    EXPECT_EQ(messages.LastText(), "ERROR: Specified file >  < not found!");
    EXPECT_EQ(messages.Count(), shown + 2);
}

TEST_F(DocumentPreprocessingMethods, SetVoxelIntensityClampsPlaceAndValue)
{
    CGyroluxDoc vmr;
    vmr.m_strDataType = ".vmr";
    vmr.m_nDimX = 4, vmr.m_nDimY = 3, vmr.m_nDimZ = 2;
    std::vector<unsigned char> voxels(24, 7);
    vmr.m_pVMRData = voxels.data();
    DocSetVoxelIntensity(vmr, 1, 2, 0, 300);   // slice 1, column 2, row 0
    DocSetVoxelIntensity(vmr, -4, 99, 99, -5);  // slice 0, column 3, row 2
    DocSetVoxelIntensity(vmr, 0, 0, 0, 42);
    vmr.m_pVMRData = nullptr;
    EXPECT_EQ(voxels[(1 * 3 + 0) * 4 + 2], 255);
    EXPECT_EQ(voxels[(0 * 3 + 2) * 4 + 3], 0);
    EXPECT_EQ(voxels[0], 42);
    EXPECT_EQ(std::count(voxels.begin(), voxels.end(), 7), 21);
}

namespace {

// A VTC of 6 x 5 x 4 voxels of 3 mm and 24 volumes as dir/name.
void DpmtWriteVtc(const pptest::TempFolder& dir, const std::string& name)
{
    gy::VtcHeader h;
    h.volumes = 24;
    h.resolution = 3;
    h.xStart = 60, h.xEnd = 78;
    h.yStart = 50, h.yEnd = 65;
    h.zStart = 40, h.zEnd = 52;
    std::vector<std::uint16_t> data(std::size_t(6 * 5 * 4) * 24);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint16_t(3000 + (i * 7919u) % 9000u + (i % 24u) * 40u);
    std::string message;
    ASSERT_TRUE(gy::WriteVtc(dir.File(name), h, data.data(), nullptr, message)) << message;
}

void DpmtVmr(CGyroluxDoc& doc)
{
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    doc.m_fTR = 2000.0f;
}

}  // namespace

TEST_F(DocumentPreprocessingMethods, VtcFrequencyMethodsSaveTheDirectResultUnderTheirNames)
{
    pptest::TempFolder dir;
    pptest::CurrentFolderKeeper keep;
    DpmtWriteVtc(dir, "run.vtc");
    std::filesystem::current_path(dir.Path());
    for (const bool spatial : {true, false}) {
        SCOPED_TRACE(spatial ? "spatial" : "temporal");
        CGyroluxDoc a, b;
        DpmtVmr(a);
        DpmtVmr(b);
        MessageRecorder messages;
        // The VTC in the current folder: the new name is made from its bare name.
        ASSERT_TRUE(spatial ? DocSpatialSmoothingFD3D(a, 1, 6, "run.vtc", "") :
                              DocTemporalSmoothingFD3D(a, 1, 6, "run.vtc", ""));
        EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
        const std::string name = spatial ? "run_FSS-1-6.vtc" : "run_FTS-1-6.vtc";
        EXPECT_EQ(a.m_strVTCFile, name);
        ASSERT_TRUE(b.LoadVTC(dir.File("run.vtc")));
        ASSERT_TRUE(pptest::RunTask(b, "LoadDataOfReferencedVTC"));
        if (spatial) {
            b.m_fSpatialFFTScale = 1.0f;
            b.m_fSpatialFFTLimit = 6.0f;
        } else {
            b.m_fHighPassCycles = 1.0f;
            b.m_fLowPassCycles = 6.0f;
        }
        ASSERT_TRUE(pptest::RunTask(b, spatial ? "Spatial3DFFTSmoothing" : "Temporal3DFFTSmoothing"));
        ASSERT_TRUE(b.SaveVTC(dir.File("direct.vtc")));
        EXPECT_EQ(pptest::Bytes(dir.File(name)), pptest::Bytes(dir.File("direct.vtc")));
        // A second step works on the VTC the first one wrote.
        ASSERT_TRUE(DocTemporalSmoothingFD3D(a, 2, 9, "", dir.File("second.vtc")));
        EXPECT_EQ(a.m_strVTCFile, dir.File("second.vtc"));
        EXPECT_TRUE(std::filesystem::exists(dir.File("second.vtc")));
    }
    // A VTC that cannot be loaded: no save.
    CGyroluxDoc c;
    DpmtVmr(c);
    MessageRecorder messages;
    EXPECT_FALSE(DocSpatialSmoothingFD3D(c, 1, 6, dir.File("missing.vtc"), dir.File("never.vtc")));
    EXPECT_GE(messages.Count(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("never.vtc")));
}

TEST_F(DocumentPreprocessingMethods, LinkVtcCompletesTheNameAndLoadsOnRequest)
{
    pptest::TempFolder dir;
    pptest::CurrentFolderKeeper keep;
    DpmtWriteVtc(dir, "run.vtc");
    std::filesystem::current_path(dir.Path());
    CGyroluxDoc doc;
    DpmtVmr(doc);
    ASSERT_TRUE(DocLinkVTC(doc, "run.vtc", 0));
    EXPECT_EQ(doc.m_strVTCFile, dir.File("run.vtc"));
    EXPECT_EQ(doc.m_bVTCLinked, 1);
    EXPECT_EQ(doc.m_pVTCData, nullptr);
    ASSERT_TRUE(DocLinkVTC(doc, dir.File("run.vtc"), 1));
    EXPECT_NE(doc.m_pVTCData, nullptr);
    EXPECT_EQ(doc.m_nVTCVolumes, 24);
    MessageRecorder messages;
    EXPECT_FALSE(DocLinkVTC(doc, "missing.vtc", 1));
}

TEST_F(DocumentPreprocessingMethods, VtcMotionCorrectionThatFailsSavesNothing)
{
    // A VTC of 120 voxels gives the rigid fit nothing to hold on to: the fit
    // fails, and the method stops before the save and the movies.
    pptest::TempFolder dir;
    pptest::CurrentFolderKeeper keep;
    DpmtWriteVtc(dir, "run.vtc");
    std::filesystem::current_path(dir.Path());
    CGyroluxDoc doc;
    DpmtVmr(doc);
    MessageRecorder messages;
    EXPECT_FALSE(DocMotionCorrection3DVTC(doc, "run.vtc", "", 0, 0, 4, 1, 0));
    EXPECT_GE(messages.Count(), 1u);
    EXPECT_EQ(doc.m_strVTCFile, dir.File("run.vtc"));  // the name was completed in the current folder
    EXPECT_FALSE(std::filesystem::exists(dir.File("run_3DMC.vtc")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("run_Post3DMC.avi")));
}

TEST_F(DocumentPreprocessingMethods, VtcMotionCorrectionSavesTheDirectResult)
{
    // A blob of 16^3 voxels of 3 mm moving by a fraction of a voxel over 6 volumes.
    pptest::TempFolder dir;
    pptest::CurrentFolderKeeper keep;
    const int n = 16, volumes = 6;
    gy::VtcHeader h;
    h.volumes = volumes;
    h.resolution = 3;
    h.xStart = 0, h.xEnd = 48;
    h.yStart = 0, h.yEnd = 48;
    h.zStart = 0, h.zEnd = 48;
    std::vector<std::uint16_t> data(std::size_t(n) * n * n * volumes);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                for (int t = 0; t < volumes; ++t) {
                    const double dx = x - 7.5 - 0.15 * t, dy = y - 7.0, dz = z - 8.0 + 0.1 * t;
                    const double r2 = dx * dx / 9.0 + dy * dy / 16.0 + dz * dz / 12.0;
                    data[((std::size_t(z) * n + y) * n + x) * volumes + t] =
                        std::uint16_t(150 + 1800.0 * std::exp(-r2 * 0.5) + (x * 13 + y * 7 + z * 3) % 40);
                }
    std::string message;
    ASSERT_TRUE(gy::WriteVtc(dir.File("blob.vtc"), h, data.data(), nullptr, message)) << message;
    std::filesystem::current_path(dir.Path());
    CGyroluxDoc a, b;
    DpmtVmr(a);
    DpmtVmr(b);
    MessageRecorder messages;
    // The name is completed in the current folder; the default output adds "_3DMC".
    ASSERT_TRUE(DocMotionCorrection3DVTC(a, "blob.vtc", "", 0, 0, 10, 0, 0)) << messages.LastText();
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    EXPECT_EQ(a.m_strVTCFile, dir.File("blob_3DMC.vtc"));
    ASSERT_TRUE(b.LoadVTC(dir.File("blob.vtc")));
    ASSERT_TRUE(pptest::RunTask(b, "LoadDataOfReferencedVTC"));
    b.m_nMaxLevMarqIterations = 10;
    b.m_bSincInterpolation = 0, b.m_bTrilinearInterpolation = 1, b.m_bExtendedLog = 0;
    b.m_nVTCSamplingStep = 1;
    ASSERT_TRUE(pptest::RunTask(b, "MotionCorrectionVTC"));
    ASSERT_TRUE(b.SaveVTC(dir.File("direct.vtc")));
    EXPECT_EQ(pptest::Bytes(dir.File("blob_3DMC.vtc")), pptest::Bytes(dir.File("direct.vtc")));
    // A new name without a folder lies in the current folder.
    ASSERT_TRUE(DocMotionCorrection3DVTC(a, "", "again.vtc", 1, 1, 3, 0, 1));
    EXPECT_EQ(a.m_strVTCFile, dir.File("again.vtc"));
    EXPECT_TRUE(std::filesystem::exists(dir.File("again.vtc")));
}
