#pragma once
// Calls into the automation objects by member: the values that pass in and
// out, the objects' common base, the conversion of arguments to a member's
// parameter types, and the count of calls in progress. The script bindings and
// the bus adaptors both call through InvokeAutomationMember.

#include "scripting/automation/AutomationResult.h"
#include "scripting/automation/MemberTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAutomationObject;

// One value passed to or from a member: what a script or a bus client gives
// (a number, a text, a truth value, an object) and what members return.
struct AutomationValue {
    enum class Kind { Empty, Bool, Int32, Double, String, Object, Array };

    Kind kind = Kind::Empty;
    bool boolean = false;
    std::int32_t int32 = 0;
    double number = 0.0;
    std::string text;
    std::shared_ptr<CAutomationObject> object;
    std::vector<AutomationValue> array;

    static AutomationValue Bool(bool b);
    static AutomationValue Int(std::int32_t i);
    static AutomationValue Double(double d);
    static AutomationValue String(std::string s);
    static AutomationValue Object(std::shared_ptr<CAutomationObject> o);
    static AutomationValue Array(std::vector<AutomationValue> a);
};

// The base of the application, collection and document objects. Each object
// raises the module's lock count while it lives.
class CAutomationObject : public std::enable_shared_from_this<CAutomationObject> {
public:
    CAutomationObject();
    virtual ~CAutomationObject();
    CAutomationObject(const CAutomationObject&) = delete;
    CAutomationObject& operator=(const CAutomationObject&) = delete;

    virtual AutomationInterface Interface() const = 0;

    // The member's body. The arguments have been converted to the member's
    // parameter types (Int32, Double for floats, String). A failure may say
    // why in message, for bus clients and script errors.
    virtual HRESULT Invoke(const AutomationMember& member, const std::vector<AutomationValue>& args,
                           AutomationValue& result, std::string& message) = 0;
};

// The server module's lock count: raised by every automation object and
// script site while it lives and around every script run; nothing happens
// when it reaches 0.
long ModuleLock();
long ModuleUnlock();
long ModuleLockCount();

// Converts a value to a parameter type the way automation does: numbers from
// texts that hold one, integers rounded half to even, "True"/"False" and -1/0
// for truth values, an empty value as 0 or "". DISP_E_TYPEMISMATCH or
// DISP_E_OVERFLOW when it cannot.
HRESULT CoerceAutomationValue(const AutomationValue& in, ValueType type, AutomationValue& out);

// Checks the argument count (DISP_E_PARAMNOTOPTIONAL for too few,
// DISP_E_BADPARAMCOUNT for too many), converts the arguments and calls the
// object's body. message says what failed ("Item: ...") or, for S_FALSE (a
// member that made nothing), why nothing was made. A text argument that names
// a file or folder and is longer than the system's paths or file names may be
// fails with E_INVALIDARG before the member runs. A call during which
// a dialog was refused because nobody can answer it (platform/
// UnansweredDialogs.h) fails with E_FAIL and the refusal as its reason.
HRESULT InvokeAutomationMember(CAutomationObject& object, const AutomationMember& member,
                               const std::vector<AutomationValue>& args, AutomationValue& result,
                               std::string* message = nullptr);

// The number of member calls in progress on this thread (a call that opens a
// modal dialog is in progress until it returns).
int AutomationCallDepth();

// Counts as a member call in progress while it lives. Every member call holds
// one; so does work that a bus message sets going after its answer (the
// command of DipoleModelReady, the close of Exit) from the answer until that
// work has ended, dialogs included: meanwhile other calls are refused as busy
// and the same message can not open a second dialog inside the first one.
class CAutomationCallScope {
public:
    CAutomationCallScope();
    ~CAutomationCallScope();
    CAutomationCallScope(const CAutomationCallScope&) = delete;
    CAutomationCallScope& operator=(const CAutomationCallScope&) = delete;
};
