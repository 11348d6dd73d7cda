/*
 * Checks how a command id travels along a list of targets and how the answer comes back as an
 * enabled or checked state. A test registers handlers on Recorder objects, lists them in route
 * order and calls RouteCommand or RouteUpdate. Command handlers append to one shared log, so its
 * order shows which target answered. The last test reaches the same routing through
 * CCommandDispatcher, with actions and a watched menu.
 */
#include "platform/CmdTarget.h"
#include "platform/CommandActions.h"

#include <QMenu>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A target that records the commands it ran.
class Recorder : public CCmdTarget {
public:
    // The log is borrowed, not owned: it must outlive the recorder, and several recorders share
    // one so that their entries interleave.
    explicit Recorder(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
    void Handle(int id)
    {
        // The id is captured by value because the handler runs after Handle has returned.
        OnCommand(id, [this, id] { m_log->push_back(m_name + ":" + std::to_string(id)); });
    }
    void Update(int id, bool enable, int check = -1)
    {
        OnUpdate(id, [enable, check](CCmdUI& ui) {
            ui.Enable(enable);
            // With the default of -1 SetCheck is not called, which leaves m_nCheck without a
            // value.
            if (check >= 0)
                ui.SetCheck(check);
        });
    }
    void HandleRange(int first, int last)
    {
        OnCommandRange(first, last, [this](int id) { m_log->push_back(m_name + ":range" + std::to_string(id)); });
    }
    void OnMember() { m_log->push_back(m_name + ":member"); }
    void RegisterMember(int id) { OnCommand(id, &Recorder::OnMember); }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

} // namespace

TEST(CommandRouting, FirstTargetOnTheRouteWithAHandlerRunsIt)
{
    std::vector<std::string> log;
    Recorder view("view", &log), doc("doc", &log), child("child", &log), frame("frame", &log), app("app", &log);
    doc.Handle(100);
    frame.Handle(100);
    app.Handle(200);
    child.HandleRange(300, 310);
    frame.RegisterMember(400);
    const std::vector<CCmdTarget*> route = {&view, &doc, &child, &frame, &app};

    EXPECT_TRUE(RouteCommand(route, 100));
    EXPECT_TRUE(RouteCommand(route, 200));
    EXPECT_TRUE(RouteCommand(route, 305));
    EXPECT_TRUE(RouteCommand(route, 400));
    // 311 is one past the range given to child, and no other target handles it.
    EXPECT_FALSE(RouteCommand(route, 311));
    // A route without a view and document (no document open) skips null entries.
    EXPECT_TRUE(RouteCommand({nullptr, nullptr, nullptr, &frame, &app}, 100));
    EXPECT_EQ(log, (std::vector<std::string>{"doc:100", "app:200", "child:range305", "frame:member", "frame:100"}));
}

TEST(CommandRouting, UpdateStateFollowsTheFirstUpdateHandlerElseTheHandlers)
{
    std::vector<std::string> log;
    Recorder view("view", &log), doc("doc", &log), frame("frame", &log);
    doc.Handle(1);          // handled, no update handler: enabled
    frame.Update(2, false); // update handler disables, though the app might handle it
    view.Update(3, true, 1);
    doc.Update(3, false, 0); // later on the route: not asked
    const std::vector<CCmdTarget*> route = {&view, &doc, &frame};

    struct Case {
        int id;
        bool enabled;
        int check; // -1: no check state set
    };
    const Case cases[] = {{1, true, -1}, {2, false, -1}, {3, true, 1}, {4, false, -1}};
    for (const Case& c : cases) {
        // A fresh CCmdUI per case keeps one id's state from leaking into the next. Id 4 has no
        // handler on the route and so ends up disabled.
        CCmdUI ui(c.id);
        RouteUpdate(route, ui);
        EXPECT_EQ(ui.m_bEnabled, c.enabled) << c.id;
        EXPECT_EQ(ui.m_nCheck.value_or(-1), c.check) << c.id;
    }
}

TEST(CommandRouting, ActionsCarryTheirIdAndFollowTheRoute)
{
    std::vector<std::string> log;
    Recorder frame("frame", &log);
    frame.Handle(32956);
    frame.Update(32956, true, 1);
    CCommandDispatcher dispatcher([&frame] { return std::vector<CCmdTarget*>{&frame}; });
    QAction* fullScreen = dispatcher.Action(32956, QStringLiteral("Full screen"));
    QAction* orphan = dispatcher.Action(32975, QStringLiteral("Register new file format..."));
    // Asking again for a known id returns the same action, even without a text.
    EXPECT_EQ(dispatcher.Action(32956), fullScreen);
    EXPECT_EQ(CommandIdOf(fullScreen), 32956);
    EXPECT_EQ(fullScreen->objectName(), QStringLiteral("32956"));

    QMenu menu;
    menu.addAction(fullScreen);
    menu.addAction(orphan);
    dispatcher.WatchMenu(&menu);
    emit menu.aboutToShow();
    EXPECT_TRUE(fullScreen->isEnabled());
    EXPECT_TRUE(fullScreen->isChecked());
    EXPECT_FALSE(orphan->isEnabled());

    fullScreen->trigger();
    // A single entry also shows that refreshing the menu did not run the command.
    EXPECT_EQ(log, (std::vector<std::string>{"frame:32956"}));
}
