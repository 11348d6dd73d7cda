// Keeping windows on the screen: the corner moves only as far as needed, and
// every top-level window the program shows opens inside the screen's
// available area, wherever its opener put it.
#include "platform/ScreenPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

#include "common/QtWait.h"

TEST(WindowPlacement, TheCornerMovesOnlyAsFarAsTheWindowNeeds)
{
    const QRect screen(0, 0, 1600, 1200);
    const struct {
        QPoint wanted;
        QSize size;
        QPoint expected;
    } cases[] = {
        {{100, 50}, {400, 600}, {100, 50}},      // inside: unchanged
        {{1225, 80}, {430, 700}, {1170, 80}},    // past the right edge: moved left to fit
        {{300, 900}, {400, 500}, {300, 700}},    // past the bottom: moved up
        {{-40, -10}, {400, 300}, {0, 0}},        // before the top left: moved onto the screen
        {{700, 100}, {2000, 300}, {0, 100}},     // wider than the screen: its left edge
        {{1590, 1190}, {10, 10}, {1590, 1190}},  // touching the corner: unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeepInside(c.wanted, c.size, screen), c.expected) << c.wanted.x() << "," << c.wanted.y();
    // An area that does not start at the origin (a second screen).
    EXPECT_EQ(KeepInside({3500, 10}, {400, 300}, QRect(1600, 0, 1920, 1080)), QPoint(3120, 10));
}

TEST(WindowPlacement, ShownWindowsOpenInsideTheAvailableScreen)
{
    // Why: a window placed beside another near the screen's right edge, or
    // larger than the screen, had its buttons where nobody could reach them.
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    KeepWindowsOnScreenWhenShown();
    KeepWindowsOnScreenWhenShown();  // once is enough; twice changes nothing

    struct Case {
        const char* name;
        QPoint at;  // the frame's top-left corner the opener chose
        QSize size;
        Qt::WindowType type;
    } cases[] = {
        {"past the right edge", area.topRight() + QPoint(-100, 40), {300, 200}, Qt::Window},
        {"past the bottom", area.bottomLeft() + QPoint(30, -50), {200, 300}, Qt::Dialog},
        {"before the top left", area.topLeft() - QPoint(500, 300), {200, 150}, Qt::Tool},
        {"larger than the screen", area.topLeft() + QPoint(20, 20), area.size() + QSize(400, 300), Qt::Window},
    };
    for (const Case& c : cases) {
        QWidget window(nullptr, c.type);
        window.resize(c.size);
        window.move(c.at);
        window.show();
        ASSERT_TRUE(gytest::WaitFor([&] { return window.isVisible(); })) << c.name;
        EXPECT_TRUE(area.contains(window.frameGeometry())) << c.name;
        // Moved no further than needed: a side that fitted stays (up to the
        // window system's frame).
        if (c.size.width() < area.width() / 2 && c.at.x() >= area.left() &&
            c.at.x() + c.size.width() < area.right()) {
            EXPECT_NEAR(window.frameGeometry().left(), c.at.x(), 8) << c.name;
        }
    }
    // A window inside stays where it was put.
    QDialog inside;
    inside.resize(120, 80);
    inside.move(area.topLeft() + QPoint(60, 70));
    inside.show();
    EXPECT_EQ(inside.pos(), area.topLeft() + QPoint(60, 70));
}
