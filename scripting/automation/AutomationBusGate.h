#pragma once
// The door of the automation objects on the session bus. The user-interface
// thread answers every call (CAutomationBusServer), but it takes calls only
// when it processes events: not while a fit, a script or any other operation
// runs on it. So the calls arrive on a thread of the gate's own, which
//
//   - refuses a call at once with "com.sulcanet.Gyrolux.Error.Busy" while the
//     program computes (IsAutomationComputing: a background task, a script
//     run by the program, or an operation of the user-interface thread that
//     no bus call started);
//   - otherwise hands the call to the user-interface thread, where it waits
//     behind a call of another client that is being answered, and refuses it
//     as busy when that thread has not taken it up within the take-up limit,
//     or as soon as a computation begins while it waits.
//
// The server checks again when it takes the call up. Exactly one of the two
// answers a call: the hand-over and the refusal claim it first.

#include <QDBusVirtualObject>
#include <QPointer>
#include <QThread>

#include <memory>
#include <vector>

class CAutomationBusServer;
class QTimer;

class CAutomationBusGate : public QDBusVirtualObject {
    Q_OBJECT
public:
    // The server answers on its own thread.
    explicit CAutomationBusGate(CAutomationBusServer* server);
    // Moves the gate to a thread of its own and starts that thread. Call it
    // once the gate is on the bus: the registration gives the gate children
    // of Qt's own, made on the thread that registers.
    void Open();
    // Refuses the calls still waiting and ends the gate's thread (the
    // destructor does): call from the thread that deletes the gate, after it
    // was withdrawn from the bus.
    void Shutdown();
    ~CAutomationBusGate() override;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

    // How long a call waits for the user-interface thread before it is
    // refused as busy (5 s; tests shorten it).
    static void SetTakeUpLimit(int milliseconds);
    static int TakeUpLimit();
    // The calls handed to the user-interface thread so far (tests wait on it).
    static int HandedOverCount();

private:
    struct HandedCall;
    // On the gate's thread: refuses the waiting calls that wait for a
    // computation or past their limit (every one with all), and forgets
    // those taken up.
    void RefuseWaitingCalls(bool all);

    QThread m_thread;
    QPointer<CAutomationBusServer> m_server;
    QTimer* m_pWatch = nullptr;  // looks at the waiting calls while there are any
    std::vector<std::shared_ptr<HandedCall>> m_waiting;
};
