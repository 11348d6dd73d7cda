// A fixed-pitch font whatever fonts the machine has: reports and the script
// editor line their columns up with spaces.
#include "platform/FixedPitchFont.h"

#include "common/TestFonts.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

TEST(FixedPitchFont, EveryRequestGivesAFixedPitchFaceOfTheSize)
{
    // Why: on a desktop whose "monospace" is a face the font database does
    // not count as fixed pitch (Noto Sans Mono), or whose substitute for a
    // family is proportional, the ROI details report came out in it.
    const QString proportional = gytest::TestSansFamily();
    ASSERT_FALSE(proportional.isEmpty());
    ASSERT_FALSE(IsFixedPitchFont(QFont(proportional)));
    const QString requests[] = {QString(), QStringLiteral("Courier New"), proportional,
                                QStringLiteral("No Such Family 7")};
    for (const QString& preferred : requests) {
        const QFont font = FixedPitchFont(16, preferred);
        EXPECT_TRUE(IsFixedPitchFont(font)) << preferred.toStdString() << " -> " << font.family().toStdString();
        EXPECT_EQ(font.pixelSize(), 16) << preferred.toStdString();
        const QFontMetrics metrics(font);
        EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("iiiiii")),
                  metrics.horizontalAdvance(QStringLiteral("WWWWWW")))
            << preferred.toStdString() << " -> " << font.family().toStdString();
    }
}

TEST(FixedPitchFont, AFixedPitchPreferenceIsKept)
{
    // Why: the script editor's face is the user's choice and stays it.
    const QString mono = gytest::TestMonoFamily();
    ASSERT_FALSE(mono.isEmpty());
    EXPECT_EQ(FixedPitchFont(12, mono).family(), mono);
    // Size 0 keeps the application's default size.
    EXPECT_EQ(FixedPitchFont(0, mono).pointSizeF(), QFont(mono).pointSizeF());
}
