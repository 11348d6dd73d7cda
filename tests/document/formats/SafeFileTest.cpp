// File helpers: replacing writes and moves that are put back.
#include "DocTestSupport.h"
#include "document/formats/SafeFile.h"

#include "common/KilledChange.h"

#include <gtest/gtest.h>


namespace {

TEST(SafeFile, WriteReplacesTheTargetAndLeavesNoTemporaryBehind)
{
    doctest::TempFolder dir;
    doctest::WriteBytes(dir.File("a.txt"), "old");
    std::string error;
    ASSERT_TRUE(WriteFileReplacing(dir.File("a.txt"), "new contents", error)) << error;
    EXPECT_EQ(doctest::ReadBytes(dir.File("a.txt")), "new contents");
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        (void)e, ++count;
    EXPECT_EQ(count, 1);
}

TEST(SafeFile, AFailedWriteLeavesTheTargetAlone)
{
    doctest::TempFolder dir;
    std::string error;
    // No folder to write in.
    EXPECT_FALSE(WriteFileReplacing(dir.File("none/a.txt"), "new", error));
    EXPECT_FALSE(error.empty());
    // A target that can not be replaced (a folder) stays, and no temporary is left.
    std::filesystem::create_directory(dir.File("sub"));
    doctest::WriteBytes(dir.File("sub/keep"), "keep");
    EXPECT_FALSE(WriteFileReplacing(dir.File("sub"), "new", error));
    EXPECT_EQ(doctest::ReadBytes(dir.File("sub/keep")), "keep");
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        (void)e, ++count;
    EXPECT_EQ(count, 1);
}

// A buffered writer gives the same bytes as one that writes every call
// through, whatever the mix of small, large and gathered writes; a writer
// that is dropped leaves nothing, buffered bytes included.
TEST(SafeFile, BufferedWritesGiveTheSameBytes)
{
    doctest::TempFolder dir;
    std::string expected;
    const auto writeAll = [&expected](ReplacingFileWriter& w, bool record) {
        const std::string small(100, 'a'), exact(64, 'b'), large(1000, 'c');
        const std::string gathered1(30, 'd'), gathered2(70, 'e');
        const void* buffers[2] = {gathered1.data(), gathered2.data()};
        const std::size_t sizes[2] = {gathered1.size(), gathered2.size()};
        for (int round = 0; round < 3; ++round) {
            EXPECT_TRUE(w.Write(small.data(), small.size()));
            EXPECT_TRUE(w.WriteU16(0x4142));
            EXPECT_TRUE(w.Write(exact.data(), exact.size()));
            EXPECT_TRUE(w.Write(large.data(), large.size()));
            EXPECT_TRUE(w.WriteGather(buffers, sizes, 2));
            EXPECT_TRUE(w.WriteU32(0x44434241));
            if (record)
                expected += small + "BA" + exact + large + gathered1 + gathered2 + "ABCD";
        }
    };
    for (const std::size_t buffer : {std::size_t(0), std::size_t(1), std::size_t(64), std::size_t(333),
                                     std::size_t(1) << 20}) {
        const std::string name = "f" + std::to_string(buffer);
        ReplacingFileWriter w;
        w.SetBufferSize(buffer);
        ASSERT_TRUE(w.Open(dir.File(name)));
        writeAll(w, buffer == 0);
        ASSERT_TRUE(w.Commit());
        EXPECT_EQ(doctest::ReadBytes(dir.File(name)), expected) << buffer;
    }
    {
        ReplacingFileWriter dropped;
        dropped.SetBufferSize(1 << 20);
        ASSERT_TRUE(dropped.Open(dir.File("dropped")));
        writeAll(dropped, false);
    }
    EXPECT_FALSE(dir.Exists("dropped"));
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        (void)e, ++count;
    EXPECT_EQ(count, 5);
}

TEST(SafeFile, RollbackPutsBackMovesAndOverwrittenTargets)
{
    doctest::TempFolder dir;
    doctest::WriteBytes(dir.File("a"), "A");
    doctest::WriteBytes(dir.File("b"), "B");
    doctest::WriteBytes(dir.File("target-b"), "old B target");
    {
        FileMoveJournal j;
        std::string error;
        ASSERT_TRUE(j.Move(dir.File("a"), dir.File("target-a"), error)) << error;
        ASSERT_TRUE(j.Move(dir.File("b"), dir.File("target-b"), error)) << error;
        EXPECT_FALSE(j.Move(dir.File("missing"), dir.File("target-c"), error));
        EXPECT_EQ(doctest::ReadBytes(dir.File("target-b")), "B");
        j.Rollback();
    }
    EXPECT_EQ(doctest::ReadBytes(dir.File("a")), "A");
    EXPECT_EQ(doctest::ReadBytes(dir.File("b")), "B");
    EXPECT_EQ(doctest::ReadBytes(dir.File("target-b")), "old B target");
    EXPECT_FALSE(dir.Exists("target-a"));
}

TEST(SafeFile, CommitKeepsTheMovesAndDropsTheSetAsideTargets)
{
    doctest::TempFolder dir;
    doctest::WriteBytes(dir.File("a"), "A");
    doctest::WriteBytes(dir.File("t"), "T");
    {
        FileMoveJournal j;
        std::string error;
        ASSERT_TRUE(j.Move(dir.File("a"), dir.File("t"), error));
        EXPECT_TRUE(j.Commit());
        EXPECT_EQ(doctest::ReadBytes(dir.File("t")), "A");
        // The journal takes a new sequence after its commit; its end undoes it.
        ASSERT_TRUE(j.Move(dir.File("t"), dir.File("u"), error)) << error;
        EXPECT_FALSE(dir.Exists("t"));
    }
    EXPECT_EQ(doctest::ReadBytes(dir.File("t")), "A");
    EXPECT_FALSE(dir.Exists("u"));
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        (void)e, ++count;
    EXPECT_EQ(count, 1);
}

// Several moves recorded with one flush of the journal (a new project's files, one per slice, put into the target
// folder): made whole and committed; undone by a rollback after one of them failed; and undone by the next open
// when killed before the commit mark (step 3: every step recorded, every file moved) or kept after it (step 4).
TEST(SafeFile, MovesRecordedAtOnceAreMadeCommittedAndUndoneAsAWhole)
{
    struct Case {
        const char* what;
        bool failing;      // the last move's folder does not exist
        std::size_t kill;  // 0: not killed
        bool kept;
    };
    const Case cases[] = {
        {"committed", false, 0, true},
        {"a move that fails", true, 0, false},
        {"killed before the mark", false, 3, false},
        {"killed after the mark", false, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doctest::TempFolder dir;
        doctest::WriteBytes(dir.File("a"), "A");
        doctest::WriteBytes(dir.File("b"), "B");
        doctest::WriteBytes(dir.File("t"), "old T");
        const auto change = [&dir, &c] {
            FileMoveJournal j(dir.Path());
            std::string error;
            const std::string last = c.failing ? dir.File("none/u") : dir.File("u");
            if (!j.MoveAll({{dir.File("a"), dir.File("t")}, {dir.File("b"), last}}, error)) {
                j.Rollback();
                return;
            }
            j.Commit();
        };
        if (c.kill)
            ASSERT_TRUE(gytest::RunKilledAtStep(c.kill, change));
        else
            change();
        EXPECT_TRUE(RecoverInterruptedChanges(dir.Path()).Ok());
        if (c.kept) {
            EXPECT_EQ(doctest::ReadBytes(dir.File("t")), "A");
            EXPECT_EQ(doctest::ReadBytes(dir.File("u")), "B");
        } else {
            EXPECT_EQ(doctest::ReadBytes(dir.File("a")), "A");
            EXPECT_EQ(doctest::ReadBytes(dir.File("b")), "B");
            EXPECT_EQ(doctest::ReadBytes(dir.File("t")), "old T");
        }
        int count = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            (void)e, ++count;
        EXPECT_EQ(count, c.kept ? 2 : 3);
    }
}

// Why: the moves of an untitled project's files and of a new project's files into the target folder are one
// change also when the process is killed between two moves: the next open of a file in the folder puts every
// moved and set-aside file back, and removes the files the change made.
TEST(SafeFile, MovesKilledPartWayAreUndoneWhenTheFolderIsNextOpened)
{
    // Steps: a to t (t set aside first: 2 steps), b to u, the made file, the mark (4).
    for (std::size_t k : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("killed at step " + std::to_string(k));
        doctest::TempFolder dir;
        doctest::WriteBytes(dir.File("a"), "A");
        doctest::WriteBytes(dir.File("b"), "B");
        doctest::WriteBytes(dir.File("t"), "old T");
        ASSERT_TRUE(gytest::RunKilledAtStep(k, [&dir] {
            FileMoveJournal j(dir.Path());
            std::string error;
            j.Move(dir.File("a"), dir.File("t"), error);
            j.Move(dir.File("b"), dir.File("u"), error);
            j.Created(dir.File("made"));
            std::string ignored;
            WriteFileReplacing(dir.File("made"), "M", ignored);  // as the program writes its files
            j.Commit();
        }));
        EXPECT_TRUE(RecoverInterruptedChanges(dir.Path()).Ok());
        EXPECT_EQ(doctest::ReadBytes(dir.File("a")), "A");
        EXPECT_EQ(doctest::ReadBytes(dir.File("b")), "B");
        EXPECT_EQ(doctest::ReadBytes(dir.File("t")), "old T");
        EXPECT_FALSE(dir.Exists("u"));
        EXPECT_FALSE(dir.Exists("made"));
        int count = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            (void)e, ++count;
        EXPECT_EQ(count, 3);
    }
}

}  // namespace
