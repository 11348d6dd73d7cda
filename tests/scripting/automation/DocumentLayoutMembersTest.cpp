// The IDocument members of the layout, the links, the surface movie and the
// time-course windows, called from JScript and by gdbus on a bus of the
// test's own: windows opened, placed, moved and closed by name, the protocol
// and the zoom, failures as script errors and named bus errors; under a
// window system a surface movie recorded between Begin and End that ffprobe
// reads.
#include "ScriptingFixture.h"

#include "common/MediaTools.h"
#include "document/StimulationProtocol.h"
#include "platform/MessageBox.h"
#include "preprocessing/protocols/PrtFile.h"
#include "preprocessing/protocols/ProtocolFiles.h"
#include "scripting/automation/AutomationBus.h"
#include "scripting/automation/AutomationResult.h"
#include "scripting/host/ActiveScriptEngine.h"
#include "surface/window/DocumentSurfaceMethods.h"
#include "surface/window/OpenGLView.h"
#include "view2d/plots/2DPlotDlg.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"
#include "view2d/timecourses/RegionTimeCourseWindows.h"
#include "volume/VtcRunFixture.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QScreen>
#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using scripttest::AutomationWorld;
using scripttest::RunDocumentJs;
using scripttest::ClientResult;
using scripttest::PrivateBus;

const QString kDlmtDoc = QStringLiteral("/com/sulcanet/Gyrolux/Documents/1");
const QString kDlmtIDoc = QStringLiteral("com.sulcanet.Gyrolux.IDocument");

// A volume of 16^3 voxels with a VTC in memory (box 0..16 at resolution 2,
// 6 volumes: voxel i at time t holds 100 + i + 10 t) and a protocol file.
struct DlmtVolume {
    AutomationWorld world;
    CGyroluxDoc* doc = nullptr;
    std::string protocol;
    DlmtVolume()
    {
        RegisterRegionTimeCourses();
        RegisterProtocolFiles();
        doc = world.Open(world.Volume("head.vmr", 16));
        if (!doc)
            return;
        doc->m_nVTCXStart = doc->m_nVTCYStart = doc->m_nVTCZStart = 0;
        doc->m_nVTCXEnd = doc->m_nVTCYEnd = doc->m_nVTCZEnd = 16;
        doc->m_nVTCResolution = 2;
        doc->m_nVTCVolumes = 6;
        doc->m_pVTCData = GyAlloc<std::uint16_t>(512 * 6);
        for (int i = 0; i < 512; ++i)
            for (int t = 0; t < 6; ++t)
                doc->m_pVTCData[6 * i + t] = static_cast<std::uint16_t>(100 + i + 10 * t);
        GyStimulationProtocol p;
        p.AddProtocolCondition("Rest");
        p.AddProtocolInterval(p.AddProtocolCondition("Task"), 2, 4);
        protocol = world.folder + "run.prt";
        std::string message;
        EXPECT_TRUE(gy::WritePrtFile(protocol, p, message)) << message;
    }
    ~DlmtVolume()
    {
        if (doc)
            for (CROITimeCourseDlg* w : TimeCourseWindowsOf(*doc))
                delete w;
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const CROITimeCourseDlg* w : TimeCourseWindowsOf(*doc))
            names.push_back(w->m_strWindowName);
        return names;
    }
    CROITimeCourseDlg* Named(const std::string& name)
    {
        for (CROITimeCourseDlg* w : TimeCourseWindowsOf(*doc))
            if (w->m_strWindowName == name)
                return w;
        return nullptr;
    }
    // The screen corners of the view's client area and of its MDI frame.
    QPoint ViewOrigin() { return doc->GetView()->ViewWidget()->mapToGlobal(QPoint(0, 0)); }
    QPoint FrameOrigin()
    {
        QWidget* frame = doc->GetView()->ViewWidget()->parentWidget();
        while (frame && !qobject_cast<QMdiSubWindow*>(frame))
            frame = frame->parentWidget();
        return frame ? frame->mapToGlobal(QPoint(0, 0)) : QPoint(-1, -1);
    }
};

// The course of VTC voxel i as the window shows it.
std::vector<float> DlmtCourse(int i)
{
    std::vector<float> c;
    for (int t = 0; t < 6; ++t)
        c.push_back(static_cast<float>(100 + i + 10 * t));
    return c;
}

// A server of this process on a private bus.
class DlmtBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_bus.Address().isEmpty()) << "dbus-daemon did not start";
        m_connection = QDBusConnection::connectToBus(m_bus.Address(), QStringLiteral("gytest-layout"));
        ASSERT_TRUE(m_connection.isConnected());
        QString error;
        ASSERT_TRUE(m_server.Start(m_connection, true, &error)) << error.toStdString();
    }
    void TearDown() override
    {
        m_server.Stop();
        QDBusConnection::disconnectFromBus(QStringLiteral("gytest-layout"));
    }
    // The document's object on the bus: the collection's first item.
    void PublishFirstDocument()
    {
        const ClientResult r = m_bus.Call(QStringLiteral("/com/sulcanet/Gyrolux/Documents"),
                                          QStringLiteral("com.sulcanet.Gyrolux.ICollection.Item"), {QStringLiteral("1")});
        EXPECT_EQ(r.out.trimmed(), QStringLiteral("(objectpath '/com/sulcanet/Gyrolux/Documents/1',)")) << r.err.toStdString();
    }
    ClientResult Call(const QString& member, const QStringList& args = {})
    {
        return m_bus.Call(kDlmtDoc, kDlmtIDoc + "." + member, args);
    }

    PrivateBus m_bus;
    QDBusConnection m_connection{QString()};
    CAutomationBusServer m_server;
};

} // namespace

TEST(DocumentLayoutMembersTest, ScriptOpensMovesAndClosesTimeCourseWindowsByName)
{
    DlmtVolume v;
    ASSERT_NE(v.doc, nullptr);
    const int layout = v.doc->m_nLayoutRows * 10 + v.doc->m_nLayoutColumns;
    // Voxel (column 6, row 5, slice 7) is VTC voxel 3 + 2 x 8 + 3 x 64 = 211.
    const std::string text = RunDocumentJs(v.world, R"(
var layout = number(function () { doc.SetLayoutRowsCols(0, -3); });
doc.SetZoomLevel(15);
doc.LinkStimulationProtocol(")" + v.protocol + R"(");
doc.ShowTimeCourseOfVoxel(7, 6, 5, "first");
doc.ShowTimeCourseOfVoxelEx(7, 8, 5, "second", 1, 30, 40, 320, 200, 1, 0);
doc.MoveTimeCoursePlot("first", 5, 6, 340, 210);
doc.CloseTimeCoursePlot("nobody");
doc.EndRecordingSurfaceWindowMovie();
out.WriteLine(layout + " " + number(function () { doc.LinkAMRFile("missing.amr"); }) + " " +
              number(function () { doc.BeginRecordingSurfaceWindowMovie("none.avi"); }));
)",
                                       2);
    // The layout of rows and columns is a functional project's: a volume
    // refuses it and keeps its own.
    EXPECT_EQ(text, std::to_string(E_FAIL) + " " + std::to_string(E_FAIL) + " " + std::to_string(E_FAIL) + "\n");
    EXPECT_EQ(v.doc->m_nLayoutRows * 10 + v.doc->m_nLayoutColumns, layout);
    EXPECT_EQ(v.doc->m_nZoomLevel, 10);
    EXPECT_EQ(v.doc->m_nConditions, 2);
    // The script runs in its own folder: the protocol is kept by its bare name.
    EXPECT_EQ(v.doc->m_strProtocolFile, "run.prt");
    ASSERT_EQ(v.Names(), (std::vector<std::string>{"first", "second"}));
    CROITimeCourseDlg* first = v.Named("first");
    CROITimeCourseDlg* second = v.Named("second");
    EXPECT_EQ(first->m_Plot.courses.at(0), DlmtCourse(211));
    EXPECT_EQ(second->m_Plot.courses.at(0), DlmtCourse(212));
    EXPECT_EQ(first->pos(), v.FrameOrigin() + QPoint(5, 6));
    EXPECT_EQ(first->size(), QSize(340, 210));
    EXPECT_EQ(second->pos(), v.ViewOrigin() + QPoint(30, 40));
    EXPECT_EQ(second->size(), QSize(320, 200));

    RunDocumentJs(v.world, "doc.CloseTimeCoursePlot('first');");
    EXPECT_EQ(v.Names(), (std::vector<std::string>{"second"}));
    RunDocumentJs(v.world, "doc.ShowTimeCourseOfVoxel(7, 6, 5, 'third'); doc.CloseAllTimeCoursePlots();");
    EXPECT_TRUE(v.Names().empty());
}

TEST_F(DlmtBus, OutsideClientsOpenMoveAndCloseTimeCourseWindowsByName)
{
    DlmtVolume v;
    ASSERT_NE(v.doc, nullptr);
    PublishFirstDocument();
    MessageRecorder messages;
    ClientResult r = Call(QStringLiteral("ShowTimeCourseOfVoxelEx"),
                          {"7", "6", "5", "'plot'", "1", "30", "40", "320", "200", "1", "0"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = Call(QStringLiteral("ShowTimeCourseOfVoxel"), {"7", "8", "5", "'other'"});  // replaces the newest's curve
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(v.Names(), (std::vector<std::string>{"plot"}));
    EXPECT_EQ(v.Named("plot")->m_Plot.courses.at(0), DlmtCourse(212));
    r = Call(QStringLiteral("ShowTimeCourseOfVoxelEx"), {"7", "6", "5", "'more'", "1", "0", "0", "330", "190", "1", "0"});
    ASSERT_EQ(v.Names(), (std::vector<std::string>{"plot", "more"}));

    r = Call(QStringLiteral("MoveTimeCoursePlot"), {"'plot'", "15", "25", "350", "220"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(v.Named("plot")->pos(), v.FrameOrigin() + QPoint(15, 25));
    EXPECT_EQ(v.Named("plot")->size(), QSize(350, 220));
    EXPECT_EQ(v.Named("more")->pos(), v.ViewOrigin());

    r = Call(QStringLiteral("LinkAMRFile"), {"'" + QString::fromStdString(v.world.folder) + "missing.amr'"});
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("com.sulcanet.Gyrolux.Error.Failed"))) << r.err.toStdString();
    EXPECT_EQ(messages.LastText(), "ERROR: Can not find referenced .AMR file");
    r = Call(QStringLiteral("CloseTimeCoursePlot"), {"'Plot'"});  // names are case-sensitive
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(v.Names().size(), 2u);

    r = Call(QStringLiteral("CloseTimeCoursePlot"), {"'plot'"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(v.Names(), (std::vector<std::string>{"more"}));
    r = Call(QStringLiteral("CloseAllTimeCoursePlots"));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(v.Names().empty());
}

// Time-course and averaging windows that a script places keep to the screens:
// a size beyond them becomes their size, an offset that puts the corner off
// them brings it onto their edge. The first row is fatal, so that the
// unbounded sizes after it are only asked for once the windows keep to the
// screens.
TEST(DocumentLayoutMembersTest, PlacedTimeCourseAndAveragingWindowsKeepToTheScreens)
{
    DlmtVolume v;
    ASSERT_NE(v.doc, nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableVirtualGeometry();
    ASSERT_FALSE(area.isEmpty());
    scripttest::WriteText(v.world.folder + "events.avg", "NrOfTimePoints: 3\nNrOfTriggerPoints: 2\n1\n4\n");
    const std::string big = std::to_string(area.width() + 3000) + ", " + std::to_string(area.height() + 2000);
    RunDocumentJs(v.world, "doc.ShowTimeCourseOfVoxelEx(7, 6, 5, 'tc', 1, 0, 0, " + big + ", 1, 0);");
    CROITimeCourseDlg* tc = v.Named("tc");
    ASSERT_NE(tc, nullptr);
    ASSERT_EQ(tc->size(), area.size());
    const auto plot = [&]() -> QWidget* { return tc->AveragingWindow(); };
    struct Case {
        std::string call;
        std::function<QWidget*()> window;
        QPoint pos;  // (-1, -1): not looked at
        QSize size;
    };
    const auto timeCourse = [&]() -> QWidget* { return v.Named("tc"); };
    const Case cases[] = {
        {"doc.MoveTimeCoursePlot('tc', 0, 0, 16777215, 16777215);", timeCourse, {-1, -1}, area.size()},
        {"doc.MoveTimeCoursePlot('tc', 2147483647, -2147483648, 400, 300);", timeCourse,
         QPoint(area.right(), area.top()), QSize(400, 300)},
        {"doc.ShowTimeCourseOfVoxelEx(7, 6, 5, 'tc2', 1, -2147483648, 2147483647, 2147483647, 300, 1, 0);",
         [&]() -> QWidget* { return v.Named("tc2"); }, QPoint(area.left(), area.bottom()), QSize(area.width(), 300)},
        {"doc.MoveTimeCoursePlot('tc', 20, 30, 400, 300);", timeCourse, {-1, -1}, QSize(400, 300)},
        {"doc.ShowEventRelatedAverageEx('tc', 'events.avg', 0, 0, 16777215, 16777215);", plot, {-1, -1},
         area.size()},
        {"doc.MoveEventRelatedAveragePlot('tc', 2147483647, 2147483647, 400, 300);", plot,
         QPoint(area.right(), area.bottom()), QSize(400, 300)},
        {"doc.MoveEventRelatedAveragePlot('tc', -2147483648, 0, 2147483647, 2147483647);", plot, {-1, -1},
         area.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        RunDocumentJs(v.world, c.call);
        QWidget* w = c.window();
        ASSERT_NE(w, nullptr);
        if (c.pos != QPoint(-1, -1)) {
            EXPECT_EQ(w->pos(), c.pos);
        }
        EXPECT_EQ(w->size(), c.size);
        EXPECT_TRUE(area.contains(w->pos())) << w->pos().x() << ", " << w->pos().y();
    }
}

// A layout the 2D view cannot show is refused with the layout asked for and
// the range, and the layout stays; what the dialog allows is taken, values
// below 1 count as 1, and the program answers the next call at once.
TEST_F(DlmtBus, ALayoutBeyondWhatTheViewShowsIsRefusedWithItsRange)
{
    vtctest::RunFixture run("gy_layout_range");  // 8 slices of 16 x 16, 4 volumes
    AutomationWorld world;
    CGyroluxDoc* doc = world.Open((run.dir / "run.fmr").string());
    ASSERT_NE(doc, nullptr);
    PublishFirstDocument();
    struct Case {
        const char* rows;
        const char* columns;
        int layout;        // rows x 1000 + columns afterwards
        const char* says;  // a part of the error; nullptr: taken
    };
    const Case cases[] = {
        {"2", "3", 2003, nullptr},
        {"0", "-3", 1001, nullptr},
        {"64", "64", 64064, nullptr},  // 4096 tiles of 16 x 16: 1024 x 1024 pixels
        {"20000", "20000", 64064, "20000 x 20000 (rows x columns) are 400000000 tiles; a layout has 1 to 4096"},
        {"2147483647", "2147483647", 64064,
         "2147483647 x 2147483647 (rows x columns) are 4611686014132420609 tiles; a layout has 1 to 4096"},
        {"1", "4097", 64064, "1 x 4097 (rows x columns) are 4097 tiles; a layout has 1 to 4096"},
        {"1", "4096", 64064, "1 x 4096 (rows x columns) tiles of 16 x 16 pixels are 65536 x 16 pixels, more than the 2D view can show"},
    };
    MessageRecorder messages;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rows) + " x " + c.columns);
        // ("--": gdbus takes no options after it, so "-3" is a value.)
        ClientResult r = Call(QStringLiteral("SetLayoutRowsCols"),
                              {QStringLiteral("--"), QString::fromLatin1(c.rows), QString::fromLatin1(c.columns)});
        if (c.says) {
            EXPECT_NE(r.code, 0);
            EXPECT_TRUE(r.err.contains(QStringLiteral("com.sulcanet.Gyrolux.Error.InvalidArg"))) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.says))) << r.err.toStdString();
        } else {
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
        }
        EXPECT_EQ(doc->m_nLayoutRows * 1000 + doc->m_nLayoutColumns, c.layout);
        r = m_bus.Call(kDlmtDoc, QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                       {kDlmtIDoc, QStringLiteral("NrOfSlices")});
        EXPECT_EQ(r.out.trimmed(), QStringLiteral("(<8>,)")) << r.err.toStdString();
    }
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
}

namespace {

// The surface window of the document with a sphere, drawn on the display.
COpenGLView* DlmtSurfaceWithSphere(DlmtVolume& v)
{
    v.world.AddSurfaceWindows();
    RunDocumentJs(v.world, "doc.SwitchToSurfaceModule(); doc.CreateSphereMesh();");
    COpenGLView* view = SurfaceViewOf(*v.doc);
    if (!view) {
        ADD_FAILURE() << "no surface window";
        return nullptr;
    }
    if (!gytest::WaitForExposed(view->window())) {
        ADD_FAILURE() << "surface window not exposed, visible " << view->isVisible();
        return nullptr;
    }
    if (!gytest::WaitFor([view] { return view->context() && view->context()->isValid(); }))
        return nullptr;
    view->Redraw();
    return view;
}

// ffprobe's frame count of the movie ("" when it reports something else).
std::string DlmtProbeFrames(const std::string& path)
{
    const std::string probe = gytest::ProbeMovie(path);
    if (probe.rfind("codec_name=rawvideo\n", 0) != 0)
        return "ffprobe: " + probe;
    const std::size_t at = probe.find("nb_read_frames=");
    return at == std::string::npos ? probe : probe.substr(at, probe.find('\n', at) - at);
}

class DocumentLayoutMembersOnDisplay : public DlmtBus {};

} // namespace

TEST_F(DocumentLayoutMembersOnDisplay, ScriptAndBusClientRecordSurfaceMovies)
{
    if (!gytest::HaveFfmpegTools())
        GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
    DlmtVolume v;
    ASSERT_NE(v.doc, nullptr);
    COpenGLView* view = DlmtSurfaceWithSphere(v);
    ASSERT_NE(view, nullptr) << "no OpenGL context on the display";

    // A script: twelve turned pictures between Begin and End; a second Begin
    // goes on into the first file.
    const std::string scripted = v.world.folder + "scripted.avi";
    RunDocumentJs(v.world, "doc.BeginRecordingSurfaceWindowMovie('" + scripted + "');\n"
                       "doc.BeginRecordingSurfaceWindowMovie('" + v.world.folder + "second.avi');\n"
                       "for (var i = 0; i < 12; ++i) { doc.SetViewpointAngles(0, 15 * i, 0); doc.RefreshSurfaceWindow(); }\n"
                       "doc.EndRecordingSurfaceWindowMovie();\n");
    EXPECT_EQ(view->m_bRecordMovie, 0);
    EXPECT_FALSE(std::filesystem::exists(v.world.folder + "second.avi"));
    EXPECT_EQ(DlmtProbeFrames(scripted), "nb_read_frames=12");

    // The same calls by gdbus.
    PublishFirstDocument();
    const std::string called = v.world.folder + "called.avi";
    ClientResult r = Call(QStringLiteral("BeginRecordingSurfaceWindowMovie"), {"'" + QString::fromStdString(called) + "'"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    for (int i = 0; i < 6; ++i) {
        Call(QStringLiteral("SetViewpointAngles"), {"0", QString::number(30 * i), "0"});
        r = Call(QStringLiteral("RefreshSurfaceWindow"));
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    r = Call(QStringLiteral("EndRecordingSurfaceWindowMovie"));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const std::string frames = DlmtProbeFrames(called);
    // Six drawings at least (the display may draw the window once more on its own).
    ASSERT_EQ(frames.rfind("nb_read_frames=", 0), 0u) << frames;
    EXPECT_GE(std::stoi(frames.substr(15)), 6);
}
