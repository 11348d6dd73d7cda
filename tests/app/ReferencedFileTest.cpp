// The one rule for files named inside other files: resolved from the
// referring file alone (its folder, then the same relative place beside it),
// never through the current folder; written relative to the referring file
// when they lie in its folder.
#include "app/core/ReferencedFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ReferencedFileFolder : public testing::Test {
protected:
    void SetUp() override
    {
        m_old = fs::current_path();
        m_dir = fs::temp_directory_path() / ("gy_referenced_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        for (const char* sub : {"study/sub01", "study/sub02", "orig/sub01", "cwd", "vtc"})
            fs::create_directories(m_dir / sub);
        fs::current_path(m_dir / "cwd");
    }
    void TearDown() override
    {
        fs::current_path(m_old);
        fs::remove_all(m_dir);
    }
    std::string Make(const std::string& relative, const std::string& text = "x")
    {
        std::ofstream(m_dir / relative) << text;
        return (m_dir / relative).string();
    }
    std::string Path(const std::string& relative) const { return (m_dir / relative).string(); }
    fs::path m_old, m_dir;
};

TEST(ReferencedFile, NormalizeStoredPathTable)
{
    const struct {
        const char* stored;
        const char* normal;
    } cases[] = {{"C:\\data\\run1.prt", "/data/run1.prt"}, {"d:run.prt", "run.prt"},
                 {"sub\\run.prt", "sub/run.prt"},        {"/data/run.prt", "/data/run.prt"},
                 {"1:x", "1:x"},                          {"", ""},
                 // Written here: '\\' is a letter of a folder's name.
                 {"/data/a\\b c/run.prt", "/data/a\\b c/run.prt"},
                 {"./a\\b.prt", "./a\\b.prt"},
                 {"C:\\data/sub01\\run.prt", "/data/sub01/run.prt"}};
    for (const auto& c : cases)
        EXPECT_EQ(gy::NormalizeStoredPath(c.stored), c.normal) << c.stored;
    EXPECT_EQ(gy::JoinFolderAndName("/a", "b"), "/a/b");
    EXPECT_EQ(gy::JoinFolderAndName("/a/", "b"), "/a/b");
    EXPECT_EQ(gy::JoinFolderAndName("", "b"), "b");
}

TEST(ReferencedFile, NamesAreWrittenRelativeToTheReferringFileOnlyInsideItsFolder)
{
    const struct {
        const char* referrer;
        const char* target;
        const char* stored;
    } cases[] = {
        {"/s/group.mdm", "/s/sub01/run1.vtc", "sub01/run1.vtc"},
        {"/s/run.fmr", "/s/blocks.prt", "blocks.prt"},
        {"/s/run.fmr", "/s/./x/../blocks.prt", "blocks.prt"},
        {"/s/glm/x.glm", "/s/sub01/run1.vtc", "/s/sub01/run1.vtc"},  // outside: absolute
        {"/s/run.fmr", "/other/blocks.prt", "/other/blocks.prt"},
        // A backslash in a folder's name on this system is a letter of it:
        // the name stays relative and reads back as written.
        {"/s/run.fmr", "/s/a\\b c/blocks.prt", "a\\b c/blocks.prt"},
        {"/s/run.fmr", "/s/a\\b.prt", "./a\\b.prt"},
        {"/s/run.fmr", "/s/d:blocks.prt", "./d:blocks.prt"},
        {"/s/run.fmr", "/other/a\\b c/blocks.prt", "/other/a\\b c/blocks.prt"},
        {"/s/glm/x.glm", "/data/a\\b c/run1.vtc", "/data/a\\b c/run1.vtc"},
        {"/s/run.fmr", "<none>", "<none>"},
        {"/s/run.fmr", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gy::StoredReference(c.referrer, c.target), c.stored) << c.referrer << " " << c.target;
        if (std::string(c.target).empty() || std::string(c.target) == "<none>")
            continue;
        // Read back, the name means the same file.
        EXPECT_EQ(gy::ReferenceTarget(c.referrer, c.stored), fs::path(c.target).lexically_normal().string());
    }
    EXPECT_EQ(gy::ReferenceTarget("/s/run.fmr", "C:\\data\\b.prt"), "/data/b.prt");
    EXPECT_EQ(gy::ReferenceTarget("/s/run.fmr", "prt\\b.prt"), "/s/prt/b.prt");
    // Saved under a new name in another folder: the same file, named from there.
    EXPECT_EQ(gy::RebaseReference("/s/run.fmr", "/t/run.fmr", "blocks.prt"), "/s/blocks.prt");
    EXPECT_EQ(gy::RebaseReference("/s/run.fmr", "/s/copy/run.fmr", "copy/blocks.prt"), "blocks.prt");
    EXPECT_EQ(gy::RebaseReference("/s/run.fmr", "/t/run.fmr", "<none>"), "<none>");
}

TEST_F(ReferencedFileFolder, ARelativeNameIsResolvedFromTheReferringFileNeverTheCurrentFolder)
{
    const std::string fmr = Path("study/sub01/run.fmr");
    Make("cwd/blocks.prt");
    gy::ResolvedReference r = gy::ResolveReference(fmr, "blocks.prt");
    EXPECT_FALSE(r.found) << r.path;
    ASSERT_FALSE(r.tried.empty());
    EXPECT_EQ(r.tried.front(), Path("study/sub01/blocks.prt"));
    for (const std::string& place : r.tried)
        EXPECT_EQ(place.find("/cwd/"), std::string::npos) << place;

    const std::string own = Make("study/sub01/blocks.prt");
    r = gy::ResolveReference(fmr, "blocks.prt");
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.path, own);
    EXPECT_EQ(r.note, "");
}

TEST_F(ReferencedFileFolder, AMovedOrCopiedStudyKeepsToItself)
{
    // The study was written at orig/ and moved or copied to study/.
    const std::string mdm = Path("study/group.mdm");
    const std::string sub01 = Make("study/sub01/run1.vtc", "one");
    const std::string sub02 = Make("study/sub02/run1.vtc", "two");
    Make("study/run1.vtc", "not this");
    fs::create_directories(m_dir / "study/a\\b c");
    const std::string backslashed = Make("study/a\\b c/run1.vtc", "three");
    const struct {
        std::string stored;
        std::string path;
        bool note;
    } cases[] = {
        // Moved: the stored paths are gone; the longest tail beside wins.
        {Path("gone/sub01/run1.vtc"), sub01, true},
        {Path("gone/sub02/run1.vtc"), sub02, true},
        {"E:\\gone\\sub02\\run1.vtc", sub02, true},
        // A name in the study's own folder is taken as it stands.
        {sub02, sub02, false},
        {"sub01/run1.vtc", sub01, false},
        {"sub02\\run1.vtc", sub02, false},
        // A folder whose name holds a backslash, named as it stands.
        {backslashed, backslashed, false},
        {"a\\b c/run1.vtc", backslashed, false},
    };
    for (const auto& c : cases) {
        const gy::ResolvedReference r = gy::ResolveReference(mdm, c.stored);
        EXPECT_TRUE(r.found) << c.stored;
        EXPECT_EQ(r.path, c.path) << c.stored;
        EXPECT_EQ(!r.note.empty(), c.note) << c.stored << ": " << r.note;
    }

    // The stored file exists outside, and no copy of the definition stands
    // beside it: the name means that file, whatever lies beside.
    const std::string original = Make("orig/sub01/run1.vtc", "original");
    gy::ResolvedReference r = gy::ResolveReference(mdm, original);
    EXPECT_EQ(r.path, original);
    EXPECT_EQ(r.note, "");

    // Copied: the definition's original stands where the stored path says,
    // and the original run differs; the copy's own is taken and the note
    // says which.
    Make("orig/group.mdm");
    r = gy::ResolveReference(mdm, original);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.path, sub01);
    EXPECT_NE(r.note.find(sub01), std::string::npos) << r.note;
    EXPECT_NE(r.note.find(original), std::string::npos) << r.note;

    // The same file by another name is no other file: no note.
    fs::remove(sub01);
    fs::create_symlink(original, sub01);
    r = gy::ResolveReference(mdm, original);
    EXPECT_EQ(r.path, original);
    EXPECT_EQ(r.note, "");

    // Nothing beside: the stored file outside is what the name says.
    r = gy::ResolveReference(Path("vtc/x.glm"), original);
    EXPECT_EQ(r.path, original);
    EXPECT_EQ(r.note, "");
}

TEST_F(ReferencedFileFolder, FurtherFoldersCaseAndTheirOrder)
{
    const std::string fmr = Path("study/run.fmr");
    const std::string inVtc = Make("vtc/task.prt");
    const std::string upper = Make("study/ONLY.prt");
    gy::ResolvedReference r = gy::ResolveReference(fmr, "/gone/task.prt", {"", Path("vtc")});
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.path, inVtc);
    EXPECT_EQ(r.extraFolder, 1);
    r = gy::ResolveReference(fmr, "/gone/only.PRT", {Path("vtc")});
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.path, upper);
    EXPECT_TRUE(r.caseDiffers);
    EXPECT_EQ(r.extraFolder, -1);
    // Exact names before names in another case.
    Make("study/only.prt");
    r = gy::ResolveReference(fmr, "only.prt");
    EXPECT_FALSE(r.caseDiffers);

    EXPECT_FALSE(gy::ResolveReference(fmr, "").found);
    EXPECT_FALSE(gy::ResolveReference(fmr, "<none>").found);
    EXPECT_FALSE(gy::ResolveReference(fmr, "/gone/").found);
    // A folder of that name is no file.
    fs::create_directories(m_dir / "study" / "folder.prt");
    EXPECT_FALSE(gy::ResolveReference(fmr, "/gone/folder.prt").found);
}

TEST_F(ReferencedFileFolder, TheMessageNamesTheReferringFileTheNameAndEveryPlaceTried)
{
    const std::string fmr = Path("study/sub01/run.fmr");
    const gy::ResolvedReference r = gy::ResolveReference(fmr, "/old/x/blocks.prt", {Path("vtc")});
    EXPECT_FALSE(r.found);
    const std::string text = gy::ReferencePlacesText(fmr, "/old/x/blocks.prt", r.tried);
    for (const std::string& part : {fmr, std::string("/old/x/blocks.prt"), Path("study/sub01/x/blocks.prt"),
                                    Path("study/sub01/blocks.prt"), Path("vtc/blocks.prt")})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

TEST_F(ReferencedFileFolder, TheTestOfAFileCanBeGiven)
{
    const gy::ResolvedReference r = gy::ResolveReference(
        "/f/g.glm", "/x/y.vtc", {"/f1", "/f2"}, [](const std::string& p) { return p == "/f2/y.vtc"; });
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.path, "/f2/y.vtc");
    EXPECT_EQ(r.extraFolder, 1);
}

TEST_F(ReferencedFileFolder, AHoldKeepsTheCurrentFolderWhileDocumentsOpen)
{
    const fs::path before = fs::current_path();
    {
        gy::CurrentFolderHold hold;
        gy::ChangeToDocumentFolder(Path("study"));
        EXPECT_EQ(fs::current_path(), before);
    }
    gy::ChangeToDocumentFolder(Path("study"));
    EXPECT_EQ(fs::current_path(), fs::path(Path("study")));
}

}  // namespace
