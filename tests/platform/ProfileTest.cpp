#include "platform/MessageBox.h"
#include "platform/ProfileStore.h"
#include "platform/QtProfile.h"

#include <QSettings>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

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
