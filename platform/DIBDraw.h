#pragma once
// The Qt side of CDIB: turning a bitmap into a QImage for the screen, printers
// and exports, and stamping text into its 8-bit pixels.

#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>

class CDIB;

// The bitmap as a QImage (Format_Indexed8 with the bitmap's 256 colours for an
// 8-bit bitmap; other depths converted to 32 bits). A null image for none.
QImage DIBToQImage(const CDIB& dib);

// Writes text into the 8-bit pixels: every pixel that the text covers by at
// least half becomes the given palette index. (x, y) is the top-left corner of
// the text's box, y counted from the top of the image. Returns the width of
// the text in pixels.
int DrawTextIntoDIB(CDIB& dib, int x, int y, const QString& text, const QFont& font, uint8_t index);
