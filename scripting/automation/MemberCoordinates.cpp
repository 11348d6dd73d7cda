/*
 * Turns a script's x, y and z into the document's sizes through one axis lookup and returns either
 * an empty text or the refusal that OutsideDataRangeText words for that axis.
 */
#include "scripting/automation/MemberCoordinates.h"

#include "document/GyroluxDoc.h"
#include "scripting/automation/ArgumentBounds.h"
#include "surface/meshes/SurfaceMesh.h"

namespace {

// One of the script's axes of the volume (0 x, 1 y, 2 z): its name, its
// size in the document and what it counts.
struct McAxis {
    const char* param;
    int size;
    const char* note;
};

McAxis McVolumeAxis(const CGyroluxDoc& doc, int axis)
{
    switch (axis) {
    case 0: return {"x", doc.m_nDimZ, "the volume's slices"};
    case 1: return {"y", doc.m_nDimX, "the volume's columns"};
    default: return {"z", doc.m_nDimY, "the volume's rows"};
    }
}

std::string McOutside(const McAxis& axis, int value)
{
    // The size is a count and the upper bound is inclusive, so 8 columns allow 0 to 7.
    return OutsideDataRangeText(axis.param, value, 0, axis.size - 1, axis.note);
}

}  // namespace

std::string VoxelOutsideVolume(const CGyroluxDoc& doc, int x, int y, int z)
{
    const int values[] = {x, y, z};
    // Axes are tried as x, y, z and the first refusal is returned, so one text names one axis.
    for (int axis = 0; axis < 3; ++axis) {
        const std::string refused = McOutside(McVolumeAxis(doc, axis), values[axis]);
        if (!refused.empty())
            return "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) +
                   ") lies outside the volume: " + refused;
    }
    return std::string();
}

std::string SlicePlaneOutsideVolume(const CGyroluxDoc& doc, int plane, int position)
{
    McAxis axis = McVolumeAxis(doc, plane == kPlaneSagittal ? 0 : plane == kPlaneCoronal ? 1 : 2);
    // Without a volume of three positive sizes, whichever axis was chosen takes 0 to 255; its name
    // and note stay unchanged.
    if (!(doc.IsVMR() && doc.m_nDimX > 0 && doc.m_nDimY > 0 && doc.m_nDimZ > 0))
        axis.size = 256;
    return McOutside(axis, position);
}
