// Renderer of the 2D view for single images (.ima, .slc).
// Until this renderer is built the buffer shows an empty (black) picture.
#include "view2d/GyroluxView.h"

void CGyroluxView::RenderSingleImage() { ClearBuffer(); }
