// The member table: the interfaces' rows as the automation interfaces define
// them, the lookups by name and identifier, the bus names and introspection.
#include "scripting/automation/MemberTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the table's own row order and spelling, so a comparison with an expected list checks
// members, order and letter case at once. A property with both a get and a put row would appear
// twice.
std::vector<std::string> Names(AutomationInterface iface)
{
    std::vector<std::string> names;
    for (const AutomationMember& m : AutomationMembers(iface))
        names.push_back(m.name);
    return names;
}

} // namespace

TEST(MemberTableTest, ApplicationHasItsEighteenMembersAtTheirPositions)
{
    // The order matters as much as the names: the loop below ties each identifier to the position,
    // so a member inserted in the middle would shift the identifiers of all that follow it.
    const std::vector<std::string> expected = {
        "Documents", "ActiveDocument", "NewDocument", "OpenDocument", "CreateProjectVMR", "CreateProjectAMR",
        "CreateProjectFMR", "CreateProjectFMR2", "CreateProjectMosaicFMR", "CreateProjectMosaicFMR2", "GetTime",
        "Exit", "GetCurrentFolder", "ScriptLaunchedByGY", "NewMainWindowPosition", "NewMainWindowSize", "Sleep",
        "PrepareDemoGSGStep"};
    EXPECT_EQ(Names(AutomationInterface::Application), expected);
    // Identifiers start at 1 and run on without a gap from the properties into the methods:
    // Documents is 1, ActiveDocument 2, NewDocument 3, and PrepareDemoGSGStep ends at 18.
    int position = 1;
    for (const AutomationMember& m : AutomationMembers(AutomationInterface::Application)) {
        EXPECT_EQ(m.dispid, position++) << m.name;
        EXPECT_EQ(m.iface, AutomationInterface::Application);
    }
    // Parameter lists of the members whose shape scripts rely on.
    const AutomationMember* fmr2 = FindAutomationMember(AutomationInterface::Application, 8, MemberKind::Method);
    // Fatal checks here and on the size, because the lines after them dereference the row and
    // index its parameters up to 11.
    ASSERT_NE(fmr2, nullptr);
    ASSERT_EQ(fmr2->params.size(), 12u);
    EXPECT_EQ(fmr2->params[4].name, "CreatePseudoAMR");
    EXPECT_EQ(fmr2->params[11].type, ValueType::String);
    // Identifiers 10, 9 and 5 are CreateProjectMosaicFMR2, CreateProjectMosaicFMR and
    // CreateProjectVMR by their place in the list above.
    EXPECT_EQ(FindAutomationMember(AutomationInterface::Application, 10, MemberKind::Method)->params.size(), 15u);
    EXPECT_EQ(FindAutomationMember(AutomationInterface::Application, 9, MemberKind::Method)->params.size(), 12u);
    EXPECT_EQ(FindAutomationMember(AutomationInterface::Application, 5, MemberKind::Method)->params.size(), 7u);
    // Asked for in lower case on purpose: the lookup by name must find GetTime whatever the case
    // the script writes.
    const AutomationMember* time = FindAutomationMember(AutomationInterface::Application, "gettime", MemberKind::Method);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->result, ValueType::Int32);
    EXPECT_EQ(FindAutomationMember(AutomationInterface::Application, "Documents", MemberKind::PropertyGet)->result,
              ValueType::Object);
}

TEST(MemberTableTest, CollectionAndLookups)
{
    EXPECT_EQ(Names(AutomationInterface::Collection), (std::vector<std::string>{"Count", "_NewEnum", "Item"}));
    struct Case {
        // One lookup by name and kind with the identifier it must give. The marker for a miss
        // cannot be 0 or a small negative number, since DISPID_VALUE is 0 and DISPID_NEWENUM is
        // -4, both real results here.
        const char* name;
        MemberKind kind;
        int dispid; // -100: not found
    };
    // The kind is part of the key, so "count" is found as a property but not as a method. A longer
    // name such as "Items" and the empty name must match nothing.
    const Case cases[] = {
        {"Count", MemberKind::PropertyGet, 1},   {"COUNT", MemberKind::PropertyGet, 1},
        {"count", MemberKind::Method, -100},     {"_newenum", MemberKind::PropertyGet, DISPID_NEWENUM},
        {"item", MemberKind::Method, DISPID_VALUE}, {"Items", MemberKind::Method, -100},
        {"", MemberKind::Method, -100},
    };
    for (const Case& c : cases) {
        const AutomationMember* m = FindAutomationMember(AutomationInterface::Collection, c.name, c.kind);
        if (c.dispid == -100) {
            EXPECT_EQ(m, nullptr) << c.name;
        } else {
            ASSERT_NE(m, nullptr) << c.name;
            EXPECT_EQ(m->dispid, c.dispid) << c.name;
            // Compares addresses, not contents: the lookup by identifier must return the very row
            // that the lookup by name returned.
            EXPECT_EQ(FindAutomationMember(AutomationInterface::Collection, c.dispid, c.kind), m);
        }
    }
    // Identifier 0 belongs to the method Item, so asking for it as a property get must miss even
    // though the number exists.
    EXPECT_EQ(FindAutomationMember(AutomationInterface::Collection, 0, MemberKind::PropertyGet), nullptr);
    EXPECT_STREQ(InterfaceName(AutomationInterface::Document), "IDocument");
}

TEST(MemberTableTest, BusNamesAndDocumentPaths)
{
    EXPECT_EQ(BusInterfaceName(AutomationInterface::Application), "com.sulcanet.Gyrolux.IApplication");
    EXPECT_EQ(BusDocumentPath(7), "/com/sulcanet/Gyrolux/Documents/7");
    struct Case {
        const char* path;
        int serial;
    };
    // Only the exact form that BusDocumentPath writes gives a serial; everything else gives -1.
    // Zero and the leading zero of "01" are refused, as are a missing number, a further path
    // element and a different parent. 9999999999 is digits only but exceeds a 32-bit int, whose
    // largest value is 2147483647.
    const Case cases[] = {
        {"/com/sulcanet/Gyrolux/Documents/1", 1},  {"/com/sulcanet/Gyrolux/Documents/42", 42},
        {"/com/sulcanet/Gyrolux/Documents/0", -1}, {"/com/sulcanet/Gyrolux/Documents/01", -1},
        {"/com/sulcanet/Gyrolux/Documents/", -1},  {"/com/sulcanet/Gyrolux/Documents", -1},
        {"/com/sulcanet/Gyrolux/Documents/1/2", -1}, {"/com/sulcanet/Gyrolux/Documents/x", -1},
        {"/com/sulcanet/Gyrolux/Documents/9999999999", -1}, {"/com/sulcanet/Gyrolux/Documentsx/1", -1},
        {"/org/Documents/1", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BusDocumentSerial(c.path), c.serial) << c.path;
    // An enumerator travels as an array of object paths. D-Bus has no single-precision type, so a
    // Float is sent as a double.
    EXPECT_EQ(BusSignature(ValueType::Enumerator), "ao");
    EXPECT_EQ(BusSignature(ValueType::Float), "d");
}

TEST(MemberTableTest, IntrospectionFollowsTheTable)
{
    const std::string app = BusInterfaceXml(AutomationInterface::Application);
    EXPECT_NE(app.find("<interface name=\"com.sulcanet.Gyrolux.IApplication\">"), std::string::npos);
    EXPECT_NE(app.find("<property name=\"Documents\" type=\"o\" access=\"read\"/>"), std::string::npos);
    // The match includes line breaks and indentation, so a change to the layout of the generated
    // XML fails here even when its meaning is the same.
    EXPECT_NE(app.find("<method name=\"OpenDocument\">\n"
                       "      <arg name=\"path\" type=\"s\" direction=\"in\"/>\n"
                       "      <arg name=\"ppDocument\" type=\"o\" direction=\"out\"/>\n"
                       "    </method>"),
              std::string::npos);
    // A member without parameters and without a result has no arg element at all, not even an out
    // argument for Void.
    EXPECT_NE(app.find("<method name=\"Exit\">\n    </method>"), std::string::npos);
    // One element per method and per property: 16 methods, 2 properties.
    std::size_t methods = 0, properties = 0;
    // Closing tags are not counted, because they start with "</" and the search text with "<".
    // Starting again at one past the last hit makes the loop advance to the next element.
    for (std::size_t at = app.find("<method "); at != std::string::npos; at = app.find("<method ", at + 1))
        ++methods;
    for (std::size_t at = app.find("<property "); at != std::string::npos; at = app.find("<property ", at + 1))
        ++properties;
    // Together these make up the 18 rows of the application table, whose properties have a get
    // only.
    EXPECT_EQ(methods, 16u);
    EXPECT_EQ(properties, 2u);
    const std::string coll = BusInterfaceXml(AutomationInterface::Collection);
    EXPECT_NE(coll.find("<property name=\"_NewEnum\" type=\"ao\" access=\"read\"/>"), std::string::npos);
    EXPECT_NE(coll.find("<arg name=\"nIndex\" type=\"i\" direction=\"in\"/>"), std::string::npos);
}

namespace {

// How often `text` occurs in `xml`.
int MemberTableCount(const std::string& xml, const std::string& text)
{
    int n = 0;
    // The search moves on by one character, so overlapping occurrences would each count. An empty
    // result of the first find leaves the count at 0.
    for (std::size_t at = xml.find(text); at != std::string::npos; at = xml.find(text, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(MemberTableTest, DocumentHasItsPropertiesAndMethodsAtTheirPositions)
{
    const std::vector<AutomationMember>& members = AutomationMembers(AutomationInterface::Document);
    // Each property takes two rows, one to get and one to put, so 36 + 36 + 98 gives 170.
    ASSERT_EQ(members.size(), 170u); // 36 gets, 36 puts, 98 methods
    // The counters double as the expected identifiers: each is raised before its row is checked,
    // so rows of one kind must come in ascending order, while the kinds themselves may be
    // interleaved.
    int gets = 0, puts = 0, methods = 0;
    for (const AutomationMember& m : members) {
        switch (m.kind) {
        case MemberKind::PropertyGet:
            ++gets;
            EXPECT_EQ(m.dispid, gets) << m.name;
            EXPECT_TRUE(m.params.empty()) << m.name;
            break;
        case MemberKind::PropertyPut: {
            ++puts;
            EXPECT_EQ(m.dispid, puts) << m.name;
            // A put shares its identifier with the get of the same property; only the kind tells
            // the two rows apart. This finds the partner so that name and type can be compared.
            const AutomationMember* get = FindAutomationMember(AutomationInterface::Document, m.dispid,
                                                               MemberKind::PropertyGet);
            ASSERT_NE(get, nullptr);
            EXPECT_EQ(get->name, m.name);
            ASSERT_EQ(m.params.size(), 1u);
            // What a script reads from a property must be of the type it can write back, so the
            // put's single parameter has the type of the get's result.
            EXPECT_EQ(m.params[0].type, get->result) << m.name;
            break;
        }
        case MemberKind::Method:
            ++methods;
            // Methods are numbered on after the 36 properties: the first, Save, is 37 and the
            // last, SaveMultiStudyGLMDefinitionFile, is 36 + 98 = 134.
            EXPECT_EQ(m.dispid, 36 + methods) << m.name;
            break;
        }
        // Names are unique within a kind.
        EXPECT_EQ(FindAutomationMember(AutomationInterface::Document, m.name, m.kind), &m) << m.name;
    }
    EXPECT_EQ(gets, 36);
    EXPECT_EQ(puts, 36);
    EXPECT_EQ(methods, 98);

    // Rows whose identifiers, shapes and results scripts rely on.
    struct Row {
        int dispid;
        const char* name;
        MemberKind kind;
        std::size_t params;
        ValueType result;
    };
    // Samples from the whole identifier range, including both ends of the methods. Names are
    // compared letter for letter, so the spelling FileNameOfPreprocessdFMR is the one the table
    // has to keep. A put row has one parameter and a Void result.
    const Row rows[] = {
        {1, "PathName", MemberKind::PropertyGet, 0, ValueType::String},
        {2, "MapThreshold", MemberKind::PropertyGet, 0, ValueType::Float},
        {8, "TR", MemberKind::PropertyGet, 0, ValueType::Int32},
        {12, "FileNameOfPreprocessdFMR", MemberKind::PropertyGet, 0, ValueType::String},
        {36, "ZTransformationOfStudies", MemberKind::PropertyPut, 1, ValueType::Void},
        {37, "Save", MemberKind::Method, 0, ValueType::Void},
        {43, "SwitchToSurfaceModule", MemberKind::Method, 0, ValueType::Void},
        {81, "GetVoxelIntensity", MemberKind::Method, 3, ValueType::Int32},
        {90, "ShowTimeCourseOfVoxelEx", MemberKind::Method, 11, ValueType::Void},
        {99, "RemoveBridgesEx", MemberKind::Method, 4, ValueType::Void},
        {101, "ReconstructBoundary", MemberKind::Method, 0, ValueType::Void},
        {102, "MorphMesh", MemberKind::Method, 6, ValueType::Void},
        {104, "SaveMesh", MemberKind::Method, 1, ValueType::Void},
        {124, "ApplyHemodynamicResponseFunctionToPredictor", MemberKind::Method, 1, ValueType::Void},
        {134, "SaveMultiStudyGLMDefinitionFile", MemberKind::Method, 1, ValueType::Void},
    };
    for (const Row& r : rows) {
        // Looked up by identifier and then compared by name, so two members that swapped places
        // would be noticed although the counts still agree.
        const AutomationMember* m = FindAutomationMember(AutomationInterface::Document, r.dispid, r.kind);
        ASSERT_NE(m, nullptr) << r.name;
        EXPECT_EQ(m->name, r.name);
        EXPECT_EQ(m->params.size(), r.params) << r.name;
        EXPECT_EQ(m->result, r.result) << r.name;
    }
    const AutomationMember* morph = FindAutomationMember(AutomationInterface::Document, "morphmesh", MemberKind::Method);
    ASSERT_NE(morph, nullptr);
    EXPECT_EQ(morph->params[2].type, ValueType::Float);
    EXPECT_EQ(morph->params[4].type, ValueType::Int32);
    EXPECT_EQ(morph->params[4].name, "VMRFindSurfValue");
}

TEST(MemberTableTest, DocumentIntrospectionAgreesWithTheTable)
{
    const std::string xml = BusInterfaceXml(AutomationInterface::Document);
    // The 72 property rows give 36 elements: a get and its put are merged into one, marked
    // readwrite.
    EXPECT_EQ(MemberTableCount(xml, "<property "), 36);
    EXPECT_EQ(MemberTableCount(xml, "access=\"readwrite\""), 36);
    EXPECT_EQ(MemberTableCount(xml, "<method "), 98);
    // Every method with its in arguments and its out argument, in order.
    for (const AutomationMember& m : AutomationMembers(AutomationInterface::Document)) {
        if (m.kind != MemberKind::Method)
            continue;
        // Builds the complete element as the XML should hold it, from the opening tag to the
        // closing one, so a wrong name, type, direction or order of arguments leaves no match.
        std::string element = "    <method name=\"" + m.name + "\">\n";
        for (const MemberParam& p : m.params)
            element += "      <arg name=\"" + p.name + "\" type=\"" + BusSignature(p.type) + "\" direction=\"in\"/>\n";
        // The out argument comes after the in arguments and is left out for Void, so Save yields
        // just its opening and closing tags.
        if (m.result != ValueType::Void)
            element += "      <arg name=\"" + m.resultName + "\" type=\"" + BusSignature(m.result) +
                       "\" direction=\"out\"/>\n";
        element += "    </method>\n";
        // Exactly one: 0 means the element is absent or differs somewhere, 2 that it was written
        // twice. The quoted name keeps ShowTimeCourseOfVoxel from matching
        // ShowTimeCourseOfVoxelEx.
        EXPECT_EQ(MemberTableCount(xml, element), 1) << m.name;
    }
    // The loop above skips properties, so this samples the full text of one property element, type
    // included.
    EXPECT_NE(xml.find("<property name=\"SliceThickness\" type=\"d\" access=\"readwrite\"/>"), std::string::npos);
}
