#include "view2d/render/MapLegend.h"

#include <algorithm>
#include <cmath>

#include "math/Statistics.h"
#include "platform/FormatText.h"

namespace gy {

namespace {

// Right-aligned: 7 pixels from the right edge.
LegendText RightAligned(std::string text, int y) { return {std::move(text), 7, true, y}; }
// Left of the colour bar: the text ends at R - offset.
LegendText EndingAt(std::string text, int offset, int y) { return {std::move(text), offset, true, y}; }
// At a fixed distance from the right edge.
LegendText At(std::string text, int offset, int y) { return {std::move(text), offset, false, y}; }

// The degrees of freedom of a t map as shown and used for its p.
int TDegreesOfFreedom(const MapLegendInput& in)
{
    return in.useAlternativeDF ? in.alternativeDF - 1 : in.df1;
}

bool IsFMap(const MapLegendInput& in)
{
    return in.mapType == 4 || (in.mapType == 1 && in.df1 >= 1 && in.df2 >= 1);
}

void AddProbability(std::vector<LegendText>& out, float p, const MapLegendInput& in, const LegendScale& u,
                    bool volume)
{
    out.push_back(RightAligned(FormatMapProbability(p), u(224) + 16));
    if (volume && in.comparisons > 0)
        out.push_back(RightAligned(FormatCorrectedProbability(p, in.comparisons), u(12)));
}

void AddIcaTexts(std::vector<LegendText>& out, const MapLegendInput& in, const LegendScale& u)
{
    if (in.mapType == 3) {
        out.push_back(At("<->", u(16) + 8, u(224)));
        const float z = in.thresholdMin * in.icaZScale;
        out.push_back(At(GyFormatText(z >= 10.0f ? "z_ica > %4.1f" : "z_ica > %4.2f", z), u(24) + 42, u(224) + 12));
        out.push_back(At("<+>", u(16) + 9, u(30) - 12));
    } else {
        out.push_back(At("z_ica", u(24) + 7, u(224) + 3));
    }
}

void AddTypeTexts(std::vector<LegendText>& out, const MapLegendInput& in, const LegendScale& u, bool volume)
{
    if (in.mapType == 1 && in.df2 == 0) {
        out.push_back(RightAligned(MapStatisticName(in), u(224) + 3));
        if (in.df1 > 0)
            AddProbability(out, PValueFromT(in.thresholdMin, static_cast<float>(TDegreesOfFreedom(in))), in, u,
                           volume);
    }
    if (in.mapType == 2) {
        out.push_back(RightAligned(MapStatisticName(in), u(224) + 3));
        if (in.df1 > 0)
            out.push_back(RightAligned(FormatMapProbability(PValueFromR(in.thresholdMin, in.df1)), u(224) + 16));
    }
    if (in.mapType == 3 && in.df2 < 1) {
        if (!in.lagShowCorrelation) {
            out.push_back(EndingAt(GyFormatText("lag = %2i", in.lagRangeMin), u(28), u(224) - 11));
            out.push_back(EndingAt(GyFormatText("%2i", in.lagRangeMax), u(28), u(30) - 3));
        }
        out.push_back(RightAligned(GyFormatText("r > %4.2f", static_cast<double>(in.thresholdMin)), u(224) + 12));
    } else if (in.mapType == 3) {
        if (!in.lagShowCorrelation) {
            out.push_back(At("<+>", u(16) + 9, u(30) - 12));
            out.push_back(At("<->", u(16) + 8, u(224)));
        }
        out.push_back(RightAligned(GyFormatText("R > %4.2f", static_cast<double>(in.thresholdMin)), u(224) + 12));
    }
    if (IsFMap(in)) {
        out.push_back(RightAligned(MapStatisticName(in), u(224) + 3));
        if (in.df1 >= 1 && in.df2 >= 1)
            AddProbability(out,
                           PValueFromF(in.thresholdMin, static_cast<float>(in.df1), static_cast<float>(in.df2)),
                           in, u, volume);
    }
}

void AddValueLabels(std::vector<LegendText>& out, const MapLegendInput& in, const LegendScale& u)
{
    const bool labelled = in.mapType == 1 || in.mapType == 2 || in.mapType == 4 ||
                          (in.mapType == 3 && in.lagShowCorrelation);
    if (!labelled)
        return;
    // A threshold of 0 shows its negative as 0.00, not -0.00.
    auto value = [](float v) { return GyFormatDisplay("%4.2f", static_cast<double>(v)); };
    const int x = u(28);
    if (in.showPositive && in.showNegative) {
        out.push_back(EndingAt(value(in.thresholdMin), x, u(224) - 11));
        out.push_back(EndingAt(value(in.thresholdMax), x, u(130)));
        out.push_back(EndingAt(value(-in.thresholdMin), x, u(114)));
        out.push_back(EndingAt(value(-in.thresholdMax), x, u(30) - 3));
    } else if (in.showPositive) {
        out.push_back(EndingAt(value(in.thresholdMin), x, u(224) - 11));
        out.push_back(EndingAt(value(in.thresholdMax), x, u(30) - 3));
    } else if (in.showNegative) {
        out.push_back(EndingAt(value(-in.thresholdMin), x, u(224) - 11));
        out.push_back(EndingAt(value(-in.thresholdMax), x, u(30) - 3));
    }
}

}  // namespace

int LegendScale::operator()(int k) const
{
    if (functional)
        return static_cast<int>(static_cast<float>(k) / 2.0f * s);
    return k * zoom;
}

std::string FormatMapProbability(float p)
{
    if (std::isnan(p))
        return "p = n/a";
    if (p > 0.000001f)
        return GyFormatText("p < %8.6f", static_cast<double>(p));
    // A p below the smallest normal single-precision number has lost its
    // digits (or is 0): the bound is what is known.
    if (p < kSmallestShownProbability)
        return GyFormatText("p < %6.4e", static_cast<double>(kSmallestShownProbability));
    return GyFormatText("p < %6.4e", static_cast<double>(p));
}

std::string FormatCorrectedProbability(float p, int comparisons)
{
    if (std::isnan(p))
        return "p (cor.) = n/a";
    const double corrected = std::min(static_cast<double>(comparisons) * static_cast<double>(p), 1.0);
    return GyFormatText("p (cor.) < %4.3f", corrected);
}

std::string MapStatisticName(const MapLegendInput& in)
{
    if (IsFMap(in)) {
        if (in.df1 < 1 || in.df2 < 1)
            return "F";
        return GyFormatText("F(%i,%i)", in.df1, in.df2);
    }
    if (in.mapType == 1 && in.kolmogorovSmirnov && in.df1 < 1)
        return "D";
    if (in.mapType == 1)
        return in.df1 < 1 ? std::string("t") : GyFormatText("t(%i)", TDegreesOfFreedom(in));
    if (in.mapType == 2)
        return in.df1 < 1 ? std::string("r") : GyFormatText("r(%i)", in.df1);
    return {};
}

std::vector<LegendText> MapLegendTexts(const MapLegendInput& in, const LegendScale& scale, bool volume)
{
    std::vector<LegendText> out;
    if (volume && in.icaMap)
        AddIcaTexts(out, in, scale);
    else
        AddTypeTexts(out, in, scale, volume);
    AddValueLabels(out, in, scale);
    return out;
}

std::vector<LegendText> VolumeMapLegend(const MapLegendInput& in, int zoom)
{
    LegendScale scale;
    scale.zoom = zoom;
    return MapLegendTexts(in, scale, true);
}

std::vector<LegendText> FunctionalMapLegend(const MapLegendInput& in, float s)
{
    LegendScale scale;
    scale.functional = true;
    scale.s = s;
    return MapLegendTexts(in, scale, false);
}

PixelBox InkBoxAt(int x, int y, const TextInk& ink)
{
    return {x + ink.left, y + ink.top, x + ink.left + ink.width, y + ink.top + ink.height};
}

PixelBox LegendInkBox(const LegendText& t, int bufferWidth, const TextInk& ink)
{
    return InkBoxAt(t.X(bufferWidth, ink.advance), t.y, ink);
}

std::vector<TextInk> SeparateLegendTexts(std::vector<LegendText>& texts, int bufferWidth, const TextInkMeasure& measure)
{
    if (!measure)
        return {};
    std::vector<std::size_t> order(texts.size());
    std::vector<TextInk> inks(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        order[i] = i;
        inks[i] = measure(texts[i].text);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return texts[a].y < texts[b].y; });
    std::vector<std::size_t> placed;
    for (const std::size_t i : order) {
        // Each move goes below a text above it, so the loop ends after at
        // most as many moves as texts are placed.
        for (std::size_t moves = 0; moves <= placed.size(); ++moves) {
            const PixelBox box = LegendInkBox(texts[i], bufferWidth, inks[i]);
            const std::size_t* hit = nullptr;
            for (const std::size_t& j : placed)
                if (box.Meets(LegendInkBox(texts[j], bufferWidth, inks[j])) && (!hit || texts[j].y > texts[*hit].y))
                    hit = &j;
            if (!hit)
                break;
            const PixelBox above = LegendInkBox(texts[*hit], bufferWidth, inks[*hit]);
            texts[i].y = above.bottom + 1 - inks[i].top;
        }
        placed.push_back(i);
    }
    return inks;
}

void KeepLegendTextsAbove(std::vector<LegendText>& texts, const std::vector<TextInk>& inks, int bufferWidth,
                          int bottom)
{
    if (inks.size() != texts.size())
        return;
    auto box = [&](std::size_t i) { return LegendInkBox(texts[i], bufferWidth, inks[i]); };
    std::vector<std::size_t> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return box(a).top > box(b).top; });
    std::vector<std::size_t> done;
    for (const std::size_t i : order) {
        const PixelBox b = box(i);
        if (b.Empty())
            continue;
        int limit = bottom;
        // A text below that overlaps it across and begins above its ink's end
        // was moved up into it: it goes one pixel above that text.
        for (const std::size_t j : done) {
            const PixelBox o = box(j);
            if (!o.Empty() && b.left < o.right && o.left < b.right && o.top < b.bottom)
                limit = std::min(limit, o.top - 1);
        }
        if (b.bottom > limit)
            texts[i].y -= b.bottom - limit;
        done.push_back(i);
    }
}

int LegendTileBottom(int tileHeight, int bufferHeight, int rows, bool grooves)
{
    if (grooves && rows > 1 && rows <= bufferHeight)
        return static_cast<int>(static_cast<long long>(bufferHeight) / rows) - 2;  // the groove's first row
    return std::min(tileHeight, bufferHeight);
}

bool ColourBarHasTwentyEntries(int mapType, bool lagShowCorrelation, bool showPositive, bool showNegative)
{
    return (mapType == 3 && !lagShowCorrelation) || (showPositive && showNegative);
}

PixelBox VolumeColourBarBox(int bufferWidth, bool twentyEntries)
{
    const int last = twentyEntries ? 30 + 19 * 10 + 6 : 30 + 9 * 20 + 14;
    return {bufferWidth - 24, 30, bufferWidth - 8, last};
}

float FunctionalLegendScale(int dimX, int zoom)
{
    return static_cast<float>(dimX) * static_cast<float>(zoom) / 128.0f;
}

bool FunctionalLegendFits(float s) { return static_cast<int>(s + 0.5f) > 1; }

}  // namespace gy
