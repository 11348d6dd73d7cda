#include "scripting/automation/AutomationBus.h"

#include "scripting/automation/AutomationBusGate.h"

#include "app/core/Registration.h"
#include "document/GyroluxDoc.h"
#include "resources/CommandIds.h"
#include "scripting/automation/AutomationGuard.h"
#include "scripting/automation/AutomationObjects.h"
#include "view2d/input/DipoleProgram.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <cstdio>
#include <memory>

namespace {

const QString kBusIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString kBusProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// The exchange with the EEG/MEG source analysis program on the application
// object: its notice that a dipole model waits in CURR_SA.FSA, and the
// program's notice of a new seed file.
const QString kBusDipoleExchange = QStringLiteral("com.sulcanet.Gyrolux.DipoleExchange");
const char* const kBusDipoleExchangeXml =
    "  <interface name=\"com.sulcanet.Gyrolux.DipoleExchange\">\n"
    "    <method name=\"DipoleModelReady\"/>\n"
    "    <signal name=\"SeedWritten\">\n"
    "      <arg name=\"path\" type=\"s\"/>\n"
    "    </signal>\n"
    "  </interface>\n";

const char* const kBusStandardInterfaces =
    "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
    "    <method name=\"Introspect\">\n"
    "      <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n"
    "  <interface name=\"org.freedesktop.DBus.Properties\">\n"
    "    <method name=\"Get\">\n"
    "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"value\" type=\"v\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <method name=\"Set\">\n"
    "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"value\" type=\"v\" direction=\"in\"/>\n"
    "    </method>\n"
    "    <method name=\"GetAll\">\n"
    "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"values\" type=\"a{sv}\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n"
    "  <interface name=\"org.freedesktop.DBus.Peer\">\n"
    "    <method name=\"Ping\"/>\n"
    "    <method name=\"GetMachineId\">\n"
    "      <arg name=\"machine_uuid\" type=\"s\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n";

CAutomationBusServer* g_pAutomationBusServer = nullptr;

}  // namespace

GyHook<bool(int id)> g_hookRouteProgramCommand;

namespace {

// The bus type letter of an argument as Qt hands it over.
QString BusArgumentSignature(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int: return QStringLiteral("i");
    case QMetaType::UInt: return QStringLiteral("u");
    case QMetaType::LongLong: return QStringLiteral("x");
    case QMetaType::ULongLong: return QStringLiteral("t");
    case QMetaType::Short: return QStringLiteral("n");
    case QMetaType::UShort: return QStringLiteral("q");
    case QMetaType::UChar: return QStringLiteral("y");
    case QMetaType::Bool: return QStringLiteral("b");
    case QMetaType::Double: return QStringLiteral("d");
    case QMetaType::QString: return QStringLiteral("s");
    default: break;
    }
    if (v.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return QStringLiteral("o");
    if (v.metaType() == QMetaType::fromType<QDBusVariant>())
        return QStringLiteral("v");
    return QString::fromLatin1(v.typeName());
}

// A bus argument as the value of a parameter: the parameter's own bus type
// (an integer also for a float). False when it is another type.
bool BusArgumentValue(const QVariant& v, ValueType type, AutomationValue& out)
{
    const int id = v.metaType().id();
    switch (type) {
    case ValueType::Int32:
        if (id != QMetaType::Int)
            return false;
        out = AutomationValue::Int(v.toInt());
        return true;
    case ValueType::Float:
        if (id == QMetaType::Double)
            out = AutomationValue::Double(v.toDouble());
        else if (id == QMetaType::Int)
            out = AutomationValue::Int(v.toInt());
        else
            return false;
        return true;
    case ValueType::String:
        if (id != QMetaType::QString)
            return false;
        out = AutomationValue::String(v.toString().toStdString());
        return true;
    default: break;
    }
    return false;
}

QString BusTypeWord(ValueType type)
{
    switch (type) {
    case ValueType::Int32: return QStringLiteral("an int32 (i)");
    case ValueType::Float: return QStringLiteral("a double (d)");
    case ValueType::String: return QStringLiteral("a string (s)");
    default: break;
    }
    return QStringLiteral("an object path (o)");
}

} // namespace

struct CAutomationBusServer::Target {
    enum class Kind { Root, Application, Collection, Document } kind = Kind::Root;
    QPointer<CGyroluxDoc> doc;
    AutomationInterface Interface() const
    {
        return kind == Kind::Application  ? AutomationInterface::Application
               : kind == Kind::Collection ? AutomationInterface::Collection
                                          : AutomationInterface::Document;
    }
};

CAutomationBusServer::CAutomationBusServer(QObject* parent) : QDBusVirtualObject(parent)
{
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();
}

CAutomationBusServer::~CAutomationBusServer()
{
    Stop();
}

bool CAutomationBusServer::Start(const QDBusConnection& connection, bool requestName, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!connection.isConnected())
        return fail(QStringLiteral("no connection to the bus: ") + connection.lastError().message());
    QDBusConnection bus = connection;
    auto gate = std::make_unique<CAutomationBusGate>(this);
    if (!bus.registerVirtualObject(QString::fromLatin1(kBusRootPath), gate.get(), QDBusConnection::SubPath))
        return fail(QStringLiteral("the object paths are taken"));
    gate->Open();
    m_pGate = std::move(gate);
    m_strConnection = bus.name();
    if (requestName) {
        if (!bus.registerService(QString::fromLatin1(kBusServiceName))) {
            bus.unregisterObject(QString::fromLatin1(kBusRootPath), QDBusConnection::UnregisterTree);
            m_pGate.reset();
            m_strConnection.clear();
            return fail(QStringLiteral("the name %1 is taken").arg(QString::fromLatin1(kBusServiceName)));
        }
        m_bNameOwned = true;
    }
    const QString connectionName = m_strConnection;
    g_hookSeedFileWritten.Set([connectionName](const std::string& path) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kBusApplicationPath), kBusDipoleExchange,
                                                         QStringLiteral("SeedWritten"));
        signal << QString::fromStdString(path);
        QDBusConnection(connectionName).send(signal);
    });
    return true;
}

void CAutomationBusServer::Stop()
{
    if (m_strConnection.isEmpty())
        return;
    g_hookSeedFileWritten.Reset();
    QDBusConnection bus(m_strConnection);
    if (m_bNameOwned)
        bus.unregisterService(QString::fromLatin1(kBusServiceName));
    bus.unregisterObject(QString::fromLatin1(kBusRootPath), QDBusConnection::UnregisterTree);
    m_pGate.reset();
    m_bNameOwned = false;
    m_strConnection.clear();
}

bool CAutomationBusServer::ResolvePath(const QString& path, Target& target) const
{
    const std::string p = path.toStdString();
    if (p == kBusRootPath) {
        target.kind = Target::Kind::Root;
        return true;
    }
    if (p == kBusApplicationPath) {
        target.kind = Target::Kind::Application;
        return true;
    }
    if (p == kBusDocumentsPath) {
        target.kind = Target::Kind::Collection;
        return true;
    }
    const int serial = BusDocumentSerial(p);
    const auto it = m_documents.find(serial);
    if (it == m_documents.end())
        return false;
    target.kind = Target::Kind::Document;
    target.doc = it->second;
    return true;
}

QString CAutomationBusServer::DocumentPath(CGyroluxDoc& doc)
{
    for (const auto& [serial, pointer] : m_documents)
        if (pointer.data() == &doc)
            return QString::fromStdString(BusDocumentPath(serial));
    const int serial = m_nNextSerial++;
    m_documents[serial] = &doc;
    return QString::fromStdString(BusDocumentPath(serial));
}

std::shared_ptr<CAutomationObject> CAutomationBusServer::MakeObject(const Target& target, HRESULT& hr)
{
    hr = S_OK;
    switch (target.kind) {
    case Target::Kind::Application: return std::make_shared<CApplicationAutomation>();
    case Target::Kind::Collection: return std::make_shared<CDocumentsCollection>();
    case Target::Kind::Document:
        if (target.doc)
            return GetDocumentAutomation(*target.doc);
        break;
    case Target::Kind::Root: break;
    }
    hr = E_UNEXPECTED;
    return nullptr;
}

QVariant CAutomationBusServer::ToBus(const AutomationValue& value)
{
    const auto pathOf = [this](const std::shared_ptr<CAutomationObject>& object) {
        switch (object->Interface()) {
        case AutomationInterface::Application: return QDBusObjectPath(QString::fromLatin1(kBusApplicationPath));
        case AutomationInterface::Collection: return QDBusObjectPath(QString::fromLatin1(kBusDocumentsPath));
        case AutomationInterface::Document: break;
        }
        CGyroluxDoc* doc = static_cast<CDocumentAutomation&>(*object).GetDocument();
        return QDBusObjectPath(doc ? DocumentPath(*doc) : QStringLiteral("/"));
    };
    switch (value.kind) {
    case AutomationValue::Kind::Empty: return QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
    case AutomationValue::Kind::Bool: return QVariant(value.boolean);
    case AutomationValue::Kind::Int32: return QVariant(static_cast<int>(value.int32));
    case AutomationValue::Kind::Double: return QVariant(value.number);
    case AutomationValue::Kind::String: return QVariant(QString::fromStdString(value.text));
    case AutomationValue::Kind::Object: return QVariant::fromValue(pathOf(value.object));
    case AutomationValue::Kind::Array: {
        QList<QDBusObjectPath> paths;
        for (const AutomationValue& item : value.array)
            if (item.kind == AutomationValue::Kind::Object)
                paths.push_back(pathOf(item.object));
        return QVariant::fromValue(paths);
    }
    }
    return {};
}

QString CAutomationBusServer::IntrospectionXml(const QString& path)
{
    Target target;
    if (!ResolvePath(path, target))
        return {};
    std::string xml = "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                      "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n";
    xml += kBusStandardInterfaces;
    switch (target.kind) {
    case Target::Kind::Root:
        xml += "  <node name=\"Application\"/>\n  <node name=\"Documents\"/>\n";
        break;
    case Target::Kind::Collection:
        xml += BusInterfaceXml(AutomationInterface::Collection);
        for (const auto& [serial, pointer] : m_documents)
            if (pointer)
                xml += "  <node name=\"" + std::to_string(serial) + "\"/>\n";
        break;
    default:
        xml += BusInterfaceXml(target.Interface());
        if (target.kind == Target::Kind::Application)
            xml += kBusDipoleExchangeXml;
        break;
    }
    xml += "</node>\n";
    return QString::fromStdString(xml);
}

QString CAutomationBusServer::introspect(const QString& path) const
{
    Target target;
    if (!ResolvePath(path, target) || target.kind == Target::Kind::Root)
        return {};
    return QString::fromStdString(BusInterfaceXml(target.Interface()));
}

bool CAutomationBusServer::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    Target target;
    if (!ResolvePath(message.path(), target))
        return false;
    const QString iface = message.interface();
    const QString name = message.member();
    const QVariantList in = message.arguments();
    const auto send = [&](const QDBusMessage& reply) {
        connection.send(reply);
        return true;
    };
    const auto sendError = [&](const QString& errorName, const QString& text) {
        return send(message.createErrorReply(errorName, text));
    };
    const auto sendFailure = [&](HRESULT hr, const std::string& text) {
        return sendError(QString::fromStdString(BusErrorName(hr)),
                         QString::fromStdString(text.empty() ? ResultText(hr) : text));
    };
    const auto invalidArgs = [&](const QString& text) {
        return sendError(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), text);
    };

    if (iface == kBusIntrospectable && name == QLatin1String("Introspect"))
        return send(message.createReply(IntrospectionXml(message.path())));
    if (target.kind == Target::Kind::Root)
        return sendError(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                         QStringLiteral("No interface %1 at %2").arg(iface, message.path()));

    // Command 3000 of the source analysis program: answered at once, then
    // routed as the menu command is (the active view, the document, the
    // application), whose messages may wait for the user. From the answer
    // until the command has ended (its box closed) it counts as a call in
    // progress: a second notice is refused as busy instead of queueing a
    // command that would open its box inside the first one's, box in box,
    // until the stack runs out.
    if (target.kind == Target::Kind::Application && iface == kBusDipoleExchange) {
        if (name != QLatin1String("DipoleModelReady"))
            return sendError(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                             QStringLiteral("No method %1 in %2").arg(name, iface));
        if (!in.isEmpty())
            return invalidArgs(QStringLiteral("%1.%2 takes no arguments").arg(iface, name));
        if (IsAutomationBusy())
            return sendFailure(RPC_E_CALL_REJECTED,
                               "DipoleModelReady: a task, another automation call or the command of an earlier "
                               "dipole model is running.");
        auto command = std::make_shared<CAutomationCallScope>();
        send(message.createReply());
        QMetaObject::invokeMethod(
            this,
            [command]() mutable {
                g_hookRouteProgramCommand(ID_BESA_CALLED);
                command.reset();
            },
            Qt::QueuedConnection);
        return true;
    }

    const AutomationInterface ti = target.Interface();
    const QString busInterface = QString::fromStdString(BusInterfaceName(ti));

    // Finds the member and the in values; sends the error and returns nullptr
    // when the call names none or passes the wrong values.
    const AutomationMember* member = nullptr;
    std::vector<AutomationValue> args;
    if (iface == kBusProperties) {
        const bool get = name == QLatin1String("Get"), set = name == QLatin1String("Set");
        const bool getAll = name == QLatin1String("GetAll");
        const int expected = get ? 2 : set ? 3 : getAll ? 1 : -1;
        if (expected < 0)
            return sendError(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                             QStringLiteral("No method %1 in %2").arg(name, iface));
        if (in.size() != expected || BusArgumentSignature(in[0]) != QLatin1String("s") ||
            (expected > 1 && BusArgumentSignature(in[1]) != QLatin1String("s")))
            return invalidArgs(QStringLiteral("%1.%2 takes the arguments (%3)")
                                   .arg(iface, name, get ? QStringLiteral("ss") : set ? QStringLiteral("ssv")
                                                                                      : QStringLiteral("s")));
        const QString propertyInterface = in[0].toString();
        if (!propertyInterface.isEmpty() && propertyInterface != busInterface)
            return sendError(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                             QStringLiteral("No interface %1 at %2").arg(propertyInterface, message.path()));
        if (getAll) {
            if (IsAutomationBusy())
                return sendFailure(RPC_E_CALL_REJECTED, "A task or another automation call is running.");
            HRESULT hr = S_OK;
            std::shared_ptr<CAutomationObject> object = MakeObject(target, hr);
            if (!object)
                return sendFailure(hr, "the document is closed.");
            QVariantMap values;
            for (const AutomationMember& m : AutomationMembers(ti)) {
                if (m.kind != MemberKind::PropertyGet || !m.params.empty())
                    continue;
                AutomationValue result;
                if (!Failed(InvokeAutomationMember(*object, m, {}, result)))
                    values.insert(QString::fromStdString(m.name), ToBus(result));
            }
            return send(message.createReply(QVariant::fromValue(values)));
        }
        const std::string property = in[1].toString().toStdString();
        member = FindAutomationMember(ti, property, get ? MemberKind::PropertyGet : MemberKind::PropertyPut);
        if (!member || (get && !member->params.empty()))
            return sendError(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                             QStringLiteral("No property %1 in %2").arg(in[1].toString(), busInterface));
        if (set) {
            const QVariant value = in[2].value<QDBusVariant>().variant();
            AutomationValue converted;
            if (!BusArgumentValue(value, member->params.at(0).type, converted))
                return invalidArgs(QStringLiteral("%1 must be %2, got %3")
                                       .arg(QString::fromStdString(member->name), BusTypeWord(member->params[0].type),
                                            BusArgumentSignature(value)));
            args.push_back(converted);
        }
    } else if (iface.isEmpty() || iface == busInterface) {
        member = FindAutomationMember(ti, name.toStdString(), MemberKind::Method);
        if (!member)
            return sendError(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                             QStringLiteral("No method %1 in %2").arg(name, busInterface));
        if (in.size() != static_cast<int>(member->params.size()))
            return invalidArgs(QStringLiteral("%1 takes %2 argument(s), got %3")
                                   .arg(name)
                                   .arg(member->params.size())
                                   .arg(in.size()));
        for (int i = 0; i < in.size(); ++i) {
            AutomationValue converted;
            const MemberParam& p = member->params[static_cast<std::size_t>(i)];
            if (!BusArgumentValue(in[i], p.type, converted))
                return invalidArgs(QStringLiteral("%1: argument %2 (%3) must be %4, got %5")
                                       .arg(name)
                                       .arg(i + 1)
                                       .arg(QString::fromStdString(p.name), BusTypeWord(p.type),
                                            BusArgumentSignature(in[i])));
            args.push_back(converted);
        }
    } else {
        return sendError(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                         QStringLiteral("No interface %1 at %2").arg(iface, message.path()));
    }

    // Not while a task, a script or another call runs (they may hold the
    // document this call would change or close).
    if (IsAutomationBusy())
        return sendFailure(RPC_E_CALL_REJECTED, member->name + ": a task or another automation call is running.");
    HRESULT hr = S_OK;
    std::shared_ptr<CAutomationObject> object = MakeObject(target, hr);
    if (!object)
        return sendFailure(hr, member->name + ": the document is closed.");
    AutomationValue result;
    std::string text;
    hr = InvokeAutomationMember(*object, *member, args, result, &text);
    if (Failed(hr))
        return sendFailure(hr, text);
    // A bus client has no null object: a member that made nothing (a refused
    // creation) answers with its reason as an error.
    if (hr == S_FALSE)
        return sendFailure(E_FAIL, text);
    // The program's end asked from outside: with nobody at the screen the
    // unsaved work is kept rather than answered "No" for.
    if (ti == AutomationInterface::Application && member->name == "Exit")
        RequestAutomationExit(true);
    if (iface == kBusProperties) {
        if (member->kind == MemberKind::PropertyPut)
            return send(message.createReply());
        return send(message.createReply(QVariant::fromValue(QDBusVariant(ToBus(result)))));
    }
    if (member->result == ValueType::Void)
        return send(message.createReply());
    return send(message.createReply(ToBus(result)));
}

bool StartAutomationServer(const QDBusConnection& connection)
{
    if (!g_pAutomationBusServer)
        g_pAutomationBusServer = new CAutomationBusServer();
    QString error;
    if (g_pAutomationBusServer->Start(connection, true, &error))
        return true;
    std::fprintf(stderr, "Gyrolux: the automation objects are not on the session bus: %s\n",
                 error.toLocal8Bit().constData());
    return false;
}

void StopAutomationServer()
{
    delete g_pAutomationBusServer;
    g_pAutomationBusServer = nullptr;
}

CAutomationBusServer* GetAutomationBusServer()
{
    return g_pAutomationBusServer;
}

#include "moc_AutomationBus.cpp"
