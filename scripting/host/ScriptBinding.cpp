#include "scripting/host/ScriptBinding.h"

#include "platform/AsciiCase.h"
#include "platform/ProgramEnd.h"
#include "scripting/automation/AutomationObjects.h"
#include "scripting/host/ScriptFileSystem.h"
#include "scripting/host/ScriptHostRules.h"

namespace {

// Script errors of the language runtime (their numbers).
constexpr HRESULT kBindingErrCannotCreateObject = static_cast<HRESULT>(0x800A01ADu); // 429
constexpr HRESULT kBindingErrNotSupported = static_cast<HRESULT>(0x800A01B6u);       // 438
constexpr HRESULT kBindingErrObjectRequired = static_cast<HRESULT>(0x800A01A8u);     // 424

// The script side of the binding: one prototype per interface, made when the
// first object of the interface is wrapped. A member is looked up in the
// member table (bridge.member) the first time its name is used and is then
// kept on the prototype under its own name; a Proxy at the end of the
// prototype chain finds names without letter case. Also: wrapping handles,
// the JScript globals, the file system object. The run makes no more than it
// uses: a script that reaches three members of one interface costs three
// lookups, not the whole table.
const char* const kBindingSource = R"JS(
(function (bridge, fs, callable) {
    var objectMembers = Object.getOwnPropertyNames(Object.prototype);
    function argsOf(a) { return Array.prototype.slice.call(a); }

    function makeKind(iface) {
        // Lower-case name: the member's entry {name, method, get, put}, or
        // null for a name the interface does not have.
        var table = Object.create(null);
        var proto;
        function define(e) {
            if (e.method !== undefined) {
                var d = e.method;
                Object.defineProperty(proto, e.name, {
                    value: function () { return bridge.call(this.__h, d, argsOf(arguments)); }
                });
                return;
            }
            var g = e.get, s = e.put, n = e.name;
            Object.defineProperty(proto, n, {
                get: g !== undefined ? function () { return bridge.get(this.__h, g); }
                                     : function () { bridge.refuse(n); },
                set: s !== undefined ? function (v) { bridge.put(this.__h, s, v); }
                                     : function () { bridge.readOnly(n); }
            });
        }
        function entry(p) {
            var key = p.toLowerCase();
            if (key in table) return table[key];
            var e = bridge.member(iface, p);
            table[key] = e;
            if (e) define(e);
            return e;
        }
        function member(e, receiver) {
            if (e.method !== undefined) {
                var d = e.method;
                return function () { return bridge.call(receiver.__h, d, argsOf(arguments)); };
            }
            if (e.get !== undefined) return bridge.get(receiver.__h, e.get);
            bridge.refuse(e.name);
        }
        var fallback = new Proxy(Object.create(null), {
            get: function (t, p, receiver) {
                if (typeof p !== "string") return undefined;
                var e = entry(p);
                // The member's own name is on the prototype from now on.
                if (e) return p === e.name ? Reflect.get(proto, p, receiver) : member(e, receiver);
                if (objectMembers.indexOf(p) >= 0) return Object.prototype[p];
                bridge.refuse(p);
            },
            set: function (t, p, v, receiver) {
                var e = typeof p === "string" ? entry(p) : null;
                // As if the member had been on the prototype all along.
                if (e && p === e.name) return Reflect.set(proto, p, v, receiver);
                if (e && e.put !== undefined) bridge.put(receiver.__h, e.put, v);
                else if (e) bridge.readOnly(e.name);
                else bridge.refuse(String(p));
                return true;
            },
            has: function (t, p) {
                return typeof p === "string" && (entry(p) !== null || objectMembers.indexOf(p) >= 0);
            }
        });
        proto = Object.create(fallback);
        return {proto: proto, callable: callable[iface]};
    }
    var kinds = [];

    function wrap(h, i) {
        var k = kinds[i] || (kinds[i] = makeKind(i)), o;
        if (k.callable) {
            o = function () { return bridge.call(o.__h, 0, argsOf(arguments)); };
            Object.setPrototypeOf(o, k.proto);
        } else {
            o = Object.create(k.proto);
        }
        Object.defineProperty(o, "__h", {value: h});
        return o;
    }

    function Enumerator(collection) {
        if (!(this instanceof Enumerator)) return new Enumerator(collection);
        this._items = bridge.enumerate(collection);
        this._index = 0;
    }
    Enumerator.prototype.atEnd = function () { return this._index >= this._items.length; };
    Enumerator.prototype.item = function () {
        return this._index < this._items.length ? this._items[this._index] : undefined;
    };
    Enumerator.prototype.moveNext = function () { if (this._index < this._items.length) ++this._index; };
    Enumerator.prototype.moveFirst = function () { this._index = 0; };

    function ActiveXObject(progId) { return bridge.createObject(String(progId)); }

    // An object whose members (functions) and properties (getters) are found
    // without letter case.
    function caseless(methods, properties) {
        var table = Object.create(null);
        Object.keys(methods).forEach(function (k) { table[k.toLowerCase()] = {fn: methods[k]}; });
        Object.keys(properties).forEach(function (k) { table[k.toLowerCase()] = {getter: properties[k]}; });
        return new Proxy(Object.create(null), {
            get: function (t, p) {
                if (typeof p !== "string") return undefined;
                var e = table[p.toLowerCase()];
                if (e) return e.getter ? e.getter() : e.fn;
                if (objectMembers.indexOf(p) >= 0) return Object.prototype[p];
                bridge.refuse(p);
            },
            set: function (t, p) { bridge.refuse(String(p)); return true; },
            has: function (t, p) { return typeof p === "string" && p.toLowerCase() in table; }
        });
    }
    function textOf(v) { return v === undefined || v === null ? "" : String(v); }
    function textStream(h) {
        return caseless({
            Write: function (s) { fs.write(h, textOf(s)); },
            WriteLine: function (s) { fs.write(h, textOf(s) + "\n"); },
            WriteBlankLines: function (n) { fs.writeBlankLines(h, Number(n)); },
            ReadLine: function () { return fs.readLine(h); },
            ReadAll: function () { return fs.readAll(h); },
            Close: function () { fs.close(h); }
        }, {
            AtEndOfStream: function () { return fs.atEnd(h); }
        });
    }
    function fileSystem() {
        return caseless({
            CreateTextFile: function (path, overwrite) {
                return textStream(fs.createTextFile(textOf(path), overwrite === undefined ? true : !!overwrite));
            },
            OpenTextFile: function (path, mode, create) {
                return textStream(fs.openTextFile(textOf(path), mode === undefined ? 1 : Number(mode), !!create));
            },
            FileExists: function (path) { return fs.fileExists(textOf(path)); },
            FolderExists: function (path) { return fs.folderExists(textOf(path)); }
        }, {});
    }
    return {wrap: wrap, Enumerator: Enumerator, ActiveXObject: ActiveXObject, fileSystem: fileSystem};
})
)JS";

} // namespace

CScriptBinding::CScriptBinding(QJSEngine& engine) : m_engine(engine)
{
    m_pFileSystem = std::make_unique<CScriptFileSystem>(*this);
    // Whether the objects of an interface can be called for their default
    // member; the members themselves are looked up when a script uses them.
    QJSValue callable = m_engine.newArray(3);
    const AutomationInterface all[] = {AutomationInterface::Application, AutomationInterface::Collection,
                                       AutomationInterface::Document};
    for (AutomationInterface iface : all)
        callable.setProperty(static_cast<quint32>(iface),
                             FindAutomationMember(iface, DISPID_VALUE, MemberKind::Method) != nullptr);
    // The engine must not delete the C++ objects it is given.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(m_pFileSystem.get(), QJSEngine::CppOwnership);
    const QJSValue factory =
        m_engine.evaluate(QString::fromUtf8(kBindingSource), QString::fromLatin1(kBindingSourceName));
    m_api = factory.call({m_engine.newQObject(this), m_engine.newQObject(m_pFileSystem.get()), callable});
    m_wrap = m_api.property(QStringLiteral("wrap"));
}

CScriptBinding::~CScriptBinding()
{
    // Streams left open are saved before the objects go.
    m_pFileSystem.reset();
    m_wrappers.clear();
    m_objects.clear();
}

void CScriptBinding::InstallJScriptGlobals()
{
    QJSValue global = m_engine.globalObject();
    global.setProperty(QStringLiteral("ActiveXObject"), m_api.property(QStringLiteral("ActiveXObject")));
    global.setProperty(QStringLiteral("Enumerator"), m_api.property(QStringLiteral("Enumerator")));
}

QJSValue CScriptBinding::CreateObject(const QString& progId)
{
    const std::string id = progId.trimmed().toStdString();
    if (gy::AsciiEqualsNoCase(id, "Gyrolux.1") || gy::AsciiEqualsNoCase(id, "Gyrolux"))
        return Wrap(std::make_shared<CApplicationAutomation>());
    if (gy::AsciiEqualsNoCase(id, "Scripting.FileSystemObject"))
        return m_api.property(QStringLiteral("fileSystem")).call();
    ThrowError(kBindingErrCannotCreateObject, QStringLiteral("Automation server can't create object: ") + progId);
    return QJSValue(QJSValue::UndefinedValue);
}

void CScriptBinding::ThrowError(HRESULT hr, const QString& message)
{
    QJSValue error = m_engine.newErrorObject(QJSValue::GenericError, message);
    error.setProperty(QStringLiteral("number"), static_cast<int>(hr));
    error.setProperty(QStringLiteral("description"), message);
    m_engine.throwError(error);
}

CAutomationObject* CScriptBinding::ObjectOf(int handle)
{
    if (handle < 1 || static_cast<std::size_t>(handle) > m_objects.size()) {
        ThrowError(kBindingErrObjectRequired, QStringLiteral("Object required"));
        return nullptr;
    }
    return m_objects[static_cast<std::size_t>(handle) - 1].get();
}

QJSValue CScriptBinding::Wrap(const std::shared_ptr<CAutomationObject>& object)
{
    const auto it = m_wrappers.find(object.get());
    if (it != m_wrappers.end())
        return it->second;
    m_objects.push_back(object);
    const int handle = static_cast<int>(m_objects.size());
    QJSValue wrapper = m_wrap.call({handle, static_cast<int>(object->Interface())});
    m_wrappers.emplace(object.get(), wrapper);
    return wrapper;
}

QJSValue CScriptBinding::ToScript(const AutomationValue& value, ValueType type)
{
    switch (value.kind) {
    case AutomationValue::Kind::Empty:
        // An object result left empty is the script's null ("Nothing").
        return (type == ValueType::Object || type == ValueType::Variant) ? QJSValue(QJSValue::NullValue)
                                                                         : QJSValue(QJSValue::UndefinedValue);
    case AutomationValue::Kind::Bool: return QJSValue(value.boolean);
    case AutomationValue::Kind::Int32: return QJSValue(static_cast<int>(value.int32));
    case AutomationValue::Kind::Double: return QJSValue(value.number);
    case AutomationValue::Kind::String: return QJSValue(QString::fromStdString(value.text));
    case AutomationValue::Kind::Object: return Wrap(value.object);
    case AutomationValue::Kind::Array: {
        QJSValue array = m_engine.newArray(static_cast<uint>(value.array.size()));
        for (std::size_t i = 0; i < value.array.size(); ++i)
            array.setProperty(static_cast<quint32>(i), ToScript(value.array[i], ValueType::Variant));
        return array;
    }
    }
    return QJSValue(QJSValue::UndefinedValue);
}

HRESULT CScriptBinding::FromScript(const QJSValue& value, AutomationValue& out) const
{
    if (value.isUndefined() || value.isNull()) {
        out = AutomationValue();
    } else if (value.isBool()) {
        out = AutomationValue::Bool(value.toBool());
    } else if (value.isNumber()) {
        out = AutomationValue::Double(value.toNumber());
    } else if (value.isString()) {
        out = AutomationValue::String(value.toString().toStdString());
    } else if (value.isObject() && value.hasOwnProperty(QStringLiteral("__h"))) {
        const int handle = value.property(QStringLiteral("__h")).toInt();
        if (handle < 1 || static_cast<std::size_t>(handle) > m_objects.size())
            return DISP_E_TYPEMISMATCH;
        out = AutomationValue::Object(m_objects[static_cast<std::size_t>(handle) - 1]);
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

QJSValue CScriptBinding::Invoke(int handle, int dispid, MemberKind kind, const std::vector<AutomationValue>& args)
{
    CAutomationObject* object = ObjectOf(handle);
    if (!object)
        return QJSValue(QJSValue::UndefinedValue);
    const AutomationMember* member = FindAutomationMember(object->Interface(), dispid, kind);
    if (!member) {
        ThrowError(kBindingErrNotSupported, QStringLiteral("Object doesn't support this property or method"));
        return QJSValue(QJSValue::UndefinedValue);
    }
    AutomationValue result;
    std::string message;
    const HRESULT hr = InvokeAutomationMember(*object, *member, args, result, &message);
    // A termination signal taken: the script does not go on (no catch of its
    // own passes over it).
    if (ProgramEndSignal() != 0)
        m_engine.setInterrupted(true);
    if (Failed(hr)) {
        ThrowError(hr, QString::fromStdString(message));
        return QJSValue(QJSValue::UndefinedValue);
    }
    return ToScript(result, member->result);
}

QJSValue CScriptBinding::get(int handle, int dispid)
{
    return Invoke(handle, dispid, MemberKind::PropertyGet, {});
}

void CScriptBinding::put(int handle, int dispid, const QJSValue& value)
{
    AutomationValue v;
    if (Failed(FromScript(value, v))) {
        ThrowError(DISP_E_TYPEMISMATCH, QStringLiteral("Type mismatch"));
        return;
    }
    Invoke(handle, dispid, MemberKind::PropertyPut, {v});
}

QJSValue CScriptBinding::call(int handle, int dispid, const QJSValue& args)
{
    std::vector<AutomationValue> values;
    const int n = args.property(QStringLiteral("length")).toInt();
    values.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) {
        AutomationValue v;
        if (Failed(FromScript(args.property(static_cast<quint32>(i)), v))) {
            ThrowError(DISP_E_TYPEMISMATCH, QStringLiteral("Type mismatch: argument %1").arg(i + 1));
            return QJSValue(QJSValue::UndefinedValue);
        }
        values.push_back(std::move(v));
    }
    return Invoke(handle, dispid, MemberKind::Method, values);
}

QJSValue CScriptBinding::enumerate(const QJSValue& collection)
{
    if (collection.isUndefined() || collection.isNull())
        return m_engine.newArray(0);
    AutomationValue v;
    if (Failed(FromScript(collection, v)) || v.kind != AutomationValue::Kind::Object ||
        !FindAutomationMember(v.object->Interface(), DISPID_NEWENUM, MemberKind::PropertyGet)) {
        ThrowError(kBindingErrNotSupported, QStringLiteral("Object doesn't support this property or method"));
        return QJSValue(QJSValue::UndefinedValue);
    }
    return get(collection.property(QStringLiteral("__h")).toInt(), DISPID_NEWENUM);
}

QJSValue CScriptBinding::member(int iface, const QString& name)
{
    if (iface < 0 || iface > static_cast<int>(AutomationInterface::Document))
        return QJSValue(QJSValue::NullValue);
    // Every row of the name, in the table's order: the first gives the name
    // the member is known by, each row its kind's dispatch identifier.
    QJSValue entry(QJSValue::NullValue);
    const std::string wanted = name.toStdString();
    for (const AutomationMember& m : AutomationMembers(static_cast<AutomationInterface>(iface))) {
        if (!gy::AsciiEqualsNoCase(wanted, m.name))
            continue;
        if (entry.isNull()) {
            entry = m_engine.newObject();
            entry.setProperty(QStringLiteral("name"), QString::fromStdString(m.name));
        }
        const QString kind = m.kind == MemberKind::Method        ? QStringLiteral("method")
                             : m.kind == MemberKind::PropertyGet ? QStringLiteral("get")
                                                                 : QStringLiteral("put");
        entry.setProperty(kind, m.dispid);
    }
    return entry;
}

QJSValue CScriptBinding::createObject(const QString& progId)
{
    return CreateObject(progId);
}

void CScriptBinding::refuse(const QString& name)
{
    ThrowError(kBindingErrNotSupported, QStringLiteral("Object doesn't support this property or method: ") + name);
}

void CScriptBinding::readOnly(const QString& name)
{
    ThrowError(kBindingErrNotSupported, QStringLiteral("Property is read-only: ") + name);
}

ScriptErrorInfo LocateScriptError(const QJSValue& error, const QStringList& stack, const std::string& text)
{
    ScriptErrorInfo info;
    bool found = false;
    // Frames read "function:line:column:file".
    for (const QString& frame : stack) {
        const QStringList parts = frame.split(QLatin1Char(':'));
        if (parts.size() < 4)
            continue;
        const QString file = parts.mid(3).join(QLatin1Char(':'));
        if (!file.endsWith(QLatin1String(kScriptSourceName)))
            continue;
        const int line = parts[1].toInt();
        const int column = parts[2].toInt();
        info.line = line > 0 ? line - 1 : 0;
        info.charPosition = column > 0 ? column - 1 : 0;
        found = true;
        break;
    }
    if (!found && error.isError()) {
        const int line = error.property(QStringLiteral("lineNumber")).toInt();
        info.line = line > 0 ? line - 1 : 0;
    }
    info.sourceLine = ScriptSourceLine(text, info.line);
    // The engine's reason: a member's failure as the member gave it, an
    // error of the language as "ReferenceError: f is not defined", any other
    // thrown value as its text.
    const QJSValue description = error.isError() ? error.property(QStringLiteral("description")) : QJSValue();
    info.description = (description.isString() && !description.toString().isEmpty() ? description.toString()
                                                                                       : error.toString())
                           .toStdString();
    return info;
}

#include "moc_ScriptBinding.cpp"
