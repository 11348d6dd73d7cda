// Drawing of the 2D view: the buffer at zoom 1 (what goes over it, the cross,
// the labels and the map legend, is added here as it is built).
#include <QPainter>

#include "view2d/GyroluxView.h"

void CGyroluxView::OnDraw(QPainter* pDC)
{
    if (!pDC) {
        // Draw with the window's own painter, at once.
        DrawBuffer(nullptr, nullptr);
        return;
    }
    DrawBufferAtUnitZoom(pDC);
}
