#include "shell/DesktopOpen.h"

#include "app/core/Registration.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

#include <sys/stat.h>

CDesktopOpenService::CDesktopOpenService(Opener opener, QObject* parent) : QObject(parent), m_opener(std::move(opener))
{
}

bool CDesktopOpenService::Register(QDBusConnection connection)
{
    return connection.isConnected() &&
           connection.registerObject(QString::fromLatin1(kDesktopOpenPath), this,
                                     QDBusConnection::ExportScriptableSlots);
}

void CDesktopOpenService::OpenFiles(const QStringList& paths)
{
    std::vector<std::string> files;
    for (const QString& p : paths) {
        const std::string path = p.toStdString();
        const std::string why = DesktopOpenRefusal(path);
        if (!why.empty()) {
            if (calledFromDBus())
                sendErrorReply(QDBusError::InvalidArgs, QString::fromStdString(why + ": " + path));
            return;
        }
        files.push_back(path);
    }
    // The reply goes out first; the files open on the next turn of the loop.
    QTimer::singleShot(0, this, [this, files] {
        if (m_opener)
            m_opener(files);
    });
}

std::string DesktopOpenRefusal(const std::string& path)
{
    const QString p = QString::fromStdString(path);
    if (p.isEmpty() || !QDir::isAbsolutePath(p))
        return "not an absolute path";
    const QFileInfo info(p);
    if (!info.exists())
        return "no such file";
    if (!info.isFile())
        return "not a regular file";
    return {};
}

std::vector<std::string> AbsoluteFilePaths(const std::vector<std::string>& names)
{
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& n : names)
        paths.push_back(QFileInfo(QString::fromStdString(n)).absoluteFilePath().toStdString());
    return paths;
}

bool IsAnotherCopyRunning()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(QString::fromLatin1(kBusServiceName));
    return owned.isValid() && owned.value();
}

bool SessionBusNamedByEnvironment()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return false;
    struct stat info {};
    return ::stat(QFile::encodeName(runtime + QStringLiteral("/bus")).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

bool HandFilesToRunningCopy(const std::vector<std::string>& paths, int timeoutMs)
{
    if (paths.empty())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QString service = QString::fromLatin1(kBusServiceName);
    QStringList list;
    for (const std::string& p : paths)
        list << QString::fromStdString(p);
    QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(kDesktopOpenPath),
                                                       QString::fromLatin1(kDesktopOpenInterface),
                                                       QStringLiteral("OpenFiles"));
    call << list;
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void RefreshDesktopDatabases(const std::string& dataHome, bool desktopEntry, bool mimeTypes)
{
    const auto run = [](const char* tool, const QString& folder) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        if (program.isEmpty())
            return;
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, {folder});
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(1000);
            std::fprintf(stderr, "Gyrolux: %s did not finish\n", tool);
        }
    };
    const QString home = QString::fromStdString(dataHome);
    if (mimeTypes)
        run("update-mime-database", home + QStringLiteral("/mime"));
    if (desktopEntry)
        run("update-desktop-database", home + QStringLiteral("/applications"));
}

#include "moc_DesktopOpen.cpp"
