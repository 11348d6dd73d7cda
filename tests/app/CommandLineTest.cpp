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
    EXPECT_TRUE(UnregisterServer(home.string()));
    EXPECT_FALSE(fs::exists(files.serviceFile));
    EXPECT_FALSE(fs::exists(files.desktopFile));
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
    EXPECT_NE(desktop.find("\nExec=\"/opt/50%%/a\\\\$b\"\n"), std::string::npos) << desktop;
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
