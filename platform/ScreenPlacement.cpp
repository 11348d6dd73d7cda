/*
 * Clamps points, sizes and whole windows to the area the screens offer. The size and point helpers
 * measure against the primary screen's virtual area and hand their input back when it is empty.
 * The window functions work on one screen picked by ScreenOf, add the frame from FrameMargins and
 * let KeepInside compute the corner. An event filter on the application runs KeepOnScreen at the
 * show event of a window, so its opener needs no call of its own.
 */
#include "platform/ScreenPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <limits>

QRect AvailableScreenArea()
{
    // The cast fails without an application object and also for a plain QCoreApplication, which
    // has no screens to ask.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableVirtualGeometry() : QRect();
}

QSize SizeOnScreen(QSize size)
{
    const QRect area = AvailableScreenArea();
    if (area.isEmpty())
        return size;
    return {std::clamp(size.width(), 1, area.width()), std::clamp(size.height(), 1, area.height())};
}

QPoint PointOnScreen(QPoint point)
{
    const QRect area = AvailableScreenArea();
    if (area.isEmpty())
        return point;
    // QRect's right() is left() + width() - 1, so the point stays on the last pixel inside: from 0
    // with a width of 1920, x ends at 1919.
    return {std::clamp(point.x(), area.left(), area.right()), std::clamp(point.y(), area.top(), area.bottom())};
}

QPoint PointOnScreen(QPoint origin, int dx, int dy)
{
    // Adds in 64 bits, since overflow of int is undefined: 2147483647 + 10 is held at 2147483647
    // and then clamped to the area's edge.
    const auto sum = [](int a, int b) {
        const long long s = static_cast<long long>(a) + b;
        return static_cast<int>(std::clamp<long long>(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    return PointOnScreen(QPoint(sum(origin.x(), dx), sum(origin.y(), dy)));
}

QPoint KeepInside(const QPoint& wanted, const QSize& size, const QRect& area)
{
    // The outer max lets the left edge win over the right. In an area 800 wide from 0, a window
    // 300 wide wanted at 700 goes to 500; one 1000 wide gives -200 and goes to 0.
    const int x = std::max(area.left(), std::min(wanted.x(), area.left() + area.width() - size.width()));
    const int y = std::max(area.top(), std::min(wanted.y(), area.top() + area.height() - size.height()));
    return {x, y};
}

namespace {

// The frame a window has, or will have once the window system decorates it:
// a window not shown yet has none, so one of the usual size (a title bar and
// thin borders) is reserved.
QSize FrameMargins(const QWidget* window)
{
    const QSize outer = window->frameGeometry().size();
    // A visible window whose frame equals its size has no decoration reported, and gets the same
    // reserve.
    if (!window->isVisible() || outer == window->size())
        return {8, 34};
    return outer - window->size();
}

const QScreen* ScreenOf(const QWidget* window, const QPoint& at)
{
    // screenAt gives null for a point outside the screens, hence the fallbacks.
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen;
}

bool IsPlacedWindow(const QWidget* w)
{
    if (!w || !w->isWindow())
        return false;
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
    default:  // pop-up menus, tool tips, the splash screen, the desktop
        return false;
    }
}

// Keeps each top-level window on the screen as it is shown.
class ScreenGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees events of other objects too; isWidgetType makes the cast below valid.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (IsPlacedWindow(w))
                KeepOnScreen(w);
        }
        // False lets the event go on to the widget.
        return false;
    }
};

}  // namespace

void MoveOntoScreen(QWidget* window, const QPoint& wanted)
{
    if (!window)
        return;
    const QScreen* screen = ScreenOf(window, wanted);
    if (!screen) {
        window->move(wanted);
        return;
    }
    const QSize outer = window->size() + FrameMargins(window);
    window->move(KeepInside(wanted, outer, screen->availableGeometry()));
}

void KeepOnScreen(QWidget* window)
{
    if (!IsPlacedWindow(window))
        return;
    // move() places the frame's corner, so that corner is compared, not the one of geometry().
    const QPoint at = window->frameGeometry().topLeft();
    const QScreen* screen = ScreenOf(window, window->geometry().center());
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize margins = FrameMargins(window);
    const QSize inner = window->size();
    // (A window's minimum size wins over the screen; it then starts at the
    // area's left or top edge.)
    const QSize fitting =
        inner.boundedTo(QSize(std::max(1, area.width() - margins.width()), std::max(1, area.height() - margins.height())));
    if (fitting != inner)
        window->resize(fitting);
    // Reads the size again, because the resize may have been held at the minimum size.
    const QPoint corner = KeepInside(at, window->size() + margins, area);
    if (corner != at)
        window->move(corner);
}

void KeepWindowsOnScreenWhenShown()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    const QString name = QStringLiteral("gyrolux-screen-guard");
    // The named child of the application marks the filter as installed.
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* guard = new ScreenGuard(app);
    guard->setObjectName(name);
    app->installEventFilter(guard);
}
