/*
 * Looks up the statistical map under a time-course window's region and collects the elements for
 * the ROI DETAILS report. ROIDetailsOfWindow branches on the kind of document, calls the 2D or 3D
 * lookup for each position and turns its return code into the element's inside flag. The document
 * and window are only read.
 */
#include "statistics/roi/ROIDetails.h"

#include "document/GyroluxDoc.h"
#include "statistics/averaging/EventRelatedAveraging.h"
#include "view2d/GyroluxViewTools.h"
#include "view2d/timecourses/RegionTimeCourses.h"

#include <algorithm>

int GetMapValueAndPAtVoxel(const CGyroluxDoc& doc, int x, int y, int z, float* value, float* p)
{
    gy::MapBox box;
    box.xStart = doc.m_nMapXStart;
    box.xEnd = doc.m_nMapXEnd;
    box.yStart = doc.m_nMapYStart;
    box.yEnd = doc.m_nMapYEnd;
    box.zStart = doc.m_nMapZStart;
    box.zEnd = doc.m_nMapZEnd;
    // Without a map the position still counts as inside, so the report lists it with value and p
    // of 0.
    if (!doc.m_pMap3D) {
        *value = 0.0f;
        *p = 0.0f;
        return 1;
    }
    float v = 0.0f;
    if (!gy::Map3DValueAt(doc.m_pMap3D, box, x, y, z, &v))
        return 0;
    const gy::MapElementValue e = gy::DecodeMapElement(MapReadoutOf(doc), v, false);
    *value = e.value;
    *p = e.p;
    return 1;
}

int GetMapValueAtPixel(const CGyroluxDoc& doc, int column, int row, int slice, float* value, float* p)
{
    // The column needs its own check: at width 64, column 64 of row 0 would give index 64, which
    // is column 0 of row 1.
    if (column < 0 || column >= doc.m_nDimX || row < 0 || row >= doc.m_nDimY)
        return 0;
    const float* map = slice >= 0 && slice < 256 ? doc.m_apMap2D1[slice] : nullptr;
    if (!map) {
        *value = 0.0f;
        *p = 0.0f;
        return 1;
    }
    const float v = map[static_cast<std::size_t>(row) * static_cast<std::size_t>(doc.m_nDimX) +
                        static_cast<std::size_t>(column)];
    const gy::MapElementValue e = gy::DecodeMapElement(MapReadoutOf(doc), v, true);
    *value = e.value;
    *p = e.p;
    return 1;
}

gy::ROIDetailsInput ROIDetailsOfWindow(const CGyroluxDoc& doc, const gy::ROITimeCourseWindowData& w)
{
    gy::ROIDetailsInput in;
    in.map = MapReadoutOf(doc);
    in.pixels = !doc.IsVMR();
    if (in.pixels) {
        for (const gy::ROIPixelRecord& px : w.m_aPixels) {
            gy::ROIDetailsElement e{px.column, px.row, px.slice, px.course, true, 0.0f, 0.0f};
            // Pixels off the image are still added, with inside false; the report drops them
            // later.
            e.inside = GetMapValueAtPixel(doc, px.column, px.row, px.slice, &e.value, &e.p) != 0;
            in.elements.push_back(e);
        }
        return in;
    }
    const std::size_t curves = std::min(w.m_Plot.courses.size(), static_cast<std::size_t>(gy::kMaxROICourses));
    for (std::size_t c = 0; c < curves; ++c) {
        const std::vector<int> voxels = VoxelsOfShownVOI(doc, w.m_Plot.info.slice[c]);
        // The voxels are flat x, y, z triples; an incomplete last triple is skipped, so 7 numbers
        // give 2 voxels.
        for (std::size_t i = 0; i + 2 < voxels.size(); i += 3) {
            gy::ROIDetailsElement e{voxels[i], voxels[i + 1], voxels[i + 2], static_cast<int>(c), true, 0.0f, 0.0f};
            e.inside = GetMapValueAndPAtVoxel(doc, e.a, e.b, e.c, &e.value, &e.p) != 0;
            in.elements.push_back(e);
        }
    }
    return in;
}
