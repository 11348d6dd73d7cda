// The correlation and t-test map commands on FMR projects and VTCs: the maps
// equal the engines', the planted region is found, the encodings, degrees of
// freedom and map record, and the refusal of a reference without points.
#include "statistics/maps/CorrelationMaps.h"
#include "statistics/maps/TTestMaps.h"

#include "StatisticsDocFixture.h"
#include "document/maps/StatMapRecord.h"
#include "platform/MessageBox.h"
#include "statistics/maps/CorrelationMapEngine.h"
#include "statistics/maps/TTestMapEngine.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using stattest::InPlantedRegion;
using stattest::kPlantVolumes;
using stattest::PlantBlock;
using stattest::PlantedCourses;

TEST(CorrelationMaps, FmrMapsFindThePlantedRegionAndKeepTheRecord)
{
    // Why: above thresholds far beyond chance (r 0.5, t 6) the slice maps mark exactly the pixels that carry the
    // block response, in both statistics; the record says r map, df = selected points, thresholds 0.4 / 0.8.
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    ASSERT_TRUE(stattest::MakeStatFmr(doc, dir, 3, 8, 10, kPlantVolumes, PlantedCourses()));
    for (int rank : {0, 1}) {
        doc.m_bRankOrder = rank;
        doc.m_pReferenceTC = stattest::PlantReferenceCourse();
        doc.m_pReferenceTC[0].reset();
        doc.m_strReferenceName = "block.rtc";
        ASSERT_TRUE(ComputeCorrelationMaps(doc, 2));
        EXPECT_EQ(doc.m_nMapType, gy::MapTypeR);
        EXPECT_EQ(doc.m_nMapDF1, kPlantVolumes - 1);
        EXPECT_EQ(doc.m_nMapDF2, 0);
        EXPECT_FLOAT_EQ(doc.m_fMapThresholdMin, 0.4f);
        EXPECT_EQ(doc.m_bShowMap1, 1);
        EXPECT_EQ(doc.m_strMap2DName1, "<untitled>");
        EXPECT_EQ(doc.m_strLastReferenceName, "block.rtc");
        for (int s = 0; s < 3; ++s)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 10; ++x) {
                    const float stored = doc.m_apMap2D1[s][y * 10 + x];
                    const float r = gy::CorrelationFromStored(stored);
                    EXPECT_EQ(r > 0.5f, InPlantedRegion(s, y, x)) << "rank " << rank << " at " << s << "," << y << "," << x;
                }
    }

    doc.m_bKSTest = 0;
    doc.m_aTTestIntervals[0].clear();
    doc.m_aTTestIntervals[1].clear();
    for (int b = 0; b < kPlantVolumes / 8; ++b)
        doc.m_aTTestIntervals[b % 2 ? 0 : 1].push_back(std::to_string(b * 8 + 1) + " - " + std::to_string(b * 8 + 8));
    ASSERT_TRUE(ComputeTTestMaps(doc, 2));
    EXPECT_EQ(doc.m_nMapType, gy::MapTypeT);
    EXPECT_EQ(doc.m_nMapDF1, kPlantVolumes - 2);  // Welch's test held as a t on N1 + N2 - 2
    EXPECT_FLOAT_EQ(doc.m_fMapThresholdMin, 4.0f);
    for (int s = 0; s < 3; ++s)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ(doc.m_apMap2D1[s][y * 10 + x] > 6.0f, InPlantedRegion(s, y, x)) << s << "," << y << "," << x;

    doc.m_bKSTest = 1;
    ASSERT_TRUE(ComputeTTestMaps(doc, 2));
    EXPECT_EQ(doc.m_nMapDF1, 0);
    EXPECT_FLOAT_EQ(doc.m_fMapThresholdMin, 0.4f);
    for (int s = 0; s < 3; ++s)
        for (int p = 0; p < 80; ++p)
            EXPECT_GE(doc.m_apMap2D1[s][p], 0.0f);
    EXPECT_GT(doc.m_apMap2D1[1][2 * 10 + 3], 0.8f);
}

TEST(CorrelationMaps, FmrLagMapsUseTheSliceEncoding)
{
    // Why: a lag map of a project stores (1 - best r) + lag; a pixel that follows the reference two selected
    // points late gets lag 2.
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    ASSERT_TRUE(stattest::MakeStatFmr(doc, dir, 1, 2, 2, 40, [](int, int y, int x, int v) {
        const int lag = y * 2 + x == 3 ? 2 : 0;
        return static_cast<std::uint16_t>(500 + 50 * PlantBlock((v - lag + 40) % 40) + v % 3);
    }));
    LinearCorrelationValues values;
    values.bLagSearch = 1;
    values.nLags = 3;
    values.reference.resize(40);
    for (int v = 0; v < 40; ++v)
        values.reference[v] = PlantBlock(v);
    ASSERT_TRUE(RunCorrelationMaps(doc, values));
    EXPECT_EQ(doc.m_nMapType, gy::MapTypeLag);
    EXPECT_EQ(doc.m_nLags, 3);
    EXPECT_EQ(doc.m_nLagRangeMax, 2);
    const float lagged = doc.m_apMap2D1[0][3];
    EXPECT_EQ(static_cast<int>(lagged), 2);
    EXPECT_LT(lagged - 2.0f, 0.05f);  // 1 - r with r near 1
    EXPECT_LT(doc.m_apMap2D1[0][0], 0.05f);

    // "Nr of lags:" 0 with the search on searches lag 0 alone.
    values.nLags = 0;
    ASSERT_TRUE(RunCorrelationMaps(doc, values));
    EXPECT_EQ(doc.m_nLags, 1);
    EXPECT_EQ(doc.m_nLagRangeMax, 0);
    EXPECT_LT(doc.m_apMap2D1[0][0], 1.0f);
}

class CorrelationVtcMaps : public ::testing::TestWithParam<bool> {};

TEST_P(CorrelationVtcMaps, TheMapIsTheEnginesSampledIntoTheBox)
{
    // Why: the voxels of a VTC in memory or read from its file give the engine's values, made into the 3D map
    // over the VTC box named "<CORRELATION>"; lag maps carry lag + r.
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    std::vector<std::uint16_t> data;
    ASSERT_TRUE(stattest::MakeStatVtc(doc, dir, 7, 6, 3, kPlantVolumes, PlantedCourses(), GetParam(), &data));
    ASSERT_EQ(doc.m_pVTCData != nullptr, GetParam());
    for (int lagged : {0, 1}) {
        doc.m_bRankOrder = lagged;
        doc.m_bCrossCorrelation = lagged;
        doc.m_nLags = 3;
        doc.m_pReferenceTC = stattest::PlantReferenceCourse();
        ASSERT_TRUE(ComputeCorrelationMaps(doc, 3));
        EXPECT_EQ(doc.m_nMapType, lagged ? gy::MapTypeLag : gy::MapTypeR);
        ASSERT_NE(doc.m_pMap3D, nullptr);
        ASSERT_FALSE(doc.m_astrMapNames.empty());
        EXPECT_EQ(doc.m_astrMapNames[0], "<CORRELATION>");

        gy::CorrelationMapSettings s;
        s.rankOrder = lagged;
        s.lagSearch = lagged;
        s.lags = 3;
        const gy::CorrelationMapEngine engine(gy::SelectReferencePoints(doc.m_pReferenceTC.data(), kPlantVolumes), s);
        std::vector<float> source(7 * 6 * 3);
        engine.EvaluateBlock(data.data(), source.size(), kPlantVolumes, source.data(), 1);
        gy::VTCGrid grid{60, 81, 60, 78, 60, 69, 3};
        std::vector<float> expected(gy::BoxOfVTCGrid(grid).Size(), 0.0f);
        gy::SampleVTCMapIntoBox(source.data(), grid, 1, 1, doc.m_nMapType, expected.data());
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(doc.m_pMap3D[i], expected[i]) << i;
        EXPECT_GT(source[(1 * 6 + 3) * 7 + 4], 0.5f);  // a voxel of the planted region
    }
}

INSTANTIATE_TEST_SUITE_P(Statistics, CorrelationVtcMaps, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "InMemory" : "OnDisk"; });

TEST(CorrelationMaps, AReferenceWithTooFewPointsMakesNoMap)
{
    // Why: a reference that selects fewer than 3 volumes has no correlation; GO is refused with a message and the
    // previous map stays.
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    ASSERT_TRUE(stattest::MakeStatFmr(doc, dir, 1, 2, 2, 10, [](int, int, int, int v) { return std::uint16_t(200 + v); }));
    doc.m_pReferenceTC.assign(10, std::nullopt);
    for (int v = 0; v < 10; ++v)
        doc.m_pReferenceTC[v] = static_cast<float>(v % 2);
    ASSERT_TRUE(ComputeCorrelationMaps(doc, 1));
    const float* before = doc.m_apMap2D1[0];
    const float first = before[0];

    for (int points : {0, 2}) {
        LinearCorrelationValues values;
        values.reference.assign(10, std::nullopt);
        for (int v = 0; v < points; ++v)
            values.reference[v] = 1.0f;
        std::string message;
        EXPECT_FALSE(values.Validate(message));
        MessageRecorder messages;
        EXPECT_FALSE(RunCorrelationMaps(doc, values));
        EXPECT_TRUE(messages.Has(kTooFewReferencePoints)) << messages.LastText();
        EXPECT_EQ(doc.m_apMap2D1[0], before);
        EXPECT_EQ(doc.m_apMap2D1[0][0], first);
    }
}

TEST(CorrelationMaps, AnEmptyControlGroupGivesAZeroMap)
{
    // Why: without G2 no test is defined: every value is 0 and the map is still made.
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    ASSERT_TRUE(stattest::MakeStatFmr(doc, dir, 1, 3, 3, 12, PlantedCourses()));
    doc.m_aTTestIntervals[0] = {"1 - 6"};
    doc.m_aTTestIntervals[1].clear();
    ASSERT_TRUE(ComputeTTestMaps(doc, 1));
    for (int p = 0; p < 9; ++p)
        EXPECT_EQ(doc.m_apMap2D1[0][p], 0.0f);
    EXPECT_EQ(doc.m_nMapDF1, 0);
}

}  // namespace

namespace {

TEST(CorrelationMaps, AMapThatCannotBeHadLeavesThePreviousMap)
{
    // Why: a new 3D map is allocated before the old one goes; when memory runs out the message is shown and the
    // previous map, its box and its type stay.
    CGyroluxDoc doc;
    doc.m_strDataType = ".vmr";
    doc.m_pMap3D = GyAlloc<float>(8);
    std::fill(doc.m_pMap3D, doc.m_pMap3D + 8, 2.5f);
    float* const before = doc.m_pMap3D;
    doc.m_nMapXStart = doc.m_nMapYStart = doc.m_nMapZStart = 0;
    doc.m_nMapXEnd = doc.m_nMapYEnd = doc.m_nMapZEnd = 1;
    // A box of 65536^3 voxels at resolution 1: no memory holds its floats.
    doc.m_nVTCXStart = doc.m_nVTCYStart = doc.m_nVTCZStart = 0;
    doc.m_nVTCXEnd = doc.m_nVTCYEnd = doc.m_nVTCZEnd = 65535;
    doc.m_nVTCResolution = 1;
    const float source = 0.5f;
    MessageRecorder messages;
    EXPECT_FALSE(doc.CreateNew3DMap(&source, 1, 0, "huge"));
    EXPECT_TRUE(messages.Has("Insufficient memory for creating 3D map!")) << messages.LastText();
    EXPECT_EQ(doc.m_pMap3D, before);
    EXPECT_EQ(doc.m_nMapXEnd, 1);
    EXPECT_EQ(doc.m_pMap3D[7], 2.5f);
}

}  // namespace

namespace {

TEST(CorrelationMaps, AVolumeWithoutTimeCoursesIsRefused)
{
    // Why: a script may call the routines on a volume without a VTC: a message, no map.
    CGyroluxDoc doc;
    doc.m_strDataType = ".vmr";
    doc.m_nVTCVolumes = 10;
    doc.m_pReferenceTC.assign(10, 1.0f);
    doc.m_pReferenceTC[0] = 0.0f;
    MessageRecorder messages;
    EXPECT_FALSE(ComputeCorrelationMaps(doc, 1));
    EXPECT_TRUE(messages.Has("ERROR: The document holds no time courses")) << messages.LastText();
    EXPECT_EQ(doc.m_pMap3D, nullptr);
}

}  // namespace
