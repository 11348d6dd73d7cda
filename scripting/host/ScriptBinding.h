#pragma once
// The automation objects inside a QJSEngine, for JScript and for the engines
// that run on the same JavaScript engine (VBScript translated to JavaScript).
//
// Each automation object becomes one script object (the same object every
// time it comes back, so two reads of ActiveDocument are ===), whose members
// are made from the member table: properties as properties (a put where the
// table has one), methods as functions returning the member's out value, and
// every name also found without letter case (app.documents.count). A
// collection can be called for its default member (docs(1) is docs.Item(1)).
// A failure code becomes a thrown Error whose number is the code; a name the
// object does not have throws "Object doesn't support this property or method".
//
// The JScript globals: ActiveXObject(progId) ("Gyrolux.1" or "Gyrolux": a new
// application object; "Scripting.FileSystemObject": text files, see
// ScriptFileSystem.h) and Enumerator(collection) (atEnd, item, moveNext,
// moveFirst over a snapshot of the collection).

#include "scripting/automation/AutomationDispatch.h"
#include "scripting/host/ActiveScriptEngine.h"

#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <QStringList>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CScriptFileSystem;

// The source names a run evaluates its script and the binding under; an error
// is located in the script by the first frame of the script's source name.
inline constexpr const char* kScriptSourceName = "gyrolux-script";
inline constexpr const char* kBindingSourceName = "gyrolux-binding";

class CScriptBinding : public QObject {
    Q_OBJECT
public:
    explicit CScriptBinding(QJSEngine& engine);
    ~CScriptBinding() override;

    // Puts ActiveXObject and Enumerator into the engine's global object.
    void InstallJScriptGlobals();

    // A new object of the class the ProgID names (compared without letter
    // case); throws a script error (429) for any other name.
    QJSValue CreateObject(const QString& progId);
    // The script value of an automation value; objects are wrapped once.
    QJSValue ToScript(const AutomationValue& value, ValueType type = ValueType::Void);
    // The automation value of a script value; DISP_E_TYPEMISMATCH for a script
    // object that is not an automation object.
    HRESULT FromScript(const QJSValue& value, AutomationValue& out) const;
    // Throws a script Error with the message; its number is the code.
    void ThrowError(HRESULT hr, const QString& message);

    // The number of automation objects the run holds.
    std::size_t ObjectCount() const { return m_objects.size(); }

    // Called by the binding's script side.
    Q_INVOKABLE QJSValue get(int handle, int dispid);
    Q_INVOKABLE void put(int handle, int dispid, const QJSValue& value);
    Q_INVOKABLE QJSValue call(int handle, int dispid, const QJSValue& args);
    Q_INVOKABLE QJSValue enumerate(const QJSValue& collection);
    Q_INVOKABLE QJSValue createObject(const QString& progId);
    // The member of the interface with that name (compared without letter
    // case): {name, method, get, put} with the dispatch identifier of each
    // kind it has, or null.
    Q_INVOKABLE QJSValue member(int iface, const QString& name);
    Q_INVOKABLE void refuse(const QString& name);
    Q_INVOKABLE void readOnly(const QString& name);

private:
    CAutomationObject* ObjectOf(int handle);
    QJSValue Wrap(const std::shared_ptr<CAutomationObject>& object);
    QJSValue Invoke(int handle, int dispid, MemberKind kind, const std::vector<AutomationValue>& args);

    QJSEngine& m_engine;
    std::unique_ptr<CScriptFileSystem> m_pFileSystem;
    QJSValue m_api;
    QJSValue m_wrap;
    std::vector<std::shared_ptr<CAutomationObject>> m_objects;  // handle = index + 1
    std::unordered_map<CAutomationObject*, QJSValue> m_wrappers;
};

// Where a script's uncaught exception or syntax error lies: the first frame of
// the script's own source in the stack (line and column are 1-based there),
// else the error's lineNumber. The source line is taken from the text.
ScriptErrorInfo LocateScriptError(const QJSValue& error, const QStringList& stack, const std::string& text);
