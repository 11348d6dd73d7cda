// The texts and places of the statistical map legend. The p values are
// compared with scipy's (values computed with scipy.stats and written here:
// 2 * t.sf(t, df) for t maps, the same with t = r sqrt(df / (1 - r^2)) and
// df = n - 2 for r maps, f.sf(F, df1, df2) for F maps).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "view2d/render/MapLegend.h"

using gy::LegendText;
using gy::MapLegendInput;

namespace {

const LegendText* Find(const std::vector<LegendText>& texts, const std::string& prefix)
{
    for (const LegendText& t : texts)
        if (t.text.rfind(prefix, 0) == 0)
            return &t;
    return nullptr;
}

int Count(const std::vector<LegendText>& texts, const std::string& prefix)
{
    int n = 0;
    for (const LegendText& t : texts)
        n += t.text.rfind(prefix, 0) == 0;
    return n;
}

// The number printed after "p < ".
double ProbabilityOf(const LegendText& t) { return std::strtod(t.text.c_str() + 4, nullptr); }

MapLegendInput TMap(int df, float threshold)
{
    MapLegendInput in;
    in.mapType = 1;
    in.df1 = df;
    in.thresholdMin = threshold;
    in.thresholdMax = 8.0f;
    return in;
}

}  // namespace

TEST(MapLegend, ProbabilityFormats)
{
    // Fixed six decimals above 0.000001, the exponent form at and below it, n/a for NaN.
    EXPECT_EQ(gy::FormatMapProbability(0.001f), "p < 0.001000");
    EXPECT_EQ(gy::FormatMapProbability(0.0000005f), "p < 5.0000e-07");
    EXPECT_EQ(gy::FormatMapProbability(0.000001f), "p < 1.0000e-06");
    EXPECT_EQ(gy::FormatMapProbability(0.0000011f), "p < 0.000001");
    EXPECT_EQ(gy::FormatMapProbability(std::numeric_limits<float>::quiet_NaN()), "p = n/a");
    // A p below what a float holds (0 after underflow, or without digits) is
    // shown as the bound that is known.
    EXPECT_EQ(gy::FormatMapProbability(2.5e-38f), "p < 2.5000e-38");
    EXPECT_EQ(gy::FormatMapProbability(1e-40f), "p < 1.0000e-38");
    EXPECT_EQ(gy::FormatMapProbability(0.0f), "p < 1.0000e-38");
    // The corrected probability is capped at 1.
    EXPECT_EQ(gy::FormatCorrectedProbability(0.2f, 20), "p (cor.) < 1.000");
    EXPECT_EQ(gy::FormatCorrectedProbability(0.001f, 20), "p (cor.) < 0.020");
    EXPECT_EQ(gy::FormatCorrectedProbability(std::numeric_limits<float>::quiet_NaN(), 20), "p (cor.) = n/a");
}

// Name, probability and their places for the map types, against scipy's p.
TEST(MapLegend, StatisticNamesAndProbabilitiesAgainstScipy)
{
    struct Case {
        const char* what;
        MapLegendInput in;
        const char* name;  // nullptr: no name line
        double p;          // scipy; < 0: no probability line; NaN: "n/a"
    };
    MapLegendInput altDF = TMap(30, 2.5f);
    altDF.useAlternativeDF = true;
    altDF.alternativeDF = 20;
    MapLegendInput r30;
    r30.mapType = 2;
    r30.df1 = 30;
    r30.thresholdMin = 0.4f;
    MapLegendInput r10 = r30;
    r10.df1 = 10;
    r10.thresholdMin = 0.9f;
    MapLegendInput r2 = r30;
    r2.df1 = 2;
    MapLegendInput r0 = r30;
    r0.df1 = 0;
    MapLegendInput f230;
    f230.mapType = 4;
    f230.df1 = 2;
    f230.df2 = 30;
    f230.thresholdMin = 4.0f;
    MapLegendInput t312 = TMap(3, 3.0f);
    t312.df2 = 12;
    MapLegendInput f440 = f230;
    f440.df1 = 4;
    f440.df2 = 40;
    f440.thresholdMin = 20.0f;
    MapLegendInput f0 = f230;
    f0.df1 = 0;
    MapLegendInput ks = TMap(0, 0.4f);
    ks.kolmogorovSmirnov = true;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"a Kolmogorov-Smirnov map is D, not t", ks, "D", -1},
        {"t(25) at 2.0", TMap(25, 2.0f), "t(25)", 0.056475980426897276},
        {"t(10) at 3.5", TMap(10, 3.5f), "t(10)", 0.0057265054298852106},
        {"t(100) at 6.0, exponent form", TMap(100, 6.0f), "t(100)", 3.17249150280286e-08},
        {"t without df", TMap(0, 2.0f), "t", -1},
        {"alternative df 20 shown as 19", altDF, "t(19)", 0.021740411168397436},
        {"r(30) at 0.4", r30, "r(30)", 0.02851305940446142},
        {"r(10) at 0.9", r10, "r(10)", 0.00038715624999999926},
        {"r over 2 points has no p", r2, "r(2)", nan},
        {"r without df", r0, "r", -1},
        {"F(2,30) at 4", f230, "F(2,30)", 0.02884462329569683},
        {"t map with both df is F(3,12)", t312, "F(3,12)", 0.0727654768130305},
        {"F(4,40) at 20, exponent form", f440, "F(4,40)", 4.1107598534691615e-09},
        {"F without df1", f0, "F", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto texts = gy::VolumeMapLegend(c.in, 1);
        EXPECT_EQ(gy::MapStatisticName(c.in), c.name);
        const LegendText* name = Find(texts, c.name);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text, c.name);
        EXPECT_EQ(name->xFromRight, 7);
        EXPECT_TRUE(name->subtractWidth);
        EXPECT_EQ(name->y, 227);
        const LegendText* p = Find(texts, "p ");
        if (c.p < 0) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->y, 240);
        EXPECT_EQ(p->xFromRight, 7);
        if (std::isnan(c.p)) {
            EXPECT_EQ(p->text, "p = n/a");
            continue;
        }
        EXPECT_NEAR(ProbabilityOf(*p), c.p, c.p * 1e-4 + 5e-7) << p->text;
        if (c.p > 1e-6) {
            char fixed[32];
            std::snprintf(fixed, sizeof fixed, "p < %8.6f", c.p);
            EXPECT_EQ(p->text, fixed);
        } else {
            EXPECT_NE(p->text.find("e-0"), std::string::npos) << p->text;
        }
        // No comparisons: no corrected line.
        EXPECT_EQ(Find(texts, "p (cor.)"), nullptr);
    }
}

TEST(MapLegend, CorrectedProbabilityOfVolumeMaps)
{
    MapLegendInput in = TMap(25, 2.0f);  // p = 0.056476
    in.comparisons = 20;
    auto texts = gy::VolumeMapLegend(in, 2);
    const LegendText* cor = Find(texts, "p (cor.)");
    ASSERT_NE(cor, nullptr);
    EXPECT_EQ(cor->text, "p (cor.) < 1.000");
    EXPECT_EQ(cor->y, 24);
    EXPECT_EQ(cor->xFromRight, 7);

    in = TMap(10, 3.5f);  // p = 0.0057265 x 5
    in.comparisons = 5;
    texts = gy::VolumeMapLegend(in, 1);
    ASSERT_NE(Find(texts, "p (cor.)"), nullptr);
    EXPECT_EQ(Find(texts, "p (cor.)")->text, "p (cor.) < 0.029");

    MapLegendInput f;
    f.mapType = 4;
    f.df1 = 2;
    f.df2 = 30;
    f.thresholdMin = 4.0f;  // p = 0.028845
    f.comparisons = 10;
    texts = gy::VolumeMapLegend(f, 1);
    ASSERT_NE(Find(texts, "p (cor.)"), nullptr);
    EXPECT_EQ(Find(texts, "p (cor.)")->text, "p (cor.) < 0.288");

    // A functional project's legend has no corrected line.
    in.comparisons = 20;
    EXPECT_EQ(Find(gy::FunctionalMapLegend(in, 1.5f), "p (cor.)"), nullptr);
}

TEST(MapLegend, ValueLabelsByShownSigns)
{
    MapLegendInput in = TMap(25, 2.0f);
    auto labels = [](const std::vector<LegendText>& texts) {
        std::vector<std::pair<std::string, int>> out;
        for (const LegendText& t : texts)
            if (t.xFromRight != 7 && t.subtractWidth)
                out.emplace_back(t.text, t.y);
        return out;
    };
    using V = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(labels(gy::VolumeMapLegend(in, 1)), (V{{"2.00", 213}, {"8.00", 130}, {"-2.00", 114}, {"-8.00", 27}}));
    in.showNegative = false;
    EXPECT_EQ(labels(gy::VolumeMapLegend(in, 1)), (V{{"2.00", 213}, {"8.00", 27}}));
    in.showNegative = true;
    in.showPositive = false;
    EXPECT_EQ(labels(gy::VolumeMapLegend(in, 1)), (V{{"-2.00", 213}, {"-8.00", 27}}));
    // Zoom 2 doubles the zoom terms, not the offsets.
    in.showPositive = true;
    const auto zoomed = gy::VolumeMapLegend(in, 2);
    EXPECT_EQ(labels(zoomed), (V{{"2.00", 437}, {"8.00", 260}, {"-2.00", 228}, {"-8.00", 57}}));
    for (const LegendText& t : zoomed) {
        if (t.subtractWidth && t.xFromRight != 7) {
            EXPECT_EQ(t.xFromRight, 56) << t.text;
        }
    }
    EXPECT_EQ(Find(zoomed, "t(25)")->y, 451);
}

TEST(MapLegend, LagMaps)
{
    MapLegendInput in;
    in.mapType = 3;
    in.lagRangeMin = 1;
    in.lagRangeMax = 4;
    in.thresholdMin = 0.3f;
    auto texts = gy::VolumeMapLegend(in, 1);
    ASSERT_NE(Find(texts, "lag = "), nullptr);
    EXPECT_EQ(Find(texts, "lag = ")->text, "lag =  1");
    EXPECT_EQ(Find(texts, "lag = ")->xFromRight, 28);
    EXPECT_TRUE(Find(texts, "lag = ")->subtractWidth);
    EXPECT_EQ(Find(texts, "lag = ")->y, 213);
    ASSERT_NE(Find(texts, " 4"), nullptr);
    EXPECT_EQ(Find(texts, " 4")->y, 27);
    ASSERT_NE(Find(texts, "r > "), nullptr);
    EXPECT_EQ(Find(texts, "r > ")->text, "r > 0.30");
    EXPECT_EQ(Find(texts, "r > ")->y, 236);
    EXPECT_EQ(texts.size(), 3u);  // no value labels, no p

    // Coloured by correlation: value labels instead of the lag range.
    in.lagShowCorrelation = true;
    texts = gy::VolumeMapLegend(in, 1);
    EXPECT_EQ(Find(texts, "lag = "), nullptr);
    EXPECT_NE(Find(texts, "r > 0.30"), nullptr);
    EXPECT_EQ(Count(texts, "0.30"), 1);
    EXPECT_EQ(Count(texts, "-0.30"), 1);

    // Multiple correlation (second df set): "<+>", "<->" and "R >".
    in.lagShowCorrelation = false;
    in.df2 = 2;
    texts = gy::VolumeMapLegend(in, 1);
    ASSERT_NE(Find(texts, "<+>"), nullptr);
    EXPECT_EQ(Find(texts, "<+>")->xFromRight, 25);
    EXPECT_FALSE(Find(texts, "<+>")->subtractWidth);
    EXPECT_EQ(Find(texts, "<+>")->y, 18);
    ASSERT_NE(Find(texts, "<->"), nullptr);
    EXPECT_EQ(Find(texts, "<->")->xFromRight, 24);
    EXPECT_EQ(Find(texts, "<->")->y, 224);
    EXPECT_NE(Find(texts, "R > 0.30"), nullptr);
    EXPECT_EQ(Find(texts, "lag = "), nullptr);
}

TEST(MapLegend, IcaMaps)
{
    MapLegendInput in;
    in.icaMap = true;
    in.mapType = 3;
    in.icaZScale = 10.0f;
    in.thresholdMin = 1.25f;  // z = 12.5: one decimal
    auto texts = gy::VolumeMapLegend(in, 1);
    ASSERT_NE(Find(texts, "z_ica"), nullptr);
    EXPECT_EQ(Find(texts, "z_ica")->text, "z_ica > 12.5");
    EXPECT_EQ(Find(texts, "z_ica")->xFromRight, 66);
    EXPECT_FALSE(Find(texts, "z_ica")->subtractWidth);
    EXPECT_EQ(Find(texts, "z_ica")->y, 236);
    EXPECT_EQ(Find(texts, "<->")->y, 224);
    EXPECT_EQ(Find(texts, "<+>")->y, 18);
    in.thresholdMin = 0.999f;  // z = 9.99: two decimals
    EXPECT_EQ(Find(gy::VolumeMapLegend(in, 1), "z_ica")->text, "z_ica > 9.99");

    // Other types show "z_ica" alone, no statistic name and no p.
    in.mapType = 1;
    in.df1 = 25;
    texts = gy::VolumeMapLegend(in, 1);
    ASSERT_NE(Find(texts, "z_ica"), nullptr);
    EXPECT_EQ(Find(texts, "z_ica")->text, "z_ica");
    EXPECT_EQ(Find(texts, "z_ica")->xFromRight, 31);
    EXPECT_EQ(Find(texts, "z_ica")->y, 227);
    EXPECT_EQ(Find(texts, "t("), nullptr);
    EXPECT_EQ(Find(texts, "p "), nullptr);

    // A functional project's legend has no ICA texts.
    EXPECT_EQ(Find(gy::FunctionalMapLegend(in, 1.5f), "z_ica"), nullptr);
    EXPECT_NE(Find(gy::FunctionalMapLegend(in, 1.5f), "t(25)"), nullptr);
}

TEST(MapLegend, FunctionalProjectScale)
{
    // Width 64 at zoom 2: s = 1.0, no legend; at zoom 3: s = 1.5, legend.
    EXPECT_FLOAT_EQ(gy::FunctionalLegendScale(64, 2), 1.0f);
    EXPECT_FALSE(gy::FunctionalLegendFits(gy::FunctionalLegendScale(64, 2)));
    EXPECT_TRUE(gy::FunctionalLegendFits(gy::FunctionalLegendScale(64, 3)));
    EXPECT_FALSE(gy::FunctionalLegendFits(1.49f));
    EXPECT_TRUE(gy::FunctionalLegendFits(1.5f));

    // Positions: k z becomes (k / 2) s; constant offsets stay.
    const auto texts = gy::FunctionalMapLegend(TMap(25, 2.0f), 1.5f);
    EXPECT_EQ(Find(texts, "t(25)")->y, 171);  // 112 x 1.5 + 3
    EXPECT_EQ(Find(texts, "p < ")->y, 184);
    const LegendText* top = Find(texts, "-8.00");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->xFromRight, 21);  // 14 x 1.5
    EXPECT_EQ(top->y, 19);           // 15 x 1.5 - 3
    EXPECT_EQ(Find(texts, "8.00")->y, 97);  // 65 x 1.5
}

TEST(MapLegend, TextPositionFromTheRightEdge)
{
    const LegendText right{"t(25)", 7, true, 0};
    EXPECT_EQ(right.X(512, 30), 475);
    const LegendText fixed{"<+>", 25, false, 0};
    EXPECT_EQ(fixed.X(512, 30), 487);
}

namespace {

// A font of fixed measures: 8 pixels of advance per character, the ink of a
// character 7 pixels wide and `ink` rows high from row 3 of its line.
gy::TextInkMeasure FixedFont(int ink)
{
    return [ink](const std::string& t) {
        gy::TextInk m;
        m.advance = 8 * static_cast<int>(t.size());
        m.left = 0;
        m.top = 3;
        m.width = m.advance - 1;
        m.height = ink;
        return m;
    };
}

// The pairs of texts whose ink meets.
std::vector<std::string> Meeting(const std::vector<LegendText>& texts, int R, const gy::TextInkMeasure& measure)
{
    std::vector<std::string> pairs;
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            if (gy::LegendInkBox(texts[i], R, measure(texts[i].text))
                    .Meets(gy::LegendInkBox(texts[j], R, measure(texts[j].text))))
                pairs.push_back(texts[i].text + " / " + texts[j].text);
    return pairs;
}

}  // namespace

// Texts placed by their measured size: where the fixed places let two texts
// meet (a font taller than the gaps, or the small scale of a functional
// project's legend), the lower one moves down below the other; texts that
// meet nothing keep their places.
TEST(MapLegend, TextsMeetingAtTheirPlacesAreMovedApart)
{
    struct Row {
        const char* name;
        std::vector<LegendText> texts;
        int ink;
    };
    MapLegendInput both = TMap(25, 4.0f);
    const Row rows[] = {
        {"volume, a font of 18 rows of ink", gy::VolumeMapLegend(both, 1), 18},
        {"volume, a font of 11 rows of ink", gy::VolumeMapLegend(both, 1), 11},
        {"functional project at s = 1.5", gy::FunctionalMapLegend(both, 1.5f), 11},
        {"functional project at s = 2", gy::FunctionalMapLegend(both, 2.0f), 14},
    };
    constexpr int R = 512;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const gy::TextInkMeasure measure = FixedFont(row.ink);
        std::vector<LegendText> placed = row.texts;
        gy::SeparateLegendTexts(placed, R, measure);
        EXPECT_TRUE(Meeting(placed, R, measure).empty()) << Meeting(placed, R, measure).front();
        ASSERT_EQ(placed.size(), row.texts.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            EXPECT_EQ(placed[i].text, row.texts[i].text);
            EXPECT_EQ(placed[i].xFromRight, row.texts[i].xFromRight);
            EXPECT_GE(placed[i].y, row.texts[i].y) << placed[i].text;
        }
    }
    // The example of the report: "-4.00" at 114 and "8.00" at 130 with ink of
    // 18 rows from row 3 meet (114 + 3 + 18 > 130 + 3); "8.00" goes to one
    // pixel below "-4.00"'s ink, and "-8.00" at the top stays.
    std::vector<LegendText> texts = gy::VolumeMapLegend(both, 1);
    const gy::TextInkMeasure tall = FixedFont(18);
    ASSERT_FALSE(Meeting(texts, R, tall).empty());
    gy::SeparateLegendTexts(texts, R, tall);
    EXPECT_EQ(Find(texts, "-4.00")->y, 114);
    EXPECT_EQ(Find(texts, "8.00")->y, 114 + 3 + 18 + 1 - 3);
    EXPECT_EQ(Find(texts, "-8.00")->y, 27);
    // A font whose ink fits the gaps moves nothing.
    std::vector<LegendText> small = gy::VolumeMapLegend(both, 2);
    gy::SeparateLegendTexts(small, R, FixedFont(9));
    const std::vector<LegendText> spec = gy::VolumeMapLegend(both, 2);
    for (std::size_t i = 0; i < small.size(); ++i)
        EXPECT_EQ(small[i].y, spec[i].y) << small[i].text;
}

// A threshold of 0 gives "0.00" for its negative value label, not "-0.00".
TEST(MapLegend, NoNegativeZeroInTheValueLabels)
{
    MapLegendInput in = TMap(25, 0.0f);
    const auto texts = gy::VolumeMapLegend(in, 1);
    EXPECT_EQ(Count(texts, "-0.00"), 0);
    EXPECT_EQ(Count(texts, "0.00"), 2);
}

// The legend of a functional project over its slices stays in the top right
// tile: where its places let the ink of the lowest texts reach the groove
// below the tile (64 columns at zoom 3: "p < " at 184 with 14 rows of ink
// from row 3 ends at 201, the groove begins at 190), those texts move up,
// each one pixel above the one it would meet; the texts above keep their
// places, and none meets another.
TEST(MapLegend, TextsStayAboveTheEndOfTheirTile)
{
    struct Row {
        const char* name;
        float s;
        int ink;
        int bottom;
    };
    const Row rows[] = {
        {"64 columns at zoom 3, a groove at 190", 1.5f, 14, 190},
        {"64 columns at zoom 3, no grooves", 1.5f, 14, 192},
        {"128 columns at zoom 2, a groove at 254", 2.0f, 14, 254},
        {"a short font that fits", 2.0f, 9, 254},
    };
    constexpr int R = 384;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const gy::TextInkMeasure measure = FixedFont(row.ink);
        std::vector<LegendText> texts = gy::FunctionalMapLegend(TMap(25, 4.0f), row.s);
        const std::vector<gy::TextInk> inks = gy::SeparateLegendTexts(texts, R, measure);
        const std::vector<LegendText> separated = texts;
        gy::KeepLegendTextsAbove(texts, inks, R, row.bottom);
        EXPECT_TRUE(Meeting(texts, R, measure).empty()) << Meeting(texts, R, measure).front();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(texts[i].text);
            const gy::PixelBox was = gy::LegendInkBox(separated[i], R, inks[i]);
            const gy::PixelBox is = gy::LegendInkBox(texts[i], R, inks[i]);
            EXPECT_LE(is.bottom, row.bottom);
            EXPECT_GE(is.top, 0);
            EXPECT_EQ(texts[i].xFromRight, separated[i].xFromRight);
            if (was.bottom <= row.bottom && texts[i].y != separated[i].y) {
                // Moved without reaching the groove itself: it stood right
                // above a text that moved.
                EXPECT_LT(texts[i].y, separated[i].y);
            }
        }
        // The value label at the top of the colour bar never moves.
        EXPECT_EQ(Find(texts, "-8.00")->y, Find(separated, "-8.00")->y);
    }
    // At 64 columns and zoom 3 the probability line ends one row above the groove.
    std::vector<LegendText> texts = gy::FunctionalMapLegend(TMap(25, 4.0f), 1.5f);
    const gy::TextInkMeasure measure = FixedFont(14);
    const std::vector<gy::TextInk> inks = gy::SeparateLegendTexts(texts, R, measure);
    ASSERT_GT(gy::LegendInkBox(*Find(texts, "p < "), R, measure("p < ")).bottom, 190);
    gy::KeepLegendTextsAbove(texts, inks, R, 190);
    EXPECT_EQ(Find(texts, "p < ")->y + 3 + 14, 190);
    EXPECT_EQ(Find(texts, "t(25)")->y + 3 + 14, Find(texts, "p < ")->y + 3 - 1);
}

TEST(MapLegend, EndOfTheLegendsTile)
{
    // The first groove between rows of tiles begins one row above the last
    // row of the first tile: row h / rows - 2.
    EXPECT_EQ(gy::LegendTileBottom(192, 384, 2, true), 190);
    EXPECT_EQ(gy::LegendTileBottom(192, 576, 3, true), 190);
    EXPECT_EQ(gy::LegendTileBottom(192, 384, 2, false), 192);
    EXPECT_EQ(gy::LegendTileBottom(192, 192, 1, true), 192);  // one row of tiles: no groove
    EXPECT_EQ(gy::LegendTileBottom(192, 100, 1, false), 100);  // a buffer shorter than the tile
}
