#pragma once
// What the 2D view draws over its rendered buffer, Qt-free: the frames of the
// ROI time-course rectangles, the cursor cross and the slice lines of a
// volume, the places of the orientation letters, tile numbers and text
// labels, and the bevelled separators between the layout's tiles. Lines and
// frames go straight into the 8-bit pixels; texts are placed here and
// stamped by the view in its font.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/DIB.h"
#include "view2d/render/MapLegend.h"

namespace gy {

// The palette index whose colour-table entry is nearest to (r, g, b) (squared
// distance; the first of equals), as drawing a colour into an 8-bit bitmap
// gives it.
std::uint8_t NearestColorIndex(const CDIB& dib, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// The same for a colour value 0x00BBGGRR.
std::uint8_t NearestColorIndex(const CDIB& dib, std::uint32_t colorRef);

// A line with a square pen of the given width centred on it, both ends
// included, only the pixels inside the clip rectangle [left, right) x [top, bottom).
void DrawClippedLine(CDIB& dib, int x1, int y1, int x2, int y2, std::uint8_t index, int penWidth,
                     const DIBRect& clip);

// ---- tiles of functional projects and slice stacks ---------------------------
struct TileLayout {
    int columns = 1;
    int rows = 1;
    int zoom = 1;
    int width = 0;       // image columns (tile width / zoom)
    int height = 0;      // image rows
    int firstImage = 0;  // index of the image in the first tile
    int slices = 0;      // number of slices of the project
};

// A rectangle of an ROI time-course window: slice from 1, image corners.
struct ROIRect {
    int slice = 1;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The inner frame of an ROI rectangle in buffer pixels; false when its tile
// lies below the layout's last row (the rectangle is not shown).
bool ROIFrameRect(const TileLayout& layout, const ROIRect& roi, DIBRect* pFrame);
// Frames every shown rectangle twice (the frame, then one pixel larger on every side).
void DrawROIFrames(CDIB& dib, const TileLayout& layout, const std::vector<ROIRect>& rois, std::uint8_t index);

struct PlacedText {
    std::string text;
    int x = 0;
    int y = 0;
};

// Each tile's image number (from 1) at (zoom x width x (column + 1) - 25,
// row x zoom x height + 3), images counted from the first shown one and
// cycling over imageCount; tiles from imageCount on carry none. A number
// wider than those 25 pixels less one (measure gives a text's width in the
// font it is drawn in) ends one pixel inside its tile's right edge instead of
// running into the next tile.
std::vector<PlacedText> TileNumbers(const TileLayout& layout, int imageCount,
                                    const std::function<int(const std::string&)>& measure = nullptr);

// ---- tile separators -------------------------------------------------------
// The grooves between layout rows and columns: at y = k x height / rows - 1
// the lines y - 1 (223 grey), y (white), y + 1 and y + 2 (192), y + 3 (128),
// y + 4 (black), likewise at the inner column boundaries, and the horizontal
// bevel drawn again through each crossing.
struct SeparatorColors {
    std::uint8_t light = 0;   // (223, 223, 223)
    std::uint8_t white = 0;   // white
    std::uint8_t mid = 0;     // (192, 192, 192)
    std::uint8_t dark = 0;    // (128, 128, 128)
    std::uint8_t black = 0;
};
SeparatorColors SeparatorColorsOf(const CDIB& dib);
void DrawTileSeparators(CDIB& dib, int rows, int columns, const SeparatorColors& colors);

// ---- the 2 x 2 volume layout -----------------------------------------------
struct VolumeMarks {
    int dimX = 0, dimY = 0, dimZ = 0;
    int zoom = 1;
    bool tarvixArrangement = false;  // plane 3 bottom-right, fourth quadrant bottom-left
    int enlargedQuadrant = 0;        // 1..4 while one quadrant fills the buffer, else 0
    bool reslicingMode = false;      // the fourth quadrant shows the reslicing
    float cursorX = 0, cursorY = 0, cursorZ = 0;

    int Side() const { return dimX > dimY ? dimX : dimY; }
    int ZOffset() const { return dimZ < Side() ? (Side() - dimZ) / 2 : 0; }
    // a: the zoom, doubled while a quadrant is enlarged.
    int Scale() const { return enlargedQuadrant ? 2 * zoom : zoom; }
    // Whether the quadrant is on screen.
    bool Shown(int quadrant) const;
    // The quadrant's image area in buffer pixels.
    DIBRect Area(int quadrant) const;
    // The cursor's point in the quadrant's own voxel frame (before scaling).
    void LocalCursor(int quadrant, double* u, double* v) const;
    // The cross centre of a quadrant in buffer pixels.
    void CrossCentre(int quadrant, int* x, int* y) const;
};

struct CrossStyle {
    int gap = 10;
    int length = 256;
    int thickness = 1;
};
// The red cursor cross of every shown quadrant (the fourth only in the reslicing mode).
void DrawCursorCrosses(CDIB& dib, const VolumeMarks& marks, const CrossStyle& style, std::uint8_t index);

// The slices of the functional slab in quadrant 1 and the traces of the
// reslicing plane in quadrants 2 and 3 (reslicing mode), where the plane of
// the fourth quadrant lies (view2d/render/ObliqueAxes.h): slice 1 is the
// slice the plane shows with "Show slice" 1.
struct SliceLineStyle {
    int slices = 1;
    float thickness = 3.0f;  // voxels
    float gap = 0.0f;
    int shownSlice = 1;      // 1-based
    float angleTraCor = 0, angleTraSag = 0, angleSagCor = 0;  // degrees
    float fovX = 256, fovY = 256, fovZ = 256;
    bool signConvention = false;  // the volume's sign convention flag
    int lineThickness = 1;
};
struct SliceLineColors {
    std::uint8_t white = 0;
    std::uint8_t yellow = 0;
    std::uint8_t cyan = 0;
};
void DrawSliceLines(CDIB& dib, const VolumeMarks& marks, const SliceLineStyle& style, const SliceLineColors& colors);

// The orientation titles and letters of the shown quadrants. measure gives a
// text's width; textHeight is the height of the font's box.
std::vector<PlacedText> OrientationLabels(const VolumeMarks& marks, bool showColorBar, bool leftIsLeft,
                                          const std::function<int(const std::string&)>& measure, int textHeight);

// The labels whose ink meets none of the taken boxes (the map legend's texts
// and colour bar): a label in the legend's place is left out, as the right
// letter of quadrant 2 is while the colour bar shows.
std::vector<PlacedText> LabelsClearOf(const std::vector<PlacedText>& labels, const std::vector<PixelBox>& taken,
                                      const TextInkMeasure& measure);

// ---- text labels -------------------------------------------------------------
// The plane of a volume whose labels keep a depth: the top-right tile, which
// shows the plane at the cursor's first coordinate (quadrant 2). A label
// placed there records that coordinate and is shown, and its text picked,
// only while the cursor lies within 2 of it; on the other planes the cursor's
// first coordinate runs within the plane, so their labels keep no depth.
inline constexpr int kVolumeLabelDepthTile = 1;

struct TextLabel {
    int tile = 0;            // layout tile
    int x = 0, y = 0;        // the text point (image pixels of its tile)
    int position = 0;        // a volume label's plane along the first axis
    int endX = 0, endY = 0;  // the other end of its line
    std::string text;
};
struct PlacedLabel {
    std::string text;
    int x = 0, y = 0;        // the text point in buffer pixels
    int endX = 0, endY = 0;  // the line's other end
};
// Where the labels go. Functional projects and slice stacks: cell = image
// width x height; volumes: square cells of the quadrant side, and a label in the
// depth tile (kVolumeLabelDepthTile) only while the cursor's first coordinate
// is within 2 of its position. Labels of tiles not shown are skipped.
std::vector<PlacedLabel> PlaceTextLabels(const std::vector<TextLabel>& labels, int columns, int rows, int zoom,
                                         int cellWidth, int cellHeight, bool volume, float cursorX);

}  // namespace gy
