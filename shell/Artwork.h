#pragma once
// The program's pictures, drawn by code: tool-bar icons, the background of the
// MDI area, the splash picture and the picture of the disclaimer. Each is
// drawn at the density it is shown at (`ratio` device pixels per logical
// pixel; the icons hold forms of 1, 2 and 3), so that it stays sharp at 150 %
// and 200 % scaling.

#include <QIcon>
#include <QImage>

// A 20 x 19 icon for the command (a generic one for ids without a drawing).
QIcon CommandIcon(int id);

// The program's icon (main window, child windows, help window), drawn at the
// sizes window managers ask for.
QIcon MakeProgramIcon();

// The MDI area's background picture drawn over the logical size (800 x 600
// by default) at the ratio.
QImage MakeBackgroundPicture(QSize size = QSize(800, 600), qreal ratio = 1.0);

// The splash picture: full colour, or (fewColours) a version limited to a
// small palette for displays of 256 colours or fewer.
// 420 x 260 logical pixels at the ratio.
QImage MakeSplashPicture(bool fewColours, qreal ratio = 1.0);

// The head drawn in the disclaimer, 64 x 64 logical pixels at the ratio.
QImage MakeDisclaimerPicture(qreal ratio = 1.0);
