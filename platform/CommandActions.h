#pragma once
// Commands as QActions: one QAction per command id (the id is in the action's
// data and its object name), shared by menus, tool bars and accelerators. A
// triggered action is routed along the route the dispatcher's route function
// gives (active view, document, child frame, main frame, application; see
// platform/CmdTarget.h). Before a menu opens, and on a short timer for tool-bar
// buttons, the dispatcher asks the route for each action's enabled/checked
// state.

#include "platform/CmdTarget.h"

#include <QAction>
#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QMenu;
class QTimer;

// The command id of an action made by CCommandDispatcher (0 when none).
int CommandIdOf(const QAction* action);

class CCommandDispatcher : public QObject {
    Q_OBJECT
public:
    using RouteFunction = std::function<std::vector<CCmdTarget*>()>;

    explicit CCommandDispatcher(RouteFunction route, QObject* parent = nullptr);
    ~CCommandDispatcher() override;

    // The action of the command, created on first use with the given text and
    // shortcut (later calls return the same action; a text given later fills
    // an empty one). Its object name is the id in decimal.
    QAction* Action(int id, const QString& text = QString(), const QKeySequence& shortcut = QKeySequence());
    // The action of the command when it exists, else nullptr.
    QAction* FindAction(int id) const;

    // Routes the command; true when a target handled it. States are refreshed
    // afterwards.
    bool Execute(int id);
    // True while a command routed by Execute runs (a modal dialog of it may
    // be waiting in its own event loop, with the menu it was chosen from
    // still on the stack).
    bool IsExecuting() const { return m_nExecuting > 0; }

    // Asks the route for the state of one command / of every action.
    void UpdateAction(QAction* action);
    void UpdateAll();
    // Updates the menu's actions each time it is about to show.
    void WatchMenu(QMenu* menu);
    // Refreshes every action every intervalMs while the dispatcher lives
    // (0 stops it).
    void SetIdleUpdateInterval(int intervalMs);

    std::vector<CCmdTarget*> Route() const { return m_route ? m_route() : std::vector<CCmdTarget*>(); }

signals:
    // Every command routed by Execute has returned.
    void CommandsEnded();

private:
    // Inside a catch block: the message of the command ended by the exception.
    void ReportCommandEnded(int id) const;

    RouteFunction m_route;
    std::map<int, QAction*> m_actions;
    QTimer* m_idleTimer = nullptr;
    int m_nExecuting = 0;
};
