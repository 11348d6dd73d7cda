/*
 * Keeps each target's command and update handlers and passes a command id along a route of targets
 * until one takes it. Within a target an exact id is looked up before the ranges. RouteCommand
 * stops at the first target that runs a handler, while RouteUpdate makes a second pass over the
 * route, looking for command handlers, when no update handler answers.
 */
#include "platform/CmdTarget.h"

void CCmdTarget::OnCommand(int id, Handler handler)
{
    m_commands[id] = std::move(handler);
}

void CCmdTarget::OnCommandRange(int first, int last, RangeHandler handler)
{
    // Ranges are appended, not replaced: where two overlap, the one registered first wins. Both
    // bounds belong to the range.
    m_commandRanges.push_back({first, last, std::move(handler)});
}

void CCmdTarget::OnUpdate(int id, UpdateHandler handler)
{
    m_updates[id] = std::move(handler);
}

void CCmdTarget::OnUpdateRange(int first, int last, UpdateHandler handler)
{
    m_updateRanges.push_back({first, last, std::move(handler)});
}

bool CCmdTarget::HasCommandHandler(int id) const
{
    if (m_commands.count(id))
        return true;
    for (const Range& r : m_commandRanges)
        if (id >= r.first && id <= r.last)
            return true;
    return false;
}

bool CCmdTarget::ExecuteCommand(int id)
{
    auto it = m_commands.find(id);
    if (it != m_commands.end()) {
        // Copy: the handler may replace its own registration.
        Handler h = it->second;
        h();
        return true;
    }
    for (const Range& r : m_commandRanges) {
        if (id >= r.first && id <= r.last) {
            RangeHandler h = r.handler;
            h(id);
            return true;
        }
    }
    return false;
}

bool CCmdTarget::UpdateCommand(CCmdUI& ui)
{
    auto it = m_updates.find(ui.m_nID);
    if (it != m_updates.end()) {
        it->second(ui);
        return true;
    }
    for (const UpdateRange& r : m_updateRanges) {
        if (ui.m_nID >= r.first && ui.m_nID <= r.last) {
            r.handler(ui);
            return true;
        }
    }
    return false;
}

bool RouteCommand(const std::vector<CCmdTarget*>& route, int id)
{
    for (CCmdTarget* target : route)
        if (target && target->ExecuteCommand(id))
            return true;
    return false;
}

void RouteUpdate(const std::vector<CCmdTarget*>& route, CCmdUI& ui)
{
    for (CCmdTarget* target : route) {
        if (target && target->UpdateCommand(ui)) {
            // A handler that set only a check mark or a text has still answered for the command,
            // so it counts as enabled unless Enable was called.
            if (!ui.m_bEnableSet)
                ui.m_bEnabled = true;
            return;
        }
    }
    bool handled = false;
    for (CCmdTarget* target : route)
        if (target && target->HasCommandHandler(ui.m_nID))
            handled = true;
    ui.m_bEnabled = handled;
}
