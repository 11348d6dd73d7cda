#include "common/FileBytes.h"
#include "platform/MessageBox.h"
#include "platform/ProfileStore.h"
#include "platform/QtProfile.h"

#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

TEST(Profile, IntegersParseStrictlyAndFallBackToTheDefault)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    const Case cases[] = {{"12", true, 12},          {"-1", true, -1},    {" 7 ", true, 7},
                          {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"1.5", false, 0},
                          {"", false, 0},            {"abc", false, 0},   {"-", false, 0}};
    for (const Case& c : cases) {
        int v = 0;
        EXPECT_EQ(ParseProfileInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    CMemoryProfileStore store;
    store.WriteProfileString("Settings", "Bad", "not a number");
    EXPECT_EQ(store.GetProfileInt("Settings", "Bad", 42), 42);
    EXPECT_EQ(store.GetProfileInt("Settings", "Missing", -1), -1);
}

TEST(Profile, QSettingsStoreUsesTheMakersNamesAndSections)
{
    CQtProfileStore store;
    EXPECT_NE(store.FileName().find("Sulcanet"), std::string::npos);
    EXPECT_NE(store.FileName().find("Gyrolux"), std::string::npos);
    store.WriteProfileInt("Settings", "LeftIsLeft", 1);
    store.WriteProfileString("Recent File List", "File1", "/data/a b.vmr");
    store.Flush();

    QSettings raw(QStringLiteral("Sulcanet"), QStringLiteral("Gyrolux"));
    EXPECT_EQ(raw.value(QStringLiteral("Settings/LeftIsLeft")).toInt(), 1);
    EXPECT_EQ(raw.value(QStringLiteral("Recent File List/File1")).toString(), QStringLiteral("/data/a b.vmr"));

    CQtProfileStore again;
    EXPECT_EQ(again.GetProfileInt("Settings", "LeftIsLeft", 0), 1);
    EXPECT_EQ(again.GetProfileString("Recent File List", "File1", ""), "/data/a b.vmr");
    again.RemoveProfileValue("Settings", "LeftIsLeft");
    EXPECT_EQ(again.GetProfileInt("Settings", "LeftIsLeft", 5), 5);
}

TEST(Profile, AStartUpScriptPathComesBackAsWrittenOrNotAtAll)
{
    // Why: a settings file written by hand with an unquoted path gave an empty
    // name for "sub 01, pilot", the folder "Studie A" for "Studie \"A\"" (another
    // subject's script ran) and U+FFFD for a Latin-1 byte. A text the program
    // writes, or one quoted as it quotes, reads back as written; one that is a
    // list or not UTF-8 gives the default, with a warning that names the file.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string ini = dir.filePath(QStringLiteral("Gyrolux.conf")).toStdString();
    const std::vector<std::string> names = {
        "/data/sub 01, pilot/analysis.js", "/data/Studie \"A\"/analysis.js", "/data/a\\b c/analysis.js",
        "/data/\xC3\xBC \xE8\x84\x91 & # % [] {} $ ~;=/analysis.js", "/data/-x/ trailing blank /analysis.js ",
        "@/data/at.js"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        {
            CQtProfileStore store(ini);
            ASSERT_TRUE(store.WriteProfileString("Settings", "StartUpScript", name));
            store.Flush();
        }
        CQtProfileStore store(ini);
        EXPECT_EQ(store.GetProfileString("Settings", "StartUpScript", "<none>"), name);
    }

    struct Case {
        std::string line;   // as written by hand
        std::string value;  // read; "<none>" the default
        bool warned;
    };
    const Case cases[] = {
        {"StartUpScript=\"/data/sub 01, pilot/analysis.js\"", "/data/sub 01, pilot/analysis.js", false},
        {"StartUpScript=\"/data/Studie \\\"A\\\"/analysis.js\"", "/data/Studie \"A\"/analysis.js", false},
        {"StartUpScript=\"/data/a\\\\b c/analysis.js\"", "/data/a\\b c/analysis.js", false},
        {"StartUpScript=/data/plain/analysis.js", "/data/plain/analysis.js", false},
        {"StartUpScript=/data/sub 01, pilot/analysis.js", "<none>", true},
        {"StartUpScript=/data/Latin\xE9/analysis.js", "<none>", true},
        {"StartUpScript=\"/data/Latin\xE9/analysis.js\"", "<none>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        {
            std::ofstream out(ini, std::ios::binary | std::ios::trunc);
            out << "[Settings]\n" << c.line << "\n";
        }
        std::vector<std::string> shown;
        const MessageBoxHandler before = SetMessageBoxHandler([&shown](const std::string& text, unsigned type) {
            shown.push_back(text);
            return MessageBoxDefaultAnswer(type);
        });
        {
            CQtProfileStore store(ini);
            EXPECT_EQ(store.GetProfileString("Settings", "StartUpScript", "<none>"), c.value);
        }
        SetMessageBoxHandler(before);
        ASSERT_EQ(shown.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_NE(shown[0].find("StartUpScript"), std::string::npos) << shown[0];
            EXPECT_NE(shown[0].find(ini), std::string::npos) << shown[0];
        }
    }
}

// Why: settings that the disk refused to take (a full disk) were named with
// "the file system refused it" and the advice to make a file writable that
// was writable; settings that met the file-size limit of the process were
// written only in part, over the whole file, and nothing was said. The
// warning now names the cause the system gave, and advises what helps
// against it; the file stays as it was. Each case runs in a child process of its own: the
// full disk is a small file system mounted where only that child sees it
// (skipped where the child may not mount one), the file-size limit the
// limit of that child.
TEST(Profile, SettingsTheDiskRefusesNameTheCauseAndWhatHelps)
{
    struct Case {
        const char* what;
        std::function<bool(const std::string& folder)> make;  // in the child; false: can not be made here
        const char* cause;
        const char* advice;
    };
    const Case cases[] = {
        {"a full disk",
         [](const std::string& folder) {
             if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
                 return false;
             std::ofstream(folder + "/Gyrolux.conf") << "[Settings]\nDefaultOpenType=.vmr\n";
             // The rest of the disk taken by another file.
             std::ofstream filler(folder + "/filler", std::ios::binary);
             const std::string block(4096, 'f');
             for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i)
                 filler.flush();
             return true;
         },
         "(the disk is full)", "Free space on that disk"},
        {"the file-size limit",
         [](const std::string& folder) {
             std::ofstream(folder + "/Gyrolux.conf") << "[Settings]\nDefaultOpenType=.vmr\n";
             std::signal(SIGXFSZ, SIG_IGN);
             const rlimit small{4096, 4096};
             return ::setrlimit(RLIMIT_FSIZE, &small) == 0;
         },
         "(the file would grow beyond the file-size limit of the process (ulimit -f))",
         "Raise the file-size limit (ulimit -f)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        const std::string ini = folder + "/Gyrolux.conf";
        const std::string told = folder + "-told.txt";
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!c.make(folder))
                ::_exit(77);
            CQtProfileStore store(ini);
            for (int i = 0; i < 100; ++i)
                store.WriteProfileString("Settings", "Key" + std::to_string(i), std::string(100, 'x'));
            store.Flush();
            std::string entries;
            for (const auto& e : std::filesystem::directory_iterator(folder))
                entries += " " + e.path().filename().string();
            std::ifstream written(ini);
            const std::string file = gytest::StreamBytes(written);
            std::ofstream(told) << store.TakeProblems() << "\nentries:" << entries << "\nfile:" << file;
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
            std::printf("(%s: not made here; skipped)\n", c.what);
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::ifstream in(told);
        const std::string said = gytest::StreamBytes(in);
        std::remove(told.c_str());
        EXPECT_NE(said.find("WARNING: The settings can not be written to > " + ini + " < " + c.cause +
                            ": the settings changed in this session are not kept. " + c.advice + ";"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("writable"), std::string::npos) << said;
        // The probe that found the cause is gone again, and the file is as it was.
        EXPECT_EQ(said.find("probe"), std::string::npos) << said;
        const std::string kept = "\nfile:[Settings]\nDefaultOpenType=.vmr\n";
        EXPECT_EQ(said.substr(said.size() - std::min(said.size(), kept.size())), kept) << said;
    }
    // A write the disk takes whole is kept, and nothing is told: numbers,
    // texts and lists of texts read back from the file as they were set.
    QTemporaryDir dir;
    const std::string ini = dir.path().toStdString() + "/Gyrolux.conf";
    std::ofstream(ini) << "[Settings]\nDefaultOpenType=.vmr\nList=a, b\n";
    {
        CQtProfileStore store(ini);
        store.WriteProfileInt("Settings", "TimeCourseWindow1Left", -1);
        store.WriteProfileString("Settings", "WorkingDirectory", "/data/sub 01");
        store.WriteProfileString("Recent File List", "File1", "/data/a, b.vmr");
        store.Flush();
        EXPECT_EQ(store.TakeProblems(), "");
    }
    CQtProfileStore again(ini);
    EXPECT_EQ(again.GetProfileInt("Settings", "TimeCourseWindow1Left", 0), -1);
    EXPECT_EQ(again.GetProfileString("Settings", "WorkingDirectory", ""), "/data/sub 01");
    EXPECT_EQ(again.GetProfileString("Recent File List", "File1", ""), "/data/a, b.vmr");
}
