// Every picture the program draws has a form at the density of its screen. At
// 200 % scaling (this program run again with QT_SCALE_FACTOR=2) the icons of
// the tool bar, the Toolbox and the Meshbox, the icons and pictures of every
// dialog and tool window, the message boxes' icons, the splash picture and the
// background of the window area hold two device pixels per logical pixel,
// instead of being enlarged from a picture of one.

#include "DialogTable.h"
#include "app/core/Settings.h"
#include "platform/DrawnPicture.h"
#include "platform/MessageBox.h"
#include "platform/QtMessageBox.h"
#include "shell/MainFrame.h"
#include "shell/SplashWnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMessageBox>
#include <QProcess>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

constexpr qreal kRatio = 2.0;

// The icon has a form of kRatio device pixels per logical pixel at the size
// it is shown at.
void ExpectSharpIcon(const QIcon& icon, QSize logical, const std::string& what)
{
    if (icon.isNull() || !logical.isValid() || logical.isEmpty())
        return;
    const QPixmap form = icon.pixmap(logical, kRatio);
    EXPECT_GE(form.devicePixelRatio(), kRatio) << what;
    EXPECT_GE(form.width(), static_cast<int>(logical.width() * kRatio)) << what;
}

void ExpectSharpPixmap(const QPixmap& pixmap, const std::string& what)
{
    if (!pixmap.isNull()) {
        EXPECT_GE(pixmap.devicePixelRatio(), kRatio) << what;
    }
}

QSize ItemIconSize(const QAbstractItemView* view)
{
    const QSize size = view->iconSize();
    if (size.isValid() && !size.isEmpty())
        return size;
    const int side = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
    return QSize(side, side);
}

// Every icon and picture a window and its children show.
void ExpectSharpPictures(QWidget& window, const std::string& name)
{
    std::vector<QWidget*> widgets{&window};
    for (QWidget* w : window.findChildren<QWidget*>())
        widgets.push_back(w);
    for (QWidget* w : widgets) {
        const std::string what = name + " / " + w->metaObject()->className() + " " + w->objectName().toStdString();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            ExpectSharpIcon(b->icon(), b->iconSize(), what);
        if (auto* l = qobject_cast<QLabel*>(w))
            ExpectSharpPixmap(l->pixmap(), what);
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                ExpectSharpIcon(c->itemIcon(i), c->iconSize(), what + " item " + std::to_string(i));
        if (auto* list = qobject_cast<QListWidget*>(w))
            for (int i = 0; i < list->count(); ++i)
                ExpectSharpIcon(list->item(i)->icon(), ItemIconSize(list), what + " item " + std::to_string(i));
        if (auto* tree = qobject_cast<QTreeWidget*>(w))
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                for (int c = 0; c < tree->columnCount(); ++c)
                    ExpectSharpIcon(tree->topLevelItem(i)->icon(c), ItemIconSize(tree),
                                    what + " item " + std::to_string(i));
        if (auto* bar = qobject_cast<QToolBar*>(w))
            for (QAction* a : bar->actions())
                ExpectSharpIcon(a->icon(), bar->iconSize(), what + " " + a->text().toStdString());
    }
}

// The checks, in a process whose screens have kRatio device pixels per
// logical pixel.
void CheckAtTwiceTheDensity()
{
    ASSERT_EQ(qApp->devicePixelRatio(), kRatio);
    const std::filesystem::path cwd = std::filesystem::current_path();
    ResetSettingsToDefaults();
    CSplashWnd::EnableSplash(false);
    // As the program's start does.
    InstallPictureStyle();
    {
        // The tool bar, the Toolbox, the Meshbox and the background.
        CMainFrame frame;
        frame.resize(640, 480);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        ExpectSharpPictures(frame, "main frame");
        frame.GetMDIClient()->SetBackgroundMode(2);
        frame.GetMDIClient()->viewport()->grab();
        EXPECT_GE(frame.GetMDIClient()->Picture().devicePixelRatio(), kRatio);
    }
    CSplashWnd::EnableSplash(true);
    CSplashWnd::ShowSplash(nullptr, 60000);
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    EXPECT_GE(CSplashWnd::Current()->Picture().devicePixelRatio(), kRatio);
    CSplashWnd::HideSplash();
    CSplashWnd::EnableSplash(false);
    for (unsigned icon : {MB_ICONERROR, MB_ICONWARNING, MB_ICONINFORMATION, MB_ICONQUESTION}) {
        QMessageBox box;
        PrepareMessageBox(box, "ERROR: a message", MB_OK | icon);
        const QLabel* label = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
        ASSERT_NE(label, nullptr);
        ASSERT_FALSE(label->pixmap().isNull()) << icon;
        const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
        EXPECT_GE(label->pixmap().devicePixelRatio(), kRatio) << icon;
        EXPECT_GE(label->pixmap().width(), static_cast<int>(side * kRatio)) << icon;
    }
    dialogtable::Owners owners;
    for (const dialogtable::DialogRow& row : dialogtable::DialogTable()) {
        std::unique_ptr<QWidget> dialog = row.make(owners);
        ASSERT_NE(dialog, nullptr) << row.name;
        ExpectSharpPictures(*dialog, row.name);
    }
    std::filesystem::current_path(cwd);
}

}  // namespace

TEST(HiDpiPictures, AtTwiceTheDensityEveryPictureIsDrawnAtIt)
{
    if (qApp->devicePixelRatio() == kRatio) {
        CheckAtTwiceTheDensity();
        return;
    }
    // The scale of a process is fixed when it starts: the checks run in a
    // second run of this case at 200 %.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(kRatio));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()),
                                    QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()));
    child.start(QCoreApplication::applicationFilePath(), {filter});
    ASSERT_TRUE(child.waitForFinished(300000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}
