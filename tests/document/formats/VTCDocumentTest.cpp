// The document's volume time course: linking (file held open) with the path
// fallbacks, loading into memory, saving (never truncating the linked file),
// the link dialog's values, the averaging slot, the task rows and the
// document information. A refused file leaves the earlier VTC as it was.
#include "MapDocTestSupport.h"
#include "app/ComputingTask.h"
#include "document/DocumentGlobals.h"
#include "document/DocumentHooks.h"
#include "document/DocumentInfo.h"
#include "document/maps/MapDialogValues.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using doctest::ReadBytes;
using doctest::TempFolder;
using doctest::WriteBytes;
using namespace maptest;

// The program-wide values a version-2 VTC overwrites, put back after a test.
class GlobalsKeeper {
public:
    GlobalsKeeper()
        : m_shift(g_nHRFShift), m_delta(g_fHRFDelta), m_tau(g_fHRFTau), m_size(g_nSegmentSize),
          m_offset(g_nSegmentOffset), m_cwd(CurrentFolder())
    {
    }
    ~GlobalsKeeper()
    {
        g_nHRFShift = m_shift;
        g_fHRFDelta = m_delta;
        g_fHRFTau = m_tau;
        g_nSegmentSize = m_size;
        g_nSegmentOffset = m_offset;
        std::error_code ec;
        std::filesystem::current_path(m_cwd, ec);
    }

private:
    // The current folder (a test that opened a document in a removed temporary
    // folder may have left it unreadable: then the system's temporary folder).
    static std::filesystem::path CurrentFolder()
    {
        std::error_code ec;
        std::filesystem::path p = std::filesystem::current_path(ec);
        return ec ? std::filesystem::temp_directory_path() : p;
    }

    int m_shift;
    float m_delta, m_tau;
    int m_size, m_offset;
    std::filesystem::path m_cwd;
};

class StatusCapture {
public:
    StatusCapture() : m_previous(SetStatusTextHandler([this](const std::string& t) { m_text = t; })) {}
    ~StatusCapture() { SetStatusTextHandler(m_previous); }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
    StatusTextHandler m_previous;
};

// A volume of 16 x 16 x 16 voxels (sizes only) and a version-2 VTC beside it.
struct Fixture {
    GlobalsKeeper keep;
    TempFolder dir;
    CGyroluxDoc doc;
    gy::VtcHeader header = VtcHeaderFor(2);
    std::vector<std::uint16_t> values = VtcValues(header);
    std::string path;
    Fixture()
    {
        MakeVMR(doc, 16, 16, 16);
        path = dir.File("run1.vtc");
        WriteBytes(path, VtcFileBytes(header, values));
    }
    std::vector<std::uint16_t> TimeCourse(std::uint64_t voxel) const
    {
        std::vector<std::uint16_t> tc(static_cast<std::size_t>(header.volumes));
        EXPECT_TRUE(doc.m_pVTCFile && doc.m_pVTCFile->ReadTimeCourse(voxel, tc.data()));
        return tc;
    }
    std::vector<std::uint16_t> Expected(std::uint64_t voxel) const
    {
        const auto first = values.begin() + static_cast<std::ptrdiff_t>(voxel * header.volumes);
        return {first, first + header.volumes};
    }
};

}  // namespace

TEST(VTCDocument, ALinkedVtcHasItsHeaderInTheDocumentAndItsFileHeldOpen)
{
    Fixture f;
    CGyroluxDoc& d = f.doc;
    d.m_aTTestIntervals[0] = {"1 - 3"};
    d.m_aTTestIntervals[3] = {"4 - 9"};
    d.m_strGLMFile = f.dir.File("a.glm");
    d.m_pVTCData = GyAlloc<std::uint16_t>(4);
    MessageRecorder messages;
    ASSERT_TRUE(d.LoadVTC(f.path)) << messages.LastText();
    EXPECT_TRUE(d.HasLinkedVTC());
    EXPECT_EQ(d.m_bVTCLinked, 1);
    EXPECT_EQ(d.m_pVTCData, nullptr);
    EXPECT_EQ(d.m_strVTCFile, f.path);
    EXPECT_EQ(d.m_nVTCVersion, 2);
    EXPECT_EQ(d.m_strVTCSourceFMR, "run1.fmr");
    EXPECT_EQ(d.m_strProtocolFile, "visual.prt");
    EXPECT_EQ(d.m_nVTCVolumes, 5);
    EXPECT_EQ(d.m_nVTCResolution, 2);
    EXPECT_EQ(d.m_nVTCXStart, 2);
    EXPECT_EQ(d.m_nVTCZEnd, 4);
    EXPECT_EQ(d.m_bVTCInTalSpace, 0);
    EXPECT_EQ(d.m_nVTCHeaderSize, 2 + 9 + 11 + 16 + 18);
    EXPECT_FLOAT_EQ(d.m_fTR, 1750.0f);
    EXPECT_EQ(g_nHRFShift, 3);
    EXPECT_FLOAT_EQ(g_fHRFDelta, 2.0f);
    EXPECT_FLOAT_EQ(g_fHRFTau, 1.0f);
    EXPECT_EQ(g_nSegmentSize, 14);
    EXPECT_EQ(g_nSegmentOffset, 2);
    EXPECT_TRUE(std::all_of(std::begin(d.m_aTTestIntervals), std::end(d.m_aTTestIntervals),
                            [](const auto& l) { return l.empty(); }));
    EXPECT_EQ(d.m_strGLMFile, f.dir.File("a.glm"));  // only the link command forgets it
    EXPECT_EQ(f.TimeCourse(7), f.Expected(7));

    // Into memory: the same values, the file closed.
    ASSERT_TRUE(d.LoadDataOfReferencedVTC()) << messages.LastText();
    EXPECT_FALSE(d.HasLinkedVTC());
    EXPECT_EQ(d.m_bVTCLinked, 0);
    ASSERT_NE(d.m_pVTCData, nullptr);
    EXPECT_TRUE(std::equal(f.values.begin(), f.values.end(), d.m_pVTCData));
    EXPECT_EQ(d.m_strVTCFile, f.path);
    // Nothing is linked any more: nothing happens.
    EXPECT_FALSE(d.LoadDataOfReferencedVTC());
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();

    // A version-1 VTC leaves the TR and the program-wide values as they were.
    const gy::VtcHeader v1 = VtcHeaderFor(1);
    WriteBytes(f.dir.File("old.vtc"), VtcFileBytes(v1, VtcValues(v1)));
    g_nHRFShift = 9;
    d.m_fTR = 2222.0f;
    ASSERT_TRUE(d.LoadVTC(f.dir.File("old.vtc"))) << messages.LastText();
    EXPECT_EQ(d.m_nVTCVersion, 1);
    EXPECT_EQ(d.m_strProtocolFile, "<none>");
    EXPECT_EQ(g_nHRFShift, 9);
    EXPECT_FLOAT_EQ(d.m_fTR, 2222.0f);
    EXPECT_EQ(d.m_pVTCData, nullptr);
    EXPECT_EQ(d.m_nVTCHeaderSize, 2 + 9 + 16);
}

TEST(VTCDocument, BadVtcFilesGiveAMessageAndLeaveTheEarlierVtcLinked)
{
    Fixture f;
    MessageRecorder messages;
    ASSERT_TRUE(f.doc.LoadVTC(f.path)) << messages.LastText();
    const std::string before = VtcState(f.doc);
    const std::string good = VtcFileBytes(f.header, VtcValues(f.header, 5));
    const std::size_t sizes = 2 + 9 + 11;  // NrOfVolumes, then resolution and the box
    auto with = [&](std::size_t at, int v) {
        std::string b = good;
        b[at] = static_cast<char>(v & 0xff);
        b[at + 1] = static_cast<char>((v >> 8) & 0xff);
        return b;
    };
    gy::VtcHeader outside = f.header;
    outside.xStart = 10;
    outside.xEnd = 16;  // the end must lie inside the 16 voxels
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut in the header", good.substr(0, 20)},
        {"cut in the data", good.substr(0, good.size() - 3)},
        {"more volumes than the file holds", with(sizes, 6)},
        {"hostile volume count", with(sizes, 0xffff)},
        {"no volumes", with(sizes, 0)},
        {"resolution 0", with(sizes + 2, 0)},
        {"box ending below its start", with(sizes + 6, 1)},
        {"newer version", with(0, 3)},
        {"source name without an end", std::string("\x02\x00", 2) + std::string(5000, 'a')},
        {"box beyond the volume", VtcFileBytes(outside, VtcValues(outside))},
    };
    for (const Case& c : cases) {
        const std::string path = f.dir.File("bad.vtc");
        WriteBytes(path, c.bytes);
        messages.Clear();
        EXPECT_FALSE(f.doc.LoadVTC(path)) << c.what;
        EXPECT_EQ(messages.Count(), 1u) << c.what;
        EXPECT_EQ(VtcState(f.doc), before) << c.what;
        EXPECT_EQ(f.TimeCourse(3), f.Expected(3)) << c.what;
    }
    EXPECT_EQ(messages.LastText(),
              " ERROR: VTC file position (0-3  10-15  4-7) does not fit in VMR file (0-15  0-15  0-15). ");
    WriteBytes(f.dir.File("bad.vtc"), with(0, 3));
    f.doc.LoadVTC(f.dir.File("bad.vtc"));
    EXPECT_EQ(messages.LastText(), gy::kVtcNewerVersion);
    EXPECT_EQ(VtcState(f.doc), before);
}

TEST(VTCDocument, AMissingVtcIsSoughtBesideTheGlmNeverInTheCurrentFolder)
{
    Fixture f;
    MessageRecorder messages;
    StatusCapture status;
    std::filesystem::create_directory(f.dir.File("elsewhere"));
    const std::filesystem::path before = std::filesystem::current_path();

    // The current folder holds a run of that name: it is not taken.
    std::filesystem::current_path(f.dir.Path());
    for (const char* stored : {"/no/such/folder/run1.vtc", "D:\\fmri\\run1.vtc"}) {
        messages.Clear();
        EXPECT_FALSE(f.doc.LoadVTC(stored)) << stored;
        EXPECT_NE(messages.LastText().find(stored), std::string::npos) << messages.LastText();
    }
    // Found where it says: the status text is emptied.
    ASSERT_TRUE(f.doc.LoadVTC(f.path));
    EXPECT_EQ(status.Text(), "");

    // A name the GLM holds: in the GLM's folder where that folder moved with
    // its name, also for a path written on another system; the status line
    // names the file used.
    std::filesystem::current_path(f.dir.File("elsewhere"));
    const std::string glm = f.dir.File("study.glm");
    const std::string folder = std::filesystem::path(f.path).parent_path().filename().string();
    for (const std::string& stored : {"/no/such/" + folder + "/run1.vtc", "D:\\fmri\\" + folder + "\\run1.vtc"}) {
        ASSERT_TRUE(f.doc.LoadVTC(stored, glm)) << messages.LastText();
        EXPECT_EQ(std::filesystem::path(f.doc.m_strVTCFile), std::filesystem::path(f.path));
        EXPECT_NE(status.Text().find(f.path), std::string::npos) << status.Text();
        EXPECT_TRUE(f.doc.HasLinkedVTC());
    }

    // Nowhere, or a run of another folder: the message names the GLM and the
    // folders looked in; the link stays.
    const std::string state = VtcState(f.doc);
    for (const std::string& stored : {std::string("/no/such/folder/run1.vtc"), "/no/such/" + folder + "/other.vtc"}) {
        messages.Clear();
        EXPECT_FALSE(f.doc.LoadVTC(stored, glm)) << stored;
        const std::string text = messages.LastText();
        EXPECT_EQ(text.rfind("ERROR: Unable to open referenced .VTC file > " + stored + " < for reading!", 0), 0u)
            << text;
        EXPECT_NE(text.find(glm), std::string::npos) << text;
        EXPECT_NE(text.find("\n  /no/such/"), std::string::npos) << text;
    }
    EXPECT_EQ(VtcState(f.doc), state);
    std::filesystem::current_path(before);
}

TEST(VTCDocument, SavingALinkedVtcCopiesItsFileAndNeverTruncatesTheLinkedFile)
{
    Fixture f;
    MessageRecorder messages;
    const std::string original = ReadBytes(f.path);
    ASSERT_TRUE(f.doc.LoadVTC(f.path));
    f.doc.m_pAvgVTCFile = std::make_unique<gy::VtcLinkedFile>();

    // A copy from the open file: byte for byte the original (same header values).
    ASSERT_TRUE(f.doc.SaveVTC(f.dir.File("copy.vtc"))) << messages.LastText();
    EXPECT_EQ(ReadBytes(f.dir.File("copy.vtc")), original);
    EXPECT_EQ(f.doc.m_pAvgVTCFile, nullptr);  // the averaging VTC is closed first

    // Over the linked file itself, with a new protocol name: every value is
    // still in the file, and the link follows the new file.
    f.doc.m_strProtocolFile = "other-protocol.prt";
    ASSERT_TRUE(f.doc.SaveVTC(f.path)) << messages.LastText();
    gy::VtcHeader back;
    std::unique_ptr<std::uint16_t[]> data;
    std::string message;
    ASSERT_EQ(gy::ReadVtcFile(f.path, back, data, message), gy::VtcResult::Ok) << message;
    EXPECT_EQ(back.protocol, "other-protocol.prt");
    EXPECT_TRUE(std::equal(f.values.begin(), f.values.end(), data.get()));
    EXPECT_TRUE(f.doc.HasLinkedVTC());
    EXPECT_EQ(f.doc.m_nVTCHeaderSize, static_cast<int>(back.headerSize));
    EXPECT_EQ(f.TimeCourse(11), f.Expected(11));

    // In memory: written from the buffer.
    ASSERT_TRUE(f.doc.LoadDataOfReferencedVTC());
    f.doc.m_strProtocolFile = "visual.prt";
    ASSERT_TRUE(f.doc.SaveVTC(f.dir.File("memory.vtc"))) << messages.LastText();
    EXPECT_EQ(ReadBytes(f.dir.File("memory.vtc")), original);
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();

    // A target that can not be written is reported; an existing file is kept.
    // (The message goes on with the system's reason.)
    EXPECT_FALSE(f.doc.SaveVTC(f.dir.File("missing/x.vtc")));
    EXPECT_EQ(messages.LastText().rfind(std::string(gy::kVtcWriteOpenError) + " (", 0), 0u) << messages.LastText();

    // No VTC: refused before anything is created.
    CGyroluxDoc none;
    MakeVMR(none, 16, 16, 16);
    messages.Clear();
    EXPECT_FALSE(none.SaveVTC(f.dir.File("copy.vtc")));
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_EQ(ReadBytes(f.dir.File("copy.vtc")), original);
    EXPECT_FALSE(none.SaveVTC(f.dir.File("new.vtc")));
    EXPECT_FALSE(std::filesystem::exists(f.dir.File("new.vtc")));
}

TEST(VTCDocument, TheTaskRowsSaveAndLoadTheDocumentsVtc)
{
    Fixture f;
    RegisterDocument();
    MessageRecorder messages;
    ASSERT_TRUE(f.doc.LoadVTC(f.path));
    CDocument* savedDoc = g_pComputingDoc;
    const QString savedTask = g_ComputingTask, savedArg = g_ComputingTaskArg;
    g_pComputingDoc = &f.doc;

    g_ComputingTask = QStringLiteral("SaveVTC");
    g_ComputingTaskArg = QString::fromStdString(f.dir.File("task.vtc"));
    ASSERT_TRUE(RunComputingTaskTable());
    EXPECT_EQ(ReadBytes(f.dir.File("task.vtc")), ReadBytes(f.path));

    g_ComputingTask = QStringLiteral("LoadDataOfReferencedVTC");
    ASSERT_TRUE(RunComputingTaskTable());
    EXPECT_FALSE(f.doc.HasLinkedVTC());
    ASSERT_NE(f.doc.m_pVTCData, nullptr);
    EXPECT_TRUE(std::equal(f.values.begin(), f.values.end(), f.doc.m_pVTCData));
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();

    g_pComputingDoc = savedDoc;
    g_ComputingTask = savedTask;
    g_ComputingTaskArg = savedArg;
}

TEST(VTCDocument, TheLinkDialogsValuesLinkLoadOrDetach)
{
    Fixture f;
    CGyroluxDoc& d = f.doc;
    MessageRecorder messages;
    VTCFilesValues v;
    v.Browse(f.path, "run1.vtc");
    d.m_strGLMFile = "/data/study.glm";
    d.m_aTTestIntervals[1] = {"2 - 4"};
    ASSERT_TRUE(d.LinkVTC(v)) << messages.LastText();
    EXPECT_TRUE(d.HasLinkedVTC());
    EXPECT_EQ(d.m_strGLMFile, "");
    EXPECT_TRUE(d.m_aTTestIntervals[1].empty());

    v.SetLoadIntoMemory(true);
    ASSERT_TRUE(d.LinkVTC(v)) << messages.LastText();
    EXPECT_FALSE(d.HasLinkedVTC());
    ASSERT_NE(d.m_pVTCData, nullptr);
    EXPECT_TRUE(std::equal(f.values.begin(), f.values.end(), d.m_pVTCData));

    // A file that is refused changes nothing.
    const std::string before = VtcState(d);
    VTCFilesValues bad = v;
    bad.Browse(f.dir.File("missing.vtc"), "missing.vtc");
    EXPECT_FALSE(d.LinkVTC(bad));
    EXPECT_EQ(messages.LastText(), gy::kVtcOpenError);
    EXPECT_EQ(VtcState(d), before);

    // A version-1 VTC is linked with the notice to upgrade it.
    const gy::VtcHeader v1 = VtcHeaderFor(1);
    WriteBytes(f.dir.File("old.vtc"), VtcFileBytes(v1, VtcValues(v1)));
    VTCFilesValues old;
    old.Browse(f.dir.File("old.vtc"), "old.vtc");
    messages.Clear();
    ASSERT_TRUE(d.LinkVTC(old));
    EXPECT_EQ(messages.LastText(), gy::kVtcUpgradeInfo);
    EXPECT_EQ(d.m_pVTCData, nullptr);

    old.Detach();
    ASSERT_TRUE(d.LinkVTC(old));
    EXPECT_FALSE(d.HasLinkedVTC());
    EXPECT_EQ(d.m_strVTCFile, "");
    EXPECT_EQ(d.m_nVTCVolumes, 0);
}

TEST(VTCDocument, TheProtocolNameAndTheAveragingVtcComeFromTheirHeaders)
{
    Fixture f;
    MessageRecorder messages;
    const gy::VtcHeader v1 = VtcHeaderFor(1);
    WriteBytes(f.dir.File("old.vtc"), VtcFileBytes(v1, VtcValues(v1)));
    EXPECT_EQ(f.doc.ReadVTCProtocolName(f.path), "visual.prt");
    EXPECT_EQ(f.doc.ReadVTCProtocolName(f.dir.File("old.vtc")), "");
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(f.doc.ReadVTCProtocolName(f.dir.File("missing.vtc")), "");
    EXPECT_EQ(messages.LastText(), gy::kVtcOpenError);

    // The averaging slot: the header only, no box check, no program-wide values.
    CGyroluxDoc small;
    MakeVMR(small, 4, 4, 4);
    g_nHRFShift = 8;
    small.m_fTR = 999.0f;
    ASSERT_EQ(small.LoadVTCForAVG(f.path), 1) << messages.LastText();
    ASSERT_NE(small.m_pAvgVTCFile, nullptr);
    EXPECT_EQ(small.m_nAvgVTCVersion, 2);
    EXPECT_EQ(small.m_strAvgVTCProtocol, "visual.prt");
    EXPECT_EQ(small.m_nAvgVTCVolumes, 5);
    EXPECT_EQ(small.m_nAvgVTCXEnd, 8);
    EXPECT_FLOAT_EQ(small.m_fAvgVTCTR, 1750.0f);
    EXPECT_EQ(small.m_nAvgVTCHeaderSize, 2 + 9 + 11 + 16 + 18);
    EXPECT_EQ(g_nHRFShift, 8);
    EXPECT_FLOAT_EQ(small.m_fTR, 999.0f);
    EXPECT_FALSE(small.HasLinkedVTC());
    messages.Clear();
    EXPECT_EQ(small.LoadVTCForAVG("/no/such/folder/none.vtc"), 0);
    EXPECT_EQ(messages.LastText().rfind("ERROR: Unable to open .VTC file > /no/such/folder/none.vtc <", 0), 0u);
}

TEST(VTCDocument, TheDocumentInformationShowsTheVtcOfAVolume)
{
    Fixture f;
    auto lines = [&] { return DocumentInfoLines(f.doc); };
    auto has = [](const std::vector<std::string>& l, const std::string& line) {
        return std::find(l.begin(), l.end(), line) != l.end();
    };
    EXPECT_EQ(lines().size(), 3u);  // no VTC: the volume's name and type only
    ASSERT_TRUE(f.doc.LoadVTC(f.path));
    EXPECT_TRUE(has(lines(), "VTC"));
    EXPECT_TRUE(has(lines(), "\tFile:\t" + f.path));
    EXPECT_TRUE(has(lines(), "\tState:\tlinked"));
    ASSERT_TRUE(f.doc.LoadDataOfReferencedVTC());
    EXPECT_TRUE(has(lines(), "\tState:\tin working memory"));
}
