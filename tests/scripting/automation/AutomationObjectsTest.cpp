// The application, collection and document objects in the program: the
// collection's order and indexes, one document object at a time, detached
// objects, the members that act on the main window, Exit.
#include "ScriptingFixture.h"

#include "app/core/Settings.h"
#include "platform/MessageBox.h"
#include "scripting/automation/AutomationGuard.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

namespace {

using scripttest::AutomationWorld;

HRESULT Call(CAutomationObject& object, const char* name, MemberKind kind, std::vector<AutomationValue> args,
             AutomationValue& result)
{
    const AutomationMember* m = FindAutomationMember(object.Interface(), name, kind);
    EXPECT_NE(m, nullptr) << name;
    if (!m)
        return E_FAIL;
    return InvokeAutomationMember(object, *m, args, result);
}

std::shared_ptr<CAutomationObject> Get(CAutomationObject& object, const char* name)
{
    AutomationValue v;
    EXPECT_EQ(Call(object, name, MemberKind::PropertyGet, {}, v), S_OK) << name;
    return v.object;
}

} // namespace

TEST(AutomationObjectsTest, TheCollectionCountsAndIndexesTheOpenDocuments)
{
    AutomationWorld world;
    CApplicationAutomation app;
    auto docs = Get(app, "Documents");
    ASSERT_NE(docs, nullptr);
    AutomationValue v;
    ASSERT_EQ(Call(*docs, "Count", MemberKind::PropertyGet, {}, v), S_OK);
    EXPECT_EQ(v.int32, 0);
    ASSERT_EQ(Call(*docs, "_NewEnum", MemberKind::PropertyGet, {}, v), S_OK);
    EXPECT_EQ(v.kind, AutomationValue::Kind::Array);
    EXPECT_TRUE(v.array.empty());
    EXPECT_EQ(Call(app, "ActiveDocument", MemberKind::PropertyGet, {}, v), E_UNEXPECTED);

    CGyroluxDoc* first = world.Open(world.Volume("first.vmr"));
    CGyroluxDoc* second = world.Open(world.Volume("second.vmr"));
    ASSERT_TRUE(first && second);
    ASSERT_EQ(Call(*docs, "Count", MemberKind::PropertyGet, {}, v), S_OK);
    EXPECT_EQ(v.int32, 2);

    AutomationValue item;
    ASSERT_EQ(Call(*docs, "Item", MemberKind::Method, {AutomationValue::Int(1)}, item), S_OK);
    EXPECT_EQ(static_cast<CDocumentAutomation&>(*item.object).GetDocument(), first);
    ASSERT_EQ(Call(*docs, "Item", MemberKind::Method, {AutomationValue::Double(2)}, item), S_OK);
    EXPECT_EQ(static_cast<CDocumentAutomation&>(*item.object).GetDocument(), second);
    for (int bad : {0, 3, -1}) {
        std::string message;
        const AutomationMember* m = FindAutomationMember(AutomationInterface::Collection, "Item", MemberKind::Method);
        EXPECT_EQ(InvokeAutomationMember(*docs, *m, {AutomationValue::Int(bad)}, item, &message), E_INVALIDARG);
        EXPECT_EQ(message, "Item: index " + std::to_string(bad) + " is not between 1 and 2.");
    }

    // The snapshot does not follow later changes.
    AutomationValue snapshot;
    ASSERT_EQ(Call(*docs, "_NewEnum", MemberKind::PropertyGet, {}, snapshot), S_OK);
    ASSERT_EQ(snapshot.array.size(), 2u);
    world.manager->CloseAllDocuments(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(snapshot.array.size(), 2u);
    ASSERT_EQ(Call(*docs, "Count", MemberKind::PropertyGet, {}, v), S_OK);
    EXPECT_EQ(v.int32, 0);
}

TEST(AutomationObjectsTest, ADocumentHasOneObjectAtATimeAndItIsDetachedWhenTheDocumentCloses)
{
    AutomationWorld world;
    CApplicationAutomation app;
    const std::string path = world.Volume("head.vmr");
    AutomationValue opened;
    ASSERT_EQ(Call(app, "OpenDocument", MemberKind::Method, {AutomationValue::String(path)}, opened), S_OK);
    ASSERT_NE(opened.object, nullptr);
    EXPECT_EQ(world.area->subWindowList().size(), 1);

    // Two reads of ActiveDocument while the first is held: the same object.
    std::shared_ptr<CAutomationObject> a = Get(app, "ActiveDocument");
    std::shared_ptr<CAutomationObject> b = Get(app, "ActiveDocument");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, opened.object);
    // Opening the open file again: that document's object, no second window.
    AutomationValue again;
    ASSERT_EQ(Call(app, "OpenDocument", MemberKind::Method, {AutomationValue::String(path)}, again), S_OK);
    EXPECT_EQ(again.object, a);
    EXPECT_EQ(world.area->subWindowList().size(), 1);

    // Released everywhere, the next read makes a new object.
    CAutomationObject* old = a.get();
    CGyroluxDoc* doc = static_cast<CDocumentAutomation&>(*a).GetDocument();
    const long locks = ModuleLockCount();
    opened = again = AutomationValue();
    a.reset();
    b.reset();
    EXPECT_EQ(ModuleLockCount(), locks - 1);
    EXPECT_TRUE(doc->m_pAutomation.expired());
    std::shared_ptr<CAutomationObject> fresh = Get(app, "ActiveDocument");
    EXPECT_NE(fresh, nullptr);
    (void)old;

    // A member without a body is "not available"; after the document closed
    // every member answers E_UNEXPECTED.
    const AutomationMember probe{AutomationInterface::Document, 500, "Probe", MemberKind::Method, {}, ValueType::Void, ""};
    AutomationValue result;
    std::string message;
    EXPECT_EQ(InvokeAutomationMember(*fresh, probe, {}, result, &message), E_NOTIMPL);
    EXPECT_EQ(message, "Probe: IDocument::Probe is not available in this version.");
    doc->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(static_cast<CDocumentAutomation&>(*fresh).GetDocument(), nullptr);
    EXPECT_EQ(InvokeAutomationMember(*fresh, probe, {}, result, &message), E_UNEXPECTED);
    EXPECT_EQ(message, "Probe: the document is closed.");

    // Nothing opened: E_INVALIDARG after the open path's own message.
    MessageRecorder rec;
    EXPECT_EQ(Call(app, "OpenDocument", MemberKind::Method, {AutomationValue::String(world.folder + "none.vmr")},
                   result),
              E_INVALIDARG);
}

TEST(AutomationObjectsTest, ProjectCreationMembersHandOutNothingOnFailureAndCanBeRebound)
{
    AutomationWorld world;
    CApplicationAutomation app;
    // A missing file in the world's folder: a creation lists the folder of its
    // first file and writes the sorted list there.
    const std::vector<AutomationValue> args = {AutomationValue::String("DICOM"),
                                               AutomationValue::String(world.folder + "x.dcm"),
                                               AutomationValue::Int(1), AutomationValue::Int(0),
                                               AutomationValue::Int(256), AutomationValue::Int(256),
                                               AutomationValue::Int(2)};
    AutomationValue result;
    std::string message;
    const AutomationMember* vmr = FindAutomationMember(AutomationInterface::Application, 5, MemberKind::Method);
    {
        // The source file is missing: the creation's message, no object and
        // no document left behind; the call made nothing (S_FALSE: a script
        // gets null) and says why.
        MessageRecorder rec;
        EXPECT_EQ(InvokeAutomationMember(app, *vmr, args, result, &message), S_FALSE);
        EXPECT_GE(rec.Count(), 1u);
        EXPECT_EQ(message.rfind("CreateProjectVMR: no project was created. ERROR: ", 0), 0u) << message;
        EXPECT_EQ(result.kind, AutomationValue::Kind::Empty);
        EXPECT_EQ(world.manager->GetOpenDocumentCount(), 0);
        EXPECT_TRUE(world.area->subWindowList().isEmpty());
    }

    std::vector<AutomationValue> seen;
    ASSERT_TRUE(BindApplicationMember(5, [&seen](const std::vector<AutomationValue>& a, AutomationValue&, std::string&) {
        seen = a;
        return S_OK;
    }));
    EXPECT_EQ(InvokeAutomationMember(app, *vmr, args, result, &message), S_OK);
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[4].int32, 256);
    EXPECT_EQ(result.kind, AutomationValue::Kind::Empty); // the out pointer left as it was
    BindApplicationMember(5, {});
    EXPECT_FALSE(BindApplicationMember(99, {}));
    EXPECT_FALSE(BindDocumentMember(500, MemberKind::Method, {}));
}

TEST(AutomationObjectsTest, TimeFolderFlagAndWindowPlacement)
{
    AutomationWorld world;
    CApplicationAutomation app;
    AutomationValue v;
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const auto boot = static_cast<std::uint32_t>(ts.tv_sec * 1000u + ts.tv_nsec / 1000000u);
    ASSERT_EQ(Call(app, "GetTime", MemberKind::Method, {}, v), S_OK);
    EXPECT_LE(static_cast<std::uint32_t>(v.int32) - boot, 50u);

    // Sleep waits more than the given milliseconds; with 0 at least one tick.
    for (int ms : {0, 30}) {
        QElapsedTimer t;
        t.start();
        const std::int32_t start = AutomationTickCount();
        ASSERT_EQ(Call(app, "Sleep", MemberKind::Method, {AutomationValue::Int(ms)}, v), S_OK);
        EXPECT_GT(AutomationTickCount() - start, ms);
        EXPECT_GE(t.elapsed(), ms);
    }

    ASSERT_EQ(Call(app, "GetCurrentFolder", MemberKind::Method, {}, v), S_OK);
    EXPECT_EQ(v.text, std::filesystem::current_path().string() + "/");
    for (int flag : {0, 1}) {
        g_bScriptLaunchedByProgram = flag;
        ASSERT_EQ(Call(app, "ScriptLaunchedByGY", MemberKind::Method, {}, v), S_OK);
        EXPECT_EQ(v.int32, flag);
    }
    g_bScriptLaunchedByProgram = 0;
    EXPECT_EQ(Call(app, "PrepareDemoGSGStep", MemberKind::Method, {AutomationValue::Int(3)}, v), S_OK);

    // A maximised window is restored first, then sized.
    world.window->showMaximized();
    gytest::WaitFor([&] { return world.window->isMaximized(); }, 2000);
    ASSERT_EQ(Call(app, "NewMainWindowSize", MemberKind::Method, {AutomationValue::Int(640), AutomationValue::Int(480)}, v),
              S_OK);
    EXPECT_FALSE(world.window->isMaximized());
    EXPECT_TRUE(gytest::WaitFor([&] { return world.window->size() == QSize(640, 480); }, 3000));
    ASSERT_EQ(Call(app, "NewMainWindowPosition", MemberKind::Method, {AutomationValue::Int(40), AutomationValue::Int(30)},
                   v),
              S_OK);
    EXPECT_TRUE(gytest::WaitFor([&] { return world.window->pos() == QPoint(40, 30); }, 3000));
    EXPECT_EQ(world.window->size(), QSize(640, 480));
}

// Sizes beyond the screens become the screens' size (the main window holds its
// background picture at its own size) and a corner off the screens comes onto
// them; the first row is fatal, so that the unbounded sizes after it are only
// asked for once the window keeps to the screens.
TEST(AutomationObjectsTest, TheMainWindowKeepsToTheScreens)
{
    AutomationWorld world;
    CApplicationAutomation app;
    AutomationValue v;
    const QRect area = QGuiApplication::primaryScreen()->availableVirtualGeometry();
    ASSERT_FALSE(area.isEmpty());
    const QSize whole = area.size();
    ASSERT_EQ(Call(app, "NewMainWindowSize", MemberKind::Method,
                   {AutomationValue::Int(whole.width() + 3000), AutomationValue::Int(whole.height() + 2000)}, v),
              S_OK);
    ASSERT_TRUE(gytest::WaitFor([&] { return world.window->size() == whole; }, 3000)) << world.window->width();
    struct Case {
        const char* member;
        int a, b;
        QPoint pos;   // the corner afterwards (-1, -1: not looked at)
        QSize size;   // the size afterwards (empty: not looked at)
    };
    const Case cases[] = {
        {"NewMainWindowSize", 16777215, 16777215, {-1, -1}, whole},
        {"NewMainWindowSize", 2147483647, 300, {-1, -1}, QSize(whole.width(), 300)},
        {"NewMainWindowSize", 400, 300, {-1, -1}, QSize(400, 300)},
        {"NewMainWindowPosition", 2147483647, -2147483647 - 1, QPoint(area.right(), area.top()), QSize(400, 300)},
        {"NewMainWindowPosition", -5000, 16777215, QPoint(area.left(), area.bottom()), QSize(400, 300)},
        {"NewMainWindowPosition", 40, 30, area.topLeft() + QPoint(40, 30), QSize(400, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + std::to_string(c.a) + ", " + std::to_string(c.b));
        EXPECT_EQ(Call(app, c.member, MemberKind::Method, {AutomationValue::Int(c.a), AutomationValue::Int(c.b)}, v),
                  S_OK);
        if (c.pos != QPoint(-1, -1)) {
            EXPECT_TRUE(gytest::WaitFor([&] { return world.window->pos() == c.pos; }, 3000))
                << world.window->pos().x() << ", " << world.window->pos().y();
        }
        EXPECT_TRUE(gytest::WaitFor([&] { return world.window->size() == c.size; }, 3000))
            << world.window->width() << " x " << world.window->height();
    }
}

TEST(AutomationObjectsTest, ExitClosesWhenNothingRunsAndARefusedCloseKeepsTheProgram)
{
    AutomationWorld world;
    CApplicationAutomation app;
    AutomationValue v;

    // A refused close (a cancelled save prompt): the window stays.
    world.window->allowClose = false;
    ASSERT_EQ(Call(app, "Exit", MemberKind::Method, {}, v), S_OK);
    EXPECT_EQ(world.window->closeAttempts, 0); // Exit returns before anything closes
    EXPECT_TRUE(IsAutomationExitPending());
    EXPECT_TRUE(gytest::WaitFor([] { return !IsAutomationExitPending(); }));
    EXPECT_EQ(world.window->closeAttempts, 1);
    EXPECT_TRUE(world.window->isVisible());

    // While a script runs the close waits for its end (the attempt is retried
    // every 200 ms, so a second of waiting sees several retries).
    world.window->allowClose = true;
    {
        CScriptRunScope running;
        ASSERT_EQ(Call(app, "Exit", MemberKind::Method, {}, v), S_OK);
        ASSERT_EQ(Call(app, "Exit", MemberKind::Method, {}, v), S_OK); // one close for both
        EXPECT_FALSE(gytest::WaitFor([&] { return world.window->closeAttempts > 1; }, 1000));
        EXPECT_TRUE(IsAutomationExitPending());
    }
    EXPECT_TRUE(gytest::WaitFor([] { return !IsAutomationExitPending(); }));
    EXPECT_EQ(world.window->closeAttempts, 2);
    EXPECT_FALSE(world.window->isVisible());
}
