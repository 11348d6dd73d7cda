#include "view2d/input/DipoleProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QProcess>

#include "app/core/Settings.h"
#include "document/scanner/UserFileFormat.h"
#include "platform/QtProfile.h"

GyHook<void(const std::string& path)> g_hookSeedFileWritten;

namespace {

QPointer<QProcess> g_pDipoleProgram;

}  // namespace

std::string DipoleProgramCommand()
{
    return GetAppProfile().GetProfileString(kSettingsSection, "BESAProgram", "");
}

std::string DipoleExchangeFolder()
{
    std::string folder = GetAppProfile().GetProfileString(kSettingsSection, "BESAExchangeFolder", "");
    if (folder.empty()) {
        // The user's own data folder: the program's folder is not writable
        // on an installed system.
        const std::string own = UserDataFolder() + "exchange";
        QDir().mkpath(QString::fromStdString(own));
        return own + '/';
    }
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

bool DipoleProgramRunning() { return g_pDipoleProgram && g_pDipoleProgram->state() != QProcess::NotRunning; }

bool StartDipoleProgram(std::string& error)
{
    const QStringList parts = QProcess::splitCommand(QString::fromStdString(DipoleProgramCommand()));
    if (parts.isEmpty()) {
        error = "no program is configured";
        return false;
    }
    StopDipoleProgram();
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(parts.front());
    process->setArguments(parts.mid(1));
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    if (!process->waitForStarted()) {
        error = process->errorString().toStdString();
        delete process;
        return false;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    g_pDipoleProgram = process;
    return true;
}

void StopDipoleProgram()
{
    if (!g_pDipoleProgram)
        return;
    QProcess* process = g_pDipoleProgram.data();
    g_pDipoleProgram = nullptr;
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished();
    }
    delete process;
}
