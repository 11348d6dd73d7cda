/*
 * Exercises the steps that lead from a stored run to the mean course of a region: reading a
 * project header, finding the protocol it names, and averaging chosen pixels or voxels from slice
 * files or a VTC. The tests write small files into the fixture's folder, with samples computed
 * from their position so that a wrong index shows up as a wrong mean. Many refusals are checked by
 * the start of their message, so changing that wording breaks tests.
 */
#include "statistics/averaging/RegionCourses.h"

#include "document/formats/STCFile.h"
#include "document/formats/VtcFile.h"
#include "preprocessing/protocols/PrtFile.h"

#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A folder of the test's files, removed afterwards.
class RegionCoursesFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = gytest::TempPath("gy_region_courses");
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before its path is returned. Needs the folder made by SetUp.
    std::string Put(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path p = dir / name;
        std::ofstream(p) << text;
        return p.string();
    }
    std::filesystem::path dir;
};

// The prefix, volume count and TR are relied on elsewhere: the slice files must be named
// "run-1.stc" and so on, hold 5 volumes, and the region course must report 1500 ms.
FmrHeader RegionTestHeader(int slices, int columns, int rows)
{
    FmrHeader h;
    h.nFileVersion = 2;
    h.nVolumes = 5;
    h.nSlices = slices;
    h.strPrefix = "run-";
    h.fTR = 1500.0f;
    h.nDimX = columns;
    h.nDimY = rows;
    h.nProtocolVersion = 2;
    h.strProtocolFile = "task.prt";
    return h;
}

}  // namespace

TEST_F(RegionCoursesFolder, ReferencedProjectHeadersByVersionAndProtocol)
{
    const std::string v2 = Put("v2.fmr", FormatFmrHeader(RegionTestHeader(2, 4, 3)));
    // Still protocol version 2, but with no file named: the header must be read while the call
    // reports no link.
    FmrHeader none = RegionTestHeader(2, 4, 3);
    none.strProtocolFile = "<none>";
    const std::string v2none = Put("v2none.fmr", FormatFmrHeader(none));
    const std::string v1 = Put("v1.fmr",
                               "NrOfVolumes:        100\nNrOfSlices:         12\nNrOfLegacyA:        7\n"
                               "NrOfLegacyB:        9\nPrefix:             old-\nFileType:           STC\n"
                               "Delimiter:          -\nResolutionX:        128\nResolutionY:        96\n"
                               "LoadAMRFile:        <none>\nShowAMRFile:        1\nImageIndex:         3\n"
                               "LayoutNColumns:     4\nLayoutNRows:        3\nLayoutZoomLevel:    1\n"
                               "SegmentSize:        8\nProtocolVersion:    1\nNrOfConditions:     0\n");
    const std::string v3 = Put("v3.fmr", "FileVersion: 3\nNrOfVolumes: 5\n");
    // linked is the return value and read the output flag. They differ on purpose: a false return
    // with read set means a usable header without a protocol, while false for both means the
    // header could not be taken.
    struct HeaderCase {
        std::string path;
        bool linked;
        bool read;
        std::string messageStart;
    };
    const HeaderCase cases[] = {
        {v2, true, true, ""},
        {v2none, false, true, ""},
        {v1, false, true, ""},
        {v3, false, false, "ERROR: Only file version"},
        {(dir / "missing.fmr").string(), false, false, "ERROR: Can not open referenced functional project file > "},
    };
    // Header, flag and message are fresh for each case, so nothing left by an earlier file can
    // satisfy a check.
    for (const HeaderCase& c : cases) {
        FmrHeader h;
        bool read = false;
        std::string message;
        EXPECT_EQ(gy::ReadReferencedFmrHeader(c.path, h, read, message), c.linked) << c.path;
        EXPECT_EQ(read, c.read) << c.path;
        EXPECT_EQ(message.substr(0, c.messageStart.size()), c.messageStart) << c.path << ": " << message;
    }
    FmrHeader h;
    bool read = false;
    std::string message;
    ASSERT_TRUE(gy::ReadReferencedFmrHeader(v2, h, read, message));
    EXPECT_EQ(h.strProtocolFile, "task.prt");
    EXPECT_EQ(h.nVolumes, 5);
    // The flag is false for a project header; the VTC test passes true.
    EXPECT_EQ(gy::LinkedProtocolName(v1, false, message), "<none>");
}

TEST_F(RegionCoursesFolder, ProtocolIsLookedForBesideTheFunctionalFile)
{
    GyStimulationProtocol p;
    p.AddProtocolCondition("Task");
    p.AddProtocolInterval(0, 3, 5);
    std::string error;
    ASSERT_TRUE(gy::WritePrtFile((dir / "task.prt").string(), p, error)) << error;
    // This file is never created: only its folder is needed to look for the protocol.
    const std::string functional = (dir / "run.vtc").string();

    GyStimulationProtocol read;
    std::string status, message;
    // The stored path does not exist (written on another system); the run's
    // folder moved with its name.
    const std::string moved = "C:\\old\\" + dir.filename().string() + "\\";
    // The stored folder name equals the name of the run's present folder, which is what lets the
    // "task.prt" there stand in for the stored path.
    ASSERT_TRUE(gy::ReadAveragingProtocol(moved + "task.prt", functional, read, status, message)) << message;
    EXPECT_EQ(read.m_aConditions.size(), 1u);
    EXPECT_NE(status.find("Used instead directory from functional data file."), std::string::npos);
    // Not there either, or named in another folder: a protocol of that name
    // beside the run is not taken for it.
    for (const std::string& stored : {moved + "other.prt", std::string("C:\\elsewhere\\task.prt")}) {
        // The first path has the right folder but no such file; the second names a file that does
        // exist beside the run, but its folder "elsewhere" does not match.
        EXPECT_FALSE(gy::ReadAveragingProtocol(stored, functional, read, status, message)) << stored;
        EXPECT_EQ(message.rfind("ERROR: Unable to open referenced protocol file > " + stored + " <", 0), 0u);
    }
    // No folder to look in.
    EXPECT_FALSE(gy::ReadAveragingProtocol("missing.prt", "run.vtc", read, status, message));
    // Neither name carries a folder, and the message differs from the one in the loop above.
    EXPECT_EQ(message.rfind("ERROR: Unable to open protocol file!", 0), 0u) << message;
    EXPECT_NE(message.find("missing.prt"), std::string::npos) << message;
    // A damaged protocol is refused with the reader's message.
    Put("bad.prt", "FileVersion: 2\nResolutionOfTime: Volumes\nExperiment: x\n");
    // The full path exists, so this failure comes from the file's content and not from the search.
    EXPECT_FALSE(gy::ReadAveragingProtocol((dir / "bad.prt").string(), functional, read, status, message));
    EXPECT_FALSE(message.empty());
}

TEST_F(RegionCoursesFolder, RegionCourseFromSliceFilesAndRefusals)
{
    const int columns = 4, rows = 3, volumes = 5;
    const std::string fmr = Put("run.fmr", FormatFmrHeader(RegionTestHeader(2, columns, rows)));
    // Slice s, volume v, pixel i holds 100 s + 10 v + i.
    for (int s = 1; s <= 2; ++s) {
        // ptrs points into these vectors, so they are sized up front and must stay unchanged until
        // the slice is written.
        std::vector<std::vector<std::uint16_t>> images(volumes, std::vector<std::uint16_t>(columns * rows));
        std::vector<const std::uint16_t*> ptrs;
        for (int v = 0; v < volumes; ++v) {
            for (int i = 0; i < columns * rows; ++i)
                images[static_cast<std::size_t>(v)][static_cast<std::size_t>(i)] =
                    static_cast<std::uint16_t>(100 * s + 10 * v + i);
            ptrs.push_back(images[static_cast<std::size_t>(v)].data());
        }
        // Rows come before columns here, whereas the size passed to RegionCourseFromFmr is slices,
        // columns, rows. File names count slices from 1, pixel records from 0.
        ASSERT_EQ(WriteSTCFile(dir / ("run-" + std::to_string(s) + ".stc"), rows, columns, volumes, ptrs.data()),
                  STCError::None);
    }
    // (column 1, row 2, slice 0) is pixel 9 of slice 1; (3, 0, 1) pixel 3 of slice 2.
    const std::vector<gy::ROIPixelRecord> pixels{{1, 2, 0, 0}, {3, 0, 1, 0}};
    std::vector<float> course;
    float tr = 0.0f;
    std::string message;
    ASSERT_TRUE(gy::RegionCourseFromFmr(fmr, {2, columns, rows}, pixels, course, tr, message)) << message;
    ASSERT_EQ(course.size(), 5u);
    for (int v = 0; v < volumes; ++v)
        EXPECT_FLOAT_EQ(course[static_cast<std::size_t>(v)], ((109.0f + 10 * v) + (203.0f + 10 * v)) / 2.0f);
    EXPECT_FLOAT_EQ(tr, 1500.0f);

    // The size in braces is what the caller expects; the file on disk stays at 2 slices of 4 x 3,
    // so each of these two calls differs from it in one number.
    EXPECT_FALSE(gy::RegionCourseFromFmr(fmr, {3, columns, rows}, pixels, course, tr, message));
    EXPECT_EQ(message.rfind("ERROR: Different number of slices of functional data files!", 0), 0u);
    EXPECT_FALSE(gy::RegionCourseFromFmr(fmr, {2, columns + 1, rows}, pixels, course, tr, message));
    EXPECT_EQ(message.rfind("ERROR: Different number of columns and/or rows", 0), 0u);
    // A missing slice file stops only this computation.
    std::filesystem::remove(dir / "run-2.stc");
    // The size matches again, so the call gets past those checks and fails on the slice that the
    // second pixel needs.
    EXPECT_FALSE(gy::RegionCourseFromFmr(fmr, {2, columns, rows}, pixels, course, tr, message));
    EXPECT_NE(message.find("run-2.stc"), std::string::npos);
}

TEST_F(RegionCoursesFolder, VoiCourseFromVtcAndVoxelsOutsideTheBox)
{
    gy::VtcHeader h;
    h.version = 2;
    h.protocol = "task.prt";
    h.volumes = 4;
    h.resolution = 3;
    h.xStart = 0;
    h.xEnd = 12;
    h.yStart = 0;
    h.yEnd = 12;
    h.zStart = 0;
    h.zEnd = 12;
    // The extents must be set first, since the buffer size comes from the header: (12 - 0) / 3 = 4
    // voxels per axis, so 64 voxels of 4 volumes. Time runs fastest, so voxel v starts at v * 4.
    std::vector<std::uint16_t> data(h.DataValues());
    for (std::size_t v = 0; v < h.Voxels(); ++v)
        for (int t = 0; t < h.volumes; ++t)
            data[v * 4 + static_cast<std::size_t>(t)] = static_cast<std::uint16_t>(v * 10 + static_cast<std::size_t>(t));
    const std::string path = (dir / "run.vtc").string();
    std::string message;
    ASSERT_TRUE(gy::WriteVtc(path, h, data.data(), nullptr, message)) << message;
    gy::VtcLinkedFile vtc;
    ASSERT_EQ(vtc.Open(path, message), gy::VtcResult::Ok) << message;
    // The name comes back as stored in the header; no "task.prt" is written in this test.
    EXPECT_EQ(gy::LinkedProtocolName(path, true, message), "task.prt");

    // Voxels (4, 4, 4) and (7, 4, 4): VTC voxels (1, 1, 1) = 21 and (2, 1, 1) = 22.
    std::vector<float> course;
    // Coordinates are a flat list of x, y, z triples. Dividing by the resolution gives 4 / 3 = 1
    // and 7 / 3 = 2, and x runs fastest: 1 + 1 * 4 + 1 * 16 = 21.
    ASSERT_TRUE(gy::RegionCourseFromVtc(vtc, {4, 4, 4, 7, 4, 4}, course, message)) << message;
    ASSERT_EQ(course.size(), 4u);
    for (int t = 0; t < 4; ++t)
        EXPECT_FLOAT_EQ(course[static_cast<std::size_t>(t)], (210.0f + 220.0f) / 2.0f + static_cast<float>(t));
    // A voxel beyond the box refuses the VOI before any read.
    EXPECT_FALSE(gy::RegionCourseFromVtc(vtc, {4, 4, 4, 13, 4, 4}, course, message));
    // 13 / 3 = 4, one past the last index 3. The first voxel is valid, so a single outside voxel
    // is enough to refuse the whole list.
    EXPECT_EQ(message.rfind("ERROR: VOI voxel (13, 4, 4) lies outside the box", 0), 0u);
    // An empty list has no mean and must be refused as well.
    EXPECT_FALSE(gy::RegionCourseFromVtc(vtc, {}, course, message));
}
