#pragma once
// The texts of the statistical map legend of the 2D view and where they go.
//
// Qt-free: the legend is worked out here as a list of texts, each with a rule
// for its x position (measured from the buffer's right edge R and, for
// right-aligned texts, the text's own width) and its y position. The view
// measures each text in the legend font and stamps it into its buffer.
//
// A volume legend scales its positions with the layout zoom z (224 z, 28 z,
// ...); the legend of a functional project over its slice stack scales them
// with s = width x zoom / 128 as (k / 2) x s. The constant pixel offsets stay.

#include <functional>
#include <string>
#include <vector>

namespace gy {

// What the legend reads of the map record and the overlay state.
struct MapLegendInput {
    int mapType = 1;  // 1 t (F with both df), 2 r, 3 lag, 4 F
    int df1 = 0;
    int df2 = 0;
    float thresholdMin = 0.4f;
    float thresholdMax = 0.8f;
    int lagRangeMin = 0;
    int lagRangeMax = 0;
    bool lagShowCorrelation = false;  // lag maps coloured by their correlation values
    bool showPositive = true;
    bool showNegative = true;
    // ICA maps: their z values are the map values times the scale.
    bool icaMap = false;
    float icaZScale = 1.0f;
    // Number of comparisons for the corrected probability (0: none).
    int comparisons = 0;
    // GLM-derived t maps: the alternative degrees of freedom (shown minus 1).
    bool useAlternativeDF = false;
    int alternativeDF = 0;
    // A Kolmogorov-Smirnov map (type 1 holding D, no degrees of freedom):
    // named "D", never "t".
    bool kolmogorovSmirnov = false;
};

// One legend text. Its box's top-left corner is at
//   x = R - xFromRight - (subtractWidth ? text width : 0),  y = y.
struct LegendText {
    std::string text;
    int xFromRight = 0;
    bool subtractWidth = false;
    int y = 0;

    int X(int bufferWidth, int textWidth) const
    {
        return bufferWidth - xFromRight - (subtractWidth ? textWidth : 0);
    }
};

// A text as the view measures it in its font: its advance (the width that
// right alignment subtracts) and the box of its ink relative to the top-left
// corner it is drawn at.
struct TextInk {
    int advance = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
using TextInkMeasure = std::function<TextInk(const std::string&)>;

// A box of buffer pixels, right and bottom exclusive.
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool Empty() const { return right <= left || bottom <= top; }
    bool Meets(const PixelBox& o) const
    {
        return !Empty() && !o.Empty() && left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
};

// The ink of a text drawn with its top-left corner at (x, y).
PixelBox InkBoxAt(int x, int y, const TextInk& ink);
// The ink of a legend text where it is drawn in a buffer of the width.
PixelBox LegendInkBox(const LegendText& t, int bufferWidth, const TextInk& ink);

// Places the legend's texts by their measured size: in the order of their y
// (the first of equal ones first), a text whose ink meets the ink of a text
// placed before it moves down until it stands one pixel below it. Texts that
// meet no other keep the places above; the list keeps its order. Answers
// the texts' measures in that order (none without a measure).
std::vector<TextInk> SeparateLegendTexts(std::vector<LegendText>& texts, int bufferWidth, const TextInkMeasure& measure);

// Keeps the placed texts' ink above the row `bottom` (the first row they may
// not use): from the lowest ink up, a text whose ink reaches that row, or a
// text below it that was moved up, moves up until its ink ends one pixel
// above. Texts whose ink ends above keep their places; the list keeps its
// order. inks are the texts' measures (SeparateLegendTexts).
void KeepLegendTextsAbove(std::vector<LegendText>& texts, const std::vector<TextInk>& inks, int bufferWidth,
                          int bottom);

// The first row below the tile that holds the legend (the top row of tiles):
// the first groove between the rows of tiles when they are drawn, else the
// tile's bottom edge (within the buffer).
int LegendTileBottom(int tileHeight, int bufferHeight, int rows, bool grooves);

// Whether a map's colour bar shows 20 entries (a lag map coloured by its
// lags, or both signs) instead of the 10 of one sign.
bool ColourBarHasTwentyEntries(int mapType, bool lagShowCorrelation, bool showPositive, bool showNegative);

// The rows and columns of the volume legend's colour bar in a buffer of the
// width (10 blocks of 14 rows every 20, or 20 of 6 every 10, from row 30,
// columns R - 24 .. R - 9).
PixelBox VolumeColourBarBox(int bufferWidth, bool twentyEntries);

// How the legend's positions scale.
struct LegendScale {
    bool functional = false;  // (k / 2) x s instead of k x zoom
    int zoom = 1;
    float s = 1.0f;

    // The position term proportional to the zoom for the constant k.
    int operator()(int k) const;
};

// The smallest p that is shown as it is: the single-precision p of the
// legend and the readout holds no digits below it.
constexpr float kSmallestShownProbability = 1e-38f;
// "p < %8.6f" for p above 0.000001, else "p < %6.4e" ("p < 1.0000e-38" for
// any p below kSmallestShownProbability, 0 included); "p = n/a" when p is not
// a number.
std::string FormatMapProbability(float p);
// "p (cor.) < %4.3f" with min(comparisons x p, 1); "p (cor.) = n/a" when p is not a number.
std::string FormatCorrectedProbability(float p, int comparisons);
// The name of the statistic with its degrees of freedom ("t(25)", "r", "F(2,30)", ...);
// empty for a lag map (its texts are the lag range and "r >"/"R >").
std::string MapStatisticName(const MapLegendInput& in);

// The legend of a volume with a 3D map (with the ICA texts and the corrected probability).
std::vector<LegendText> VolumeMapLegend(const MapLegendInput& in, int zoom);
// The legend of a functional project over its slice stack at scale s (no ICA texts,
// no corrected probability).
std::vector<LegendText> FunctionalMapLegend(const MapLegendInput& in, float s);
// The common worker of both.
std::vector<LegendText> MapLegendTexts(const MapLegendInput& in, const LegendScale& scale, bool volume);

// The scale s of a functional project's legend: width x zoom / 128.
float FunctionalLegendScale(int dimX, int zoom);
// Whether a functional project's legend is drawn at that scale: s + 0.5, truncated, above 1.
bool FunctionalLegendFits(float s);

}  // namespace gy
