#pragma once
// A session bus of a test's own: its own dbus-daemon, so that a test that
// starts the program or offers its objects shares the bus with no other test,
// and the bus clients gdbus and dbus-send run against it.

#include "common/QtWait.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fstream>

#include <signal.h>
#include <sys/prctl.h>

namespace gytest {

// One client run on the bus.
struct ClientResult {
    int code = -1;
    QString out;
    QString err;
};

// A dbus-daemon of the test's own (a session bus that no other test shares),
// with its service folder for activation. Programs it starts get env.
class PrivateBus {
public:
    explicit PrivateBus(const QString& serviceDir = QString(),
                        QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
    {
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QString text = QStringLiteral(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n  <type>session</type>\n  <listen>unix:dir=%1</listen>\n")
                           .arg(m_dir.path());
        if (!serviceDir.isEmpty())
            text += QStringLiteral("  <servicedir>%1</servicedir>\n").arg(serviceDir);
        text += QStringLiteral("  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                               "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
        {
            std::ofstream out(config.toStdString(), std::ios::binary);
            out << text.toStdString();
        }
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_daemon.setProcessEnvironment(env);
        // The programs it starts write to its standard error: passed on.
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The daemon ends with the test program, also when a test crashes.
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                                                         QStringLiteral("--config-file=") + config});
        if (m_daemon.waitForStarted(10000)) {
            for (int i = 0; i < 100 && !m_daemon.canReadLine(); ++i)
                m_daemon.waitForReadyRead(100);
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        }
    }
    ~PrivateBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000))
                m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& Address() const { return m_address; }

    // Runs a bus client on this bus while the event loop goes on (so that a
    // server in this process answers it). With events false this thread
    // processes no events meanwhile (as an operation of the user-interface
    // thread that does not return to the event loop): a server of this
    // process answers then only from a thread of its own.
    ClientResult Run(const QString& program, const QStringList& args, int timeoutMs = 30000, bool events = true) const
    {
        QProcess client;
        if (!Start(client, program, args))
            return ClientResult();
        return Finish(client, timeoutMs, events);
    }
    // The two halves of Run, for a client that runs while the test does
    // something else: Start starts it (false when it did not start), Finish
    // waits for its end and gives its answer.
    bool Start(QProcess& client, const QString& program, const QStringList& args) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        client.setProcessEnvironment(env);
        client.start(program, args);
        return client.waitForStarted(10000);
    }
    static ClientResult Finish(QProcess& client, int timeoutMs = 30000, bool events = true)
    {
        ClientResult r;
        if (events)
            gytest::WaitFor([&client] { return client.state() == QProcess::NotRunning; }, timeoutMs);
        else
            client.waitForFinished(timeoutMs);
        if (client.state() != QProcess::NotRunning) {
            client.kill();
            client.waitForFinished(5000);
            return r;
        }
        r.code = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
        r.out = QString::fromUtf8(client.readAllStandardOutput());
        r.err = QString::fromUtf8(client.readAllStandardError());
        return r;
    }

    // gdbus call on the service: object path, interface.member, arguments.
    ClientResult Call(const QString& path, const QString& method, const QStringList& args = {}) const
    {
        return Run(QStringLiteral("gdbus"), CallArguments(path, method, args));
    }
    // The same call while this thread processes no events (a client still
    // waiting after 20 s is killed).
    ClientResult CallWithoutEvents(const QString& path, const QString& method) const
    {
        return Run(QStringLiteral("gdbus"), CallArguments(path, method, {}), 20000, false);
    }
    static QStringList CallArguments(const QString& path, const QString& method, const QStringList& args)
    {
        QStringList all = {QStringLiteral("call"),        QStringLiteral("--session"),
                           QStringLiteral("--dest"),      QStringLiteral("com.sulcanet.Gyrolux"),
                           QStringLiteral("--object-path"), path,
                           QStringLiteral("--method"),    method};
        all += args;
        return all;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

} // namespace gytest
