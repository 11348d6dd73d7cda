/*
 * Ties QActions to command ids: triggering an action runs Execute, which sends the id along the
 * current route, and ApplyState carries the route's answer back into the action. The route is
 * fetched anew for each command and each refresh, so it follows the active view. Refreshes come
 * from opening menus, from the idle timer or from a direct call.
 */
#include "platform/CommandActions.h"

#include "platform/MessageBox.h"
#include "platform/StepLimits.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <new>
#include <string>
#include <system_error>

namespace {
constexpr const char* kCommandIdProperty = "gyCommandId";
}

int CommandIdOf(const QAction* action)
{
    if (!action)
        return 0;
    // The id is read from the property, not from the action's data, so an action made elsewhere
    // yields 0 and ApplyState leaves it alone.
    const QVariant v = action->property(kCommandIdProperty);
    return v.isValid() ? v.toInt() : 0;
}

CCommandDispatcher::CCommandDispatcher(RouteFunction route, QObject* parent)
    : QObject(parent), m_route(std::move(route))
{
}

CCommandDispatcher::~CCommandDispatcher() = default;

QAction* CCommandDispatcher::Action(int id, const QString& text, const QKeySequence& shortcut)
{
    auto it = m_actions.find(id);
    if (it != m_actions.end()) {
        // A later call only fills gaps; a text or shortcut already set is kept.
        if (it->second->text().isEmpty() && !text.isEmpty())
            it->second->setText(text);
        if (it->second->shortcut().isEmpty() && !shortcut.isEmpty())
            it->second->setShortcut(shortcut);
        return it->second;
    }
    auto* action = new QAction(text, this);
    action->setObjectName(QString::number(id));
    action->setProperty(kCommandIdProperty, id);
    action->setData(id);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    // Connected once, at creation. Refreshing a check mark emits toggled but not triggered, so it
    // can not run the command.
    connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
    m_actions[id] = action;
    return action;
}

QAction* CCommandDispatcher::FindAction(int id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CCommandDispatcher::ReportCommandEnded(int id) const
{
    const QAction* action = FindAction(id);
    // The menu's mnemonic marks are removed, so "&Open" is reported as "Open"; without an action
    // the number stands in.
    const std::string name = action ? "the command \"" + action->text().remove(QLatin1Char('&')).toStdString() + "\""
                                    : "the command " + std::to_string(id);
    GyMessageBox(StepEndedMessage(name, std::current_exception()), MB_OK | MB_ICONERROR);
}

bool CCommandDispatcher::Execute(int id)
{
    const QPointer<CCommandDispatcher> self(this);
    ++m_nExecuting;
    // Stays true when an exception cuts the routing short: a target had taken the command.
    bool handled = true;
    // Memory that runs out (or a thread the system can not start) ends the
    // command with a message, not the program.
    try {
        handled = RouteCommand(Route(), id);
    } catch (const std::bad_alloc&) {
        ReportCommandEnded(id);
    } catch (const std::system_error&) {
        ReportCommandEnded(id);
    }
    // The dispatcher may be gone when the command ended the program's frame;
    // states are refreshed by the next menu or idle update then.
    if (self && --m_nExecuting == 0)
        emit CommandsEnded();
    return handled;
}

namespace {

void ApplyState(QAction* action, const std::vector<CCmdTarget*>& route)
{
    const int id = CommandIdOf(action);
    if (!id)
        return;
    CCmdUI ui(id);
    RouteUpdate(route, ui);
    action->setEnabled(ui.m_bEnabled);
    // Without a check state from the handler, an action that was made checkable earlier is
    // unchecked, so no old mark remains.
    if (ui.m_nCheck) {
        action->setCheckable(true);
        action->setChecked(*ui.m_nCheck != 0);
    } else if (action->isCheckable()) {
        action->setChecked(false);
    }
    if (ui.m_strText)
        action->setText(QString::fromStdString(*ui.m_strText));
}

} // namespace

void CCommandDispatcher::UpdateAction(QAction* action)
{
    ApplyState(action, Route());
}

void CCommandDispatcher::UpdateAll()
{
    const std::vector<CCmdTarget*> route = Route();
    for (auto& entry : m_actions)
        ApplyState(entry.second, route);
}

void CCommandDispatcher::WatchMenu(QMenu* menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // One route serves the whole menu, so its items are judged against the same targets.
        const std::vector<CCmdTarget*> route = Route();
        for (QAction* a : menu->actions())
            ApplyState(a, route);
    });
}

void CCommandDispatcher::SetIdleUpdateInterval(int intervalMs)
{
    if (intervalMs <= 0) {
        if (m_idleTimer)
            m_idleTimer->stop();
        return;
    }
    // The timer is made and connected once; later calls only restart it with the new interval.
    if (!m_idleTimer) {
        m_idleTimer = new QTimer(this);
        connect(m_idleTimer, &QTimer::timeout, this, &CCommandDispatcher::UpdateAll);
    }
    m_idleTimer->start(intervalMs);
}

#include "moc_CommandActions.cpp"
