// Renderer of the 2D view for slice stacks and functional projects over their stack.
// Until this renderer is built the buffer shows an empty (black) picture.
#include "view2d/GyroluxView.h"

void CGyroluxView::RenderSliceTiles() { ClearBuffer(); }
