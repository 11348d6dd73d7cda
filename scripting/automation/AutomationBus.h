#pragma once
// The automation objects on the session bus, under the service name
// com.sulcanet.Gyrolux:
//
//   /com/sulcanet/Gyrolux/Application   IApplication
//   /com/sulcanet/Gyrolux/Documents     ICollection of the open documents
//   /com/sulcanet/Gyrolux/Documents/N   IDocument of one document
//
// The members keep their names; a member's out value is the method's result;
// a property get without parameters is a bus property (readwrite when it has a
// put). Objects pass as object paths; a document keeps its path (numbered on
// first request) while it is open, and calls on it answer "Unexpected" once it
// is closed. Each failure code is a named bus error (see AutomationResult.h);
// while a task, a script or an operation of the user-interface thread runs,
// calls are refused at once with "com.sulcanet.Gyrolux.Error.Busy"; a call
// that arrives while another client's call is answered waits for it, for at
// most the gate's take-up limit (AutomationBusGate.h). The introspection is
// made from the member table.
//
// The application object also carries com.sulcanet.Gyrolux.DipoleExchange:
// the method DipoleModelReady (the source analysis program's command 3000: a
// dipole model waits in CURR_SA.FSA of the exchange folder) routes command
// 3000 through the program's command route (until that command has ended,
// its box closed, further calls are refused as busy), and the signal
// SeedWritten(path) tells that the 2D view wrote a seed file.

#include "platform/Hook.h"
#include "scripting/automation/AutomationDispatch.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QPointer>

#include <map>
#include <memory>
#include <string>

class CAutomationBusGate;
class CGyroluxDoc;

// Routes a command as a menu command is routed (the shell fills it); false
// when no target handled it.
extern GyHook<bool(int id)> g_hookRouteProgramCommand;

class CAutomationBusServer : public QDBusVirtualObject {
    Q_OBJECT
public:
    explicit CAutomationBusServer(QObject* parent = nullptr);
    ~CAutomationBusServer() override;

    // Registers the objects on the connection and, when requestName is set,
    // asks for the service name. False (with the reason in error) when the
    // connection is not open, the objects' paths are taken or the name is.
    bool Start(const QDBusConnection& connection, bool requestName, QString* error = nullptr);
    // Withdraws the objects and the name.
    void Stop();

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

    // The object path of an open document (numbered on first request).
    QString DocumentPath(CGyroluxDoc& doc);
    // The whole introspection document of an object path of this server;
    // empty for a path it does not serve.
    QString IntrospectionXml(const QString& path);

private:
    // What a path names: the root, the application, the collection or one
    // document (whose pointer may be gone).
    struct Target;
    bool ResolvePath(const QString& path, Target& target) const;
    std::shared_ptr<CAutomationObject> MakeObject(const Target& target, HRESULT& hr);
    QVariant ToBus(const AutomationValue& value);

    QString m_strConnection;
    bool m_bNameOwned = false;
    // Takes the calls on a thread of its own and hands them to this object
    // on the user-interface thread, or refuses them as busy.
    std::unique_ptr<CAutomationBusGate> m_pGate;
    std::map<int, QPointer<CGyroluxDoc>> m_documents;
    int m_nNextSerial = 1;
};

// The program's server on the given connection (the session bus at start-up):
// registers the objects and asks for the service name. A second start of the
// program finds the name taken and goes on without it. False when the objects
// could not be offered.
bool StartAutomationServer(const QDBusConnection& connection);
void StopAutomationServer();
CAutomationBusServer* GetAutomationBusServer();
