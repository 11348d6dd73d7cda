#include "app/core/CommandLine.h"
#include "app/core/RecentFileList.h"
#include "app/core/Registration.h"
#include "platform/ProfileStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TEST(CommandLine, RegistrationSwitchesInAnyCaseWithOrWithoutSwitchCharacter)
{
    struct Case {
        std::vector<std::string> args;
        bool reg, unreg, splash;
        const char* file;
    };
    const Case cases[] = {
        {{}, false, false, true, ""},
        {{"RegServer"}, true, false, true, "RegServer"}, // as a parameter it is also the "file name"
        {{"-regserver"}, true, false, true, ""},
        {{"/REGSERVER"}, true, false, true, ""},
        {{"--RegServer"}, true, false, true, ""},
        {{"/UnregServer"}, false, true, true, ""},
        {{"unregserver"}, false, true, true, "unregserver"},
        {{"data.vmr", "-UnRegServer"}, false, true, true, "data.vmr"},
        {{"-Embedding"}, false, false, false, ""},
        {{"/automation"}, false, false, false, ""},
        {{"--embedding", "/RegServer"}, true, false, false, ""},
        {{"/home/user/data.vmr"}, false, false, true, "/home/user/data.vmr"}, // a path, not a switch
        {{"/home/user/RegServer"}, false, false, true, "/home/user/RegServer"},
        {{"Embedding"}, false, false, true, "Embedding"}, // only as a switch
        {{"-RegServerX"}, false, false, true, ""},
    };
    for (const Case& c : cases) {
        std::ostringstream name;
        for (const std::string& a : c.args)
            name << a << ' ';
        CGyroluxCommandLineInfo info;
        ParseCommandLine(info, c.args);
        EXPECT_EQ(info.m_bRegServer != 0, c.reg) << name.str();
        EXPECT_EQ(info.m_bUnregServer != 0, c.unreg) << name.str();
        EXPECT_EQ(info.m_bShowSplash, c.splash) << name.str();
        EXPECT_EQ(info.m_strFileName, c.file) << name.str();
    }
}

// Every file name in order (the desktop passes several); unknown switches are
// listed, the four known ones are not.
TEST(CommandLine, FileNamesInOrderAndUnknownSwitches)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files, unknown;
    };
    const Case cases[] = {
        {{"a.vmr", "/data/b.fmr", "c.amr"}, {"a.vmr", "/data/b.fmr", "c.amr"}, {}},
        {{"-Embedding", "a.vmr", "--verbose", "/x"}, {"a.vmr"}, {"verbose", "x"}},
        {{"RegServer", "a.vmr", "unregserver"}, {"a.vmr"}, {}},
        {{"-automation", "/RegServer", "-"}, {}, {""}},
        {{"/home/a/x.vmr", "b c.vmr"}, {"/home/a/x.vmr", "b c.vmr"}, {}},
    };
    for (const Case& c : cases) {
        CGyroluxCommandLineInfo info;
        ParseCommandLine(info, c.args);
        EXPECT_EQ(info.m_fileNames, c.files) << c.args.size();
        EXPECT_EQ(info.m_unknownSwitches, c.unknown) << c.args.size();
    }
}

TEST(Registration, FilesAreWrittenAndRemoved)
{
    const fs::path home = fs::temp_directory_path() / "gy_registration_core";
    fs::remove_all(home);
    const RegistrationFiles files = GetRegistrationFiles(home.string());
    EXPECT_EQ(files.serviceFile, (home / "dbus-1/services/com.sulcanet.Gyrolux.service").string());
    EXPECT_EQ(files.desktopFile, (home / "applications/com.sulcanet.Gyrolux.desktop").string());

    ASSERT_TRUE(RegisterServer(home.string(), "/opt/gy/bin/gyrolux"));
    std::ifstream in(files.serviceFile);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "[D-BUS Service]\nName=com.sulcanet.Gyrolux\nExec=/opt/gy/bin/gyrolux -Embedding\n");
    EXPECT_TRUE(fs::exists(files.desktopFile));
    EXPECT_EQ(files.mimeFile, (home / "mime/packages/com.sulcanet.Gyrolux.xml").string());
    EXPECT_TRUE(fs::exists(files.mimeFile));
    EXPECT_TRUE(UnregisterServer(home.string()));
    EXPECT_FALSE(fs::exists(files.serviceFile));
    EXPECT_FALSE(fs::exists(files.desktopFile));
    EXPECT_FALSE(fs::exists(files.mimeFile));
    EXPECT_TRUE(UnregisterServer(home.string())); // nothing to remove is no error
    fs::remove_all(home);
}

TEST(Registration, ProgramPathIsQuotedAsOneArgument)
{
    EXPECT_EQ(QuoteExecArgument("/usr/bin/gyrolux"), "/usr/bin/gyrolux");
    EXPECT_EQ(QuoteExecArgument("/home/a b/gyrolux"), "\"/home/a b/gyrolux\"");
    EXPECT_EQ(QuoteExecArgument("/x/$HOME`id`\"q\\"), "\"/x/\\$HOME\\`id\\`\\\"q\\\\\"");
    EXPECT_EQ(QuoteExecArgument("/x/a\nExec=evil"), "\"/x/aExec=evil\"");
    const std::string desktop = DesktopEntryText("/opt/50%/a$b");
    EXPECT_NE(desktop.find("\nExec=\"/opt/50%%/a\\\\$b\" %F\n"), std::string::npos) << desktop;
}

// The desktop hands files over as arguments and offers the program for the
// types it opens; the types are declared by their extensions.
TEST(Registration, DesktopEntryAndTypesNameTheProgramsFiles)
{
    const std::string desktop = DesktopEntryText("/opt/gy/bin/gyrolux");
    EXPECT_NE(desktop.find("\nExec=/opt/gy/bin/gyrolux %F\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nMimeType=application/x-gyrolux-vmr;application/x-gyrolux-fmr;application/x-gyrolux-amr;\n"),
              std::string::npos)
        << desktop;
    const std::string mime = MimePackageText();
    for (const DataFileType& t : GetDataFileTypes()) {
        EXPECT_NE(mime.find("<mime-type type=\"" + std::string(t.mimeType) + "\">"), std::string::npos) << t.glob;
        EXPECT_NE(mime.find("<glob pattern=\"" + std::string(t.glob) + "\""), std::string::npos) << t.glob;
    }
    // Extensions that other programs use too give way to them.
    EXPECT_NE(mime.find("<glob pattern=\"*.map\" weight=\"20\"/>"), std::string::npos);
    EXPECT_NE(mime.find("<glob pattern=\"*.vmr\"/>"), std::string::npos);
}

// A start writes the desktop entry and the types only when they are missing
// or differ, and says which it wrote.
TEST(Registration, StartWritesDesktopTypesOnlyWhenTheyDiffer)
{
    const fs::path home = fs::temp_directory_path() / "gy_registration_start";
    fs::remove_all(home);
    const RegistrationFiles files = GetRegistrationFiles(home.string());
    DesktopTypesChange changed;
    ASSERT_TRUE(RegisterDesktopTypes(home.string(), "/opt/a/gyrolux", changed));
    EXPECT_TRUE(changed.desktopEntry);
    EXPECT_TRUE(changed.mimePackage);
    EXPECT_FALSE(fs::exists(files.serviceFile)); // only a registration run offers the bus service
    ASSERT_TRUE(RegisterDesktopTypes(home.string(), "/opt/a/gyrolux", changed));
    EXPECT_FALSE(changed.desktopEntry);
    EXPECT_FALSE(changed.mimePackage);
    ASSERT_TRUE(RegisterDesktopTypes(home.string(), "/opt/b/gyrolux", changed)); // the program moved
    EXPECT_TRUE(changed.desktopEntry);
    EXPECT_FALSE(changed.mimePackage);
    std::ofstream(files.mimeFile) << "edited";
    ASSERT_TRUE(RegisterDesktopTypes(home.string(), "/opt/b/gyrolux", changed));
    EXPECT_TRUE(changed.mimePackage);
    std::string error;
    EXPECT_FALSE(RegisterDesktopTypes("", "/opt/b/gyrolux", changed, &error));
    EXPECT_FALSE(error.empty());
    fs::remove_all(home);
}

TEST(RecentFiles, NewestFirstFourEntriesAndProfileRoundTrip)
{
    CRecentFileList list(4);
    for (const char* p : {"/a.vmr", "/b.fmr", "/c.amr", "/d.vmr", "/e.vmr", "/c.amr"})
        list.Add(p);
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/c.amr", "/e.vmr", "/d.vmr", "/b.fmr"}));
    CMemoryProfileStore store;
    list.WriteList(store);
    EXPECT_EQ(store.GetProfileString("Recent File List", "File1", ""), "/c.amr");
    EXPECT_EQ(store.GetProfileString("Recent File List", "File4", ""), "/b.fmr");
    list.Remove(0);
    list.Remove(9);
    list.WriteList(store);
    EXPECT_FALSE(store.Has("Recent File List", "File4"));
    CRecentFileList again(4);
    again.ReadList(store);
    EXPECT_EQ(again.Entries(), (std::vector<std::string>{"/e.vmr", "/d.vmr", "/b.fmr"}));
}
