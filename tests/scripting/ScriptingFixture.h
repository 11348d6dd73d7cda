#pragma once
// Helpers of the scripting tests: small volumes written by code, a program
// world for the automation objects (a main window with an MDI area, the
// document manager and template 127 with its 2D view), script files run
// through the host, and a private session bus (its own dbus-daemon) with the
// bus clients gdbus and dbus-send run against it.

#include "app/DocManagerEx.h"
#include "app/DocTemplate.h"
#include "common/FileBytes.h"
#include "document/DocumentHooks.h"
#include "document/GyroluxDoc.h"
#include "document/formats/VmrFile.h"
#include "resources/CommandIds.h"
#include "scripting/ScriptingRegistration.h"
#include "scripting/automation/AutomationBus.h"
#include "scripting/automation/AutomationObjects.h"
#include "scripting/host/ActiveScriptEngine.h"
#include "platform/MessageBox.h"
#include "surface/window/SurfaceModule.h"
#include "view2d/GyroluxView.h"

#include "common/PrivateBus.h"
#include "common/QtWait.h"

#include <QCloseEvent>
#include <QDBusConnection>
#include <QDir>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>

namespace scripttest {

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return gytest::StreamBytes(in);
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A first-layout volume of n^3 voxels (value (x + y + z) mod 200) as path.
inline void WriteVolume(const std::string& path, int n = 8)
{
    std::vector<unsigned char> voxels(static_cast<std::size_t>(n) * n * n);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                voxels[(static_cast<std::size_t>(z) * n + y) * n + x] = static_cast<unsigned char>((x + y + z) % 200);
    std::string bytes, message;
    const std::uint32_t header[17] = {};
    ASSERT_TRUE(FormatVmr(voxels.data(), nullptr, n, n, n, 1, 0, 1, header, bytes, message)) << message;
    WriteText(path, bytes);
}

// A first-layout volume of n^3 voxels: a ball of 200 in a background of 30.
inline void WriteBallVolume(const std::string& path, int n, float radius)
{
    std::vector<unsigned char> voxels(static_cast<std::size_t>(n) * n * n, 30);
    const float c = (n - 1) * 0.5f;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if (std::hypot(x - c, y - c, z - c) <= radius)
                    voxels[(static_cast<std::size_t>(z) * n + y) * n + x] = 200;
    std::string bytes, message;
    const std::uint32_t header[17] = {};
    ASSERT_TRUE(FormatVmr(voxels.data(), nullptr, n, n, n, 1, 0, 1, header, bytes, message)) << message;
    WriteText(path, bytes);
}

// A main window whose close the test allows or refuses (a refused close
// stands for a cancelled save prompt).
class TestMainWindow : public QMainWindow {
public:
    bool allowClose = true;
    int closeAttempts = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closeAttempts;
        if (allowClose)
            event->accept();
        else
            event->ignore();
    }
};

// The program as far as the automation objects see it.
class AutomationWorld {
public:
    AutomationWorld()
    {
        RegisterDocument();
        RegisterScripting();
        window = new TestMainWindow;
        area = new QMdiArea;
        window->setCentralWidget(area);
        window->resize(900, 700);
        window->show();
        manager = std::make_unique<CDocManagerEx>();
        QMdiArea* mdi = area;
        auto* t = new CMultiDocTemplate(
            127, "Gyrolux\nGyrolux\nGyrolux\nGyrolux Files (*.bmp)\n.bmp\nGyrolux.Document\nGyrolux Document",
            [](CDocument* doc) -> QWidget* {
                auto* view = new CGyroluxView;
                view->SetDocument(AsGyroluxDoc(doc));
                return view;
            },
            [mdi](CDocument*, QWidget* view, CMultiDocTemplate*) -> QWidget* {
                auto* frame = new QMdiSubWindow;
                frame->setWidget(view);
                frame->setAttribute(Qt::WA_DeleteOnClose);
                mdi->addSubWindow(frame);
                frame->show();
                mdi->setActiveSubWindow(frame);
                return frame;
            });
        manager->AddDocTemplate(t);
        TestMainWindow* w = window;
        g_hookAutomationMainWindow.Set([w]() -> QMainWindow* { return w; });
        folder = dir.path().toStdString() + "/";
    }
    ~AutomationWorld()
    {
        g_hookAutomationMainWindow.Reset();
        manager->CloseAllDocuments(true);
        manager.reset();
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    AutomationWorld(const AutomationWorld&) = delete;
    AutomationWorld& operator=(const AutomationWorld&) = delete;

    // Writes a volume into the world's folder and returns its path.
    std::string Volume(const std::string& name, int n = 8) const
    {
        const std::string path = folder + name;
        WriteVolume(path, n);
        return path;
    }
    CGyroluxDoc* Open(const std::string& path) { return AsGyroluxDoc(manager->OpenDocumentFile(path)); }

    // The surface window template (130): its frames go into the MDI area.
    void AddSurfaceWindows()
    {
        QMdiArea* mdi = area;
        manager->AddDocTemplate(new CMultiDocTemplate(
            IDR_OPENGLTYPE, "OpenGL\nGyrolux\n\n\n\n\n", CreateSurfaceView,
            [mdi](CDocument*, QWidget* view, CMultiDocTemplate*) -> QWidget* {
                auto* frame = new QMdiSubWindow;
                frame->setAttribute(Qt::WA_DeleteOnClose);
                frame->setWidget(view);
                mdi->addSubWindow(frame);
                return frame;
            }));
    }

    QTemporaryDir dir;
    std::string folder;
    TestMainWindow* window = nullptr;
    QMdiArea* area = nullptr;
    std::unique_ptr<CDocManagerEx> manager;
};

// Writes a script file of that name into the world's folder, runs it with the
// program's host and returns what it wrote to out.txt there (the file is
// removed first). The number of message boxes shown is checked.
inline std::string RunScriptText(const AutomationWorld& world, const std::string& name, const std::string& text,
                                 std::size_t expectedBoxes = 0)
{
    const std::string out = world.folder + "out.txt";
    const std::string script = world.folder + name;
    WriteText(script, text);
    std::filesystem::remove(out);
    MessageRecorder rec;
    RunScriptLaunchedByProgram(script);
    std::string shown;
    for (const MessageRecorder::Entry& e : rec.Entries())
        shown += e.text + "\n---\n";
    EXPECT_EQ(rec.Count(), expectedBoxes) << shown;
    return ReadText(out);
}

// Runs the script's lines with `app` (a new application object), `doc` (the
// document opened last), an "out" stream and `number(f)` (the number of the
// error f raises, or 'none'); returns what the script wrote. The script must
// show expectedBoxes message boxes.
inline std::string RunDocumentJs(const AutomationWorld& world, const std::string& body, std::size_t expectedBoxes = 0)
{
    return RunScriptText(world, "doc.js",
                         "var fso = new ActiveXObject('Scripting.FileSystemObject');\n"
                         "var out = fso.CreateTextFile('" + world.folder + "out.txt', true);\n"
                         "var app = new ActiveXObject('Gyrolux.1');\n"
                         "var doc = app.Documents.Item(app.Documents.Count);\n"
                         "function number(f) { try { f(); return 'none'; } catch (e) { return e.number; } }\n" +
                             body + "\nout.Close();\n",
                         expectedBoxes);
}

// The private session bus of the tests (tests/common/PrivateBus.h).
using gytest::ClientResult;
using gytest::PrivateBus;

// The program's bus objects served by this process on a private bus under the
// connection name given; outside clients (gdbus) reach them through bus.
class PrivateBusServer {
public:
    explicit PrivateBusServer(const QString& connectionName) : m_strName(connectionName)
    {
        if (bus.Address().isEmpty()) {
            error = "dbus-daemon did not start";
            return;
        }
        connection = QDBusConnection::connectToBus(bus.Address(), m_strName);
        QString why;
        if (!connection.isConnected())
            error = "no connection to the private bus";
        else if (!server.Start(connection, true, &why))
            error = why.toStdString();
    }
    ~PrivateBusServer()
    {
        server.Stop();
        QDBusConnection::disconnectFromBus(m_strName);
    }
    PrivateBusServer(const PrivateBusServer&) = delete;
    PrivateBusServer& operator=(const PrivateBusServer&) = delete;

    PrivateBus bus;
    QDBusConnection connection{QString()};
    CAutomationBusServer server;
    std::string error; // empty when the objects are offered

private:
    QString m_strName;
};

} // namespace scripttest
