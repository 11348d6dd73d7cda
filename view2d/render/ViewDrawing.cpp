/*
 * Draws the marks that lie over a finished picture and works out where its texts go. Lines, frames
 * and grooves are set directly into the bitmap as palette indices, while the text functions return
 * positions and leave the drawing to the caller. For the volume view, VolumeMarks supplies the
 * visible quadrants, their areas and the cursor in them; it shares QuadrantOrigin with the slice
 * renderer, so marks and anatomy stay aligned. Crosses, slice lines and orientation letters are
 * built on those answers and ask Shown before placing anything.
 */
#include "view2d/render/ViewDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/DisplayPalette.h"
#include "view2d/render/ObliqueAxes.h"
#include "view2d/render/VMRSliceRenderer.h"

namespace gy {

namespace {

void SetClipped(CDIB& dib, int x, int y, std::uint8_t index, const DIBRect& clip)
{
    // The right and bottom edges are exclusive, so neighbouring areas can share an edge value
    // without drawing on the same pixel.
    if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
        dib.SetPixel(x, y, index);
}

DIBRect WholeImage(const CDIB& dib) { return DIBRect{0, 0, dib.GetWidth(), dib.GetHeight()}; }

// Halves are rounded away from zero, so offsets on either side of a point are treated alike.
int Round(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

std::uint8_t NearestColorIndex(const CDIB& dib, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const BitmapInfo* info = dib.GetBitmapInfo();
    // Without bitmap information there is no colour table to search, and index 0 is returned.
    if (!info)
        return 0;
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 256; ++i) {
        const RGBQuad& c = info->bmiColors[i];
        const long dr = c.rgbRed - r, dg = c.rgbGreen - g, db = c.rgbBlue - b;
        const long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index when several entries are equally close. The
        // starting distance of -1 means that nothing has been found yet, so entry 0 is accepted
        // first.
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return static_cast<std::uint8_t>(best);
}

std::uint8_t NearestColorIndex(const CDIB& dib, std::uint32_t colorRef)
{
    // Red is in the lowest byte and blue in the third. The value 0x00FF8040 gives red 64, green
    // 128 and blue 255.
    return NearestColorIndex(dib, static_cast<std::uint8_t>(colorRef & 0xFF),
                             static_cast<std::uint8_t>((colorRef >> 8) & 0xFF),
                             static_cast<std::uint8_t>((colorRef >> 16) & 0xFF));
}

void DrawClippedLine(CDIB& dib, int x1, int y1, int x2, int y2, std::uint8_t index, int penWidth,
                     const DIBRect& clip)
{
    const int pen = std::max(1, penWidth);
    // An even pen cannot be centred, so its extra pixel goes to the right and below: width 3
    // covers one pixel on each side, width 4 one before and two after.
    const int before = (pen - 1) / 2;  // pen pixels before the line's pixel
    auto stamp = [&](int x, int y) {
        if (pen == 1) {
            SetClipped(dib, x, y, index, clip);
            return;
        }
        for (int dy = 0; dy < pen; ++dy)
            for (int dx = 0; dx < pen; ++dx)
                SetClipped(dib, x - before + dx, y - before + dy, index, clip);
    };
    // Bresenham; the lines drawn here are short, so no early clipping.
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    // dy is kept negative so that a single error term serves both axes and all directions of the
    // line.
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1, y = y1;
    for (;;) {
        stamp(x, y);
        // The end is tested after stamping, so both end points are drawn and a line of zero length
        // still leaves one mark.
        if (x == x2 && y == y2)
            break;
        // Both tests use this one copy of the error. Reading err again after the x step would
        // spoil the decision for y and with it the diagonal steps.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// ---- tiles -------------------------------------------------------------------

bool ROIFrameRect(const TileLayout& layout, const ROIRect& roi, DIBRect* pFrame)
{
    if (layout.columns < 1)
        return false;
    // Slices count from 1 and firstImage is the offset of the first tile. Slice 2 with firstImage
    // 5 gives -4; with 20 slices it wraps to tile 16, which in six columns is column 4 of row 2.
    int t = roi.slice - 1 - layout.firstImage;
    if (t < 0)
        t += layout.slices;
    // The wrap is applied once, so a tile still negative here has no place in the layout. On each
    // failure pFrame is left unchanged.
    if (t < 0)
        return false;
    const int column = t % layout.columns;
    const int row = t / layout.columns;
    if (row >= layout.rows)
        return false;
    const int z = layout.zoom;
    // ROI coordinates count from 1, hence the subtraction before zooming. At zoom 2, x1 = 10 in
    // column 1 of tiles 64 wide gives 2 * (10 + 64 - 1) = 146.
    pFrame->left = z * (roi.x1 + column * layout.width - 1);
    pFrame->top = z * (row * layout.height + roi.y1 - 1);
    pFrame->right = z * (roi.x2 + column * layout.width - 1);
    pFrame->bottom = z * (row * layout.height + roi.y2);
    return true;
}

void DrawROIFrames(CDIB& dib, const TileLayout& layout, const std::vector<ROIRect>& rois, std::uint8_t index)
{
    for (const ROIRect& roi : rois) {
        DIBRect r;
        if (!ROIFrameRect(layout, roi, &r))
            continue;
        dib.FrameRect(r.left, r.top, r.right, r.bottom, index);
        // A second frame one pixel further out doubles the line thickness outwards and leaves the
        // enclosed pixels uncovered.
        dib.FrameRect(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1, index);
    }
}

std::vector<PlacedText> TileNumbers(const TileLayout& layout, int imageCount,
                                    const std::function<int(const std::string&)>& measure)
{
    std::vector<PlacedText> out;
    if (imageCount <= 0)
        return out;
    const int z = layout.zoom;
    for (int row = 0; row < layout.rows; ++row)
        for (int column = 0; column < layout.columns; ++column) {
            const long long n = column + static_cast<long long>(row) * layout.columns;
            if (n >= imageCount)
                return out;  // every later tile is empty too
            // The numbering wraps past the last image: with 20 images and firstImage 18, tile 3
            // gives 21 % 20 = 1 and shows "2". A negative firstImage can leave a negative
            // remainder, which the next step lifts back into range.
            long long image = (n + layout.firstImage) % imageCount;
            if (image < 0)
                image += imageCount;
            std::string text = std::to_string(image + 1);
            const int right = z * layout.width * (column + 1);
            // The width must be taken before the text is moved into the list. Without a measure
            // function it counts as 0 and the fixed position is used.
            const int width = measure ? measure(text) : 0;
            // Short numbers start 25 pixels left of the tile's right edge, so they line up from
            // tile to tile. Wider ones are shifted to end one pixel before the edge: with the edge
            // at 128, a width of 30 starts at 97.
            out.push_back({std::move(text), width > 24 ? right - 1 - width : right - 25, row * z * layout.height + 3});
        }
    return out;
}

// ---- separators --------------------------------------------------------------

SeparatorColors SeparatorColorsOf(const CDIB& dib)
{
    // The indices belong to the palette of this bitmap and must be looked up again if its colour
    // table changes.
    SeparatorColors c;
    c.light = NearestColorIndex(dib, 223, 223, 223);
    c.white = NearestColorIndex(dib, 255, 255, 255);
    c.mid = NearestColorIndex(dib, 192, 192, 192);
    c.dark = NearestColorIndex(dib, 128, 128, 128);
    c.black = NearestColorIndex(dib, 0, 0, 0);
    return c;
}

void DrawTileSeparators(CDIB& dib, int rows, int columns, const SeparatorColors& c)
{
    const int w = dib.GetWidth(), h = dib.GetHeight();
    if (rows < 1 || columns < 1 || w <= 0 || h <= 0)
        return;
    // Offsets -1..4 of one groove and their colours.
    const std::uint8_t groove[6] = {c.light, c.white, c.mid, c.mid, c.dark, c.black};
    // A layout of more tiles than the picture has pixels across has no
    // grooves to show; the positions are counted so that they never wrap.
    if (rows > h || columns > w)
        return;
    std::vector<int> ys, xs;
    // With a height of 256 and four rows the first position is 63, and the groove covers rows 62
    // to 67. Multiplying before dividing spreads the rounding, so the error does not add up over
    // many tiles.
    for (int k = 1; k < rows; ++k)
        ys.push_back(static_cast<int>(static_cast<long long>(k) * h / rows - 1));
    for (int k = 1; k < columns; ++k)
        xs.push_back(static_cast<int>(static_cast<long long>(k) * w / columns - 1));
    for (int y : ys)
        for (int i = 0; i < 6; ++i)
            dib.FillRect(0, y - 1 + i, w, y + i, groove[i]);
    // The vertical grooves come second and cut through the horizontal ones; the crossings below
    // repair this and so have to be drawn last.
    for (int x : xs)
        for (int i = 0; i < 6; ++i)
            dib.FillRect(x - 1 + i, 0, x + i, h, groove[i]);
    // At each crossing the horizontal groove's bevel runs through the vertical
    // one: its light, white, mid and dark rows set again over the crossing.
    for (int y : ys)
        for (int x : xs)
            for (int i = 0; i < 5; ++i)
                dib.FillRect(x - 1, y - 1 + i, x + 5, y + i, groove[i]);
}

// ---- volume marks ---------------------------------------------------------------

bool VolumeMarks::Shown(int quadrant) const
{
    // The fourth quadrant carries marks only while reslicing, even when it is the enlarged one.
    if (quadrant == 4 && !reslicingMode)
        return false;
    return enlargedQuadrant == 0 || enlargedQuadrant == quadrant;
}

DIBRect VolumeMarks::Area(int quadrant) const
{
    const int a = Scale();
    const int side = a * Side();
    // An enlarged quadrant fills the picture from the corner, whichever number is asked for.
    // Callers therefore check Shown first, or marks of hidden quadrants would land on the visible
    // one.
    if (enlargedQuadrant)
        return DIBRect{0, 0, side, side};
    int ox = 0, oy = 0;
    QuadrantOrigin(quadrant, Side(), tarvixArrangement, &ox, &oy);
    return DIBRect{a * ox, a * oy, a * ox + side, a * oy + side};
}

void VolumeMarks::LocalCursor(int quadrant, double* u, double* v) const
{
    // Adding a half and truncating rounds to the nearest voxel for coordinates that are not
    // negative: 100.6 becomes 101.
    const int x = static_cast<int>(cursorX + 0.5f);
    const int y = static_cast<int>(cursorY + 0.5f);
    const int z = static_cast<int>(cursorZ + 0.5f);
    const int c = ZOffset();
    // These positions must match PlaneMap::Local in the slice renderer, or the cross leaves the
    // voxel it marks. With Side() 256, ZOffset() 28 and z = 100, quadrant 3 gives row 127 when the
    // arrangement is off.
    switch (quadrant) {
    case 1:
        *u = x;
        *v = y;
        break;
    case 2:
        *u = z + c;
        *v = y;
        break;
    case 3:
        if (tarvixArrangement) {
            *u = z + c;
            *v = x;
        } else {
            *u = x;
            // The row the renderer draws z in (z upward).
            *v = Side() - 1 - c - z;
        }
        break;
    default:
        *u = Side() / 2.0;
        *v = Side() / 2.0;
        break;
    }
}

void VolumeMarks::CrossCentre(int quadrant, int* x, int* y) const
{
    const DIBRect area = Area(quadrant);
    double u = 0, v = 0;
    LocalCursor(quadrant, &u, &v);
    // The fourth quadrant has no cursor voxel of its own, so its cross sits in the middle of the
    // area. Leaving here also means that the casts below see whole numbers and lose nothing.
    if (quadrant == 4) {
        *x = area.left + area.Width() / 2;
        *y = area.top + area.Height() / 2;
        return;
    }
    const int a = Scale();
    *x = area.left + a * static_cast<int>(u);
    *y = area.top + a * static_cast<int>(v);
}

void DrawCursorCrosses(CDIB& dib, const VolumeMarks& marks, const CrossStyle& style, std::uint8_t index)
{
    const int a = marks.Scale();
    const int width = a * style.thickness;
    const DIBRect image = WholeImage(dib);
    for (int q = 1; q <= 4; ++q) {
        if (!marks.Shown(q))
            continue;
        const DIBRect area = marks.Area(q);
        int cx = 0, cy = 0;
        marks.CrossCentre(q, &cx, &cy);
        // The arms are cut at the quadrant's edge so that they do not run into the next one. The
        // upper limit is right - 1 because the area's right edge is exclusive.
        auto clampX = [&](int v) { return std::clamp(v, area.left, area.right - 1); };
        auto clampY = [&](int v) { return std::clamp(v, area.top, area.bottom - 1); };
        const int g = a * style.gap, l = a * style.length;
        // Each arm runs from the gap outwards and leaves the voxels around the cursor visible. At
        // scale 2 with gap 4 and length 12, a centre at 200 gives a left arm from 192 to 176.
        DrawClippedLine(dib, clampX(cx - g), cy, clampX(cx - l), cy, index, width, image);
        DrawClippedLine(dib, clampX(cx + g), cy, clampX(cx + l), cy, index, width, image);
        DrawClippedLine(dib, cx, clampY(cy - g), cx, clampY(cy - l), index, width, image);
        DrawClippedLine(dib, cx, clampY(cy + g), cx, clampY(cy + l), index, width, image);
        // The centre dot has an odd side so that it is symmetric about the cursor: widths 2 and 3
        // both give 3 pixels.
        dib.FillRect(cx - width / 2, cy - width / 2, cx + width / 2 + 1, cy + width / 2 + 1, index);
    }
}

void DrawSliceLines(CDIB& dib, const VolumeMarks& marks, const SliceLineStyle& style, const SliceLineColors& colors)
{
    const int a = marks.Scale();
    const int pen = std::max(1, a * style.lineThickness);
    // A segment through the point (u, v) of a quadrant's voxel frame, along
    // the direction (du, dv) (of any length but 0).
    auto segment = [&](int q, double u, double v, double du, double dv, double length, std::uint8_t index, int width) {
        const DIBRect area = marks.Area(q);
        const double norm = std::hypot(du, dv);
        // The direction is scaled to unit length and half the length goes to each side of the
        // point. Direction (3, 4) with length 200 reaches 60 across and 80 down either way.
        const double dx = du / norm * length / 2.0, dy = dv / norm * length / 2.0;
        DrawClippedLine(dib, area.left + Round(a * (u - dx)), area.top + Round(a * (v - dy)),
                        area.left + Round(a * (u + dx)), area.top + Round(a * (v + dy)), index, width, area);
    };
    // The plane the fourth quadrant shows (and the slab's other slices):
    // the marks follow its normal and axes, so that they agree with it.
    const ObliqueAxes plane =
        MakeObliqueAxes(ObliqueAngles{style.angleTraCor, style.angleTraSag, style.angleSagCor, style.fovX, style.fovY,
                                      style.fovZ},
                        marks.dimX, style.signConvention);
    const C3dVector& n = plane.normal;
    constexpr double kFlat = 1e-6;  // a trace this short: the plane lies in the view's plane
    // Quadrant 1 (first axis across, second down): slice k lies where
    // n.x·du + n.y·dv equals its offset along the normal.
    const double nn = double(n.x) * n.x + double(n.y) * n.y;
    if (marks.Shown(1) && style.slices > 0 && nn > kFlat) {
        double u = 0, v = 0;
        marks.LocalCursor(1, &u, &v);
        const double step = style.thickness + style.gap;
        const int count = style.slices;
        auto sliceAt = [&](int k, std::uint8_t index, int width) {
            // Offsets are centred on the cursor: four slices with a step of 6 lie at -9, -3, 3 and
            // 9 along the normal.
            const double o = (k + 0.5) * step - count * step / 2.0;
            // Moving by o * n / nn is the shortest shift that satisfies the slice equation. Lines
            // therefore spread apart as the slab tilts out of the view, and the direction (-n.y,
            // n.x) runs along the slice.
            segment(1, u + o * n.x / nn, v + o * n.y / nn, -n.y, n.x, style.fovX, index, width);
        };
        for (int k = 0; k < count; ++k)
            sliceAt(k, colors.white, pen);
        // shownSlice counts from 1. The current slice is drawn again after the others so that its
        // yellow line lies on top, and it is skipped when there is just one slice to tell apart.
        const int current = style.shownSlice - 1;
        if (count > 1 && current >= 0 && current < count)
            sliceAt(current, colors.yellow, std::max(2, pen));
    }
    // Quadrants 2 and 3: the trace of the plane through the cursor (in
    // white) and its perpendicular; where the plane lies in the view's own
    // plane, its row axis instead.
    auto trace = [&](int q, double tu, double tv, double au, double av, float fov) {
        if (!marks.Shown(q))
            return;
        // A trace this short has no usable direction, so the row axis takes over. If that is too
        // short as well nothing is drawn, which keeps segment from dividing by a zero length.
        if (tu * tu + tv * tv <= kFlat) {
            tu = au;
            tv = av;
        }
        if (tu * tu + tv * tv <= kFlat)
            return;
        double u = 0, v = 0;
        marks.LocalCursor(q, &u, &v);
        segment(q, u, v, tu, tv, fov, colors.white, pen);
        segment(q, u, v, -tv, tu, fov, colors.cyan, pen);
    };
    // In the calls below each pair is given as across, then down, in the view's own axes. Where z
    // points upwards its component changes sign, which is why the last call passes -r.z.
    const C3dVector& r = plane.rows;
    // Coronal (third axis across, second down): n.y·dy + n.z·dz = 0.
    trace(2, n.y, -n.z, r.z, r.y, style.fovY);
    // Transversal: n.x·dx + n.z·dz = 0; the third axis runs upwards, or
    // across with the first down (Tarvix arrangement).
    if (marks.tarvixArrangement)
        trace(3, -n.x, n.z, r.z, r.x, style.fovZ);
    else
        trace(3, n.z, n.x, r.x, -r.z, style.fovZ);
}

std::vector<PlacedText> OrientationLabels(const VolumeMarks& marks, bool showColorBar, bool leftIsLeft,
                                          const std::function<int(const std::string&)>& measure, int textHeight)
{
    std::vector<PlacedText> out;
    const int a = marks.Scale();
    const int margin = 15 * a;
    const std::string left = leftIsLeft ? "L" : "R";   // the letter of the side shown on the left
    const std::string right = leftIsLeft ? "R" : "L";
    auto atTop = [&](const DIBRect& r, const std::string& t) {
        // The measure function is called without a test here, so unlike in TileNumbers it has to
        // be set.
        out.push_back({t, r.left + (r.Width() - measure(t)) / 2, r.top + 3});
    };
    auto atLeft = [&](const DIBRect& r, const std::string& t) {
        out.push_back({t, r.left + margin, r.top + (r.Height() - textHeight) / 2});
    };
    auto atRight = [&](const DIBRect& r, const std::string& t) {
        out.push_back({t, r.right - margin - measure(t), r.top + (r.Height() - textHeight) / 2});
    };
    if (marks.Shown(1)) {
        const DIBRect r = marks.Area(1);
        atTop(r, "SAG");
        atLeft(r, "A");
        atRight(r, "P");
    }
    if (marks.Shown(2)) {
        const DIBRect r = marks.Area(2);
        atTop(r, "COR");
        atLeft(r, left);
        // The colour bar stands at the right edge of this quadrant, so the letter on that side
        // gives way to it.
        if (!showColorBar)
            atRight(r, right);
    }
    if (marks.Shown(3)) {
        const DIBRect r = marks.Area(3);
        if (marks.tarvixArrangement) {
            atTop(r, "TRA");
            atLeft(r, left);
            atRight(r, right);
        } else {
            // With the arrangement off the z axis is vertical, so the side letters take the top
            // and bottom and the plane's name moves to the left.
            atLeft(r, "TRA");
            // The third axis runs from right to left: its high end is at the top.
            out.push_back({right, r.left + (r.Width() - measure(right)) / 2, r.top + margin});
            out.push_back({left, r.left + (r.Width() - measure(left)) / 2, r.bottom - margin - textHeight});
        }
    }
    return out;
}

std::vector<PlacedText> LabelsClearOf(const std::vector<PlacedText>& labels, const std::vector<PixelBox>& taken,
                                      const TextInkMeasure& measure)
{
    std::vector<PlacedText> out;
    for (const PlacedText& label : labels) {
        // The test uses the box of the text's ink at the label's position. Without a measure
        // function a default TextInk stands in for it.
        const PixelBox box = InkBoxAt(label.x, label.y, measure ? measure(label.text) : TextInk{});
        // Labels are compared with the taken boxes but not with one another, so two labels that
        // overlap can both stay. An empty list of boxes keeps every label, in the original order.
        const bool clear =
            std::none_of(taken.begin(), taken.end(), [&box](const PixelBox& t) { return box.Meets(t); });
        if (clear)
            out.push_back(label);
    }
    return out;
}

std::vector<PlacedLabel> PlaceTextLabels(const std::vector<TextLabel>& labels, int columns, int rows, int zoom,
                                         int cellWidth, int cellHeight, bool volume, float cursorX)
{
    std::vector<PlacedLabel> out;
    // The column count is a divisor below, so an unusable layout returns an empty list.
    if (columns < 1)
        return out;
    for (const TextLabel& label : labels) {
        // The number of tiles is computed in long long so that a large grid cannot overflow;
        // labels on tiles outside the grid are dropped.
        if (label.tile < 0 || label.tile >= static_cast<long long>(columns) * rows)
            continue;
        const int column = label.tile % columns, row = label.tile / columns;
        // A volume label on the depth tile belongs to a position along x and is shown only within
        // 2 of the cursor. At position 100 it appears for a cursor at 102 and vanishes at 102.5.
        if (volume && label.tile == kVolumeLabelDepthTile &&
            std::fabs(cursorX - static_cast<float>(label.position)) > 2.0f)
            continue;
        const int ox = column * cellWidth, oy = row * cellHeight;
        // The tile offset is added before zooming, so label coordinates are in unzoomed pixels. At
        // zoom 2, x = 10 in column 1 of cells 128 wide becomes 276.
        out.push_back({label.text, zoom * (ox + label.x), zoom * (oy + label.y), zoom * (ox + label.endX),
                       zoom * (oy + label.endY)});
    }
    return out;
}

}  // namespace gy
