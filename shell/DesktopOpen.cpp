#include "shell/DesktopOpen.h"

#include "app/core/Registration.h"
#include "scripting/automation/AutomationResult.h"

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

CDesktopOpenService::CDesktopOpenService(Opener opener, Busy busy)
    : m_opener(std::move(opener)), m_busy(std::move(busy))
{
}

CDesktopOpenService::~CDesktopOpenService()
{
    if (!m_thread.isRunning())
        return;
    // Back to the thread that deletes the service, then its thread ends.
    QThread* home = QThread::currentThread();
    QMetaObject::invokeMethod(this, [this, home] { moveToThread(home); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool CDesktopOpenService::Register(QDBusConnection connection)
{
    if (!connection.isConnected() ||
        !connection.registerObject(QString::fromLatin1(kDesktopOpenPath), this, QDBusConnection::ExportScriptableSlots))
        return false;
    // Calls are answered on the service's thread, whatever the program's own
    // thread is doing.
    moveToThread(&m_thread);
    m_thread.start();
    return true;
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
    if (m_busy && m_busy()) {
        if (calledFromDBus())
            sendErrorReply(QString::fromStdString(BusErrorName(RPC_E_CALL_REJECTED)),
                           QStringLiteral("OpenFiles: Gyrolux is computing (a task, a script or an operation "
                                          "runs) and opened none of the files; open them again when it has ended."));
        return;
    }
    // The reply goes out first; the files open on the program's own thread
    // when it next turns its loop.
    QMetaObject::invokeMethod(
        &m_openerHome,
        [this, files] {
            if (m_opener)
                m_opener(files);
        },
        Qt::QueuedConnection);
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

bool HandFilesToRunningCopy(const std::vector<std::string>& paths, int timeoutMs, std::string* busy)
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
    if (reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() == QString::fromStdString(BusErrorName(RPC_E_CALL_REJECTED))) {
        if (busy)
            *busy = reply.errorMessage().toStdString();
        return true;
    }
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
