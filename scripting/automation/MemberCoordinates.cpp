#include "scripting/automation/MemberCoordinates.h"

#include "document/GyroluxDoc.h"
#include "scripting/automation/ArgumentBounds.h"

namespace {

struct McAxis {
    const char* param;
    int value;
    int size;
    const char* note;
};

std::string McFirstOutside(const McAxis* axes, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::string refused =
            OutsideDataRangeText(axes[i].param, axes[i].value, 0, axes[i].size - 1, axes[i].note);
        if (!refused.empty())
            return refused;
    }
    return std::string();
}

}  // namespace

std::string VoxelOutsideVolume(const CGyroluxDoc& doc, int x, int y, int z)
{
    const McAxis axes[] = {{"x", x, doc.m_nDimZ, "the volume's slices"},
                           {"y", y, doc.m_nDimX, "the volume's columns"},
                           {"z", z, doc.m_nDimY, "the volume's rows"}};
    const std::string refused = McFirstOutside(axes, 3);
    if (refused.empty())
        return refused;
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) +
           ") lies outside the volume: " + refused;
}

std::string SlicePlaneOutsideVolume(const CGyroluxDoc& doc, int plane, const char* param, int position)
{
    const bool volume = doc.IsVMR() && doc.m_nDimX > 0 && doc.m_nDimY > 0 && doc.m_nDimZ > 0;
    const McAxis axes[] = {
        {param, position, volume ? doc.m_nDimZ : 256, "the volume's slices"},
        {param, position, volume ? doc.m_nDimX : 256, "the volume's columns"},
        {param, position, volume ? doc.m_nDimY : 256, "the volume's rows"},
    };
    const int index = plane == 1 ? 0 : plane == 2 ? 1 : 2;
    return McFirstOutside(&axes[index], 1);
}
