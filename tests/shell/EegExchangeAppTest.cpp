// The whole road of a dipole model handed over by the source analysis
// program: a volume open in the running program, its surface window with one
// mesh, and an outside gdbus call of the application's DipoleModelReady
// method (command 3000). Without a fitted frame the window says so; with the
// fitted surface points loaded the dipoles of CURR_SA.FSA are read from the
// exchange folder and drawn as glyphs on the mesh.
#include "ShellTestApp.h"
#include "common/PrivateBus.h"
#include "common/QtWait.h"
#include "view2d/VolumeFixture.h"

#include "app/core/Settings.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/QtProfile.h"
#include "shell/MainFrame.h"
#include "surface/eeg/EegCommands.h"
#include "surface/window/OpenGLView.h"
#include "surface/window/SurfaceModule.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// An outside client calling the method on the test's own bus, while this
// program's event loop runs.
int EegCallDipoleModelReady(const gytest::PrivateBus& bus)
{
    return bus.Call(QStringLiteral("/com/sulcanet/Gyrolux/Application"),
                    QStringLiteral("com.sulcanet.Gyrolux.DipoleExchange.DipoleModelReady"))
        .code;
}

// Pixels of the window's frame that are clearly green (a dipole's colour).
int EegGreenPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.green() > 120 && c.red() < 60 && c.blue() < 60;
        }
    return n;
}

}  // namespace

TEST(EegExchangeAppOnDisplay, DipoleModelFromTheBusIsDrawnOnTheMesh)
{
    ResetSettingsToDefaults();
    QTemporaryDir dir;
    const std::string volume =
        viewtest::WriteVolumeFile(dir, "head.vmr", 128, 128, 128, [](int, int, int) { return 60; });
    // A session bus of the test's own: the name the program takes there is
    // taken by no other test running beside it.
    gytest::PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
    TestApp app;
    ASSERT_TRUE(app.InitInstance({}));
    GetAppProfile().WriteProfileString(kSettingsSection, "BESAExchangeFolder", dir.path().toStdString());
    CGyroluxDoc* doc = app.OpenDocumentFile(volume);
    ASSERT_NE(doc, nullptr);
    COpenGLView* view = SwitchToSurfaceModule(*doc);
    ASSERT_NE(view, nullptr);
    {
        MessageRecorder quiet;
        ASSERT_TRUE(view->CreateSphereMesh(0, "5120", 40.0f, 0));
    }
    GetMainFrame()->show();
    ASSERT_TRUE(gytest::WaitForExposed(GetMainFrame()));
    ASSERT_TRUE(gytest::WaitFor([view] { return view->isVisible() && view->context() != nullptr; }));
    {
        std::ofstream(dir.filePath("CURR_SA.FSA").toStdString())
            << "FSA_1.10\ntype x-loc y-loc z-loc x-ori y-ori z-ori color stat size\n" << std::string(99, '=') << "\n"
            << "SngDip   0.0  45.0   0.0   0.0 0.0 1.0   65280   2  6.00\n"
            << "SngDip  45.0   0.0   0.0   1.0 0.0 0.0     255   0  5.00\n";
    }

    // No fitted frame yet: the window's message.
    {
        MessageRecorder messages;
        EXPECT_EQ(EegCallDipoleModelReady(bus), 0);
        ASSERT_TRUE(gytest::WaitFor([&] { return messages.Count() > 0; }));
        EXPECT_TRUE(messages.Has("Gyrolux was called from BESA!\n\nPlease load .sfh file with fitted surface points"))
            << messages.LastText();
        EXPECT_EQ(view->m_nDipoles, 0);
    }

    // Fitted surface points, then the call: the model is read and drawn.
    const std::string sfh = dir.filePath("head.sfh").toStdString();
    std::ofstream(sfh) << "SFH 1\nCz 0 0 0 1 255 255 255\n#\n0 0 0 0 0 0 1 1 1\n";
    ASSERT_TRUE(LoadSurfacePointsFile(*view, sfh, 1));
    ASSERT_EQ(view->m_bMEGFrameValid, 1);
    // The caller is another program, whose window has the input focus when
    // it calls: this program's windows are all inactive then, and the model
    // still goes to the surface window the user left current.
    QProcess caller;
    caller.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GY_EEG_OTHER_PROGRAM"), QStringLiteral("1"));
    caller.setProcessEnvironment(env);
    caller.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_also_run_disabled_tests"),
                  QStringLiteral("--gtest_filter=EegExchangeOtherProgram.DISABLED_TakesTheFocus")});
    ASSERT_TRUE(caller.waitForStarted(10000));
    QByteArray said;
    ASSERT_TRUE(gytest::WaitFor(
        [&] {
            said += caller.readAllStandardOutput();
            return said.contains("active") && QGuiApplication::applicationState() != Qt::ApplicationActive;
        },
        30000))
        << said.toStdString();
    EXPECT_EQ(EegCallDipoleModelReady(bus), 0);
    ASSERT_TRUE(gytest::WaitFor([&] { return view->m_nDipoles == 2; }));
    EXPECT_EQ(view->m_Dipoles[0].green, 255);
    view->Redraw();
    const QImage frame = view->grabFramebuffer();
    frame.save(dir.filePath("exchange.png"));
    if (const char* keep = std::getenv("GY_KEEP_SCREENSHOT"))
        frame.save(QString::fromLocal8Bit(keep));
    EXPECT_GT(EegGreenPixels(frame), 50);
    caller.kill();
    caller.waitForFinished(10000);
    app.ExitInstance();
}

// The calling program of the test above, in a process of its own: a window
// that takes the input focus and keeps it until the test ends the process.
TEST(EegExchangeOtherProgram, DISABLED_TakesTheFocus)
{
    if (!qEnvironmentVariableIsSet("GY_EEG_OTHER_PROGRAM"))
        GTEST_SKIP() << "run by EegExchangeAppOnDisplay only";
    QWidget window;
    window.setWindowTitle(QStringLiteral("the source analysis program"));
    window.resize(320, 200);
    window.show();
    const bool active = gytest::WaitFor(
        [&] {
            window.activateWindow();
            return QApplication::activeWindow() == &window;
        },
        20000);
    ASSERT_TRUE(active);
    std::printf("active\n");
    std::fflush(stdout);
    gytest::WaitFor([] { return false; }, 60000);
}
