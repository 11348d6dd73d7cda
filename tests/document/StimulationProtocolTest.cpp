// The protocol record's operations: finding and adding conditions and
// intervals, colours and responses, clearing, and the unit conversions.
#include "document/StimulationProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

GyStimulationProtocol TwoConditions()
{
    GyStimulationProtocol p;
    p.AddProtocolCondition("Rest");
    p.AddProtocolCondition("Task A");
    return p;
}

TEST(StimulationProtocol, FindAndAddConditionTable)
{
    // Why: a name is found by exact, case-sensitive comparison; adding an
    // existing name returns its index and adds nothing.
    GyStimulationProtocol p = TwoConditions();
    struct Case {
        const char* name;
        int found;  // FindProtocolCondition
        int added;  // AddProtocolCondition, then the count
        int count;
    };
    const Case cases[] = {
        {"Rest", 0, 0, 2},   {"Task A", 1, 1, 2}, {"rest", -1, 2, 3},
        {"Task A ", -1, 3, 4}, {"", -1, 4, 5},      {"rest", 2, 2, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.FindProtocolCondition(c.name), c.found) << c.name;
        EXPECT_EQ(p.AddProtocolCondition(c.name), c.added) << c.name;
        EXPECT_EQ(p.m_nConditions, c.count) << c.name;
        EXPECT_EQ(p.m_aConditions.size(), static_cast<std::size_t>(c.count)) << c.name;
    }
    EXPECT_EQ(p.m_aConditions[2].nIntervals, 0);
    EXPECT_EQ(p.m_aConditions[2].color[0], 0);
}

TEST(StimulationProtocol, IntervalsGrowWithoutLimitAndCarryEmptyResponses)
{
    // Why: a table import makes one interval per volume; more than 200 must fit.
    GyStimulationProtocol p = TwoConditions();
    for (int v = 1; v <= 1000; ++v)
        p.AddProtocolInterval(1, v, v);
    p.AddProtocolInterval(-1, 5, 6);  // outside: nothing
    p.AddProtocolInterval(2, 5, 6);
    const GyProtocolCondition& c = p.m_aConditions[1];
    ASSERT_EQ(c.nIntervals, 1000);
    EXPECT_EQ(c.anStart[999], 1000);
    EXPECT_EQ(c.anEnd[999], 1000);
    EXPECT_EQ(c.anResponse1[999], -1);
    EXPECT_EQ(c.anResponse3[0], -1);
    EXPECT_EQ(c.astrResponseLabel[500], "");
    EXPECT_EQ(p.m_aConditions[0].nIntervals, 0);
}

TEST(StimulationProtocol, ColoursAndResponsesOnlyWhereTheyBelong)
{
    // Why: an index -1 or NrOfConditions changes nothing; a response needs an interval.
    GyStimulationProtocol p = TwoConditions();
    for (int bad : {-1, 2, 1000})
        p.SetProtocolConditionColor(bad, 1, 2, 3);
    p.SetProtocolConditionColor(1, 255, 0, 7);
    EXPECT_EQ(std::vector<int>(p.m_aConditions[0].color, p.m_aConditions[0].color + 3), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(std::vector<int>(p.m_aConditions[1].color, p.m_aConditions[1].color + 3), (std::vector<int>{255, 0, 7}));

    p.SetLastIntervalResponse(0, 1, 2, 3, "none");  // no interval yet
    EXPECT_TRUE(p.m_aConditions[0].anResponse1.empty());
    p.AddProtocolInterval(0, 1, 5);
    p.AddProtocolInterval(0, 11, 15);
    p.SetLastIntervalResponse(0, 1, 2, 0, "Left");
    p.SetLastIntervalResponse(-1, 9, 9, 9, "x");
    const GyProtocolCondition& c = p.m_aConditions[0];
    EXPECT_EQ(c.anResponse1, (std::vector<int>{-1, 1}));
    EXPECT_EQ(c.anResponse2, (std::vector<int>{-1, 2}));
    EXPECT_EQ(c.anResponse3, (std::vector<int>{-1, 0}));
    EXPECT_EQ(c.astrResponseLabel, (std::vector<std::string>{"", "Left"}));
}

TEST(StimulationProtocol, ClearKeepsUnitVersionColoursAndWidths)
{
    GyStimulationProtocol p = TwoConditions();
    p.m_nProtocolResolution = 2;
    p.m_nProtocolFileVersion = 1;
    p.m_anTextColor[1] = 17;
    p.m_nReferenceFuncThick = 5;
    p.m_strExperimentName = "Faces";
    p.m_strProtocolFile = "/data/run1.prt";
    p.ClearProtocol();
    EXPECT_TRUE(p.m_aConditions.empty());
    EXPECT_EQ(p.m_nConditions, 0);
    EXPECT_EQ(p.m_strExperimentName, "<untitled>");
    EXPECT_EQ(p.m_strProtocolFile, "<none>");
    EXPECT_EQ(p.m_nProtocolResolution, 2);
    EXPECT_EQ(p.m_nProtocolFileVersion, 1);
    EXPECT_EQ(p.m_anTextColor[1], 17);
    EXPECT_EQ(p.m_nReferenceFuncThick, 5);
}

TEST(StimulationProtocol, ConversionsAtTR2000AgainstHandValues)
{
    // Why: volume a..b is (a - 1) x TR .. b x TR in milliseconds, and back
    // with start = trunc(start / TR + 0.5) + 1, end = trunc(end / TR + 0.5).
    struct Case {
        int volumes[2];
        int msec[2];
    };
    const Case toMsec[] = {{{1, 10}, {0, 20000}}, {{3, 3}, {4000, 6000}}, {{0, 0}, {-2000, 0}}, {{5, 2}, {8000, 4000}}};
    for (const Case& c : toMsec) {
        GyStimulationProtocol p;
        p.AddProtocolInterval(p.AddProtocolCondition("A"), c.volumes[0], c.volumes[1]);
        p.ConvertProtocolToMsec(2000.0f);
        EXPECT_EQ(p.m_nProtocolResolution, 2);
        EXPECT_EQ(p.m_aConditions[0].anStart[0], c.msec[0]) << c.volumes[0];
        EXPECT_EQ(p.m_aConditions[0].anEnd[0], c.msec[1]) << c.volumes[1];
    }
    const Case toVolumes[] = {{{1, 10}, {0, 20000}},   {{2, 2}, {2500, 4999}}, {{1, 1}, {0, 1999}},
                              {{2, 2}, {1000, 3000}},   {{0, -1}, {-3000, -3000}}, {{2, 1}, {2999, 2999}}};
    for (const Case& c : toVolumes) {
        GyStimulationProtocol p;
        p.m_nProtocolResolution = 2;
        p.AddProtocolInterval(p.AddProtocolCondition("A"), c.msec[0], c.msec[1]);
        p.ConvertProtocolToVolumes(2000.0f);
        EXPECT_EQ(p.m_nProtocolResolution, 1);
        EXPECT_EQ(p.m_aConditions[0].anStart[0], c.volumes[0]) << c.msec[0];
        EXPECT_EQ(p.m_aConditions[0].anEnd[0], c.volumes[1]) << c.msec[1];
    }
}

TEST(StimulationProtocol, ConvertingToTheUnitItHasChangesNothing)
{
    GyStimulationProtocol p;
    p.AddProtocolInterval(p.AddProtocolCondition("A"), 3, 7);
    p.ConvertProtocolToVolumes(2000.0f);
    EXPECT_EQ(p.m_nProtocolResolution, 1);
    EXPECT_EQ(p.m_aConditions[0].anStart[0], 3);
    p.m_nProtocolResolution = 2;
    p.ConvertProtocolToMsec(2000.0f);
    EXPECT_EQ(p.m_nProtocolResolution, 2);
    EXPECT_EQ(p.m_aConditions[0].anEnd[0], 7);
    // An empty protocol in milliseconds still takes the unit.
    GyStimulationProtocol empty;
    empty.m_nProtocolResolution = 2;
    empty.ConvertProtocolToVolumes(2000.0f);
    EXPECT_EQ(empty.m_nProtocolResolution, 1);
}

TEST(StimulationProtocol, HugeTimesStopAtTheEndsOfAnInt)
{
    // Why: a long run in milliseconds with a large TR must not overflow.
    GyStimulationProtocol p;
    p.AddProtocolInterval(p.AddProtocolCondition("A"), 2000000000, 2100000000);
    p.ConvertProtocolToMsec(3000.0f);
    EXPECT_EQ(p.m_aConditions[0].anStart[0], 2147483647);
    EXPECT_EQ(p.m_aConditions[0].anEnd[0], 2147483647);
}

}  // namespace

TEST(StimulationProtocol, IntervalsBeyondTheRunAreNamed)
{
    // Why: intervals that reach past the run's last volume were cut by the analyses without a word; the text names
    // how many reach beyond and the first of them, in volumes and in milliseconds, and is empty when all fit.
    struct Case {
        const char* what;
        int resolution;  // 1 volumes, 2 ms
        std::vector<std::pair<int, int>> intervals;
        int volumes;
        float tr;
        const char* text;
    };
    const Case cases[] = {
        {"all inside", 1, {{1, 10}, {21, 30}}, 30, 2000.0f, ""},
        {"one beyond", 1, {{1, 10}, {95, 110}}, 100, 2000.0f,
         "WARNING: 1 interval of the stimulation protocol reaches beyond the run of 100 volumes (the first: condition "
         "\"Task\", 95 - 110); the analyses count it only up to volume 100."},
        {"two beyond", 1, {{41, 50}, {51, 60}}, 45, 2000.0f,
         "WARNING: 2 intervals of the stimulation protocol reach beyond the run of 45 volumes (the first: condition "
         "\"Task\", 41 - 50); the analyses count them only up to volume 45."},
        {"milliseconds inside", 2, {{0, 9999}, {10000, 19999}}, 10, 2000.0f, ""},
        {"milliseconds beyond", 2, {{0, 9999}, {18000, 26000}}, 10, 2000.0f,
         "WARNING: 1 interval of the stimulation protocol reaches beyond the run of 10 volumes (the first: condition "
         "\"Task\", 18000 - 26000 ms); the analyses count it only up to 20000 ms."},
    };
    for (const Case& c : cases) {
        GyStimulationProtocol p;
        p.m_nProtocolResolution = c.resolution;
        const int task = p.AddProtocolCondition("Task");
        for (const auto& [start, end] : c.intervals)
            p.AddProtocolInterval(task, start, end);
        EXPECT_EQ(p.IntervalsBeyondRunText(c.volumes, c.tr), c.text) << c.what;
    }
}
