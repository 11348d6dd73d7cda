#pragma once
// CGyroluxView: the 2D window of a document.
//
// Every data kind (functional project, anatomical volume, anatomical slice
// stack, single image, bitmap) is drawn into one 8-bit off-screen buffer whose
// colours all come from the display palette (view2d/DisplayPalette.h).
//
// How the rest of the program makes the view show a change (the document finds
// its view with CGyroluxDoc::GetView):
//   1. after a change of layout, look-up tables, overlay selection or data
//      size: RebuildDisplayBuffer() (RebuildDisplayBufferFromDIB(dib) for the
//      kinds shown from slice bitmaps), then FitToImageAndFocus();
//   2. then RenderBuffer() draws the document into the buffer and OnDraw(nullptr)
//      puts the buffer (with cross, labels and legend) on the window;
//   3. after a change that keeps size and palette (cursor, slice, threshold),
//      step 2 alone.

#include "document/DocumentView.h"
#include <QColor>
#include <QFont>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <array>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "math/3dMatrix.h"
#include "view2d/input/CoordinateReadout.h"
#include "view2d/GyroluxViewDocument.h"
#include "view2d/OSBView.h"
#include "view2d/input/ViewKeyNavigation.h"

class CGyroluxDoc;
class CSprite;
class QKeyEvent;
class QMouseEvent;
class QPrinter;
namespace gy {
class CMap3DClusterSizes;
class CRegionGrower;
}

class CGyroluxView : public COSBView, public IDocumentView {
    Q_OBJECT

public:
    explicit CGyroluxView(QWidget* pParent = nullptr);
    ~CGyroluxView() override;

    // The document this view shows (set by the document template when the
    // view is made).
    // The view holds the document weakly: a document that goes first leaves the
    // view without one.
    CGyroluxDoc* GetDocument() const;
    void SetDocument(CGyroluxDoc* pDocument);
    // The document as the next command target after the view.
    CCmdTarget* GetDocumentTarget() const override;

    // Gives the view its window under the parent (grey background, arrow
    // cursor, repaint on resize). Returns 1.
    int Create(QWidget* pParent);

    // Rebuilds the off-screen buffer for the document's layout from the
    // document's look-up tables. Returns the result of CreateBuffer. The
    // buffer stays within its cap (view2d/render/DisplayBuffer.h): a layout too large
    // at the document's zoom is drawn at the largest zoom that fits (the
    // document's zoom becomes that one); one too large even at zoom 1 is
    // refused with a message and 0, the old buffer kept.
    int RebuildDisplayBuffer();
    // The same, with the colour table of the source bitmap (bitmap documents,
    // slice stacks, functional projects over their stack). 0 on failure.
    int RebuildDisplayBufferFromDIB(const CDIB* pSourceDIB);

    // Sizes the child frame around the image, clamped to the MDI client area.
    void FitFrameToImage();
    // FitFrameToImage, then the view takes the keyboard focus.
    void FitToImageAndFocus() override;
    // Command 32784 "&Fit to Image".
    void OnWindowFitToImage();

    // Scroll sizes = the buffer's size (640 x 480 without a buffer).
    void OnInitialUpdate() override;
    void OnActivateView(bool bActivate);
    void OnDestroy();

    // Draws the document into the buffer by its data kind.
    void RenderBuffer(const QRect* pRect = nullptr) override;
    // Draws the buffer (and what goes over it) with the painter; without a
    // painter the window is repainted at once.
    void OnDraw(QPainter* pDC) override;
    // Writes the map legend and the annotations (ROI frames, cursor cross,
    // slice lines, orientation letters, tile numbers, text labels, tile
    // grooves) into the buffer over the rendered picture.
    void DrawOverBuffer();
    // The texts the last DrawOverBuffer stamped in the legend font (the map
    // legend and the orientation letters) where it stamped them.
    struct StampedText {
        std::string text;
        int x = 0;
        int y = 0;
    };
    const std::vector<StampedText>& LegendFontTexts() const { return m_aLegendFontTexts; }
    // The font of the map legend and the orientation letters: "Arial", 14
    // pixels, bold.
    static QFont LegendFont();
    // Sets g_fDisplayZoom to 1.0 and draws the buffer; null means the window.
    void DrawBufferAtUnitZoom(QPainter* pDC);
    // Crosses over the window at picture points (lines from x - h + 1 to
    // x + h and from y - h + 1 to y + h, 1 pixel wide, in the colour) until
    // the next render; an empty list removes them.
    void SetOverlayCrosses(std::vector<QPoint> centres, int halfLength, QColor colour);
    // The points (picture pixels) where the view marks the cursor of a volume
    // document: one per plane shown, as the cursor cross is drawn.
    std::vector<QPoint> CursorPointsInPlanes() const;

    // Printing: the standard preparation (the print dialog), then the page is
    // drawn through OnDraw at zoom 1.
    bool OnPreparePrinting(QPrinter* pPrinter);
    // Where the buffer lands on a page whose printable area (page units) is
    // given: at the origin pixel for unit, or, when it is larger than the
    // area, scaled down to fit it whole with its proportions kept.
    static QRectF PrintTarget(const QSize& buffer, const QRectF& printable);
    void OnFilePrint();
    void OnFilePrintPreview();
    void PrintTo(QPrinter* pPrinter);
    // The page drawn with a painter whose printable area is given.
    void PrintPage(QPainter& painter, const QSize& printable);

    // Palette realisation: no colour changes on a true-colour display; a
    // background realisation still repaints the window. Returns 0.
    int DoRealizePalette(bool bBackground);

    // The key pre-translation: F2 with the document's 3D volume tools open
    // goes to the tools' property sheet. Returns true when consumed.
    bool PreTranslateKey(QKeyEvent* pEvent);
    // The key handler (keyboard navigation); nChar is the virtual-key code.
    virtual void OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags);

    // ---- mouse tools (GyroluxViewMouse.cpp, GyroluxViewRightButton.cpp) ----
    // Points are logical (buffer pixels); nFlags are MK_LBUTTON (1),
    // MK_RBUTTON (2), MK_SHIFT (4), MK_CONTROL (8) and MK_MBUTTON (0x10).
    virtual void OnLButtonDown(unsigned nFlags, QPoint point);
    virtual void OnLButtonUp(unsigned nFlags, QPoint point);
    virtual void OnMouseMove(unsigned nFlags, QPoint point);
    virtual void OnRButtonDown(unsigned nFlags, QPoint point);
    virtual void OnRButtonUp(unsigned nFlags, QPoint point);
    // The status-bar readout of a logical point; false when the point shows
    // nothing (outside the layout, or on a tile without an image).
    bool ReadoutAt(QPoint point, std::string* pText);
    // The time course of the voxel (or, with the map overlay on, of the
    // supra-threshold region around it) from the document's VTC, put into the
    // ROI time-course window.
    void ShowTimeCourseOfVoxel(int x, int y, int z, int bSingleVoxel, int left = -1, int top = -1, int width = -1,
                               int height = -1, const std::string& name = std::string());
    // Whether the 3D map value at the voxel passes the shown sign's threshold.
    bool GetMapValueAtVoxel(int x, int y, int z, float* pValue);

    // The renderers, one per data kind; each fills the whole buffer from the
    // document (only the bitmap renderer takes a rectangle). A kind whose
    // renderer has not been built yet leaves an empty (black) buffer.
    virtual void RenderSingleImage();
    virtual void RenderFunctionalSlices();
    virtual void RenderSliceTiles();
    virtual void RenderVolumeSlices();
    virtual void RenderBitmapDocument(const QRect* pRect);
    // Project creation of a slice stack: the document's 16-bit creation image
    // `image` into the bitmap, grey window [low, high].
    void CopySliceToDIB(int image, CDIB* pTarget, int low, int high);
    // After "Load an additional bitmap": the sprite's colours are mapped to the
    // view's palette, then the buffer is rendered and drawn at zoom 1.
    void AddSpriteAndRedraw(CSprite* pSprite) override;
    // The same renderers under the names the volume tools use.
    void RenderSingleImages() { RenderSingleImage(); }
    void RenderFMRSlices() { RenderFunctionalSlices(); }
    void RenderSlicesInMemory() { RenderSliceTiles(); }
    void RenderVMRSlices() { RenderVolumeSlices(); }

    // Grows the region of supra-threshold 3D map voxels around the seed: with
    // neither store nor box, whether it reaches the document's cluster size
    // (from cluster sizes computed once per map and threshold); with store,
    // kept in the document's cluster list. bMaskMode (without a float map)
    // judges voxels by the map-intersection mask g_pMapIntersectionMask.
    // False without a map.
    bool GrowRegion3D(int x, int y, int z, bool bStoreCluster, bool bLimitToBox, bool bMaskMode);
    // The same growth with the voxels of the stored clusters walled off (in
    // replace mode the current slot's cluster is dropped first); false also
    // when the seed belongs to a stored cluster. In store mode only the voxels
    // grown form the new cluster.
    bool GrowRegion3DForROI(int x, int y, int z, bool bStoreCluster, bool bLimitToBox, bool bMaskMode);
    // Whether the last growth with store or box stopped at the limits of its
    // work buffers (its region is then only a part).
    bool LastGrowthTruncated() const { return m_bLastGrowthTruncated; }
    // Forgets the overlay's cluster sizes (the map or the anatomy changed in place).
    void InvalidateMapClusterSizes() override;

    // ---- what the document asks of its view (document/DocumentView.h) ----
    bool RefreshFromDocument(bool bFromDIB) override;
    bool RebuildFromDocument(bool bFromDIB) override;
    void RenderAndDraw() override;
    void RepaintMaps(bool bRebuild, bool bFitUnlessMaximised) override;
    const CDIB* DisplayBuffer() const override { return GetBuffer(); }
    const CPalette* DisplayPalette() const override;
    void DetachDocument() override { SetDocument(nullptr); }
    QWidget* ViewWidget() override { return this; }
    gy::CMap3DClusterSizes& MapClusterSizes();

    // Mean of a voxel's 3 x 3 x 3 neighbourhood (volume renderers).
    static int SampleMean3x3x3(int x, int y, int z, const uint8_t* volume, int sliceSize, int rowLength);

    // The buffer size the document's layout gives within the cap ({0, 0} when
    // the layout is refused).
    BufferSize LayoutBufferSize() const;

    // --- members ---
    // Mouse tools: the rubber band and the mouse-down flag.
    int m_nRubberStartX = 0;
    int m_nRubberStartY = 0;
    int m_nRubberEndX = 0;
    int m_nRubberEndY = 0;
    int m_bMouseDown = 0;
    bool m_bBrushRefusalShown = false;  // the brush's refusal is told once per press
    // Keyboard: paging through the images.
    int m_bPaging = 0;
    // The physical state of the keys and the modifiers of the key being handled.
    gy::KeyStateTracker m_keyState;
    int m_nKeyModifiers = 0;  // Qt::KeyboardModifiers of the current key
    // The last rubber band, framed in yellow over the window until the next render.
    QRect m_rcFinalBand;
    // Crosses of 1-pixel lines drawn over the window (not into the picture)
    // until the next render: the marks of the 3D path movie.
    std::vector<QPoint> m_aOverlayCrosses;
    std::vector<StampedText> m_aLegendFontTexts;
    int m_nOverlayCrossHalf = 0;
    QColor m_crOverlayCrosses;
    // The intensity window functional images keep while automatic scaling is off.
    bool m_bImageWindowKept = false;
    double m_dKeptImageMean = 0.0;
    double m_dKeptImageSD = 0.0;
    // Event-related averaging display: a text and 101 string and value tables.
    std::string m_strAvgText;
    std::array<std::vector<std::string>, 101> m_astrAvgNames;
    std::array<std::vector<uint32_t>, 101> m_anAvgValues;
    // The transformation and Talairach files of the coordinate readout.
    std::string m_strReadoutTrfPath;
    std::string m_strReadoutTalPath;
    // The values last read from them.
    gy::ReadoutFiles m_readoutFiles;
    // One quadrant of the 2 x 2 volume layout enlarged over the whole window.
    int m_bZoomQuadrant1 = 0;
    int m_bZoomQuadrant2 = 0;
    int m_bZoomQuadrant3 = 0;
    int m_bZoomQuadrant4 = 0;
    // The same flags under the plane names the volume tools use.
    int& m_bEnlargeSagittal = m_bZoomQuadrant1;
    int& m_bEnlargeCoronal = m_bZoomQuadrant2;
    int& m_bEnlargeTransversal = m_bZoomQuadrant3;
    int& m_bEnlargeFourth = m_bZoomQuadrant4;
    // Cluster sizes of the 3D map overlay, kept until the map or thresholds change.
    std::shared_ptr<gy::CMap3DClusterSizes> m_pMapClusterSizes;
    // The work buffers of the region growths with store or box (kept).
    std::shared_ptr<gy::CRegionGrower> m_pRegionGrower;
    bool m_bLastGrowthTruncated = false;
    // The transformation worked on by the functional-anatomical alignment.
    C3dMatrix m_matFMRToVMR;

private:
    // The mouse tools' steps.
    void LeftButtonOnVolume(unsigned nFlags, QPoint point);
    void AddTextLabelAt(QPoint point);
    bool DragTextLabel(QPoint point);
    void RegionFromBand(unsigned nFlags, bool bMapTest);
    void SeedForSourceAnalysis(unsigned nFlags, int x, int y, int z);
    // The logical point of a point of the window.
    QPoint LogicalPoint(QPoint client) const;
    // The rubber band's rectangle (both corners inside).
    QRect BandRectangle() const;
    // The key handler's steps.
    void ChooseLabelFontByKey(CGyroluxDoc& doc);
    void PageImagesByKey(CGyroluxDoc& doc, unsigned nChar);
    bool MoveVolumeCursorByKey(CGyroluxDoc& doc, unsigned nChar, bool shift, bool ctrl);
    void SwitchVolumeDisplayByKey(CGyroluxDoc& doc, unsigned nChar, bool shift, bool ctrl);
    void SwitchLinkedVolumeByKey(CGyroluxDoc& doc, unsigned nChar, bool shift);
    void EnlargeQuadrantByKey(unsigned nChar);
    void PageVolumeByKeys(CGyroluxDoc& doc);

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void keyReleaseEvent(QKeyEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;

    // What the view reads of its document (layout, sizes, data kind, tables).
    virtual DocumentDisplayState GetDisplayState() const;
    // The buffer size of the state's layout within the cap; false (after the
    // message) when the layout is too large even at zoom 1.
    bool PlanBuffer(const DocumentDisplayState& st, BufferSize& size);
    // The last rebuild was refused because the picture exceeds the cap.
    bool m_bBufferTooLarge = false;
    // Fills the buffer with index 0 (the picture of a kind without renderer).
    void ClearBuffer();

    // True while a background task works on the document: its buffers may be
    // freed and reallocated, so the renderers keep the last picture and render
    // again after the task.
    bool DocumentBusyForRendering();

    // The picture of a run's view renders when somebody can see it: while the
    // view is hidden or its windows reach nobody (the offscreen platform), a
    // render waits until the view is painted or its buffer is read.
    bool PictureCanWait() const;
    void RenderWaitingPicture() override;

private:
    bool m_bRenderRetryPending = false;
    bool m_bPictureWaiting = false;  // a render waits for the view to be seen
    int m_nDrawDepth = 0;  // OnDraw within OnDraw (the repaint of a draw without painter)

    QPointer<CGyroluxDoc> m_pDocument;
    bool m_bDestroyed = false;
};
