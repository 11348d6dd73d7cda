// Renaming a folder of DICOM files to Patient-Series-Acquisition-Image.dcm:
// fixture files made by DCMTK (and a few by hand), a hostile patient name,
// two files that map to one name, files that are not DICOM.

#include "document/DicomFixtures.h"

#include "document/dicom/DicomRename.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <set>

using namespace dcmtest;

namespace {

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A small DCMTK-made file with the four elements (an empty text leaves the element out).
std::string MakeIdFile(const TempDir& dir, const std::string& name, const char* syntax, bool meta,
                       const std::string& patient, const std::string& series, const std::string& acquisition,
                       const std::string& image, std::string& error)
{
    std::vector<std::string> lines;
    auto line = [&](const char* tag, const char* vr, const std::string& value) {
        lines.push_back(value.empty() ? std::string("-") + tag : std::string(tag) + " " + vr + " [" + value + "]");
    };
    line("(0010,0010)", "PN", patient);
    line("(0020,0011)", "IS", series);
    line("(0020,0012)", "IS", acquisition);
    line("(0020,0013)", "IS", image);
    const DumpFixture f{"", syntax, meta, 16, 4, 4, "OW"};
    TempDir work;
    DumpFixture named = f;
    const std::string fixtureName = "fixture";
    named.name = fixtureName.c_str();
    const std::string made = MakeDumpFixture(work, named, FixturePixels(4, 4, 12, 1), {}, error, lines);
    if (made.empty())
        return {};
    const std::string target = dir / name;
    fs::copy_file(made, target);
    return target;
}

// A file by hand: the four elements and right after them the Pixel Data.
std::string HandFile(const std::string& patient, const std::string& image)
{
    const Encoding enc = Encoding::ExplicitLittle;
    DataSetWriter w(enc);
    w.Add(Text(0x0010, 0x0010, "PN", patient));
    w.Add(Text(0x0020, 0x0011, "IS", "1"));
    w.Add(Text(0x0020, 0x0012, "IS", "2"));
    w.Add(Text(0x0020, 0x0013, "IS", image));
    w.Add({0x7FE0, 0x0010, "OW", std::string(8, '\0'), std::nullopt});
    return w.File(SyntaxOf(enc));
}

TEST(DicomRename, FolderOfFixtureFiles)
{
    DCMTK_REQUIRE("dump2dcm");
    TempDir dir;
    std::string error;
    ASSERT_FALSE(MakeIdFile(dir, "scan001", "+te", true, "P", "2", "1", "15", error).empty()) << error;
    // A hostile name: separators, dots, a drive colon, wildcards.
    ASSERT_FALSE(MakeIdFile(dir, "scan002", "+te", true, "..\\../evil:na*me", "3", "1", "7", error).empty()) << error;
    // Two files that map to one name.
    ASSERT_FALSE(MakeIdFile(dir, "scanA", "+te", true, "SAME^NAME", "5", "1", "1", error).empty()) << error;
    ASSERT_FALSE(MakeIdFile(dir, "scanB", "+ti", true, "SAME^NAME", "5", "1", "1", error).empty()) << error;
    // Big-endian explicit, and a bare data set without preamble.
    ASSERT_FALSE(MakeIdFile(dir, "big", "+tb", true, "BE", "12345", "2", "3", error).empty()) << error;
    ASSERT_FALSE(MakeIdFile(dir, "bare", "+ti", false, "NP", "4", "0", "9", error).empty()) << error;
    // No image number: keeps its name.
    ASSERT_FALSE(MakeIdFile(dir, "incomplete", "+te", true, "X", "1", "1", "", error).empty()) << error;
    // Named already.
    ASSERT_FALSE(MakeIdFile(dir, "Q-0001-0001-0001.dcm", "+te", true, "Q", "1", "1", "1", error).empty()) << error;
    // The image number right before the Pixel Data; control characters and a leading "-".
    WriteFile(dir / "last", HandFile("-rf\x01\x7F", "6"));
    WriteFile(dir / "notes.txt", "not a DICOM file\n");
    fs::create_directory(dir / "sub");
    ASSERT_FALSE(MakeIdFile(dir, "sub/inner", "+te", true, "S", "1", "1", "1", error).empty()) << error;
    const std::string scanAContent = ReadFile(dir / "scanA");
    const std::string scanBContent = ReadFile(dir / "scanB");

    const DicomRenameReport report = RenameDicomFolder(dir.Path());
    ASSERT_TRUE(report.bListed);

    const std::set<std::string> expected = {
        "P-0002-0001-0015.dcm",   "______evil_na_me-0003-0001-0007.dcm",
        "SAME^NAME-0005-0001-0001.dcm", "scanB",
        "BE-12345-0002-0003.dcm",  "NP-0004-0000-0009.dcm",
        "incomplete",             "Q-0001-0001-0001.dcm",
        "_rf__-0001-0002-0006.dcm", "notes.txt",
        "sub",
    };
    EXPECT_EQ(Names(dir.Path()), expected);
    EXPECT_EQ(Names(dir / "sub"), std::set<std::string>{"inner"});
    // The first of the two took the name; the second was not written over it.
    EXPECT_EQ(ReadFile(dir / "SAME^NAME-0005-0001-0001.dcm"), scanAContent);
    EXPECT_EQ(ReadFile(dir / "scanB"), scanBContent);

    using O = DicomRenameEntry::Outcome;
    EXPECT_EQ(report.entries.size(), 10u);
    EXPECT_EQ(report.Count(O::Renamed), 6);
    EXPECT_EQ(report.Count(O::AlreadyNamed), 1);
    EXPECT_EQ(report.Count(O::TargetExists), 1);
    EXPECT_EQ(report.Count(O::Incomplete), 1);
    EXPECT_EQ(report.Count(O::NotDicom), 1);
    const std::string problems = report.ProblemText();
    EXPECT_NE(problems.find("3 of the 10 files"), std::string::npos) << problems;
    EXPECT_NE(problems.find("scanB -> SAME^NAME-0005-0001-0001.dcm: a file of its new name exists already"),
              std::string::npos)
        << problems;
    EXPECT_NE(problems.find("notes.txt: This is not a Dicom file! (it has no Pixel Data element (7FE0,0010))"),
              std::string::npos)
        << problems;
    EXPECT_NE(problems.find("incomplete: it lacks"), std::string::npos) << problems;

    // Run again: everything has its name; the two that could not move are still reported.
    const DicomRenameReport again = RenameDicomFolder(dir.Path());
    EXPECT_EQ(again.Count(O::Renamed), 0);
    EXPECT_EQ(again.Count(O::AlreadyNamed), 7);
    EXPECT_EQ(Names(dir.Path()), expected);
}

TEST(DicomRename, MessagesOfTheCommand)
{
    TempDir dir;
    {
        MessageRecorder recorder;
        RenameDicomFiles(dir.Path());
        ASSERT_EQ(recorder.Count(), 1u);
        EXPECT_TRUE(recorder.Has("ERROR: Could not find files in current directory!"));
    }
    {
        MessageRecorder recorder;
        RenameDicomFiles(dir / "missing");
        EXPECT_TRUE(recorder.Has("ERROR: Could not find files in current directory!"));
    }
    WriteFile(dir / "a", HandFile("A", "1"));
    {
        MessageRecorder recorder;
        const DicomRenameReport report = RenameDicomFiles(dir.Path());
        EXPECT_EQ(recorder.Count(), 0u);  // all renamed: nothing to say
        EXPECT_EQ(report.Count(DicomRenameEntry::Outcome::Renamed), 1);
    }
    WriteFile(dir / "b", "text");
    WriteFile(dir / "c", HandFile("A", "1"));
    {
        MessageRecorder recorder;
        RenameDicomFiles(dir.Path());
        ASSERT_EQ(recorder.Count(), 1u);
        const std::string text = recorder.LastText();
        EXPECT_NE(text.find("b: This is not a Dicom file!"), std::string::npos) << text;
        EXPECT_NE(text.find("c -> A-0001-0002-0001.dcm: a file of its new name exists already"), std::string::npos) << text;
    }
}

TEST(DicomRename, ReadDicomIdsResults)
{
    struct Case {
        const char* name;
        std::string bytes;
        DicomIdsResult result;
        const char* patient;
        int image;
        const char* reason = "";  // part of the reason a file is not read
    };
    // Cut where the Image Number begins, with a Pixel Data tag there (too
    // short for an element header).
    std::string cut = HandFile("P", "1");
    cut = cut.substr(0, cut.find(std::string("\x20\x00\x13\x00", 4))) + std::string("\xE0\x7F\x10\x00OW", 6);
    const Case cases[] = {
        {"Complete", HandFile("P ", "15"), DicomIdsResult::Found, "P", 15},
        {"EmptyName", HandFile("", "15"), DicomIdsResult::Incomplete, "", 15},
        {"SpacesOnlyName", HandFile("  ", "15"), DicomIdsResult::Incomplete, "", 15},
        {"NotDicom", "hello world", DicomIdsResult::NotDicom, "", -1, "no Pixel Data element (7FE0,0010)"},
        {"Empty", "", DicomIdsResult::NotDicom, "", -1, "the file is empty"},
        {"CutOff", cut, DicomIdsResult::Unreadable, "P", -1, "it is cut off: its header ends at byte"},
        {"LongName", HandFile(std::string(200, 'N'), "2"), DicomIdsResult::Found, "", 2},
    };
    for (const Case& c : cases) {
        DicomIds ids;
        std::string reason;
        EXPECT_EQ(ReadDicomIdsBytes(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), ids,
                                    &reason),
                  c.result)
            << c.name;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
        if (std::string(c.name) == "LongName")
            EXPECT_EQ(ids.strPatientName, std::string(123, 'N'));
        else
            EXPECT_EQ(ids.strPatientName, c.patient) << c.name;
        EXPECT_EQ(ids.nImage, c.image) << c.name;
    }
    DicomIds ids;
    EXPECT_EQ(ReadDicomIds("/nonexistent/file", ids), DicomIdsResult::NotOpened);
}

TEST(DicomRename, SafeNamesAndPadding)
{
    const std::pair<const char*, const char*> names[] = {
        {"DOE^JOHN ", "DOE^JOHN"}, {"a\\..\\b", "a____b"}, {"../../x", "______x"}, {"-x", "_x"},
        {"a-b", "a-b"},           {"C:\\d", "C__d"},       {"tab\there", "tab_here"}, {"\xC3\xA9t\xC3\xA9", "__t__"},
    };
    for (const auto& [raw, safe] : names)
        EXPECT_EQ(SafeDicomNameField(raw), safe) << raw;
    EXPECT_EQ(SafeDicomNameField(std::string(100, 'a')).size(), 64u);

    DicomIds ids;
    ids.strPatientName = "P";
    ids.nSeries = 2;
    ids.nAcquisition = 1;
    ids.nImage = 15;
    EXPECT_EQ(DicomRenamedFileName(ids), "P-0002-0001-0015.dcm");
    ids.nSeries = 12345;
    ids.nAcquisition = 0;
    ids.nImage = 999;
    EXPECT_EQ(DicomRenamedFileName(ids), "P-12345-0000-0999.dcm");
}

TEST(RenameDicomFilesValuesTest, FolderChecks)
{
    TempDir dir;
    RenameDicomFilesValues v;
    std::string message;
    EXPECT_FALSE(v.Validate(message));
    EXPECT_NE(message.find("ERROR:"), std::string::npos);
    v.SetBrowsedFolder(dir.Path() + "/");
    EXPECT_EQ(v.m_strFolder, dir.Path());
    EXPECT_TRUE(v.Validate(message)) << message;
    v.m_strFolder = dir / "missing";
    EXPECT_FALSE(v.Validate(message));
    EXPECT_NE(message.find("does not exist"), std::string::npos);
    v.SetBrowsedFolder("/");
    EXPECT_EQ(v.m_strFolder, "/");
}

} // namespace
