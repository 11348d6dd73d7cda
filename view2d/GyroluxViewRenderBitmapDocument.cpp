// Renderer of the 2D view for bitmap documents.
// Until this renderer is built the buffer shows an empty (black) picture.
#include "view2d/GyroluxView.h"

void CGyroluxView::RenderBitmapDocument(const QRect* /*pRect*/) { ClearBuffer(); }
