#pragma once
// Tools that compare the current mesh with its linked reference mesh: the
// per-patch unfolding vectors shown as glyphs, the scaling of the mesh to the
// reference mesh's surface area and the radius of the sphere of that area.
// Qt-free.

#include <string>

class SurfaceModel;

inline constexpr const char* kNoReferenceLinkMessage =
    "ERROR: No link to reference mesh established\n You can establish a link with the \"Use informations from "
    "file\" check box.";

// With ShowUnfoldingVectors off the point table is emptied; otherwise record
// k holds the unfolding vector of patch k (codes 10000 + 2k and 10001 + 2k)
// at the patch's mean position, and the count is the number of patches
// present.
void BuildUnfoldingVectors(SurfaceModel& model);

struct SurfaceAreaAdjustment {
    bool done = false;
    std::string message;     // the refusal (no link)
    std::string statusText;  // the areas
};
// Ten passes scale the current mesh about its centre towards the area of the
// reference mesh (triangles whose corners all have codes >= 0 count). The
// scaled coordinates are rounded to float pass by pass; where that turned a
// triangle over (a sliver a few rounding steps high, which faces against two
// or all three of its edge neighbours after the scaling and did not before,
// or whose normal the scaling reversed or whose area it took), its corners
// and, if need be, those of its neighbours are scaled once from where they
// started, else keep their places: the scaling turns no triangle over.
SurfaceAreaAdjustment AdjustSurfaceArea(SurfaceModel& model);

// The radius of the sphere whose area is the reference mesh's; -1 without a
// current triangle mesh or without a link (message set then).
float ComputeReferenceSphereRadius(SurfaceModel& model, std::string& message);
