/*
 * Follows the Surface Maps dialog's values without opening a window: they are initialised from a
 * map set, loaded from one map, edited and applied to another. The same set then supplies the row
 * texts, icon colours, shown maps and range titles. The steps share one set and one values object,
 * so later checks depend on earlier edits.
 */
#include "SurfaceMapTestData.h"
#include "surface/maps/SurfaceMapsValues.h"

#include <gtest/gtest.h>

namespace {

TEST(SurfaceMapsValues, OpeningLoadingAndSettingAMap)
{
    SurfaceMesh mesh = gytest::FlatGridMesh(2, 2);
    AllocateSurfaceMaps(mesh, 2);
    SurfaceMapSet& s = mesh.Maps;
    s.NrOfMaps = 2;
    s.MapType = 3;
    s.NrOfLags = 7;
    s.ShowCorrelationValues = 1;
    // The 2 is the update state; it comes back unchanged from SurfaceMapsUpdateState and stands
    // for updating the SRF but not immediately updating otherwise.
    SurfaceMapsDialogValues v = InitialSurfaceMapsValues(s, 2);
    EXPECT_TRUE(v.correlationValues);
    EXPECT_FALSE(v.lagValues);
    EXPECT_FALSE(v.updateImmediately);
    EXPECT_TRUE(v.updateSRFImmediately);
    EXPECT_EQ(SurfaceMapsUpdateState(v), 2);
    EXPECT_EQ(v.minColor, (std::array<int, 3>{0, 0, 50}));

    s.Maps[1].ThreshMin = 3.0f;
    s.Maps[1].UseSMPColors = 0;
    s.Maps[1].MapName = "second";
    LoadMapIntoValues(s, 1, v);
    EXPECT_EQ(v.minimum, 3.0f);
    EXPECT_FALSE(v.useSMPColors);
    EXPECT_TRUE(v.useLUTColors);
    EXPECT_EQ(v.mapName, "second");
    EXPECT_EQ(v.maxColor, (std::array<int, 3>{0, 255, 0}));
    // Lags count from 0, so 7 lags give a highest lag of 6.
    EXPECT_EQ(v.lagRangeMax, 6);

    v.mapName = std::string(300, 'x');
    v.maxColor = {1, 2, 3};
    v.clusterThreshold = 12;
    v.correlationValues = false;
    v.useSMPColors = true;
    EXPECT_TRUE(ApplyValuesToMap(s, 0, v));
    // The name is kept whole: a save refuses a name too long for a file.
    EXPECT_EQ(s.Maps[0].MapName.size(), 300u);
    EXPECT_EQ(s.Maps[0].ColorMax, PackSmpColor(1, 2, 3));
    EXPECT_EQ(s.Maps[0].ClusterSize, 12);
    // This flag belongs to the set, so applying values to map 0 changes it for the other map too.
    EXPECT_EQ(s.ShowCorrelationValues, 0);
    // With two maps the valid indices are 0 and 1.
    EXPECT_FALSE(ApplyValuesToMap(s, 2, v));

    const auto texts = SurfaceMapRowTexts(s.Maps[1], 1);
    // Row numbers shown to the user start at 1, while map indices start at 0.
    EXPECT_EQ(texts[0], "2");
    EXPECT_EQ(texts[2], "3.00");
    EXPECT_EQ(texts[6], " 1.0");
    std::array<std::array<std::uint8_t, 3>, 20> lut{};
    // Only entry 9 is filled, which proves that the first icon colour of a map without its own
    // colours comes from there.
    lut[9] = {9, 9, 9};
    EXPECT_EQ(SurfaceMapIconColors(s.Maps[1], lut)[0], (std::array<int, 3>{9, 9, 9}));
    EXPECT_EQ(SurfaceMapIconColors(s.Maps[0], lut)[0], (std::array<int, 3>{1, 2, 3}));

    SetShownMaps(s, {false, true});
    EXPECT_EQ(s.NrOfShownMaps, 1);
    // The shown list is packed: its first entry holds the index of the first ticked map, not a
    // flag for map 0.
    EXPECT_EQ(s.ShownMaps[0], 1);
    EXPECT_STREQ(SurfaceMapRangeTitle(3), "MaxCrossCorr range");
    EXPECT_STREQ(SurfaceMapRangeTitle(2), "Correlation range");
    EXPECT_STREQ(SurfaceMapRangeTitle(4), "Confidence range");
}

}  // namespace
