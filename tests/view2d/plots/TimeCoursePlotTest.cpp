// The time-course plot control in a window: clicks on the reference plot set
// and clear a protocol condition, hovering highlights a protocol row, t-test
// clicks fill the groups, and a Ctrl click saves a valid 24-bit bitmap of what
// the plot shows.
#include "common/FileBytes.h"
#include "common/PythonScript.h"
#include "common/QtWait.h"

#include <QFileDialog>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

#include "app/FileDialogEx.h"
#include "document/DocumentGlobals.h"
#include "platform/MessageBox.h"
#include "view2d/plots/PlotEditing.h"
#include "view2d/plots/TimeCoursePlot.h"

namespace {

using namespace gy;
using gytest::WaitForExposed;

class RecordingPlotProtocolWindow : public IPlotProtocolWindow {
public:
    void HighlightConditionInterval(int condition, int interval) override
    {
        lastCondition = condition;
        lastInterval = interval;
        ++calls;
    }
    int lastCondition = -1;
    int lastInterval = -1;
    int calls = 0;
};

// A linear-correlation dialog as the plot sees it: a protocol with one
// condition over volumes 6..10 and one over 15..16.
class FakeLinearCorrelationHost : public QWidget, public ILinearCorrelationPlotHost {
public:
    FakeLinearCorrelationHost() : plot(this)
    {
        protocol.conditions.push_back({"Stim", {6}, {10}, {250, 0, 0}});
        protocol.conditions.push_back({"Other", {15}, {16}, {0, 0, 250}});
        resize(400, 240);
        plot.setGeometry(0, 0, 400, 240);
        plot.m_nPlotKind = 4;
        plot.m_nTimePoints = 20;
        plot.m_pReference.assign(20, 0.0f);
    }
    const PlotProtocol& Protocol() const override { return protocol; }
    bool UseProtocol() const override { return useProtocol; }
    void OnRedraw() override
    {
        ++redraws;
        plot.update();
    }
    IPlotProtocolWindow* ProtocolWindow() override { return window; }

    // A point in the middle of the column of volume v.
    QPoint VolumePoint(int v) const
    {
        const PlotTimeAxis axis = PlotTimeAxisOf(4, plot.width(), plot.height(), plot.m_nTimePoints);
        return QPoint(axis.a + (v - 1) * axis.step + axis.step / 2, plot.height() / 2);
    }

    CTimeCoursePlot plot;
    PlotProtocol protocol;
    bool useProtocol = true;
    int redraws = 0;
    IPlotProtocolWindow* window = nullptr;
};

ReferenceCourse Expected(int n, int first, int last, std::optional<float> v, float other = 0.0f)
{
    ReferenceCourse out(static_cast<std::size_t>(n), other);
    for (int t = first; t <= last; ++t)
        out[static_cast<std::size_t>(t - 1)] = v;
    return out;
}

TEST(TimeCoursePlotWindow, ClicksOnTheReferencePlotSetAndClearACondition)
{
    FakeLinearCorrelationHost host;
    host.show();
    ASSERT_TRUE(WaitForExposed(&host));

    QTest::mouseClick(&host.plot, Qt::RightButton, {}, host.VolumePoint(8));
    EXPECT_EQ(host.plot.m_pReference, Expected(20, 6, 10, 1.0f));
    EXPECT_EQ(host.redraws, 1);

    // The first column of the band belongs to it.
    QTest::mouseClick(&host.plot, Qt::LeftButton, {}, host.VolumePoint(6));
    EXPECT_EQ(host.plot.m_pReference, Expected(20, 1, 20, 0.0f));
    EXPECT_EQ(host.redraws, 2);

    // Between the bands the click falls back to the segment under the pointer.
    g_nSegmentSize = 10;
    g_nSegmentOffset = 0;
    QTest::mouseClick(&host.plot, Qt::LeftButton, Qt::ShiftModifier, host.VolumePoint(12));
    EXPECT_EQ(host.plot.m_pReference, Expected(20, 11, 20, std::nullopt));  // left out
}

TEST(TimeCoursePlotWindow, SetBandIsDrawnAtTheOneLevel)
{
    FakeLinearCorrelationHost host;
    host.plot.m_pReference = Expected(20, 6, 10, 1.0f);
    host.useProtocol = false;
    host.show();
    ASSERT_TRUE(WaitForExposed(&host));
    const QImage shot = host.plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const PlotScene scene = host.plot.BuildScene(host.plot.width(), host.plot.height());
    // The trace of volume 8 lies at the level of 1 (three quarters of the height).
    const QPoint p = host.VolumePoint(8);
    const QColor trace(200, 30, 30);
    int found = -1;
    for (int y = 0; y < shot.height(); ++y)
        if (QColor(shot.pixel(p.x(), y)) == trace)
            found = y;
    ASSERT_GE(found, 0);
    int expectedY = -1;
    for (const PlotItem& i : scene.items)
        if (i.kind == PlotItem::Kind::Line && i.color == PlotRGB{200, 30, 30} && i.x1 <= p.x() && p.x() <= i.x2)
            expectedY = i.y2;
    EXPECT_NEAR(found, expectedY, 2);
}

TEST(TimeCoursePlotWindow, HoverHighlightsTheConditionRowOfTheProtocolWindow)
{
    FakeLinearCorrelationHost host;
    RecordingPlotProtocolWindow window;
    host.window = &window;
    host.show();
    ASSERT_TRUE(WaitForExposed(&host));
    // A move event sent to the plot itself: the display's one pointer is shared
    // by every test program running on it, so it is not moved.
    const QPoint at = host.VolumePoint(15);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(host.plot.mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&host.plot, &move);
    ASSERT_TRUE(gytest::WaitFor([&] { return window.calls > 0; }));
    EXPECT_EQ(window.lastCondition, 1);
    EXPECT_EQ(window.lastInterval, 1);
}

class FakeTTestHost : public QWidget, public ITTestPlotHost {
public:
    FakeTTestHost() : plot(this)
    {
        protocol.conditions.push_back({"Stim", {3, 13}, {6, 16}, {250, 0, 0}});
        resize(400, 200);
        plot.setGeometry(0, 0, 400, 200);
        plot.m_nPlotKind = 2;
        plot.m_nTimePoints = 30;
    }
    const PlotProtocol& Protocol() const override { return protocol; }
    bool UseProtocol() const override { return useProtocol; }
    std::vector<std::string> GroupIntervals(int group) const override { return group == 1 ? g1 : g2; }
    void SetInterval(int f, int t) override
    {
        from = f;
        to = t;
    }
    int ShiftSize() const override { return shift; }
    bool ClickAndFill() const override { return true; }
    void OnAddIntervalG1() override { g1.push_back(std::to_string(from) + " - " + std::to_string(to)); }
    void OnAddIntervalG2() override { g2.push_back(std::to_string(from) + " - " + std::to_string(to)); }

    CTimeCoursePlot plot;
    PlotProtocol protocol;
    bool useProtocol = true;
    int shift = 0;
    int from = 0, to = 0;
    std::vector<std::string> g1, g2;
};

TEST(TimeCoursePlotWindow, TTestClicksFillTheGroups)
{
    FakeTTestHost host;
    host.show();
    ASSERT_TRUE(WaitForExposed(&host));
    const PlotTimeAxis axis = PlotTimeAxisOf(2, 400, 200, 30);
    auto at = [&](int v) { return QPoint(axis.a + (v - 1) * axis.step + axis.step / 2, 100); };

    host.shift = 1;
    QTest::mouseClick(&host.plot, Qt::RightButton, {}, at(4));  // G1: every interval of "Stim", shifted
    EXPECT_EQ(host.g1, (std::vector<std::string>{"4 - 7", "14 - 17"}));
    QTest::mouseClick(&host.plot, Qt::LeftButton, {}, at(9));  // between the intervals: nothing
    EXPECT_TRUE(host.g2.empty());

    host.useProtocol = false;
    g_nSegmentSize = 10;
    g_nSegmentOffset = 0;
    QTest::mouseClick(&host.plot, Qt::LeftButton, {}, at(25));  // the segment 21..30, shifted, limited
    EXPECT_EQ(host.g2, (std::vector<std::string>{"22 - 30"}));
}

QString s_snapshotPath;

void ChooseSnapshot(QFileDialog* dialog)
{
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->selectFile(s_snapshotPath);
        static_cast<QDialog*>(dialog)->accept();
    });
}

std::uint32_t U32(const std::string& b, std::size_t at)
{
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
           static_cast<std::uint8_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

TEST(TimeCoursePlotWindow, CtrlClickSavesA24BitBitmapOfThePlot)
{
    FakeLinearCorrelationHost host;
    host.resize(101, 80);
    host.plot.setGeometry(0, 0, 101, 80);
    host.show();
    ASSERT_TRUE(WaitForExposed(&host));
    QTemporaryDir dir;
    s_snapshotPath = dir.filePath(QStringLiteral("plot.bmp"));
    const auto previous = CFileDialogEx::SetShowHook(&ChooseSnapshot);
    const ReferenceCourse before = host.plot.m_pReference;
    QTest::mouseClick(&host.plot, Qt::LeftButton, Qt::ControlModifier, host.VolumePoint(8));
    CFileDialogEx::SetShowHook(previous);
    EXPECT_EQ(host.plot.m_pReference, before);  // nothing else happens for this click
    EXPECT_EQ(host.redraws, 0);

    std::ifstream f(s_snapshotPath.toStdString(), std::ios::binary);
    const std::string bytes = gytest::StreamBytes(f);
    ASSERT_EQ(bytes.size(), 54u + 304u * 80u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(U32(bytes, 10), 54u);
    EXPECT_EQ(U32(bytes, 14), 40u);
    EXPECT_EQ(U32(bytes, 18), 101u);
    EXPECT_EQ(U32(bytes, 22), 80u);
    EXPECT_EQ(U32(bytes, 26) & 0xFFFF, 1u);
    EXPECT_EQ(U32(bytes, 26) >> 16, 24u);
    EXPECT_EQ(U32(bytes, 30), 0u);
    EXPECT_EQ(U32(bytes, 34), 304u * 80u);
    EXPECT_EQ(U32(bytes, 38), 2952u);
    EXPECT_EQ(U32(bytes, 42), 2952u);

    // The file shows what the plot shows.
    QImage image(s_snapshotPath);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(101, 80));
    const QImage shot = host.plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), image.size());
    int same = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 101; ++x)
            same += (image.pixel(x, y) & 0xFFFFFF) == (shot.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(same, 101 * 80);

    if (!gytest::FindScientificPython().empty()) {
        static const char* const kPillow = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.format == 'BMP' and im.mode == 'RGB' and im.size == (101, 80), (im.format, im.mode, im.size)
)";
        EXPECT_TRUE(gytest::RunPython(kPillow, {s_snapshotPath.toStdString()}));
    }
}

TEST(TimeCoursePlotWindow, UnwritableSnapshotSaysSo)
{
    FakeLinearCorrelationHost host;
    MessageRecorder recorder;
    EXPECT_FALSE(host.plot.SaveSnapshot("/nonexistent/folder/plot.bmp"));
    EXPECT_EQ(recorder.LastText(), "Could not save bitmap file");
}

TEST(TimeCoursePlotWindow, Kind1DrawsOnlyInARegionTimeCourseWindow)
{
    // Why: kind 1 is the region time course; it takes its curves from the
    // window it sits in, so outside such a window it draws nothing (the
    // drawing itself: ROITimeCourseWindow.TheRegionPlotDrawsTheWindowsCurves).
    CTimeCoursePlot plot;
    ASSERT_EQ(plot.m_nPlotKind, 1);
    plot.m_nTimePoints = 10;
    EXPECT_FALSE(plot.BuildScene(200, 100).drawn);
    FakeLinearCorrelationHost host;  // another kind's host
    host.plot.m_nPlotKind = 1;
    EXPECT_FALSE(host.plot.BuildScene(200, 100).drawn);
}

} // namespace
