// Renaming the slice files of a run: the new orders, the renames on real
// files with a marker in each, the same-prefix case that must keep every
// file, and failures (checked before, injected in the middle, or a kill) that
// must leave every file under its old name.
#include "PreprocessingTestSupport.h"
#include "preprocessing/properties/STCRenaming.h"

#include "common/KilledChange.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every slice file gets a text naming its original number, so after a rename the content tells
// where each file came from, which names alone could not. The helpers write such a run and read it
// back by its new names, and the tests compare that with the order asked for or with the untouched
// run. They also count the folder's entries, so a leftover temporary file or a lost slice is
// noticed. Failures are made with file modes, with a replaced rename function, and by killing the
// change part way.
void WriteRenameMarker(const std::string& path, const std::string& text)
{
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before anything renames it.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadRenameMarker(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing file gives a text that no marker uses, so it shows up in a comparison as itself
    // and not as an empty file.
    if (!in)
        return "<missing>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Files prefix1.stc .. prefixN.stc holding "file 1" .. "file N".
void WriteRenameRun(const pptest::TempFolder& dir, const std::string& prefix, int n)
{
    for (int j = 1; j <= n; ++j)
        WriteRenameMarker(dir.File(prefix + std::to_string(j) + ".stc"), "file " + std::to_string(j));
}

// The marker of every slice file prefix1 .. prefixN.
std::vector<std::string> RenameMarkers(const pptest::TempFolder& dir, const std::string& prefix, int n)
{
    std::vector<std::string> markers;
    for (int k = 1; k <= n; ++k)
        markers.push_back(ReadRenameMarker(dir.File(prefix + std::to_string(k) + ".stc")));
    return markers;
}

// What RenameMarkers returns for a run whose files all still have their first names. Comparing the
// two checks contents and order as well as existence.
std::vector<std::string> UnchangedMarkers(int n)
{
    std::vector<std::string> markers;
    for (int j = 1; j <= n; ++j)
        markers.push_back("file " + std::to_string(j));
    return markers;
}

TEST(STCRenamingOrders, UnInterleaveAndReverseAsTheTablesSay)
{
    struct Case {
        std::vector<int> order;
        std::vector<int> expected;
    };
    // An order is read by file: entry j is the new slice of file j. For 5 slices, files 1 to 3 go
    // to slices 1, 3 and 5, and files 4 and 5 to slices 2 and 4; with an odd count the first half
    // is the larger one.
    const Case cases[] = {
        {gy::UnInterleaveSliceOrder(5), {1, 3, 5, 2, 4}},
        {gy::UnInterleaveSliceOrder(4), {1, 3, 2, 4}},
        {gy::UnInterleaveSliceOrder(1), {1}},
        {gy::ReverseSliceOrder(3), {3, 2, 1}},
        {gy::ReverseSliceOrder(4), {4, 3, 2, 1}},
        {gy::IdentitySliceOrder(3), {1, 2, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.order, c.expected);
    // Image j goes to position order[j] - 1: the AMR images follow their files.
    const std::vector<char> images = {'a', 'b', 'c', 'd', 'e'};
    // The order gives destinations, not sources. Image 2 ('b') goes to position 3 and image 4
    // ('d') to position 2; reading the order the other way round would give a, c, e, b, d.
    EXPECT_EQ(gy::ReorderBySliceOrder(images, gy::UnInterleaveSliceOrder(5)),
              (std::vector<char>{'a', 'd', 'b', 'e', 'c'}));
}

TEST(STCRenaming, FilesMoveToTheirNewSlicesAndNothingElseIsLeft)
{
    struct Case {
        int n;
        std::vector<int> order;
    };
    const Case cases[] = {{5, gy::UnInterleaveSliceOrder(5)},
                          {4, gy::UnInterleaveSliceOrder(4)},
                          {3, gy::ReverseSliceOrder(3)}};
    for (const Case& c : cases) {
        pptest::TempFolder dir;
        WriteRenameRun(dir, "run", c.n);
        // Old and new prefix are the same, so a target name can still belong to another slice.
        // Renaming straight to the targets would overwrite files.
        const gy::STCRenameResult r = gy::RenameSTCSlices(dir.Folder(), "run", "run", c.order);
        ASSERT_EQ(r.status, gy::STCRenameStatus::Done) << gy::STCRenameMessage(r);
        const std::vector<std::string> markers = RenameMarkers(dir, "run", c.n);
        // Both steps from 1-based numbers to indices show here. For 5 files and j = 4, order[3] is
        // 2, so markers[1] must be "file 4".
        for (int j = 1; j <= c.n; ++j)
            EXPECT_EQ(markers[static_cast<std::size_t>(c.order[static_cast<std::size_t>(j - 1)] - 1)],
                      "file " + std::to_string(j))
                << c.n << " files, file " << j;
        // As many entries as slices means that no temporary name is left behind.
        EXPECT_EQ(dir.Entries().size(), static_cast<std::size_t>(c.n));
    }
}

TEST(STCRenaming, TheSamePrefixKeepsEveryFile)
{
    pptest::TempFolder dir;
    WriteRenameRun(dir, "run", 3);
    // Each source is its own target here. Clearing the targets first, as for a file in the way,
    // would delete the run itself, so the result must be Unchanged and not Done.
    const gy::STCRenameResult r = gy::RenameSTCSlices(dir.Folder(), "run", "run", gy::IdentitySliceOrder(3));
    EXPECT_EQ(r.status, gy::STCRenameStatus::Unchanged);
    EXPECT_EQ(RenameMarkers(dir, "run", 3), UnchangedMarkers(3));
    EXPECT_EQ(dir.Entries().size(), 3u);
}

TEST(STCRenaming, ANewPrefixReplacesAFileInTheWayAndHandlesOverlappingNames)
{
    {
        pptest::TempFolder dir;
        WriteRenameRun(dir, "run", 3);
        // This file holds a target name but is no part of the run; it must give way to slice 2.
        WriteRenameMarker(dir.File("new2.stc"), "stale");
        const gy::STCRenameResult r = gy::RenameSTCSlices(dir.Folder(), "run", "new", gy::IdentitySliceOrder(3));
        ASSERT_TRUE(r.Ok()) << gy::STCRenameMessage(r);
        EXPECT_EQ(RenameMarkers(dir, "new", 3), UnchangedMarkers(3));
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"new1.stc", "new2.stc", "new3.stc"}));
    }
    {
        // "run" + 11 and "run1" + 1 are the same name.
        pptest::TempFolder dir;
        WriteRenameRun(dir, "run", 12);
        // run11.stc is the source of slice 11 and the target of slice 1, and run12.stc is the
        // source of slice 12 and the target of slice 2. Each must leave its old name before the
        // other slice takes it.
        const gy::STCRenameResult r = gy::RenameSTCSlices(dir.Folder(), "run", "run1", gy::IdentitySliceOrder(12));
        ASSERT_TRUE(r.Ok()) << gy::STCRenameMessage(r);
        EXPECT_EQ(RenameMarkers(dir, "run1", 12), UnchangedMarkers(12));
        EXPECT_EQ(dir.Entries().size(), 12u);
    }
}

TEST(STCRenaming, AFailedRenameAnywherePutsEveryNameBack)
{
    // The renames of 5 slices: 5 to temporary names, then 5 to the targets.
    for (int failAt : {1, 3, 5, 6, 8, 10}) {
        pptest::TempFolder dir;
        WriteRenameRun(dir, "run", 5);
        int calls = 0;
        const gy::STCRenameFunction failing = [&](const std::string& from, const std::string& to) {
            // The counter equals failAt once only, so later calls work again, including any that
            // put the names back through this function.
            if (++calls == failAt)
                return false;
            return std::rename(from.c_str(), to.c_str()) == 0;
        };
        const gy::STCRenameResult r =
            gy::RenameSTCSlices(dir.Folder(), "run", "run", gy::UnInterleaveSliceOrder(5), failing);
        EXPECT_EQ(r.status, gy::STCRenameStatus::RenameFailed) << "fail at " << failAt;
        EXPECT_EQ(RenameMarkers(dir, "run", 5), UnchangedMarkers(5)) << "fail at " << failAt;
        EXPECT_EQ(dir.Entries().size(), 5u) << "fail at " << failAt;
        // The message must tell the user that the files have their old names.
        EXPECT_NE(gy::STCRenameMessage(r).find("old name"), std::string::npos);
    }
}

TEST(STCRenaming, ChecksRefuseBeforeAnyNameChanges)
{
    {
        pptest::TempFolder dir;
        WriteRenameRun(dir, "run", 4);
        ::chmod(dir.File("run3.stc").c_str(), 0444);
        // On POSIX a rename needs write permission on the folder and not on the file, so the
        // system would have allowed this one. The refusal has to come from a check of the file's
        // own mode, and it names the file.
        const gy::STCRenameResult r = gy::RenameSTCSlices(dir.Folder(), "run", "run", gy::ReverseSliceOrder(4));
        EXPECT_EQ(r.status, gy::STCRenameStatus::ReadOnlyFile);
        EXPECT_EQ(r.path, dir.File("run3.stc"));
        EXPECT_EQ(RenameMarkers(dir, "run", 4), UnchangedMarkers(4));
    }
    {
        pptest::TempFolder dir;
        WriteRenameRun(dir, "run", 3);
        WriteRenameMarker(dir.File("new2.stc"), "protected");
        ::chmod(dir.File("new2.stc").c_str(), 0444);
        // The protected file is not a slice of the run but stands at a target name, so the targets
        // are checked as well as the sources.
        const gy::STCRenameResult r = gy::RenameSTCSlices(dir.Folder(), "run", "new", gy::IdentitySliceOrder(3));
        EXPECT_EQ(r.status, gy::STCRenameStatus::ReadOnlyFile);
        EXPECT_EQ(ReadRenameMarker(dir.File("new2.stc")), "protected");
        EXPECT_EQ(RenameMarkers(dir, "run", 3), UnchangedMarkers(3));
    }
    {
        pptest::TempFolder dir;
        WriteRenameRun(dir, "run", 2);
        // The order has 3 entries and the run 2 files, so run3.stc is the missing one.
        const gy::STCRenameResult r = gy::RenameSTCSlices(dir.Folder(), "run", "run", gy::ReverseSliceOrder(3));
        EXPECT_EQ(r.status, gy::STCRenameStatus::MissingFile);
        EXPECT_EQ(RenameMarkers(dir, "run", 2), UnchangedMarkers(2));
    }
    {
        pptest::TempFolder dir;
        WriteRenameRun(dir, "run", 2);
        ::chmod(dir.Path().c_str(), 0555);
        // The files themselves are writable here; it is the folder that does not allow names to
        // change.
        const gy::STCRenameResult r = gy::RenameSTCSlices(dir.Folder(), "run", "run", gy::ReverseSliceOrder(2));
        EXPECT_EQ(r.status, gy::STCRenameStatus::ReadOnlyFolder);
        ::chmod(dir.Path().c_str(), 0755);
        // The folder is made writable again before this, since files in a folder without write
        // permission can not be deleted.
        EXPECT_EQ(RenameMarkers(dir, "run", 2), UnchangedMarkers(2));
    }
    // In turn: slice 1 given twice and 3 left out, a number below 1, and a number above the count
    // of 3. Each would lose a slice or leave a gap.
    const std::vector<std::vector<int>> badOrders = {{1, 1, 2}, {0, 1, 2}, {1, 2, 4}};
    for (const std::vector<int>& order : badOrders) {
        pptest::TempFolder dir;
        WriteRenameRun(dir, "run", 3);
        EXPECT_EQ(gy::RenameSTCSlices(dir.Folder(), "run", "run", order).status, gy::STCRenameStatus::InvalidPlan);
        EXPECT_EQ(RenameMarkers(dir, "run", 3), UnchangedMarkers(3));
    }
    pptest::TempFolder dir;
    WriteRenameRun(dir, "run", 2);
    // An empty prefix and one with a path separator are both refused, so the new names stay in the
    // run's folder.
    for (const char* prefix : {"", "sub/run"})
        EXPECT_EQ(gy::RenameSTCSlices(dir.Folder(), "run", prefix, gy::IdentitySliceOrder(2)).status,
                  gy::STCRenameStatus::InvalidPlan);
}

}  // namespace

// Each round kills the same rename at a different step, then calls the recovery as the next open
// would, and accepts just two outcomes: the complete old state or the complete new one.
TEST(STCRenaming, ARenameKilledPartWayIsUndoneWhenTheFolderIsNextOpened)
{
    // Why: a kill between two renames must not leave a run with some slices under their new names, others
    // under temporary ones: the next open of a file in the folder puts every name back (or, killed after the
    // change was recorded as done, leaves the new order whole). Steps for 4 slices and a file in the way of
    // the new prefix: 4 to temporary names, the file in the way aside, 4 to the targets, the mark (9), after it.
    for (std::size_t k : {1u, 3u, 4u, 5u, 7u, 9u, 10u}) {
        SCOPED_TRACE("killed at step " + std::to_string(k));
        pptest::TempFolder dir;
        WriteRenameRun(dir, "run", 4);
        WriteRenameMarker(dir.File("new3.stc"), "stale");
        ASSERT_TRUE(gytest::RunKilledAtStep(k, [&dir] {
            // The result is not looked at, because the call is cut off; what counts is the state
            // of the folder afterwards.
            gy::RenameSTCSlices(dir.Folder(), "run", "new", gy::ReverseSliceOrder(4));
        }));
        const FolderRecovery r = RecoverInterruptedChanges(dir.Folder());
        EXPECT_TRUE(r.Ok()) << r.StatusText(dir.Folder());
        if (k < 10) {
            EXPECT_EQ(RenameMarkers(dir, "run", 4), UnchangedMarkers(4));
            EXPECT_EQ(ReadRenameMarker(dir.File("new3.stc")), "stale");
            // Four slices and the file that was in the way: nothing temporary and no record of the
            // change remains.
            EXPECT_EQ(dir.Entries().size(), 5u);
        } else {
            // The change was already recorded as done, so recovery keeps it: new1 holds file 4,
            // and the stale new3.stc is gone.
            EXPECT_EQ(RenameMarkers(dir, "new", 4), (std::vector<std::string>{"file 4", "file 3", "file 2", "file 1"}));
            EXPECT_EQ(dir.Entries().size(), 4u);
        }
    }
}
