#pragma once
// What the 2D view's mouse and keyboard tools share: the mouse-message flags,
// the geometry of the document's layout and the 3D map as region source.

#include "document/maps/RegionGrowing3D.h"
#include "view2d/input/ViewPointMapping.h"

#include <cstddef>

class CGyroluxDoc;
class CGyroluxView;
class QMouseEvent;
namespace gy {
struct MapReadoutInput;
}

// How the document's current maps are decoded for readouts and reports (map
// type, degrees of freedom, random effects, ICA components).
gy::MapReadoutInput MapReadoutOf(const CGyroluxDoc& d);

// Flags of the mouse handlers (the buttons held and Shift and Ctrl).
enum : unsigned {
    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
    MK_MBUTTON = 0x0010,
};
unsigned MouseFlagsOf(const QMouseEvent* pEvent);

// The tiles of a functional project, slice stack, single image or bitmap.
gy::TileGeometry TileGeometryOf(const CGyroluxDoc& doc);
// The quadrants of a volume as the view shows them (its enlarged quadrant and buffer).
gy::VolumeGeometry VolumeGeometryOf(const CGyroluxDoc& doc, const CGyroluxView& view);
// The quadrant flag that is set (1..4), or 0.
int EnlargedQuadrantOf(const CGyroluxView& view);

// The document's 3D map (or byte maps) with its threshold settings.
gy::Map3DSource Map3DSourceOfDocument(const CGyroluxDoc* pDoc);

// The map-intersection mask: one byte per voxel of the anatomical grid, 226 or
// more where a voxel lies in a large enough region of both byte maps; made by
// the cluster labelling of two byte maps, read by the growths in mask mode.
// Null when there is none; g_nMapIntersectionMaskSize is its voxel count.
extern unsigned char* g_pMapIntersectionMask;
extern std::size_t g_nMapIntersectionMaskSize;
