#pragma once
// The three state images of a predictor row in the contrast lists: an empty
// box (weight 0), a box with a red plus (positive), with a red minus
// (negative). State 1, 2 or 3 as ContrastStateImage gives it.

#include <QIcon>
#include <QPainter>
#include <QPixmap>

inline QIcon ContrastStateIcon(int state)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(1, 1, 13, 13);
    p.setPen(QPen(Qt::red, 2));
    if (state >= 2)
        p.drawLine(4, 8, 12, 8);
    if (state == 2)
        p.drawLine(8, 4, 8, 12);
    p.end();
    return QIcon(pm);
}
