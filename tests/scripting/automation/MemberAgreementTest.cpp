// The member table, the bus introspection and the two script bindings agree
// on every member of IApplication, ICollection and IDocument: the checks are
// generated from the table. The bus lists each member under its name in the
// order of the dispatch identifiers with its argument counts; a call over the
// bus, from JavaScript or from VBScript with one argument too few or too many
// gives the named arity error of the member its identifier names (never a
// silent default); a property put from a script reaches the put of that name.
#include "ScriptingFixture.h"

#include "scripting/automation/AutomationResult.h"
#include "scripting/automation/MemberTable.h"

#include <QDBusPendingCall>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using scripttest::AutomationWorld;
using scripttest::ClientResult;
using scripttest::PrivateBusServer;
using scripttest::ReadText;
using scripttest::WriteText;

// The tests walk this array in order, and the script tests append each call and its expected line
// in the same walk, so its order also fixes which output line belongs to which call.
constexpr AutomationInterface kMagInterfaces[] = {AutomationInterface::Application, AutomationInterface::Collection,
                                                  AutomationInterface::Document};

// One member of an introspection document as the bus lists it.
struct MagBusMember {
    // A method's name or a property's; the table check finds an entry by it and compares the whole
    // sequence of names.
    std::string name;
    bool method = false;
    // Counted from the arg elements that follow the member in the XML, so both stay 0 for a
    // property, which has none.
    int in = 0, out = 0;
    std::string type, access; // a property's
};

// The members of one interface of an introspection document, in its order.
std::vector<MagBusMember> MagParseInterface(const QString& xml, const std::string& interfaceName)
{
    // One pass over the XML: `inside` is true between the start and end tags of the wanted
    // interface, and elements elsewhere are skipped. An arg follows its method's start tag, so it
    // is counted on the last member pushed.
    std::vector<MagBusMember> members;
    QXmlStreamReader reader(xml);
    bool inside = false;
    while (!reader.atEnd()) {
        reader.readNext();
        const QXmlStreamAttributes a = reader.attributes();
        if (reader.isStartElement() && reader.name() == QLatin1String("interface"))
            inside = a.value(QLatin1String("name")).toString().toStdString() == interfaceName;
        else if (reader.isEndElement() && reader.name() == QLatin1String("interface"))
            inside = false;
        // The interface's own start tag gets past this test, but it matches neither branch below
        // and adds nothing.
        if (!inside || !reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("method") || reader.name() == QLatin1String("property")) {
            MagBusMember m;
            m.name = a.value(QLatin1String("name")).toString().toStdString();
            m.method = reader.name() == QLatin1String("method");
            // Attributes that an element lacks read as empty strings, so a method keeps an empty
            // access and type.
            m.type = a.value(QLatin1String("type")).toString().toStdString();
            m.access = a.value(QLatin1String("access")).toString().toStdString();
            members.push_back(m);
        } else if (reader.name() == QLatin1String("arg") && !members.empty()) {
            (a.value(QLatin1String("direction")) == QLatin1String("out") ? members.back().out : members.back().in)++;
        }
    }
    // The loop also ends when the XML is malformed, which would leave a shortened list; this check
    // tells that apart from a complete document. It is an EXPECT because an ASSERT cannot be used
    // in a function that returns a value.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return members;
}

// The text of the arity error of a call of m with got arguments.
std::string MagArityText(const AutomationMember& m, std::size_t got)
{
    // For a member with two parameters called with three this gives "Name: expects 2 argument(s),
    // got 3." The script tests use this wording; the bus words its error differently.
    return m.name + ": expects " + std::to_string(m.params.size()) + " argument(s), got " + std::to_string(got) + ".";
}

// The argument counts one away from the member's: one too few (when it takes
// any) and one too many.
std::vector<std::size_t> MagWrongCounts(const AutomationMember& m)
{
    std::vector<std::size_t> counts;
    // The size is unsigned, so subtracting 1 from an empty list would wrap to a huge count. No
    // parameters give {1}; two parameters give {1, 3}.
    if (!m.params.empty())
        counts.push_back(m.params.size() - 1);
    counts.push_back(m.params.size() + 1);
    return counts;
}

// Joins n zeros without a leading or trailing separator: 3 with ", " gives "0, 0, 0", and 0 gives
// an empty string, which makes an empty argument list.
std::string MagZeros(std::size_t n, const char* separator)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += (i ? std::string(separator) : std::string()) + "0";
    return s;
}

// A final line break adds no empty line at the end, so the number of lines equals the number of
// lines written and can be compared with the number of expected ones.
std::vector<std::string> MagLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The script variable of an interface's object.
const char* MagObjectName(AutomationInterface iface)
{
    // These names must match the variables that the opening lines of both generated scripts set;
    // otherwise the generated calls would address an undefined variable.
    return iface == AutomationInterface::Application ? "app"
           : iface == AutomationInterface::Collection ? "docs"
                                                      : "doc";
}

} // namespace

// The counts are of table entries, so a property with a get and a put counts twice. The script
// tests build both their calls and their expectations from the table, so a lost entry would vanish
// from both sides unnoticed without these fixed numbers. Adding or removing a member means
// changing them here.
TEST(MemberAgreementTest, TheTableHasItsMembers)
{
    EXPECT_EQ(AutomationMembers(AutomationInterface::Application).size(), 18u);
    EXPECT_EQ(AutomationMembers(AutomationInterface::Collection).size(), 3u);
    EXPECT_EQ(AutomationMembers(AutomationInterface::Document).size(), 170u);
}

// For each interface this first compares the introspection XML with the table, then calls each
// method with wrong argument counts from a second connection. The closing checks on the document
// rely on none of those calls having run.
TEST(MemberAgreementTest, BusListsAndChecksEveryMemberOfTheTable)
{
    AutomationWorld world;
    PrivateBusServer served(QStringLiteral("gytest-member-agreement"));
    ASSERT_TRUE(served.error.empty()) << served.error;
    CGyroluxDoc* doc = world.Open(world.Volume("head.vmr"));
    ASSERT_NE(doc, nullptr);
    const QString docPath = served.server.DocumentPath(*doc);
    // The application and the collection have fixed paths, while a document's path comes from the
    // server, so a document must be open before this is used.
    const auto pathOf = [&](AutomationInterface iface) {
        return iface == AutomationInterface::Application  ? QString::fromLatin1(kBusApplicationPath)
               : iface == AutomationInterface::Collection ? QString::fromLatin1(kBusDocumentsPath)
                                                          : docPath;
    };
    QDBusConnection client = QDBusConnection::connectToBus(served.bus.Address(), QStringLiteral("gytest-agreement-client"));
    ASSERT_TRUE(client.isConnected());

    for (const AutomationInterface iface : kMagInterfaces) {
        const std::string busName = BusInterfaceName(iface);
        const ClientResult r = served.bus.Run(QStringLiteral("gdbus"),
                                              {QStringLiteral("introspect"), QStringLiteral("--session"),
                                               QStringLiteral("--dest"), QStringLiteral("com.sulcanet.Gyrolux"),
                                               QStringLiteral("--object-path"), pathOf(iface), QStringLiteral("--xml")});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const std::vector<MagBusMember> listed = MagParseInterface(r.out, busName);

        // The table's members in the order of their slots: a property once
        // (its put beside its get), every method with its counts.
        std::vector<std::string> expectedOrder, listedOrder;
        // Built separately from the XML and from the table, then compared whole once the loop has
        // checked each member's details.
        for (const MagBusMember& b : listed)
            listedOrder.push_back(b.name);
        for (const AutomationMember& m : AutomationMembers(iface)) {
            const bool hasGet = FindAutomationMember(iface, m.dispid, MemberKind::PropertyGet) != nullptr;
            const bool hasPut = FindAutomationMember(iface, m.dispid, MemberKind::PropertyPut) != nullptr;
            // A put and its get share a dispatch identifier. The pair is listed once, at the place
            // of the get; only a put without a get goes on from here.
            if (m.kind == MemberKind::PropertyPut && hasGet)
                continue;
            expectedOrder.push_back(m.name);
            const MagBusMember* b = nullptr;
            for (const MagBusMember& candidate : listed)
                if (candidate.name == m.name)
                    b = &candidate;
            // Must stop the test, since the checks below dereference `b`.
            ASSERT_NE(b, nullptr) << busName << " lists no " << m.name;
            // A D-Bus property cannot take arguments, so an entry with parameters is expected as a
            // method even when the table does not call it one.
            if (m.kind == MemberKind::Method || !m.params.empty()) {
                EXPECT_TRUE(b->method) << m.name;
                EXPECT_EQ(b->in, static_cast<int>(m.params.size())) << m.name;
                // A result becomes a single out argument and Void becomes none.
                EXPECT_EQ(b->out, m.result == ValueType::Void ? 0 : 1) << m.name;
            } else {
                EXPECT_FALSE(b->method) << m.name;
                // A get without a put is expected as "read", and a get with a put as "readwrite".
                EXPECT_EQ(b->access, !hasPut ? "read" : hasGet ? "readwrite" : "write") << m.name;
                EXPECT_EQ(b->type, BusSignature(m.kind == MemberKind::PropertyGet ? m.result : m.params[0].type))
                    << m.name;
            }
        }
        // Comparing the full sequences also catches extra, repeated or misplaced names, which the
        // search by name above would let through.
        EXPECT_EQ(listedOrder, expectedOrder) << busName;

        // A call with one argument too few or too many names the member and
        // the counts; the member does not run.
        for (const AutomationMember& m : AutomationMembers(iface)) {
            if (m.kind != MemberKind::Method)
                continue;
            for (const std::size_t n : MagWrongCounts(m)) {
                QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("com.sulcanet.Gyrolux"), pathOf(iface),
                                                                   QString::fromStdString(busName),
                                                                   QString::fromStdString(m.name));
                // Every argument is the integer 0, whatever type the parameter has. The count
                // error is still expected, so the count has to be checked before the types.
                QVariantList args;
                for (std::size_t i = 0; i < n; ++i)
                    args << 0;
                call.setArguments(args);
                // The server object lives in this process, so a blocking call could hold up the
                // very thread that has to answer it. The call is sent asynchronously and the reply
                // is read only once it has finished.
                QDBusPendingCall pending = client.asyncCall(call, 10000);
                ASSERT_TRUE(gytest::WaitFor([&pending] { return pending.isFinished(); }, 10000)) << m.name;
                const QDBusMessage reply = pending.reply();
                EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << m.name;
                EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")) << m.name;
                // The whole text is compared: a method with two parameters called with one must
                // give "Name takes 2 argument(s), got 1", without a colon or a final period.
                EXPECT_EQ(reply.errorMessage().toStdString(), m.name + " takes " + std::to_string(m.params.size()) +
                                                                  " argument(s), got " + std::to_string(n))
                    << m.name;
            }
        }
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("gytest-agreement-client"));
    // Nothing ran: the document is open and unchanged.
    EXPECT_EQ(world.manager->GetOpenDocumentCount(), 1);
    EXPECT_FALSE(doc->IsModified());
}

// Each probe writes exactly one line, either the error's number and message or 'none' when nothing
// was thrown. A call that wrongly succeeds therefore fails its own comparison without shifting the
// lines after it.
TEST(MemberAgreementTest, JavaScriptCallsGiveTheNamedArityErrorOfEveryMember)
{
    AutomationWorld world;
    CGyroluxDoc* doc = world.Open(world.Volume("head.vmr"));
    ASSERT_NE(doc, nullptr);
    const std::string out = world.folder + "out.txt";
    std::string script = "var fso = new ActiveXObject('Scripting.FileSystemObject');\n"
                         "var out = fso.CreateTextFile('" + out + "', true);\n"
                         "var app = new ActiveXObject('Gyrolux.1');\n"
                         "var docs = app.Documents;\n"
                         "var doc = docs.Item(1);\n"
                         "function probe(f) { try { f(); out.WriteLine('none'); }\n"
                         "                    catch (e) { out.WriteLine(e.number + '|' + e.message); } }\n";
    std::vector<std::string> expected;
    for (const AutomationInterface iface : kMagInterfaces) {
        const std::string object = MagObjectName(iface);
        for (const AutomationMember& m : AutomationMembers(iface)) {
            if (m.kind == MemberKind::Method) {
                for (const std::size_t n : MagWrongCounts(m)) {
                    script += "probe(function () { " + object + "." + m.name + "(" + MagZeros(n, ", ") + "); });\n";
                    // JavaScript sees different numbers for the two cases. With two parameters,
                    // one argument gives DISP_E_PARAMNOTOPTIONAL and three give
                    // DISP_E_BADPARAMCOUNT, each followed by the same form of text.
                    expected.push_back(std::to_string(n < m.params.size() ? DISP_E_PARAMNOTOPTIONAL : DISP_E_BADPARAMCOUNT) +
                                       "|" + MagArityText(m, n));
                }
            } else if (m.kind == MemberKind::PropertyPut) {
                // An object where a number or a text belongs: the put of
                // that name refuses it by its parameter.
                script += "probe(function () { " + object + "." + m.name + " = doc; });\n";
                // The text stops at "must be " because only this beginning is compared; the kind
                // of value the message goes on to name is left open.
                expected.push_back(std::to_string(DISP_E_TYPEMISMATCH) + "|" + m.name + ": argument 1 (" +
                                   m.params[0].name + ") must be ");
            } else if (!FindAutomationMember(iface, m.dispid, MemberKind::PropertyPut)) {
                // Only a get without a put comes here. A get that has one adds no line, since the
                // put's own entry is probed above.
                script += "probe(function () { " + object + "." + m.name + " = 1; });\n";
                expected.push_back("|Property is read-only: " + m.name);
            }
        }
    }
    // Closes the output before the test reads it, so that the last lines are in the file.
    script += "out.Close();\n";
    WriteText(world.folder + "agreement.js", script);
    {
        MessageRecorder rec;
        RunScriptLaunchedByProgram(world.folder + "agreement.js");
        EXPECT_EQ(rec.Count(), 0u) << rec.LastText();
    }
    const std::vector<std::string> lines = MagLines(ReadText(out));
    // Must stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // An expected text that begins with the bar leaves the number open, so it is searched for
        // within the line; the others must match from the line's start, number included.
        if (expected[i].front() == '|') // the read-only refusal: its own number
            EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
        else
            EXPECT_EQ(lines[i].substr(0, expected[i].size()), expected[i]);
    }
    EXPECT_EQ(world.manager->GetOpenDocumentCount(), 1);
}

// VBScript has no probe function here: each statement is followed by a report of Err, which again
// gives one output line per call. Properties without a put are not tried.
TEST(MemberAgreementTest, VBScriptCallsGiveTheNamedArityErrorOfEveryMember)
{
    AutomationWorld world;
    CGyroluxDoc* doc = world.Open(world.Volume("head.vmr"));
    ASSERT_NE(doc, nullptr);
    const std::string out = world.folder + "out.txt";
    // Error handling is switched on only after the objects are set up, so a failure during setup
    // stops the script instead of being passed over.
    std::string script = "Option Explicit\n"
                         "Dim fso, out, app, docs, doc\n"
                         "Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                         "Set out = fso.CreateTextFile(\"" + out + "\", True)\n"
                         "Set app = CreateObject(\"Gyrolux.1\")\n"
                         "Set docs = app.Documents\n"
                         "Set doc = docs.Item(1)\n"
                         "On Error Resume Next\n";
    // Err keeps its value until it is cleared, so without Err.Clear a statement that succeeded
    // would report the error before it. After a clear, success reads "0|".
    const std::string report = "out.WriteLine Err.Number & \"|\" & Err.Description\nErr.Clear\n";
    std::vector<std::string> expected;
    for (const AutomationInterface iface : kMagInterfaces) {
        const std::string object = MagObjectName(iface);
        for (const AutomationMember& m : AutomationMembers(iface)) {
            if (m.kind == MemberKind::Method) {
                for (const std::size_t n : MagWrongCounts(m)) {
                    // A VBScript call statement takes its arguments without parentheses. Two
                    // parameters give "doc.Name 0" and "doc.Name 0, 0, 0"; with no arguments the
                    // space is left out too.
                    script += object + "." + m.name + (n ? " " : "") + MagZeros(n, ", ") + "\n" + report;
                    // VBScript reports 450, its wrong number of arguments error, for too few and
                    // too many alike, where JavaScript keeps two numbers.
                    expected.push_back("450|" + MagArityText(m, n));
                }
            } else if (m.kind == MemberKind::PropertyPut) {
                // An array where a number or a text belongs.
                script += object + "." + m.name + " = Array(1)\n" + report;
                // 13 is VBScript's type mismatch. As in the JavaScript test, the text ends before
                // the kind of value the member wants.
                expected.push_back("13|" + m.name + ": argument 1 (" + m.params[0].name + ") must be ");
            }
        }
    }
    script += "out.Close\n";
    WriteText(world.folder + "agreement.vbs", script);
    {
        MessageRecorder rec;
        RunScriptLaunchedByProgram(world.folder + "agreement.vbs");
        EXPECT_EQ(rec.Count(), 0u) << rec.LastText();
    }
    const std::vector<std::string> lines = MagLines(ReadText(out));
    ASSERT_EQ(lines.size(), expected.size());
    // Every expected text here starts with a number, so a comparison from the start of the line
    // serves for all of them.
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(0, expected[i].size()), expected[i]);
    EXPECT_EQ(world.manager->GetOpenDocumentCount(), 1);
}
