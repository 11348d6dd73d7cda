// The Text Infos window: its browser follows the window's size, it shows a
// local page, says so in the window when the page is missing, and Escape
// closes and frees it.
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

TEST(TextInfosDlg, MissingPageShowsAMessageInTheWindow)
{
    const std::string missing = "/nonexistent-folder/none.html";
    QPointer<CTextInfosDlg> window = ShowTextInfos(missing, nullptr);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->Browser()->toPlainText().contains(QStringLiteral("ERROR: Could not open the file")));
    EXPECT_TRUE(window->Browser()->toPlainText().contains(QString::fromStdString(missing)));
    delete window.data();

    CTextInfosDlg direct;
    EXPECT_FALSE(direct.Navigate(missing));
    EXPECT_FALSE(direct.Browser()->toPlainText().isEmpty());
}

TEST(TextInfosDlg, ReportTableShowsAndTheBrowserKeepsItsMarginWhenTheWindowIsResized)
{
    // A report as the statistics write them: a heading and a table of values.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ROI_GLM_Info.html"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><head><title>ROI GLM</title></head><body><h3>ANOVA table</h3>\n"
               "<table border=1><tr><th>Source</th><th>SS</th><th>df</th></tr>\n"
               "<tr><td>Regression</td><td>12.5</td><td>2</td></tr>\n"
               "<tr><td>Residual</td><td>3.25</td><td>117</td></tr></table></body></html>\n");
    file.close();

    QPointer<CTextInfosDlg> window = ShowTextInfos(path.toStdString(), nullptr, 40, 40, 680, 600);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->findChild<CWebBrowserInfo*>(QStringLiteral("2479")), window->Browser());
    const QString shown = window->Browser()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("ANOVA table")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Residual")));
    EXPECT_TRUE(shown.contains(QStringLiteral("117")));
    for (const QSize client : {QSize(300, 200), QSize(640, 480), QSize(25, 21)}) {
        window->resize(client);
        const QSize cs = window->size();
        EXPECT_EQ(window->Browser()->geometry(), QRect(10, 10, cs.width() - 20, cs.height() - 20)) << cs.width();
    }
    delete window.data();
}
