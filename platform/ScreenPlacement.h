#pragma once
// Where a window that a script, a bus client or a stored setting places may
// go: its size at most the screens' available area, its top-left corner on
// that area, so that no call can make a window larger than the screens (whose
// pictures the window would then hold) or put it where nobody reaches it.

#include <QPoint>
#include <QRect>
#include <QSize>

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
