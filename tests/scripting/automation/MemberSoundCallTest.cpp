// Every member of IApplication, ICollection and IDocument called once with
// sound arguments through JavaScript, VBScript and the session bus. One table
// holds a row per member of the member table: the data the member needs, its
// arguments, and what it must do there (the value it gives, the change it
// makes to the document or to files, or the named error with which it
// refuses on that data). A member of the table without a row fails the test.
// Each row runs on a world of its own; a test case is one route and one group
// of members, so that the cases run apart.
#include "MemberCallTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace msc;
using scripttest::AutomationWorld;
using scripttest::PrivateBusServer;
namespace fs = std::filesystem;

// ---- the test cases -------------------------------------------------------------

struct MscCase {
    MscRoute route;
    MscGroup group;
};

class MemberSoundCall : public MemberCallFixture<MscCase> {
protected:

    void RunRow(const MscRow& row, PrivateBusServer* served, QDBusConnection* client)
    {
        SCOPED_TRACE(std::string(InterfaceName(row.iface)) + "::" + row.name);
        if ((row.fixture == MscFixture::FunctionalSeries || row.fixture == MscFixture::AnatomicalSeries) &&
            dcmtest::FindTool("dump2dcm").empty()) {
            ADD_FAILURE() << "DCMTK's dump2dcm is not installed (Debian package dcmtk)";
            return;
        }
        AutomationWorld world;
        world.AddSurfaceWindows();
        MscContext c;
        MscBuildRow(c, world, GetParam().route, row.fixture, row.prepare);
        if (::testing::Test::HasFatalFailure())
            return;
        const MscOutcome o = c.route == MscRoute::Bus ? MscRunBus(c, row, *served, *client) : MscRunScript(c, row);
        c.result = o.value;
        fs::current_path(m_cwd);

        // Never an error without its name and reason.
        if (!o.ok) {
            EXPECT_FALSE(o.description.empty()) << "an error without a description";
            const std::string named = std::string(row.name) + ": ";
            EXPECT_EQ(o.description.rfind(named, 0), 0u) << o.description;
            EXPECT_GT(o.description.size(), named.size()) << o.description;
            // The name once: the member's own reason does not repeat it.
            EXPECT_EQ(o.description.find(named, named.size()), std::string::npos) << o.description;
        }
        if (row.error == S_OK) {
            EXPECT_TRUE(o.ok) << o.number << " " << o.description;
            if (row.result != "*") {
                EXPECT_EQ(o.value, c.Expand(row.result));
            }
        } else {
            EXPECT_FALSE(o.ok) << o.value;
            const std::string number = c.route == MscRoute::Bus ? BusErrorName(row.error) : std::to_string(row.error);
            EXPECT_EQ(o.number, number);
            EXPECT_NE(o.description.find(c.Expand(row.errorText)), std::string::npos) << o.description;
        }
        std::string shown;
        for (const std::string& b : o.boxes)
            shown += b + "\n---\n";
        EXPECT_EQ(o.boxes.size(), row.boxes.size()) << shown;
        for (std::size_t i = 0; i < std::min(o.boxes.size(), row.boxes.size()); ++i)
            EXPECT_EQ(o.boxes[i].rfind(c.Expand(row.boxes[i]), 0), 0u) << o.boxes[i];
        if (row.check && !::testing::Test::HasFatalFailure())
            row.check(c);
        if (c.doc)
            for (CROITimeCourseDlg* w : TimeCourseWindowsOf(*c.doc))
                delete w;
    }

};

std::string MscCaseText(const MscCase& c, const char* separator)
{
    const char* route = c.route == MscRoute::JavaScript ? "JavaScript" : c.route == MscRoute::VBScript ? "VBScript" : "Bus";
    return std::string(route) + separator + kMscGroupNames[static_cast<int>(c.group)];
}

std::string MscCaseName(const ::testing::TestParamInfo<MscCase>& info)
{
    return MscCaseText(info.param, "_");
}

// How the case is named in test listings.
void PrintTo(const MscCase& c, std::ostream* os)
{
    *os << MscCaseText(c, " ");
}

std::vector<MscCase> MscCases()
{
    std::vector<MscCase> cases;
    for (MscRoute route : {MscRoute::JavaScript, MscRoute::VBScript, MscRoute::Bus})
        for (int g = 0; g <= static_cast<int>(MscGroup::ProjectCreation); ++g)
            cases.push_back({route, static_cast<MscGroup>(g)});
    return cases;
}

} // namespace

TEST(MemberSoundCallTable, EveryMemberOfTheTableHasOneRow)
{
    std::set<std::string> seen;
    for (const AutomationInterface iface :
         {AutomationInterface::Application, AutomationInterface::Collection, AutomationInterface::Document})
        for (const AutomationMember& m : AutomationMembers(iface)) {
            const MscRow* row = MscFindRow(iface, m.name);
            EXPECT_NE(row, nullptr) << InterfaceName(iface) << "::" << m.name << " has no row";
            // A property's row puts (when it has a put) and reads.
            if (row && m.kind == MemberKind::PropertyPut) {
                EXPECT_FALSE(row->args.empty()) << m.name << ": its put is not called";
            }
            seen.insert(std::string(InterfaceName(iface)) + "::" + m.name);
        }
    std::set<std::string> rows;
    for (const MscRow& row : MscRows()) {
        EXPECT_TRUE(rows.insert(std::string(InterfaceName(row.iface)) + "::" + row.name).second)
            << row.name << " has two rows";
        EXPECT_TRUE(seen.count(std::string(InterfaceName(row.iface)) + "::" + row.name)) << row.name << " is no member";
        const AutomationMember* method = FindAutomationMember(row.iface, row.name, MemberKind::Method);
        if (method) {
            EXPECT_EQ(row.args.size(), method->params.size()) << row.name;
        }
    }
    EXPECT_EQ(seen.size(), 18u + 3u + 36u + 98u);
}

TEST_P(MemberSoundCall, EveryMemberOfTheGroupDoesItsWork)
{
    const MscCase param = GetParam();
    std::unique_ptr<PrivateBusServer> served;
    QDBusConnection client{QString()};
    const QString clientName = QStringLiteral("gytest-member-sound-call-client");
    if (param.route == MscRoute::Bus) {
        served = std::make_unique<PrivateBusServer>(QStringLiteral("gytest-member-sound-call"));
        ASSERT_TRUE(served->error.empty()) << served->error;
        client = QDBusConnection::connectToBus(served->bus.Address(), clientName);
        ASSERT_TRUE(client.isConnected());
    }
    int n = 0;
    for (const MscRow& row : MscRows())
        if (row.group == param.group) {
            RunRow(row, served.get(), &client);
            ++n;
        }
    EXPECT_GT(n, 0);
    if (served)
        QDBusConnection::disconnectFromBus(clientName);
}

INSTANTIATE_TEST_SUITE_P(Routes, MemberSoundCall, ::testing::ValuesIn(MscCases()), MscCaseName);
