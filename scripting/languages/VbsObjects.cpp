#include "scripting/languages/VbsObjects.h"

#include "platform/AsciiCase.h"
#include "scripting/host/ScriptTextFiles.h"

#include <unordered_map>

namespace {

// Member ids are dispatch identifiers moved past the negative ones.
constexpr int kVbsDispatchBase = 8;

std::unordered_map<std::string, int> VbsMakeMemberIndex(AutomationInterface iface)
{
    std::unordered_map<std::string, int> m;
    for (const AutomationMember& member : AutomationMembers(iface))
        m.emplace(gy::AsciiUpper(member.name), member.dispid);
    return m;
}

const std::unordered_map<std::string, int>& VbsMemberIndex(AutomationInterface iface)
{
    static const std::unordered_map<std::string, int> tables[3] = {
        VbsMakeMemberIndex(AutomationInterface::Application), VbsMakeMemberIndex(AutomationInterface::Collection),
        VbsMakeMemberIndex(AutomationInterface::Document)};
    return tables[static_cast<int>(iface)];
}

// The file errors come as 0x800A.... codes: their low word is the language's number.
[[noreturn]] void VbsRaiseFileError(const ScriptFileError& e)
{
    CVbsError error;
    error.number = e.code & 0xFFFF;
    error.description = e.message;
    error.source = "Microsoft VBScript runtime error";
    throw error;
}

void VbsCheckFile(const ScriptFileError& e)
{
    if (e)
        VbsRaiseFileError(e);
}

std::string VbsTextArg(const std::vector<CVbsValue>& args, std::size_t k)
{
    return k < args.size() && args[k].type != VbsType::Missing ? VbsToString(args[k]) : std::string();
}

void VbsArgCount(const std::vector<CVbsValue>& args, std::size_t least, std::size_t most, const char* name)
{
    if (args.size() < least || args.size() > most)
        VbsRaise(kVbsErrWrongArguments, name);
    for (std::size_t k = 0; k < least; ++k)
        if (args[k].type == VbsType::Missing)
            VbsRaise(kVbsErrWrongArguments, name);
}

enum VbsStreamMember { kVbsStreamWrite, kVbsStreamWriteLine, kVbsStreamWriteBlankLines, kVbsStreamReadLine,
                       kVbsStreamReadAll, kVbsStreamClose, kVbsStreamAtEnd };

class CVbsTextStream : public CVbsObject {
public:
    CVbsTextStream(std::shared_ptr<CScriptTextFiles> files, int handle) : m_files(std::move(files)), m_handle(handle) {}

    std::string TypeName() const override { return "TextStream"; }
    const void* MemberTag() const override
    {
        static const char tag = 0;
        return &tag;
    }
    int FindMember(std::string_view u) const override
    {
        if (u == "WRITE") return kVbsStreamWrite;
        if (u == "WRITELINE") return kVbsStreamWriteLine;
        if (u == "WRITEBLANKLINES") return kVbsStreamWriteBlankLines;
        if (u == "READLINE") return kVbsStreamReadLine;
        if (u == "READALL") return kVbsStreamReadAll;
        if (u == "CLOSE") return kVbsStreamClose;
        if (u == "ATENDOFSTREAM") return kVbsStreamAtEnd;
        return -1;
    }
    void Invoke(int member, VbsInvoke kind, std::vector<CVbsValue>& args, CVbsValue& result) override
    {
        if (kind != VbsInvoke::Get)
            VbsRaise(kVbsErrWrongArguments);
        ScriptFileError e;
        switch (member) {
        case kVbsStreamWrite:
            VbsArgCount(args, 1, 1, "Write");
            m_files->Write(m_handle, VbsToString(args[0]), e);
            break;
        case kVbsStreamWriteLine:
            VbsArgCount(args, 0, 1, "WriteLine");
            m_files->Write(m_handle, VbsTextArg(args, 0) + "\n", e);
            break;
        case kVbsStreamWriteBlankLines:
            VbsArgCount(args, 1, 1, "WriteBlankLines");
            m_files->WriteBlankLines(m_handle, VbsToLong(args[0]), e);
            break;
        case kVbsStreamReadLine:
            VbsArgCount(args, 0, 0, "ReadLine");
            result = CVbsValue::String(m_files->ReadLine(m_handle, e));
            break;
        case kVbsStreamReadAll:
            VbsArgCount(args, 0, 0, "ReadAll");
            result = CVbsValue::String(m_files->ReadAll(m_handle, e));
            break;
        case kVbsStreamClose:
            VbsArgCount(args, 0, 0, "Close");
            m_files->Close(m_handle, e);
            break;
        case kVbsStreamAtEnd:
            VbsArgCount(args, 0, 0, "AtEndOfStream");
            result = CVbsValue::Boolean(m_files->AtEnd(m_handle, e));
            break;
        default:
            VbsRaise(kVbsErrNoMember);
        }
        VbsCheckFile(e);
    }

private:
    std::shared_ptr<CScriptTextFiles> m_files;
    int m_handle;
};

enum VbsFsoMember { kVbsFsoCreateTextFile, kVbsFsoOpenTextFile, kVbsFsoFileExists, kVbsFsoFolderExists };

class CVbsFileSystemObject : public CVbsObject {
public:
    CVbsFileSystemObject() : m_files(std::make_shared<CScriptTextFiles>()) {}

    std::string TypeName() const override { return "FileSystemObject"; }
    const void* MemberTag() const override
    {
        static const char tag = 0;
        return &tag;
    }
    int FindMember(std::string_view u) const override
    {
        if (u == "CREATETEXTFILE") return kVbsFsoCreateTextFile;
        if (u == "OPENTEXTFILE") return kVbsFsoOpenTextFile;
        if (u == "FILEEXISTS") return kVbsFsoFileExists;
        if (u == "FOLDEREXISTS") return kVbsFsoFolderExists;
        return -1;
    }
    void Invoke(int member, VbsInvoke kind, std::vector<CVbsValue>& args, CVbsValue& result) override
    {
        if (kind != VbsInvoke::Get)
            VbsRaise(kVbsErrWrongArguments);
        ScriptFileError e;
        const auto has = [&args](std::size_t k) { return k < args.size() && args[k].type != VbsType::Missing; };
        switch (member) {
        case kVbsFsoCreateTextFile: {
            VbsArgCount(args, 1, 3, "CreateTextFile");
            const bool overwrite = has(1) ? VbsToBoolean(args[1]) : true;
            const int handle = m_files->CreateTextFile(VbsToString(args[0]), overwrite, e);
            VbsCheckFile(e);
            result = CVbsValue::Object(std::make_shared<CVbsTextStream>(m_files, handle));
            return;
        }
        case kVbsFsoOpenTextFile: {
            VbsArgCount(args, 1, 4, "OpenTextFile");
            const int mode = has(1) ? VbsToLong(args[1]) : 1;
            const bool create = has(2) && VbsToBoolean(args[2]);
            const int handle = m_files->OpenTextFile(VbsToString(args[0]), mode, create, e);
            VbsCheckFile(e);
            result = CVbsValue::Object(std::make_shared<CVbsTextStream>(m_files, handle));
            return;
        }
        case kVbsFsoFileExists:
            VbsArgCount(args, 1, 1, "FileExists");
            result = CVbsValue::Boolean(m_files->FileExists(VbsToString(args[0])));
            return;
        case kVbsFsoFolderExists:
            VbsArgCount(args, 1, 1, "FolderExists");
            result = CVbsValue::Boolean(m_files->FolderExists(VbsToString(args[0])));
            return;
        default:
            VbsRaise(kVbsErrNoMember);
        }
    }

private:
    std::shared_ptr<CScriptTextFiles> m_files;
};

std::string VbsTrimmedLower(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    const std::size_t e = s.find_last_not_of(" \t");
    return gy::AsciiLower(s.substr(b, e - b + 1));
}

} // namespace

void VbsRaiseResult(HRESULT hr, const std::string& message)
{
    CVbsError e;
    const std::uint32_t code = static_cast<std::uint32_t>(hr);
    if ((code & 0xFFFF0000u) == 0x800A0000u)
        e.number = static_cast<std::int32_t>(code & 0xFFFFu);
    else if (hr == DISP_E_TYPEMISMATCH)
        e.number = kVbsErrTypeMismatch;
    else if (hr == DISP_E_OVERFLOW)
        e.number = kVbsErrOverflow;
    else if (hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_PARAMNOTOPTIONAL)
        e.number = kVbsErrWrongArguments;
    else if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME)
        e.number = kVbsErrNoMember;
    else
        e.number = hr;
    e.description = message;
    if (e.description.empty())
        e.description = VbsErrorText(e.number);
    if (e.description.empty())
        e.description = ResultText(hr);
    if (e.description.empty())
        e.description = "Automation error " + FormatResult(hr);
    e.source = "Gyrolux";
    throw e;
}

AutomationValue VbsToAutomation(const CVbsValue& v)
{
    switch (v.type) {
    case VbsType::Empty: return AutomationValue();
    case VbsType::Null: VbsRaise(kVbsErrInvalidNull);
    case VbsType::Missing: VbsRaise(kVbsErrWrongArguments);
    case VbsType::Boolean: return AutomationValue::Bool(v.i != 0);
    case VbsType::Byte:
    case VbsType::Integer:
    case VbsType::Long: return AutomationValue::Int(v.i);
    case VbsType::Single:
    case VbsType::Double:
    case VbsType::Date: return AutomationValue::Double(v.d);
    case VbsType::String: return AutomationValue::String(v.Str());
    case VbsType::Object: {
        if (!v.object)
            return AutomationValue();
        const auto* automation = dynamic_cast<const CVbsAutomationObject*>(v.object.get());
        if (!automation)
            VbsRaise(kVbsErrTypeMismatch, v.object->TypeName());
        return AutomationValue::Object(automation->Object());
    }
    case VbsType::Array: {
        std::vector<AutomationValue> items;
        if (v.array)
            for (const CVbsValue& item : v.array->items)
                items.push_back(VbsToAutomation(item));
        return AutomationValue::Array(std::move(items));
    }
    }
    VbsRaise(kVbsErrTypeMismatch);
}

CVbsValue VbsFromAutomation(const AutomationValue& v, ValueType type)
{
    switch (v.kind) {
    case AutomationValue::Kind::Empty:
        return type == ValueType::Object || type == ValueType::Variant ? CVbsValue::Nothing() : CVbsValue();
    case AutomationValue::Kind::Bool: return CVbsValue::Boolean(v.boolean);
    case AutomationValue::Kind::Int32: return CVbsValue::Long(v.int32);
    case AutomationValue::Kind::Double:
        return type == ValueType::Float ? CVbsValue::Single(v.number) : CVbsValue::Double(v.number);
    case AutomationValue::Kind::String: return CVbsValue::String(v.text);
    case AutomationValue::Kind::Object:
        return v.object ? CVbsValue::Object(std::make_shared<CVbsAutomationObject>(v.object)) : CVbsValue::Nothing();
    case AutomationValue::Kind::Array: {
        auto a = std::make_shared<CVbsArray>();
        a->upper = {static_cast<std::int32_t>(v.array.size()) - 1};
        for (const AutomationValue& item : v.array)
            a->items.push_back(VbsFromAutomation(item, ValueType::Variant));
        return CVbsValue::Array(std::move(a));
    }
    }
    return CVbsValue();
}

CVbsAutomationObject::CVbsAutomationObject(std::shared_ptr<CAutomationObject> object) : m_object(std::move(object))
{
}

std::string CVbsAutomationObject::TypeName() const
{
    return InterfaceName(m_object->Interface());
}

const void* CVbsAutomationObject::MemberTag() const
{
    return &AutomationMembers(m_object->Interface());
}

int CVbsAutomationObject::FindMember(std::string_view upperName) const
{
    const auto& index = VbsMemberIndex(m_object->Interface());
    const auto it = index.find(std::string(upperName));
    return it == index.end() ? -1 : it->second + kVbsDispatchBase;
}

int CVbsAutomationObject::DefaultMember() const
{
    const AutomationInterface iface = m_object->Interface();
    if (FindAutomationMember(iface, DISPID_VALUE, MemberKind::Method) ||
        FindAutomationMember(iface, DISPID_VALUE, MemberKind::PropertyGet))
        return DISPID_VALUE + kVbsDispatchBase;
    return -1;
}

void CVbsAutomationObject::Invoke(int member, VbsInvoke kind, std::vector<CVbsValue>& args, CVbsValue& result)
{
    const AutomationInterface iface = m_object->Interface();
    const int dispid = member - kVbsDispatchBase;
    const AutomationMember* row = nullptr;
    std::vector<AutomationValue> values;
    bool applyToDefault = false;
    if (kind == VbsInvoke::Get) {
        row = FindAutomationMember(iface, dispid, MemberKind::Method);
        if (!row) {
            row = FindAutomationMember(iface, dispid, MemberKind::PropertyGet);
            // A property without parameters given arguments: they go to its
            // value's default member (app.Documents(1)).
            applyToDefault = row && row->params.empty() && !args.empty();
        }
        if (!applyToDefault)
            for (const CVbsValue& a : args)
                values.push_back(VbsToAutomation(a));
    } else {
        row = FindAutomationMember(iface, dispid, MemberKind::PropertyPut);
        if (!row) {
            const AutomationMember* get = FindAutomationMember(iface, dispid, MemberKind::PropertyGet);
            VbsRaise(kVbsErrWrongArguments, get ? get->name + " cannot be assigned" : std::string());
        }
        for (const CVbsValue& a : args)
            values.push_back(VbsToAutomation(a));
    }
    if (!row)
        VbsRaise(kVbsErrNoMember);
    AutomationValue out;
    std::string message;
    const HRESULT hr = InvokeAutomationMember(*m_object, *row, values, out, &message);
    if (Failed(hr))
        VbsRaiseResult(hr, message);
    result = VbsFromAutomation(out, row->result);
    if (applyToDefault) {
        if (result.type != VbsType::Object || !result.object)
            VbsRaise(kVbsErrTypeMismatch, row->name);
        const int def = result.object->DefaultMember();
        if (def < 0)
            VbsRaise(kVbsErrNoMember, row->name);
        const CVbsValue holder = result;
        holder.object->Invoke(def, VbsInvoke::Get, args, result);
    }
}

bool CVbsAutomationObject::Enumerate(std::vector<CVbsValue>& items)
{
    const AutomationMember* row =
        FindAutomationMember(m_object->Interface(), DISPID_NEWENUM, MemberKind::PropertyGet);
    if (!row)
        return false;
    AutomationValue out;
    std::string message;
    const HRESULT hr = InvokeAutomationMember(*m_object, *row, {}, out, &message);
    if (Failed(hr))
        VbsRaiseResult(hr, message);
    items.clear();
    for (const AutomationValue& item : out.array)
        items.push_back(VbsFromAutomation(item, ValueType::Variant));
    return true;
}

std::shared_ptr<CVbsObject> VbsCreateObject(const std::string& progId,
                                            const std::function<std::shared_ptr<CAutomationObject>()>& makeApplication)
{
    const std::string id = VbsTrimmedLower(progId);
    if ((id == "gyrolux.1" || id == "gyrolux") && makeApplication) {
        std::shared_ptr<CAutomationObject> app = makeApplication();
        return app ? std::make_shared<CVbsAutomationObject>(std::move(app)) : nullptr;
    }
    if (id == "scripting.filesystemobject")
        return std::make_shared<CVbsFileSystemObject>();
    return nullptr;
}
