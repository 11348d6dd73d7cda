#include "scripting/automation/AutomationBusGate.h"

#include "scripting/automation/AutomationBus.h"
#include "scripting/automation/AutomationGuard.h"
#include "scripting/automation/AutomationResult.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

std::atomic<int> g_takeUpLimitMs{5000};
std::atomic<int> g_handedOver{0};

// How often the waiting calls are looked at.
constexpr int kWatchMs = 20;

QDBusMessage BusyReply(const QDBusMessage& message)
{
    return message.createErrorReply(
        QString::fromStdString(BusErrorName(RPC_E_CALL_REJECTED)),
        message.member() + QStringLiteral(": a task, a script or a computation is running, or another client's "
                                          "call did not end in time."));
}

}  // namespace

// A call handed to the user-interface thread: taken up there, or refused by
// the gate; whichever claims it first.
struct CAutomationBusGate::HandedCall {
    enum : int { Waiting, Taken, Refused };
    QDBusMessage message;
    QDBusConnection connection;
    std::chrono::steady_clock::time_point deadline;
    std::atomic<int> state{Waiting};

    HandedCall(const QDBusMessage& m, const QDBusConnection& c, std::chrono::steady_clock::time_point d)
        : message(m), connection(c), deadline(d)
    {
    }
    bool Claim(int to)
    {
        int expected = Waiting;
        return state.compare_exchange_strong(expected, to);
    }
};

CAutomationBusGate::CAutomationBusGate(CAutomationBusServer* server) : m_server(server)
{
    m_pWatch = new QTimer(this);
    m_pWatch->setInterval(kWatchMs);
    connect(m_pWatch, &QTimer::timeout, this, [this] { RefuseWaitingCalls(false); });
    m_thread.setObjectName(QStringLiteral("AutomationBusGate"));
}

void CAutomationBusGate::Open()
{
    // Calls that came meanwhile move along with the gate.
    moveToThread(&m_thread);
    m_thread.start();
}

void CAutomationBusGate::Shutdown()
{
    if (!m_thread.isRunning())
        return;
    // The calls still waiting get their answer now (the user-interface thread
    // takes no more calls); then the gate goes back to the thread that
    // deletes it, and its thread ends.
    QThread* home = QThread::currentThread();
    QMetaObject::invokeMethod(
        this,
        [this, home] {
            RefuseWaitingCalls(true);
            moveToThread(home);
        },
        Qt::BlockingQueuedConnection);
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

int CAutomationBusGate::HandedOverCount()
{
    return g_handedOver.load();
}

QString CAutomationBusGate::introspect(const QString&) const
{
    return {};
}

void CAutomationBusGate::RefuseWaitingCalls(bool all)
{
    const bool computing = IsAutomationComputing();
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(m_waiting, [&](const std::shared_ptr<HandedCall>& call) {
        if (call->state.load() != HandedCall::Waiting)
            return true;
        if (!all && !computing && now < call->deadline)
            return false;
        if (call->Claim(HandedCall::Refused))
            call->connection.send(BusyReply(call->message));
        return true;
    });
    if (m_waiting.empty())
        m_pWatch->stop();
}

bool CAutomationBusGate::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    if (IsAutomationComputing()) {
        connection.send(BusyReply(message));
        return true;
    }
    QPointer<CAutomationBusServer> server = m_server;
    if (!server)
        return false;
    auto call = std::make_shared<HandedCall>(
        message, connection, std::chrono::steady_clock::now() + std::chrono::milliseconds(TakeUpLimit()));
    QMetaObject::invokeMethod(
        server.data(),
        [server, call] {
            if (!call->Claim(HandedCall::Taken) || !server)
                return;
            if (!server->handleMessage(call->message, call->connection))
                call->connection.send(
                    call->message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                                   QStringLiteral("No object at %1").arg(call->message.path())));
        },
        Qt::QueuedConnection);
    ++g_handedOver;
    m_waiting.push_back(std::move(call));
    if (!m_pWatch->isActive())
        m_pWatch->start();
    return true;
}
