#include "scripting/automation/AutomationBusGate.h"

#include "scripting/automation/AutomationBus.h"
#include "scripting/automation/AutomationGuard.h"
#include "scripting/automation/AutomationResult.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

std::atomic<int> g_takeUpLimitMs{5000};

QDBusMessage BusyReply(const QDBusMessage& message)
{
    return message.createErrorReply(QString::fromStdString(BusErrorName(RPC_E_CALL_REJECTED)),
                                    message.member() +
                                        QStringLiteral(": a task, a script, another automation call or a computation "
                                                       "is running."));
}

// A call handed to the user-interface thread: taken up there, or refused by
// the gate when it waited too long; whichever comes first.
struct HandedCall {
    enum : int { Waiting, Taken, Refused };
    std::atomic<int> state{Waiting};
    bool Claim(int to)
    {
        int expected = Waiting;
        return state.compare_exchange_strong(expected, to);
    }
};

}  // namespace

CAutomationBusGate::CAutomationBusGate(CAutomationBusServer* server) : m_server(server)
{
    m_thread.setObjectName(QStringLiteral("AutomationBusGate"));
    moveToThread(&m_thread);
    m_thread.start();
}

void CAutomationBusGate::Shutdown()
{
    if (!m_thread.isRunning())
        return;
    // Back to the thread that deletes the gate, then the gate's thread ends.
    QThread* home = QThread::currentThread();
    QMetaObject::invokeMethod(this, [this, home] { moveToThread(home); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

CAutomationBusGate::~CAutomationBusGate()
{
    Shutdown();
}

void CAutomationBusGate::SetTakeUpLimit(int milliseconds)
{
    g_takeUpLimitMs = milliseconds;
}

int CAutomationBusGate::TakeUpLimit()
{
    return g_takeUpLimitMs.load();
}

QString CAutomationBusGate::introspect(const QString&) const
{
    return {};
}

bool CAutomationBusGate::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    if (IsAutomationBusy()) {
        connection.send(BusyReply(message));
        return true;
    }
    QPointer<CAutomationBusServer> server = m_server;
    if (!server)
        return false;
    auto handed = std::make_shared<HandedCall>();
    QMetaObject::invokeMethod(
        server.data(),
        [server, message, connection, handed] {
            if (!handed->Claim(HandedCall::Taken) || !server)
                return;
            if (!server->handleMessage(message, connection))
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                                         QStringLiteral("No object at %1").arg(message.path())));
        },
        Qt::QueuedConnection);
    QTimer::singleShot(TakeUpLimit(), this, [message, connection, handed] {
        if (handed->Claim(HandedCall::Refused))
            connection.send(BusyReply(message));
    });
    return true;
}
