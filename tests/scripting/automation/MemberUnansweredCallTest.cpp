// With nobody to answer (the program without a display refuses the dialogs
// that wait for an answer, platform/UnansweredDialogs.h), every member of
// IApplication, ICollection and IDocument is called by a bus client on the
// data of its sound call (MemberCallTable.h): NewDocument as it is, every
// member that takes a text once with each text empty (the name that makes a
// member ask for a file). No call waits for an answer: no dialog stays open
// while it runs (a call may still compute a while, as CreateVTC does), and
// the program answers the next call at once (no lasting Busy).
// A member that met a dialog fails with the refusal as its reason; the table
// below names every member and text that does, and no other may.
#include "MemberCallTable.h"

#include "platform/QtUnansweredDialogs.h"
#include "platform/UnansweredDialogs.h"

#include "common/QtWait.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace msc;
using scripttest::AutomationWorld;
using scripttest::PrivateBusServer;
namespace fs = std::filesystem;

// A call that met a dialog nobody can answer: the member, the text made
// empty ("" for a call with the sound arguments) and a part of the reason
// it fails with.
struct MucDialog {
    const char* member;
    const char* emptied;
    const char* reason;
};

const std::vector<MucDialog>& MucDialogs()
{
    static const std::vector<MucDialog> dialogs = {
        {"NewDocument", "", "NewDocument: a new project is made in the Create Project dialog, which nobody can answer"},
    };
    return dialogs;
}

// How long a dialog may stay open before it counts as waiting for an answer.
constexpr int kMucDialogMs = 5000;

// The calls of a row: NewDocument with its sound arguments (-1), every
// other member once per text, that text empty (its index).
std::vector<int> MucEmptied(const MscRow& row)
{
    std::vector<int> emptied;
    if (std::string(row.name) == "NewDocument")
        emptied.push_back(-1);
    for (std::size_t i = 0; i < row.args.size(); ++i)
        if (row.args[i].type == 's')
            emptied.push_back(static_cast<int>(i));
    return emptied;
}

class MemberUnansweredCall : public MemberCallFixture<MscGroup> {
protected:
    void SetUp() override
    {
        MemberCallFixture<MscGroup>::SetUp();
        RefuseUnansweredDialogs();
    }
    void TearDown() override
    {
        StopRefusingUnansweredDialogs();
        MemberCallFixture<MscGroup>::TearDown();
    }

    // The row's calls with nobody to answer, one after the other on one world
    // of its data, each followed by the next call; the member and the text made empty of each
    // call that met a dialog go into refused.
    void RunRow(const MscRow& row, PrivateBusServer& served, QDBusConnection& client, std::set<std::string>& refused)
    {
        const std::vector<int> calls = MucEmptied(row);
        if (calls.empty())
            return;
        SCOPED_TRACE(std::string(InterfaceName(row.iface)) + "::" + row.name);
        AutomationWorld world;
        world.AddSurfaceWindows();
        MscContext c;
        // The row's own preparation, once (NewDocument's answers its dialog,
        // which is not answered here).
        MscBuildRow(c, world, MscRoute::Bus, row.fixture,
                    std::string(row.name) != "NewDocument" ? row.prepare : MscStep());
        if (::testing::Test::HasFatalFailure())
            return;
        for (const int index : calls) {
            RunCall(row, index, c, served, client, refused);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }

    void RunCall(const MscRow& row, int index, MscContext& c, PrivateBusServer& served, QDBusConnection& client,
                 std::set<std::string>& refused)
    {
        const AutomationMember* member = MscMethod(row) ? MscMethod(row) : MscGetter(row);
        ASSERT_NE(member, nullptr) << row.name;
        const std::string emptied = index < 0                             ? std::string()
                                    : member->kind == MemberKind::Method ? member->params.at(static_cast<std::size_t>(index)).name
                                                                          : std::string("newVal");
        SCOPED_TRACE(emptied.empty() ? std::string("the sound arguments") : emptied + " = \"\"");
        MscRow asked = row;
        asked.prepare = nullptr;
        asked.check = nullptr;
        if (index >= 0)
            asked.args.at(static_cast<std::size_t>(index)) = S("");

        // A dialog still open after a while waits for an answer: it is
        // closed, so that such a call fails here rather than hanging the test.
        gytest::ModalWatchdog watchdog(kMucDialogMs);
        RefusedDialogWitness witness;
        const MscOutcome o = MscRunBus(c, asked, served, client);
        watchdog.Stop();
        fs::current_path(m_cwd);
        EXPECT_FALSE(watchdog.Closed()) << "a dialog waited for an answer";

        const std::string refusal = witness.LastRefusal();
        if (!refusal.empty() || (index < 0 && !o.ok)) {
            refused.insert(std::string(row.name) + "(" + emptied + ")");
            EXPECT_FALSE(o.ok) << "a call that met a dialog succeeded";
            const std::string named = std::string(row.name) + ": ";
            EXPECT_EQ(o.description.rfind(named, 0), 0u) << o.description;
            if (!refusal.empty()) {
                EXPECT_NE(o.description.find(refusal), std::string::npos) << o.description;
            }
            bool listed = false;
            for (const MucDialog& d : MucDialogs())
                if (d.member == std::string(row.name) && d.emptied == emptied) {
                    listed = true;
                    EXPECT_NE(o.description.find(d.reason), std::string::npos) << o.description;
                }
            EXPECT_TRUE(listed) << o.description;
        }

        // The program answers the next call at once (not Busy).
        MscExpectTheNextCallAnswered(c, client);
    }
};

std::string MucGroupName(const ::testing::TestParamInfo<MscGroup>& info)
{
    return kMscGroupNames[static_cast<int>(info.param)];
}

} // namespace

// Whatever a member makes of a refused dialog (most take it as a Cancel and
// return), its call fails with the refusal as its reason; a call that met no
// dialog answers as before.
TEST(UnansweredDialogCall, ACallThatMetADialogFailsWithTheRefusal)
{
    class Asking : public CAutomationObject {
    public:
        bool ask = true;
        AutomationInterface Interface() const override { return AutomationInterface::Application; }
        HRESULT Invoke(const AutomationMember&, const std::vector<AutomationValue>&, AutomationValue& result,
                       std::string&) override
        {
            if (ask) {
                QDialog options;
                options.setWindowTitle(QStringLiteral("Options"));
                options.exec();
            }
            result = AutomationValue::Int(7);
            return S_OK;
        }
    };
    RefuseUnansweredDialogs();
    MessageRecorder rec;
    Asking object;
    const AutomationMember* member =
        FindAutomationMember(AutomationInterface::Application, "GetTime", MemberKind::Method);
    ASSERT_NE(member, nullptr);
    AutomationValue result;
    std::string message;
    EXPECT_EQ(InvokeAutomationMember(object, *member, {}, result, &message), E_FAIL);
    EXPECT_EQ(result.kind, AutomationValue::Kind::Empty);
    EXPECT_EQ(message, "GetTime: ERROR: The dialog \"Options\" waits for an answer, and nobody can give one here: the "
                       "program runs without a display (Qt's offscreen platform). It was not opened; what asked for "
                       "it was cancelled.");
    object.ask = false;
    EXPECT_EQ(InvokeAutomationMember(object, *member, {}, result, &message), S_OK);
    EXPECT_EQ(result.int32, 7);
    StopRefusingUnansweredDialogs();
}

TEST_P(MemberUnansweredCall, NoCallOfTheGroupWaitsForAnAnswer)
{
    PrivateBusServer served(QStringLiteral("gytest-member-unanswered"));
    ASSERT_TRUE(served.error.empty()) << served.error;
    const QString clientName = QStringLiteral("gytest-member-unanswered-client");
    QDBusConnection client = QDBusConnection::connectToBus(served.bus.Address(), clientName);
    ASSERT_TRUE(client.isConnected());
    std::set<std::string> refused;
    for (const MscRow& row : MscRows())
        if (row.group == GetParam())
            RunRow(row, served, client, refused);
    // Every dialog of the table that belongs to the group was met.
    for (const MucDialog& d : MucDialogs()) {
        const MscRow* row = MscFindRow(AutomationInterface::Application, d.member);
        if (!row)
            row = MscFindRow(AutomationInterface::Document, d.member);
        ASSERT_NE(row, nullptr) << d.member;
        if (row->group == GetParam()) {
            EXPECT_TRUE(refused.count(std::string(d.member) + "(" + d.emptied + ")"))
                << d.member << "(" << d.emptied << ") met no dialog";
        }
    }
    QDBusConnection::disconnectFromBus(clientName);
}

INSTANTIATE_TEST_SUITE_P(Groups, MemberUnansweredCall,
                         ::testing::Values(MscGroup::Objects, MscGroup::Properties, MscGroup::Document,
                                           MscGroup::Surface, MscGroup::Layout, MscGroup::GlmDesign,
                                           MscGroup::Preprocessing, MscGroup::ProjectCreation),
                         MucGroupName);
