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

// After each draw of the 2D view of a volume document, before the view sets
// the document's m_bRefreshToolsOnDraw again: while that flag is set, the 3D
// volume tools show the document's cursor, angles and AC-relative coordinates.
// The volume tools fill the hook; without it nothing is shown.
extern GyHook<void(CGyroluxDoc& doc)> g_hookRefreshVolumeTools;
