#pragma once
// The pixels a text covers when the view stamps it alone, for the tests that
// check where legend texts and letters landed in the buffer.

#include <QFont>
#include <QPoint>
#include <QString>

#include <string>
#include <vector>

#include "platform/DIB.h"
#include "platform/DIBDraw.h"

namespace viewtest {

// The pixels a text covers when stamped alone at (x, y) of a bitmap of the buffer's size.
inline std::vector<QPoint> TextPixels(int w, int h, int x, int y, const std::string& text, const QFont& font)
{
    CDIB stamp;
    stamp.CreateImage(w, h);
    DrawTextIntoDIB(stamp, x, y, QString::fromStdString(text), font, 246);
    std::vector<QPoint> out;
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u)
            if (*stamp.GetPixelAddress(u, v) == 246)
                out.emplace_back(u, v);
    return out;
}

}  // namespace viewtest
