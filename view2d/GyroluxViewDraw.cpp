// Drawing of the 2D view: the map legend and the annotations are written into
// the off-screen buffer over the rendered picture, then the buffer goes to the
// window (or printer) at zoom 1.
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/Settings.h"
#include "document/GyroluxDoc.h"
#include "platform/DIBDraw.h"
#include "platform/DisplayPalette.h"
#include "view2d/GyroluxView.h"
#include "view2d/GyroluxViewTools.h"
#include "view2d/render/MapLegend.h"
#include "view2d/render/ViewDrawing.h"
#include "view2d/ViewDrawingHooks.h"

GyHook<std::vector<gy::ROIRect>(const CGyroluxDoc* pDoc)> g_hookROIRectangles;
GyHook<void(CGyroluxDoc& doc)> g_hookRefreshVolumeTools;

namespace {

// Everything the drawing reads of the document.
struct ViewDrawState {
    std::string kind;
    int zoom = 1, dimX = 0, dimY = 0, dimZ = 0;
    int columns = 1, rows = 1;
    int firstImage = 0, slices = 0, volumes = 0, imageCount = 0;
    bool showAMRFile = false;
    bool hasMap3D = false;
    int maps2DSelected = 0;
    bool showColorBar = true, showBorder = true;
    gy::MapLegendInput legend;
    std::uint32_t labelTextColor = 0xFFFFFF;

    // Volumes: cursor and what the 3D volume tools switch on.
    float cursorX = 0, cursorY = 0, cursorZ = 0;
    bool showCross = true;
    gy::CrossStyle cross;
    bool showSliceLines = true;
    gy::SliceLineStyle sliceLines;
    bool showRefLabels = true;
    int fourthQuadrantMode = 0;

    // Text labels.
    std::vector<gy::TextLabel> labels;
    std::string labelFontFace = "Arial";
    int labelFontHeight = 14, labelFontWeight = 700;
    std::uint32_t labelPenColor = 0x00FFFF;
    int labelPenWidth = 1;

    std::vector<gy::ROIRect> rois;
};

// Whether the shown map is the Kolmogorov-Smirnov command's D: the command
// leaves m_bKSTest set and a map of type 1 without degrees of freedom (a
// t map of the t-test command, which clears m_bKSTest, or of the GLM carries
// them); a volume's map also carries the command's name.
bool ShowsKolmogorovSmirnovMap(const CGyroluxDoc& d)
{
    if (!d.m_bKSTest || d.m_nMapType != 1 || d.m_nMapDF1 > 0 || d.m_nMapDF2 > 0)
        return false;
    if (d.IsVMR())
        return d.m_pMap3D && !d.m_astrMapNames.empty() && d.m_astrMapNames[0] == "<KS-TEST>";
    return true;
}

void ReadTextLabels(const CGyroluxDoc* d, ViewDrawState& st)
{
    std::size_t count = static_cast<std::size_t>(std::max(0, d->m_nTextLabels));
    count = std::min(count, d->m_astrTextLabels.size());
    count = std::min(count, d->m_anTextLabelPoints.size() / 7);
    for (std::size_t i = 0; i < count; ++i) {
        const int* p = &d->m_anTextLabelPoints[7 * i];
        gy::TextLabel label;
        label.tile = p[0];
        label.x = p[1];
        label.y = p[2];
        label.position = p[3];
        label.endX = p[4];
        label.endY = p[5];
        label.text = d->m_astrTextLabels[i];
        st.labels.push_back(std::move(label));
    }
}

ViewDrawState ReadViewDrawState(const CGyroluxDoc* d)
{
    ViewDrawState st;
    st.kind = d->m_strDataType;
    st.zoom = std::max(1, d->m_nZoomLevel);
    st.dimX = d->m_nDimX;
    st.dimY = d->m_nDimY;
    st.dimZ = d->m_nDimZ;
    st.columns = std::max(1, d->m_nLayoutColumns);
    st.rows = std::max(1, d->m_nLayoutRows);
    st.firstImage = d->m_nImageIndex;
    st.slices = d->m_nSlices;
    st.volumes = d->m_nVolumes;
    st.imageCount = d->m_nImageCount;
    st.showAMRFile = d->m_bShowAMRFile != 0;
    st.hasMap3D = d->m_pMap3D != nullptr;
    st.maps2DSelected = d->m_nMaps2DSelected;
    st.showColorBar = d->m_bShowColorBar != 0;
    st.showBorder = d->m_bShowBorder != 0;
    st.labelTextColor = d->m_crLabelFontColor;

    gy::MapLegendInput& in = st.legend;
    in.mapType = d->m_nMapType;
    in.df1 = d->m_nMapDF1;
    in.df2 = d->m_nMapDF2;
    in.thresholdMin = d->m_fMapThresholdMin;
    in.thresholdMax = d->m_fMapThresholdMax;
    in.lagRangeMin = d->ShownLagMin();
    in.lagRangeMax = d->ShownLagMax();
    in.lagShowCorrelation = d->m_bLagShowCorrelation != 0;
    in.showPositive = d->m_bShowPositive != 0;
    in.showNegative = d->m_bShowNegative != 0;
    in.icaMap = d->m_bICALoaded != 0;
    in.kolmogorovSmirnov = ShowsKolmogorovSmirnovMap(*d);
    if (d->m_fMaxICAValue > 0.0f)
        in.icaZScale = d->m_fMaxICAValue;
    // A random-effects GLM t map carries its degrees of freedom (studies - 1)
    // in the map record, so the legend's alternative degrees of freedom stay
    // off. A computed 3D map gives the number of voxels it tested, for the
    // Bonferroni-corrected probability.
    in.comparisons = d->m_nMapComparisons;

    st.cursorX = d->m_fCursorX;
    st.cursorY = d->m_fCursorY;
    st.cursorZ = d->m_fCursorZ;
    st.fourthQuadrantMode = d->m_nFourthQuadrantMode;
    st.showCross = d->m_bShowCross != 0;
    st.cross.gap = d->m_nCrossGap;
    st.cross.length = d->m_nCrossLength;
    st.cross.thickness = d->m_nCrossThickness;
    st.showSliceLines = d->m_bShowSliceLines != 0;
    st.showRefLabels = d->m_bShowRefLabels != 0;
    gy::SliceLineStyle& sl = st.sliceLines;
    sl.angleTraCor = d->m_fAngleTraCor;
    sl.angleTraSag = d->m_fAngleTraSag;
    sl.angleSagCor = d->m_fAngleSagCor;
    sl.fovX = d->m_fFOVX;
    sl.fovY = d->m_fFOVY;
    sl.fovZ = d->m_fFOVZ;
    sl.slices = d->m_nSlabSlices;
    sl.thickness = d->m_fSlabThickness;
    sl.gap = d->m_fSlabGap;
    sl.shownSlice = d->m_nSlabShownSlice;
    sl.signConvention = d->m_bResliceSignConvention != 0;
    sl.lineThickness = d->m_nLineThickness;

    ReadTextLabels(d, st);
    st.labelFontFace = d->m_strLabelFontName;
    st.labelFontHeight = d->m_nLabelFontHeight;
    st.labelFontWeight = d->m_nLabelFontWeight;
    st.labelPenColor = d->m_crLabelPenColor;
    st.labelPenWidth = d->m_nLabelPenWidth;
    return st;
}


QFont LabelFont(const ViewDrawState& st)
{
    QFont font(QString::fromStdString(st.labelFontFace));
    font.setPixelSize(std::max(1, st.labelFontHeight));
    font.setWeight(st.labelFontWeight >= 700 ? QFont::Bold : QFont::Normal);
    return font;
}

int TextWidth(const QFont& font, const std::string& text)
{
    return QFontMetrics(font).horizontalAdvance(QString::fromStdString(text));
}

// A text's advance and ink in the font, as DrawTextIntoDIB stamps it (its
// top-left corner at the line's top).
gy::TextInk InkOf(const QFont& font, const std::string& text)
{
    const QFontMetrics metrics(font);
    const QString t = QString::fromStdString(text);
    const QRect r = metrics.tightBoundingRect(t);
    gy::TextInk ink;
    ink.advance = metrics.horizontalAdvance(t);
    ink.left = r.left();
    ink.top = metrics.ascent() + r.top();
    ink.width = r.width();
    ink.height = r.height();
    return ink;
}

gy::TextInkMeasure InkMeasure(const QFont& font)
{
    return [font](const std::string& t) { return InkOf(font, t); };
}

using StampedTexts = std::vector<CGyroluxView::StampedText>;

// The legend's texts, placed by their measured size so that none meets
// another and all stay above the row `bottom` (the end of their tile),
// stamped into the buffer; the boxes of their ink.
std::vector<gy::PixelBox> DrawLegend(CDIB& dib, std::vector<gy::LegendText> texts, const QFont& font,
                                     std::uint8_t index, int bottom, StampedTexts& stamped)
{
    const int R = dib.GetWidth();
    const std::vector<gy::TextInk> inks = gy::SeparateLegendTexts(texts, R, InkMeasure(font));
    gy::KeepLegendTextsAbove(texts, inks, R, bottom);
    std::vector<gy::PixelBox> boxes;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const gy::LegendText& t = texts[i];
        const gy::TextInk& ink = inks[i];
        const int x = t.X(R, ink.advance);
        DrawTextIntoDIB(dib, x, t.y, QString::fromStdString(t.text), font, index);
        stamped.push_back({t.text, x, t.y});
        boxes.push_back(gy::LegendInkBox(t, R, ink));
    }
    return boxes;
}

void DrawPlacedTexts(CDIB& dib, const std::vector<gy::PlacedText>& texts, const QFont& font, std::uint8_t index,
                     StampedTexts* stamped = nullptr)
{
    for (const gy::PlacedText& t : texts) {
        DrawTextIntoDIB(dib, t.x, t.y, QString::fromStdString(t.text), font, index);
        if (stamped)
            stamped->push_back({t.text, t.x, t.y});
    }
}

}  // namespace

namespace {

// Where the marks of a volume go: its sizes, the layout zoom, the cursor and
// the quadrant enlarged (0 none).
gy::VolumeMarks GvdVolumeMarks(const ViewDrawState& st, int enlargedQuadrant)
{
    gy::VolumeMarks marks;
    marks.dimX = st.dimX;
    marks.dimY = st.dimY;
    marks.dimZ = st.dimZ;
    marks.zoom = st.zoom;
    marks.tarvixArrangement = g_bTarvixArrangement != 0;
    marks.enlargedQuadrant = enlargedQuadrant;
    marks.reslicingMode = st.fourthQuadrantMode == 1;
    marks.cursorX = st.cursorX;
    marks.cursorY = st.cursorY;
    marks.cursorZ = st.cursorZ;
    return marks;
}

}  // namespace

QFont CGyroluxView::LegendFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    font.setWeight(QFont::Bold);
    return font;
}

std::vector<QPoint> CGyroluxView::CursorPointsInPlanes() const
{
    std::vector<QPoint> points;
    const CGyroluxDoc* pDoc = GetDocument();
    if (!pDoc || !pDoc->IsVMR())
        return points;
    const gy::VolumeMarks marks = GvdVolumeMarks(ReadViewDrawState(pDoc), EnlargedQuadrantOf(*this));
    if (marks.Side() <= 0)
        return points;
    for (int q = 1; q <= 4; ++q) {
        if (!marks.Shown(q))
            continue;
        int x = 0, y = 0;
        marks.CrossCentre(q, &x, &y);
        points.emplace_back(x, y);
    }
    return points;
}

void CGyroluxView::SetOverlayCrosses(std::vector<QPoint> centres, int halfLength, QColor colour)
{
    m_aOverlayCrosses = std::move(centres);
    m_nOverlayCrossHalf = std::max(halfLength, 1);
    m_crOverlayCrosses = colour;
    viewport()->update();
}

void CGyroluxView::DrawOverBuffer()
{
    CGyroluxDoc* pDoc = GetDocument();
    CDIB* pDIB = GetBuffer();
    if (!pDoc || !pDIB || !pDIB->GetBits() || pDIB->GetWidth() <= 0)
        return;
    CDIB& dib = *pDIB;
    ViewDrawState st = ReadViewDrawState(pDoc);
    if (st.kind == ".fmr")
        st.rois = g_hookROIRectangles(pDoc);
    const bool anyQuadrantFlag = m_bZoomQuadrant1 || m_bZoomQuadrant2 || m_bZoomQuadrant3 || m_bZoomQuadrant4;
    const bool volume = st.kind == ".vmr";
    const bool functional = st.kind == ".fmr";
    const QFont legendFont = CGyroluxView::LegendFont();
    const std::uint8_t white = static_cast<std::uint8_t>(kPaletteWhiteFirst);
    const std::uint8_t textIndex = st.labelTextColor == 0xFFFFFF ? white : gy::NearestColorIndex(dib, st.labelTextColor);
    const bool signsShown = st.legend.showPositive || st.legend.showNegative;

    m_aLegendFontTexts.clear();
    // The legend stays within the top right tile (quadrant), above the
    // groove to the tiles below it.
    const bool grooves = st.showBorder && !anyQuadrantFlag;
    // The map legend of a volume with a 3D map; what it takes of the buffer
    // (its texts and colour bar) stays clear of the orientation letters.
    std::vector<gy::PixelBox> legendTaken;
    if (volume && st.hasMap3D && st.showColorBar && signsShown && !anyQuadrantFlag) {
        // Its places fill a quadrant of 256 voxels; in a smaller one it
        // reaches into the quadrant below as it always did.
        const int quadrant = std::max(st.dimX, st.dimY) * st.zoom;
        const int bottom = quadrant >= 256 * st.zoom
                               ? gy::LegendTileBottom(quadrant, dib.GetHeight(), st.rows, grooves)
                               : std::numeric_limits<int>::max();
        legendTaken = DrawLegend(dib, gy::VolumeMapLegend(st.legend, st.zoom), legendFont, textIndex, bottom,
                                 m_aLegendFontTexts);
        const gy::MapLegendInput& m = st.legend;
        legendTaken.push_back(gy::VolumeColourBarBox(
            dib.GetWidth(),
            gy::ColourBarHasTwentyEntries(m.mapType, m.lagShowCorrelation, m.showPositive, m.showNegative)));
    }

    // The map legend of a functional project over its slice stack.
    if (st.maps2DSelected > 0 && signsShown && functional && st.showColorBar && st.showAMRFile) {
        const float s = gy::FunctionalLegendScale(st.dimX, st.zoom);
        if (gy::FunctionalLegendFits(s))
            DrawLegend(dib, gy::FunctionalMapLegend(st.legend, s), legendFont, textIndex,
                       gy::LegendTileBottom(st.dimY * st.zoom, dib.GetHeight(), st.rows, grooves),
                       m_aLegendFontTexts);
    }

    gy::TileLayout tiles;
    tiles.columns = st.columns;
    tiles.rows = st.rows;
    tiles.zoom = st.zoom;
    tiles.width = st.dimX;
    tiles.height = st.dimY;
    tiles.firstImage = st.firstImage;
    tiles.slices = st.slices;

    // 1. The rectangles of the open ROI time-course windows.
    if (functional && !st.rois.empty())
        gy::DrawROIFrames(dib, tiles, st.rois, gy::NearestColorIndex(dib, 255, 255, 0));

    const gy::VolumeMarks marks = GvdVolumeMarks(st, EnlargedQuadrantOf(*this));

    if (volume && marks.Side() > 0) {
        // 2. The cursor crosses.
        if (st.showCross)
            gy::DrawCursorCrosses(dib, marks, st.cross, gy::NearestColorIndex(dib, 255, 0, 0));
        // 3. The slice lines of the reslicing mode.
        if (marks.reslicingMode && st.showSliceLines) {
            gy::SliceLineColors colors;
            colors.white = white;
            colors.yellow = gy::NearestColorIndex(dib, 255, 255, 0);
            colors.cyan = gy::NearestColorIndex(dib, 0, 255, 255);
            gy::DrawSliceLines(dib, marks, st.sliceLines, colors);
        }
        // 4. The orientation labels.
        if (st.showRefLabels) {
            const QFontMetrics metrics(legendFont);
            const std::vector<gy::PlacedText> labels = gy::OrientationLabels(
                marks, st.showColorBar, g_bLeftIsLeft != 0,
                [&legendFont](const std::string& t) { return TextWidth(legendFont, t); }, metrics.height());
            DrawPlacedTexts(dib, gy::LabelsClearOf(labels, legendTaken, InkMeasure(legendFont)), legendFont, white,
                            &m_aLegendFontTexts);
        }
    }

    // 6. Tile numbers of functional projects and slice stacks.
    if (functional || st.kind == ".amr") {
        int count = st.imageCount;
        if (functional)
            count = st.showAMRFile ? st.slices : st.volumes * st.slices;
        DrawPlacedTexts(dib,
                        gy::TileNumbers(tiles, count,
                                        [&legendFont](const std::string& t) { return TextWidth(legendFont, t); }),
                        legendFont, white);
    }

    // 7. The document's text labels.
    if (!st.labels.empty() && !anyQuadrantFlag) {
        const int cellW = volume ? marks.Side() : st.dimX;
        const int cellH = volume ? marks.Side() : st.dimY;
        const std::vector<gy::PlacedLabel> placed =
            gy::PlaceTextLabels(st.labels, st.columns, st.rows, st.zoom, cellW, cellH, volume, st.cursorX);
        const std::uint8_t pen = gy::NearestColorIndex(dib, st.labelPenColor);
        const QFont font = LabelFont(st);
        const DIBRect whole{0, 0, dib.GetWidth(), dib.GetHeight()};
        for (const gy::PlacedLabel& label : placed) {
            gy::DrawClippedLine(dib, label.x, label.y, label.endX, label.endY, pen, st.labelPenWidth, whole);
            DrawTextIntoDIB(dib, label.x, label.y, QString::fromStdString(label.text), font, textIndex);
        }
    }

    // 8. The grooves between the tiles (the quadrants of a volume).
    if (st.showBorder && !anyQuadrantFlag)
        gy::DrawTileSeparators(dib, st.rows, st.columns, gy::SeparatorColorsOf(dib));
}

void CGyroluxView::OnDraw(QPainter* pDC)
{
    ++m_nDrawDepth;
    DrawOverBuffer();
    // Without a painter the window is repainted at once (a draw within this one).
    DrawBufferAtUnitZoom(pDC);
    --m_nDrawDepth;
    // After the outermost draw: the volume tools show the document's cursor
    // (unless a change applied from them asked for this draw), then every
    // later draw may show it again.
    CGyroluxDoc* pDoc = GetDocument();
    if (m_nDrawDepth == 0 && pDoc && pDoc->IsVMR()) {
        g_hookRefreshVolumeTools(*pDoc);
        pDoc->m_bRefreshToolsOnDraw = 1;
    }
}
