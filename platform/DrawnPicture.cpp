/*
 * Turns painter callbacks into pixmaps and icons, and puts a proxy style over the application's so
 * that coarse standard icons give way to drawn ones. DrawnIcon runs one callback through
 * DrawnPixmap at three ratios, so a callback must paint the same picture when it is repeated.
 * CPictureStyle::standardIcon asks the base style first, tests the answer with DenseIconForm and
 * falls back to DrawStandardPicture. InstallPictureStyle needs the QApplication to exist, because
 * it replaces that object's style.
 */
#include "platform/DrawnPicture.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

QPixmap DrawnPixmap(QSize logical, qreal ratio, const PictureDrawing& draw, const QColor& background)
{
    ratio = std::max<qreal>(1.0, ratio);
    // Rounds up so that a partial last pixel is kept: 17 at 1.5 is 25.5 and becomes 26. The 0.01
    // stops a rounding error just above a whole number from adding a pixel. The size is at least 1
    // by 1, since a painter can't open an empty pixmap.
    const QSize device(std::max(1, static_cast<int>(std::ceil(logical.width() * ratio - 0.01))),
                       std::max(1, static_cast<int>(std::ceil(logical.height() * ratio - 0.01))));
    QPixmap pixmap(device);
    // Set before the painter opens, because the painter takes its scaling from the pixmap.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(background);
    if (draw) {
        QPainter painter(&pixmap);
        draw(painter);
    }
    return pixmap;
}

QIcon DrawnIcon(QSize logical, const PictureDrawing& draw, const QColor& background)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0, 3.0})
        icon.addPixmap(DrawnPixmap(logical, ratio, draw, background));
    return icon;
}

QPixmap DenseIconForm(const QIcon& icon, int side, qreal ratio)
{
    if (icon.isNull() || side < 1)
        return QPixmap();
    QPixmap form = icon.pixmap(QSize(side, side), ratio);
    // The width counts device pixels: side 32 at ratio 2 needs 64, so an icon that yields 32 is
    // turned down. The cast drops a fraction, so 15 at 1.5 asks for 22.
    return form.width() >= static_cast<int>(side * ratio) ? form : QPixmap();
}

qreal PictureRatio(const QWidget* widget)
{
    if (widget)
        return widget->devicePixelRatioF();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return app->devicePixelRatio();
    return 1.0;
}

void DrawStandardPicture(QPainter& p, QStyle::StandardPixmap picture, qreal s)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The margin leaves room for the outline, half of which lies outside the shape: at s = 32 it
    // is 1.28, and half the pen is 0.48.
    const qreal m = s * 0.04;
    const QRectF disc(m, m, s - 2 * m, s - 2 * m);
    const QColor white(255, 255, 255);
    switch (picture) {
    case QStyle::SP_MessageBoxCritical: {
        p.setPen(QPen(QColor(140, 20, 20), s * 0.03));
        p.setBrush(QColor(210, 40, 40));
        p.drawEllipse(disc);
        p.setPen(QPen(white, s * 0.11, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.33, s * 0.33), QPointF(s * 0.67, s * 0.67));
        p.drawLine(QPointF(s * 0.67, s * 0.33), QPointF(s * 0.33, s * 0.67));
        break;
    }
    case QStyle::SP_MessageBoxWarning: {
        QPainterPath triangle;
        triangle.moveTo(s * 0.5, m * 2);
        triangle.lineTo(s - m, s - m * 3);
        triangle.lineTo(m, s - m * 3);
        triangle.closeSubpath();
        p.setPen(QPen(QColor(150, 100, 0), s * 0.03, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(250, 195, 40));
        p.drawPath(triangle);
        p.setPen(QPen(QColor(40, 30, 0), s * 0.1, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.5, s * 0.36), QPointF(s * 0.5, s * 0.62));
        p.drawPoint(QPointF(s * 0.5, s * 0.77));
        break;
    }
    case QStyle::SP_MessageBoxInformation:
    case QStyle::SP_MessageBoxQuestion: {
        p.setPen(QPen(QColor(20, 70, 150), s * 0.03));
        p.setBrush(QColor(45, 110, 210));
        p.drawEllipse(disc);
        p.setPen(QPen(white, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        if (picture == QStyle::SP_MessageBoxInformation) {
            p.drawPoint(QPointF(s * 0.5, s * 0.28));
            p.drawLine(QPointF(s * 0.5, s * 0.45), QPointF(s * 0.5, s * 0.74));
        } else {
            QPainterPath hook;
            hook.moveTo(s * 0.37, s * 0.38);
            // Starts at the left of the circle and runs clockwise over the top to the lower right,
            // 60 degrees below the horizontal; the next line leads back to the middle.
            hook.arcTo(QRectF(s * 0.37, s * 0.24, s * 0.26, s * 0.26), 180, -240);
            hook.lineTo(s * 0.5, s * 0.58);
            p.drawPath(hook);
            p.drawPoint(QPointF(s * 0.5, s * 0.75));
        }
        break;
    }
    case QStyle::SP_ToolBarHorizontalExtensionButton:
    case QStyle::SP_ToolBarVerticalExtensionButton: {
        // Two chevrons pointing along the bar.
        p.setPen(QPen(QColor(60, 60, 60), s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The points are laid out pointing right. Swapping x and y makes them point down: (0.3,
        // 0.7) becomes (0.7, 0.3), while the tip (0.5, 0.5) stays.
        const bool across = picture == QStyle::SP_ToolBarVerticalExtensionButton;
        for (const qreal o : {0.3, 0.55}) {
            QPolygonF chevron;
            chevron << QPointF(o, 0.3) << QPointF(o + 0.2, 0.5) << QPointF(o, 0.7);
            for (QPointF& q : chevron)
                q = across ? QPointF(q.y() * s, q.x() * s) : QPointF(q.x() * s, q.y() * s);
            p.drawPolyline(chevron);
        }
        break;
    }
    default:
        break;
    }
}

CPictureStyle::CPictureStyle(const QString& baseStyle) : QProxyStyle(baseStyle) {}

QIcon CPictureStyle::standardIcon(StandardPixmap picture, const QStyleOption* option, const QWidget* widget) const
{
    const QIcon own = QProxyStyle::standardIcon(picture, option, widget);
    int side = 0;
    switch (picture) {
    case SP_MessageBoxCritical:
    case SP_MessageBoxWarning:
    case SP_MessageBoxInformation:
    case SP_MessageBoxQuestion:
        side = pixelMetric(PM_MessageBoxIconSize, option, widget);
        break;
    case SP_ToolBarHorizontalExtensionButton:
    case SP_ToolBarVerticalExtensionButton:
        side = pixelMetric(PM_SmallIconSize, option, widget);
        break;
    default:
        return own;
    }
    // The platform's icon where it holds the densities, the program's drawing
    // where it does not.
    if (side < 1 || !DenseIconForm(own, side, 2.0).isNull())
        return own;
    const qreal s = side;
    return DrawnIcon(QSize(side, side), [picture, s](QPainter& p) { DrawStandardPicture(p, picture, s); });
}

void InstallPictureStyle()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || qobject_cast<CPictureStyle*>(QApplication::style()))
        return;
    // The base style is passed by name and built anew, because setStyle disposes of the style
    // object it replaces.
    QApplication::setStyle(new CPictureStyle(QApplication::style()->name()));
}

#include "moc_DrawnPicture.cpp"
