#pragma once
// What the 2D view's drawing asks of windows built elsewhere.

#include <vector>

#include "view2d/ViewDrawing.h"

class CGyroluxDoc;

// The rectangles of the document's open ROI time-course windows (slice from 1,
// image corners), framed by the view of a functional project. The ROI window
// installs the provider; without one no rectangle is framed.
using ROIRectangleProvider = std::vector<gy::ROIRect> (*)(const CGyroluxDoc* pDoc);
extern ROIRectangleProvider g_pROIRectangleProvider;
