/*
 * Checks how stored map floats become the text of the ROI details report. The first test runs them
 * through DecodeMapElement, where map type, degrees of freedom and the slice flag decide how a
 * float splits into a statistic and a p value. The remaining tests start one step later: they hand
 * finished values and p values to ROIDetailsReportText, or one p value to ROIDetailsProbability,
 * and compare the text. ROIDetailsMap builds the map descriptions for both halves, and the tests
 * share no state.
 */
#include "statistics/roi/ROIDetailsReport.h"

#include "math/Statistics.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A nonzero rfx takes the place of df1 for t maps: df1 = 150 with rfx = 11 is tested and printed
// as t(11).
gy::MapReadoutInput ROIDetailsMap(int type, int df1, int df2, int rfx = 0)
{
    gy::MapReadoutInput m;
    m.mapType = type;
    m.df1 = df1;
    m.df2 = df2;
    m.randomEffectsDF = rfx;
    return m;
}

}  // namespace

TEST(ROIDetailsDecoding, ValuesAndProbabilitiesByMapType)
{
    struct DecodeCase {
        const char* name;
        gy::MapReadoutInput map;
        bool slice;
        float stored;
        float value;
        float p;
    };
    // A 2D r map stores 1 - |r| with the sign of r: 0.4 reads as 0.6 and -0.3 as -0.7, but 0 stays
    // 0. Above 1 the result is negative: 1.25 gives -0.75. Lag and RC floats hold the lag or bin
    // in the whole part and the correlation in the fraction, so 2D 4.25 is lag 4 with r = 1 -
    // 0.25, while 3D 2.25 is bin 2 with r = 0.25. The factor is 2/19, which puts bin 0 at -1 and
    // bin 19 at 1.
    const DecodeCase cases[] = {
        {"t", ROIDetailsMap(1, 20, 0), false, 2.5f, 2.5f, PValueFromT(2.5f, 20.0f)},
        {"t no df", ROIDetailsMap(1, 0, 0), false, 2.5f, 2.5f, 0.0f},
        {"t random effects G - 1", ROIDetailsMap(1, 150, 0, 11), false, 3.0f, 3.0f, PValueFromT(3.0f, 11.0f)},
        {"F from type 1", ROIDetailsMap(1, 2, 30), false, 4.0f, 4.0f, PValueFromF(4.0f, 2.0f, 30.0f)},
        {"F", ROIDetailsMap(4, 3, 40), true, 5.0f, 5.0f, PValueFromF(5.0f, 3.0f, 40.0f)},
        {"3D r as stored", ROIDetailsMap(2, 50, 0), false, 0.6f, 0.6f, PValueFromR(0.6f, 50)},
        {"2D r positive", ROIDetailsMap(2, 50, 0), true, 0.4f, 0.6f, PValueFromR(0.6f, 50)},
        {"2D r negative", ROIDetailsMap(2, 50, 0), true, -0.3f, -0.7f, PValueFromR(-0.7f, 50)},
        {"2D r above 1", ROIDetailsMap(2, 50, 0), true, 1.25f, -0.75f, PValueFromR(-0.75f, 50)},
        {"2D r none", ROIDetailsMap(2, 50, 0), true, 0.0f, 0.0f, PValueFromR(0.0f, 50)},
        {"2D lag", ROIDetailsMap(3, 50, 0), true, 4.25f, 4.0f, PValueFromR(0.75f, 50)},
        {"2D RC bin", ROIDetailsMap(3, 50, 1), true, 15.5f, (15 - 9.5f) * 0.10526316f, PValueFromR(0.5f, 50)},
        {"3D RC bin", ROIDetailsMap(3, 50, 1), false, 2.25f, (2 - 9.5f) * 0.10526316f, PValueFromR(0.25f, 50)},
    };
    for (const DecodeCase& c : cases) {
        const gy::MapElementValue v = gy::DecodeMapElement(c.map, c.stored, c.slice);
        EXPECT_NEAR(v.value, c.value, 1e-5f) << c.name;
        // The expected p comes from the library's own PValueFrom functions, so this checks which
        // statistic and degrees of freedom were chosen, not the distributions.
        EXPECT_NEAR(v.p, c.p, 1e-7f) << c.name;
    }
    // These fields alone would mean an RC map, so the ICA flag has to win. The fraction is scaled
    // and the whole part dropped: 3.25 gives 0.25 * 10 = 2.5.
    gy::MapReadoutInput ica = ROIDetailsMap(3, 50, 1);
    ica.icaComponents = true;
    ica.icaZScale = 10.0f;
    EXPECT_NEAR(gy::DecodeMapElement(ica, 3.25f, false).value, 2.5f, 1e-5f);
    EXPECT_EQ(gy::DecodeMapElement(ica, 3.25f, false).p, 0.0f);
    ica.mapType = 1;
    EXPECT_EQ(gy::DecodeMapElement(ica, 3.25f, false).value, 0.0f);
}

TEST(ROIDetailsReport, ProbabilityFormatsAroundOneMillionth)
{
    // Six fixed decimals would leave at most one digit of 0.0000005, hence the exponent form for
    // tiny values; zero takes that form too.
    EXPECT_EQ(gy::ROIDetailsProbability(0.01f), "0.010000");
    EXPECT_EQ(gy::ROIDetailsProbability(0.0000005f), "5.0000e-07");
    EXPECT_EQ(gy::ROIDetailsProbability(0.0f), "0.0000e+00");
}

TEST(ROIDetailsReport, GoldenTextOfASmallRegion)
{
    gy::ROIDetailsInput in;
    in.pixels = true;
    in.map = ROIDetailsMap(1, 98, 0);
    // Coordinates and subROI count from 0 here and from 1 in the text, so {4, 5, 0, 0} is listed
    // as 5, 6, 1, 1.
    in.elements = {{4, 5, 0, 0, true, 2.5f, 0.01f},
                   {5, 5, 0, 0, true, -3.0f, 0.0000004f},
                   {60, 5, 0, 0, false, 99.0f, 0.5f},  // outside the map: left out
                   {6, 5, 1, 1, true, 0.5f, 0.2f}};
    // Minimum and maximum go by magnitude and keep the sign, so 0.5 is the smallest and -3 the
    // largest. The mean p is (0.01 + 0.0000004 + 0.2) / 3, printed as 0.070000, and the mass lines
    // equal the plain sums, 0 and 0.21. The element outside the map counts in none of them.
    const std::string expected =
        "\n                ROI DETAILS\n\n"
        "RandomEffectsAnalysis: No\n\n"
        "TypeOfStatistic:       t(98)\n\n"
        "NrOfPixels:            3\n\n"
        "StatMinValue:          0.500000\n"
        "StatMaxValue:          -3.000000\n\n"
        "AvgStatValue:          0.000000\n"
        "AvgPValue:             0.070000\n\n"
        "StatWeightedMass:      0.000000\n"
        "PWeightedMass:         0.210000\n\n"
        "ListOfROIPixels\n\n"
        "  x   y  slice subROI   StatValue     p\n"
        "----------------------------------------------\n"
        "  5   6    1      1     2.500000  0.010000\n"
        "  6   6    1      1    -3.000000  4.0000e-07\n"
        "  7   6    2      2     0.500000  0.200000\n";
    EXPECT_EQ(gy::ROIDetailsReportText(in), expected);
}

TEST(ROIDetailsReport, TypeLinesVoxelListsAndEmptyRegions)
{
    struct TypeCase {
        gy::MapReadoutInput map;
        const char* line;
    };
    // Each line ends in a newline so that a bare "t" cannot match "t(11)". A nonzero df2 turns
    // type 1 into F and type 3 from LAG into RC.
    const TypeCase cases[] = {
        {ROIDetailsMap(1, 0, 0), "TypeOfStatistic:       t\n"},
        {ROIDetailsMap(1, 150, 0, 11), "TypeOfStatistic:       t(11)\n"},
        {ROIDetailsMap(2, 0, 0), "TypeOfStatistic:       r\n"},
        {ROIDetailsMap(2, 40, 0), "TypeOfStatistic:       r(40)\n"},
        {ROIDetailsMap(3, 40, 0), "TypeOfStatistic:       LAG\n"},
        {ROIDetailsMap(3, 40, 2), "TypeOfStatistic:       RC\n"},
        {ROIDetailsMap(4, 2, 30), "TypeOfStatistic:       F(2,30)\n"},
        {ROIDetailsMap(1, 2, 30), "TypeOfStatistic:       F(2,30)\n"},
        {ROIDetailsMap(4, 0, 30), "TypeOfStatistic:       F\n"},
    };
    for (const TypeCase& c : cases) {
        gy::ROIDetailsInput in;
        in.map = c.map;
        const std::string text = gy::ROIDetailsReportText(in);
        EXPECT_NE(text.find(c.line), std::string::npos) << c.line << text;
        // No elements: the text ends after the count.
        const std::string end = "NrOfPixels:            0\n\n";
        // Without this guard a shorter text would wrap the unsigned subtraction below and make
        // substr throw.
        ASSERT_GE(text.size(), end.size());
        EXPECT_EQ(text.substr(text.size() - end.size()), end);
    }
    gy::ROIDetailsInput in;
    in.pixels = false;
    in.map = ROIDetailsMap(1, 150, 0, 11);
    in.elements = {{10, 20, 30, 0, true, 1.0f, 0.5f}, {11, 20, 30, 1, true, 2.0f, 0.25f}};
    const std::string text = gy::ROIDetailsReportText(in);
    EXPECT_NE(text.find("RandomEffectsAnalysis: Yes\n"), std::string::npos);
    EXPECT_NE(text.find("NrOfVoxels:            2\n"), std::string::npos);
    EXPECT_NE(text.find(" x   y   z   subROI   StatValue     p\n"), std::string::npos);
    EXPECT_NE(text.find(" 11  21  31     1     1.000000  0.500000\n"), std::string::npos);
    EXPECT_NE(text.find(" 12  21  31     2     2.000000  0.250000\n"), std::string::npos);
}
