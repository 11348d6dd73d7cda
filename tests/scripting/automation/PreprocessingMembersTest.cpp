// The IDocument preprocessing members called from JScript, VBScript and the
// session bus on a small functional run: each writes the slice set that its
// task writes when run directly (byte for byte) under the names the step's
// suffix gives, FileNameOfPreprocessdFMR names the new project, a failing
// task raises a script error and writes no header, and the VTC and voxel
// members act on an anatomical document.
#include "ScriptingFixture.h"

#include "app/ComputingTask.h"
#include "common/FileBytes.h"
#include "document/formats/FmrHeader.h"
#include "document/formats/STCFile.h"
#include "document/formats/VtcFile.h"
#include "platform/MessageBox.h"
#include "preprocessing/PreprocessingGlobals.h"
#include "preprocessing/PreprocessingRegistration.h"
#include "scripting/automation/AutomationBus.h"
#include "scripting/automation/AutomationResult.h"
#include "scripting/host/ActiveScriptEngine.h"
#include "volume/VtcRunFixture.h"
#include "volume/vtc/VtcCreationTask.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using scripttest::AutomationWorld;
using scripttest::ReadText;
using scripttest::WriteText;

// Checks that a preprocessing step started through automation leaves the same bytes on disk as its
// task run in the test's own process. The fixture gives each test three folders with equal input
// projects: one for the direct runs, one for JScript (also used by the bus client) and one for
// VBScript. The table of steps pairs script calls with a task name and the document fields that
// the task is given directly, so one loop can drive the three routes and then compare slice files.
// Scripts report through a text file in the world's folder, and the tests compare that text and
// the files left on disk. Direct runs go through process-wide task state, so they run one at a
// time.
constexpr int kPmtSlices = 6, kPmtVolumes = 20, kPmtSide = 16;

// A functional project name.fmr in the folder: 6 slices of 20 volumes of
// 16 x 16 pixels under the prefix name + "-", TR 2000, 3 x 3 x (4 + 1) mm;
// with `constant` every value is 500.
void PmtWriteProject(const std::string& folder, const std::string& name, bool constant = false)
{
    // All volumes of a slice sit in one buffer, volume after volume, so volume v starts at v *
    // 256. The buffer is refilled for the next slice and must outlive the write, because the image
    // list holds only pointers into it.
    const std::size_t pixels = std::size_t(kPmtSide) * kPmtSide;
    std::vector<std::uint16_t> values(pixels * kPmtVolumes);
    for (int s = 1; s <= kPmtSlices; ++s) {
        // The remainder spreads the pixels over 700 values, the slice number shifts the pattern,
        // and i / pixels is the volume index, which adds a drift of 3 per volume for trend removal
        // to work on. In slice 1, pixel 0 is 800 + 104729 % 700 = 1229 and pixel 1 is 800 + 112648
        // % 700 = 1448. The largest possible value is 800 + 699 + 57 = 1556, well inside 16 bits.
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = constant ? std::uint16_t(500)
                                 : std::uint16_t(800 + (i * 7919u + std::size_t(s) * 104729u) % 700u + (i / pixels) * 3u);
        std::vector<const std::uint16_t*> images;
        for (int v = 0; v < kPmtVolumes; ++v)
            images.push_back(values.data() + std::size_t(v) * pixels);
        // A failed ASSERT returns from this function only, which is why it must return void. The
        // caller carries on, without the header file, and the test is still marked as failed.
        ASSERT_EQ(WriteSTCFile(STCSliceFileName(folder, name + "-", s), kPmtSide, kPmtSide, kPmtVolumes, images.data()),
                  STCError::None);
    }
    FmrHeader h;
    h.nVolumes = kPmtVolumes;
    h.nSlices = kPmtSlices;
    h.strPrefix = name + "-";
    h.fTR = 2000.0f;
    // Six slices at 300 ms take 1800 ms, which fits into the TR of 2000 ms. The slice timing
    // entries of the step table pass the same two numbers.
    h.fInterSliceTime = 300.0f;
    h.nDimX = h.nDimY = kPmtSide;
    h.fInplaneResolutionX = h.fInplaneResolutionY = 3.0f;
    h.fSliceThickness = 4.0f;
    h.fSliceGap = 1.0f;
    WriteText(folder + name + ".fmr", FormatFmrHeader(h));
}

// Runs a task of the table on the document on this thread, as the
// "Computing..." dialog's thread does.
bool PmtRunTask(CGyroluxDoc& doc, const char* task)
{
    // The abort flag is cleared first, since a value left by an earlier task would make this run
    // count as failed. The document and the task name must both be set before the table runs,
    // because the call takes no arguments and finds its work through these globals.
    g_bPreprocessingAbort = 0;
    g_pComputingDoc = &doc;
    g_ComputingTask = QString::fromLatin1(task);
    RunComputingTaskTable();
    g_ComputingTask.clear();
    // Both signs are needed for success: the task must not have raised the abort flag, and the
    // last recorded step status must be done.
    return g_bPreprocessingAbort == 0 && gy::LastStepStatus().Done();
}

// Compares the slice files 1 to 6 of one prefix in two folders, byte for byte. An empty text from
// the first folder counts as a difference, so two sets that both read as empty cannot pass as
// equal. Headers are not compared here.
bool PmtSameSet(const std::string& folderA, const std::string& folderB, const std::string& prefix)
{
    for (int s = 1; s <= kPmtSlices; ++s) {
        const std::string a = ReadText(STCSliceFileName(folderA, prefix, s));
        if (a.empty() || a != ReadText(STCSliceFileName(folderB, prefix, s)))
            return false;
    }
    return true;
}

// One member: its JScript and VBScript calls, the direct task with its inputs,
// and the project it writes.
struct PmtStep {
    // The JScript form is a bare expression to which the test adds the semicolon. The VBScript
    // form leaves out the parentheses, as that language requires for a call with several arguments
    // whose result is not used.
    const char* js;
    const char* vbs;
    const char* task;
    // Sets the document fields for the direct run. One document serves all steps in table order,
    // so a field that an entry leaves alone keeps the value an earlier entry gave it.
    std::function<void(CGyroluxDoc&)> inputs;
    // The header name expected from FileNameOfPreprocessdFMR, without a folder. The prefix below
    // is also handed to the direct run as its new prefix, so both routes write slice files of
    // equal names.
    const char* fmr;
    const char* prefix;
};

// The table is built on the first call and shared by later ones, so the returned reference stays
// valid. The order of the entries matters for the direct run: moving one can change which field
// values the next entry inherits.
const std::vector<PmtStep>& PmtSteps()
{
    static const std::vector<PmtStep> steps = {
        {"doc.SliceTimeCorrectionEx(2000, 300, 1, 1, '', '')", "doc.SliceTimeCorrectionEx 2000, 300, 1, 1, \"\", \"\"",
         "InterSliceScanTimeCorrection",
         [](CGyroluxDoc& d) {
             // The four scan flags are set together, so none is left over from the other slice
             // timing entry, which uses the opposite choice for each of them.
             d.m_bScanAscending = 1, d.m_bScanDescending = 0, d.m_bScanInterleaved = 1, d.m_bScanInterleaved2 = 0;
             d.m_bSincSliceTiming = 1;
         },
         "p_SCSAI.fmr", "p_SCSAI-"},
        {"doc.SliceTimeCorrection(12)", "doc.SliceTimeCorrection 12", "InterSliceScanTimeCorrection",
         [](CGyroluxDoc& d) {
             d.m_bScanAscending = 0, d.m_bScanDescending = 1, d.m_bScanInterleaved = 0, d.m_bScanInterleaved2 = 1;
             d.m_bSincSliceTiming = 1;
         },
         "p_SCSDI2.fmr", "p_SCSDI2-"},
        {"doc.LinearTrendRemoval()", "doc.LinearTrendRemoval", "RemoveTrends", [](CGyroluxDoc&) {}, "p_LTR.fmr",
         "p_LTR-"},
        {"doc.TemporalHighPassFilter(3, 'cycles')", "doc.TemporalHighPassFilter 3, \"cycles\"", "TemporalFFTSmoothing",
         [](CGyroluxDoc& d) {
             // The high-pass member has no upper limit to pass on, so the direct run puts it at
             // the number of volumes. Twenty volumes hold at most 10 cycles, so a limit of 20 lies
             // above every frequency in the data.
             d.m_fLowPassCycles = float(kPmtVolumes);
             d.m_fHighPassCycles = 3.0f;
         },
         "p_LTR_THP3c.fmr", "p_LTR_THP3c-"},
        {"doc.SpatialGaussianSmoothing(4, 'mm')", "doc.SpatialGaussianSmoothing 4, \"mm\"", "GaussianSmoothing",
         [](CGyroluxDoc& d) {
             d.m_nGaussianMode = 1;
             // The task takes the width in voxels, the member in millimetres. 4 mm becomes 4 / 3 =
             // 1.33 pixels within the slice and 4 / 5 = 0.8 slices across, where 5 mm is the
             // thickness of 4 plus the gap of 1.
             d.m_fSpatialGaussFWHM[0] = d.m_fSpatialGaussFWHM[1] = 4.0f / 3.0f;
             d.m_fSpatialGaussFWHM[2] = 4.0f / 5.0f;
             d.m_b3DSmoothing = 1;
         },
         "p_SD3DSS4.00mm.fmr", "p_SD3DSS4.00mm-"},
        {"doc.SpatialGaussianSmoothingEx(1, 'mm', 0, 0, '', '')",
         "doc.SpatialGaussianSmoothingEx 1, \"mm\", 0, 0, \"\", \"\"", "SpatialFFTSmoothing",
         [](CGyroluxDoc& d) {
             d.m_fSpatialFFTScale = 1.0f;
             // Half of the 16 pixel side less 3 gives a limit of 8 - 3 = 5.
             d.m_fSpatialFFTLimit = float(kPmtSide) * 0.5f - 3.0f;
             // The Gaussian of 1 mm on 3 x 3 mm pixels, within each image.
             d.m_fSpatialFFTGaussFWHM[0] = d.m_fSpatialFFTGaussFWHM[1] = 1.0f / 3.0f;
             d.m_fSpatialFFTGaussFWHM[2] = 1.0f / 5.0f;
             d.m_b3DSmoothing = 0;
         },
         "p_FD2DSS1.00mm.fmr", "p_FD2DSS1.00mm-"},
        {"doc.TemporalGaussianSmoothing(4, 's')", "doc.TemporalGaussianSmoothing 4, \"s\"", "GaussianSmoothing",
         [](CGyroluxDoc& d) {
             d.m_nGaussianMode = 2;
             // The width is counted in volumes: 4 s at a TR of 2 s is 2 volumes.
             d.m_fTemporalGaussFWHM = 2.0f;
         },
         "p_TDTS4.0s.fmr", "p_TDTS4.0s-"},
        {"doc.TemporalSmoothingFD2DEx(2, 8, 'tfd.fmr', 'tfd-')", "doc.TemporalSmoothingFD2DEx 2, 8, \"tfd.fmr\", \"tfd-\"",
         "TemporalFFTSmoothing",
         [](CGyroluxDoc& d) {
             d.m_fHighPassCycles = 2.0f;
             d.m_fLowPassCycles = 8.0f;
         },
         "tfd.fmr", "tfd-"},
        {"doc.SpatialSmoothingFD2DEx(1, 3, 'sfd.fmr', 'sfd-')", "doc.SpatialSmoothingFD2DEx 1, 3, \"sfd.fmr\", \"sfd-\"",
         "SpatialFFTSmoothing",
         [](CGyroluxDoc& d) {
             d.m_fSpatialFFTScale = 1.0f;
             d.m_fSpatialFFTLimit = 3.0f;
             // The SpatialGaussianSmoothingEx entry left widths of 1/3 and 1/5 in the shared
             // document, so they must be cleared here. m_b3DSmoothing is not set in this entry and
             // is still 0 from that same step.
             std::fill(d.m_fSpatialFFTGaussFWHM, d.m_fSpatialFFTGaussFWHM + 3, 0.0f);  // the limits weight
         },
         "sfd.fmr", "sfd-"},
        {"doc.MotionCorrection3DEx('', '', 0, 1, 3, 0, 0)", "doc.MotionCorrection3DEx \"\", \"\", 0, 1, 3, 0, 0",
         "MotionCorrection",
         [](CGyroluxDoc& d) {
             d.m_bSincInterpolation = 0, d.m_bTrilinearInterpolation = 1, d.m_bExtendedLog = 0;
             // The count of 3 iterations matches the 3 in the script calls; a different count
             // could end the fit at other parameters and so change the corrected bytes.
             d.m_nMaxLevMarqIterations = 3;
             d.m_bMotionMovies = 0;
             d.m_anSamplingStep[0] = d.m_anSamplingStep[1] = d.m_anSamplingStep[2] = 1;
         },
         "p_3DMC.fmr", "p_3DMC-"},
    };
    return steps;
}

// Holds the world and three separate project folders. The routes write files of the same names, so
// a shared folder would let one run overwrite the result it is to be compared with.
class PreprocessingMembers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Puts the real routines into the task table before a test runs any of them. The folder
        // names below rely on the world's folder ending in a separator.
        RegisterPreprocessing();
        m_direct = m_world.folder + "direct/";
        m_js = m_world.folder + "js/";
        m_vbs = m_world.folder + "vbs/";
        for (const std::string& f : {m_direct, m_js, m_vbs}) {
            std::filesystem::create_directory(f);
            PmtWriteProject(f, "p");
        }
    }
    // Registers the routines again, because a test may have replaced one in the table, as the
    // failing task test does with RemoveTrends. Without this the replacement would reach later
    // tests in the same process.
    void TearDown() override { RegisterPreprocessing(); }

    AutomationWorld m_world;
    std::string m_direct, m_js, m_vbs;
};

}  // namespace

TEST_F(PreprocessingMembers, EveryRunMemberWritesTheSetOfItsDirectTaskFromBothLanguages)
{
    CGyroluxDoc* direct = m_world.Open(m_direct + "p.fmr");
    ASSERT_NE(direct, nullptr);
    ASSERT_EQ(direct->m_strPrefix, "p-");
    for (const PmtStep& step : PmtSteps()) {
        SCOPED_TRACE(step.task);
        // Each step starts from the times in the header, whatever the step before left in the
        // document.
        direct->m_fTR = 2000.0f;
        direct->m_fInterSliceTime = 300.0f;
        step.inputs(*direct);
        direct->m_strNewPrefix = step.prefix;
        // The steps are not chained: each one reads the slices under the prefix p- and writes
        // under its own new prefix, as the script calls do.
        ASSERT_TRUE(PmtRunTask(*direct, step.task));
    }

    // JScript: every step on the project's own files, each answer the new project.
    CGyroluxDoc* scripted = m_world.Open(m_js + "p.fmr");
    // The script below takes the active document, so this project has to be opened after the
    // direct one, or the steps would write into the wrong folder.
    ASSERT_NE(scripted, nullptr);
    std::string js = "var fso = new ActiveXObject('Scripting.FileSystemObject');\n"
                     "var out = fso.CreateTextFile('" + m_world.folder + "out.txt', true);\n"
                     "var app = new ActiveXObject('Gyrolux.1');\n"
                     "var doc = app.ActiveDocument;\n";
    std::string expected;
    for (const PmtStep& step : PmtSteps()) {
        // The property is read straight after each call, since the next step replaces the name.
        // One line per step lets a single text comparison check all names and their order.
        js += std::string(step.js) + ";\nout.WriteLine(doc.FileNameOfPreprocessdFMR);\n";
        expected += std::string(step.fmr) + "\n";
    }
    js += "out.Close();\n";
    EXPECT_EQ(RunScriptText(m_world, "steps.js", js), expected);
    // The document stays on its own project.
    EXPECT_EQ(scripted->m_strPrefix, "p-");
    EXPECT_EQ(scripted->m_strFMRPath, m_js + "p.fmr");

    // VBScript on a third copy, opened by the script.
    std::string vbs = "Option Explicit\nDim fso, out, app, doc\n"
                      "Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                      "Set out = fso.CreateTextFile(\"" + m_world.folder + "out.txt\", True)\n"
                      "Set app = CreateObject(\"Gyrolux.1\")\n"
                      "Set doc = app.OpenDocument(\"" + m_vbs + "p.fmr\")\n";
    for (const PmtStep& step : PmtSteps())
        vbs += std::string(step.vbs) + "\nout.WriteLine doc.FileNameOfPreprocessdFMR\n";
    vbs += "out.Close\n";
    EXPECT_EQ(RunScriptText(m_world, "steps.vbs", vbs), expected);

    // The files are compared only after both scripts have ended. The trace names the new header,
    // which tells apart entries that share a task, such as the two slice timing steps.
    for (const PmtStep& step : PmtSteps()) {
        SCOPED_TRACE(step.fmr);
        EXPECT_TRUE(PmtSameSet(m_direct, m_js, step.prefix));
        EXPECT_TRUE(PmtSameSet(m_direct, m_vbs, step.prefix));
        for (const std::string& folder : {m_js, m_vbs}) {
            FmrHeader h;
            ASSERT_EQ(ReadFmrHeaderFile(folder + step.fmr, h).status, FmrReadStatus::Ok);
            EXPECT_EQ(h.strPrefix, step.prefix);
            // Packs two checks into one number: 20 volumes and 6 slices give 2006.
            EXPECT_EQ(h.nVolumes * 100 + h.nSlices, kPmtVolumes * 100 + kPmtSlices);
        }
    }
}

TEST_F(PreprocessingMembers, FailingTaskRaisesAScriptErrorAndWritesNoHeader)
{
    ASSERT_NE(m_world.Open(m_js + "p.fmr"), nullptr);
    // Replaces the trend removal routine with one that touches no data and only records a refused
    // status. The member under test is unchanged, so what the script sees comes from how the
    // member handles that status.
    SetComputingTaskRoutine(QStringLiteral("RemoveTrends"), [](CDocument*, const QString&) {
        gy::StepStatus status = gy::StepStatus::Refused("ERROR: The step failed.");
        status.task = "RemoveTrends";
        gy::SetLastStepStatus(status);
    });
    const std::string js = "var fso = new ActiveXObject('Scripting.FileSystemObject');\n"
                           "var out = fso.CreateTextFile('" + m_world.folder + "out.txt', true);\n"
                           "var doc = new ActiveXObject('Gyrolux.1').ActiveDocument;\n"
                           "try { doc.LinearTrendRemoval(); out.WriteLine('went on'); }\n"
                           "catch (e) { out.WriteLine(e.number); out.WriteLine(e.message); }\n"
                           "out.WriteLine(doc.FileNameOfPreprocessdFMR);\n"
                           "out.Close();\n";
    // The header is not written, and the property does not name the project
    // that was not made (it names nothing, as before the call). The error
    // carries the reason the step showed.
    EXPECT_EQ(RunScriptText(m_world, "fail.js", js),
              std::to_string(E_FAIL) + "\nLinearTrendRemoval: did not succeed. ERROR: The step failed.\n\n");
    EXPECT_FALSE(std::filesystem::exists(m_js + "p_LTR.fmr"));
    EXPECT_FALSE(std::filesystem::exists(m_js + "p_LTR-1.stc"));

    // Without an error handler the script stops at the failing call.
    const std::string vbs = "Set doc = CreateObject(\"Gyrolux.1\").ActiveDocument\n"
                            "doc.LinearTrendRemovalEx \"x.fmr\", \"x-\"\n"
                            "doc.SliceTimeCorrection 0\n";
    WriteText(m_world.folder + "fail.vbs", vbs);
    {
        // The recorder must be in place before the script starts, because it counts the messages
        // shown during the run. The block ends its life before the files are checked.
        MessageRecorder rec;
        RunScriptLaunchedByProgram(m_world.folder + "fail.vbs");
        EXPECT_GE(rec.Count(), 1u);  // the script's error
    }
    EXPECT_FALSE(std::filesystem::exists(m_js + "x.fmr"));
    EXPECT_FALSE(std::filesystem::exists(m_js + "p_SCSA.fmr"));
}

TEST_F(PreprocessingMembers, AFailedMotionFitTellsItsCauseOnceInTheScriptError)
{
    // Why: a run of constant images gives the motion fit nothing to follow;
    // the minimiser says why in its box and the step says what it left. The
    // script's error must carry both, the cause only once.
    PmtWriteProject(m_js, "c", true);
    ASSERT_NE(m_world.Open(m_js + "c.fmr"), nullptr);
    const std::string js = "var fso = new ActiveXObject('Scripting.FileSystemObject');\n"
                           "var out = fso.CreateTextFile('" + m_world.folder + "out.txt', true);\n"
                           "var doc = new ActiveXObject('Gyrolux.1').ActiveDocument;\n"
                           "try { doc.MotionCorrection3DEx('', '', 0, 0, 3, 0, 0); out.WriteLine('went on'); }\n"
                           "catch (e) { out.WriteLine(e.message); }\n"
                           "out.Close();\n";
    const std::string text = RunScriptText(m_world, "fit.js", js, 1);  // the minimiser's box
    const std::string cause = "Zero covariance matrix in fitting routine.";
    // The second search starts one character after the first hit, so it finds only a repeat of the
    // cause. The text is printed on failure, because the message is put together from several
    // parts.
    const std::size_t first = text.find(cause);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(cause, first + 1), std::string::npos) << text;
    EXPECT_NE(text.find("MotionCorrection3DEx: did not succeed."), std::string::npos) << text;
    EXPECT_NE(text.find("The 3D motion correction wrote no corrected data."), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(m_js + "c_3DMC.fmr"));
    EXPECT_FALSE(std::filesystem::exists(m_js + "c_3DMC-1.stc"));
}

TEST_F(PreprocessingMembers, ShortMotionCorrectionWritesTheMoviesAsTheGuideSays)
{
    // Why: the short form MotionCorrection3D writes the two check movies (its
    // fixed values ask for them), while the user's guide said they were
    // written only on request. The guide must say what the method does, and
    // the long form with CreateMovies 0 writes none.
    ASSERT_NE(m_world.Open(m_js + "p.fmr"), nullptr);
    const std::string js = "var doc = new ActiveXObject('Gyrolux.1').ActiveDocument;\n"
                           "doc.MotionCorrection3D();\n"
                           "doc.MotionCorrection3DEx('quiet.fmr', 'quiet-', 0, 1, 3, 0, 0);\n";
    // This script writes no output file, so its returned text is ignored and the files on disk are
    // the evidence.
    RunScriptText(m_world, "mc.js", js);
    EXPECT_TRUE(std::filesystem::exists(m_js + "p_Pre3DMC.avi"));
    EXPECT_TRUE(std::filesystem::exists(m_js + "p_Post3DMC.avi"));
    EXPECT_TRUE(std::filesystem::exists(m_js + "quiet.fmr"));
    EXPECT_FALSE(std::filesystem::exists(m_js + "quiet_Pre3DMC.avi"));
    EXPECT_FALSE(std::filesystem::exists(m_js + "quiet_Post3DMC.avi"));

    std::ifstream in(std::string(GY_SOURCE_DIR) + "/help/GYUsersGuide/Scripts.htm");
    const std::string guide = gytest::StreamBytes(in);
    const std::size_t at = guide.find("<code>MotionCorrection3D()</code> (the short form)");
    ASSERT_NE(at, std::string::npos) << "the guide does not say what the short form writes";
    // Only the 700 characters from the marker on are searched, so a mention of the movies or of
    // CreateMovies elsewhere in the guide does not satisfy the test.
    const std::string said = guide.substr(at, 700);
    EXPECT_NE(said.find("_Pre3DMC.avi"), std::string::npos) << said;
    EXPECT_NE(said.find("CreateMovies"), std::string::npos) << said;
}

TEST_F(PreprocessingMembers, VolumeMembersLinkSmoothAndWriteVoxels)
{
    // A VTC of 6 x 5 x 4 voxels of 3 mm and 20 volumes in a volume of 24^3.
    gy::VtcHeader h;
    h.volumes = kPmtVolumes;
    h.resolution = 3;
    // The extents are in units of the 24-wide volume, and the end is exclusive: (18 - 0) / 3 = 6,
    // (18 - 3) / 3 = 5 and (18 - 6) / 3 = 4 voxels, which must agree with the buffer size below.
    h.xStart = 0, h.xEnd = 18;
    h.yStart = 3, h.yEnd = 18;
    h.zStart = 6, h.zEnd = 18;
    std::vector<std::uint16_t> data(std::size_t(6 * 5 * 4) * kPmtVolumes);
    // i % 20 is the volume index, as the 20 values of a voxel lie next to each other in a VTC.
    // Each volume adds 40, so the largest possible value is 3000 + 8999 + 760 = 12759, which fits
    // into 16 bits.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint16_t(3000 + (i * 7919u) % 9000u + (i % std::size_t(kPmtVolumes)) * 40u);
    std::string message;
    ASSERT_TRUE(gy::WriteVtc(m_world.folder + "run.vtc", h, data.data(), nullptr, message)) << message;

    CGyroluxDoc* direct = m_world.Open(m_world.Volume("direct.vmr", 24));
    ASSERT_NE(direct, nullptr);
    ASSERT_TRUE(direct->LoadVTC(m_world.folder + "run.vtc"));
    // Linking and loading are separate steps here, and the direct task needs the time courses in
    // memory. The JScript below links with 0 and the VBScript with 1, and both must still end with
    // the same bytes as this run.
    ASSERT_TRUE(direct->LoadDataOfReferencedVTC());
    direct->m_fHighPassCycles = 1.0f;
    direct->m_fLowPassCycles = 6.0f;
    ASSERT_TRUE(PmtRunTask(*direct, "Temporal3DFFTSmoothing"));
    ASSERT_TRUE(direct->SaveVTC(m_world.folder + "direct.vtc"));

    CGyroluxDoc* vmr = m_world.Open(m_world.Volume("head.vmr", 24));
    ASSERT_NE(vmr, nullptr);
    const std::string js = "var fso = new ActiveXObject('Scripting.FileSystemObject');\n"
                           "var out = fso.CreateTextFile('" + m_world.folder + "out.txt', true);\n"
                           "var doc = new ActiveXObject('Gyrolux.1').ActiveDocument;\n"
                           "doc.LinkVTC('" + m_world.folder + "run.vtc', 0);\n"
                           "out.WriteLine(doc.NrOfVolumes);\n"
                           "doc.TemporalSmoothingFD3DEx(1, 6, '', '" + m_world.folder + "smooth.vtc');\n"
                           "try { doc.SpatialSmoothingFD3D(4, 4); } catch (e) { out.WriteLine(e.number); }\n"
                           "try { doc.SetVoxelIntensity(1, 2, 3, 300); } catch (e) { out.WriteLine(e.number); }\n"
                           "out.WriteLine(doc.GetVoxelIntensity(1, 2, 3));\n"
                           "try { doc.SetVoxelIntensity(-1, 99, 3, -5); } catch (e) { out.WriteLine(e.number); }\n"
                           "out.WriteLine(doc.GetVoxelIntensity(0, 23, 3));\n"
                           "out.Close();\n";
    // An intensity beyond the 8-bit volume is refused and the voxel keeps its
    // value ((1 + 2 + 3) mod 200); a voxel outside the volume is refused and
    // the border keeps its value ((0 + 23 + 3) mod 200).
    EXPECT_EQ(RunScriptText(m_world, "vtc.js", js, 1), std::to_string(kPmtVolumes) + "\n" + std::to_string(E_FAIL) +
                                                           "\n" + std::to_string(E_INVALIDARG) + "\n6\n" +
                                                           std::to_string(E_INVALIDARG) + "\n26\n");
    EXPECT_EQ(ReadText(m_world.folder + "smooth.vtc"), ReadText(m_world.folder + "direct.vtc"));
    // The document is now linked to the smoothed file instead of run.vtc, and the refused spatial
    // smoothing that came later has not changed that link.
    EXPECT_EQ(vmr->m_strVTCFile, m_world.folder + "smooth.vtc");

    // The same from VBScript on a volume the script opens, the VTC loaded at once.
    m_world.Volume("vbs.vmr", 24);
    const std::string vbs = "Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                            "Set out = fso.CreateTextFile(\"" + m_world.folder + "out.txt\", True)\n"
                            "Set doc = CreateObject(\"Gyrolux.1\").OpenDocument(\"" + m_world.folder + "vbs.vmr\")\n"
                            "doc.LinkVTC \"" + m_world.folder + "run.vtc\", 1\n"
                            "doc.TemporalSmoothingFD3DEx 1, 6, \"\", \"" + m_world.folder + "vbs.vtc\"\n"
                            "doc.SetVoxelIntensity 2, 3, 4, 77\n"
                            "out.WriteLine doc.GetVoxelIntensity(2, 3, 4)\n"
                            "out.Close\n";
    EXPECT_EQ(RunScriptText(m_world, "vtc.vbs", vbs), "77\n");
    EXPECT_EQ(ReadText(m_world.folder + "vbs.vtc"), ReadText(m_world.folder + "direct.vtc"));
}

TEST_F(PreprocessingMembers, BusClientRunsAStep)
{
    // The test runs on its own bus, so it needs no desktop session and cannot meet another
    // instance holding the same service name.
    gytest::PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
    QDBusConnection connection = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("gytest-preprocessing"));
    ASSERT_TRUE(connection.isConnected());
    CAutomationBusServer server;
    QString error;
    ASSERT_TRUE(server.Start(connection, true, &error)) << error.toStdString();

    gytest::ClientResult r = bus.Call(QStringLiteral("/com/sulcanet/Gyrolux/Application"),
                                      QStringLiteral("com.sulcanet.Gyrolux.IApplication.OpenDocument"),
                                      {QStringLiteral("'") + QString::fromStdString(m_js) + QStringLiteral("p.fmr'")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString doc = QStringLiteral("/com/sulcanet/Gyrolux/Documents/1");
    const QString iDoc = QStringLiteral("com.sulcanet.Gyrolux.IDocument");
    r = bus.Call(doc, iDoc + QStringLiteral(".LinearTrendRemovalEx"),
                 {QStringLiteral("'bus.fmr'"), QStringLiteral("'bus-'")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The name is read through the standard Properties interface. The reply is printed with the
    // string in double quotes, so the check below looks for the quoted name and a longer name
    // ending in bus.fmr would not match.
    const gytest::ClientResult name = bus.Run(
        QStringLiteral("dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=com.sulcanet.Gyrolux"), doc,
         QStringLiteral("org.freedesktop.DBus.Properties.Get"), QStringLiteral("string:") + iDoc,
         QStringLiteral("string:FileNameOfPreprocessdFMR")});
    EXPECT_TRUE(name.out.contains(QStringLiteral("\"bus.fmr\""))) << name.out.toStdString();
    server.Stop();
    // The name must be the one given to connectToBus, since Qt finds the connection by it. The
    // server is stopped first, while its connection is still open.
    QDBusConnection::disconnectFromBus(QStringLiteral("gytest-preprocessing"));

    CGyroluxDoc* direct = m_world.Open(m_direct + "p.fmr");
    ASSERT_NE(direct, nullptr);
    direct->m_strNewPrefix = "bus-";
    ASSERT_TRUE(PmtRunTask(*direct, "RemoveTrends"));
    EXPECT_TRUE(PmtSameSet(m_direct, m_js, "bus-"));
    EXPECT_TRUE(std::filesystem::exists(m_js + "bus.fmr"));
}

TEST_F(PreprocessingMembers, CreateVtcMakesTheVtcOfTheCreationTask)
{
    // The fixture registers only the preprocessing tasks, so the creation task has to be added
    // before either route can use it.
    RegisterVtcCreation();
    vtctest::RunFixture run("gy_script_create_vtc");
    const std::string folder = run.dir.string() + "/";
    CGyroluxDoc* direct = m_world.Open(m_world.Volume("direct.vmr", 64));
    ASSERT_NE(direct, nullptr);
    gy::VtcCreationInput in = run.Input(1);
    in.vtcPath = "direct.vtc";
    // The size must match the 64-wide volumes opened here, and the script call gives neither size
    // nor resolution. Equal bytes at the end therefore also show that the member arrives at 64 and
    // 3 by itself.
    in.dimX = in.dimY = in.dimZ = 64;
    in.resolution = 3;
    ASSERT_TRUE(PostCreateVTC(*direct, in)) << LastVtcCreationResult().message;

    CGyroluxDoc* vmr = m_world.Open(m_world.Volume("anat.vmr", 64));
    ASSERT_NE(vmr, nullptr);
    const std::string js = "var fso = new ActiveXObject('Scripting.FileSystemObject');\n"
                           "var out = fso.CreateTextFile('" + m_world.folder + "out.txt', true);\n"
                           "var doc = new ActiveXObject('Gyrolux.1').ActiveDocument;\n"
                           "try { doc.CreateVTC('" + folder + "run.fmr', '', '', '', 'x.vtc'); } "
                           "catch (e) { out.WriteLine(e.number); }\n"
                           "doc.CreateVTC('" + folder + "run.fmr', '" + folder + "run.trf', '', '', 'script.vtc');\n"
                           "out.WriteLine(doc.NrOfVolumes);\n"
                           "out.Close();\n";
    // Two messages: the missing alignment file, and the run's protocol file
    // (named in its header, not on disk) when the new VTC is linked.
    EXPECT_EQ(RunScriptText(m_world, "vtc.js", js, 2),
              std::to_string(E_FAIL) + "\n" + std::to_string(vtctest::kVolumes) + "\n");
    const std::string made = ReadText(folder + "script.vtc");
    // The size check comes before the comparison because two files that both read as empty would
    // compare as equal.
    EXPECT_GT(made.size(), 100u);
    EXPECT_EQ(made, ReadText(folder + "direct.vtc"));
    EXPECT_EQ(vmr->m_strVTCFile, folder + "script.vtc");
}
