// The 2D view's mouse tools: the 3D cursor of a volume with the painting
// brush and the surface-vertex pick, the text labels, the rubber band on a
// functional project and its region's time course, and the status-bar
// readout of every pointer move.
#include <QApplication>
#include "platform/QtUnansweredDialogs.h"
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "document/GyroluxDoc.h"
#include "platform/DIB.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "app/core/Settings.h"
#include "view2d/input/AddTextDlg.h"
#include "view2d/GyroluxView.h"
#include "view2d/GyroluxViewTools.h"
#include "view2d/input/ViewLabelTools.h"
#include "view2d/input/ViewReadout.h"
#include "view2d/ViewToolHooks.h"

GyHook<ROIWindowState(const CGyroluxDoc& doc)> g_hookLastROIWindow;
GyHook<void(CGyroluxDoc& doc, const ROITimeCourse& course, QWidget* pView)> g_hookPutROITimeCourse;
GyHook<MeshVertexPick(CGyroluxDoc& doc, float x, float y, float z, bool ctrl)> g_hookPickMeshVertex;
GyHook<void(CGyroluxDoc& doc)> g_hookSwitchToSurfaceWindow;
GyHook<SeedFrame(CGyroluxDoc& doc, const float volumePoint[3], float headPoint[3])> g_hookSeedToHeadFrame;
GyHook<bool(const CGyroluxDoc& doc, int column, int row, int* x, int* y, int* z)> g_hookFourthQuadrantVoxel;
GyHook<void(CGyroluxDoc& doc, int x, int y, int z, QWidget* pView)> g_hookCoordinateReadout;
GyHook<void(CGyroluxDoc& doc)> g_hookAverageFMRs;
GyHook<void(CGyroluxDoc& doc)> g_hookRegionOfInterestAnalysis;
GyHook<bool(std::string& text)> g_hookAddTextLabel;
GyHook<bool(QFont& font, std::uint32_t& color)> g_hookChooseLabelFont;

// ---- shared with the keyboard and the right button ---------------------------------------

unsigned MouseFlagsOf(const QMouseEvent* e)
{
    unsigned flags = 0;
    const Qt::MouseButtons b = e->buttons();
    if (b & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (b & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (b & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (e->modifiers() & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

gy::TileGeometry TileGeometryOf(const CGyroluxDoc& d)
{
    gy::TileGeometry g;
    g.kind = gy::ViewKindOfDataType(d.m_strDataType);
    g.zoom = std::max(1, d.m_nZoomLevel);
    g.columns = std::max(1, d.m_nLayoutColumns);
    g.rows = std::max(1, d.m_nLayoutRows);
    g.imageWidth = d.m_nDimX;
    g.imageHeight = d.m_nDimY;
    g.imageIndex = d.m_nImageIndex;
    g.slices = d.m_nSlices;
    switch (g.kind) {
    case gy::ViewKind::Functional:
        // The tiles the renderers fill: the slices over the stack, else every image.
        g.imageCount = d.m_bShowAMRFile ? d.m_nSlices : d.m_nImageCount;
        break;
    case gy::ViewKind::SliceStack:
        g.imageCount = d.m_nImageCount;
        break;
    default:
        g.imageCount = 1;
        break;
    }
    return g;
}

int EnlargedQuadrantOf(const CGyroluxView& v)
{
    if (v.m_bZoomQuadrant1)
        return 1;
    if (v.m_bZoomQuadrant2)
        return 2;
    if (v.m_bZoomQuadrant3)
        return 3;
    if (v.m_bZoomQuadrant4)
        return 4;
    return 0;
}

gy::VolumeGeometry VolumeGeometryOf(const CGyroluxDoc& d, const CGyroluxView& v)
{
    gy::VolumeGeometry g;
    g.dimX = d.m_nDimX;
    g.dimY = d.m_nDimY;
    g.dimZ = d.m_nDimZ;
    g.zoom = std::max(1, d.m_nZoomLevel);
    g.tarvixArrangement = g_bTarvixArrangement != 0;
    g.enlargedQuadrant = EnlargedQuadrantOf(v);
    if (const CDIB* buffer = v.GetBuffer()) {
        g.bufferWidth = buffer->GetWidth();
        g.bufferHeight = buffer->GetHeight();
    }
    return g;
}

gy::MapReadoutInput MapReadoutOf(const CGyroluxDoc& d)
{
    gy::MapReadoutInput in;
    in.mapType = d.m_nMapType;
    in.df1 = d.m_nMapDF1;
    in.df2 = d.m_nMapDF2;
    in.randomEffectsDF = d.m_GLM.randomEffectsDF;
    if (d.m_nMapType == gy::MapTypeLag)
        in.lags = d.m_nLags;
    in.icaComponents = d.m_bICALoaded != 0;
    if (d.m_fMaxICAValue > 0.0f)
        in.icaZScale = d.m_fMaxICAValue;
    return in;
}

namespace {

// The palette index of the buffer at a logical point (0 outside it).
int BufferIndexAt(const CDIB* buffer, QPoint p)
{
    if (!buffer)
        return 0;
    const std::uint8_t* pixel = buffer->GetPixelAddress(p.x(), p.y());
    return pixel ? *pixel : 0;
}

bool WindowsCanBeShown()
{
    return !WindowsReachNobody();
}

// The "Add text" dialog of the label tool (or the answer given in its place).
bool AskLabelText(QWidget* parent, std::string& text)
{
    if (g_hookAddTextLabel.IsSet())
        return g_hookAddTextLabel(text) && !text.empty();
    if (!WindowsCanBeShown())
        return false;
    CAddTextDlg dlg(parent);
    if (dlg.DoModal() != IDOK || dlg.m_strText.empty())
        return false;
    text = dlg.m_strText;
    return true;
}

}  // namespace

QPoint CGyroluxView::LogicalPoint(QPoint client) const
{
    const gy::LogicalPoint p = gy::ClientToLogical(client.x(), client.y(), GetScrollPosition().x(),
                                                   GetScrollPosition().y());
    return QPoint(p.x, p.y);
}

QRect CGyroluxView::BandRectangle() const
{
    return QRect(QPoint(std::min(m_nRubberStartX, m_nRubberEndX), std::min(m_nRubberStartY, m_nRubberEndY)),
                 QPoint(std::max(m_nRubberStartX, m_nRubberEndX), std::max(m_nRubberStartY, m_nRubberEndY)));
}

// ---- the window's mouse events ---------------------------------------------------------

void CGyroluxView::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = LogicalPoint(e->position().toPoint());
    if (e->button() == Qt::LeftButton)
        OnLButtonDown(MouseFlagsOf(e), p);
    else if (e->button() == Qt::RightButton)
        OnRButtonDown(MouseFlagsOf(e), p);
    else
        COSBView::mousePressEvent(e);
}

void CGyroluxView::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = LogicalPoint(e->position().toPoint());
    if (e->button() == Qt::LeftButton)
        OnLButtonUp(MouseFlagsOf(e), p);
    else if (e->button() == Qt::RightButton)
        OnRButtonUp(MouseFlagsOf(e), p);
    else
        COSBView::mouseReleaseEvent(e);
}

void CGyroluxView::mouseMoveEvent(QMouseEvent* e)
{
    OnMouseMove(MouseFlagsOf(e), LogicalPoint(e->position().toPoint()));
}

void CGyroluxView::paintEvent(QPaintEvent* pEvent)
{
    COSBView::paintEvent(pEvent);
    const CGyroluxDoc* pDoc = GetDocument();
    const bool band = m_bMouseDown && pDoc && pDoc->IsFMR();
    if (!band && m_rcFinalBand.isNull() && m_aOverlayCrosses.empty())
        return;
    QPainter painter(viewport());
    painter.translate(-GetScrollPosition());
    painter.setBrush(Qt::NoBrush);
    if (!m_aOverlayCrosses.empty()) {
        // Pixel-exact lines: a cosmetic 1-pixel pen without smoothing, each
        // line filled as a rectangle of its pixels.
        const int h = m_nOverlayCrossHalf;
        for (const QPoint& c : m_aOverlayCrosses) {
            painter.fillRect(QRect(QPoint(c.x() - h + 1, c.y()), QPoint(c.x() + h, c.y())), m_crOverlayCrosses);
            painter.fillRect(QRect(QPoint(c.x(), c.y() - h + 1), QPoint(c.x(), c.y() + h)), m_crOverlayCrosses);
        }
        if (!band && m_rcFinalBand.isNull())
            return;
    }
    if (band) {
        // The band in progress inverts what lies under it.
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(BandRectangle());
    } else {
        painter.setPen(QPen(QColor(255, 255, 0), 2));
        painter.drawRect(m_rcFinalBand);
    }
}

// ---- left button ---------------------------------------------------------------------

void CGyroluxView::OnLButtonDown(unsigned nFlags, QPoint point)
{
    CGyroluxDoc* pDoc = GetDocument();
    if (!pDoc || m_bZoomQuadrant4)
        return;
    if (pDoc->m_bTextLabelTool) {
        if (!(nFlags & MK_SHIFT))
            AddTextLabelAt(point);
        return;
    }
    if (pDoc->IsVMR()) {
        m_bMouseDown = 1;
        m_bBrushRefusalShown = false;
        LeftButtonOnVolume(nFlags, point);
    } else if (pDoc->IsFMR()) {
        m_bMouseDown = 1;
        m_rcFinalBand = QRect();
        m_nRubberStartX = m_nRubberEndX = point.x();
        m_nRubberStartY = m_nRubberEndY = point.y();
        viewport()->update();
    }
}

void CGyroluxView::LeftButtonOnVolume(unsigned nFlags, QPoint point)
{
    CGyroluxDoc& doc = *GetDocument();
    const gy::VolumeGeometry g = VolumeGeometryOf(doc, *this);
    const gy::QuadrantHit hit = gy::MapVolumePoint(g, point.x(), point.y());
    if (hit.quadrant == 0 || !doc.m_pVMRData)
        return;
    const bool shift = (nFlags & MK_SHIFT) != 0;
    const bool ctrl = (nFlags & MK_CONTROL) != 0;
    const std::uint8_t paint = shift ? 0 : static_cast<std::uint8_t>(doc.m_nPaintValue);
    bool painted = false;
    // The brush paints the volume the planes show: the secondary volume while
    // they show it (F7, F8, F9), never the anatomy hidden under it.
    int shownDimZ = 0;
    unsigned char* const target = doc.ShownVolumeData(shownDimZ);
    const bool canPaint = doc.m_bPaintMode && target != nullptr && shownDimZ == g.dimZ;
    if (doc.m_bPaintMode && !canPaint && target != nullptr && !m_bBrushRefusalShown) {
        m_bBrushRefusalShown = true;
        GyMessageBox("ERROR: The brush paints the volume the planes show. The secondary volume shown has " +
                         std::to_string(shownDimZ) + " slices, not the " + std::to_string(g.dimZ) +
                         " of the anatomy, so it is not painted here: show the anatomy (F8) to paint it, or "
                         "load a secondary volume of the anatomy's size.",
                     MB_OK | MB_ICONERROR);
    }

    if (hit.quadrant <= 3) {
        gy::CursorFromQuadrantPoint(g, hit, doc.m_fCursorX, doc.m_fCursorY, doc.m_fCursorZ);
        const gy::Voxel cursor{static_cast<int>(doc.m_fCursorX), static_cast<int>(doc.m_fCursorY),
                               static_cast<int>(doc.m_fCursorZ)};
        if (canPaint) {
            painted = gy::PaintBrush(target, g, cursor, hit.quadrant, doc.m_nBrushSize, doc.m_bFlatBrush != 0,
                                     paint) > 0;
        } else if (shift || ctrl) {
            const MeshVertexPick pick = g_hookPickMeshVertex(doc, doc.m_fCursorX, doc.m_fCursorY, doc.m_fCursorZ, ctrl);
            if (pick.linked && pick.found) {
                const gy::Voxel v = gy::LimitToVolume(
                    g, {static_cast<int>(std::lround(pick.x)), static_cast<int>(std::lround(pick.y)),
                        static_cast<int>(std::lround(pick.z))});
                doc.m_fCursorX = static_cast<float>(v.x);
                doc.m_fCursorY = static_cast<float>(v.y);
                doc.m_fCursorZ = static_cast<float>(v.z);
                if (shift)
                    g_hookSwitchToSurfaceWindow(doc);
            }
        }
    } else {
        // The fourth quadrant: the voxel its oblique slice sampled there.
        int x = 0, y = 0, z = 0;
        if (g_hookFourthQuadrantVoxel(doc, hit.column, hit.row, &x, &y, &z)) {
            if (!ctrl) {
                doc.m_fCursorX = static_cast<float>(x);
                doc.m_fCursorY = static_cast<float>(y);
                doc.m_fCursorZ = static_cast<float>(z);
            } else {
                g_hookCoordinateReadout(doc, x, y, z, this);
            }
        }
        if (canPaint) {
            const int h = std::max(0, doc.m_nBrushSize - 1);
            for (int row = hit.row - h; row <= hit.row + h; ++row)
                for (int column = hit.column - h; column <= hit.column + h; ++column)
                    if (g_hookFourthQuadrantVoxel(doc, column, row, &x, &y, &z) && gy::InVolume(g, {x, y, z})) {
                        target[(static_cast<std::size_t>(z) * g.dimY + y) * g.dimX + x] = paint;
                        painted = true;
                    }
        }
    }
    if (painted) {
        // The volume shown changed in place: its map regions are found again,
        // and it has changes to save.
        InvalidateMapClusterSizes();
        doc.VolumeDataEdited(target);
    }
    RenderAndDraw();
}

void CGyroluxView::AddTextLabelAt(QPoint point)
{
    CGyroluxDoc& doc = *GetDocument();
    const gy::ViewKind kind = gy::ViewKindOfDataType(doc.m_strDataType);
    int tile = 0, image = 0, column = 0, row = 0;
    if (kind == gy::ViewKind::Volume) {
        const gy::QuadrantHit hit = gy::MapVolumePoint(VolumeGeometryOf(doc, *this), point.x(), point.y());
        if (hit.quadrant == 0)
            return;
        tile = hit.tile;
        column = hit.column;
        row = hit.row;
    } else {
        const gy::TileHit hit = gy::MapTilePoint(TileGeometryOf(doc), point.x(), point.y());
        if (!hit.inLayout)
            return;
        tile = hit.tile;
        image = hit.image;
        column = hit.column;
        row = hit.row;
    }
    std::string text;
    if (!AskLabelText(this, text))
        return;
    const std::vector<int> points =
        gy::NewLabelPoints(kind, tile, image, column, row, static_cast<int>(doc.m_fCursorX));
    // The tables keep exactly the labels counted.
    const std::size_t n = std::min({static_cast<std::size_t>(std::max(0, doc.m_nTextLabels)),
                                    doc.m_astrTextLabels.size(), doc.m_anTextLabelPoints.size() / gy::kLabelInts});
    doc.m_astrTextLabels.resize(n);
    doc.m_anTextLabelPoints.resize(n * gy::kLabelInts);
    doc.m_nTextLabels = static_cast<int>(n);
    doc.m_astrTextLabels.push_back(text);
    doc.m_anTextLabelPoints.insert(doc.m_anTextLabelPoints.end(), points.begin(), points.end());
    ++doc.m_nTextLabels;
    RenderAndDraw();
}

bool CGyroluxView::DragTextLabel(QPoint point)
{
    CGyroluxDoc& doc = *GetDocument();
    const gy::ViewKind kind = gy::ViewKindOfDataType(doc.m_strDataType);
    int tile = 0, image = 0, column = 0, row = 0;
    if (kind == gy::ViewKind::Volume) {
        const gy::QuadrantHit hit = gy::MapVolumePoint(VolumeGeometryOf(doc, *this), point.x(), point.y());
        if (hit.quadrant == 0)
            return false;
        tile = hit.tile;
        column = hit.column;
        row = hit.row;
    } else {
        const gy::TileHit hit = gy::MapTilePoint(TileGeometryOf(doc), point.x(), point.y());
        if (!hit.inLayout)
            return false;
        tile = hit.tile;
        image = hit.image;
        column = hit.column;
        row = hit.row;
    }
    const int labelImage = gy::LabelImageOfTile(kind, tile, image);
    if (doc.m_nDraggedLabel < 0) {
        bool dragStart = true;
        doc.m_nDraggedLabel =
            gy::HitTestTextLabel(doc.m_anTextLabelPoints, doc.m_nTextLabels, labelImage, column, row,
                                 kind == gy::ViewKind::Volume, static_cast<int>(doc.m_fCursorX), &dragStart);
        doc.m_bDragLabelText = dragStart ? 1 : 0;
    }
    if (doc.m_nDraggedLabel < 0)
        return false;
    if (!gy::DragLabelPoint(doc.m_anTextLabelPoints, std::min<int>(doc.m_nTextLabels, doc.m_astrTextLabels.size()),
                            doc.m_nDraggedLabel, doc.m_bDragLabelText != 0, labelImage, column, row)) {
        doc.m_nDraggedLabel = -1;
        return false;
    }
    RenderAndDraw();
    return true;
}

void CGyroluxView::OnLButtonUp(unsigned nFlags, QPoint point)
{
    CGyroluxDoc* pDoc = GetDocument();
    if (!pDoc || m_bZoomQuadrant4)
        return;
    if (pDoc->m_bTextLabelTool) {
        pDoc->m_nDraggedLabel = -1;
        return;
    }
    if (pDoc->IsVMR()) {
        m_bMouseDown = 0;
    } else if (pDoc->IsFMR() && m_bMouseDown) {
        m_bMouseDown = 0;
        m_nRubberEndX = point.x();
        m_nRubberEndY = point.y();
        m_rcFinalBand = BandRectangle();
        viewport()->update();
        RegionFromBand(nFlags, true);
    }
}

// ---- the pointer's moves -----------------------------------------------------------------

void CGyroluxView::OnMouseMove(unsigned nFlags, QPoint point)
{
    CGyroluxDoc* pDoc = GetDocument();
    if (!pDoc || m_bZoomQuadrant4)
        return;
    // Dragging a label (the left button alone).
    if (nFlags == MK_LBUTTON && pDoc->m_bTextLabelTool && pDoc->m_nTextLabels > 0) {
        DragTextLabel(point);
        return;
    }
    if ((nFlags & MK_LBUTTON) && pDoc->IsVMR() && m_bMouseDown && !pDoc->m_bTextLabelTool)
        LeftButtonOnVolume(nFlags, point);
    if ((nFlags & (MK_LBUTTON | MK_RBUTTON)) && pDoc->IsFMR() && m_bMouseDown) {
        m_nRubberEndX = point.x();
        m_nRubberEndY = point.y();
        viewport()->update();
    }
    std::string text;
    if (ReadoutAt(point, &text))
        GySetStatusText(text);
}

bool CGyroluxView::ReadoutAt(QPoint point, std::string* pText)
{
    const CGyroluxDoc* pDoc = GetDocument();
    if (!pDoc)
        return false;
    const CGyroluxDoc& doc = *pDoc;
    const gy::ViewKind kind = gy::ViewKindOfDataType(doc.m_strDataType);
    const int index = BufferIndexAt(GetBuffer(), point);

    if (kind == gy::ViewKind::Volume) {
        const gy::VolumeGeometry g = VolumeGeometryOf(doc, *this);
        const gy::QuadrantHit hit = gy::MapVolumePoint(g, point.x(), point.y());
        if (hit.quadrant == 0)
            return false;
        gy::Voxel v;
        if (!gy::QuadrantVoxel(g, hit, static_cast<int>(doc.m_fCursorX), static_cast<int>(doc.m_fCursorY),
                               static_cast<int>(doc.m_fCursorZ), &v)) {
            *pText = gy::FourthQuadrantReadoutText(hit.column, hit.row, index);
            return true;
        }
        *pText = gy::VolumeReadoutText(v.x, v.y, v.z, index);
        float value = 0.0f;
        const gy::MapBox box{doc.m_nMapXStart, doc.m_nMapXEnd, doc.m_nMapYStart,
                             doc.m_nMapYEnd,   doc.m_nMapZStart, doc.m_nMapZEnd};
        if (gy::Map3DValueAt(doc.m_pMap3D, box, v.x, v.y, v.z, &value))
            *pText += gy::MapReadoutText3D(MapReadoutOf(doc), value);
        return true;
    }
    if (kind == gy::ViewKind::Unknown)
        return false;

    const gy::TileHit hit = gy::MapTilePoint(TileGeometryOf(doc), point.x(), point.y());
    if (!hit.inLayout || !hit.hasImage)
        return false;
    const std::size_t pixel =
        static_cast<std::size_t>(hit.row) * static_cast<std::size_t>(std::max(0, doc.m_nDimX)) + hit.column;
    switch (kind) {
    case gy::ViewKind::SingleImage: {
        const int value = doc.m_pCurrentImage ? doc.m_pCurrentImage[pixel] : 0;
        *pText = gy::ImageReadoutText(hit.column, hit.row, value);
        return true;
    }
    case gy::ViewKind::Bitmap:
        *pText = gy::ImageReadoutText(hit.column, hit.row, index);
        return true;
    case gy::ViewKind::SliceStack:
        *pText = gy::SliceStackReadoutText(hit.image, hit.column, hit.row, index);
        return true;
    case gy::ViewKind::Functional: {
        *pText = gy::FunctionalReadoutText(hit.volume, hit.image, hit.column, hit.row, index);
        if (doc.m_bShowMap1 && hit.image >= 0 && hit.image < 256 && doc.m_apMap2D1[hit.image])
            *pText += gy::MapReadoutText2D(MapReadoutOf(doc), doc.m_apMap2D1[hit.image][pixel]);
        return true;
    }
    default:
        return false;
    }
}

// ---- the rubber band's region -------------------------------------------------------------

void CGyroluxView::RegionFromBand(unsigned nFlags, bool bMapTest)
{
    CGyroluxDoc& doc = *GetDocument();
    const gy::TileGeometry g = TileGeometryOf(doc);
    const gy::BandRegion band =
        gy::RubberBandRegion(g, m_nRubberStartX, m_nRubberStartY, m_nRubberEndX, m_nRubberEndY);
    doc.m_nSignificantPixels = 0;
    if (!band.valid || doc.m_nVolumes <= 0 || doc.m_nDimX <= 0) {
        RenderAndDraw();
        return;
    }
    // The slice's time courses.
    if (doc.m_nLoadedSlice != band.slice + 1) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool loaded = doc.LoadSTCSlice(band.slice + 1);
        QApplication::restoreOverrideCursor();
        if (!loaded)
            return;
    }
    const ROIWindowState window = g_hookLastROIWindow(doc);
    const gy::ROIWindowMode mode =
        gy::BandROIMode((nFlags & MK_CONTROL) != 0, (nFlags & MK_SHIFT) != 0, window.open);

    gy::ROIMapTest test;
    if (band.slice >= 0 && band.slice < 256) {
        test.map = doc.m_apMap2D1[band.slice];
        test.clusterSizes = doc.m_apClusterSizes[band.slice];
    }
    test.mapType = doc.m_nMapType;
    test.threshold = doc.m_fMapThresholdMin;
    test.showPositive = doc.m_bShowPositive != 0;
    test.showNegative = doc.m_bShowNegative != 0;
    test.clusterSize = doc.m_nClusterSize;
    static const std::vector<gy::ROIPixelRecord> kNone;
    const gy::ROIPixelSelection selection = gy::SelectROIPixels(
        band, doc.m_nDimX, bMapTest ? &test : nullptr, mode == gy::ROIWindowMode::AddCourse ? window.pixels : kNone);
    doc.m_nSignificantPixels = selection.significant;
    if (selection.pixels.empty()) {
        RenderAndDraw();
        return;
    }
    if (!doc.m_ppSliceTimeCourse || doc.m_nSliceTimeCourseEntries < doc.m_nVolumes)
        return;
    ROITimeCourse course;
    course.course = gy::MeanPixelTimeCourse(doc.m_ppSliceTimeCourse, doc.m_nVolumes, doc.m_nDimX, selection.pixels);
    if (course.course.empty()) {
        GyMessageBox("ERROR: Insufficient memory!");
        return;
    }
    if (mode != gy::ROIWindowMode::NewWindow && window.timePoints != doc.m_nVolumes) {
        GyMessageBox("ERROR: RTCs have different number of time points!");
        return;
    }
    course.mode = mode;
    course.pixels = selection.pixels;
    course.pixelCount = static_cast<int>(selection.pixels.size());
    course.slice = band.slice + 1;
    course.firstColumn = band.firstColumn + 1;
    course.firstRow = band.firstRow + 1;
    course.lastColumn = band.lastColumn + 1;
    course.lastRow = band.lastRow + 1;
    g_hookPutROITimeCourse(doc, course, this);
}

void CGyroluxView::OnRButtonDown(unsigned /*nFlags*/, QPoint point)
{
    CGyroluxDoc* pDoc = GetDocument();
    if (!pDoc || EnlargedQuadrantOf(*this) != 0 || !pDoc->IsFMR())
        return;
    m_bMouseDown = 1;
    m_rcFinalBand = QRect();
    m_nRubberStartX = m_nRubberEndX = point.x();
    m_nRubberStartY = m_nRubberEndY = point.y();
    viewport()->update();
}
