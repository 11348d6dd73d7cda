// The 2D view's renderers of functional projects, slice stacks, bitmaps and
// single images: each fills a scene from the document and draws it into the
// off-screen buffer (view2d/render/RenderTiles.h).
#include "view2d/GyroluxView.h"

#include <QTimer>

#include <algorithm>

#include "app/ComputingTask.h"
#include "app/core/Settings.h"
#include "document/GyroluxDoc.h"
#include "document/formats/STCFile.h"
#include "document/SliceStackGlobals.h"
#include "view2d/render/RenderTiles.h"
#include "platform/Sprite.h"

bool CGyroluxView::DocumentBusyForRendering()
{
    CGyroluxDoc* doc = GetDocument();
    if (!doc || !IsComputingTaskRunning() || g_pComputingDoc != doc)
        return false;
    // A background task is working on this document and may free and
    // reallocate the buffers the renderers read: keep the last picture and try
    // again once the task has ended.
    if (!m_bRenderRetryPending) {
        m_bRenderRetryPending = true;
        QTimer::singleShot(200, this, [this] {
            m_bRenderRetryPending = false;
            if (!DocumentBusyForRendering()) {
                RenderBuffer();
                OnDraw(nullptr);
            }
        });
    }
    return true;
}

namespace {

// The tile layout both tile scenes take from the document.
template <class Scene>
void FillTileLayout(const CGyroluxDoc& doc, Scene& s)
{
    s.layoutColumns = doc.m_nLayoutColumns;
    s.layoutRows = doc.m_nLayoutRows;
    s.zoom = std::max(1, doc.m_nZoomLevel);
    s.dimX = doc.m_nDimX;
    s.dimY = doc.m_nDimY;
    s.imageIndex = doc.m_nImageIndex;
}

} // namespace

void CGyroluxView::RenderSliceTiles()
{
    CGyroluxDoc* doc = GetDocument();
    CDIB* buffer = GetBuffer();
    if (!doc || !buffer || DocumentBusyForRendering())
        return;
    SliceTileScene s;
    FillTileLayout(*doc, s);
    s.functional = doc->IsFMR();
    s.imageCount = (s.functional && doc->m_bShowAMRFile) ? doc->m_nSlices : doc->m_nImageCount;
    s.sliceImages = doc->m_apAMRSlices;
    s.slices = doc->m_nSlices;
    s.maps2DSelected = doc->m_nMaps2DSelected;
    s.mapTables[0] = doc->m_apMap2D1;
    s.mapTables[1] = doc->m_apMap2D2;
    s.mapTables[2] = doc->m_apMap2D3;
    s.mapTables[3] = doc->m_apMap2D4;
    s.clusterSizes = doc->m_apClusterSizes;
    s.showMap[0] = doc->m_bShowMap1 != 0;
    s.showMap[1] = doc->m_bShowMap2 != 0;
    s.showMap[2] = doc->m_bShowMap3 != 0;
    s.showMap[3] = doc->m_bShowMap4 != 0;
    s.overlay.mapType = doc->m_nMapType;
    s.overlay.lags = doc->m_nLags;
    s.overlay.thresholdMin = doc->m_fMapThresholdMin;
    s.overlay.thresholdMax = doc->m_fMapThresholdMax;
    s.overlay.clusterSize = doc->m_nClusterSize;
    s.overlay.lagRangeMin = doc->ShownLagMin();
    s.overlay.lagRangeMax = doc->ShownLagMax();
    s.overlay.showPositive = doc->m_bShowPositive != 0;
    s.overlay.showNegative = doc->m_bShowNegative != 0;
    s.overlay.lagShowCorrelation = doc->m_bLagShowCorrelation != 0;
    s.overlay.loaded2DMaps = doc->m_nLoaded2DMaps;
    s.showColorBar = doc->m_bShowColorBar != 0;
    s.overlayBitmap = g_pCurrentBitmap;
    RenderSliceTileScene(*buffer, s);
    if (CPalette* palette = GetPalette(); palette && !palette->IsEmpty())
        buffer->SetColorTableFromPalette(palette);
}

void CGyroluxView::RenderFunctionalSlices()
{
    CGyroluxDoc* doc = GetDocument();
    CDIB* buffer = GetBuffer();
    if (!doc || !buffer || DocumentBusyForRendering())
        return;
    FunctionalTileScene s;
    FillTileLayout(*doc, s);
    s.imageCount = doc->m_nImageCount;
    s.slices = std::max(1, doc->m_nSlices);
    s.statistics = CGyroluxDoc::GetSTCStatisticsOptions();
    s.devScale = g_fFuncDevScale;
    s.useFixedStatistics = doc->m_bUpdateImageStatistics == 0;
    s.fixedMean = doc->m_dImageMean;
    s.fixedSD = doc->m_dImageSD;
    // Tiles are read into the renderer's own image, so a repaint never
    // replaces the document's current image under a running routine; an
    // unreadable file leaves its tile as it was (the project's files were
    // checked when it was opened).
    s.readImage = [doc](int slice, int volume, uint16_t* image) {
        return ReadSTCImage(doc->GetSTCFileName(slice + 1), doc->m_nDimY, doc->m_nDimX,
                            static_cast<std::uint64_t>(volume), image) == STCError::None;
    };
    // Automatic scaling off (while the movie tool steps through the images):
    // every image keeps the intensity window of the first image shown then.
    if (doc->m_bAutoImageScaling) {
        m_bImageWindowKept = false;
    } else if (!s.useFixedStatistics && s.imageCount > 0 && s.dimX > 0 && s.dimY > 0) {
        if (!m_bImageWindowKept) {
            std::vector<std::uint16_t> first(static_cast<std::size_t>(s.dimX) * static_cast<std::size_t>(s.dimY));
            const int m = ((s.imageIndex % s.imageCount) + s.imageCount) % s.imageCount;
            if (s.readImage(m % s.slices, m / s.slices, first.data())) {
                const STCImageStatistics st = ComputeSTCImageStatistics(first.data(), s.dimY, s.dimX, s.statistics);
                m_dKeptImageMean = st.mean;
                m_dKeptImageSD = st.sd;
                m_bImageWindowKept = true;
            }
        }
        if (m_bImageWindowKept) {
            s.useFixedStatistics = true;
            s.fixedMean = m_dKeptImageMean;
            s.fixedSD = m_dKeptImageSD;
        }
    }
    RenderFunctionalTileScene(*buffer, s);
    if (CPalette* palette = GetPalette(); palette && !palette->IsEmpty())
        buffer->SetColorTableFromPalette(palette);
}

void CGyroluxView::RenderSingleImage()
{
    CGyroluxDoc* doc = GetDocument();
    CDIB* buffer = GetBuffer();
    if (!doc || !buffer || !doc->m_pCurrentImage || DocumentBusyForRendering())
        return;
    RenderSingleImageInto(*buffer, doc->m_pCurrentImage, doc->m_nDimY, doc->m_nDimX, doc->m_dImageMean,
                          doc->m_dImageSD, g_fFuncDevScale);
}

void CGyroluxView::RenderBitmapDocument(const QRect* /*pRect*/)
{
    CGyroluxDoc* doc = GetDocument();
    CDIB* buffer = GetBuffer();
    if (!doc || !buffer || DocumentBusyForRendering())
        return;
    const int index = doc->m_nImageIndex;
    if (index < 0 || index >= 256 || !doc->m_apAMRSlices[index])
        return;
    // The bitmap is drawn whole whatever the rectangle asks for.
    StretchDIBIndices(*buffer, 0, 0, buffer->GetWidth(), buffer->GetHeight(), *doc->m_apAMRSlices[index]);
}

void CGyroluxView::CopySliceToDIB(int image, CDIB* pTarget, int low, int high)
{
    CGyroluxDoc* doc = GetDocument();
    if (!doc || !pTarget || image < 0 || image >= doc->m_nCreationSliceImages || !doc->m_ppCreationSliceImages)
        return;
    CopyImageToDIB(doc->m_ppCreationSliceImages[image], doc->m_nDimY, doc->m_nDimX, *pTarget, low, high);
}

void CGyroluxView::AddSpriteAndRedraw(CSprite* pSprite)
{
    if (pSprite)
        if (CPalette* palette = GetPalette(); palette && !palette->IsEmpty())
            pSprite->MapColorsToPalette(palette);
    RenderBuffer();
    DrawBufferAtUnitZoom(nullptr);
}
