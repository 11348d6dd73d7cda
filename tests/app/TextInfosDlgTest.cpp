// The Text Infos window: its browser follows the window's size, it shows a
// local page, refuses a missing one, and Escape closes and frees it.
#include "app/TextInfosDlg.h"

#include "common/QtWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QTextBrowser>

TEST(TextInfosDlg, BrowserFollowsTheSizeAndShowsThePage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><body><h2>Hello page</h2></body></html>\n");
    file.close();

    QPointer<CTextInfosDlg> window = ShowTextInfos(path.toStdString(), nullptr, 50, 50, 680, 600);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->objectName(), QStringLiteral("354"));
    EXPECT_EQ(window->windowTitle(), path);
    EXPECT_TRUE(window->Browser()->toPlainText().contains(QStringLiteral("Hello page")));
    QResizeEvent resize(QSize(300, 200), window->size());
    QCoreApplication::sendEvent(window.data(), &resize);
    EXPECT_EQ(window->Browser()->geometry(), QRect(10, 10, 280, 180));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window.data(), &escape);
    EXPECT_TRUE(gytest::WaitFor([&window] { return window.isNull(); }));
}

TEST(TextInfosDlg, MissingPageOpensNothing)
{
    EXPECT_EQ(ShowTextInfos("/nonexistent-folder/none.html", nullptr), nullptr);
    CTextInfosDlg window;
    EXPECT_FALSE(window.Navigate("/nonexistent-folder/none.html"));
}
