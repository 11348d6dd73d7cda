// The document's statistical map routines: the 3D map made from a map at VTC
// resolution, the thresholds and selection of the overlay with the per-slice
// cluster sizes of the 2D maps, and Analysis > Overlay maps...
#include "document/GyroluxDoc.h"

#include "document/maps/StatMapRecord.h"
#include "platform/MessageBox.h"
#include "document/maps/ClusterLabelling.h"
#include "document/DocumentHooks.h"
#include "document/DocumentView.h"
#include "document/maps/OverlayMapsValues.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

void CGyroluxDoc::RepaintMaps(bool bRebuild, bool bFitUnlessMaximised)
{
    if (IDocumentView* pView = GetView())
        pView->RepaintMaps(bRebuild, bFitUnlessMaximised);
}

bool CGyroluxDoc::CreateNew3DMap(const float* pMap, int interpolate, int interpolateLags, const std::string& name)
{
    gy::VTCGrid grid;
    grid.xStart = m_nVTCXStart;
    grid.xEnd = m_nVTCXEnd;
    grid.yStart = m_nVTCYStart;
    grid.yEnd = m_nVTCYEnd;
    grid.zStart = m_nVTCZStart;
    grid.zEnd = m_nVTCZEnd;
    grid.resolution = m_nVTCResolution;

    const std::size_t n = gy::BoxOfVTCGrid(grid).Size();
    // The new map is had before the old one goes, so that a failure leaves
    // the previous map in place. A box of more voxels than any volume holds
    // (2^32, 16 GB of floats) is refused as memory running out is, without
    // asking the system for it.
    constexpr std::size_t kMaxMapVoxels = std::size_t(1) << 32;
    float* pNew = nullptr;
    if (grid.resolution > 0 && pMap != nullptr && n > 0) {
        pNew = n <= kMaxMapVoxels ? GyAlloc<float>(n) : nullptr;
        if (!pNew) {
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
            GyMessageBox("Insufficient memory for creating 3D map!", MB_OK | MB_ICONERROR);
            return false;
        }
    }

    m_nMapXStart = m_nVTCXStart;
    m_nMapXEnd = m_nVTCXEnd;
    m_nMapYStart = m_nVTCYStart;
    m_nMapYEnd = m_nVTCYEnd;
    m_nMapZStart = m_nVTCZStart;
    m_nMapZEnd = m_nVTCZEnd;
    GyFree(m_pMap3D);
    m_strMap3DFile.clear();  // a computed map, read from no file
    m_nMapComparisons = 0;   // until its computation gives the number it tested
    InvalidateMapClusterSizes();
    // A VTC without resolution gives no source map to sample.
    if (!pNew)
        return true;
    m_pMap3D = pNew;
    gy::SampleVTCMapIntoBox(pMap, grid, interpolate, interpolateLags, m_nMapType, m_pMap3D);
    m_nMaps = 1;
    if (m_astrMapNames.empty())
        m_astrMapNames.resize(1);
    m_astrMapNames[0] = name;
    m_nMapResolution = 1;
    return true;
}

void CGyroluxDoc::ApplyMapThresholds(float fLower, float fUpper)
{
    const gy::MapThresholds t = gy::ClampMapThresholds(m_nMapType, fLower, fUpper);
    m_fMapThresholdMin = t.lower;
    InvalidateMapClusterSizes();

    // A volume that references a functional project's slices shows slice-wise
    // maps over them; while it holds none of those, its 3D map (one computed
    // from its VTC) is what there is to show, and the volume tools show it.
    bool sliceMaps = false;
    for (int s = 0; s < std::min(m_nReferenceAMRSlices, 256) && !sliceMaps; ++s)
        sliceMaps = m_apMap2D1[s] || m_apMap2D2[s] || m_apMap2D3[s] || m_apMap2D4[s];
    if (IsVMR() && !sliceMaps) {
        // 3D maps: selection, then the volume tools show them.
        m_fMapThresholdMax = t.volumeUpper;
        if (m_pMap3D) {
            m_nMaps3DPresent = 1;
            m_nMaps3DSelected = 1;
        } else {
            m_bShowMap3 = 0;
            m_bShowMap4 = 0;
            if (!m_pByteMap2)
                m_bShowMap2 = 0;
            if (!m_pByteMap) {
                m_bShowMap1 = 0;
                return;
            }
            m_nMaps3DPresent = m_pByteMap2 ? 2 : 1;
            m_nMaps3DSelected = (m_bShowMap1 ? 1 : 0) + (m_bShowMap2 ? 1 : 0);
        }
        HandOverMapsToVolumeTools();
        return;
    }

    // Slice-wise 2D maps.
    const bool present[4] = {m_apMap2D1[0] != nullptr, m_apMap2D2[0] != nullptr, m_apMap2D3[0] != nullptr,
                             m_apMap2D4[0] != nullptr};
    if (!present[1])
        m_bShowMap2 = m_bShowMap3 = m_bShowMap4 = 0;
    if (!present[2])
        m_bShowMap3 = m_bShowMap4 = 0;
    if (!present[3])
        m_bShowMap4 = 0;
    m_nLoaded2DMaps = static_cast<int>(std::count(present, present + 4, true));
    const int show[4] = {m_bShowMap1, m_bShowMap2, m_bShowMap3, m_bShowMap4};
    m_nMaps2DSelected = static_cast<int>(std::count_if(show, show + 4, [](int v) { return v != 0; }));

    // A volume with reference slices counts its clusters in the functional
    // project's image size.
    const int cols = IsVMR() ? m_nMapSliceDimX : m_nDimX;
    const int rows = IsVMR() ? m_nMapSliceDimY : m_nDimY;
    int nSlices = IsFMR() ? m_nSlices : (IsVMR() ? m_nReferenceAMRSlices : 0);
    nSlices = std::clamp(nSlices, 0, 256);

    if ((m_bShowPositive || m_bShowNegative) && m_nMaps2DSelected > 0 && rows > 0 && cols > 0) {
        gy::SliceClusterSearch search;
        search.mapType = m_nMapType;
        search.lower = t.lower;
        search.upper = t.searchUpper;
        search.mode = gy::SelectClusterSearchMode(m_bShowPositive != 0, m_bShowNegative != 0, m_nMaps2DSelected);
        float* const* tables[4] = {m_apMap2D1, m_apMap2D2, m_apMap2D3, m_apMap2D4};
        const std::size_t n = static_cast<std::size_t>(rows) * cols;
        for (int s = 0; s < nSlices; ++s) {
            GyFree(m_apClusterSizes[s]);
            m_apClusterSizes[s] = GyAlloc<int32_t>(n);
            if (!m_apClusterSizes[s]) {
                // The maps show without their cluster sizes (no cluster
                // passes the size test) until a threshold is applied again.
                for (int rest = s + 1; rest < nSlices; ++rest)
                    GyFree(m_apClusterSizes[rest]);
                GyErrorBox("Insufficient memory!");
                break;
            }
            const float* sources[4] = {};
            int nSources = 0;
            for (int k = 0; k < 4; ++k)
                if (show[k])
                    sources[nSources++] = tables[k][s];
            gy::ComputeSliceClusterSizes(search, sources, nSources, rows, cols, m_apClusterSizes[s]);
        }
    }

    m_fMapThresholdMax = t.finalUpper;

    // More than one overlay map changes the palette: rebuild before drawing.
    RepaintMaps(present[1], false);
    if (IDocumentView* pView = GetView())
        pView->ViewWidget()->setFocus();
}

void CGyroluxDoc::HandOverMapsToVolumeTools()
{
    // The volume tools' "Overlay 3D map" follows the selection and "Show 3D
    // map" and "Show 3D ref" go off; their ApplyToDocument then redraws. The
    // same state is kept here for the renderer.
    m_bOverlay3DMap = m_nMaps3DSelected > 0 ? 1 : 0;
    if (m_bOverlay3DMap) {
        m_bShow3DMap = 0;
        m_bShow3DRef = 0;
    }
    // The tools' boxes follow, or the tools' next apply (a cursor typed on
    // a page, "Show VTC volume") would take the map off the screen again.
    g_hookVolumeDisplaySwitchesChanged(*this);
    RepaintMaps(m_nMaps3DPresent > 1, true);
}

void CGyroluxDoc::InvalidateMapClusterSizes()
{
    if (IDocumentView* pView = GetView())
        pView->InvalidateMapClusterSizes();
}

void CGyroluxDoc::RefreshOverlayMapsDialog(bool bCopyThresholds, int nMap)
{
    g_hookRefreshOverlayMapsDialog(*this, bCopyThresholds, nMap);
}

void CGyroluxDoc::ApplyOverlayMapsValues(const OverlayMapsValues& v)
{
    m_bShowPositive = v.bPositive;
    m_bShowNegative = v.bNegative;
    if (m_nMapType == gy::MapTypeLag || m_nByteMapMode == 2) {
        int lo = v.nLagMin, hi = v.nLagMax;
        gy::ClampLagRange(lo, hi, m_nLags);
        m_nLagRangeMin = lo;
        m_nLagRangeMax = hi;
        m_bLagShowCorrelation = v.bCorrelationValues;
    }
    m_nClusterSize = std::max(v.nClusterSize, 1);
    m_bShowMap1 = v.bMaps1;
    m_bShowMap2 = v.bMaps2;
    m_bShowMap3 = v.bMaps3;
    m_bShowMap4 = v.bMaps4;
    m_bShowClusterBorders3D = v.bShowClusterBorders3D;
    ApplyMapThresholds(v.fThresholdMin, v.fThresholdMax);
}
