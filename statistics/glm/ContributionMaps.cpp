/*
 * Turns the document's component stack into its current map. The voxel box or the slice images are
 * described as a grid, ComputeContributionMapValues fills a plain result for it, and the values
 * are copied into buffers that pass to the document. New buffers are allocated before old ones are
 * freed, so a failed computation or allocation leaves the previous map standing.
 * FinishMapComputationOf runs last, when the map and its extent are set in the document.
 */
#include "statistics/glm/ContributionMaps.h"

#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "statistics/glm/ContributionMapEngine.h"
#include "statistics/maps/MapComputation.h"

#include <algorithm>
#include <vector>

namespace gy {

bool ComputeGLMContributionMaps(CGyroluxDoc& doc)
{
    if (!doc.m_pGLMMaps)
        return false;
    ContributionGrid grid;
    grid.volume = !doc.IsFMR();
    if (grid.volume) {
        grid.xStart = doc.m_nVTCXStart, grid.xEnd = doc.m_nVTCXEnd;
        grid.yStart = doc.m_nVTCYStart, grid.yEnd = doc.m_nVTCYEnd;
        grid.zStart = doc.m_nVTCZStart, grid.zEnd = doc.m_nVTCZEnd;
        grid.resolution = doc.m_nVTCResolution;
    } else {
        grid.dimX = doc.m_nDimX;
        grid.dimY = doc.m_nDimY;
        // The count also bounds the index into m_apMap2D1 below: a negative one becomes 0, one
        // above 256 becomes 256.
        grid.slices = std::clamp(doc.m_nSlices, 0, 256);
    }
    GyWaitCursor wait;
    // The engine raises this copy, so the document's maximum changes only after a successful
    // computation.
    float largest = doc.m_fMaxICAValue;
    ContributionMapResult result;
    std::string message;
    if (!ComputeContributionMapValues(doc.m_GLM, doc.m_pGLMMaps, grid, doc.m_bICALoaded != 0,
                                      doc.m_bInterpolateGLMVMPs != 0, largest, result, message)) {
        GyErrorBox(message);
        return false;
    }
    doc.m_fMaxICAValue = largest;

    if (grid.volume) {
        // The new 3D map is had before the old one goes; when it cannot be
        // had, the previous map and the component stack stay.
        float* map = GyAlloc<float>(result.values.size());
        if (!map) {
            GyMessageBox("Insufficient memory for creating 3D map!", MB_OK | MB_ICONERROR);
            return false;
        }
        std::copy(result.values.begin(), result.values.end(), map);
        GyFree(doc.m_pMap3D);
        doc.m_pMap3D = map;
        doc.m_strMap3DFile.clear();  // a computed map, read from no file
        doc.InvalidateMapClusterSizes();
        doc.m_nMapXStart = grid.xStart, doc.m_nMapXEnd = grid.xEnd;
        doc.m_nMapYStart = grid.yStart, doc.m_nMapYEnd = grid.yEnd;
        doc.m_nMapZStart = grid.zStart, doc.m_nMapZEnd = grid.zEnd;
        doc.m_nMaps = 1;
        if (doc.m_astrMapNames.empty())
            doc.m_astrMapNames.resize(1);
        doc.m_astrMapNames[0] = "<GLM>";
        // The engine has already resampled the stack to steps of one inside the box, so the map's
        // resolution is 1 whatever m_nVTCResolution is.
        doc.m_nMapResolution = 1;
    } else {
        const std::size_t pixels = static_cast<std::size_t>(grid.dimX) * grid.dimY;
        std::vector<float*> slices(static_cast<std::size_t>(grid.slices), nullptr);
        // Slice z starts at value z * pixels; with images of 64 x 64, slice 2 starts at 8192.
        for (std::size_t z = 0; z < slices.size(); ++z) {
            if (!(slices[z] = GyAlloc<float>(pixels))) {
                for (float*& s : slices)
                    GyFree(s);
                GyErrorBox("ERROR: Insufficient memory for creating GLM-VTC map file!");
                return false;
            }
            std::copy_n(result.values.begin() + static_cast<std::ptrdiff_t>(z * pixels), pixels, slices[z]);
        }
        // No allocation is left that could fail, and the document takes over the buffers, so this
        // function must not free them any more.
        for (std::size_t z = 0; z < slices.size(); ++z) {
            GyFree(doc.m_apMap2D1[z]);
            doc.m_apMap2D1[z] = slices[z];
        }
        doc.m_nMapSlices = grid.slices;
        doc.m_astrMap2DRead[0].clear();  // a computed map, read from no file
        doc.m_bLagShowCorrelation = result.lagShowCorrelation ? 1 : 0;
    }
    if (result.lags > 0)
        doc.m_nLags = result.lags;
    doc.m_nMaps2DSelected = 1;
    FinishMapComputationOf(doc, result);
    return true;
}

}  // namespace gy
