// The document's protocol files: an FMR project opening with its protocol,
// the fallback to the VTC's folder, refusals that keep the protocol, the
// writer, and the imports through the document.
#include "PreprocessingTestSupport.h"
#include "ProtocolTestSupport.h"
#include "document/GyroluxDoc.h"
#include "document/formats/FmrHeader.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "preprocessing/PreprocessingRegistration.h"
#include "preprocessing/protocols/ProtocolFiles.h"
#include "preprocessing/protocols/PrtFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using pptest::CurrentFolderKeeper;
using prottest::ReadText;
using prottest::TempFolder;

// Records the status-bar lines.
class StatusRecorder {
public:
    StatusRecorder()
    {
        m_previous = SetStatusTextHandler([this](const std::string& text) { lines.push_back(text); });
    }
    ~StatusRecorder() { SetStatusTextHandler(m_previous); }
    std::vector<std::string> lines;

private:
    StatusTextHandler m_previous;
};

// A functional project of 2 slices of 4 x 4 pixels and 3 volumes whose header
// names protocolFile.
std::string WriteProject(const TempFolder& dir, const std::string& protocolFile)
{
    return prottest::WriteFmrProject(dir, protocolFile);
}

class ProtocolFiles : public ::testing::Test {
protected:
    void SetUp() override { RegisterPreprocessing(); }
    CurrentFolderKeeper keep;
    TempFolder dir;
    MessageRecorder messages;
};

TEST_F(ProtocolFiles, AnFMRProjectOpensWithTheProtocolItsHeaderNames)
{
    dir.Write("visual.prt", prottest::TwoConditionPrt());
    CGyroluxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteProject(dir, "visual.prt"))) << messages.LastText();
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    EXPECT_EQ(doc.m_strProtocolFile, "visual.prt");
    ASSERT_EQ(doc.m_nConditions, 2);
    EXPECT_EQ(doc.m_aConditions[1].strName, "Two  words  ");
    EXPECT_EQ(doc.m_strExperimentName, "Faces and houses");
}

TEST_F(ProtocolFiles, AMissingProtocolGivesTheMessageAndTheProjectStillOpens)
{
    CGyroluxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteProject(dir, "gone.prt")));
    ASSERT_EQ(messages.Count(), 1u);
    // The message names the project, the name it holds and the folder
    // looked in; the link is not erased, so that a save keeps it.
    const std::string text = messages.LastText();
    EXPECT_EQ(text.rfind("ERROR: Unable to open referenced protocol file > gone.prt < for reading!", 0), 0u) << text;
    for (const std::string& part : {dir.File("run.fmr"), "Looked for > gone.prt < in:\n  " + std::filesystem::path(dir.File("run.fmr")).parent_path().string()})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_EQ(doc.m_strProtocolFile, "gone.prt");
    EXPECT_EQ(doc.m_nConditions, 0);
    EXPECT_EQ(doc.m_nVolumes, 3);
}

TEST_F(ProtocolFiles, AFileNotWhereItsLinkSaysIsReadFromTheVTCFolder)
{
    // Why: a VTC and its protocol moved together with their folder keep
    // working, also with a link written on another system (backslashes,
    // drive letter, case); a protocol that lay in another folder is not
    // taken for one of the same name beside the VTC.
    std::filesystem::create_directories(dir.File("study"));
    dir.Write("study/visual.prt", prottest::TwoConditionPrt());
    StatusRecorder status;
    const struct {
        const char* link;
        bool found;
        bool elsewhere;  // found elsewhere than the link says
    } cases[] = {{"/old/study/visual.prt", true, true},
                 {"D:\\old\\STUDY\\VISUAL.prt", true, true},
                 {"visual.prt", true, false},  // relative to the VTC: where it says
                 {"/old/place/visual.prt", false, false},
                 {"/old/study/other.prt", false, false}};
    for (const auto& c : cases) {
        CGyroluxDoc doc;
        doc.m_strVTCFile = dir.File("study/run.vtc");
        messages.Clear();
        status.lines.clear();
        EXPECT_EQ(ReadProtocolFile(doc, c.link), c.found) << c.link;
        if (c.found) {
            EXPECT_EQ(messages.Count(), 0u) << c.link << ": " << messages.LastText();
            EXPECT_EQ(doc.m_nConditions, 2) << c.link;
            EXPECT_EQ(doc.m_strProtocolFile, c.link) << "the link stays as it was";
            if (!c.elsewhere) {
                EXPECT_TRUE(status.lines.empty()) << c.link;
                continue;
            }
            ASSERT_EQ(status.lines.size(), 1u) << c.link;
            EXPECT_EQ(status.lines[0].rfind("Could not read protocol file > ", 0), 0u);
            EXPECT_NE(status.lines[0].find("< from referenced location. Used instead directory from loaded VTC."),
                      std::string::npos);
        } else {
            const std::string text = messages.LastText();
            EXPECT_EQ(text.rfind("ERROR: Unable to open referenced protocol file > " + std::string(c.link) +
                                     " < for reading!",
                                 0),
                      0u)
                << text;
            // The VTC's folder is looked in only where it bears the name of the link's folder.
            const bool besideLooked = std::string(c.link).find("/study/") != std::string::npos;
            EXPECT_EQ(text.find("\n  " + dir.File("study")) != std::string::npos, besideLooked) << text;
            EXPECT_EQ(doc.m_strProtocolFile, c.link) << "the link is not erased";
        }
    }
}

TEST_F(ProtocolFiles, ARefusedFileKeepsTheProtocol)
{
    CGyroluxDoc doc;
    doc.AddProtocolInterval(doc.AddProtocolCondition("Kept"), 1, 2);
    doc.m_nProtocolResolution = 2;
    std::string bad = prottest::TwoConditionPrt();
    bad.replace(bad.find("NrOfConditions:  2"), 18, "NrOfConditions:  -4");
    EXPECT_FALSE(doc.ReadProtocolFile(dir.Write("bad.prt", bad)));
    EXPECT_TRUE(messages.Has("ERROR: Can not read protocol file > " + dir.File("bad.prt") + " < (line 16)"))
        << messages.LastText();
    EXPECT_EQ(doc.m_strProtocolFile, dir.File("bad.prt"));
    ASSERT_EQ(doc.m_nConditions, 1);
    EXPECT_EQ(doc.m_aConditions[0].strName, "Kept");
    EXPECT_EQ(doc.m_nProtocolResolution, 2);
}

TEST_F(ProtocolFiles, IntervalsBeyondTheRunAreNamedWhenTheProtocolIsLinked)
{
    // Why: a protocol whose intervals reach past the run's last volume was linked without a word, and the
    // analyses cut the intervals; the status line names them (the run of 25 volumes ends inside "Rest" 21-30).
    const struct {
        int volumes;
        bool named;
    } cases[] = {{30, false}, {25, true}};
    for (const auto& c : cases) {
        CGyroluxDoc doc;
        doc.m_strDataType = ".fmr";
        doc.m_nVolumes = c.volumes;
        StatusRecorder status;
        ASSERT_TRUE(doc.ReadProtocolFile(dir.Write("run.prt", prottest::TwoConditionPrt())));
        const std::string said = status.lines.empty() ? std::string() : status.lines.back();
        if (c.named)
            EXPECT_EQ(said, "WARNING: 1 interval of the stimulation protocol reaches beyond the run of 25 volumes (the "
                            "first: condition \"Rest\", 21 - 30); the analyses count it only up to volume 25.");
        else
            EXPECT_EQ(said.find("WARNING"), std::string::npos) << said;
    }
}

TEST_F(ProtocolFiles, TheWriterWritesTheLinkedFile)
{
    CGyroluxDoc doc;
    ASSERT_TRUE(doc.ReadProtocolFile(dir.Write("in.prt", prottest::TwoConditionPrt())));
    doc.m_strProtocolFile = dir.File("out.prt");
    EXPECT_TRUE(WriteProtocolFile(doc));
    EXPECT_EQ(ReadText(dir.File("out.prt")), prottest::TwoConditionPrt());
    EXPECT_EQ(messages.Count(), 0u);

    for (const std::string& where : {std::string("<none>"), dir.File("no/such/folder/out.prt")}) {
        doc.m_strProtocolFile = where;
        messages.Clear();
        EXPECT_FALSE(WriteProtocolFile(doc)) << where;
        EXPECT_EQ(messages.LastText().rfind("ERROR: Unable to open protocol file!", 0), 0u);
        // The file that could not be written is named; the link stays as it was.
        if (where != "<none>") {
            EXPECT_NE(messages.LastText().find(where), std::string::npos) << messages.LastText();
        }
        EXPECT_EQ(doc.m_strProtocolFile, where);
    }
    EXPECT_FALSE(std::filesystem::exists("<none>"));

    // A protocol that would not read back (a condition's name spanning two
    // lines) is refused with the reason and the file named; the file stays.
    doc.m_strProtocolFile = dir.File("out.prt");
    doc.m_aConditions[1].strName = "Task\nB";
    messages.Clear();
    EXPECT_FALSE(WriteProtocolFile(doc));
    EXPECT_EQ(messages.LastText().rfind("ERROR: The condition name > Task\nB < holds a line break", 0), 0u)
        << messages.LastText();
    EXPECT_NE(messages.LastText().find(dir.File("out.prt")), std::string::npos) << messages.LastText();
    EXPECT_EQ(ReadText(dir.File("out.prt")), prottest::TwoConditionPrt());
    EXPECT_EQ(doc.m_strProtocolFile, dir.File("out.prt"));
}

TEST_F(ProtocolFiles, TheIFISImportTakesTheProtocolAndTheTR)
{
    CGyroluxDoc doc;
    doc.m_fTR = 3000.0f;
    doc.m_strProtocolFile = "old.prt";
    ASSERT_TRUE(ImportIFISProtocol(doc, dir.Write("run.tdat", prottest::IFISRunLog())));
    EXPECT_EQ(doc.m_fTR, 2000.0f);
    EXPECT_EQ(doc.m_nProtocolResolution, 2);
    EXPECT_EQ(doc.m_strProtocolFile, "<none>");
    EXPECT_EQ(doc.m_nConditions, 2);

    std::string wrong = prottest::IFISRunLog();
    wrong.replace(wrong.find("BLOCK Task 20000"), 16, "BLOCK Rest 20000");
    wrong.replace(wrong.find("IFISVOLUMEDURATION 2000"), 23, "IFISVOLUMEDURATION 1500");
    EXPECT_FALSE(ImportIFISProtocol(doc, dir.Write("wrong.tdat", wrong)));
    EXPECT_EQ(messages.LastText(), "PARSING ERROR: Expected  > EVENT Task < ");
    EXPECT_EQ(doc.m_fTR, 2000.0f) << "a refused log changes nothing";
    EXPECT_EQ(doc.m_aConditions[1].nIntervals, 1);
    EXPECT_FALSE(ImportIFISProtocol(doc, dir.File("none.tdat")));
    EXPECT_EQ(messages.LastText(), "ERROR: Can not open .tdat file !");
}

TEST_F(ProtocolFiles, TheTableImportWritesOneFilePerRunBesideTheTable)
{
    // Why: 20 + 10 records give KW_Run1.prt and KW_Run2.prt in the table's
    // folder (not the current one); the document keeps run 2, linked.
    std::filesystem::create_directories(dir.File("elsewhere"));
    std::filesystem::current_path(dir.File("elsewhere"));
    CGyroluxDoc doc;
    ASSERT_TRUE(ImportProtocolTable(doc, dir.Write("table.txt", prottest::TwoRunTable())));
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    for (const char* name : {"KW_Run1.prt", "KW_Run2.prt"}) {
        GyStimulationProtocol p;
        std::string message;
        ASSERT_TRUE(gy::ReadPrtFile(dir.File(name), p, message)) << name << ": " << message;
        int volumes = 0;
        for (const GyProtocolCondition& c : p.m_aConditions)
            volumes += c.nIntervals;
        EXPECT_EQ(volumes, name[6] == '1' ? 20 : 10) << name;
        EXPECT_EQ(p.m_strExperimentName, "Eriksen Task");
        EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere/") + name));
    }
    EXPECT_EQ(doc.m_strProtocolFile, dir.File("KW_Run2.prt"));
    EXPECT_EQ(doc.m_nConditions, 2);
    EXPECT_EQ(doc.m_aConditions[1].anEnd.back(), 10);

    EXPECT_FALSE(ImportProtocolTable(doc, dir.File("none.txt")));
    EXPECT_EQ(messages.LastText(), "ERROR: Can not open file !");
    EXPECT_EQ(doc.m_strProtocolFile, dir.File("KW_Run2.prt"));
}

}  // namespace
