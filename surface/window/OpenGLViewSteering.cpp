// The mouse steering of the surface window and its context menu.

#include "surface/window/OpenGLView.h"

#include "document/GyroluxDoc.h"
#include "platform/StatusText.h"
#include "resources/CommandIds.h"
#include "surface/SurfaceHooks.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>

namespace {

// Turns Qt's mouse events into steering of the surface and builds the window's context menu. The
// Qt handlers convert an event with SvsEvent and pass it to OnLButtonDown, OnRButtonDown,
// OnButtonUp or OnMouseMove. These let the Surface... functions work on the model, and
// CarryOutMouseResult performs the window's part of the answer: focus, tracking, status text,
// projection, repaint and menu. m_bDragging ties the handlers together, since a drag can also end
// through a move without a button, a lost focus or a hidden window.
SurfaceMouseEvent SvsEvent(const QMouseEvent* event)
{
    SurfaceMouseEvent e;
    const QPoint p = event->position().toPoint();
    e.x = p.x();
    e.y = p.y();
    e.shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    e.ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    // Qt's buttons() gives the state after the event: on a press it includes the new button, on a
    // release it no longer has the one let go. Releasing the left button with the right still down
    // therefore gives true, releasing the right one false.
    e.rightButton = (event->buttons() & Qt::RightButton) != 0;
    return e;
}

// The items of "Surf module options" (0: a separator).
struct SvsMenuItem {
    int id;
    const char* text;
};
// The order here is the order on screen. The id serves both to ask for the item's state and to run
// its command, so a new entry needs a command target that handles its id.
const SvsMenuItem kSvsContextMenu[] = {
    {32942, "Set fiducials"},
    {0, nullptr},
    {ID_SURFACE_SET_LIGHT1, "Set light 1"},
    {ID_SURFACE_SET_LIGHT2, "Set light 2"},
    {ID_SURFACE_LIGHT1, "Light 1"},
    {ID_SURFACE_LIGHT2, "Light 2"},
    {0, nullptr},
    {ID_SURFACE_TRACKBALL_NAVIGATION, "Trackball navigation"},
    {ID_SURFACE_VIEWPOINT_SETTINGS, "Viewpoint settings..."},
    {0, nullptr},
    {ID_SURFACE_SAVE_COLORS_FOR_UNDO, "Save colors for undo"},
    {ID_SURFACE_RESTORE_COLORS, "Undo: restore colors"},
};

}  // namespace

void COpenGLView::OnLButtonDown(const SurfaceMouseEvent& e)
{
    // The picking hook goes in as a callback, so the steering function decides whether a press
    // picks a point, and this method needs no rule of its own for it.
    CarryOutMouseResult(SurfaceLeftButtonDown(*this, e, [this](int x, int y) { g_hookSurfacePickAt(*this, x, y); }),
                        e);
}

void COpenGLView::OnRButtonDown(const SurfaceMouseEvent& e)
{
    CarryOutMouseResult(SurfaceRightButtonDown(*this, e), e);
}

void COpenGLView::OnButtonUp(const SurfaceMouseEvent& e)
{
    CarryOutMouseResult(SurfaceButtonUp(*this, e), e);
}

void COpenGLView::OnMouseMove(const SurfaceMouseEvent& e)
{
    CarryOutMouseResult(SurfaceMouseMove(*this, e, [this](int x, int y) { g_hookSurfacePickAt(*this, x, y); }), e);
}

void COpenGLView::CarryOutMouseResult(const SurfaceMouseResult& r, const SurfaceMouseEvent& e)
{
    // The mouse stays with the window from a press to its release (Qt's
    // implicit grab); nothing is grabbed beyond it. While a drag lasts the
    // window also hears moves without a button, so that a drag whose release
    // went elsewhere ends at the next move.
    if (r.capture) {
        setFocus();
        // Without tracking Qt reports moves only while a button is down, and the move that reveals
        // a lost release would never arrive.
        setMouseTracking(true);
    }
    // Tested after capture, so an answer with both flags set leaves tracking off.
    if (r.release)
        setMouseTracking(false);
    if (!r.statusText.empty())
        GySetStatusText(r.statusText);
    // The projection and the mesh are brought up to date before the repaint below, so that the
    // picture drawn there shows them.
    if (r.updateProjection)
        UpdateProjection();
    if (r.refreshMesh)
        RefreshMesh();
    // repaint() draws at once, which keeps the picture with the mouse; update() merely queues a
    // paint, enough for an animation when the mouse changed nothing.
    if (r.repaint)
        repaint();
    else if (m_bAnimate)
        update();
    if (r.contextMenu) {
        QMenu* menu = CreateContextMenu();
        // popup() returns while the menu is still open, so the menu cannot be deleted here; it
        // deletes itself on closing.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(QPoint(e.x, e.y)));
    }
}

void COpenGLView::EndLostDrag()
{
    if (!m_bDragging)
        return;
    // No mouse event exists at this point, so a release is made up at the last remembered
    // position, and the drag ends through the same path as a real one.
    SurfaceMouseEvent e;
    e.x = m_ptLastMouse[0];
    e.y = m_ptLastMouse[1];
    OnButtonUp(e);
}

void COpenGLView::mousePressEvent(QMouseEvent* event)
{
    // Other buttons, such as the middle one, do no steering, yet their events are accepted below
    // and so do not travel on to the parent widget.
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(SvsEvent(event));
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(SvsEvent(event));
    event->accept();
}

void COpenGLView::mouseMoveEvent(QMouseEvent* event)
{
    // A drag whose release went elsewhere ends at the first move without a button.
    if (m_bDragging && (event->buttons() & (Qt::LeftButton | Qt::RightButton)) == 0) {
        OnButtonUp(SvsEvent(event));
        return;
    }
    OnMouseMove(SvsEvent(event));
    event->accept();
}

void COpenGLView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        OnButtonUp(SvsEvent(event));
    event->accept();
}

void COpenGLView::focusOutEvent(QFocusEvent* event)
{
    QOpenGLWidget::focusOutEvent(event);
    // A popup or another window took the mouse in the middle of a drag.
    if (m_bDragging && !(QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton)))
        EndLostDrag();
}

void COpenGLView::hideEvent(QHideEvent* event)
{
    // Here the buttons are not asked: a drag ends with the hiding even if one is still down.
    EndLostDrag();
    QOpenGLWidget::hideEvent(event);
}

QMenu* COpenGLView::CreateContextMenu()
{
    auto* menu = new QMenu(QStringLiteral("Surf module options"), this);
    menu->setObjectName(QStringLiteral("287"));
    // The view is asked before its document, in the same order as the triggered command takes
    // below.
    const std::vector<CCmdTarget*> route = {this, GetDocumentTarget()};
    const SurfaceMesh* mesh = CurrentMesh();
    for (const SvsMenuItem& item : kSvsContextMenu) {
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromLatin1(item.text));
        action->setObjectName(QString::number(item.id));
        action->setData(item.id);
        CCmdUI ui(item.id);
        RouteUpdate(route, ui);
        bool enabled = ui.m_bEnabled;
        // A target that sets no check state leaves the optional empty, which counts as unchecked.
        int check = ui.m_nCheck.value_or(0);
        switch (item.id) {
        case ID_SURFACE_LIGHT1:
            check = m_bLight1On ? 1 : 0;
            break;
        case ID_SURFACE_LIGHT2:
            check = m_bLight2On ? 1 : 0;
            break;
        case ID_SURFACE_TRACKBALL_NAVIGATION:
            check = m_bTrackball ? 1 : 0;
            break;
        case ID_SURFACE_SAVE_COLORS_FOR_UNDO:
            // The view's own condition can only narrow what the routing allowed: a command
            // disabled there stays disabled even with a mesh present.
            enabled = enabled && mesh != nullptr;
            break;
        case ID_SURFACE_RESTORE_COLORS:
            enabled = enabled && mesh != nullptr && !mesh->ColorUndo.empty();
            break;
        default:
            break;
        }
        action->setEnabled(enabled);
        // The two lights and the trackball stay checkable when off, so light 1 switched off shows
        // as an unchecked toggle. Another item becomes checkable only if its target reported a
        // check.
        if (check || item.id == ID_SURFACE_LIGHT1 || item.id == ID_SURFACE_LIGHT2 ||
            item.id == ID_SURFACE_TRACKBALL_NAVIGATION) {
            action->setCheckable(true);
            action->setChecked(check != 0);
        }
        // Copied by value into the lambda, which runs long after this loop has ended.
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] {
            // The command may destroy this view, for instance by closing the window; the guarded
            // pointer then turns null and update() is skipped.
            QPointer<COpenGLView> self(this);
            RouteCommand({this, GetDocumentTarget()}, id);
            if (self)
                update();
        });
    }
    return menu;
}
