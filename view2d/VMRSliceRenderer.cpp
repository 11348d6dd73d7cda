// CGyroluxView::RenderVolumeSlices: an anatomical volume document drawn into
// the off-screen buffer (three planes through the cursor with the map overlay),
// and the 3D map region growth the overlay's cluster-size test asks for.
#include "view2d/GyroluxView.h"

#include "document/GyroluxDoc.h"
#include "platform/DIB.h"
#include "view2d/TalairachGridDrawing.h"
#include "view2d/VMRSliceRenderer.h"
#include "view2d/GyroluxViewTools.h"
#include "view2d/ViewDrawingHooks.h"
#include "document/RegionGrowing3D.h"

#include "app/core/Settings.h"

#include <algorithm>
#include <vector>

GyHook<void(CGyroluxDoc& doc, gy::PixelTarget& picture, int quadrantX, int quadrantY, int side)>
    g_hookDrawFourthQuadrant;

namespace {

// What the volume tools show in the fourth quadrant of the unzoomed picture.
void DrawToolsQuadrant(CGyroluxDoc& doc, gy::PixelTarget& picture, int W, bool tarvixArrangement)
{
    int qx = 0, qy = 0;
    gy::QuadrantOrigin(4, W, tarvixArrangement, &qx, &qy);
    g_hookDrawFourthQuadrant(doc, picture, qx, qy, W);
}

}  // namespace

gy::Map3DSource Map3DSourceOfDocument(const CGyroluxDoc* pDoc)
{
    gy::Map3DSource s;
    s.anatomy = pDoc->m_pVMRData;
    s.dimX = pDoc->m_nDimX;
    s.dimY = pDoc->m_nDimY;
    s.dimZ = pDoc->m_nDimZ;
    s.map3D = pDoc->m_pMap3D;
    s.box = gy::MapBox{pDoc->m_nMapXStart, pDoc->m_nMapXEnd, pDoc->m_nMapYStart,
                       pDoc->m_nMapYEnd,   pDoc->m_nMapZStart, pDoc->m_nMapZEnd};
    s.mapType = pDoc->m_nMapType;
    s.byteMap1 = pDoc->m_pByteMap;
    s.byteMap2 = pDoc->m_pByteMap2;
    s.showByteMap1 = pDoc->m_bShowMap1 != 0;
    s.showByteMap2 = pDoc->m_bShowMap2 != 0;
    s.byteMapsByMinimum = pDoc->m_bByteMapsByMinimum != 0;
    s.threshold = pDoc->m_fMapThresholdMin;
    s.showPositive = pDoc->m_bShowPositive != 0;
    s.showNegative = pDoc->m_bShowNegative != 0;
    return s;
}

namespace {

// The overlay's cluster test: region sizes from labels computed once per map
// and threshold setting.
struct DocumentClusterTest : gy::IVoxelClusterTest {
    gy::Map3DSource source;
    gy::CMap3DClusterSizes* sizes = nullptr;
    int minSize = 1;

    bool Passes(int x, int y, int z, int which) override
    {
        gy::Map3DSource s = source;
        if (which == 1) {
            s.showByteMap1 = true;
            s.showByteMap2 = false;
        } else if (which == 2) {
            s.showByteMap1 = false;
            s.showByteMap2 = true;
        }
        return sizes->Passes(s, x, y, z, minSize);
    }
};

gy::PixelTarget BufferTarget(CDIB* pDIB)
{
    gy::PixelTarget t;
    if (!pDIB || pDIB->GetWidth() <= 0 || pDIB->GetHeight() <= 0 || !pDIB->GetPixelAddress(0, 0))
        return t;
    t.top = pDIB->GetPixelAddress(0, 0);
    t.width = pDIB->GetWidth();
    t.height = pDIB->GetHeight();
    t.stride = t.height > 1 ? pDIB->GetPixelAddress(0, 1) - t.top : 0;
    return t;
}

}  // namespace

gy::CMap3DClusterSizes& CGyroluxView::MapClusterSizes()
{
    if (!m_pMapClusterSizes)
        m_pMapClusterSizes = std::make_shared<gy::CMap3DClusterSizes>();
    return *m_pMapClusterSizes;
}

void CGyroluxView::InvalidateMapClusterSizes()
{
    if (m_pMapClusterSizes)
        m_pMapClusterSizes->Invalidate();
}

bool CGyroluxView::GrowRegion3D(int x, int y, int z, bool bStoreCluster, bool bLimitToBox, bool /*bMaskMode*/)
{
    CGyroluxDoc* pDoc = GetDocument();
    if (!pDoc || !pDoc->m_pVMRData)
        return false;
    const gy::Map3DSource src = Map3DSourceOfDocument(pDoc);
    if (!src.HasMap())
        return false;
    if (!bStoreCluster && !bLimitToBox)
        return MapClusterSizes().Passes(src, x, y, z, pDoc->m_nClusterSize);

    gy::GrowthBoxExtent extent;
    extent.x = g_nVolumeFuncSpreadX;
    extent.y = g_nVolumeFuncSpreadY;
    extent.z = g_nVolumeFuncSpreadZ;
    std::vector<std::int32_t> region;
    const bool found =
        gy::GrowRegion3DFromSeed(src, x, y, z, bStoreCluster, bLimitToBox, extent, pDoc->m_nClusterSize, &region);
    if (!bStoreCluster)
        return found;

    // The cluster store: append to a new slot or replace the current one.
    constexpr int kSlots = 100;
    if (pDoc->m_aClusterVoxels.size() < kSlots)
        pDoc->m_aClusterVoxels.resize(kSlots);
    if (pDoc->m_anClusterSize.size() < kSlots)
        pDoc->m_anClusterSize.resize(kSlots, 0);
    int slot;
    if (pDoc->m_nClusters == 0) {
        slot = 0;
        pDoc->m_nClusters = 1;
    } else if ((pDoc->m_bClusterAppend || pDoc->m_bClusterAppendLimited || pDoc->m_bROIAddToWindow) &&
               pDoc->m_nClusters < kSlots) {
        slot = pDoc->m_nClusters++;
    } else {
        slot = std::clamp(pDoc->m_nCurrentCluster, 0, kSlots - 1);
    }
    pDoc->m_nCurrentCluster = slot;
    auto& voxels = pDoc->m_aClusterVoxels[static_cast<std::size_t>(slot)];
    if (voxels.size() < region.size())
        voxels.resize(region.size());
    for (std::size_t i = 0; i < region.size(); ++i)
        voxels[i] = static_cast<std::uint32_t>(region[i]);
    pDoc->m_anClusterSize[static_cast<std::size_t>(slot)] = static_cast<int>(region.size() / 4);
    return true;
}

void CGyroluxView::RenderVolumeSlices()
{
    CGyroluxDoc* pDoc = GetDocument();
    CDIB* pBuffer = GetBuffer();
    if (!pDoc || !pBuffer)
        return;
    if (!pDoc->m_pVMRData || pDoc->m_nDimX <= 0 || pDoc->m_nDimY <= 0 || pDoc->m_nDimZ <= 0) {
        ClearBuffer();
        return;
    }

    gy::VolumeRenderInput in;
    in.volume = pDoc->m_pVMRData;
    in.secondary = pDoc->m_pSecondaryVMR;
    in.dimX = pDoc->m_nDimX;
    in.dimY = pDoc->m_nDimY;
    in.dimZ = pDoc->m_nDimZ;
    in.cursorX = static_cast<int>(pDoc->m_fCursorX);
    in.cursorY = static_cast<int>(pDoc->m_fCursorY);
    in.cursorZ = static_cast<int>(pDoc->m_fCursorZ);

    // The float map shown as the volume leaves no link to compare.
    if (pDoc->m_bShow3DMap && !pDoc->m_pByteMap && pDoc->m_pMap3D && pDoc->m_nLinkDirection != 0) {
        pDoc->m_nLinkDirection = 0;
        pDoc->UpdateTitle();
    }
    in.linkDirection = pDoc->m_nLinkDirection;
    in.linkMode = pDoc->m_nLinkMode;

    in.show3DMap = pDoc->m_bShow3DMap != 0;
    in.overlay3DMap = pDoc->m_bOverlay3DMap != 0;
    in.map3D = pDoc->m_pMap3D;
    in.box = gy::MapBox{pDoc->m_nMapXStart, pDoc->m_nMapXEnd, pDoc->m_nMapYStart,
                        pDoc->m_nMapYEnd,   pDoc->m_nMapZStart, pDoc->m_nMapZEnd};
    in.mapType = pDoc->m_nMapType;
    in.lags = pDoc->m_nLags;
    in.lagRangeMin = pDoc->m_nLagRangeMin;
    in.lagRangeMax = pDoc->m_nLagRangeMax;
    in.lagShowCorrelation = pDoc->m_bLagShowCorrelation != 0;
    in.byteMap1 = pDoc->m_pByteMap;
    in.byteMap2 = pDoc->m_pByteMap2;
    in.byteMapLags = pDoc->m_pByteMapLags;
    in.byteMapMode = pDoc->m_nByteMapMode;
    in.showMap1 = pDoc->m_bShowMap1 != 0;
    in.showMap2 = pDoc->m_bShowMap2 != 0;
    in.byteMapsByMinimum = pDoc->m_bByteMapsByMinimum != 0;
    in.showOverlap = pDoc->m_bMapIntersection != 0;
    in.showPositive = pDoc->m_bShowPositive != 0;
    in.showNegative = pDoc->m_bShowNegative != 0;
    in.loaded2DMaps = pDoc->m_nLoaded2DMaps;
    in.maps3DSelected = pDoc->m_nMaps3DSelected;
    in.thresholdMin = pDoc->m_fMapThresholdMin;
    in.thresholdMax = pDoc->m_fMapThresholdMax;

    DocumentClusterTest clusterTest;
    clusterTest.source = Map3DSourceOfDocument(pDoc);
    clusterTest.sizes = &MapClusterSizes();
    clusterTest.minSize = pDoc->m_nClusterSize;
    in.clusterTest = &clusterTest;

    const int nClusters = std::min<int>(pDoc->m_nClusters, static_cast<int>(pDoc->m_aClusterVoxels.size()));
    for (int c = 0; c < nClusters; ++c) {
        const auto& voxels = pDoc->m_aClusterVoxels[static_cast<std::size_t>(c)];
        const int count = c < static_cast<int>(pDoc->m_anClusterSize.size())
                              ? std::min<int>(pDoc->m_anClusterSize[static_cast<std::size_t>(c)],
                                              static_cast<int>(voxels.size() / 4))
                              : 0;
        in.clusters.push_back({voxels.data(), count});
    }
    in.colourClustersByIndex = pDoc->m_bColorClustersByIndex != 0;
    in.showClusterBorders3D = pDoc->m_bShowClusterBorders3D != 0;

    in.tarvixArrangement = g_bTarvixArrangement != 0;
    in.showColorBar = pDoc->m_bShowColorBar != 0;
    int flagged = 0;
    if (m_bZoomQuadrant1)
        flagged = 1;
    else if (m_bZoomQuadrant2)
        flagged = 2;
    else if (m_bZoomQuadrant3)
        flagged = 3;
    else if (m_bZoomQuadrant4)
        flagged = 4;
    in.anyQuadrantFlag = flagged != 0;
    in.fourthQuadrantMode = pDoc->m_nFourthQuadrantMode;
    in.showSecondarySliceZ = pDoc->m_bShowSecondarySliceZ != 0;
    in.showSecondarySliceY = pDoc->m_bShowSecondarySliceY != 0;
    in.showSecondarySliceX = pDoc->m_bShowSecondarySliceX != 0;

    // The recorded cursor path keeps to its table.
    if (pDoc->m_bRecordCursorPath)
        gy::AppendCursorPath(pDoc->m_aCursorPath, pDoc->m_nCursorPathFrames, in.cursorX, in.cursorY, in.cursorZ);

    gy::PixelTarget buffer = BufferTarget(pBuffer);
    if (!buffer.top)
        return;
    const int W = in.QuadrantSide();
    const int zoom = std::max(1, pDoc->m_nZoomLevel);
    if (zoom == 1 && flagged == 0) {
        gy::RenderVolumePlanes(in, buffer);
        DrawToolsQuadrant(*pDoc, buffer, W, in.tarvixArrangement);
        DrawSurfacePatchOutlines(*pDoc, in, buffer);
        DrawTalairachGrid(*pDoc, flagged, in.tarvixArrangement, *pBuffer);
        return;
    }
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(2 * W) * (2 * W), 0);
    gy::PixelTarget source{picture.data(), 2 * W, 2 * W, 2 * W};
    gy::RenderVolumePlanes(in, source);
    DrawToolsQuadrant(*pDoc, source, W, in.tarvixArrangement);
    DrawSurfacePatchOutlines(*pDoc, in, source);
    gy::ComposeQuadrants(source, buffer, zoom, flagged, W, in.tarvixArrangement);
    DrawTalairachGrid(*pDoc, flagged, in.tarvixArrangement, *pBuffer);
}
