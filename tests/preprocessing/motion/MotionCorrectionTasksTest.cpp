// The motion-correction tasks on a document: a moved phantom run corrected
// end to end (new slice set, parameter file, logs, movies beside the .fmr),
// a log that cannot be created and a failed fit (nothing written, the chain
// stopped), the VTC in memory, the secondary run's loader and writer, and the
// parameter plot filled while the "Computing..." dialog runs, repainted at the
// screen's pace and not at all where nothing can see it.

#include "MotionTestSupport.h"
#include "PreprocessingDocFixture.h"
#include "common/QtWait.h"

#include "app/ComputingDlg.h"
#include "platform/MessageBox.h"
#include "preprocessing/PreprocessingRegistration.h"
#include "preprocessing/motion/MotionCorrection.h"
#include "preprocessing/motion/MotionCorrectionTasks.h"
#include "view2d/plots/2DPlotDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

const std::vector<std::array<double, 6>> kTaskTruth = {
    {0, 0, 0, 0, 0, 0}, {0.6, -0.4, 0.3, 0.4, -0.3, 0.5}, {-0.5, 0.3, -0.2, -0.4, 0.35, -0.3}};

class MotionCorrectionTasks : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPreprocessing();
        g_bPreprocessingAbort = 0;
    }
    void TearDown() override { g_bPreprocessingAbort = 0; }

    // The phantom as the document's run "run" in dir (40 x 40 x 24, 3 x 3 x 4 mm).
    bool MakePhantomProject(CGyroluxDoc& doc, const pptest::TempFolder& dir,
                            const std::vector<std::array<double, 6>>& truth = kTaskTruth)
    {
        const float spacing[3] = {3.0f, 3.0f, 4.0f};
        if (!pptest::MakeMotionPhantom(dir, 40, 40, 24, spacing, truth, phantom))
            return false;
        pptest::RunData run(phantom.nz, phantom.volumes, phantom.ny, phantom.nx);
        for (int v = 0; v < phantom.volumes; ++v)
            for (int z = 0; z < phantom.nz; ++z)
                std::copy_n(phantom.Volume(v) + std::size_t(z) * run.Pixels(), run.Pixels(), run.Image(z, v));
        if (!pptest::MakeProject(doc, dir, run))
            return false;
        doc.m_strFileName = "run.fmr";
        doc.m_fInplaneResolutionX = spacing[0];
        doc.m_fInplaneResolutionY = spacing[1];
        doc.m_fSliceThickness = spacing[2];
        doc.m_fSliceGap = 0.0f;
        doc.m_strNewPrefix = "run_3DMC";
        return true;
    }

    pptest::MotionPhantom phantom;
};

// The same on a screen (the virtual X server).
class MotionCorrectionTasksOnDisplay : public MotionCorrectionTasks {};

// A run of `volumes` volumes drifting by a few hundredths of a millimetre and
// degree per volume.
std::vector<std::array<double, 6>> DriftingTruth(int volumes)
{
    std::vector<std::array<double, 6>> truth;
    for (int v = 0; v < volumes; ++v)
        truth.push_back({0.02 * v, -0.015 * v, 0.01 * v, 0.015 * v, -0.01 * v, 0.02 * v});
    return truth;
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// Runs the task "MotionCorrection" behind a shown "Computing..." dialog while
// the plot's paints are counted; the time the dialog ran in milliseconds.
struct PlotPaints {
    int paints = 0;
    qint64 milliseconds = 0;
};
PlotPaints RunMotionTaskCountingPlotPaints(CGyroluxDoc& doc, C2DPlotDlg& plot)
{
    PaintCounter counter(&plot.m_plot);
    const bool shown = CComputingDlg::ShowsWindow();
    CComputingDlg::SetShowWindow(true);
    g_bPreprocessingAbort = 0;
    g_pComputingDoc = &doc;
    g_ComputingTask = QStringLiteral("MotionCorrection");
    QElapsedTimer clock;
    clock.start();
    {
        CComputingDlg dlg;
        dlg.m_strCaption = QStringLiteral(" 3D motion correction..");
        MessageRecorder messages;
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    }
    PlotPaints result{counter.paints, clock.elapsed()};
    CComputingDlg::SetShowWindow(shown);
    g_ComputingTask.clear();
    return result;
}

}  // namespace

TEST_F(MotionCorrectionTasks, RunCorrectedEndToEnd)
{
    // Why: the task reads the run, fits every volume, writes the corrected set
    // under the new prefix and the parameter file, logs and movies beside the
    // .fmr, and keeps the parameters in the document.
    pptest::TempFolder dir;
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    CGyroluxDoc doc;
    ASSERT_TRUE(MakePhantomProject(doc, dir));
    doc.m_bExtendedLog = 1;
    doc.m_bMotionMovies = 1;
    MessageRecorder messages;
    ASSERT_TRUE(pptest::RunTask(doc, "MotionCorrection"));
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    EXPECT_EQ(gy::LastStepStatus().outcome, gy::StepOutcome::Done);
    for (std::size_t v = 1; v < kTaskTruth.size(); ++v)
        for (int j = 0; j < 6; ++j)
            EXPECT_NEAR(doc.m_apMotionParameters[j][v], kTaskTruth[v][std::size_t(j)], 0.05) << v << " " << j;
    const pptest::RunData corrected = pptest::ReadRun(dir.Folder(), "run_3DMC", 24, 3, 40, 40);
    ASSERT_FALSE(corrected.values.empty());
    const pptest::RunData original = pptest::ReadRun(dir.Folder(), "run", 24, 3, 40, 40);
    // The reference stays; the corrected volumes come near it.
    EXPECT_TRUE(std::equal(corrected.Image(12, 0), corrected.Image(12, 0) + 1600, original.Image(12, 0)));
    double before = 0, after = 0;
    for (std::size_t i = 0; i < 1600; ++i) {
        before += std::fabs(double(original.Image(12, 1)[i]) - original.Image(12, 0)[i]);
        after += std::fabs(double(corrected.Image(12, 1)[i]) - original.Image(12, 0)[i]);
    }
    EXPECT_LT(after, before / 2);
    for (const char* name : {"run_3DMC.log", "run.fmr_3DMC_verbose.log", "run_3DMC.rtc", "run_Pre3DMC.avi",
                             "run_Post3DMC.avi"})
        EXPECT_TRUE(std::filesystem::exists(dir.File(name))) << name;
    EXPECT_EQ(pptest::Bytes(dir.File("run_3DMC.log")).rfind("InterpolationMethod: Trilinear\n", 0), 0u);
    // 3 + 3 frames in each movie.
    const std::string movie = pptest::Bytes(dir.File("run_Pre3DMC.avi"));
    std::size_t frames = 0;
    for (std::size_t at = movie.find("00db"); at != std::string::npos; at = movie.find("00db", at + 4))
        ++frames;
    EXPECT_EQ(frames, 12u);  // six chunks and six index entries
    EXPECT_EQ(doc.m_ppFMRVolumes, nullptr);
}

TEST_F(MotionCorrectionTasks, WholeRunTableGivesTheBytesOfTheCorrectionInMemory)
{
    // Why: the task holds the run in one large block, which a later task of
    // the same size gets back with the earlier run's values in it; every
    // corrected slice file must be the bytes of the correction of the run
    // itself, the first time and again.
    pptest::TempFolder dir;
    pptest::RunData run(25, 40, 64, 64);  // 8 MB: a block of its own
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 20.0);
    for (int s = 0; s < run.slices; ++s)
        for (int v = 0; v < run.volumes; ++v)
            for (int y = 0; y < run.rows; ++y)
                for (int x = 0; x < run.columns; ++x) {
                    const double dx = x - 32 - 0.01 * v, dy = y - 30 + 0.008 * v;
                    const double value = 1500.0 * std::exp(-(dx * dx + dy * dy) / 300.0) + 80.0 + noise(rng);
                    run.Image(s, v)[std::size_t(y) * run.columns + x] =
                        static_cast<std::uint16_t>(std::clamp(value, 0.0, 65535.0));
                }
    CGyroluxDoc doc;
    ASSERT_TRUE(pptest::MakeProject(doc, dir, run));
    doc.m_fInplaneResolutionX = doc.m_fInplaneResolutionY = 3.0f;
    doc.m_fSliceThickness = 4.0f;
    doc.m_anSamplingStep[0] = doc.m_anSamplingStep[1] = 4;
    doc.m_anSamplingStep[2] = 1;
    // The correction of the run in memory, volume by volume.
    std::vector<std::vector<std::uint16_t>> volumes(static_cast<std::size_t>(run.volumes),
                                                    std::vector<std::uint16_t>(run.Pixels() * run.slices));
    std::vector<std::uint16_t*> table;
    for (int v = 0; v < run.volumes; ++v) {
        for (int s = 0; s < run.slices; ++s)
            std::copy_n(run.Image(s, v), run.Pixels(), volumes[std::size_t(v)].data() + std::size_t(s) * run.Pixels());
        table.push_back(volumes[std::size_t(v)].data());
    }
    gy::FmrMotionRun inMemory;
    inMemory.volumes = table.data();
    inMemory.volumeCount = run.volumes;
    inMemory.grid = {run.columns, run.rows, run.slices, 3.0f, 3.0f, 4.0f};
    gy::FmrMotionOptions options;
    options.samplingStep[0] = options.samplingStep[1] = 4;
    options.threads = 2;
    ASSERT_FALSE(gy::CorrectFmrRunMotion(inMemory, options).aborted);
    for (const char* prefix : {"first", "second"}) {
        doc.m_strNewPrefix = prefix;
        MessageRecorder messages;
        ASSERT_TRUE(pptest::RunTask(doc, "MotionCorrection")) << prefix << ": " << messages.LastText();
        const pptest::RunData written = pptest::ReadRun(dir.Folder(), prefix, run.slices, run.volumes, run.rows,
                                                        run.columns);
        ASSERT_FALSE(written.values.empty()) << prefix;
        for (int v = 0; v < run.volumes; ++v)
            for (int s = 0; s < run.slices; ++s)
                ASSERT_TRUE(std::equal(written.Image(s, v), written.Image(s, v) + run.Pixels(),
                                       volumes[std::size_t(v)].data() + std::size_t(s) * run.Pixels()))
                    << prefix << ", volume " << v << ", slice " << s + 1;
    }
}

TEST_F(MotionCorrectionTasks, LogThatCannotBeCreatedStopsBeforeAnything)
{
    // Why: a log that cannot be written must not let the run be written as
    // corrected; the step is refused and the chain stops.
    pptest::TempFolder dir;
    pptest::RunData run(4, 3, 10, 10);
    run.Fill(3, 200, 2000);
    CGyroluxDoc doc;
    ASSERT_TRUE(pptest::MakeProject(doc, dir, run));
    doc.m_strNewPrefix = "run_3DMC";
    doc.m_strFMRPath = dir.File("missing-folder/run.fmr");
    MessageRecorder messages;
    EXPECT_FALSE(pptest::RunTask(doc, "MotionCorrection"));
    EXPECT_TRUE(messages.Has("ERROR: Can not open motion correction log file."));
    EXPECT_EQ(gy::LastStepStatus().outcome, gy::StepOutcome::Refused);
    EXPECT_FALSE(std::filesystem::exists(dir.File("run_3DMC1.stc")));
}

TEST_F(MotionCorrectionTasks, RefusalsAndAFailedFitWriteNoCorrectedData)
{
    // Why: too small a run, a reference outside it or a zero-covariance fit
    // must leave no corrected set, parameter file or movie that looks like a
    // result, and must stop the chain.
    struct Case {
        const char* name;
        int slices, volumes, reference, threshold;
        const char* message;
    };
    const Case cases[] = {
        {"two slices", 2, 3, 0, 100, "ERROR: 3D motion correction needs"},
        {"one volume", 4, 1, 0, 100, "ERROR: 3D motion correction needs"},
        {"reference outside", 4, 3, 5, 100, "ERROR: The reference volume"},
        {"zero covariance", 4, 3, 0, 60000, "FATAL ERROR: Zero covariance matrix in fitting routine."},
    };
    for (const Case& c : cases) {
        pptest::TempFolder dir;
        pptest::RunData run(c.slices, c.volumes, 10, 10);
        run.Fill(5, 200, 2000);
        CGyroluxDoc doc;
        ASSERT_TRUE(pptest::MakeProject(doc, dir, run));
        doc.m_strNewPrefix = "run_3DMC";
        doc.m_nReferenceVolume = c.reference;
        doc.m_nMotionIntensityThreshold = c.threshold;
        doc.m_bMotionMovies = 1;
        MessageRecorder messages;
        EXPECT_FALSE(pptest::RunTask(doc, "MotionCorrection")) << c.name;
        EXPECT_TRUE(messages.Has(c.message)) << c.name << ": " << messages.LastText();
        // Only the log may stay (it tells how far the fits came).
        for (const std::string& name : dir.Entries())
            EXPECT_TRUE(name == "run_3DMC.log" || (name.rfind("run", 0) == 0 && name.find("3DMC") == std::string::npos))
                << c.name << ": " << name;
    }
}

TEST_F(MotionCorrectionTasks, VtcCorrectedInMemoryWithLogsBesideIt)
{
    pptest::TempFolder dir;
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    const float spacing[3] = {1.0f, 1.0f, 1.0f};
    ASSERT_TRUE(pptest::MakeMotionPhantom(dir, 30, 28, 24, spacing, kTaskTruth, phantom));
    CGyroluxDoc doc;
    doc.m_nVTCResolution = 3;
    doc.m_nVTCXStart = 0;
    doc.m_nVTCXEnd = 90;
    doc.m_nVTCYStart = 0;
    doc.m_nVTCYEnd = 84;
    doc.m_nVTCZStart = 0;
    doc.m_nVTCZEnd = 72;
    doc.m_nVTCVolumes = phantom.volumes;
    doc.m_strVTCFile = dir.File("sub1.vtc");
    doc.m_pVTCData = GyAlloc<std::uint16_t>(phantom.Voxels() * std::size_t(phantom.volumes));
    for (std::size_t i = 0; i < phantom.Voxels(); ++i)
        for (int t = 0; t < phantom.volumes; ++t)
            doc.m_pVTCData[i * std::size_t(phantom.volumes) + std::size_t(t)] = phantom.Volume(t)[i];
    doc.m_bSincInterpolation = 1;
    doc.m_nVTCSamplingStep = 2;
    doc.m_bExtendedLog = 1;
    MessageRecorder messages;
    ASSERT_TRUE(pptest::RunTask(doc, "MotionCorrectionVTC"));
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    const std::string log = pptest::Bytes(dir.File("3DMC_sub1_vtc.log"));
    EXPECT_EQ(log.rfind("InterpolationMethod: WindowedSincFunction\nFullDataSet: No\n", 0), 0u);
    EXPECT_NE(log.find("-> volume:    2"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.File("3DMC_verbose_sub1_vtc.log")));
    double before = 0, after = 0;
    for (std::size_t i = 0; i < phantom.Voxels(); ++i) {
        const double ref = phantom.Volume(0)[i];
        before += std::fabs(phantom.Volume(2)[i] - ref);
        after += std::fabs(doc.m_pVTCData[i * 3 + 2] - ref);
    }
    EXPECT_LT(after, before / 3);

    // A VTC of one volume is refused with a message and stays.
    doc.m_nVTCVolumes = 1;
    messages.Clear();
    EXPECT_FALSE(pptest::RunTask(doc, "MotionCorrectionVTC"));
    EXPECT_TRUE(messages.Has("ERROR: 3D motion correction needs a VTC"));
}

TEST_F(MotionCorrectionTasks, SecondaryRunLoadedAndWritten)
{
    pptest::TempFolder dir, other;
    pptest::RunData run(3, 4, 6, 5);
    run.Fill(8, 0, 60000);
    ASSERT_TRUE(pptest::WriteRun(other.Folder(), "sec", run));
    CGyroluxDoc doc;
    doc.m_strSecondaryFMRPath = other.File("sec.fmr");
    doc.m_strSecondaryFMRPrefix = "sec";
    doc.m_nSecondaryFMRSlices = 3;
    doc.m_nSecondaryFMRVolumes = 4;
    doc.m_nSecondaryFMRDimY = 6;
    doc.m_nSecondaryFMRDimX = 5;
    ASSERT_TRUE(doc.AllocateSecondaryFMRVolumes());
    ASSERT_TRUE(LoadAllSecondarySTCSlices(doc));
    EXPECT_TRUE(std::equal(run.Image(2, 3), run.Image(2, 3) + 30, doc.m_ppSecondaryFMRVolumes[3] + 60));
    doc.m_ppSecondaryFMRVolumes[1][0] = 7;
    doc.m_strSecondaryFMRPrefix = "sec_ISA-";
    ASSERT_TRUE(SaveAllSecondarySTCSlices(doc));
    const pptest::RunData written = pptest::ReadRun(other.Folder(), "sec_ISA-", 3, 4, 6, 5);
    ASSERT_FALSE(written.values.empty());
    EXPECT_EQ(written.Image(0, 1)[0], 7);
    EXPECT_EQ(written.Image(2, 3)[29], run.Image(2, 3)[29]);
    doc.FreeSecondaryFMRVolumes();
    MessageRecorder messages;
    EXPECT_FALSE(LoadAllSecondarySTCSlices(doc));
    EXPECT_FALSE(messages.Entries().empty());
}

TEST_F(MotionCorrectionTasks, PlotFilledWhileTheComputingDialogRuns)
{
    // Why: the task's thread hands each fitted volume to the plot window
    // through queued calls; they are delivered by the "Computing..." dialog's
    // loop, before the task's end closes it.
    pptest::TempFolder dir;
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    CGyroluxDoc doc;
    ASSERT_TRUE(MakePhantomProject(doc, dir));
    ShowMotionCorrectionPlot(doc);
    QPointer<QWidget> plotWidget = doc.m_pMotionPlot;
    ASSERT_TRUE(plotWidget);
    auto* plot = qobject_cast<C2DPlotDlg*>(plotWidget.data());
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->m_strTitle, "3D Motion Correction Parameters");
    ASSERT_EQ(plot->m_nCurves, 6);
    EXPECT_EQ(plot->m_nLineColorR[3], 255);
    EXPECT_EQ(plot->m_nLineColorB[3], 0);
    EXPECT_EQ(plot->m_nXTickSeparation, 25);
    EXPECT_EQ(plot->m_bOverPlot, 1);

    const bool shown = CComputingDlg::ShowsWindow();
    CComputingDlg::SetShowWindow(true);
    g_bPreprocessingAbort = 0;
    g_pComputingDoc = &doc;
    g_ComputingTask = QStringLiteral("MotionCorrection");
    {
        CComputingDlg dlg;
        dlg.m_strCaption = QStringLiteral(" 3D motion correction..");
        MessageRecorder messages;
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    }
    CComputingDlg::SetShowWindow(shown);
    g_ComputingTask.clear();
    // No event was processed since the dialog closed.
    for (int j = 0; j < 6; ++j)
        for (std::size_t v = 0; v < 3; ++v)
            EXPECT_EQ(plot->m_ppCurveValues[std::size_t(j)][v], doc.m_apMotionParameters[j][v]) << j << " " << v;
    EXPECT_NE(plot->m_ppCurveValues[0][1], 0.0f);
    const QImage grab = plot->grab().toImage();
    EXPECT_FALSE(grab.isNull());
    if (const char* shot = std::getenv("GY_MOTION_PLOT_SHOT"))
        grab.save(QString::fromLocal8Bit(shot));
    delete plotWidget.data();
}

TEST_F(MotionCorrectionTasks, PlotIsNotRepaintedWhereNothingCanSeeIt)
{
    // The offscreen platform has no screen: the fitted volumes go into the
    // curves, and the plot is not painted for them (it was after every volume).
    pptest::TempFolder dir;
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    CGyroluxDoc doc;
    ASSERT_TRUE(MakePhantomProject(doc, dir, DriftingTruth(12)));
    doc.m_nMaxLevMarqIterations = 5;
    ShowMotionCorrectionPlot(doc);
    QPointer<QWidget> plotWidget = doc.m_pMotionPlot;
    auto* plot = qobject_cast<C2DPlotDlg*>(plotWidget.data());
    ASSERT_NE(plot, nullptr);
    QCoreApplication::processEvents();  // the paints of the window's showing
    const PlotPaints p = RunMotionTaskCountingPlotPaints(doc, *plot);
    EXPECT_EQ(p.paints, 0) << "in " << p.milliseconds << " ms";
    for (int j = 0; j < 6; ++j)
        for (std::size_t v = 0; v < 12; ++v)
            ASSERT_EQ(plot->m_ppCurveValues[std::size_t(j)][v], doc.m_apMotionParameters[j][v]) << j << " " << v;
    EXPECT_NE(plot->m_ppCurveValues[0][11], 0.0f);
    delete plotWidget.data();
}

TEST_F(MotionCorrectionTasksOnDisplay, PlotIsRepaintedAtTheScreensPaceAndAfterTheLastVolume)
{
    pptest::TempFolder dir;
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    CGyroluxDoc doc;
    ASSERT_TRUE(MakePhantomProject(doc, dir, DriftingTruth(40)));
    doc.m_nMaxLevMarqIterations = 5;
    ShowMotionCorrectionPlot(doc);
    QPointer<QWidget> plotWidget = doc.m_pMotionPlot;
    auto* plot = qobject_cast<C2DPlotDlg*>(plotWidget.data());
    ASSERT_NE(plot, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(plot));
    QCoreApplication::processEvents();
    const PlotPaints p = RunMotionTaskCountingPlotPaints(doc, *plot);
    // At most one repaint per 50 ms (and the one scheduled when the time ran
    // out); a repaint after every volume made up to 39.
    EXPECT_LE(p.paints, p.milliseconds / 50 + 2) << "in " << p.milliseconds << " ms";
    // The last volume is painted once its 50 ms have passed.
    PaintCounter after(&plot->m_plot);
    EXPECT_TRUE(gytest::WaitFor([&] { return p.paints + after.paints >= 1; }));
    EXPECT_EQ(plot->m_ppCurveValues[0][39], doc.m_apMotionParameters[0][39]);
    delete plotWidget.data();
}
