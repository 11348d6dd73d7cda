// The registry: document commands reach a document through the command route
// after its own handlers; program commands, menu entries and task rows; and
// the hooks that lower libraries declare.
#include "app/ComputingTask.h"
#include "app/Document.h"
#include "app/Registry.h"
#include "platform/Hook.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks that what is registered at run time is reached the way built-in handling is: commands
// through a document route or straight from the registry, menu entries filtered by kind and
// sorted, task rows matched by name. The tests share the one registry that GyRegistry() returns
// and reuse one command number, so each starts from the state the fixture's TearDown leaves. The
// hook test at the end needs no registry and runs without the fixture.
class RegistryTest : public ::testing::Test {
protected:
    void TearDown() override { GyRegistry().Clear(); }
};

constexpr int kCommand = 40001;

}  // namespace

TEST_F(RegistryTest, ADocumentCommandRunsOnTheDocumentOfTheRoute)
{
    CDocument doc;
    int runs = 0;
    CDocument* seen = nullptr;
    GyRegistry().AddDocumentCommand(kCommand, [&](CDocument& d) {
        ++runs;
        seen = &d;
    });
    EXPECT_TRUE(doc.HasCommandHandler(kCommand));
    // The null entry ahead of the document must be passed over, not end the route.
    EXPECT_TRUE(RouteCommand({nullptr, &doc}, kCommand));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen, &doc);
    EXPECT_FALSE(doc.HasCommandHandler(kCommand + 1));
}

TEST_F(RegistryTest, TheDocumentsOwnHandlerComesFirst)
{
    CDocument doc;
    std::string order;
    doc.OnCommand(kCommand, [&] { order += "own"; });
    GyRegistry().AddDocumentCommand(kCommand, [&](CDocument&) { order += "registry"; });
    RouteCommand({&doc}, kCommand);
    // Had both handlers run, the string would hold "ownregistry"; the document's own handler ends
    // the routing.
    EXPECT_EQ(order, "own");
}

TEST_F(RegistryTest, UpdateHandlersDecideTheState)
{
    CDocument doc;
    GyRegistry().AddDocumentCommand(
        kCommand, [](CDocument&) {}, [](CDocument& d, CCmdUI& ui) { ui.Enable(d.IsModified()); });
    CCmdUI ui(kCommand);
    RouteUpdate({&doc}, ui);
    EXPECT_FALSE(ui.m_bEnabled);
    doc.SetModifiedFlag(true);
    // A fresh CCmdUI, so the enabled state can't be left over from the first pass.
    CCmdUI again(kCommand);
    RouteUpdate({&doc}, again);
    EXPECT_TRUE(again.m_bEnabled);
}

TEST_F(RegistryTest, ProgramCommandsAndUpdates)
{
    int runs = 0;
    GyRegistry().AddProgramCommand(kCommand, [&] { ++runs; }, [](CCmdUI& ui) { ui.SetCheck(1); });
    EXPECT_TRUE(GyRegistry().HasProgramCommand(kCommand));
    EXPECT_TRUE(GyRegistry().ExecuteProgramCommand(kCommand));
    EXPECT_EQ(runs, 1);
    CCmdUI ui(kCommand);
    EXPECT_TRUE(GyRegistry().UpdateProgramCommand(ui));
    EXPECT_EQ(ui.m_nCheck, 1);
    EXPECT_FALSE(GyRegistry().ExecuteProgramCommand(kCommand + 1));
}

TEST_F(RegistryTest, MenuEntriesByKindAndOrderAndReplacedOnReRegistration)
{
    CRegistry& r = GyRegistry();
    r.AddMenuEntry({"&Analysis", 2, "Second", "", kMenuFMR, 20, ""});
    r.AddMenuEntry({"&Options", 3, "Volume only", "", kMenuVMR, 0, ""});
    r.AddMenuEntry({"&Analysis", 1, "First", "", kMenuFMR | kMenuVMR, 10, ""});
    // Same title and number as the entry before, so it takes that one's place: the FMR list holds
    // two entries, not three, and order 10 puts it ahead of "Second" (20), which was added first.
    r.AddMenuEntry({"&Analysis", 1, "First again", "", kMenuFMR | kMenuVMR, 10, ""});
    const auto fmr = r.MenuEntries(kMenuFMR);
    ASSERT_EQ(fmr.size(), 2u);
    EXPECT_EQ(fmr[0].text, "First again");
    EXPECT_EQ(fmr[1].text, "Second");
    // Titles follow the lowest order among their entries of this kind: 0 for Options, 10 for
    // Analysis.
    EXPECT_EQ(r.MenuTitles(kMenuVMR), (std::vector<std::string>{"&Options", "&Analysis"}));
}

TEST_F(RegistryTest, TaskRowsOnlyForNamesOfTheTable)
{
    EXPECT_TRUE(GyRegistry().AddTask("CreateVTC", [](CDocument*, const QString&) {}));
    EXPECT_FALSE(GyRegistry().AddTask("NoSuchTask", [](CDocument*, const QString&) {}));
    // Puts an empty routine back in the task's row, so the stub doesn't stay behind for later
    // tests.
    SetComputingTaskRoutine("CreateVTC", {});
}

TEST(GyHook, EmptyHookAnswersTheDefaultAndAFilledOneIsCalled)
{
    GyHook<int(int)> hook;
    EXPECT_FALSE(hook.IsSet());
    EXPECT_EQ(hook(5), 0);
    hook.Set([](int v) { return v * 2; });
    EXPECT_EQ(hook(5), 10);
    // Set hands back the function it replaces, still callable: 4 * 2 = 8.
    auto previous = hook.Set(nullptr);
    EXPECT_EQ(previous(4), 8);
    GyHook<void(std::string&)> voidHook;
    std::string s = "x";
    voidHook(s);
    EXPECT_EQ(s, "x");
}
