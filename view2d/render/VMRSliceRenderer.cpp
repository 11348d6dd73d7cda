// CGyroluxView::RenderVolumeSlices: an anatomical volume document drawn into
// the off-screen buffer (three planes through the cursor with the map overlay),
// and the 3D map region growth the overlay's cluster-size test asks for.
#include "view2d/GyroluxView.h"

#include "document/GyroluxDoc.h"
#include "platform/DIB.h"
#include "view2d/render/TalairachGridDrawing.h"
#include "view2d/render/VMRSliceRenderer.h"
#include "view2d/GyroluxViewTools.h"
#include "view2d/ViewDrawingHooks.h"
#include "view2d/ResliceHooks.h"
#include "document/maps/RegionGrowing3D.h"

#include "app/core/Settings.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"

#include <algorithm>
#include <vector>

GyHook<void(CGyroluxDoc& doc, gy::PixelTarget& picture, int quadrantX, int quadrantY, int side)>
    g_hookDrawFourthQuadrant;
GyHook<bool(CGyroluxDoc& doc)> g_hookVolumeTransformRequests;
GyHook<void(CGyroluxDoc& doc, gy::PixelTarget& picture, int quadrantX, int quadrantY, int side)>
    g_hookDrawObliquePlane;
GyHook<void(CGyroluxDoc& doc, const gy::VolumeRenderInput& planes, gy::PixelTarget& picture, int quadrantX,
            int quadrantY, int side)>
    g_hookDrawReslicing;

namespace {

// What the volume tools show in the fourth quadrant of the unzoomed picture:
// the volume rendering, in the "Oblique 3D" slicing mode the oblique plane
// (unless the reference volume or its slices take the quadrant), in the
// "Oblique 2D" mode the reslicing with its exports.
void DrawToolsQuadrant(CGyroluxDoc& doc, const gy::VolumeRenderInput& in, gy::PixelTarget& picture, int W)
{
    int qx = 0, qy = 0;
    gy::QuadrantOrigin(4, W, in.tarvixArrangement, &qx, &qy);
    g_hookDrawFourthQuadrant(doc, picture, qx, qy, W);
    const bool secondarySlices = in.fourthQuadrantMode == 2 && in.secondary &&
                                 (in.showSecondarySliceZ || in.showSecondarySliceY || in.showSecondarySliceX);
    if (doc.m_nSlicingMode == 2 && !doc.m_bShow3DRef && !secondarySlices)
        g_hookDrawObliquePlane(doc, picture, qx, qy, W);
    else if (doc.m_nSlicingMode == 1)
        g_hookDrawReslicing(doc, in, picture, qx, qy, W);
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

    void PreparePlanes(int x, int y, int z) override { sizes->PreparePlanes(source, x, y, z, minSize); }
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

unsigned char* g_pMapIntersectionMask = nullptr;
std::size_t g_nMapIntersectionMaskSize = 0;

namespace {

// The growths of the view: with store or box, or with the stored clusters
// walled off, through the view's kept work buffers; the test alone through the
// overlay's cluster sizes.
bool GrowFromSeed(CGyroluxView& view, int x, int y, int z, bool bStoreCluster, bool bLimitToBox, bool bMaskMode,
                  bool bWallStoredClusters)
{
    view.m_bLastGrowthTruncated = false;
    CGyroluxDoc* pDoc = view.GetDocument();
    if (!pDoc || !pDoc->m_pVMRData)
        return false;
    CGyroluxDoc& doc = *pDoc;
    gy::Map3DSource src = Map3DSourceOfDocument(pDoc);
    if (!src.HasMap())
        return false;
    if (bMaskMode && !src.map3D) {
        const std::size_t voxels = static_cast<std::size_t>(std::max(doc.m_nDimX, 0)) *
                                   static_cast<std::size_t>(std::max(doc.m_nDimY, 0)) *
                                   static_cast<std::size_t>(std::max(doc.m_nDimZ, 0));
        if (!g_pMapIntersectionMask || g_nMapIntersectionMaskSize != voxels)
            return false;
        src.intersectionMask = g_pMapIntersectionMask;
    }
    if (!bStoreCluster && !bLimitToBox && !bWallStoredClusters && !src.intersectionMask)
        return view.MapClusterSizes().Passes(src, x, y, z, doc.m_nClusterSize);

    const bool append = doc.m_bClusterAppend || doc.m_bClusterAppendLimited || doc.m_bROIAddToWindow;
    std::vector<gy::StoredVoxels> walls;
    if (bWallStoredClusters) {
        const int stored = std::clamp(doc.m_nClusters, 0, gy::kClusterSlots);
        // Replace mode: the current slot's cluster is given up first.
        if (!append && doc.m_nCurrentCluster >= 0 &&
            doc.m_nCurrentCluster < static_cast<int>(doc.m_anClusterSize.size()))
            doc.m_anClusterSize[static_cast<std::size_t>(doc.m_nCurrentCluster)] = 0;
        for (int c = 0; c < stored; ++c) {
            const std::size_t slot = static_cast<std::size_t>(c);
            if (slot >= doc.m_aClusterVoxels.size() || slot >= doc.m_anClusterSize.size())
                break;
            const auto& voxels = doc.m_aClusterVoxels[slot];
            const std::size_t count =
                std::min(static_cast<std::size_t>(std::max(doc.m_anClusterSize[slot], 0)), voxels.size() / 4);
            walls.push_back({voxels.data(), count});
        }
    }

    if (!view.m_pRegionGrower)
        view.m_pRegionGrower = std::make_shared<gy::CRegionGrower>();
    gy::GrowthRequest request;
    request.store = bStoreCluster;
    request.limitToBox = bLimitToBox;
    // The document's growth box, which the Talairach page edits (the settings
    // give only its start value).
    request.extent = gy::GrowthBoxExtent{doc.m_nSpreadX, doc.m_nSpreadY, doc.m_nSpreadZ};
    request.minClusterSize = doc.m_nClusterSize;
    const gy::GrowthResult result =
        view.m_pRegionGrower->Grow(src, x, y, z, request, bWallStoredClusters ? &walls : nullptr);
    if (result.outOfMemory) {
        GyMessageBox("Insufficient memory!");
        return false;
    }
    if (result.seedWalled)
        return false;
    view.m_bLastGrowthTruncated = result.truncated;
    if (!bStoreCluster)
        return result.grown;
    if (result.truncated)
        GySetStatusText("The region stopped at the limit of the growth's buffers: only a part of it is stored.");

    // The cluster store: append to a new slot or replace the current one.
    const int slot = gy::ChooseClusterSlot(doc.m_nClusters, doc.m_nCurrentCluster, append);
    gy::StoreClusterVoxels(doc.m_aClusterVoxels, doc.m_anClusterSize, slot, view.m_pRegionGrower->Region(),
                           view.m_pRegionGrower->RegionSize());
    return true;
}

}  // namespace

bool CGyroluxView::GrowRegion3D(int x, int y, int z, bool bStoreCluster, bool bLimitToBox, bool bMaskMode)
{
    return GrowFromSeed(*this, x, y, z, bStoreCluster, bLimitToBox, bMaskMode, false);
}

bool CGyroluxView::GrowRegion3DForROI(int x, int y, int z, bool bStoreCluster, bool bLimitToBox, bool bMaskMode)
{
    return GrowFromSeed(*this, x, y, z, bStoreCluster, bLimitToBox, bMaskMode, true);
}

void CGyroluxView::RenderVolumeSlices()
{
    CGyroluxDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    // The transformations the volume tools requested come first; a volume
    // replaced by one (of other sizes) needs a buffer of its own.
    if (g_hookVolumeTransformRequests(*pDoc))
        RebuildDisplayBuffer();
    CDIB* pBuffer = GetBuffer();
    if (!pBuffer)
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
    in.lagRangeMin = pDoc->ShownLagMin();
    in.lagRangeMax = pDoc->ShownLagMax();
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
        DrawToolsQuadrant(*pDoc, in, buffer, W);
        DrawSurfacePatchOutlines(*pDoc, in, buffer);
        DrawTalairachGrid(*pDoc, flagged, in.tarvixArrangement, *pBuffer);
        return;
    }
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(2 * W) * (2 * W), 0);
    gy::PixelTarget source{picture.data(), 2 * W, 2 * W, 2 * W};
    gy::RenderVolumePlanes(in, source);
    DrawToolsQuadrant(*pDoc, in, source, W);
    DrawSurfacePatchOutlines(*pDoc, in, source);
    gy::ComposeQuadrants(source, buffer, zoom, flagged, W, in.tarvixArrangement);
    DrawTalairachGrid(*pDoc, flagged, in.tarvixArrangement, *pBuffer);
}
