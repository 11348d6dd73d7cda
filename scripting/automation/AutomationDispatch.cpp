#include "scripting/automation/AutomationDispatch.h"

#include "platform/AsciiCase.h"
#include "platform/StepLimits.h"
#include "scripting/automation/ArgumentBounds.h"

#include "app/core/ReferencedFile.h"

#include "platform/MessageBox.h"
#include "platform/ProgramEnd.h"
#include "platform/StoredNames.h"
#include "platform/UnansweredDialogs.h"

#include <atomic>
#include <cerrno>
#include <new>
#include <charconv>
#include <climits>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace {

std::atomic<long> g_moduleLockCount{0};
std::atomic<int> g_automationCallDepth{0};

// A text as a number: blanks around it allowed, the whole rest must be the
// number (decimal, with sign, fraction and exponent, or &H hexadecimal).
bool DispatchParseNumber(const std::string& text, double& value)
{
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    std::size_t end = text.find_last_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return false;
    const std::string body = text.substr(begin, end - begin + 1);
    if (body.size() > 2 && body[0] == '&' && (body[1] == 'H' || body[1] == 'h')) {
        std::uint32_t hex = 0;
        const auto [ptr, ec] = std::from_chars(body.data() + 2, body.data() + body.size(), hex, 16);
        if (ec != std::errc() || ptr != body.data() + body.size())
            return false;
        value = static_cast<double>(static_cast<std::int32_t>(hex));
        return true;
    }
    for (char c : body)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
            return false;
    char* stop = nullptr;
    errno = 0;
    value = std::strtod(body.c_str(), &stop);
    return stop == body.c_str() + body.size() && errno == 0;
}

std::string DispatchFormatNumber(double d)
{
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    if (ec != std::errc())
        return "0";
    return std::string(buffer, ptr);
}

HRESULT DispatchToNumber(const AutomationValue& in, double& d)
{
    switch (in.kind) {
    case AutomationValue::Kind::Empty: d = 0; return S_OK;
    case AutomationValue::Kind::Bool: d = in.boolean ? -1 : 0; return S_OK;
    case AutomationValue::Kind::Int32: d = in.int32; return S_OK;
    case AutomationValue::Kind::Double: d = in.number; return S_OK;
    case AutomationValue::Kind::String: return DispatchParseNumber(in.text, d) ? S_OK : DISP_E_TYPEMISMATCH;
    case AutomationValue::Kind::Object:
    case AutomationValue::Kind::Array: break;
    }
    return DISP_E_TYPEMISMATCH;
}

const char* DispatchTypeWord(ValueType type)
{
    switch (type) {
    case ValueType::Int32: return "long";
    case ValueType::Float: return "float";
    case ValueType::String: return "String";
    default: break;
    }
    return "object";
}

} // namespace

AutomationValue AutomationValue::Bool(bool b)
{
    AutomationValue v;
    v.kind = Kind::Bool;
    v.boolean = b;
    return v;
}

AutomationValue AutomationValue::Int(std::int32_t i)
{
    AutomationValue v;
    v.kind = Kind::Int32;
    v.int32 = i;
    return v;
}

AutomationValue AutomationValue::Double(double d)
{
    AutomationValue v;
    v.kind = Kind::Double;
    v.number = d;
    return v;
}

AutomationValue AutomationValue::String(std::string s)
{
    AutomationValue v;
    v.kind = Kind::String;
    v.text = std::move(s);
    return v;
}

AutomationValue AutomationValue::Object(std::shared_ptr<CAutomationObject> o)
{
    AutomationValue v;
    if (!o)
        return v;
    v.kind = Kind::Object;
    v.object = std::move(o);
    return v;
}

AutomationValue AutomationValue::Array(std::vector<AutomationValue> a)
{
    AutomationValue v;
    v.kind = Kind::Array;
    v.array = std::move(a);
    return v;
}

CAutomationObject::CAutomationObject()
{
    ModuleLock();
}

CAutomationObject::~CAutomationObject()
{
    ModuleUnlock();
}

long ModuleLock()
{
    return ++g_moduleLockCount;
}

long ModuleUnlock()
{
    return --g_moduleLockCount;
}

long ModuleLockCount()
{
    return g_moduleLockCount.load();
}

int AutomationCallDepth()
{
    return g_automationCallDepth.load();
}

CAutomationCallScope::CAutomationCallScope()
{
    ++g_automationCallDepth;
}

CAutomationCallScope::~CAutomationCallScope()
{
    --g_automationCallDepth;
}

HRESULT CoerceAutomationValue(const AutomationValue& in, ValueType type, AutomationValue& out)
{
    switch (type) {
    case ValueType::Int32: {
        if (in.kind == AutomationValue::Kind::Int32) {
            out = in;
            return S_OK;
        }
        double d = 0;
        if (const HRESULT hr = DispatchToNumber(in, d); Failed(hr))
            return hr;
        if (std::isnan(d))
            return DISP_E_TYPEMISMATCH;
        // Automation rounds half to even ("banker's rounding").
        const double r = std::nearbyint(d);
        if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max())
            return DISP_E_OVERFLOW;
        out = AutomationValue::Int(static_cast<std::int32_t>(r));
        return S_OK;
    }
    case ValueType::Float: {
        double d = 0;
        if (const HRESULT hr = DispatchToNumber(in, d); Failed(hr))
            return hr;
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX)
            return DISP_E_OVERFLOW;
        out = AutomationValue::Double(static_cast<double>(static_cast<float>(d)));
        return S_OK;
    }
    case ValueType::String:
        switch (in.kind) {
        case AutomationValue::Kind::Empty: out = AutomationValue::String(""); return S_OK;
        case AutomationValue::Kind::Bool: out = AutomationValue::String(in.boolean ? "True" : "False"); return S_OK;
        case AutomationValue::Kind::Int32: out = AutomationValue::String(std::to_string(in.int32)); return S_OK;
        case AutomationValue::Kind::Double: out = AutomationValue::String(DispatchFormatNumber(in.number)); return S_OK;
        case AutomationValue::Kind::String: out = in; return S_OK;
        case AutomationValue::Kind::Object:
        case AutomationValue::Kind::Array: break;
        }
        return DISP_E_TYPEMISMATCH;
    case ValueType::Object:
    case ValueType::Variant:
        if (in.kind == AutomationValue::Kind::Object || in.kind == AutomationValue::Kind::Empty) {
            out = in;
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    case ValueType::Void:
    case ValueType::Enumerator: break;
    }
    return DISP_E_TYPEMISMATCH;
}

// Whether argument i names a file or folder (or the start of file names): a
// text parameter whose name says so, or the text a property of that name is
// set to (PathName). A file type is not a name.
static bool ArgumentNamesFile(const AutomationMember& member, std::size_t i)
{
    if (member.params[i].type != ValueType::String)
        return false;
    const std::string name =
        gy::AsciiLower(member.kind == MemberKind::PropertyPut ? member.name : member.params[i].name);
    if (name.find("type") != std::string::npos)
        return false;
    return name.find("file") != std::string::npos || name.find("folder") != std::string::npos ||
           name.find("path") != std::string::npos || name.find("prefix") != std::string::npos;
}

// Why a name can not be a file's name on this system: longer than a path may
// be, or with a folder or file name in it longer than one may be. Such a name
// names no file; it is refused before anything is sought or shown.
static std::string PathLimitProblem(const std::string& name)
{
    constexpr std::size_t kMaxPathBytes = PATH_MAX - 1;  // PATH_MAX counts the closing null
    constexpr std::size_t kMaxComponentBytes = NAME_MAX;
    const std::string limits = "this system takes a path of at most " + std::to_string(kMaxPathBytes) +
                               " bytes, with each folder or file name in it at most " +
                               std::to_string(kMaxComponentBytes) + " bytes";
    if (name.size() > kMaxPathBytes)
        return "is " + std::to_string(name.size()) + " bytes long; " + limits;
    std::size_t begin = 0;
    while (begin <= name.size()) {
        std::size_t end = name.find('/', begin);
        if (end == std::string::npos)
            end = name.size();
        if (end - begin > kMaxComponentBytes)
            return "holds a folder or file name of " + std::to_string(end - begin) + " bytes; " + limits;
        begin = end + 1;
    }
    return {};
}

static std::string CheckArgumentNames(const AutomationMember& member, const std::vector<AutomationValue>& args)
{
    for (std::size_t i = 0; i < args.size() && i < member.params.size(); ++i) {
        if (args[i].kind != AutomationValue::Kind::String || !ArgumentNamesFile(member, i))
            continue;
        const std::string argument = "argument " + std::to_string(i + 1) + " (" + member.params[i].name + ") > " +
                                     gy::ShortNameForMessage(args[i].text) + " < ";
        if (const std::string problem = PathLimitProblem(args[i].text); !problem.empty())
            return argument + problem + ". No file of that name was sought.";
        if (gy::HoldsReplacementMark(args[i].text))
            return argument +
                   "is not UTF-8 text as it came (it holds U+FFFD where a name's bytes were not UTF-8); no file "
                   "of that name was sought. Rename the file or folder to UTF-8 (for example with convmv).";
    }
    return {};
}

HRESULT InvokeAutomationMember(CAutomationObject& object, const AutomationMember& member,
                               const std::vector<AutomationValue>& args, AutomationValue& result, std::string* message)
{
    std::string why;
    const auto fail = [&](HRESULT hr) {
        if (message)
            *message = member.name + ": " + (why.empty() ? ResultText(hr) : why);
        return hr;
    };
    // A termination signal taken: the work is kept first, and no member runs
    // any more (a script does not go on).
    if (ActOnProgramEnd()) {
        why = std::string(ProgramEndReason()) + "; the member did not run.";
        return fail(E_FAIL);
    }
    if (args.size() < member.params.size()) {
        why = "expects " + std::to_string(member.params.size()) + " argument(s), got " + std::to_string(args.size()) +
              ".";
        return fail(DISP_E_PARAMNOTOPTIONAL);
    }
    if (args.size() > member.params.size()) {
        why = "expects " + std::to_string(member.params.size()) + " argument(s), got " + std::to_string(args.size()) +
              ".";
        return fail(DISP_E_BADPARAMCOUNT);
    }
    std::vector<AutomationValue> converted(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const HRESULT hr = CoerceAutomationValue(args[i], member.params[i].type, converted[i]);
        if (Failed(hr)) {
            why = "argument " + std::to_string(i + 1) + " (" + member.params[i].name + ") must be " +
                  DispatchTypeWord(member.params[i].type) + ": " + ResultText(hr);
            // A number out of the type's range: the message shows the number given.
            double given = 0;
            if (hr == DISP_E_OVERFLOW && !Failed(DispatchToNumber(args[i], given)))
                why += " (" + FormatArgumentNumber(given) + ")";
            return fail(hr);
        }
    }
    // Numbers that are not finite or out of their member's bounds.
    why = CheckArgumentBounds(member, converted);
    if (!why.empty())
        return fail(E_INVALIDARG);
    // A file or folder name longer than the system's names may be, or that
    // holds the mark of bytes that were not UTF-8 (a folder name read as
    // text, GetCurrentFolder in such a folder), names no file or another file
    // than the one meant: refused before any file is sought or named in a box.
    why = CheckArgumentNames(member, converted);
    if (!why.empty())
        return fail(E_INVALIDARG);
    result = AutomationValue();
    HRESULT hr = S_OK;
    // A member whose work failed has often said why in a box, which a script
    // or a bus client does not see: the failure's message carries its text.
    MessageWitness witness;
    // A dialog that nobody could answer was refused (a program without a
    // display): whatever the member made of the Cancel, the call failed, and
    // the refusal is its reason.
    RefusedDialogWitness dialogs;
    {
        CAutomationCallScope scope;
        // Documents the call opens leave the current folder as it is: the
        // relative names a script or a bus client gives keep meaning the
        // folder it started in, whatever it opened meanwhile.
        gy::CurrentFolderHold keepFolder;
        // Memory that runs out (or a thread the system can not start) ends
        // the call, with its reason, not the program: the script's catch or
        // the bus client gets the failure.
        try {
            hr = object.Invoke(member, converted, result, why);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
            why = StepEndedMessage(member.name, std::current_exception());
            GyMessageBox(why, MB_OK | MB_ICONERROR);
        } catch (const std::system_error&) {
            hr = E_FAIL;
            why = StepEndedMessage(member.name, std::current_exception());
            GyMessageBox(why, MB_OK | MB_ICONERROR);
        }
    }
    // A signal taken while the member ran (a long step, a wait): the work
    // is kept now, before the script goes on to its next statement.
    ActOnProgramEnd();
    const std::string refused = dialogs.LastRefusal();
    if (!refused.empty() && !Failed(hr))
        hr = E_FAIL;
    // A member that failed, or made nothing (S_FALSE: a refused creation,
    // whose empty result a script tests), says why with the text it showed.
    if (Failed(hr) || hr == S_FALSE) {
        result = AutomationValue();
        const std::string shown = refused.empty() ? witness.LastProblem() : refused;
        if (!shown.empty() && why.find(shown) == std::string::npos)
            why = why.empty() ? shown : why + " " + shown;
        return fail(hr);
    }
    return hr;
}
