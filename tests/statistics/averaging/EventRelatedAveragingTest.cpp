// "Analysis > Event-related averaging...": the dialog writes a definition of
// two volume time courses and their protocols, and the ROI time-course window
// shows the averaged curves of its VOI for it.
#include "platform/BusyScope.h"
#include "statistics/StatisticsRegistration.h"
#include "statistics/averaging/EventRelatedAveraging.h"
#include "statistics/averaging/AvgWriter.h"
#include "statistics/averaging/EventRelatedAveragingDlg.h"

#include "StatisticsDocFixture.h"
#include "common/QtWait.h"
#include "document/formats/FmrHeader.h"
#include "platform/MessageBox.h"
#include "preprocessing/protocols/PrtFile.h"
#include "view2d/plots/2DPlotDlg.h"
#include "view2d/timecourses/AvgFile.h"
#include "view2d/timecourses/RegionTimeCourses.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fstream>

namespace {

constexpr int kEraVolumes = 60;

// A VTC of 4 x 4 x 4 voxels from 60 at resolution 3 whose courses are 1000 +
// 10 x voxel + 100 for the five volumes from each onset of "Task", linking
// the protocol `prt` (written beside it).
std::string WriteEraRun(const stattest::StatTempFolder& dir, const std::string& name, const std::string& prt,
                        const std::vector<int>& onsets, int unit = 1)
{
    GyStimulationProtocol p;
    p.m_nProtocolResolution = unit;
    const int rest = p.AddProtocolCondition("Rest");
    p.AddProtocolInterval(rest, 1, 4);
    p.SetProtocolConditionColor(rest, 90, 90, 90);
    const int task = p.AddProtocolCondition("Task");
    for (const int o : onsets)
        p.AddProtocolInterval(task, o, o + 4);
    p.SetProtocolConditionColor(task, 250, 10, 10);
    std::string error;
    EXPECT_TRUE(gy::WritePrtFile(dir.File(prt), p, error)) << error;

    gy::VtcHeader h;
    h.version = 2;
    h.protocol = dir.File(prt);
    h.volumes = kEraVolumes;
    h.tr = 2000.0f;
    h.resolution = 3;
    h.xStart = h.yStart = h.zStart = 60;
    h.xEnd = h.yEnd = h.zEnd = 72;
    std::vector<std::uint16_t> data(h.DataValues());
    for (std::size_t v = 0; v < h.Voxels(); ++v)
        for (int t = 0; t < kEraVolumes; ++t) {
            bool on = false;
            for (const int o : onsets)
                on = on || (t >= o - 1 && t < o + 4);
            data[v * kEraVolumes + static_cast<std::size_t>(t)] =
                static_cast<std::uint16_t>(1000 + 10 * v + (on ? 100 : 0) + (t % 3));
        }
    std::string message;
    EXPECT_TRUE(gy::WriteVtc(dir.File(name), h, data.data(), nullptr, message)) << message;
    return dir.File(name);
}

// The mean course of VTC voxels (2, 2, 2) and (3, 2, 2), as the fixture made it.
gy::EventAveragingFile EraExpectedCourse(const std::vector<int>& onsets)
{
    gy::EventAveragingFile f;
    f.trMs = 2000.0f;
    for (int t = 0; t < kEraVolumes; ++t) {
        bool on = false;
        for (const int o : onsets)
            on = on || (t >= o - 1 && t < o + 4);
        const float base = 1000.0f + (on ? 100.0f : 0.0f) + static_cast<float>(t % 3);
        f.course.push_back(base + 10.0f * (42.0f + 43.0f) / 2.0f);
    }
    return f;
}

// A volume document showing one VOI of two voxels.
void MakeEraVolume(CGyroluxDoc& doc)
{
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    doc.m_nClusters = 1;
    doc.m_aClusterVoxels = {{66, 66, 66, 0, 69, 66, 66, 0}};
    doc.m_anClusterSize = {2};
}

// The header of a run "run" of two slices of columns x 4 pixels linking the protocol.
FmrHeader EraFmrHeader(int volumes, int columns, const std::string& protocol)
{
    FmrHeader h;
    h.nFileVersion = 2;
    h.nVolumes = volumes;
    h.nSlices = 2;
    h.strPrefix = "run";
    h.fTR = 2000.0f;
    h.nDimX = columns;
    h.nDimY = 4;
    h.nProtocolVersion = protocol.empty() ? 1 : 2;
    h.strProtocolFile = protocol.empty() ? std::string("<none>") : protocol;
    return h;
}

// Two runs of "Task" (onsets 10 and 30; 5, 25 and 45) and a volume showing a VOI.
struct EraTwoRuns {
    stattest::StatTempFolder dir;
    std::string a = WriteEraRun(dir, "a.vtc", "a.prt", {10, 30});
    std::string b = WriteEraRun(dir, "b.vtc", "b.prt", {5, 25, 45});
    CGyroluxDoc doc;
    EraTwoRuns()
    {
        RegisterStatistics();
        MakeEraVolume(doc);
    }
};

CROITimeCourseDlg* MakeEraWindow(CGyroluxDoc& doc)
{
    auto* w = new CROITimeCourseDlg;
    w->m_pDoc = &doc;
    w->m_Plot.nTimePoints = kEraVolumes;
    w->m_Plot.courses = {std::vector<float>(kEraVolumes, 1000.0f)};
    w->m_Plot.info.slice[0] = 0;  // shown VOI 0
    w->m_Plot.info.pixels[0] = 2;
    w->m_nCurves = 1;
    w->m_nCurve = 1;
    w->m_nLastTime = kEraVolumes;
    w->Create(nullptr);
    return w;
}

}  // namespace

TEST(EventRelatedAveraging, DialogWritesTheDefinitionOfTwoRuns)
{
    EraTwoRuns runs;
    const std::string& a = runs.a;
    const std::string& b = runs.b;
    const stattest::StatTempFolder& dir = runs.dir;
    CEventRelatedAveragingDlg dlg(runs.doc);
    EXPECT_EQ(dlg.windowTitle().toStdString(), " Event-Related Averaging - Creation of .AVG File");
    ASSERT_TRUE(dlg.AddFuncData(a));
    ASSERT_TRUE(dlg.AddFuncData(b));
    ASSERT_EQ(dlg.FileList()->count(), 2);
    ASSERT_EQ(dlg.ConditionList()->count(), 2);
    EXPECT_EQ(dlg.ConditionList()->item(1)->text().toStdString(), "Task");

    // The check-box groups act as radio buttons.
    auto box = [&dlg](const char* id) { return dlg.findChild<QCheckBox*>(QString::fromLatin1(id)); };
    box("2000")->click();  // "Seconds"
    EXPECT_FALSE(box("1050")->isChecked());
    EXPECT_TRUE(box("2000")->isChecked());
    box("1050")->click();  // back to "Volumes"
    box("1051")->click();  // "Standard deviation"
    EXPECT_FALSE(box("2001")->isChecked());
    box("2001")->click();
    box("1106")->click();  // percent signal change off: the baseline boxes off
    EXPECT_FALSE(box("2410")->isEnabled());
    box("1106")->click();
    EXPECT_TRUE(box("2410")->isEnabled());

    // Without a condition the dialog stays open with its lists.
    MessageRecorder messages;
    EXPECT_FALSE(dlg.GenerateAVG(dir.File("none.avg")));
    EXPECT_EQ(messages.LastText(), gy::kAvgNoConditionChosen);
    EXPECT_EQ(dlg.result(), 0);

    dlg.ConditionList()->item(1)->setSelected(true);
    dlg.findChild<QLineEdit*>(QStringLiteral("2172"))->setText(QStringLiteral("2"));
    dlg.findChild<QLineEdit*>(QStringLiteral("2173"))->setText(QStringLiteral("8"));
    ASSERT_TRUE(dlg.GenerateAVG(dir.File("task.avg")));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    gy::AvgDefinition def;
    std::string message;
    ASSERT_TRUE(gy::ReadAvgDefinition(dir.File("task.avg"), ".vmr", gy::AvgReader::Plot, def, message)) << message;
    ASSERT_EQ(def.m_nCurves, 1);
    EXPECT_EQ(def.m_aCurveNames[0], "Task");
    EXPECT_EQ(def.m_aCurveFiles[0], (std::vector<std::string>{a, b}));
    EXPECT_EQ(def.m_aTriggerPoints[0], (std::vector<int>{10, 30, 5, 25, 45}));
    EXPECT_EQ(def.m_aCurveTimePoints[0], 11);
    EXPECT_EQ(def.m_nFileBasedPSC, 3);
    EXPECT_EQ(def.styles[0].color, (gy::PlotRGB{250, 10, 10}));
}

TEST(EventRelatedAveraging, DialogRefusesFilesWithoutOrWithOtherProtocols)
{
    RegisterStatistics();
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    doc.m_strDataType = ".fmr";
    FmrHeader h = EraFmrHeader(20, 4, std::string());
    std::ofstream(dir.File("none.fmr")) << FormatFmrHeader(h);
    // Protocols in volumes and in milliseconds.
    WriteEraRun(dir, "unused1.vtc", "vol.prt", {3});
    WriteEraRun(dir, "unused2.vtc", "ms.prt", {3000}, 2);
    h.nProtocolVersion = 2;
    h.strProtocolFile = dir.File("vol.prt");
    std::ofstream(dir.File("vol.fmr")) << FormatFmrHeader(h);
    h.strProtocolFile = dir.File("ms.prt");
    std::ofstream(dir.File("ms.fmr")) << FormatFmrHeader(h);

    CEventRelatedAveragingDlg dlg(doc);
    MessageRecorder messages;
    EXPECT_FALSE(dlg.AddFuncData(dir.File("none.fmr")));
    EXPECT_EQ(messages.LastText(), gy::kAvgNoProtocolLinked);
    EXPECT_EQ(dlg.FileList()->count(), 0);
    ASSERT_TRUE(dlg.AddFuncData(dir.File("vol.fmr")));
    EXPECT_FALSE(dlg.AddFuncData(dir.File("ms.fmr")));
    EXPECT_EQ(messages.LastText(), gy::kAvgMixedTimeUnits);
    EXPECT_EQ(dlg.FileList()->count(), 1);
    EXPECT_EQ(dlg.ConditionList()->count(), 2);
    // The protocol goes away before the definition is written: only this
    // operation ends, the dialog stays.
    std::filesystem::remove(dir.File("vol.prt"));
    dlg.ConditionList()->item(0)->setSelected(true);
    EXPECT_FALSE(dlg.GenerateAVG(dir.File("x.avg")));
    EXPECT_TRUE(messages.Has("ERROR: Unable to open"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.avg")));
}

TEST(EventRelatedAveraging, TimeCourseWindowShowsTheAveragedCurvesOfItsVOI)
{
    EraTwoRuns runs;
    const std::string& a = runs.a;
    const std::string& b = runs.b;
    const stattest::StatTempFolder& dir = runs.dir;
    CGyroluxDoc& doc = runs.doc;
    gy::EventAveragingValues v;
    v.nPreInterval = 2;
    v.nPostInterval = 8;
    v.bPercentSignalChange = 1;
    v.SelectBaseline(0);
    v.nBaselineFrom = -2;
    v.nBaselineTo = -1;
    std::string message;
    const gy::AveragingProtocolReader read = [](const std::string& f, GyStimulationProtocol& p, std::string& m) {
        return gy::ReadProtocolOfFunctionalFile(f, p, m);
    };
    ASSERT_TRUE(gy::AddFunctionalFile(v, a, read, message)) << message;
    ASSERT_TRUE(gy::AddFunctionalFile(v, b, read, message)) << message;
    v.selected = {0, 1};
    gy::AvgDefinition def;
    ASSERT_TRUE(gy::BuildAvgDefinition(v, read, def, message)) << message;
    ASSERT_TRUE(gy::WriteAvgDefinition(dir.File("both.avg"), def, message)) << message;

    // The averages the window should show, from the courses the fixture made.
    const std::vector<gy::EventAveragingFile> files{EraExpectedCourse({10, 30}), EraExpectedCourse({5, 25, 45})};
    std::vector<gy::EventAveragingCurve> curves(2);
    curves[0].files = {0, 1};
    curves[0].onsets = {{1}, {1}};
    curves[1].files = {0, 1};
    curves[1].onsets = {{10, 30}, {5, 25, 45}};
    for (auto& c : curves)
        c.timePoints = 11;
    gy::EventAveragingSettings s;
    s.preInterval = 2;
    s.baselineMode = 3;
    s.baselineFrom = -2;
    s.baselineTo = -1;
    const std::vector<gy::EventAverage> expected = gy::AverageEventRelatedCourses(files, curves, s);

    CROITimeCourseDlg* w = MakeEraWindow(doc);
    w->show();
    ASSERT_TRUE(gytest::WaitForExposed(w));
    w->TakeAvgFile(dir.File("both.avg"));
    w->m_plot.repaint();
    C2DPlotDlg* avg = w->AveragingWindow();
    ASSERT_NE(avg, nullptr);
    ASSERT_EQ(avg->m_nCurves, 2);
    for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(avg->m_ppCurveValues[c].size(), 11u);
        for (std::size_t k = 0; k < 11; ++k) {
            EXPECT_NEAR(avg->m_ppCurveValues[c][k], expected[c].mean[k], 1e-3) << c << "," << k;
            EXPECT_NEAR(avg->m_ppCurveErrors[c][k], expected[c].error[k], 1e-3) << c << "," << k;
        }
    }
    // The task's onset rises by about 100 / (1000 + 425) against its baseline.
    EXPECT_GT(avg->m_ppCurveValues[1][3], 5.0f);
    EXPECT_EQ(avg->m_strYAxisLabel, "fMRI response (% BOLD signal)");
    // The title says what the bars are: the definition asks for standard errors.
    EXPECT_EQ(avg->m_strTitle, "SE bars, SD divisor N");
    EXPECT_EQ(avg->m_bShowTitle, 1);

    // One VOI's course read from a file.
    gy::EventAveragingFile one;
    ASSERT_TRUE(ReadVOITimeCourseFromVTCFile(doc, b, 0, one, message)) << message;
    EXPECT_EQ(one.course, EraExpectedCourse({5, 25, 45}).course);
    EXPECT_EQ(one.trMs, 2000.0f);

    // A VOI voxel beyond the box of the files is refused with a message.
    doc.m_aClusterVoxels = {{66, 66, 66, 0, 90, 66, 66, 0}};
    MessageRecorder messages;
    gy::PlotWindowData plot;
    // The runs are read on the user-interface thread: the program is marked busy meanwhile (calls from outside
    // are refused at once).
    int busy = 0;
    SetBusyScopeHook([&busy] { ++busy; });
    EXPECT_EQ(w->ExtractEventRelatedTimeCourses(def, plot), 0);
    SetBusyScopeHook({});
    EXPECT_EQ(busy, 1);
    EXPECT_TRUE(messages.Has("ERROR: VOI voxel (90, 66, 66) lies outside the box"));
    w->close();
}

TEST(EventRelatedAveraging, SliceRegionOfARunIsAveragedFromItsSliceFiles)
{
    RegisterStatistics();
    stattest::StatTempFolder dir;
    const std::vector<int> onsets{5, 15};
    auto on = [&onsets](int v) {
        bool any = false;
        for (const int o : onsets)
            any = any || (v >= o - 1 && v < o + 2);
        return any;
    };
    const auto value = [&on](int s, int, int x, int v) {
        return static_cast<std::uint16_t>(1000 + (on(v) ? 100 : 0) + 10 * x + s + v % 2);
    };
    CGyroluxDoc doc;
    ASSERT_TRUE(stattest::MakeStatFmr(doc, dir, 2, 4, 5, 30, value));
    GyStimulationProtocol p;
    const int task = p.AddProtocolCondition("Task");
    for (const int o : onsets)
        p.AddProtocolInterval(task, o, o + 2);
    std::string message;
    ASSERT_TRUE(gy::WritePrtFile(dir.File("run.prt"), p, message)) << message;
    // The protocol is found beside the project, which moved with its folder.
    const std::string folder = std::filesystem::path(dir.File("run.prt")).parent_path().filename().string();
    std::ofstream(dir.File("run.fmr")) << FormatFmrHeader(EraFmrHeader(30, 5, "C:\\moved\\" + folder + "\\run.prt"));

    gy::EventAveragingValues v;
    v.nPreInterval = 1;
    v.nPostInterval = 5;
    v.bPercentSignalChange = 0;
    const gy::AveragingProtocolReader read = [](const std::string& f, GyStimulationProtocol& out, std::string& m) {
        return gy::ReadProtocolOfFunctionalFile(f, out, m);
    };
    ASSERT_TRUE(gy::AddFunctionalFile(v, dir.File("run.fmr"), read, message)) << message;
    v.selected = {0};
    gy::AvgDefinition written, def;
    ASSERT_TRUE(gy::BuildAvgDefinition(v, read, written, message)) << message;
    ASSERT_TRUE(gy::WriteAvgDefinition(dir.File("run.avg"), written, message)) << message;
    ASSERT_TRUE(gy::ReadAvgDefinition(dir.File("run.avg"), ".fmr", gy::AvgReader::Plot, def, message)) << message;

    // The region: columns 2..3, rows 1..2 of slice 2 (1-based); slice 2 shows
    // a t map in which pixel (2, 1) (0-based) stays below the threshold.
    doc.m_nMapType = 1;
    doc.m_fMapThresholdMin = 2.0f;
    doc.m_nClusterSize = 1;
    doc.m_apMap2D1[1] = GyAlloc<float>(20);
    for (int i = 0; i < 20; ++i)
        doc.m_apMap2D1[1][i] = 5.0f;
    doc.m_apMap2D1[1][1 * 5 + 2] = 0.5f;
    gy::ROITimeCourseWindowData w;
    w.m_Plot.nTimePoints = 30;
    w.m_Plot.courses = {std::vector<float>(30, 0.0f)};
    w.m_Plot.info.slice[0] = 2;
    w.m_Plot.info.x1[0] = 2;
    w.m_Plot.info.x2[0] = 3;
    w.m_Plot.info.y1[0] = 1;
    w.m_Plot.info.y2[0] = 2;
    w.m_nCurve = 1;
    const std::vector<gy::ROIPixelRecord> pixels = CollectROIPixels(doc, w);
    ASSERT_EQ(pixels.size(), 3u);
    for (const gy::ROIPixelRecord& px : pixels)
        EXPECT_FALSE(px.column == 2 && px.row == 1);

    gy::EventAveragingFile expected;
    for (int t = 0; t < 30; ++t) {
        float sum = 0.0f;
        for (const gy::ROIPixelRecord& px : pixels)
            sum += value(1, px.row, px.column, t);
        expected.course.push_back(sum / 3.0f);
    }
    gy::EventAveragingCurve curve;
    curve.files = {0};
    curve.onsets = {onsets};
    curve.timePoints = 7;
    gy::EventAveragingSettings s;
    s.preInterval = 1;
    const gy::EventAverage want = gy::AverageEventRelatedCourses({expected}, {curve}, s)[0];

    gy::PlotWindowData plot;
    ASSERT_EQ(ExtractEventRelatedTimeCourses(doc, def, w, plot, message), 7) << message;
    ASSERT_EQ(plot.m_nCurves, 1);
    for (std::size_t k = 0; k < 7; ++k) {
        EXPECT_NEAR(plot.m_ppCurveValues[0][k], want.mean[k], 1e-3) << k;
        EXPECT_NEAR(plot.m_ppCurveErrors[0][k], want.error[k], 1e-3) << k;
    }
    // A run of another slice count is refused before any slice is read.
    doc.m_nSlices = 3;
    EXPECT_EQ(ExtractEventRelatedTimeCourses(doc, def, w, plot, message), 0);
    EXPECT_EQ(message.rfind("ERROR: Different number of slices of functional data files!", 0), 0u);
}
