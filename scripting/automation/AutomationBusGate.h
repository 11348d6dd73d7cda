#pragma once
// The door of the automation objects on the session bus. The user-interface
// thread answers every call (CAutomationBusServer), but it takes calls only
// when it processes events: not while a fit, a script or any other operation
// runs on it. So the calls arrive on a thread of the gate's own, which
//
//   - refuses a call at once with "com.sulcanet.Gyrolux.Error.Busy" while a
//     background task, a script run by the program, another automation call
//     or an operation of the user-interface thread (GyBusyScope, the wait
//     cursor) runs;
//   - otherwise hands the call to the user-interface thread, and refuses it
//     as busy when that thread has not taken it up within the take-up limit
//     (an operation that did not mark itself busy).
//
// The server checks again when it takes the call up.

#include <QDBusVirtualObject>
#include <QPointer>
#include <QThread>

class CAutomationBusServer;

class CAutomationBusGate : public QDBusVirtualObject {
    Q_OBJECT
public:
    // Starts the gate's thread; the server answers on its own thread.
    explicit CAutomationBusGate(CAutomationBusServer* server);
    // Ends the gate's thread (the destructor does): call from the thread
    // that deletes the gate, after it was withdrawn from the bus.
    void Shutdown();
    ~CAutomationBusGate() override;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

    // How long a call waits for the user-interface thread before it is
    // refused as busy (5 s; tests shorten it).
    static void SetTakeUpLimit(int milliseconds);
    static int TakeUpLimit();

private:
    QThread m_thread;
    QPointer<CAutomationBusServer> m_server;
};
