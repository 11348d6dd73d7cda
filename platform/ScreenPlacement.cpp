#include "platform/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <limits>

QRect AvailableScreenArea()
{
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
    return {std::clamp(point.x(), area.left(), area.right()), std::clamp(point.y(), area.top(), area.bottom())};
}

QPoint PointOnScreen(QPoint origin, int dx, int dy)
{
    const auto sum = [](int a, int b) {
        const long long s = static_cast<long long>(a) + b;
        return static_cast<int>(std::clamp<long long>(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    return PointOnScreen(QPoint(sum(origin.x(), dx), sum(origin.y(), dy)));
}
