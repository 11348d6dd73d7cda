// Keyboard navigation of the 2D view (the keys arrive as virtual-key codes).
#include "view2d/GyroluxView.h"

void CGyroluxView::OnKeyDown(unsigned /*nChar*/, unsigned /*nRepCnt*/, unsigned /*nFlags*/) {}
