// The one rule for files named inside other files: resolved from the
// referring file alone (its folder, then the same relative place beside it),
// never through the current folder; written relative to the referring file
// when they lie in its folder.
#include "app/core/ReferencedFile.h"

#include "app/core/FileHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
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
    // The study was written at old/study/ (or orig/) and moved or copied to study/.
    const std::string mdm = Make("study/group.mdm", "definition");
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
        // Moved with its folder's name: the stored paths are gone; the same
        // place below the folder of that name.
        {Path("old/study/sub01/run1.vtc"), sub01, true},
        {Path("old/study/sub02/run1.vtc"), sub02, true},
        {"E:\\old\\study\\sub02\\run1.vtc", sub02, true},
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
    // beside it: the name means that file, whatever lies beside, and the
    // note names it.
    const std::string original = Make("orig/sub01/run1.vtc", "original");
    gy::ResolvedReference r = gy::ResolveReference(mdm, original);
    EXPECT_EQ(r.path, original);
    EXPECT_NE(r.note.find(original), std::string::npos) << r.note;

    // A file of the definition's name but another content is no evidence of
    // a copy: the file named is read, and named.
    Make("orig/group.mdm", "another definition");
    r = gy::ResolveReference(mdm, original);
    EXPECT_EQ(r.path, original);
    EXPECT_NE(r.note.find(original), std::string::npos) << r.note;

    // The definition's double (same size and content) stands in the folder
    // the stored path points into: a copied study, or two subjects' folders
    // holding one definition, which the content cannot tell apart. The file
    // at the same place in the referring file's folder holds something else:
    // the file named is read, and the note names both, inventing no copy.
    Make("orig/group.mdm", "definition");
    r = gy::ResolveReference(mdm, original);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.path, original);
    EXPECT_NE(r.note.find(sub01), std::string::npos) << r.note;
    EXPECT_NE(r.note.find(original), std::string::npos) << r.note;
    EXPECT_EQ(r.note.find("copied from"), std::string::npos) << r.note;
    // It holds what the named file holds: either reads the same; its own is
    // read, and the note says which.
    Make("study/sub01/run1.vtc", "original");
    r = gy::ResolveReference(mdm, original);
    EXPECT_EQ(r.path, sub01);
    EXPECT_NE(r.note.find(sub01), std::string::npos) << r.note;
    Make("study/sub01/run1.vtc", "one");

    // Its own file is gone: the file named is read, and named.
    fs::rename(sub01, sub01 + ".excluded");
    r = gy::ResolveReference(mdm, original);
    EXPECT_EQ(r.path, original);
    EXPECT_NE(r.note.find(original), std::string::npos) << r.note;
    fs::rename(sub01 + ".excluded", sub01);

    // The same file by another name is no other file: no note.
    fs::remove(sub01);
    fs::create_symlink(original, sub01);
    r = gy::ResolveReference(mdm, original);
    EXPECT_EQ(r.path, original);
    EXPECT_EQ(r.note, "");
}

TEST_F(ReferencedFileFolder, ANameThatPointedElsewhereNeverFindsTheReferringSubjectsFile)
{
    // sub01's own files stand beside sub01's referring files; each name
    // below meant a file that is gone. Only a place that keeps every folder
    // telling the target apart may be taken.
    const std::string own = Make("study/sub01/run1.vtc", "sub01");
    fs::create_directories(m_dir / "study/sub01/func");
    const std::string ownFunc = Make("study/sub01/func/run1.vtc", "sub01 func");
    const std::string mdm = Make("study/sub01/pair.mdm", "definition");
    const struct {
        std::string stored;
        const char* found;  // the file taken, or nullptr
    } cases[] = {
        // Another subject's run, by a full, a Windows and a relative name.
        {Path("study/sub02/run1.vtc"), nullptr},
        {"C:\\data\\study\\sub02\\run1.vtc", nullptr},
        {"../sub02/run1.vtc", nullptr},
        {Path("study/sub02/func/run1.vtc"), nullptr},
        {"../sub02/func/run1.vtc", nullptr},
        // A relative name with a folder is that place or nothing.
        {"gone/run1.vtc", nullptr},
        // The subject's folder moved with its name: its own run.
        {"/old/place/sub01/run1.vtc", "study/sub01/run1.vtc"},
        {"D:\\old\\SUB01\\func\\run1.vtc", "study/sub01/func/run1.vtc"},
        // A study moved and renamed: no folder of the stored path bears the
        // referring folder's name.
        {"/old/renamed/run1.vtc", nullptr},
    };
    for (const auto& c : cases) {
        const gy::ResolvedReference r = gy::ResolveReference(mdm, c.stored);
        EXPECT_EQ(r.found, c.found != nullptr) << c.stored << " -> " << r.path;
        if (c.found) {
            EXPECT_EQ(r.path, Path(c.found)) << c.stored;
        }
        // Never a place of the referring folder that dropped a folder of the name.
        for (const std::string& place : r.tried) {
            if (!c.found) {
                EXPECT_TRUE(place != own && place != ownFunc) << c.stored << " tried " << place;
            }
        }
    }
}

TEST_F(ReferencedFileFolder, TwoNamesOfOneFileAreRefusedUnlessTheyNameOneFile)
{
    const std::string mdm = Path("study/sub01/pair.mdm");
    const std::string run = Make("study/sub01/run1.vtc");
    // Named twice: one file, twice.
    EXPECT_EQ(gy::SharedResolutionRefusal(mdm, {"run1.vtc", run}, {run, run}), "");
    // Two names of different files that were both resolved to one.
    const std::string refusal =
        gy::SharedResolutionRefusal(mdm, {"run1.vtc", "/old/sub01/run1.vtc"}, {run, run});
    EXPECT_NE(refusal.find("/old/sub01/run1.vtc"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(run), std::string::npos) << refusal;
    EXPECT_EQ(gy::SharedResolutionRefusal(mdm, {"a.vtc", "b.vtc"}, {Path("a.vtc"), Path("b.vtc")}), "");
}

TEST_F(ReferencedFileFolder, OnlyRegularFilesOfTheirKindsSizeAreReferencesAndNothingWaits)
{
    const std::string fmr = Make("study/sub01/run.fmr");
    const std::string fifo = Path("study/sub01/blocks.prt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A file of that name elsewhere is not taken for it either.
    Make("study/blocks.prt");
    fs::create_directories(m_dir / "study/sub01/folder.prt");
    Make("study/sub01/big.prt", std::string(100, 'x'));
    const gy::ReferenceLimit limit{99, "a protocol file"};
    const struct {
        std::string stored;
        const char* reason;
    } cases[] = {
        {"blocks.prt", "is a named pipe (FIFO), not a regular file"},
        {Path("study/sub01/blocks.prt"), "is a named pipe (FIFO), not a regular file"},
        {"folder.prt", "is a folder, not a file"},
        {"/dev/null", "is a character device, not a regular file"},
        {"big.prt", "holds 100 bytes; a protocol file holds at most 99 bytes"},
    };
    for (const auto& c : cases) {
        const gy::ResolvedReference r = gy::ResolveReference(fmr, c.stored, {Path("study")}, {}, limit);
        EXPECT_FALSE(r.found) << c.stored << " -> " << r.path;
        EXPECT_NE(r.refusal.find(c.reason), std::string::npos) << c.stored << ": " << r.refusal;
        EXPECT_NE(gy::ReferencePlacesText(fmr, c.stored, r).find(c.reason), std::string::npos);
        // A name given now is refused alike.
        if (c.stored.front() == '/') {
            EXPECT_NE(gy::ResolveGivenFile(c.stored, limit).refusal.find(c.reason), std::string::npos) << c.stored;
        }
    }
    EXPECT_FALSE(FileExists(fifo));
    EXPECT_FALSE(FileExists("/dev/null"));
}

TEST_F(ReferencedFileFolder, ADotDotNameMeansOneFileWhicheverPathTheReferringFileWasOpenedBy)
{
    // real/sub01/run.fmr names ../blocks.prt; link is a link to real/sub01.
    fs::create_directories(m_dir / "real/sub01");
    const std::string meant = Make("real/blocks.prt", "four conditions");
    Make("blocks.prt", "three conditions");
    Make("real/sub01/run.fmr");
    fs::create_directory_symlink(m_dir / "real/sub01", m_dir / "link");
    for (const std::string& fmr : {Path("real/sub01/run.fmr"), Path("link/run.fmr")}) {
        const gy::ResolvedReference r = gy::ResolveReference(fmr, "../blocks.prt");
        EXPECT_TRUE(r.found) << fmr;
        EXPECT_EQ(r.path, meant) << fmr;
        EXPECT_EQ(gy::ReferenceTarget(fmr, "../blocks.prt"), meant) << fmr;
    }
}

TEST_F(ReferencedFileFolder, FurtherFoldersCaseAndTheirOrder)
{
    const std::string fmr = Path("study/run.fmr");
    const std::string inVtc = Make("vtc/task.prt");
    const std::string upper = Make("study/ONLY.prt");
    gy::ResolvedReference r = gy::ResolveReference(fmr, "task.prt", {"", Path("vtc")});
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.path, inVtc);
    EXPECT_EQ(r.extraFolder, 1);
    // A full name whose folder is not the further folder's is not looked for
    // there; one whose folder bears its name is (a folder written with a
    // closing '/', as the folder of a file is).
    EXPECT_FALSE(gy::ResolveReference(fmr, "/gone/task.prt", {Path("vtc")}).found);
    r = gy::ResolveReference(fmr, "/gone/vtc/task.prt", {Path("vtc") + "/"});
    EXPECT_EQ(r.path, inVtc);
    EXPECT_EQ(r.extraFolder, 0);
    r = gy::ResolveReference(fmr, "only.PRT", {Path("vtc")});
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.path, upper);
    EXPECT_TRUE(r.caseDiffers);
    EXPECT_EQ(r.extraFolder, -1);
    EXPECT_NE(r.note.find(upper), std::string::npos) << r.note;
    // Exact names before names in another case.
    Make("study/only.prt");
    r = gy::ResolveReference(fmr, "only.prt");
    EXPECT_FALSE(r.caseDiffers);
    // Several files that differ from the name only in case: none is taken,
    // the refusal names them.
    r = gy::ResolveReference(fmr, "Only.prt");
    EXPECT_FALSE(r.found) << r.path;
    EXPECT_NE(r.refusal.find("> ONLY.prt <"), std::string::npos) << r.refusal;
    EXPECT_NE(r.refusal.find("> only.prt <"), std::string::npos) << r.refusal;

    EXPECT_FALSE(gy::ResolveReference(fmr, "").found);
    EXPECT_FALSE(gy::ResolveReference(fmr, "<none>").found);
    EXPECT_FALSE(gy::ResolveReference(fmr, "/gone/").found);
    // A folder of that name is no file.
    fs::create_directories(m_dir / "study" / "folder.prt");
    EXPECT_FALSE(gy::ResolveReference(fmr, "/gone/study/folder.prt").found);
}

TEST_F(ReferencedFileFolder, TheMessageNamesTheReferringFileTheNameAsStoredAndTheFoldersLookedIn)
{
    const std::string fmr = Path("study/sub01/run.fmr");
    const std::string stored = "C:\\old\\study\\sub01\\x\\blocks.prt";
    const gy::ResolvedReference r = gy::ResolveReference(fmr, stored, {Path("vtc")});
    EXPECT_FALSE(r.found);
    const std::string text = gy::ReferencePlacesText(fmr, stored, r);
    for (const std::string& part : {fmr, "Stored name: " + stored, std::string("> blocks.prt <")})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // The folders, each once on its line: the stored one and the same place
    // below the referring folder; no tail that drops a folder of the name,
    // no further folder whose name is not the stored one's.
    const std::string folders = text.substr(text.find(" < in:\n") + 7);
    // A name written on another machine names no place here: the remedy is
    // to name it again, as the guide says.
    EXPECT_EQ(folders, "  /old/study/sub01/x\n  " + Path("study/sub01/x") +
                           "\nNo other file is taken for it: name it again (\"Relinking files\" in the user's "
                           "guide (Creating Projects)).")
        << text;
    const gy::ResolvedReference here = gy::ResolveReference(fmr, "/old/blocks.prt");
    const std::string hereText = gy::ReferencePlacesText(fmr, "/old/blocks.prt", here);
    EXPECT_NE(hereText.find("\nNo other file is taken for it: put the file where the name says, or name it again "
                            "(\"Relinking files\""),
              std::string::npos)
        << hereText;
}

TEST_F(ReferencedFileFolder, AFileThatMayBeMeantIsOfferedNeverTakenUnasked)
{
    // A run copied from another machine, its protocol beside it in another
    // case; a group renamed, its older files naming full paths.
    const std::string run = Path("study/sub01/run.fmr");
    const std::string beside = Make("study/sub01/limbic_right.prt");
    const std::string top = Make("study/blocks.prt");
    const std::string run1 = Make("study/sub01/run1.vtc");
    Make("study/sub02/run1.vtc");
    const std::string mdm = Path("study/group.mdm");
    fs::create_directories(m_dir / "study/analysis");
    const std::string inAnalysis = Path("study/analysis/group.mdm");
    const std::string twice = Make("study/sub01/twice.prt");
    Make("study/TWICE.prt");
    const struct {
        std::string referrer;
        std::string stored;
        std::string candidate;  // "" for none
        bool severalNamed;
    } cases[] = {
        {run, "E:\\Daten\\Pilot\\LIMBIC_RIGHT.PRT", beside, false},
        {run, "/old/group/blocks.prt", top, false},
        {mdm, "/old/group/sub01/run1.vtc", run1, false},
        {inAnalysis, "/old/group/sub01/run1.vtc", run1, false},
        // Beside and in the folder above: none is offered, both are named.
        {run, "E:\\Daten\\twice.prt", "", true},
        // Nothing of the name anywhere the rule looks; a relative name is the
        // place beside or nothing.
        {run, "/old/group/gone.prt", "", false},
        {run, "old\\LIMBIC_RIGHT.PRT", "", false},
        {run, "../other/limbic_right.prt", "", false},
    };
    for (const auto& c : cases) {
        gy::ResolvedReference r = gy::ResolveReference(c.referrer, c.stored);
        EXPECT_FALSE(r.found) << c.stored << " -> " << r.path;
        EXPECT_EQ(r.candidate, c.candidate) << c.stored;
        EXPECT_EQ(!r.refusal.empty(), c.severalNamed) << c.stored << ": " << r.refusal;
        // Never looked at as a place of the name: the message lists the
        // places the name leads to.
        EXPECT_EQ(std::find(r.tried.begin(), r.tried.end(), c.candidate), r.tried.end()) << c.stored;
        if (c.severalNamed) {
            EXPECT_NE(r.refusal.find(twice), std::string::npos) << r.refusal;
            EXPECT_NE(r.refusal.find(Path("study/TWICE.prt")), std::string::npos) << r.refusal;
        }
        if (c.candidate.empty())
            continue;
        // Nobody to answer (no box reaches anyone here): not taken; the
        // message names it and the call that links it.
        EXPECT_FALSE(gy::ReferenceOffers("Link(x)").Offer(r, c.referrer, c.stored));
        EXPECT_FALSE(r.found);
        const std::string text = gy::ReferencePlacesText(c.referrer, c.stored, r);
        EXPECT_NE(text.find("> " + c.candidate + " <"), std::string::npos) << text;
        EXPECT_NE(text.find("(Link(x))"), std::string::npos) << text;
        EXPECT_NE(text.find("\"Relinking files\""), std::string::npos) << text;
    }
}

TEST_F(ReferencedFileFolder, TheTestOfAFileCanBeGiven)
{
    const gy::ResolvedReference r = gy::ResolveReference(
        "/f/g.glm", "y.vtc", {"/f1", "/f2"}, [](const std::string& p) { return p == "/f2/y.vtc"; });
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.path, "/f2/y.vtc");
    EXPECT_EQ(r.extraFolder, 1);
}

TEST_F(ReferencedFileFolder, ANameGivenNowIsReadAsGiven)
{
    const std::string here = Make("cwd/given.prt");
    Make("study/given.prt");
    gy::ResolvedReference r = gy::ResolveGivenFile("given.prt");
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.path, here);
    EXPECT_EQ(r.note, "");
    r = gy::ResolveGivenFile(Path("gone/study/given.prt"));
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.refusal, "");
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
