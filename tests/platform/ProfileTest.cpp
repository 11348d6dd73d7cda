#include "platform/ProfileStore.h"
#include "platform/QtProfile.h"

#include <QSettings>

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
