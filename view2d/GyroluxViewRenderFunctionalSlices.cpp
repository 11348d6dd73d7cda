// Renderer of the 2D view for functional slices read from the STC files.
// Until this renderer is built the buffer shows an empty (black) picture.
#include "view2d/GyroluxView.h"

void CGyroluxView::RenderFunctionalSlices() { ClearBuffer(); }
