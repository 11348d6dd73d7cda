// The slice order repaired by scripts on projects of 5 and 6 slice files
// whose images hold 100 x the file's number: the un-interleaved and reversed
// orders, and a rename that fails half-way, which must leave every file
// under its old name and the project file as it was.
#include "PreprocessingTestSupport.h"
#include "document/GyroluxDoc.h"
#include "document/formats/FmrHeader.h"
#include "platform/MessageBox.h"
#include "preprocessing/properties/SliceOrderScriptMethods.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string SosReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A project "run" of `slices` slice files of 2 volumes of 4 x 4 pixels.
struct SosProject {
    explicit SosProject(int n) : slices(n)
    {
        pptest::RunData run(slices, 2, 4, 4);
        for (int s = 0; s < slices; ++s)
            for (int v = 0; v < 2; ++v)
                std::fill_n(run.Image(s, v), run.Pixels(), static_cast<std::uint16_t>(100 * (s + 1) + v));
        EXPECT_TRUE(pptest::WriteRun(dir.Folder(), "run", run));
        FmrHeader h;
        h.nVolumes = 2;
        h.nSlices = slices;
        h.strPrefix = "run";
        h.nDimX = h.nDimY = 4;
        h.fTR = 2000.0f;
        h.fInterSliceTime = 80.0f;
        std::ofstream(dir.File("run.fmr"), std::ios::binary) << FormatFmrHeader(h);
        EXPECT_TRUE(doc.OnOpenDocument(dir.File("run.fmr"))) << messages.LastText();
    }
    // 100 x the old number of the file that now holds each slice.
    std::vector<int> FileValues() const
    {
        const pptest::RunData run = pptest::ReadRun(dir.Folder(), "run", slices, 2, 4, 4);
        std::vector<int> values;
        for (int s = 0; s < slices; ++s)
            values.push_back(run.Image(s, 0)[0]);
        return values;
    }

    int slices;
    pptest::CurrentFolderKeeper keep;
    pptest::TempFolder dir;
    MessageRecorder messages;
    CGyroluxDoc doc;
};

} // namespace

TEST(SliceOrderScriptMethods, UninterleaveAndReverseGiveTheSpatialOrder)
{
    struct Case {
        int slices;
        bool reverse;
        std::vector<int> values;  // slice by slice: 100 x the file it came from
    };
    // Un-interleave: file j becomes slice 2j - 1 for the first half, 2(j - h)
    // after it (5: 1 3 5 2 4; 6: 1 3 5 2 4 6).
    const Case cases[] = {
        {5, false, {100, 400, 200, 500, 300}},
        {6, false, {100, 400, 200, 500, 300, 600}},
        {5, true, {500, 400, 300, 200, 100}},
        {1, true, {100}},
    };
    for (const Case& c : cases) {
        SosProject p(c.slices);
        std::string message;
        ASSERT_TRUE(c.reverse ? gy::ReverseSliceOrder(p.doc, message) : gy::UninterleaveSliceOrder(p.doc, message))
            << message;
        EXPECT_EQ(p.FileValues(), c.values) << c.slices << (c.reverse ? " reversed" : " un-interleaved");
        EXPECT_EQ(p.messages.Count(), 0u) << p.messages.LastText();
        EXPECT_EQ(p.dir.Entries().size(), static_cast<std::size_t>(c.slices) + 1);
    }
}

TEST(SliceOrderScriptMethods, TheRecordedSliceOrderFollowsTheSlices)
{
    // Why: the position file records from which file each slice came and in
    // which order the slices were acquired; a reversed or un-interleaved run
    // kept the old record, so the slice scan time correction took an order
    // that no longer held. The run's own position file follows the slices; one
    // it shares with the run it was made from (found by the shorter name) is
    // left as it was.
    struct Case {
        bool reverse;
        bool own;  // the position file has the project's own name
        const char* record;
    };
    const std::string old = "FirstSliceX:        0.000000\nFirstSliceY:        0.000000\nFirstSliceZ:       -6.000000\n"
         "LastSliceX:         0.000000\nLastSliceY:         0.000000\nLastSliceZ:         6.000000\n"
                            "SliceFileOrder:   1 2 3 4 5\nSliceAcquisitionOrder: 1 2 3 4 5\n";
    const Case cases[] = {
        {true, true,
         "FirstSliceX:        0.000000\nFirstSliceY:        0.000000\nFirstSliceZ:        6.000000\n"
         "LastSliceX:         0.000000\nLastSliceY:         0.000000\nLastSliceZ:        -6.000000\n"
         "SliceFileOrder:   5 4 3 2 1\nSliceAcquisitionOrder: 5 4 3 2 1\n"},
        // Files in acquisition order of an interleaved scan: afterwards the
        // slices lie in space, acquired 1, 3, 5, 2, 4.
        {false, true,
         "FirstSliceX:        0.000000\nFirstSliceY:        0.000000\nFirstSliceZ:       -6.000000\n"
         "LastSliceX:         0.000000\nLastSliceY:         0.000000\nLastSliceZ:         0.000000\n"
         "SliceFileOrder:   1 4 2 5 3\nSliceAcquisitionOrder: 1 3 5 2 4\n"},
        {true, false,
         "FirstSliceX:        0.000000\nFirstSliceY:        0.000000\nFirstSliceZ:        6.000000\n"
         "LastSliceX:         0.000000\nLastSliceY:         0.000000\nLastSliceZ:        -6.000000\n"
         "SliceFileOrder:   5 4 3 2 1\nSliceAcquisitionOrder: 5 4 3 2 1\n"},
    };
    const std::string keys = "FileVersion:               2\nProjectType:             FMR\nNrOfSlices:                5\n";
    for (const Case& c : cases) {
        SosProject p(5);
        // The project "run.fmr": its own file is run_FMR.pos; a shared one
        // would be that of a run the name was made from.
        const std::string shared = p.dir.File("base_FMR.pos");
        const std::string own = p.dir.File("run_FMR.pos");
        if (!c.own) {
            std::filesystem::rename(p.dir.File("run.fmr"), p.dir.File("base_SCSAI.fmr"));
            p.doc.m_strFMRPath = p.dir.File("base_SCSAI.fmr");
        }
        const std::string before = c.own ? own : shared;
        std::ofstream(before, std::ios::binary) << keys + old;
        std::string message;
        ASSERT_TRUE(c.reverse ? gy::ReverseSliceOrder(p.doc, message) : gy::UninterleaveSliceOrder(p.doc, message))
            << message;
        const std::string after = c.own ? own : p.dir.File("base_SCSAI_FMR.pos");
        EXPECT_EQ(SosReadText(after), keys + c.record);
        if (!c.own) {
            EXPECT_EQ(SosReadText(shared), keys + old);
        }
    }
}

TEST(SliceOrderScriptMethods, AFailedRenameLeavesEveryNameAndTheHeader)
{
    SosProject p(6);
    const std::string header = SosReadText(p.dir.File("run.fmr"));
    const std::vector<std::string> entries = p.dir.Entries();
    int calls = 0;
    const gy::STCRenameFunction failing = [&calls](const std::string& from, const std::string& to) {
        return ++calls != 8 && std::rename(from.c_str(), to.c_str()) == 0;
    };
    std::string message;
    EXPECT_FALSE(gy::UninterleaveSliceOrder(p.doc, message, failing));
    EXPECT_GE(calls, 8);
    EXPECT_EQ(message, "the slice order was not changed (see the message shown).");
    ASSERT_EQ(p.messages.Count(), 1u);
    EXPECT_EQ(p.FileValues(), (std::vector<int>{100, 200, 300, 400, 500, 600}));
    EXPECT_EQ(p.dir.Entries(), entries);
    EXPECT_EQ(SosReadText(p.dir.File("run.fmr")), header);
}

TEST(SliceOrderScriptMethods, OtherKindsAndOversizedTablesAreLeftAlone)
{
    CGyroluxDoc vmr;
    vmr.m_strDataType = ".vmr";
    std::string message;
    EXPECT_TRUE(gy::ReverseSliceOrder(vmr, message));
    EXPECT_TRUE(message.empty());

    SosProject p(5);
    p.doc.m_nSlices = 300;
    EXPECT_FALSE(gy::ReverseSliceOrder(p.doc, message));
    EXPECT_EQ(message, "ERROR: ReverseSliceOrder works on projects of at most 256 slices.");
    p.doc.m_nSlices = 5;
    EXPECT_EQ(p.FileValues(), (std::vector<int>{100, 200, 300, 400, 500}));
}
