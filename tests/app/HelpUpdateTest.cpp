// The user's-guide update without a network: the master list, the names it
// may give, the version comparison, and the whole update against a server
// stood in for by a map of files.
#include "app/core/HelpUpdate.h"
#include "app/core/ProgramVersion.h"
#include "platform/FileChangeJournalText.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string>& Ext()
{
    return DefaultHelpFileExtensions();
}

std::string ReadText(const fs::path& p)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty
    // string, so comparing with a non-empty text also proves that the file exists.
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteText(const fs::path& p, const std::string& text)
{
    // Opening cuts an existing file to nothing and writes it over in place; it does not put a new
    // file under the name. The identity test below relies on that difference.
    std::ofstream f(p, std::ios::binary);
    f << text;
}

// A manifest of files the update installed, each as it stands now.
HelpManifest Installed(const fs::path& folder, const std::vector<std::string>& names)
{
    // Stamps are taken at the moment of the call, so the files must already be written, and a
    // change made afterwards no longer matches the manifest.
    HelpManifest m;
    for (const std::string& n : names)
        m[n] = FileStampOf((folder / n).string());
    return m;
}

std::set<std::string> ManifestNames(const fs::path& folder)
{
    // Stamps are dropped and the names go into a set, so callers compare which files are recorded,
    // whatever their order.
    std::set<std::string> names;
    for (const auto& [name, stamp] : ReadHelpManifest(folder.string(), Ext()))
        names.insert(name);
    return names;
}

} // namespace

TEST(HelpUpdateNames, OnlyBareSafeNamesOfTheGuidesKindBecomeFileNames)
{
    struct Case {
        std::string name;
        bool safe;
    };
    // The extension is compared without regard to case, and the last one decides, so page.htm.sh
    // is refused. ".htm" has four characters: the limit minus 4 plus these is just allowed, the
    // limit minus 3 is one too long. The update's own list and manifest are refused too, so a list
    // cannot name them as pages.
    const Case cases[] = {
        {"Welcome_to_Gyrolux.htm", true},
        {"chapter-2.1.html", true},
        {"Figure3.PNG", true},
        {"style.css", true},
        {"a.jpeg", true},
        {"../evil.htm", false},
        {"..", false},
        {".hidden.htm", false},
        {"/etc/passwd.htm", false},
        {"sub/page.htm", false},
        {"..\\windows.htm", false},
        {"C:evil.htm", false},
        {"page.htm\x01", false},
        {"page name.htm", false},
        {"caf\xc3\xa9.htm", false},
        {"page.exe", false},
        {"page.htm.sh", false},
        {"noextension", false},
        {"", false},
        {std::string(kMaxHelpFileNameLength - 4, 'a') + ".htm", true},
        {std::string(kMaxHelpFileNameLength - 3, 'a') + ".htm", false},
        {"UsersGuideUpdateMaster.upd", false},
        {"UsersGuideUpdateManifest.txt", false},
    };
    // The function returns the reason for a refusal, so an empty text means that the name is
    // accepted.
    for (const Case& c : cases)
        EXPECT_EQ(HelpFileNameProblem(c.name, Ext()).empty(), c.safe) << c.name;
}

TEST(HelpUpdateList, WellFormedListWithRefusedEntries)
{
    // The first line gives a leading number and the count of entries. The count of 7 includes
    // entries that will be refused, and reading stops after the seventh, which is why the trailing
    // words do no harm.
    const std::string text = "1 7\n"
                             "Welcome.htm 4960 1200\n"
                             "../escape.htm 4960 10\n"
                             "/tmp/absolute.htm 4970 10\n"
                             "Page2.htm 4950 0\n"
                             "Welcome.htm 4999 1300\n"
                             "huge.htm 4990 99999999999\n"
                             "negative.htm 4990 -5\n"
                             "trailing text is ignored";
    CHelpMasterList list;
    std::string error;
    ASSERT_TRUE(ParseHelpMasterList(text, Ext(), list, error)) << error;
    EXPECT_EQ(list.first, 1);
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].name, "Welcome.htm");
    EXPECT_EQ(list.entries[0].version, 4960);
    EXPECT_EQ(list.entries[0].size, 1200);
    EXPECT_EQ(list.entries[1].name, "Page2.htm");
    // A size of zero is accepted; only negative and too large sizes are out of range.
    EXPECT_EQ(list.entries[1].size, 0);
    // The largest version of the accepted entries only.
    EXPECT_EQ(list.maxVersion, 4960);
    // Refusals keep the order of the list: two paths, the second Welcome.htm, then two sizes. For
    // a name listed twice the first entry stands, so Welcome.htm keeps version 4960 and size 1200.
    ASSERT_EQ(list.refused.size(), 5u);
    EXPECT_EQ(list.refused[0].name, "../escape.htm");
    EXPECT_EQ(list.refused[2].reason, "listed twice");
    EXPECT_NE(list.refused[3].reason.find("out of range"), std::string::npos);
    EXPECT_NE(list.refused[4].reason.find("out of range"), std::string::npos);
}

TEST(HelpUpdateList, MalformedListsAreRefusedWhole)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // A refused entry still has three readable fields, so the next one can be found; here the
    // fields or the count cannot be read, and nothing after that point can be relied on. The huge
    // count must end in a plain refusal, not in an attempt to make room for that many entries.
    const Case cases[] = {
        {"empty", ""},
        {"only blanks", " \n\t "},
        {"first not a number", "x 1 a.htm 1 1"},
        {"count missing", "1"},
        {"count not a number", "1 many a.htm 1 1"},
        {"count beyond the entries", "1 3 a.htm 1 1 b.htm 1 1"},
        {"count negative", "1 -1"},
        {"count hostile", "1 2147483647 a.htm 1 1"},
        {"count beyond long", "1 99999999999999999999999 a.htm 1 1"},
        {"version not a number", "1 1 a.htm v4 1"},
        {"version beyond int", "1 1 a.htm 99999999999 1"},
        {"size not a number", "1 1 a.htm 1 big"},
        {"octal-looking hex", "1 1 a.htm 0x10 1"},
    };
    for (const Case& c : cases) {
        // List and error are new for each case, so a message found below cannot be left over from
        // the case before.
        CHelpMasterList list;
        std::string error;
        EXPECT_FALSE(ParseHelpMasterList(c.text, Ext(), list, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // Zero entries is a valid (if empty) list.
    CHelpMasterList list;
    std::string error;
    EXPECT_TRUE(ParseHelpMasterList("0 0", Ext(), list, error));
    EXPECT_TRUE(list.entries.empty());
}

TEST(HelpUpdateVersion, ProgramAndListedVersions)
{
    std::string v;
    // Blanks are removed from the text and the four parts are read as one number: 4, 9, 6 and 0
    // become 4960.
    EXPECT_EQ(ProgramVersionNumber("4, 9, 6, 0", v), 4960);
    EXPECT_EQ(v, "4,9,6,0");
    EXPECT_EQ(ProgramVersionNumber("3,9,0,0", v), 3900);
    // Joined in the same way, the last text would be 99999999990, more than a 32-bit int can hold;
    // it must give -1 and not a wrapped number.
    for (const char* bad : {"", " , ", "4.9.6", "4, 9, x, 0", "99999, 99999, 0"}) {
        // A value put there beforehand shows that a failed call clears the text and does not just
        // leave it alone.
        v = "?";
        EXPECT_EQ(ProgramVersionNumber(bad, v), -1) << bad;
        EXPECT_EQ(v, "") << bad;
    }
    // Missing parts are filled with zeros up to four, so "4" becomes "4, 0, 0, 0". An empty part,
    // a fifth part or anything but digits gives an empty text.
    EXPECT_EQ(FileVersionText("3.9.0"), "3, 9, 0, 0");
    EXPECT_EQ(FileVersionText("4.9.6.1"), "4, 9, 6, 1");
    EXPECT_EQ(FileVersionText("4"), "4, 0, 0, 0");
    for (const char* bad : {"", "3..0", "3.9.0.", "1.2.3.4.5", "3.9.0-rc1"})
        EXPECT_EQ(FileVersionText(bad), "") << bad;

    // The compiled-in version.
    ASSERT_FALSE(ProgramVersionText().empty());
    const int number = GetProgramVersion(v);
    EXPECT_GT(number, 0);
    std::string expected;
    // Takes the same way by hand, from dotted text to comma text to number, so the expected value
    // follows the build's version and needs no edit when that changes.
    EXPECT_EQ(number, ProgramVersionNumber(FileVersionText(ProgramVersionText()), expected));
    EXPECT_EQ(v, expected);

    // The digits are split one by one and at most three are shown: 4960 loses its final 0, 49 has
    // only two to give, and 123456 stops at 1,2,3.
    EXPECT_EQ(ListedVersionText(4960), "4,9,6");
    EXPECT_EQ(ListedVersionText(49), "4,9");
    EXPECT_EQ(ListedVersionText(123456), "1,2,3");
}

TEST(HelpUpdateVersion, ClosingMessages)
{
    // When nothing was replaced the versions do not matter: 9999 is far above 3900, yet no newer
    // program is mentioned.
    EXPECT_EQ(HelpUpdateFinishedMessage(false, 9999, 3900, "3,9,0,0"),
              "Your online help system is currently up to date - no files have been replaced!");
    EXPECT_EQ(HelpUpdateFinishedMessage(true, 3900, 3900, "3,9,0,0"), "Your help system has been updated successfully!");
    // Only a listed version strictly above the program's adds the notice, and the program's own
    // "3,9,0,0" is cut to three parts to match the listed one.
    EXPECT_EQ(HelpUpdateFinishedMessage(true, 4960, 3900, "3,9,0,0"),
              "Your help system was updated successfully!\n\n"
              "The updated online help describes some new features which are implemented\n"
              "in a newer version of Gyrolux (v 4,9,6) than the present version (v 3,9,0).\n"
              "Contact Sulcanet to request the latest Gyrolux release!");
    // Without a readable program version every listed version is newer.
    EXPECT_NE(HelpUpdateFinishedMessage(true, 0, -1, "").find("newer version"), std::string::npos);
}

TEST(HelpUpdateServer, AddressesAndUrls)
{
    std::string error;
    for (const char* good : {"https://www.sulcanet.com", "http://127.0.0.1:8080", "https://host/base/"})
        EXPECT_TRUE(IsValidHelpServerAddress(good, error)) << good;
    // Only http and https with a host are accepted. A port without a host, a blank, a query or a
    // user name each make the address invalid.
    for (const char* bad : {"", "ftp://host", "file:///etc", "https://", "https://:80", "https://host name",
                            "https://host/?q", "https://user@host", "www.sulcanet.com"})
        EXPECT_FALSE(IsValidHelpServerAddress(bad, error)) << bad;
    EXPECT_EQ(HelpFileUrl("https://www.sulcanet.com/", "a.htm"), "https://www.sulcanet.com//GYOnlineHelp//a.htm");
    EXPECT_EQ(HelpFileUrl("http://127.0.0.1:8080", kHelpMasterListName),
              "http://127.0.0.1:8080//GYOnlineHelp//UsersGuideUpdateMaster.upd");
}

namespace {

// A help folder inside a scratch folder, with a server made of a map of
// files; the downloader records what it was asked for.
class HelpUpdateRun : public testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep runs at the same time apart; the folder is still cleared
        // first in case an earlier run with the same id left something behind.
        m_root = fs::temp_directory_path() /
                 ("gy_helpupdate_" + std::to_string(::getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        m_help = m_root / "GYUsersGuide";
        fs::create_directories(m_help);
        // Lies one level above the help folder, just where "../outside.htm" would lead, so a name
        // that escapes would visibly change or remove it.
        WriteText(m_root / "outside.htm", "not the guide's");
    }
    void TearDown() override { fs::remove_all(m_root); }

    HelpDownloader Downloader()
    {
        // The function captures the fixture by pointer and must not outlive it. Requests are
        // recorded before any check, so failed ones count as well.
        return [this](const std::string& url, const std::string& path, std::int64_t expected,
                      std::int64_t maxBytes) -> CHelpDownload {
            m_requests.push_back(url);
            m_paths.push_back(path);
            const std::string prefix = "http://server//GYOnlineHelp//";
            CHelpDownload d;
            auto it = m_server.find(url.substr(prefix.size()));
            if (url.rfind(prefix, 0) != 0 || it == m_server.end()) {
                d.error = "the server answered 404 Not Found";
                return d;
            }
            // A negative expected size means that the size is not known beforehand, and only the
            // upper limit applies. Both checks come before the write, so a refused download leaves
            // the file on disk as it was.
            if ((expected >= 0 && static_cast<std::int64_t>(it->second.size()) != expected) ||
                static_cast<std::int64_t>(it->second.size()) > maxBytes) {
                d.error = "wrong size";
                return d;
            }
            std::string error;
            if (!WriteFileReplacing(path, it->second, error)) {
                d.error = error;
                return d;
            }
            // Set only after the file is written; the returns above leave the status at its
            // initial value, which the update must take as a failure.
            d.status = HelpDownloadStatus::Ok;
            return d;
        };
    }

    // Number and text describe the same program version, 3900 and "3,9,0,0"; a test that changes
    // one has to change the other.
    CHelpUpdateRequest Request()
    {
        CHelpUpdateRequest r;
        r.server = "http://server";
        r.helpFolder = m_help.string();
        r.programVersion = 3900;
        r.programVersionString = "3,9,0,0";
        r.openUsersGuide = [this] { ++m_guideOpened; };
        return r;
    }

    fs::path m_root;
    fs::path m_help;
    // Contents by file name, without the address in front. A name that is not in the map is
    // answered with 404.
    std::map<std::string, std::string> m_server;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_paths;
    int m_guideOpened = 0;
};

} // namespace

TEST_F(HelpUpdateRun, FetchesNewAndChangedFilesDeletesOnlyItsOwnAndReportsHostileNames)
{
    m_server["new.htm"] = "new page";
    m_server["changed.htm"] = "changed page, longer";
    m_server["same.htm"] = "same";
    // The server really has this file, so if the name were not refused the download would succeed
    // and the checks below would notice.
    m_server["../outside.htm"] = "hostile";
    // Listed sizes of wanted files must equal the served bytes, 8 for "new page" and 20 for the
    // changed one, because the downloader compares them exactly. Three entries are good and four
    // are to be refused, seven in all.
    m_server[kHelpMasterListName] = "0 7\n"
                                    "new.htm 3960 8\n"
                                    "changed.htm 3950 20\n"
                                    "same.htm 4960 4\n"
                                    "../outside.htm 3900 7\n"
                                    "/tmp/abs.htm 3900 7\n" +
                                    std::string(300, 'x') + ".htm 3900 7\n"
                                    "run.sh 3900 7\n";
    // Three bytes against the listed 20: the difference in size is what gets this file fetched
    // again.
    WriteText(m_help / "changed.htm", "old");
    WriteText(m_help / "same.htm", "SAME");            // same size, other bytes: kept
    WriteText(m_help / "retired.htm", "installed");    // installed by an earlier update, no longer listed
    WriteText(m_help / "shipped.htm", "from the package");  // never installed by the update
    std::string error;
    ASSERT_TRUE(WriteHelpManifest(m_help.string(), Installed(m_help, {"retired.htm", "changed.htm"}), error));

    // Set up before the run, so that the messages the update shows are caught here for the checks.
    MessageRecorder messages;
    const CHelpUpdateResult r = RunHelpUpdate(Request(), Downloader());
    EXPECT_EQ(r.outcome, CHelpUpdateResult::Updated);
    // The list comes first, then the files in the order it names them. The exact comparison also
    // proves that nothing was requested for same.htm or for a refused name.
    EXPECT_EQ(m_requests, (std::vector<std::string>{"http://server//GYOnlineHelp//UsersGuideUpdateMaster.upd",
                                                    "http://server//GYOnlineHelp//new.htm",
                                                    "http://server//GYOnlineHelp//changed.htm"}));
    for (const std::string& p : m_paths)
        EXPECT_EQ(fs::path(p).parent_path(), m_help) << p;
    EXPECT_EQ(ReadText(m_help / "new.htm"), "new page");
    EXPECT_EQ(ReadText(m_help / "changed.htm"), "changed page, longer");
    EXPECT_EQ(ReadText(m_help / "same.htm"), "SAME");
    EXPECT_EQ(r.deleted, std::vector<std::string>{"retired.htm"});
    EXPECT_FALSE(fs::exists(m_help / "retired.htm"));
    EXPECT_EQ(ReadText(m_help / "shipped.htm"), "from the package");
    EXPECT_EQ(ReadText(m_root / "outside.htm"), "not the guide's");
    EXPECT_EQ(r.refused.size(), 4u);
    // same.htm is listed but was not fetched, so it is not recorded as the update's own;
    // retired.htm leaves the manifest along with its file.
    EXPECT_EQ(ManifestNames(m_help), (std::set<std::string>{"changed.htm", "new.htm"}));

    // First the warning about refused names, then the closing message.
    ASSERT_EQ(messages.Count(), 2u);
    const std::string warning = messages.Entries()[0].text;
    EXPECT_EQ(warning.rfind("WARNING:", 0), 0u);
    EXPECT_NE(warning.find("../outside.htm: not a bare file name"), std::string::npos);
    EXPECT_NE(warning.find("run.sh: not a file of the user's guide"), std::string::npos);
    EXPECT_EQ(warning.find(std::string(61, 'x')), std::string::npos);  // a long name is shortened
    // The largest listed version (same.htm's 4960) is above the program's 3900.
    EXPECT_NE(messages.LastText().find("(v 4,9,6) than the present version (v 3,9,0)"), std::string::npos);
    EXPECT_EQ(m_guideOpened, 1);

    // Again: everything is up to date, nothing fetched but the list.
    m_requests.clear();
    messages.Clear();
    // Both fetched files now have their listed sizes, so only the list is requested. The guide is
    // not opened a second time, and the newer version 4960 is not mentioned because nothing was
    // replaced.
    const CHelpUpdateResult again = RunHelpUpdate(Request(), Downloader());
    EXPECT_EQ(again.outcome, CHelpUpdateResult::UpToDate);
    EXPECT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(messages.LastText(), "Your online help system is currently up to date - no files have been replaced!");
    EXPECT_EQ(m_guideOpened, 1);
}

TEST_F(HelpUpdateRun, AFailedDownloadKeepsTheEarlierFileAndDeletesNothing)
{
    m_server["a.htm"] = "aaaa";
    m_server[kHelpMasterListName] = "0 3 a.htm 1 4 b.htm 1 9 c.htm 1 1";  // b.htm is not on the server
    // Its 21 bytes differ from the listed 9, so the update has to try b.htm and runs into the 404.
    WriteText(m_help / "b.htm", "earlier b, other size");
    WriteText(m_help / "retired.htm", "installed");
    std::string error;
    ASSERT_TRUE(WriteHelpManifest(m_help.string(), Installed(m_help, {"retired.htm"}), error));

    MessageRecorder messages;
    const CHelpUpdateResult r = RunHelpUpdate(Request(), Downloader());
    EXPECT_EQ(r.outcome, CHelpUpdateResult::Interrupted);
    EXPECT_EQ(r.downloaded, std::vector<std::string>{"a.htm"});
    EXPECT_EQ(m_requests.size(), 3u);  // the list, a, b; c is not tried
    EXPECT_EQ(ReadText(m_help / "b.htm"), "earlier b, other size");
    // This file is unlisted and still matches its stamp, so a complete run would delete it. After
    // a failed download the clean-up must not happen.
    EXPECT_TRUE(fs::exists(m_help / "retired.htm"));
    ASSERT_EQ(messages.Count(), 1u);
    const std::string text = messages.LastText();
    EXPECT_EQ(text.rfind("Online update interrupted - Please try again!", 0), 0u);
    EXPECT_NE(text.find("b.htm could not be fetched"), std::string::npos);
    EXPECT_NE(text.find("404"), std::string::npos);
    // a.htm came from the update: it is in the manifest for later clean-ups.
    EXPECT_EQ(ManifestNames(m_help), (std::set<std::string>{"a.htm", "retired.htm"}));
    EXPECT_EQ(m_guideOpened, 0);
}

TEST_F(HelpUpdateRun, UnreachableOrBadListsGiveAMessageAndTouchNothing)
{
    WriteText(m_help / "keep.htm", "keep");
    std::string error;
    // Recorded with a matching stamp on purpose: if a failed or malformed list were treated as an
    // empty one, keep.htm would count as retired and be deleted.
    ASSERT_TRUE(WriteHelpManifest(m_help.string(), Installed(m_help, {"keep.htm"}), error));
    struct Case {
        const char* name;
        const char* list;  // nullptr: the server has no list
        CHelpUpdateResult::Outcome outcome;
        const char* message;
    };
    // The second list starts with a perfectly good entry, but its count of 5 is not met, so not
    // even that entry may be used.
    const Case cases[] = {
        {"no list", nullptr, CHelpUpdateResult::ListNotFetched, "ERROR: The list of the user's guide files"},
        {"count beyond entries", "0 5 keep.htm 1 4", CHelpUpdateResult::ListMalformed, "ERROR: "},
        {"not a list", "<html>Not here</html>", CHelpUpdateResult::ListMalformed, "ERROR: "},
    };
    for (const Case& c : cases) {
        m_server.clear();
        m_requests.clear();
        if (c.list)
            m_server[kHelpMasterListName] = c.list;
        MessageRecorder messages;
        const CHelpUpdateResult r = RunHelpUpdate(Request(), Downloader());
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        EXPECT_EQ(m_requests.size(), 1u) << c.name;
        ASSERT_EQ(messages.Count(), 1u) << c.name;
        EXPECT_TRUE(messages.Has(c.message)) << c.name << ": " << messages.LastText();
        EXPECT_EQ(ReadText(m_help / "keep.htm"), "keep") << c.name;
    }
    // A bad server address: nothing is asked of the network.
    m_requests.clear();
    MessageRecorder messages;
    // The address is checked before the downloader is called, which is why not even the list is
    // requested.
    CHelpUpdateRequest bad = Request();
    bad.server = "file:///etc";
    EXPECT_EQ(RunHelpUpdate(bad, Downloader()).outcome, CHelpUpdateResult::BadRequest);
    EXPECT_TRUE(m_requests.empty());
    EXPECT_TRUE(messages.Has("ERROR: The address of the help server is not valid"));
}

TEST_F(HelpUpdateRun, AHostileManifestCannotDeleteOutsideTheFolder)
{
    // Someone wrote unsafe names into the manifest: they are ignored.
    WriteText(m_help / "mine.htm", "installed");
    WriteText(m_help / ".hidden.htm", "hidden");
    // A real stamp, used on most of the lines below, so that those lines are well formed and it is
    // their names that rule them out.
    const std::string mine = gyjournal::StampText(FileStampOf((m_help / "mine.htm").string()));
    WriteText(m_help / kHelpManifestName, "../outside.htm\t" + mine + "\n/etc/hosts.htm\t" + mine +
                                              "\nsub/x.htm\n.hidden.htm\t" + mine + "\nmine.htm\t" + mine + "\n");
    // A valid list without entries: every file the manifest still vouches for is now retired.
    m_server[kHelpMasterListName] = "0 0";
    MessageRecorder messages;
    const CHelpUpdateResult r = RunHelpUpdate(Request(), Downloader());
    // The outcome tells whether files were fetched, not whether any were deleted, so removing
    // mine.htm still counts as up to date.
    EXPECT_EQ(r.outcome, CHelpUpdateResult::UpToDate);
    EXPECT_EQ(r.deleted, std::vector<std::string>{"mine.htm"});
    EXPECT_EQ(ReadText(m_root / "outside.htm"), "not the guide's");
    EXPECT_TRUE(fs::exists(m_help / ".hidden.htm"));
    EXPECT_TRUE(ReadHelpManifest(m_help.string(), Ext()).empty());
}

TEST_F(HelpUpdateRun, OnlyTheFileTheUpdateLeftIsDeleted)
{
    // Why: the manifest named files by name alone, so a page the user wrote
    // over, or put in the place of one the update had installed, was deleted
    // once the list no longer named it. Now only the file with the identity
    // the update recorded goes; every other one is named and stays.
    WriteText(m_help / "untouched.htm", "installed");
    WriteText(m_help / "edited.htm", "installed");
    WriteText(m_help / "replaced.htm", "installed");
    WriteText(m_help / "linked.htm", "installed");
    WriteText(m_help / "earlier.htm", "installed");
    std::string error;
    // The stamps must be recorded before the files are altered below; taken afterwards they would
    // match the user's versions and let them be deleted.
    ASSERT_TRUE(WriteHelpManifest(m_help.string(),
                                  Installed(m_help, {"untouched.htm", "edited.htm", "replaced.htm", "linked.htm"}),
                                  error));
    {
        // A manifest line of an earlier version: a name without identity.
        std::ofstream(m_help / kHelpManifestName, std::ios::app) << "earlier.htm\n";
    }
    WriteText(m_help / "edited.htm", "my own notes");           // written over in place
    fs::remove(m_help / "replaced.htm");                         // another file in its place
    // Same name and same nine bytes as before, so neither name, size nor content can give the
    // exchange away; only the recorded identity can.
    WriteText(m_help / "replaced.htm", "installed");
    fs::remove(m_help / "linked.htm");                           // a link to a file elsewhere
    // The link's target exists, so a check that followed the link would find an ordinary file.
    // Both the link and the file behind it have to survive.
    fs::create_symlink(m_root / "outside.htm", m_help / "linked.htm");
    m_server[kHelpMasterListName] = "0 0";
    MessageRecorder messages;
    const CHelpUpdateResult r = RunHelpUpdate(Request(), Downloader());
    EXPECT_EQ(r.deleted, std::vector<std::string>{"untouched.htm"});
    // The names are expected in alphabetical order, not in the order in which they were recorded.
    EXPECT_EQ(r.kept, (std::vector<std::string>{"earlier.htm", "edited.htm", "linked.htm", "replaced.htm"}));
    EXPECT_FALSE(fs::exists(m_help / "untouched.htm"));
    EXPECT_EQ(ReadText(m_help / "edited.htm"), "my own notes");
    EXPECT_EQ(ReadText(m_help / "replaced.htm"), "installed");
    EXPECT_EQ(ReadText(m_help / "earlier.htm"), "installed");
    EXPECT_TRUE(fs::is_symlink(m_help / "linked.htm"));
    EXPECT_EQ(ReadText(m_root / "outside.htm"), "not the guide's");
    ASSERT_TRUE(messages.Has("WARNING: These files of the user's guide are no longer listed"));
    const std::string warning = messages.Entries()[0].text;
    // The line break in front of the name checks that each kept file starts a line of its own in
    // the warning.
    for (const char* name : {"earlier.htm", "edited.htm", "linked.htm", "replaced.htm"})
        EXPECT_NE(warning.find(std::string("\n") + name), std::string::npos) << warning;
    // What is not the update's own leaves the manifest: it is never deleted later.
    EXPECT_TRUE(ReadHelpManifest(m_help.string(), Ext()).empty());
}

TEST_F(HelpUpdateRun, CancelledDownloadsEndTheUpdate)
{
    m_server[kHelpMasterListName] = "0 2 a.htm 1 1 b.htm 1 1";
    m_server["a.htm"] = "a";
    m_server["b.htm"] = "b";
    auto serving = Downloader();
    std::string cancelAt;
    // Captures by reference, so changing cancelAt later redirects the same function, and one
    // wrapper serves both halves of the test.
    auto cancelling = [&](const std::string& url, const std::string& path, std::int64_t expected,
                          std::int64_t maxBytes) {
        // Compares the end of the URL with cancelAt. An empty cancelAt would match every URL, so
        // it has to be set before the first run.
        if (url.size() >= cancelAt.size() && url.compare(url.size() - cancelAt.size(), cancelAt.size(), cancelAt) == 0) {
            m_requests.push_back(url);
            return CHelpDownload{HelpDownloadStatus::Cancelled, ""};
        }
        return serving(url, path, expected, maxBytes);
    };
    // The list cancelled: silently nothing.
    cancelAt = kHelpMasterListName;
    {
        MessageRecorder messages;
        // The outcome is the same as for a list that could not be fetched, but the user chose to
        // cancel, so no error is shown.
        EXPECT_EQ(RunHelpUpdate(Request(), cancelling).outcome, CHelpUpdateResult::ListNotFetched);
        EXPECT_EQ(messages.Count(), 0u);
    }
    // A file cancelled: the update is interrupted and says so.
    cancelAt = "b.htm";
    MessageRecorder messages;
    const CHelpUpdateResult r = RunHelpUpdate(Request(), cancelling);
    EXPECT_EQ(r.outcome, CHelpUpdateResult::Interrupted);
    // a.htm was complete before the cancelled b.htm and still counts as downloaded; an
    // interruption does not undo earlier files.
    EXPECT_EQ(r.downloaded, std::vector<std::string>{"a.htm"});
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.LastText(), "Online update interrupted - Please try again!\n\nb.htm: the download was cancelled.");
}
