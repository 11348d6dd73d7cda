#pragma once
// The one table of the automation members: every member of IApplication,
// ICollection and IDocument with its dispatch identifier, kind, parameters and
// result. The bus adaptors, the bus introspection and the script bindings are
// all made from it, so that they cannot disagree.
//
// Parameters and results are 32-bit integers ("long" and "int"), floats,
// strings or objects; an out value is the member's result. A property get and
// its put share one dispatch identifier.

#include <string>
#include <string_view>
#include <vector>

enum class AutomationInterface { Application, Collection, Document };

enum class MemberKind { Method, PropertyGet, PropertyPut };

enum class ValueType {
    Void,       // no value
    Int32,      // "long" or "int"
    Float,      // "float"
    String,     // a text
    Object,     // an automation object (IDispatch)
    Variant,    // ICollection::Item: a document object in a variant
    Enumerator, // ICollection::_NewEnum: the documents of a snapshot
};

struct MemberParam {
    ValueType type;
    std::string name;
};

// The kinds of document an IDocument member works on. A call on a document
// of another kind is refused, naming the kind the member needs, before the
// member's body runs (no file is touched).
enum DocumentKind : unsigned {
    kFunctionalProject = 1u,  // ".fmr"
    kAnatomicalVolume = 2u,   // ".vmr"
    kSliceStack = 4u,         // ".amr"
    kSingleImage = 8u,        // any other kind (a single image)
    kVolumeWithVtc = 16u,     // ".vmr" with a linked VTC (the time-course windows)
    kAnyDocument = 31u,
};

// The kinds a member takes, as a refusal names them: "functional projects
// (.fmr)", "functional projects (.fmr) and anatomical volumes (.vmr)", ...
std::string DocumentKindsText(unsigned kinds);

struct AutomationMember {
    AutomationInterface iface;
    int dispid;
    std::string name;
    MemberKind kind;
    std::vector<MemberParam> params; // the in parameters, in order
    ValueType result = ValueType::Void;
    std::string resultName;          // the out parameter's name ("" when none)
    unsigned documentKinds = kAnyDocument;  // IDocument: the kinds of document it works on
};

inline constexpr int DISPID_VALUE = 0;
inline constexpr int DISPID_NEWENUM = -4;

// The members of one interface in the order of the interface's slots.
const std::vector<AutomationMember>& AutomationMembers(AutomationInterface iface);

// The member of that name (compared without letter case) and kind; nullptr
// when there is none.
const AutomationMember* FindAutomationMember(AutomationInterface iface, std::string_view name, MemberKind kind);
// The member of that dispatch identifier and kind; nullptr when there is none.
const AutomationMember* FindAutomationMember(AutomationInterface iface, int dispid, MemberKind kind);

// "IApplication", "ICollection", "IDocument".
const char* InterfaceName(AutomationInterface iface);

// Names on the session bus: the interfaces ("com.sulcanet.Gyrolux.IApplication")
// and the object paths of the application, of the collection of open documents
// and of one document (by its serial number).
std::string BusInterfaceName(AutomationInterface iface);
inline constexpr const char* kBusRootPath = "/com/sulcanet/Gyrolux";
inline constexpr const char* kBusApplicationPath = "/com/sulcanet/Gyrolux/Application";
inline constexpr const char* kBusDocumentsPath = "/com/sulcanet/Gyrolux/Documents";
std::string BusDocumentPath(int serial);
// The serial of a document path; -1 when the path names no document.
int BusDocumentSerial(std::string_view path);

// The bus type signature of a value type ("i", "d", "s", "o", "ao"; "" for Void).
std::string BusSignature(ValueType type);

// The bus introspection of one interface: an <interface> element with a method
// per method row (in arguments, then the result as the out argument) and a
// property per property (read, or readwrite when a put exists).
std::string BusInterfaceXml(AutomationInterface iface);
