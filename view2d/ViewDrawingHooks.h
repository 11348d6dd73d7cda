#pragma once
// What the 2D view's drawing asks of windows built elsewhere.

#include "platform/Hook.h"
#include "view2d/ViewDrawing.h"

#include <vector>

class CGyroluxDoc;

// The rectangles of the document's open ROI time-course windows (slice from 1,
// image corners), framed by the view of a functional project. The ROI window
// fills the hook; without it no rectangle is framed.
extern GyHook<std::vector<gy::ROIRect>(const CGyroluxDoc* pDoc)> g_hookROIRectangles;
