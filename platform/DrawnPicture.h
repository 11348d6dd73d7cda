#pragma once
// Pictures the program draws itself (tool-bar and tool-box buttons, swatches,
// marks, the message boxes' icons), drawn at the density of the screen that
// shows them: the drawing paints in logical pixels on a pixmap of 1, 2 or 3
// device pixels per logical pixel, so that at 150 % or 200 % scaling a
// picture is as sharp as its text instead of an enlarged low-resolution copy.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QProxyStyle>
#include <QSize>

#include <functional>

class QPainter;
class QWidget;

// Paints a picture in logical pixels (0 .. the picture's logical size).
using PictureDrawing = std::function<void(QPainter&)>;

// The picture of the logical size drawn at `ratio` device pixels per logical
// pixel on the background (transparent unless given); the pixmap's device
// pixel ratio is `ratio`. A ratio below 1 counts as 1.
QPixmap DrawnPixmap(QSize logical, qreal ratio, const PictureDrawing& draw,
                    const QColor& background = QColor(Qt::transparent));

// An icon with the picture drawn at 1, 2 and 3 device pixels per logical
// pixel: QIcon hands each screen the form of its density.
QIcon DrawnIcon(QSize logical, const PictureDrawing& draw, const QColor& background = QColor(Qt::transparent));

// The icon's form of `side` logical pixels at `ratio` device pixels per
// logical pixel where the icon holds one that dense; a null pixmap where it
// holds none (or only an enlarged copy of a smaller form).
QPixmap DenseIconForm(const QIcon& icon, int side, qreal ratio);

// The device pixels per logical pixel of the screen a widget is shown on (or
// will be: its window's screen), or of the application without a widget.
qreal PictureRatio(const QWidget* widget);

// The program's drawing of a standard picture of the styles that the program
// shows (the message boxes' icons, the arrows of a tool bar too short for its
// buttons) in a square of `side` logical pixels; nothing for other pictures.
void DrawStandardPicture(QPainter& p, QStyle::StandardPixmap picture, qreal side);

// The application's style with standard icons at every density: where the
// platform's style holds a standard icon the program shows at one density
// only (Qt's own message box icons are 32 pixels), the icon becomes the
// program's drawing of it at 1, 2 and 3 device pixels per logical pixel.
class CPictureStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit CPictureStyle(const QString& baseStyle);
    QIcon standardIcon(StandardPixmap picture, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// Puts a CPictureStyle over the application's style (once; nothing without
// a QApplication). The program's start calls it.
void InstallPictureStyle();
