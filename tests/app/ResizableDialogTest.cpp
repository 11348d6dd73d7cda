// The resizable dialog base: anchors by percentages, the smallest size and the
// placement written to the profile.
#include "app/ResizableDialog.h"
#include "common/QtWait.h"

#include <QApplication>
#include <QLabel>
#include <QResizeEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

class TestDialog : public CResizableDialog {
public:
    TestDialog() : CResizableDialog(999, nullptr)
    {
        resize(200, 100);
        list = new QListWidget(this);
        list->setGeometry(10, 10, 180, 60); // right 190, bottom 70
        button = new QPushButton(QStringLiteral("Quit"), this);
        button->setGeometry(150, 75, 40, 20);
        label = new QLabel(QStringLiteral("centre"), this);
        label->setGeometry(50, 20, 20, 10);
    }
    QListWidget* list;
    QPushButton* button;
    QLabel* label;
};

} // namespace

TEST(ResizableDialogTest, ControlsFollowTheirAnchorPercentages)
{
    TestDialog dlg;
    dlg.OnInitDialog();
    dlg.AddControl(dlg.list, TOP_LEFT, BOTTOM_RIGHT);
    dlg.AddControl(dlg.button, BOTTOM_RIGHT, NOANCHOR);
    dlg.AddControl(dlg.label, 50, 50, 50, 50);
    ASSERT_EQ(dlg.LayoutEntries().size(), 3u);
    EXPECT_TRUE(dlg.LayoutEntries()[0].bListBox);
    EXPECT_FALSE(dlg.LayoutEntries()[0].bRefresh);
    EXPECT_TRUE(dlg.LayoutEntries()[2].bRefresh);
    // NOANCHOR: the top-left anchor holds for both corners.
    EXPECT_EQ(dlg.LayoutEntries()[1].brAnchorX, 100);
    EXPECT_EQ(dlg.LayoutEntries()[1].brMarginX, 190 - 200);

    struct Case {
        int cx, cy;
        QRect list, button, label;
    };
    const Case cases[] = {
        {300, 200, QRect(10, 10, 280, 160), QRect(250, 175, 40, 20), QRect(100, 70, 20, 10)},
        {201, 101, QRect(10, 10, 181, 61), QRect(151, 76, 40, 20), QRect(50, 20, 20, 10)},
        {200, 100, QRect(10, 10, 180, 60), QRect(150, 75, 40, 20), QRect(50, 20, 20, 10)},
        // 50 % of 333 is 166 (integer division): the label's left is 50 - 100 + 166.
        {333, 100, QRect(10, 10, 313, 60), QRect(283, 75, 40, 20), QRect(116, 20, 20, 10)},
    };
    for (const Case& c : cases) {
        dlg.OnSize(CResizableDialog::SIZE_RESTORED, c.cx, c.cy);
        EXPECT_EQ(dlg.list->geometry(), c.list) << c.cx << "x" << c.cy;
        EXPECT_EQ(dlg.button->geometry(), c.button) << c.cx << "x" << c.cy;
        EXPECT_EQ(dlg.label->geometry(), c.label) << c.cx << "x" << c.cy;
    }
}

TEST(ResizableDialogTest, MaximisingMinimisingAndRestoringKeepTheControlsOnTheirAnchors)
{
    // Why: while the dialog is maximised, minimised or restored the window
    // system decides its size and Qt tells the dialog by resize events only;
    // the anchored controls must follow every size it is given. The states are
    // changed as a user would.
    TestDialog dlg;
    dlg.OnInitDialog();
    dlg.AddControl(dlg.list, TOP_LEFT, BOTTOM_RIGHT);
    dlg.AddControl(dlg.button, BOTTOM_RIGHT, NOANCHOR);
    // The controls laid out for a client size.
    auto laidOutFor = [&dlg](QSize s) {
        return dlg.list->geometry() == QRect(10, 10, s.width() - 20, s.height() - 40) &&
               dlg.button->geometry() == QRect(s.width() - 50, s.height() - 25, 40, 20);
    };
    auto laidOut = [&] { return laidOutFor(dlg.size()); };
    dlg.show();
    ASSERT_TRUE(gytest::WaitForExposed(&dlg));
    ASSERT_TRUE(gytest::WaitFor(laidOut));

    dlg.showMaximized();
    ASSERT_TRUE(gytest::WaitFor([&] { return dlg.isMaximized(); }));
    EXPECT_TRUE(gytest::WaitFor(laidOut)) << "maximised: " << dlg.width() << "x" << dlg.height();
    EXPECT_FALSE(dlg.isSizeGripEnabled());
    // The size a window manager gives a maximised window reaches the dialog as
    // a resize event (a virtual display without one leaves the size alone).
    const QSize screen(640, 480);
    QResizeEvent maximised(screen, dlg.size());
    QApplication::sendEvent(&dlg, &maximised);
    ASSERT_TRUE(dlg.isMaximized());
    EXPECT_TRUE(laidOutFor(screen)) << "maximised to " << screen.width() << "x" << screen.height();

    dlg.showMinimized();
    ASSERT_TRUE(gytest::WaitFor([&] { return dlg.isMinimized(); }));
    EXPECT_GE(dlg.list->width(), 180);  // never squeezed below the opening layout

    dlg.showNormal();
    ASSERT_TRUE(gytest::WaitFor([&] { return !dlg.isMinimized() && !dlg.isMaximized(); }));
    QResizeEvent restored(dlg.size(), screen);  // and back to the normal size
    QApplication::sendEvent(&dlg, &restored);
    EXPECT_TRUE(gytest::WaitFor(laidOut)) << "restored: " << dlg.width() << "x" << dlg.height();
    dlg.resize(250, 120);
    EXPECT_TRUE(gytest::WaitFor([&] { return dlg.size() == QSize(250, 120) && laidOut(); }));
    EXPECT_EQ(dlg.list->geometry(), QRect(10, 10, 230, 80));
    EXPECT_TRUE(dlg.isSizeGripEnabled());
    dlg.hide();
}

TEST(ResizableDialogTest, ResizingTheWindowMovesTheControlsAndStopsAtTheOpeningSize)
{
    TestDialog dlg;
    dlg.OnInitDialog();
    dlg.AddControl(dlg.list, TOP_LEFT, BOTTOM_RIGHT);
    EXPECT_EQ(dlg.m_sizeMinTrack, QSize(200, 100));
    EXPECT_EQ(dlg.minimumSize(), QSize(200, 100));
    dlg.show();
    dlg.resize(260, 140);
    EXPECT_EQ(dlg.list->geometry(), QRect(10, 10, 240, 100));
    dlg.resize(100, 50);
    EXPECT_EQ(dlg.size(), QSize(200, 100));
    EXPECT_EQ(dlg.list->geometry(), QRect(10, 10, 180, 60));
    // The grip is the bottom-right corner of the client area.
    EXPECT_EQ(dlg.m_rcGrip.bottomRight(), QPoint(199, 99));
    EXPECT_EQ(dlg.m_rcGrip.width(), dlg.m_cxGrip);
    EXPECT_TRUE(dlg.isSizeGripEnabled());
    dlg.hide();
}

TEST(ResizableDialogTest, PlacementIsWrittenToTheProfileOnlyWhenEnabled)
{
    {
        TestDialog dlg;
        dlg.m_bEnableSaveRestore = true;
        dlg.m_strSection = QStringLiteral("Settings");
        dlg.m_strEntry = QStringLiteral("TestDialogPlacement");
        dlg.OnInitDialog();
        dlg.show();
        dlg.resize(240, 130);
        dlg.accept();
    }
    {
        TestDialog dlg;
        dlg.m_strSection = QStringLiteral("Settings");
        dlg.m_strEntry = QStringLiteral("NotSaved");
        dlg.OnInitDialog();
        dlg.show();
        dlg.accept();
    }
    QSettings settings(QStringLiteral("Sulcanet"), QStringLiteral("Gyrolux"));
    const QString text = settings.value(QStringLiteral("Settings/TestDialogPlacement")).toString();
    const QStringList parts = text.split(QLatin1Char(','));
    ASSERT_EQ(parts.size(), 6) << text.toStdString();
    EXPECT_EQ(parts[2].toInt() - parts[0].toInt(), 240);
    EXPECT_EQ(parts[3].toInt() - parts[1].toInt(), 130);
    EXPECT_EQ(parts[4].toInt(), 1);
    EXPECT_EQ(parts[5].toInt(), 0);
    EXPECT_FALSE(settings.contains(QStringLiteral("Settings/NotSaved")));
}
