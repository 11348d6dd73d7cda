// The protocol imports: IFIS run logs (.tdat) with blocks, responses and
// colours, the colours of the options text, and protocol tables of several
// runs; with their bad inputs.
#include "ProtocolTestSupport.h"
#include "preprocessing/protocols/ProtocolImports.h"
#include "preprocessing/protocols/PrtFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<int> ColorOf(const GyStimulationProtocol& p, const std::string& name)
{
    const int c = p.FindProtocolCondition(name);
    if (c < 0)
        return {};
    return {p.m_aConditions[c].color[0], p.m_aConditions[c].color[1], p.m_aConditions[c].color[2]};
}

gy::IFISImport Imported(const std::string& text)
{
    gy::IFISImport out;
    std::string message;
    EXPECT_TRUE(gy::ParseIFISRunLog(text, "run.tdat", GyStimulationProtocol{}, out, message)) << message;
    return out;
}

// ---- IFIS run logs -------------------------------------------------------------------

TEST(IFISImport, BlocksCountFromTheFirstStart)
{
    // Why: the first block start (120000 ms) is time 0; a later one at 150000 starts at 30000.
    const gy::IFISImport in = Imported(prottest::IFISRunLog());
    const GyStimulationProtocol& p = in.protocol;
    EXPECT_TRUE(in.hasTR);
    EXPECT_EQ(in.TR, 2000);
    EXPECT_EQ(p.m_nProtocolResolution, 2);
    EXPECT_EQ(p.m_strExperimentName, "Faces");
    EXPECT_EQ(p.m_strProtocolFile, "<none>");
    ASSERT_EQ(p.m_nConditions, 2) << "the block after the run end is not read";
    EXPECT_EQ(p.m_aConditions[0].strName, "Rest");
    EXPECT_EQ(p.m_aConditions[0].anStart, (std::vector<int>{0, 60000}));
    EXPECT_EQ(p.m_aConditions[0].anEnd, (std::vector<int>{30000, 80000}));
    EXPECT_EQ(p.m_aConditions[1].anStart, (std::vector<int>{30000}));
    EXPECT_EQ(p.m_aConditions[1].anEnd, (std::vector<int>{50000}));
}

TEST(IFISImport, ResponsesGoToTheLastIntervalOfTheCurrentCondition)
{
    // Why: a response with third value 0 carries a label; it belongs to the
    // last interval of the condition of the last block start.
    const GyStimulationProtocol p = Imported(prottest::IFISRunLog()).protocol;
    const GyProtocolCondition& task = p.m_aConditions[1];
    EXPECT_EQ(task.anResponse1, (std::vector<int>{1}));
    EXPECT_EQ(task.anResponse2, (std::vector<int>{250}));
    EXPECT_EQ(task.anResponse3, (std::vector<int>{0}));
    EXPECT_EQ(task.astrResponseLabel, (std::vector<std::string>{"Left"}));
    const GyProtocolCondition& rest = p.m_aConditions[0];
    EXPECT_EQ(rest.anResponse1, (std::vector<int>{-1, 2}));
    EXPECT_EQ(rest.anResponse3, (std::vector<int>{-1, 1}));
    EXPECT_EQ(rest.astrResponseLabel, (std::vector<std::string>{"", ""}));
}

TEST(IFISImport, OptionsColourTheConditions)
{
    const GyStimulationProtocol p = Imported(prottest::IFISRunLog()).protocol;
    EXPECT_EQ(ColorOf(p, "Rest"), (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(ColorOf(p, "Task"), (std::vector<int>{255, 0, 0}));
}

TEST(IFISImport, AnUnknownNameStopsTheColouring)
{
    // Why: entries are taken in order; the first name that is no condition ends the work.
    const struct {
        const char* options;
        std::vector<int> rest;
        std::vector<int> task;
    } cases[] = {
        {"Rest:100,100,100;Task:255,0,0;", {100, 100, 100}, {255, 0, 0}},
        {"Rest:100,100,100;Other:1,2,3;Task:255,0,0;", {100, 100, 100}, {0, 0, 0}},
        {"Task:1,2,3", {0, 0, 0}, {1, 2, 3}},
        {"Rest:9,8", {0, 0, 0}, {0, 0, 0}},
        {"Rest:1,2,3;Task:4,5,6;Rest:7,7,7;", {1, 2, 3}, {4, 5, 6}},
        {"", {0, 0, 0}, {0, 0, 0}},
        {"Rest:x,,300;", {0, 0, 300}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        GyStimulationProtocol p;
        p.AddProtocolCondition("Rest");
        p.AddProtocolCondition("Task");
        gy::SetProtocolColorsFromOptions(p, c.options);
        EXPECT_EQ(ColorOf(p, "Rest"), c.rest) << c.options;
        EXPECT_EQ(ColorOf(p, "Task"), c.task) << c.options;
    }
}

TEST(IFISImport, WithoutATestNameNoBlockEnds)
{
    // Why: the block start is "START" and the end "SCAN" plus an empty name,
    // which never matches: the condition exists but has no interval.
    const gy::IFISImport in = Imported("RUNID IFISRUNCONDITION Plain\n1000 SCAN START Rest\n4000 SCAN BLOCK Rest 3000\n");
    ASSERT_EQ(in.protocol.m_nConditions, 1);
    EXPECT_EQ(in.protocol.m_aConditions[0].nIntervals, 0);
    EXPECT_FALSE(in.hasTR);
}

TEST(IFISImport, AWrongBlockEndGivesTheParsingMessageAndKeepsThePrevious)
{
    std::string log = prottest::IFISRunLog();
    log.replace(log.find("BLOCK Rest 30000"), 16, "BLOCK Task 30000");
    gy::IFISImport out;
    out.protocol.AddProtocolCondition("previous");
    std::string message;
    EXPECT_FALSE(gy::ParseIFISRunLog(log, "run.tdat", GyStimulationProtocol{}, out, message));
    EXPECT_EQ(message, "PARSING ERROR: Expected  > EVENT Rest < ");
    EXPECT_EQ(out.protocol.m_aConditions[0].strName, "previous");
}

TEST(IFISImport, BadInputsTable)
{
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"runid cut", "RUNID IFISVOLUMEDURATION", "ends before the value of a RUNID entry"},
        {"duration no number", "RUNID IFISVOLUMEDURATION fast\n", "\"fast\""},
        {"duration 0", "RUNID IFISVOLUMEDURATION 0\n", "volume duration of 0 ms"},
        {"duration negative", "RUNID IFISVOLUMEDURATION -2000\n", "volume duration of -2000 ms"},
        {"time no number", "RUNID IFISFMRIANALYSISTESTS a:Block\nsoon SCAN BLOCKSTART Rest\n", "\"SOON\""},
        {"start cut", "RUNID IFISFMRIANALYSISTESTS a:Block\n100 SCAN BLOCKSTART", "ends before the condition"},
        {"end cut", "RUNID IFISFMRIANALYSISTESTS a:Block\n100 SCAN BLOCKSTART Rest 200 SCAN BLOCK Rest",
         "ends before a block's duration"},
        {"300-character name", "RUNID IFISFMRIANALYSISTESTS a:Block\n100 SCAN BLOCKSTART " + std::string(300, 'r'),
         "more than 255"},
        {"response cut", "100 SCAN RESPONSE Button 1 2", "ends before the values of a response"},
        {"response label cut", "100 SCAN RESPONSE Button 1 2 0", "ends before the label"},
        {"scan cut", "100 SCAN", "ends before the event"},
        {"block beyond an int", "RUNID IFISFMRIANALYSISTESTS a:Block\n-2000000000 SCAN BLOCKSTART A\n"
                                "1 SCAN BLOCK A 1\n2000000000 SCAN BLOCKSTART A\n3 SCAN BLOCK A 1\n",
         "beyond the times"},
    };
    for (const auto& c : cases) {
        gy::IFISImport out;
        out.protocol.AddProtocolCondition("previous");
        std::string message;
        EXPECT_FALSE(gy::ParseIFISRunLog(c.text, "/logs/run.tdat", GyStimulationProtocol{}, out, message)) << c.name;
        EXPECT_EQ(message.rfind("ERROR: Can not read .tdat file > /logs/run.tdat < (line ", 0), 0u)
            << c.name << ": " << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(out.protocol.m_aConditions.size(), 1u) << c.name;
    }
    // Tokens the log does not know are skipped, also as the first.
    const gy::IFISImport plain = Imported("Hello 12 RUNID IFISRUNCONDITION x\n");
    EXPECT_EQ(plain.protocol.m_strExperimentName, "x");
    EXPECT_EQ(plain.protocol.m_nConditions, 0);
}

TEST(IFISImport, EveryCutOffCopyIsReadOrRefused)
{
    const std::string log = prottest::IFISRunLog();
    for (std::size_t n = 0; n <= log.size(); ++n) {
        gy::IFISImport out;
        std::string message;
        if (!gy::ParseIFISRunLog(log.substr(0, n), "cut.tdat", GyStimulationProtocol{}, out, message)) {
            EXPECT_FALSE(message.empty()) << n;
        }
    }
}

TEST(IFISImport, TheFileAndItsOpenMessage)
{
    prottest::TempFolder dir;
    gy::IFISImport out;
    std::string message;
    EXPECT_FALSE(gy::ReadIFISRunLog(dir.File("none.tdat"), GyStimulationProtocol{}, out, message));
    EXPECT_EQ(message, "ERROR: Can not open .tdat file !");
    ASSERT_TRUE(gy::ReadIFISRunLog(dir.Write("crlf.tdat", prottest::WithCRLF(prottest::IFISRunLog())),
                                   GyStimulationProtocol{}, out, message))
        << message;
    EXPECT_EQ(gy::FormatPrtText(out.protocol), gy::FormatPrtText(Imported(prottest::IFISRunLog()).protocol));
}

// ---- protocol tables -----------------------------------------------------------------

// The protocol file of one run, as the format lays it out.
std::string ExpectedRunFile(const std::vector<std::pair<std::string, std::vector<int>>>& conditions,
                            const std::vector<std::string>& colours)
{
    std::string t = "\nFileVersion:        2\n\nResolutionOfTime:   Volumes\n\nExperiment:         Eriksen Task\n\n"
                    "BackgroundColor:    0 0 0\nTextColor:          255 255 255\n\nTimeCourseColor:    255 255 255\n"
                    "TimeCourseThick:    3\nReferenceFuncColor: 0 0 80\nReferenceFuncThick: 3\n\n"
                    "NrOfConditions:  " + std::to_string(conditions.size()) + "\n";
    for (std::size_t c = 0; c < conditions.size(); ++c) {
        t += "\n" + conditions[c].first + "\n" + std::to_string(conditions[c].second.size()) + "\n";
        for (int v : conditions[c].second) {
            char line[32];
            std::snprintf(line, sizeof line, "%4i %4i\n", v, v);
            t += line;
        }
        t += "Color: " + colours[c] + "\n";
    }
    return t;
}

std::vector<int> Volumes(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

TEST(ProtocolTable, TwoRunsGiveOneProtocolEach)
{
    // Why: 20 records of run A and 10 of run B give KW_Run1 (volumes 1..20)
    // and KW_Run2 (volumes 1..10), one-volume intervals, coloured by name.
    std::vector<GyStimulationProtocol> runs;
    std::string message;
    ASSERT_TRUE(gy::ParseProtocolTable(prottest::TwoRunTable(), "t.txt", GyStimulationProtocol{}, runs, message))
        << message;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(gy::FormatPrtText(runs[0]),
              ExpectedRunFile({{"Fixation", Volumes(1, 5)}, {"I", Volumes(6, 12)}, {"C", Volumes(13, 20)}},
                              {"100 100 100", "200 0 0", "0 200 0"}));
    EXPECT_EQ(gy::FormatPrtText(runs[1]),
              ExpectedRunFile({{"C", Volumes(1, 4)}, {"Fixation", Volumes(5, 10)}}, {"0 200 0", "100 100 100"}));
    EXPECT_EQ(gy::ProtocolTableRunFileName(2), "KW_Run2.prt");
}

TEST(ProtocolTable, MoreThan200VolumesOfOneCondition)
{
    std::string table;
    for (int v = 0; v < 250; ++v)
        table += prottest::TableRecord("R1", "ignored", 0);
    table += prottest::TableRecord("R1", "Beyond", 1);
    std::vector<GyStimulationProtocol> runs;
    std::string message;
    ASSERT_TRUE(gy::ParseProtocolTable(table, "t.txt", GyStimulationProtocol{}, runs, message)) << message;
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].m_aConditions[0].nIntervals, 250);
    EXPECT_EQ(runs[0].m_aConditions[1].anStart, (std::vector<int>{251}));
    // Only the first three conditions are coloured, and only by their names.
    EXPECT_EQ(ColorOf(runs[0], "Beyond"), (std::vector<int>{0, 0, 0}));
}

TEST(ProtocolTable, BadInputsTable)
{
    const std::string good = prottest::TableRecord("A", "I", 1);
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"empty", "", "holds no record"},
        {"blank", " \n\n", "holds no record"},
        {"record cut", good + "A s1 x I 1 2 y 3 a b c d 1 4", "ends before field 15"},
        {"integer field no number", "A s1 x I one 2 y 3 a b c d 1 4 5\n", "\"one\" for field 5"},
        {"flag beyond an int", "A s1 x I 1 2 y 3 a b c d 99999999999 4 5\n", "field 13"},
        {"300-character condition", prottest::TableRecord("A", std::string(300, 'c'), 1), "more than 255"},
    };
    for (const auto& c : cases) {
        std::vector<GyStimulationProtocol> runs(1);
        std::string message;
        EXPECT_FALSE(gy::ParseProtocolTable(c.text, "/t/table.txt", GyStimulationProtocol{}, runs, message)) << c.name;
        EXPECT_EQ(message.rfind("ERROR: Can not read protocol table > /t/table.txt < (line ", 0), 0u)
            << c.name << ": " << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(runs.size(), 1u) << c.name;
    }
    std::vector<GyStimulationProtocol> runs;
    std::string message;
    EXPECT_FALSE(gy::ReadProtocolTable("/no/such/table.txt", GyStimulationProtocol{}, runs, message));
    EXPECT_EQ(message, "ERROR: Can not open file !");
}

}  // namespace
