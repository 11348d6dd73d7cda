// Automation calls from scripts and from outside clients.
//
// JavaScript: 100,000 reads of Documents.Count through the binding beside
// 100,000 calls of a plain Q_INVOKABLE in the same engine (the goal: at most
// twice the time). Bus: 1,000 reads of the Count property by a client
// connection beside 1,000 org.freedesktop.DBus.Peer.Ping calls to the same
// service on the same connection (the goal: at most 1.5 times), on a bus of
// the benchmark's own; the server runs in a thread of its own, as the
// program's user-interface thread serves it.
#include "app/DocManagerEx.h"
#include "app/DocTemplate.h"
#include "document/DocumentHooks.h"
#include "scripting/automation/AutomationBus.h"
#include "scripting/host/ScriptBinding.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJSEngine>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include <signal.h>
#include <sys/prctl.h>

namespace bench_scripting {

namespace {

// The yardstick for a call from JavaScript into C++: an invokable that does next to nothing, so
// that its time is mostly the engine's own call cost. Q_OBJECT in a .cpp file is why the .moc is
// included at the end.
class BenchProbe : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE int plain() { return ++m_calls; }

private:
    int m_calls = 0;
};

// Two open documents without windows.
CDocManagerEx& BenchDocuments()
{
    // Built on the first call and kept for the whole process, so the JavaScript and the bus
    // benchmarks share the same documents.
    static CDocManagerEx* manager = [] {
        RegisterDocument();
        auto* m = new CDocManagerEx;
        auto* t = new CMultiDocTemplate(127, "Gyrolux\nGyrolux\nGyrolux\n\n.bmp\nGyrolux.Document\nGyrolux Document");
        m->AddDocTemplate(t);
        // BM_JsDocumentsCount relies on exactly two documents: 100,000 reads of 2 add up to the
        // 200,000 it checks for.
        for (int i = 0; i < 2; ++i)
            t->AddDocument(t->CreateNewDocument());
        return m;
    }();
    return *manager;
}

void BM_JsDocumentsCount(benchmark::State& state)
{
    BenchDocuments();
    QJSEngine engine;
    CScriptBinding binding(engine);
    binding.InstallJScriptGlobals();
    // The application object and its Documents are fetched once per call of the function, outside
    // the loop, so the 100,000 passes time little besides the reads of Count.
    const QJSValue loop = engine.evaluate(QStringLiteral(
        "(function (n) { var docs = new ActiveXObject('Gyrolux.1').Documents, s = 0;"
        " for (var i = 0; i < n; ++i) s += docs.Count; return s; })"));
    for (auto _ : state) {
        const QJSValue sum = loop.call({100000});
        // The check also catches a script that threw: the error object it returns converts to 0.
        if (sum.toInt() != 200000)
            state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_JsDocumentsCount)->Unit(benchmark::kMillisecond);

void BM_JsPlainInvokable(benchmark::State& state)
{
    QJSEngine engine;
    BenchProbe probe;
    engine.globalObject().setProperty(QStringLiteral("probe"), engine.newQObject(&probe));
    const QJSValue loop = engine.evaluate(QStringLiteral(
        "(function (n) { var s = 0; for (var i = 0; i < n; ++i) s += probe.plain(); return s; })"));
    // The sum is read as a double because it outgrows an int: the first call alone adds 1 to
    // 100,000, which is 5,000,050,000. The probe's counter runs on from call to call, so later
    // sums are larger still.
    for (auto _ : state)
        benchmark::DoNotOptimize(loop.call({100000}).toNumber());
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_JsPlainInvokable)->Unit(benchmark::kMillisecond);

// A dbus-daemon of the benchmark's own, and the server in its own thread.
struct BenchBus {
    QTemporaryDir dir;
    QProcess daemon;
    // Read from the daemon's output; the server and the client both connect through it.
    QString address;
    QThread serverThread;
    // Lives on serverThread once moved there, so it is started and deleted through calls queued to
    // that thread.
    CAutomationBusServer* server = nullptr;

    BenchBus()
    {
        const QString config = dir.filePath(QStringLiteral("bus.conf"));
        std::ofstream(config.toStdString())
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir="
            << dir.path().toStdString()
            << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        // The daemon ends with the benchmark.
        daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // With --nofork the process started here is the daemon itself, so signals sent to it reach
        // the right process. The address goes to standard output, where it is read below.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"), QStringLiteral("--config-file=") + config});
        daemon.waitForStarted(10000);
        // Waits for a whole line, at most 100 times 100 ms, so that readLine cannot return half an
        // address.
        for (int i = 0; i < 100 && !daemon.canReadLine(); ++i)
            daemon.waitForReadyRead(100);
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        serverThread.start();
        server = new CAutomationBusServer;
        server->moveToThread(&serverThread);
        const QString a = address;
        CAutomationBusServer* s = server;
        // Start runs on the server's thread, and the blocking call returns only after it has
        // finished; a client made after the constructor therefore does not race the server's
        // start.
        QMetaObject::invokeMethod(
            server,
            [s, a] {
                QDBusConnection c = QDBusConnection::connectToBus(a, QStringLiteral("bench-server"));
                s->Start(c, true);
            },
            Qt::BlockingQueuedConnection);
    }
    // The order matters: the server is deleted on its own thread while that event loop still runs,
    // then the thread stops, and the daemon goes last.
    ~BenchBus()
    {
        CAutomationBusServer* s = server;
        QMetaObject::invokeMethod(server, [s] { delete s; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
};

BenchBus& Bus()
{
    // The documents are made before the server starts. The object is held by a plain pointer for
    // the life of the process.
    static BenchBus* bus = [] {
        BenchDocuments();
        return new BenchBus;
    }();
    return *bus;
}

QDBusConnection BenchClient()
{
    // Asking Bus() for the address brings up the daemon and the server first. The connection name
    // differs from the server's, which gives the client a connection of its own.
    static QDBusConnection c = QDBusConnection::connectToBus(Bus().address, QStringLiteral("bench-client"));
    return c;
}

// 1,000 calls of the message on the client connection per iteration.
void RunBusCalls(benchmark::State& state, const QDBusMessage& message)
{
    QDBusConnection client = BenchClient();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            // Each call blocks until its reply, so calls never overlap and the time is that of
            // 1,000 round trips in sequence. An error reply or a timeout ends the benchmark.
            if (client.call(message).type() != QDBusMessage::ReplyMessage) {
                state.SkipWithError("the call failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_BusCountProperty(benchmark::State& state)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("com.sulcanet.Gyrolux"), QStringLiteral("/com/sulcanet/Gyrolux/Documents"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // Properties.Get takes the interface name, then the property name.
    get << QStringLiteral("com.sulcanet.Gyrolux.ICollection") << QStringLiteral("Count");
    RunBusCalls(state, get);
}
BENCHMARK(BM_BusCountProperty)->Unit(benchmark::kMillisecond);

void BM_BusPeerPing(benchmark::State& state)
{
    // Same service, path and connection as the Count benchmark, but with no arguments and an empty
    // reply, which leaves the bare round trip to compare with.
    RunBusCalls(state, QDBusMessage::createMethodCall(QStringLiteral("com.sulcanet.Gyrolux"),
                                                      QStringLiteral("/com/sulcanet/Gyrolux/Documents"),
                                                      QStringLiteral("org.freedesktop.DBus.Peer"),
                                                      QStringLiteral("Ping")));
}
BENCHMARK(BM_BusPeerPing)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace bench_scripting

#include "bench_scripting.moc"
