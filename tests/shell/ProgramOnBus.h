#pragma once
// The program itself in a folder of its own, run as the shell tests start it:
// no display, settings of its own that name a start-up script (so no
// disclaimer waits), and a session bus of the test's own.

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>

// The program in a folder of its own: settings that skip the disclaimer (a
// start-up script that does nothing), no display, the given bus.
class DesktopProgram {
public:
    DesktopProgram(const QTemporaryDir& dir, const QString& busAddress)
    {
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        m_folder = dir.path();
        QDir().mkpath(dir.filePath(QStringLiteral("config/Sulcanet")));
        SetStartUpScript("start.vbs", "' The copy waits for the files it is given.\r\n");
    }

    // The start-up script of the copies started after this call.
    void SetStartUpScript(const char* name, const std::string& text)
    {
        const std::string script = m_folder.toStdString() + "/config/" + name;
        std::ofstream(script) << text;
        std::ofstream conf(m_folder.toStdString() + "/config/Sulcanet/Gyrolux.conf");
        conf << "[Settings]\nStartUpScript=" << script << "\n";
    }

    // Starts a copy with the arguments, in the folder (relative names are
    // taken from there); the copy ends with the test.
    QProcess* Start(const QStringList& args)
    {
        auto* p = new QProcess();
        m_processes.emplace_back(p);
        p->setProcessEnvironment(m_env);
        p->setWorkingDirectory(m_folder);
        p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        p->start(QStringLiteral(GY_PROGRAM_PATH), args);
        return p;
    }

    ~DesktopProgram()
    {
        for (auto& p : m_processes) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(10000))
                    p->kill();
                p->waitForFinished(5000);
            }
        }
    }

private:
    QProcessEnvironment m_env;
    QString m_folder;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};
