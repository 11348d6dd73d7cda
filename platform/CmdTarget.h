#pragma once
// Command routing: every menu item, tool-bar button and accelerator is a
// numeric command id (resources/CommandIds.h). A command travels along a route
// of command targets, in this order: the active view, its document, the active
// MDI child frame, the main frame, the application. The first target with a
// handler for the id runs it.
//
// Before a menu opens (and regularly for the tool bars) each command's state is
// asked along the same route: the first target with an update handler for the
// id sets enabled/checked; when no target has one, the command is enabled when
// some target on the route handles it and disabled otherwise.
//
// How to add a command to a class (document, view, frame, application):
//   1. derive the class from CCmdTarget (once);
//   2. in its constructor register the handler and, when the state depends on
//      something, its update handler:
//          OnCommand(ID_VIEW_ZOOMIN, &CGyroluxView::OnZoomIn);
//          OnUpdate(ID_VIEW_ZOOMIN, [this](CCmdUI& ui) { ui.Enable(m_nZoom < 4); });
//      (lambdas and member functions both work; ranges with OnCommandRange);
//   3. make sure a QAction with the id exists in the menu or bar that offers it
//      (the main frame builds them through CCommandDispatcher).
// A view tells the route its document by overriding GetDocumentTarget().
//
// Qt-free; the Qt side (QActions, menus) is platform/CommandActions.h.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The state of one command as its update handler sets it.
class CCmdUI {
public:
    explicit CCmdUI(int id) : m_nID(id) {}

    void Enable(bool enable = true)
    {
        m_bEnabled = enable;
        m_bEnableSet = true;
    }
    // 0 unchecked, 1 checked.
    void SetCheck(int check = 1) { m_nCheck = check; }
    void SetText(const std::string& text) { m_strText = text; }

    int m_nID;
    bool m_bEnabled = true;
    bool m_bEnableSet = false;
    std::optional<int> m_nCheck;            // set when the handler decided a check state
    std::optional<std::string> m_strText;   // set when the handler changed the item text
};

class CCmdTarget {
public:
    using Handler = std::function<void()>;
    using RangeHandler = std::function<void(int id)>;
    using UpdateHandler = std::function<void(CCmdUI&)>;

    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Runs this target's handler of the command; true when it has one.
    virtual bool ExecuteCommand(int id);
    // Runs this target's update handler of the command; true when it has one.
    virtual bool UpdateCommand(CCmdUI& ui);
    // True when this target has a handler of the command.
    virtual bool HasCommandHandler(int id) const;

    // The document a view shows, next on the route after the view; nullptr for
    // everything that is not a view (or a view without document).
    virtual CCmdTarget* GetDocumentTarget() const { return nullptr; }

    // Registration (normally in the constructor; public so that a later
    // feature can add its command to an existing target, e.g. the main frame).
    void OnCommand(int id, Handler handler);
    void OnCommandRange(int first, int last, RangeHandler handler);
    void OnUpdate(int id, UpdateHandler handler);
    void OnUpdateRange(int first, int last, UpdateHandler handler);

    template <class T>
    void OnCommand(int id, void (T::*member)())
    {
        OnCommand(id, [this, member] { (static_cast<T*>(this)->*member)(); });
    }
    template <class T>
    void OnUpdate(int id, void (T::*member)(CCmdUI&))
    {
        OnUpdate(id, [this, member](CCmdUI& ui) { (static_cast<T*>(this)->*member)(ui); });
    }

private:
    struct Range {
        int first;
        int last;
        RangeHandler handler;
    };
    struct UpdateRange {
        int first;
        int last;
        UpdateHandler handler;
    };
    std::map<int, Handler> m_commands;
    std::vector<Range> m_commandRanges;
    std::map<int, UpdateHandler> m_updates;
    std::vector<UpdateRange> m_updateRanges;
};

// Gives the command to the first target of the route (null entries are
// skipped) that handles it. True when one did.
bool RouteCommand(const std::vector<CCmdTarget*>& route, int id);

// Asks the route for the command's state (see the comment at the top).
void RouteUpdate(const std::vector<CCmdTarget*>& route, CCmdUI& ui);
