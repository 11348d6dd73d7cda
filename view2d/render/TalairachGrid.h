#pragma once
// The Talairach proportional grid and the outlines of the surface patches
// that the volume renderer draws over the three planes, Qt-free.
//
// The grid is laid out here as a list of strokes in buffer pixels (lines with
// their pen width and texts with their top-left corner); the view stamps the
// texts in its font and draws the lines into the buffer. The patch outlines
// go straight into the unzoomed picture of the planes.
//
// Buffer axes: the sagittal plane shows the first volume index across and
// the second down, the coronal plane the third across (after the margin that
// centres a short third axis) and the second down, the transversal plane the
// third across and the first down.

#include <cstdint>
#include <string>
#include <vector>

#include "view2d/render/VMRSliceRenderer.h"

namespace gy {

// Landmark slots (the document's order).
enum GridLandmark : int { GridAC = 0, GridPC, GridAP, GridPP, GridSP, GridIP, GridLP, GridRP };

struct TalairachGridInput {
    int landmarks[8][3] = {};  // AC, PC, AP, PP, SP, IP, LP, RP along the first, second, third index
    bool full = false;         // subdivisions and labels (else the frame alone)
    int layoutZoom = 1;
    int dimX = 0, dimY = 0, dimZ = 0;
    int enlargedQuadrant = 0;  // 0 none, 1 sagittal, 2 coronal, 3 transversal, 4 the fourth quadrant
    bool tarvixArrangement = false;
    // Metrics of the label font: the height of a text and the width of "a".
    int textHeight = 0;
    int smallAWidth = 0;
};

// One stroke: a line (text empty) from (x1, y1) to (x2, y2) with a square pen
// of the width, or a text whose box has its top-left corner at (x1, y1).
struct GridStroke {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int width = 1;
    std::string text;
    bool IsText() const { return !text.empty(); }
};

// The grid's zoom: the layout zoom, doubled while a quadrant is enlarged.
int TalairachGridZoom(int layoutZoom, int enlargedQuadrant);
// The labels' character height for a zoom: 14, 18, 22, then 26 from zoom 4 on.
int TalairachGridCharHeight(int zoom);

// The strokes in drawing order: the planes sagittal, transversal (only with
// the arrangement that shows it at the bottom right), coronal, each with its
// frame (2 pixels wide) and, for the full grid, its subdivisions (1 pixel)
// and labels. A plane is drawn when no quadrant is enlarged or its own is.
std::vector<GridStroke> BuildTalairachGrid(const TalairachGridInput& in);

// ---- surface patches ------------------------------------------------------------

// The patches of the linked surface window: per patch its points as
// (first, second, third) triples of the mesh, and the mesh's offsets that
// place mesh coordinates in the volume.
struct SurfacePatchSet {
    std::vector<std::vector<std::uint32_t>> patches;
    float offset[3] = {0.0f, 0.0f, 0.0f};
    bool outline = true;  // borders only (else every point of a patch)
};

// The palette index of patch p: 236 + p below 10, else 255.
std::uint8_t PatchColorIndex(int patch);

// Draws the points of every patch that lie in the plane (1 sagittal, 2
// coronal, 3 transversal) through the cursor into the unzoomed picture of
// the 2 x 2 layout, where the renderer shows that plane. A point's voxel is
// its coordinate plus the offset plus 0.5, truncated; points outside the
// volume or the plane's square are skipped. In outline mode only the points
// with an unmarked left, right, upper or lower neighbour (points of all
// patches mark) are drawn; positions beyond the square count as unmarked.
// mask is scratch space (resized as needed).
void DrawPatchOutlines(int planeKind, PixelTarget& picture, std::vector<std::uint8_t>& mask,
                       const SurfacePatchSet& patches, const VolumeRenderInput& layout);

// The dipoles of the linked surface window as balls of voxels: per dipole its
// (x, y, z) triples relative to the current mesh's centre (the offset), drawn
// filled or as outlines.
struct DipoleBallSet {
    std::vector<std::vector<std::int32_t>> balls;
    float offset[3] = {0.0f, 0.0f, 0.0f};
    bool filled = true;
};

// Draws the voxels of every ball that lie in the plane as the patches are
// drawn (a voxel is its triple plus the offset plus 0.5, truncated), dipole i
// in the negative map colour i (palette index 236 + i; 255 from the tenth
// on), which the dipole's own colour fills. Outlines keep the voxels with an
// unmarked neighbour in the plane.
void DrawDipoleBalls(int planeKind, PixelTarget& picture, std::vector<std::uint8_t>& mask,
                     const DipoleBallSet& dipoles, const VolumeRenderInput& layout);

}  // namespace gy
