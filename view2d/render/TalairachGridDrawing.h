#pragma once
// The Talairach grid and the surface patch outlines drawn by the volume
// renderer (CGyroluxView::RenderVolumeSlices): the patches into the unzoomed
// picture of the planes, the grid into the buffer after the planes were
// composed into it.

#include "view2d/render/VMRSliceRenderer.h"

class CDIB;
class CGyroluxDoc;

// The outlines of the linked surface window's patches cut by the three planes
// (nothing without patches), and its dipole balls while they are shown.
void DrawSurfacePatchOutlines(const CGyroluxDoc& doc, const gy::VolumeRenderInput& layout, gy::PixelTarget& picture);

// The grid of the document's landmarks while m_bShowFullTalGrid or
// m_bShowPartialTalGrid is set: frames white (2 pixels), subdivisions white
// (1 pixel), labels yellow in bold "arial". enlargedQuadrant is the view's
// quadrant flag that is set (1..4) or 0.
void DrawTalairachGrid(const CGyroluxDoc& doc, int enlargedQuadrant, bool tarvixArrangement, CDIB& buffer);
