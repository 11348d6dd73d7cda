#pragma once
// Where windows may go: every top-level window the program opens lies inside
// the screens' available area, and a window that a script, a bus client or a
// stored setting places keeps its size at most that area and its top-left
// corner on it, so that no call can make a window larger than the screens
// (whose pictures the window would then hold) or put it where nobody reaches
// it.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The area the screens offer to windows (the primary screen's available
// virtual geometry); empty when the program has no screen.
QRect AvailableScreenArea();

// The size within 1 x 1 .. the area's size; as given without a screen.
QSize SizeOnScreen(QSize size);

// The point moved onto the area (each coordinate clamped to its sides); as
// given without a screen.
QPoint PointOnScreen(QPoint point);
// origin + (dx, dy) moved onto the area, the sum counted so that it never
// wraps; without a screen the sum within the range of int.
QPoint PointOnScreen(QPoint origin, int dx, int dy);

// The top-left corner nearest to `wanted` at which a window of the given size
// lies inside `area`; a window larger than the area is put at its top or left
// edge.
QPoint KeepInside(const QPoint& wanted, const QSize& size, const QRect& area);

// Moves a top-level window to `wanted` (a global position), or as near to it
// as keeps the window with its frame on the available area of the screen that
// holds that position.
void MoveOntoScreen(QWidget* window, const QPoint& wanted);

// A top-level window, where it stands, made no larger than the available area
// of its screen and moved as little as keeps it with its frame inside; nothing
// for a maximised or full-screen window, a child widget or without a screen.
void KeepOnScreen(QWidget* window);

// From now on every top-level window (main window, dialog, tool window) is
// kept on the screen when it is shown, wherever its opener put it. Needs a
// QApplication; a second call changes nothing.
void KeepWindowsOnScreenWhenShown();
