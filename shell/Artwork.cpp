#include "shell/Artwork.h"

#include "platform/DrawnPicture.h"
#include "resources/CommandIds.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kIconW = 20;
constexpr int kIconH = 19;

// An image of the logical size at `ratio` device pixels per logical pixel (a
// ratio below 1 counts as 1), to be painted in logical pixels.
QImage ImageAtRatio(QSize logical, qreal ratio, QImage::Format format)
{
    ratio = std::max<qreal>(1.0, ratio);
    QImage img((QSizeF(logical) * ratio).toSize().expandedTo(QSize(1, 1)), format);
    img.setDevicePixelRatio(ratio);
    return img;
}

// A stylised brain seen from the side: an outline with a few gyri.
void DrawBrain(QPainter& p, const QRectF& r, const QColor& fill, const QColor& line, qreal width)
{
    QPainterPath outline;
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    outline.moveTo(x + 0.08 * w, y + 0.62 * h);
    outline.cubicTo(x - 0.02 * w, y + 0.25 * h, x + 0.30 * w, y - 0.02 * h, x + 0.55 * w, y + 0.04 * h);
    outline.cubicTo(x + 0.85 * w, y + 0.08 * h, x + 1.02 * w, y + 0.35 * h, x + 0.95 * w, y + 0.62 * h);
    outline.cubicTo(x + 0.90 * w, y + 0.80 * h, x + 0.70 * w, y + 0.80 * h, x + 0.62 * w, y + 0.74 * h);
    outline.cubicTo(x + 0.58 * w, y + 0.95 * h, x + 0.48 * w, y + 1.00 * h, x + 0.44 * w, y + 0.82 * h);
    outline.cubicTo(x + 0.30 * w, y + 0.86 * h, x + 0.14 * w, y + 0.80 * h, x + 0.08 * w, y + 0.62 * h);
    p.setBrush(fill);
    p.setPen(QPen(line, width));
    p.drawPath(outline);
    p.setBrush(Qt::NoBrush);
    QPen gyrus(line, width * 0.7);
    gyrus.setCapStyle(Qt::RoundCap);
    p.setPen(gyrus);
    for (int i = 0; i < 5; ++i) {
        QPainterPath g;
        const qreal gx = x + (0.18 + 0.15 * i) * w;
        g.moveTo(gx, y + 0.12 * h + (i % 2) * 0.05 * h);
        g.cubicTo(gx + 0.08 * w, y + 0.30 * h, gx - 0.06 * w, y + 0.45 * h, gx + 0.04 * w, y + 0.62 * h);
        p.drawPath(g);
    }
    QPainterPath sulcus;
    sulcus.moveTo(x + 0.20 * w, y + 0.58 * h);
    sulcus.cubicTo(x + 0.40 * w, y + 0.50 * h, x + 0.60 * w, y + 0.55 * h, x + 0.82 * w, y + 0.48 * h);
    p.drawPath(sulcus);
}

void Text(QPainter& p, const QString& text, const QColor& colour, int pixelSize, const QRect& r = QRect(0, 0, kIconW, kIconH))
{
    QFont f = p.font();
    f.setPixelSize(pixelSize);
    f.setBold(true);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour)
{
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    const QPointF d = to - from;
    const qreal len = std::hypot(d.x(), d.y());
    if (len <= 0)
        return;
    const QPointF u = d / len, n(-u.y(), u.x());
    QPolygonF head;
    head << to + u * 1.5 << to - u * 3.5 + n * 3.0 << to - u * 3.5 - n * 3.0;
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawPolygon(head);
    p.setBrush(Qt::NoBrush);
}

void Grid(QPainter& p, int cols, int rows)
{
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(200, 200, 200));
    const int w = 12, h = 11, x0 = 1, y0 = 4;
    p.drawRect(x0, y0, w, h);
    for (int c = 1; c < cols; ++c)
        p.drawLine(x0 + c * w / cols, y0, x0 + c * w / cols, y0 + h);
    for (int r = 1; r < rows; ++r)
        p.drawLine(x0, y0 + r * h / rows, x0 + w, y0 + r * h / rows);
}

} // namespace

namespace {

// The drawing of a command's picture in its 20 x 19 logical pixels.
void DrawCommandPicture(QPainter& p, int id)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(30, 30, 60);
    switch (id) {
    case ID_FILE_NEW: {
        QPolygonF page;
        page << QPointF(4, 1) << QPointF(12, 1) << QPointF(16, 5) << QPointF(16, 18) << QPointF(4, 18);
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::white);
        p.drawPolygon(page);
        p.drawLine(QPointF(12, 1), QPointF(12, 5));
        p.drawLine(QPointF(12, 5), QPointF(16, 5));
        break;
    }
    case ID_FILE_OPEN:
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(230, 190, 80));
        p.drawRect(QRectF(1.5, 5.5, 16, 11));
        p.setBrush(QColor(250, 215, 110));
        p.drawPolygon(QPolygonF() << QPointF(4, 9) << QPointF(19, 9) << QPointF(16.5, 16.5) << QPointF(1.5, 16.5));
        break;
    case ID_FILE_SAVE:
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(60, 80, 160));
        p.drawRect(QRectF(2.5, 1.5, 15, 16));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 1.5, 9, 6));
        p.setBrush(QColor(180, 180, 180));
        p.drawRect(QRectF(5.5, 11.5, 9, 6));
        break;
    case ID_FILE_PRINT:
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 1.5, 9, 7));
        p.setBrush(QColor(170, 170, 170));
        p.drawRect(QRectF(1.5, 7.5, 17, 7));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 12.5, 9, 5));
        break;
    case ID_HELP_FINDER:
        p.setBrush(QColor(60, 110, 200));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(1, 0.5, 18, 18));
        Text(p, QStringLiteral("?"), Qt::white, 14);
        break;
    case ID_CONTEXT_HELP:
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF() << QPointF(2, 1) << QPointF(2, 14) << QPointF(5, 11) << QPointF(8, 17)
                                  << QPointF(10, 16) << QPointF(7, 10) << QPointF(11, 10));
        Text(p, QStringLiteral("?"), QColor(60, 110, 200), 11, QRect(9, 0, 11, 12));
        break;
    case ID_FILE_SCRIPTS:
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(250, 245, 220));
        p.drawRect(QRectF(2.5, 1.5, 15, 16));
        p.setPen(QPen(QColor(0, 120, 0), 1));
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(5, 5 + 3 * i), QPointF(i % 2 ? 12 : 15, 5 + 3 * i));
        break;
    case ID_FILE_WIZARDS: {
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            const double a = -M_PI / 2 + i * M_PI / 5, r = i % 2 ? 3.5 : 8.5;
            star << QPointF(10 + r * std::cos(a), 9.5 + r * std::sin(a));
        }
        p.setPen(QPen(QColor(150, 110, 0), 1));
        p.setBrush(QColor(255, 210, 40));
        p.drawPolygon(star);
        break;
    }
    case ID_TOOL_SHOW_3D_TOOLS:
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(120, 170, 230));
        p.drawPolygon(QPolygonF() << QPointF(3, 6) << QPointF(9, 2) << QPointF(17, 2) << QPointF(11, 6));
        p.setBrush(QColor(80, 130, 200));
        p.drawRect(QRectF(3, 6, 8, 11));
        p.setBrush(QColor(50, 90, 160));
        p.drawPolygon(QPolygonF() << QPointF(11, 6) << QPointF(17, 2) << QPointF(17, 13) << QPointF(11, 17));
        break;
    case ID_TOOL_SHOW_BORDER:
        Grid(p, 2, 2);
        p.setPen(QPen(QColor(200, 30, 30), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1, 4, 12, 11));
        break;
    case ID_TOOL_DECREASE_COLUMNS:
        Grid(p, 2, 1);
        Arrow(p, QPointF(19, 10), QPointF(14.5, 10), QColor(200, 30, 30));
        break;
    case ID_TOOL_INCREASE_COLUMNS:
        Grid(p, 3, 1);
        Arrow(p, QPointF(13.5, 10), QPointF(18, 10), QColor(0, 140, 0));
        break;
    case ID_TOOL_DECREASE_ROWS:
        Grid(p, 1, 2);
        Arrow(p, QPointF(17, 1), QPointF(17, 6), QColor(200, 30, 30));
        break;
    case ID_TOOL_INCREASE_ROWS:
        Grid(p, 1, 3);
        Arrow(p, QPointF(17, 6), QPointF(17, 1), QColor(0, 140, 0));
        break;
    case ID_TOOL_THRESHOLD_UP:
        p.fillRect(QRect(2, 12, 16, 5), QColor(255, 120, 0));
        Arrow(p, QPointF(10, 11), QPointF(10, 2), QColor(200, 30, 30));
        break;
    case ID_TOOL_THRESHOLD_DOWN:
        p.fillRect(QRect(2, 12, 16, 5), QColor(255, 220, 0));
        Arrow(p, QPointF(10, 2), QPointF(10, 10), QColor(30, 30, 200));
        break;
    case ID_TOOL_FIT_TO_IMAGE:
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(210, 210, 210));
        p.drawRect(QRectF(3.5, 3.5, 13, 12));
        Arrow(p, QPointF(7, 7), QPointF(2.5, 2.5), QColor(0, 100, 0));
        Arrow(p, QPointF(13, 12), QPointF(17.5, 16.5), QColor(0, 100, 0));
        break;
    case ID_TOOL_ADD_TEXT_LABELS:
        Text(p, QStringLiteral("A"), QColor(180, 0, 0), 15);
        break;
    case ID_TOOL_ZOOM_OUT:
    case ID_TOOL_ZOOM_IN:
        p.setPen(QPen(ink, 2));
        p.setBrush(QColor(220, 235, 255));
        p.drawEllipse(QRectF(2, 1.5, 11, 11));
        p.drawLine(QPointF(11.5, 11), QPointF(17.5, 17));
        p.drawLine(QPointF(5, 7), QPointF(10, 7));
        if (id == ID_TOOL_ZOOM_IN)
            p.drawLine(QPointF(7.5, 4.5), QPointF(7.5, 9.5));
        break;
    default: {
        // Meshbox and every other command: a small mesh-coloured tile with the
        // command's position in its bar.
        int index = -1;
        for (int i = 0; i < 16; ++i)
            if (kMeshboxCommands[i] == id)
                index = i;
        const QColor tile = index >= 0 ? QColor::fromHsv((index * 22) % 360, 120, 220) : QColor(200, 200, 200);
        p.setPen(QPen(ink, 1));
        p.setBrush(tile);
        p.drawRoundedRect(QRectF(1.5, 1.5, 17, 16), 3, 3);
        if (index >= 0) {
            p.setPen(QPen(QColor(40, 40, 40, 160), 1));
            p.drawLine(QPointF(3, 15), QPointF(10, 4));
            p.drawLine(QPointF(10, 4), QPointF(17, 15));
            p.drawLine(QPointF(3, 15), QPointF(17, 15));
            Text(p, QString::number(index + 1), QColor(10, 10, 10), 9);
        }
        break;
    }
    }
}

} // namespace

QIcon CommandIcon(int id)
{
    return DrawnIcon(QSize(kIconW, kIconH), [id](QPainter& p) { DrawCommandPicture(p, id); });
}

QIcon MakeProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(25, 45, 100));
        p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.18, s * 0.18);
        DrawBrain(p, QRectF(s * 0.10, s * 0.16, s * 0.80, s * 0.66), QColor(230, 150, 150), QColor(120, 40, 60),
                  std::max<qreal>(1.0, s / 24.0));
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QImage MakeBackgroundPicture(QSize size, qreal ratio)
{
    // Drawn in its own 800 x 600 units, scaled to the size at the density.
    size = size.expandedTo(QSize(1, 1));
    QImage img = ImageAtRatio(size, ratio, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size.width() / 800.0, size.height() / 600.0);
    const QRect area(0, 0, 800, 600);
    QLinearGradient sky(0, 0, 0, area.height());
    sky.setColorAt(0.0, QColor(18, 30, 64));
    sky.setColorAt(1.0, QColor(4, 8, 24));
    p.fillRect(area, sky);
    QRadialGradient glow(400, 290, 300);
    glow.setColorAt(0.0, QColor(60, 90, 160, 140));
    glow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.fillRect(area, glow);
    DrawBrain(p, QRectF(200, 130, 400, 300), QColor(70, 90, 150, 90), QColor(150, 180, 240, 160), 4);
    QFont f = p.font();
    f.setPixelSize(44);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(170, 190, 240, 150));
    p.drawText(QRect(0, 470, 800, 70), Qt::AlignCenter, QStringLiteral("Gyrolux"));
    p.end();
    return img;
}

QImage MakeSplashPicture(bool fewColours, qreal ratio)
{
    QImage img = ImageAtRatio(QSize(420, 260), ratio, QImage::Format_RGB32);
    const QRect area(0, 0, 420, 260);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, !fewColours);
    if (fewColours) {
        p.fillRect(area, QColor(0, 0, 128));
    } else {
        QLinearGradient g(0, 0, area.width(), area.height());
        g.setColorAt(0.0, QColor(25, 45, 100));
        g.setColorAt(1.0, QColor(5, 10, 35));
        p.fillRect(area, g);
    }
    DrawBrain(p, QRectF(30, 40, 190, 150), fewColours ? QColor(0, 128, 128) : QColor(230, 150, 150),
              fewColours ? QColor(255, 255, 255) : QColor(120, 40, 60), 2.5);
    QFont f = p.font();
    f.setPixelSize(40);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(220, 70, 190, 60), Qt::AlignCenter, QStringLiteral("Gyrolux"));
    f.setPixelSize(13);
    f.setBold(false);
    p.setFont(f);
    p.setPen(fewColours ? QColor(255, 255, 0) : QColor(200, 215, 255));
    p.drawText(QRect(220, 125, 190, 50), Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("MRI analysis and visualisation"));
    p.setPen(QColor(255, 255, 255, fewColours ? 255 : 170));
    p.drawRect(area.adjusted(0, 0, -1, -1));
    p.end();
    if (fewColours)
        return img.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    return img;
}

QImage MakeDisclaimerPicture(qreal ratio)
{
    QImage img = ImageAtRatio(QSize(64, 64), ratio, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(240, 210, 180));
    QPainterPath head;
    head.moveTo(18, 60);
    head.lineTo(18, 48);
    head.cubicTo(6, 40, 6, 12, 30, 6);
    head.cubicTo(52, 2, 62, 22, 56, 34);
    head.lineTo(60, 42);
    head.lineTo(55, 44);
    head.cubicTo(56, 54, 48, 54, 42, 52);
    head.lineTo(42, 60);
    p.drawPath(head);
    DrawBrain(p, QRectF(14, 8, 38, 26), QColor(230, 140, 150), QColor(120, 40, 60), 1.2);
    p.end();
    return img;
}
