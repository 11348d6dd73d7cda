// The automation objects on a bus of the test's own, called by gdbus and
// dbus-send as outside clients: the introspection, methods with their results
// and named errors, properties, object paths of documents, wrong arguments,
// the refusal while a task runs or the user-interface thread works, and Exit.
#include "ScriptingFixture.h"

#include "app/ComputingDlg.h"
#include "app/ComputingTask.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "scripting/automation/AutomationBus.h"
#include "scripting/automation/AutomationBusGate.h"
#include "scripting/automation/AutomationGuard.h"
#include "resources/CommandIds.h"
#include "view2d/input/DipoleProgram.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMessageBox>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <thread>

namespace {

using scripttest::AutomationWorld;
using scripttest::ClientResult;
using scripttest::PrivateBus;

const QString kApp = QStringLiteral("/com/sulcanet/Gyrolux/Application");
const QString kDocs = QStringLiteral("/com/sulcanet/Gyrolux/Documents");
const QString kIApp = QStringLiteral("com.sulcanet.Gyrolux.IApplication");
const QString kIColl = QStringLiteral("com.sulcanet.Gyrolux.ICollection");

// A server of this process on the private bus.
class BusServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_bus.Address().isEmpty()) << "dbus-daemon did not start";
        m_connection = QDBusConnection::connectToBus(m_bus.Address(), QStringLiteral("gytest-automation"));
        ASSERT_TRUE(m_connection.isConnected());
        QString error;
        ASSERT_TRUE(m_server.Start(m_connection, true, &error)) << error.toStdString();
    }
    void TearDown() override
    {
        m_server.Stop();
        QDBusConnection::disconnectFromBus(QStringLiteral("gytest-automation"));
    }
    ClientResult Call(const QString& path, const QString& method, const QStringList& args = {})
    {
        return m_bus.Call(path, method, args);
    }
    ClientResult Property(const QString& path, const QString& iface, const QString& name)
    {
        return m_bus.Run(QStringLiteral("dbus-send"),
                         {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                          QStringLiteral("--dest=com.sulcanet.Gyrolux"), path,
                          QStringLiteral("org.freedesktop.DBus.Properties.Get"), QStringLiteral("string:") + iface,
                          QStringLiteral("string:") + name});
    }

    // dbus-send's arguments for a call without arguments (dbus-send makes no
    // introspection call first, as gdbus does).
    static QStringList SendArguments(const QString& path, const QString& method)
    {
        return {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=com.sulcanet.Gyrolux"), path, method};
    }

    PrivateBus m_bus;
    QDBusConnection m_connection{QString()};
    CAutomationBusServer m_server;
};

} // namespace

TEST_F(BusServerTest, IntrospectionListsTheTablesMembers)
{
    const ClientResult app = m_bus.Run(QStringLiteral("gdbus"),
                                       {QStringLiteral("introspect"), QStringLiteral("--session"),
                                        QStringLiteral("--dest"), QStringLiteral("com.sulcanet.Gyrolux"),
                                        QStringLiteral("--object-path"), kApp});
    ASSERT_EQ(app.code, 0) << app.err.toStdString();
    std::set<std::string> listed;
    const QRegularExpression member(QStringLiteral("^\\s+(?:readonly \\S+ )?(\\w+)(?:\\(| = |;)"),
                                    QRegularExpression::MultilineOption);
    const QString body = app.out.section(QStringLiteral("interface ") + kIApp, 1);
    for (auto it = member.globalMatch(body); it.hasNext();)
        listed.insert(it.next().captured(1).toStdString());
    for (const AutomationMember& m : AutomationMembers(AutomationInterface::Application))
        EXPECT_TRUE(listed.count(m.name)) << m.name << "\n" << app.out.toStdString();
    EXPECT_TRUE(app.out.contains(QStringLiteral("OpenDocument(in  s path,")));
    EXPECT_TRUE(app.out.contains(QStringLiteral("readonly o Documents")));

    const ClientResult root = m_bus.Run(QStringLiteral("gdbus"),
                                        {QStringLiteral("introspect"), QStringLiteral("--session"),
                                         QStringLiteral("--dest"), QStringLiteral("com.sulcanet.Gyrolux"),
                                         QStringLiteral("--object-path"), QStringLiteral("/com/sulcanet/Gyrolux")});
    EXPECT_TRUE(root.out.contains(QStringLiteral("node Application")));
    EXPECT_TRUE(root.out.contains(QStringLiteral("node Documents")));
}

TEST_F(BusServerTest, OutsideClientsOpenCountIndexAndGetNamedErrors)
{
    AutomationWorld world;
    const std::string path = world.Volume("head.vmr");

    ClientResult r = Call(kApp, kIApp + QStringLiteral(".OpenDocument"), {QStringLiteral("'") + QString::fromStdString(path) + "'"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("(objectpath '/com/sulcanet/Gyrolux/Documents/1',)"));

    r = Property(kDocs, kIColl, QStringLiteral("Count"));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("variant       int32 1"))) << r.out.toStdString();

    r = Call(kDocs, kIColl + QStringLiteral(".Item"), {QStringLiteral("0")});
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("com.sulcanet.Gyrolux.Error.InvalidArg"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Item: index 0 is not between 1 and 1.")));

    // The same document has the same path, from Item, ActiveDocument and _NewEnum.
    r = Call(kDocs, kIColl + QStringLiteral(".Item"), {QStringLiteral("1")});
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("(objectpath '/com/sulcanet/Gyrolux/Documents/1',)"));
    r = Property(kApp, kIApp, QStringLiteral("ActiveDocument"));
    EXPECT_TRUE(r.out.contains(QStringLiteral("object path \"/com/sulcanet/Gyrolux/Documents/1\"")));
    r = Property(kDocs, kIColl, QStringLiteral("_NewEnum"));
    EXPECT_TRUE(r.out.contains(QStringLiteral("object path \"/com/sulcanet/Gyrolux/Documents/1\"")));
    r = Property(kApp, kIApp, QStringLiteral("Documents"));
    EXPECT_TRUE(r.out.contains(QStringLiteral("object path \"/com/sulcanet/Gyrolux/Documents\"")));

    // Wrong arguments: named errors, nothing changed.
    r = m_bus.Run(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                                 QStringLiteral("--dest=com.sulcanet.Gyrolux"), kDocs,
                                                 kIColl + QStringLiteral(".Item"), QStringLiteral("string:1")});
    EXPECT_TRUE(r.err.contains(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("argument 1 (nIndex) must be an int32 (i), got s")));
    r = m_bus.Run(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                                 QStringLiteral("--dest=com.sulcanet.Gyrolux"), kApp,
                                                 kIApp + QStringLiteral(".Sleep")});
    EXPECT_TRUE(r.err.contains(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")));
    r = m_bus.Run(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                                 QStringLiteral("--dest=com.sulcanet.Gyrolux"), kApp,
                                                 kIApp + QStringLiteral(".Launch")});
    EXPECT_TRUE(r.err.contains(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")));
    {
        MessageRecorder rec;
        r = Call(kApp, kIApp + QStringLiteral(".OpenDocument"), {QStringLiteral("'/no/such.vmr'")});
        EXPECT_TRUE(r.err.contains(QStringLiteral("com.sulcanet.Gyrolux.Error.InvalidArg")));
    }
    {
        // A creation that fails leaves no document, and the client learns
        // why: an error naming the creation's reason (a bus client has no
        // null object; the root path said nothing).
        // (In a folder of its own: the creation lists the folder's files
        // beside them before it finds the first one missing.)
        MessageRecorder rec;
        QTemporaryDir sources;
        r = Call(kApp, kIApp + QStringLiteral(".CreateProjectVMR"),
                 {QStringLiteral("DICOM"), QStringLiteral("'%1'").arg(sources.filePath(QStringLiteral("x.dcm"))),
                  QStringLiteral("1"), QStringLiteral("0"),
                  QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("1")});
        EXPECT_EQ(r.out.trimmed(), QString()) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("com.sulcanet.Gyrolux.Error.Failed: CreateProjectVMR: no project "
                                                  "was created. ERROR: Could not find files in current directory!")))
            << r.err.toStdString();
        EXPECT_GE(rec.Count(), 1u);
    }
    EXPECT_EQ(world.manager->GetOpenDocumentCount(), 1);

    // A closed document's path answers Unexpected.
    world.manager->CloseAllDocuments(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    r = m_bus.Run(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                                 QStringLiteral("--dest=com.sulcanet.Gyrolux"),
                                                 QStringLiteral("/com/sulcanet/Gyrolux/Documents/1"),
                                                 QStringLiteral("org.freedesktop.DBus.Properties.GetAll"),
                                                 QStringLiteral("string:com.sulcanet.Gyrolux.IDocument")});
    EXPECT_TRUE(r.err.contains(QStringLiteral("com.sulcanet.Gyrolux.Error.Unexpected"))) << r.err.toStdString();
    r = Property(kApp, kIApp, QStringLiteral("ActiveDocument"));
    EXPECT_TRUE(r.err.contains(QStringLiteral("com.sulcanet.Gyrolux.Error.Unexpected")));
}

// A document's path is numbered when a call first hands it out, not by its
// place among the open documents: a client asks Item or OpenDocument for it.
TEST_F(BusServerTest, DocumentPathsAreNumberedWhenFirstHandedOut)
{
    AutomationWorld world;
    ASSERT_NE(world.Open(world.Volume("a.vmr")), nullptr);
    ASSERT_NE(world.Open(world.Volume("b.vmr")), nullptr);
    const QString first = kDocs + QStringLiteral("/1");
    // Nothing handed out yet: no document path.
    ClientResult r = Property(first, QStringLiteral("com.sulcanet.Gyrolux.IDocument"), QStringLiteral("PathName"));
    EXPECT_NE(r.code, 0);
    struct Step {
        const char* index;
        const char* path;
    };
    const Step steps[] = {{"2", "/1"}, {"1", "/2"}, {"2", "/1"}, {"1", "/2"}};
    for (const Step& s : steps) {
        r = Call(kDocs, kIColl + QStringLiteral(".Item"), {QString::fromLatin1(s.index)});
        EXPECT_EQ(r.out.trimmed(), QStringLiteral("(objectpath '") + kDocs + QString::fromLatin1(s.path) + "',)")
            << s.index << r.err.toStdString();
    }
    r = Property(first, QStringLiteral("com.sulcanet.Gyrolux.IDocument"), QStringLiteral("PathName"));
    EXPECT_TRUE(r.out.contains(QStringLiteral("b.vmr"))) << r.out.toStdString() << r.err.toStdString();
}

TEST_F(BusServerTest, CallsAreRefusedAsBusyWhileATaskRuns)
{
    AutomationWorld world;
    const bool showed = CComputingDlg::ShowsWindow();
    CComputingDlg::SetShowWindow(true);
    std::atomic<bool> clientDone{false};
    ClientResult during;
    ASSERT_TRUE(SetComputingTaskRoutine(QStringLiteral("CreateVTC"), [&clientDone](CDocument*, const QString&) {
        // The task lasts until the client has had its answer.
        for (int i = 0; i < 3000 && !clientDone; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }));
    QTimer::singleShot(0, [&] {
        during = Property(kDocs, kIColl, QStringLiteral("Count"));
        clientDone = true;
    });
    g_ComputingTask = QStringLiteral("CreateVTC");
    CComputingDlg dlg(world.window);
    dlg.m_strCaption = QStringLiteral("Computing...");
    dlg.DoModal();
    SetComputingTaskRoutine(QStringLiteral("CreateVTC"), {});
    CComputingDlg::SetShowWindow(showed);
    EXPECT_TRUE(clientDone);
    EXPECT_TRUE(during.err.contains(QStringLiteral("com.sulcanet.Gyrolux.Error.Busy"))) << during.err.toStdString();
    // Afterwards the same call is answered.
    const ClientResult after = Property(kDocs, kIColl, QStringLiteral("Count"));
    EXPECT_TRUE(after.out.contains(QStringLiteral("int32 0"))) << after.err.toStdString();
}

TEST_F(BusServerTest, CallsAreRefusedAtOnceWhileTheUserInterfaceThreadWorks)
{
    // Why: an operation of the user-interface thread (a fit, a script, anything behind the wait cursor) processes
    // no events, so a call used to wait until it ended, past the bus's timeout for a long one. Each case keeps
    // the thread from its events until the client has its answer, which must be Busy.
    AutomationWorld world;
    struct Case {
        const char* what;
        std::function<gytest::ClientResult(const std::function<gytest::ClientResult()>& call)> during;
    };
    const Case cases[] = {
        {"an operation behind the wait cursor",
         [](const auto& call) {
             GyWaitCursor wait;
             return call();
         }},
        {"a script run by the program",
         [](const auto& call) {
             CScriptRunScope running;
             return call();
         }},
        {"an operation that marks nothing, past the take-up limit",
         [](const auto& call) {
             const int limit = CAutomationBusGate::TakeUpLimit();
             CAutomationBusGate::SetTakeUpLimit(300);
             const gytest::ClientResult r = call();
             CAutomationBusGate::SetTakeUpLimit(limit);
             return r;
         }},
    };
    for (const Case& c : cases) {
        const gytest::ClientResult during = c.during([this] {
            return m_bus.CallWithoutEvents(kApp, kIApp + QStringLiteral(".GetCurrentFolder"));
        });
        EXPECT_TRUE(during.err.contains(QStringLiteral("com.sulcanet.Gyrolux.Error.Busy")))
            << c.what << ": " << during.code << " " << during.err.toStdString();
        // Afterwards the same call is answered.
        const ClientResult after = Call(kApp, kIApp + QStringLiteral(".GetCurrentFolder"));
        EXPECT_EQ(after.code, 0) << c.what << ": " << after.err.toStdString();
    }
}

TEST_F(BusServerTest, ACallMadeWhileAnotherClientsCallIsAnsweredWaitsForIt)
{
    // Why: two clients that each make short calls: a call that arrived while the other client's call ran was
    // refused as busy at once, so either client failed now and then. It waits for that call and is answered
    // after it; a computation that begins meanwhile refuses it at once (the limit is set far beyond the wait).
    // The first call holds the user-interface thread until the gate has handed the second on (or refused it).
    AutomationWorld world;
    struct Case {
        const char* what;
        bool computes;  // a script runs once the second call waits
        bool answered;
    };
    const Case cases[] = {{"the other call ends", false, true}, {"a computation begins", true, false}};
    const int limit = CAutomationBusGate::TakeUpLimit();
    CAutomationBusGate::SetTakeUpLimit(60000);
    for (const Case& c : cases) {
        QProcess second;
        ClientResult refused;
        bool started = false;
        const auto previous = g_hookAutomationMainWindow.Set([&]() -> QMainWindow* {
            if (started)
                return nullptr;
            started = true;
            const int handed = CAutomationBusGate::HandedOverCount();
            if (!m_bus.Start(second, QStringLiteral("dbus-send"), SendArguments(kApp, kIApp + QStringLiteral(".GetCurrentFolder"))))
                return nullptr;
            while (CAutomationBusGate::HandedOverCount() == handed && second.state() != QProcess::NotRunning)
                second.waitForFinished(10);
            if (c.computes) {
                CScriptRunScope script;
                refused = PrivateBus::Finish(second, 20000, false);
            }
            return nullptr;
        });
        const ClientResult first =
            Call(kApp, kIApp + QStringLiteral(".NewMainWindowPosition"), {QStringLiteral("10"), QStringLiteral("20")});
        g_hookAutomationMainWindow.Set(previous);
        EXPECT_EQ(first.code, 0) << c.what << ": " << first.err.toStdString();
        ASSERT_TRUE(started) << c.what;
        const ClientResult r = c.computes ? refused : PrivateBus::Finish(second);
        if (c.answered) {
            EXPECT_EQ(r.code, 0) << c.what << ": " << r.err.toStdString();
        } else {
            EXPECT_TRUE(r.err.contains(QStringLiteral("com.sulcanet.Gyrolux.Error.Busy")))
                << c.what << ": " << r.code << " " << r.err.toStdString();
        }
    }
    CAutomationBusGate::SetTakeUpLimit(limit);
}

TEST_F(BusServerTest, ACallStillWaitingWhenTheObjectsLeaveTheBusIsAnswered)
{
    // Why: a call handed to the user-interface thread that had not taken it up when the objects left the bus (the
    // program ending) was answered by nobody, and its client waited for its own timeout. It is refused as busy.
    QProcess client;
    const int handed = CAutomationBusGate::HandedOverCount();
    ASSERT_TRUE(m_bus.Start(client, QStringLiteral("dbus-send"), SendArguments(kApp, kIApp + QStringLiteral(".GetCurrentFolder"))));
    while (CAutomationBusGate::HandedOverCount() == handed && client.state() != QProcess::NotRunning)
        client.waitForFinished(10);
    m_server.Stop();
    const ClientResult r = PrivateBus::Finish(client, 20000, false);
    EXPECT_TRUE(r.err.contains(QStringLiteral("com.sulcanet.Gyrolux.Error.Busy"))) << r.code << " " << r.err.toStdString();
}

TEST_F(BusServerTest, DipoleExchangeRoutesCommand3000AndAnnouncesSeeds)
{
    // The method is answered at once; the command follows on the route.
    std::vector<int> routed;
    g_hookRouteProgramCommand.Set([&routed](int id) {
        routed.push_back(id);
        return true;
    });
    const QString iface = QStringLiteral("com.sulcanet.Gyrolux.DipoleExchange");
    const ClientResult r = Call(kApp, iface + QStringLiteral(".DipoleModelReady"));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(gytest::WaitFor([&] { return !routed.empty(); }));
    EXPECT_EQ(routed, std::vector<int>{ID_BESA_CALLED});
    const ClientResult wrong = Call(kApp, iface + QStringLiteral(".DipoleModelReady"), {QStringLiteral("1")});
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("InvalidArgs"))) << wrong.err.toStdString();
    g_hookRouteProgramCommand.Reset();

    const ClientResult xml = m_bus.Run(QStringLiteral("gdbus"),
                                       {QStringLiteral("introspect"), QStringLiteral("--session"),
                                        QStringLiteral("--dest"), QStringLiteral("com.sulcanet.Gyrolux"),
                                        QStringLiteral("--object-path"), kApp});
    EXPECT_TRUE(xml.out.contains(QStringLiteral("DipoleModelReady()"))) << xml.out.toStdString();

    // A written seed file goes out as the signal SeedWritten.
    QProcess monitor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.Address());
    monitor.setProcessEnvironment(env);
    monitor.start(QStringLiteral("dbus-monitor"),
                  {QStringLiteral("--session"), QStringLiteral("type='signal',interface='") + iface + "'"});
    ASSERT_TRUE(monitor.waitForStarted());
    QString seen;
    // The monitor reports its own name on the bus once it listens.
    gytest::WaitFor([&] {
        seen += QString::fromUtf8(monitor.readAllStandardOutput());
        return !seen.isEmpty();
    });
    // The monitor may still be setting up its match when it first prints, so
    // the signal is sent again on each look until the monitor shows it. The
    // monitor prints the signal's header and its argument on separate lines,
    // which can reach the pipe apart, so the look waits for the argument.
    const QString seed = QStringLiteral("/tmp/exchange/SEED_SA.FSA");
    EXPECT_TRUE(gytest::WaitFor([&] {
        if (!seen.contains(QStringLiteral("SeedWritten")))
            g_hookSeedFileWritten(seed.toStdString());
        seen += QString::fromUtf8(monitor.readAllStandardOutput());
        return seen.contains(QStringLiteral("SeedWritten")) && seen.contains(QStringLiteral("string \"") + seed + "\"");
    })) << seen.toStdString();
    monitor.kill();
    monitor.waitForFinished();
}

namespace {

// A client of the test's own on the private bus, in this process: it sends
// calls without waiting for their answers, many at once or with a very long
// argument (more than a program's command line takes).
class InProcessClient {
public:
    explicit InProcessClient(const PrivateBus& bus, const QString& name)
        : m_name(name), m_connection(QDBusConnection::connectToBus(bus.Address(), name))
    {
    }
    ~InProcessClient() { QDBusConnection::disconnectFromBus(m_name); }
    bool IsConnected() const { return m_connection.isConnected(); }
    // Sends the call; its answer comes within timeoutMs or as the bus's NoReply error.
    QDBusPendingCall Send(const QString& path, const QString& iface, const QString& method,
                          const QVariantList& args = {}, int timeoutMs = -1)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("com.sulcanet.Gyrolux"), path, iface, method);
        call.setArguments(args);
        return m_connection.asyncCall(call, timeoutMs);
    }

private:
    QString m_name;
    QDBusConnection m_connection;
};

std::set<std::string> FolderNames(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

TEST_F(BusServerTest, AStreamOfDipoleNoticesOpensOneBoxAtATime)
{
    // Why: each DipoleModelReady was answered and queued a command whose box ran the next queued command inside its
    // own event loop: box in box, a few kB of stack per call, until the program crashed (after about 5,000 calls)
    // and took the unsaved work with it. One command waits or runs at a time; later notices are refused as busy.
    constexpr int kCalls = 10000;
    constexpr int kNestingEntered = 32;  // the test enters no deeper nesting of its own
    InProcessClient client(m_bus, QStringLiteral("gytest-dipole-client"));
    ASSERT_TRUE(client.IsConnected());
    // The notices go out as a stream: as many as the bus lets one client have waiting for their answers (it
    // refuses more than a few thousand), topped up as answers come, also while a box is open.
    constexpr std::size_t kWaitingAtMost = 100;
    const QString iface = QStringLiteral("com.sulcanet.Gyrolux.DipoleExchange");
    std::vector<QDBusPendingCall> calls;
    calls.reserve(kCalls);
    std::size_t answered = 0;  // calls[0, answered) have their answer
    const auto allAnswered = [&] {
        while (answered < calls.size() && calls[answered].isFinished())
            ++answered;
        return answered == static_cast<std::size_t>(kCalls);
    };
    QTimer feeder;
    feeder.setInterval(1);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        allAnswered();
        while (calls.size() < static_cast<std::size_t>(kCalls) && calls.size() - answered < kWaitingAtMost)
            calls.push_back(client.Send(kApp, iface, QStringLiteral("DipoleModelReady")));
    });
    const auto visibleBoxes = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<QMessageBox*>(w) != nullptr && w->isVisible();
        return n;
    };
    int commands = 0, depth = 0, deepest = 0, mostBoxes = 0;
    std::intptr_t firstStack = 0, deepestStack = 0;
    g_hookRouteProgramCommand.Set([&](int id) {
        EXPECT_EQ(id, ID_BESA_CALLED);
        ++commands;
        char here = 0;
        const auto at = reinterpret_cast<std::intptr_t>(&here);
        if (firstStack == 0)
            firstStack = at;
        deepestStack = std::max(deepestStack, firstStack - at);  // the stack grows down
        deepest = std::max(deepest, ++depth);
        if (depth <= kNestingEntered) {
            // The command's box, as the program's: modal, until every notice has its answer.
            QMessageBox box;
            box.setText(QStringLiteral("Gyrolux was called from BESA!"));
            QTimer look;
            look.setInterval(10);
            QObject::connect(&look, &QTimer::timeout, &box, [&] {
                mostBoxes = std::max(mostBoxes, visibleBoxes());
                if (allAnswered())
                    box.done(0);
            });
            look.start();
            box.exec();
        }
        --depth;
        return true;
    });
    feeder.start();
    EXPECT_TRUE(gytest::WaitFor(allAnswered, 300000));
    EXPECT_TRUE(gytest::WaitFor([&] { return depth == 0; }, 30000));
    feeder.stop();
    g_hookRouteProgramCommand.Reset();

    int accepted = 0, busy = 0;
    for (const QDBusPendingCall& c : calls) {
        const QDBusMessage reply = c.reply();
        if (reply.type() == QDBusMessage::ReplyMessage)
            ++accepted;
        else if (reply.errorName() == QStringLiteral("com.sulcanet.Gyrolux.Error.Busy"))
            ++busy;
        else
            ADD_FAILURE() << reply.errorName().toStdString() << ": " << reply.errorMessage().toStdString();
    }
    EXPECT_GE(accepted, 1);
    EXPECT_EQ(accepted + busy, kCalls);
    EXPECT_EQ(commands, accepted) << "every accepted notice runs its command once";
    EXPECT_EQ(deepest, 1) << "a command ran inside another's box";
    EXPECT_LE(mostBoxes, 1);
    EXPECT_LT(deepestStack, 64 * 1024) << "the stack grew with the calls";
    // The program still answers.
    const ClientResult r = Call(kApp, kIApp + QStringLiteral(".GetTime"));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
}

TEST_F(BusServerTest, ANameLongerThanAPathMayBeIsRefusedAtOnce)
{
    // Why: OpenDocument of a missing path of a million characters put the whole path into its box, whose layout
    // kept the windows from answering for half a minute (7 minutes for 10 MB), every other client refused as busy
    // meanwhile; PathName took 10 MB and answered OK. Every member that takes a file name refuses a name longer
    // than this system's paths or file names may be, at once, naming it shortened; no box shows it.
    AutomationWorld world;
    const std::string path = world.Volume("head.vmr");
    ClientResult opened = Call(kApp, kIApp + QStringLiteral(".OpenDocument"), {QStringLiteral("'") + QString::fromStdString(path) + "'"});
    ASSERT_EQ(opened.code, 0) << opened.err.toStdString();
    const QString doc = QStringLiteral("/com/sulcanet/Gyrolux/Documents/1");
    const QString iDoc = QStringLiteral("com.sulcanet.Gyrolux.IDocument");
    const QString props = QStringLiteral("org.freedesktop.DBus.Properties");

    const QString longPath = QString::fromStdString(world.folder) + QString(1000000, QLatin1Char('a')) + ".vmr";
    const QString longName = QString::fromStdString(world.folder) + QString(300, QLatin1Char('b')) + ".vmr";
    struct Case {
        const char* what;
        QString path, iface, method;
        QVariantList args;
        const char* reason;
    };
    const Case cases[] = {
        {"OpenDocument, a million bytes", kApp, kIApp, QStringLiteral("OpenDocument"), {longPath}, "bytes long; this system takes a path of at most 4095 bytes"},
        {"OpenDocument, a file name of 304 bytes", kApp, kIApp, QStringLiteral("OpenDocument"), {longName}, "holds a folder or file name of 304 bytes"},
        {"PathName", doc, props, QStringLiteral("Set"), {iDoc, QStringLiteral("PathName"), QVariant::fromValue(QDBusVariant(longPath))}, "bytes long"},
        {"SaveAs", doc, iDoc, QStringLiteral("SaveAs"), {longPath}, "bytes long"},
        {"LoadMesh", doc, iDoc, QStringLiteral("LoadMesh"), {longName}, "holds a folder or file name of 304 bytes"},
    };
    const std::set<std::string> namesBefore = FolderNames(world.folder);
    InProcessClient client(m_bus, QStringLiteral("gytest-long-name-client"));
    InProcessClient other(m_bus, QStringLiteral("gytest-long-name-other"));
    ASSERT_TRUE(client.IsConnected() && other.IsConnected());
    for (const Case& c : cases) {
        MessageRecorder rec;
        // The bus's own wait, 5 s, bounds both answers.
        QDBusPendingCall call = client.Send(c.path, c.iface, c.method, c.args, 5000);
        QDBusPendingCall time = other.Send(kApp, kIApp, QStringLiteral("GetTime"), {}, 5000);
        ASSERT_TRUE(gytest::WaitFor([&] { return call.isFinished() && time.isFinished(); }, 60000)) << c.what;
        const QDBusMessage reply = call.reply();
        EXPECT_EQ(reply.errorName(), QStringLiteral("com.sulcanet.Gyrolux.Error.InvalidArg"))
            << c.what << ": " << reply.errorName().toStdString();
        EXPECT_TRUE(reply.errorMessage().contains(QLatin1String(c.reason)))
            << c.what << ": " << reply.errorMessage().left(400).toStdString();
        EXPECT_LT(reply.errorMessage().size(), 1000) << c.what;
        EXPECT_EQ(time.reply().type(), QDBusMessage::ReplyMessage)
            << c.what << ": " << time.reply().errorName().toStdString();
        for (const MessageRecorder::Entry& e : rec.Entries())
            EXPECT_LT(e.text.size(), 2000u) << c.what;
    }
    // The document keeps its name, and nothing was written.
    const ClientResult name = Property(doc, iDoc, QStringLiteral("PathName"));
    EXPECT_TRUE(name.out.contains(QString::fromStdString(path))) << name.out.toStdString();
    EXPECT_EQ(FolderNames(world.folder), namesBefore);
}

TEST_F(BusServerTest, ExitFromOutsideEndsOnlyWhenTheCloseSucceeds)
{
    AutomationWorld world;
    world.window->allowClose = false; // the save prompt is cancelled
    ClientResult r = Call(kApp, kIApp + QStringLiteral(".Exit"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("()"));
    EXPECT_TRUE(gytest::WaitFor([] { return !IsAutomationExitPending(); }));
    EXPECT_EQ(world.window->closeAttempts, 1);
    EXPECT_TRUE(world.window->isVisible());
    // The program still answers.
    r = Call(kApp, kIApp + QStringLiteral(".ScriptLaunchedByGY"));
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("(0,)"));

    world.window->allowClose = true;
    r = Call(kApp, kIApp + QStringLiteral(".Exit"));
    EXPECT_TRUE(gytest::WaitFor([&] { return !world.window->isVisible(); }));
    EXPECT_EQ(world.window->closeAttempts, 2);
}

TEST_F(BusServerTest, DocumentMembersAnswerOutsideClients)
{
    AutomationWorld world;
    const std::string path = world.Volume("head.vmr");
    ClientResult r = Call(kApp, kIApp + QStringLiteral(".OpenDocument"), {QStringLiteral("'") + QString::fromStdString(path) + "'"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString doc = QStringLiteral("/com/sulcanet/Gyrolux/Documents/1");
    const QString iDoc = QStringLiteral("com.sulcanet.Gyrolux.IDocument");

    // Every member of the table is in the document's introspection.
    const ClientResult intro = m_bus.Run(QStringLiteral("gdbus"),
                                         {QStringLiteral("introspect"), QStringLiteral("--session"),
                                          QStringLiteral("--dest"), QStringLiteral("com.sulcanet.Gyrolux"),
                                          QStringLiteral("--object-path"), doc});
    ASSERT_EQ(intro.code, 0) << intro.err.toStdString();
    for (const AutomationMember& m : AutomationMembers(AutomationInterface::Document))
        EXPECT_TRUE(intro.out.contains(QString::fromStdString(m.name))) << m.name;
    EXPECT_TRUE(intro.out.contains(QStringLiteral("GetVoxelIntensity(in  i x,")));

    r = Call(doc, iDoc + QStringLiteral(".SetCrossPosition"), {QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("7")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    r = Call(doc, iDoc + QStringLiteral(".GetVoxelIntensity"), {QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("7")});
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("(14,)")) << r.err.toStdString();
    r = Call(doc, iDoc + QStringLiteral(".GetVoxelIntensity"), {QStringLiteral("9"), QStringLiteral("0"), QStringLiteral("0")});
    EXPECT_TRUE(r.err.contains(QStringLiteral("com.sulcanet.Gyrolux.Error.InvalidArg"))) << r.err.toStdString();
    r = Property(doc, iDoc, QStringLiteral("NrOfSkippedVolumes"));
    EXPECT_TRUE(r.out.contains(QStringLiteral("int32 -1"))) << r.out.toStdString();
    {
        MessageRecorder rec;
        r = Call(doc, iDoc + QStringLiteral(".ShowGLM"));
        EXPECT_TRUE(r.err.contains(QStringLiteral("com.sulcanet.Gyrolux.Error.Failed"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("no GLM to show"))) << r.err.toStdString();
    }
    EXPECT_EQ(world.manager->GetOpenDocumentCount(), 1);
}
