// The child windows of the running program: a readable size with the program's
// icon, on the screen, and the Window menu with Cascade, Tile and the list of
// the open windows.
#include <QApplication>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/DocManagerEx.h"
#include "app/core/Settings.h"
#include "common/QtWait.h"
#include "document/GyroluxDoc.h"
#include "platform/CommandActions.h"
#include "platform/DIB.h"
#include "resources/CommandIds.h"
#include "shell/Artwork.h"
#include "shell/GyroluxApp.h"
#include "shell/MainFrame.h"
#include "shell/MyMDIChildWnd.h"
#include "view2d/GyroluxView.h"
#include "view2d/VolumeFixture.h"
#include "ShellTestApp.h"

namespace {

using gytest::WaitFor;

QImage ChildFrameIconImage(const QIcon& icon)
{
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

// The program with two small volumes open, each in its child window.
class ChildFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_cwd = std::filesystem::current_path();
        ResetSettingsToDefaults();
        for (const char* name : {"first.vmr", "second.vmr"})
            m_paths.push_back(viewtest::WriteVolumeFile(m_dir, name, 48, 36, 24, [](int x, int y, int z) {
                return static_cast<unsigned char>(20 + (x + y + z) % 200);
            }));
        ASSERT_TRUE(m_app.InitInstance({}));
        m_frame = GetMainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_frame->resize(1200, 900);
        m_frame->show();
    }
    void TearDown() override
    {
        m_app.ExitInstance();
        std::filesystem::current_path(m_cwd);
        ResetSettingsToDefaults();
    }

    CGyroluxDoc* Open(int which)
    {
        return dynamic_cast<CGyroluxDoc*>(m_app.OpenDocumentFile(m_paths[static_cast<std::size_t>(which)]));
    }
    static CMyMDIChildWnd* ChildOf(CGyroluxDoc* doc)
    {
        QWidget* view = doc ? doc->GetViewWidget() : nullptr;
        for (QWidget* w = view; w; w = w->parentWidget())
            if (auto* child = qobject_cast<CMyMDIChildWnd*>(w))
                return child;
        return nullptr;
    }
    QMenu* WindowMenu() const { return m_frame->menuBar()->findChild<QMenu*>(QStringLiteral("WindowMenu")); }

    std::filesystem::path m_cwd;
    QTemporaryDir m_dir;
    std::vector<std::string> m_paths;
    TestApp m_app;
    CMainFrame* m_frame = nullptr;
};

TEST_F(ChildFrameTest, AChildWindowIsReadableShowsItsPictureAndCarriesTheProgramIcon)
{
    // Why: a small picture gave a child window narrower than its title bar,
    // whose title could be neither read nor grabbed, with the toolkit's icon.
    CGyroluxDoc* doc = Open(0);
    CMyMDIChildWnd* child = ChildOf(doc);
    ASSERT_NE(child, nullptr);
    auto* view = dynamic_cast<CGyroluxView*>(child->GetActiveView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return child->isVisible(); }));

    EXPECT_EQ(ChildFrameIconImage(child->windowIcon()), ChildFrameIconImage(MakeProgramIcon()));

    QStyleOptionTitleBar bar;
    bar.initFrom(child);
    const int barHeight = child->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, child);
    const int titleWidth = QFontMetrics(child->font()).horizontalAdvance(child->windowTitle());
    EXPECT_GE(child->width(), titleWidth + 4 * barHeight) << child->windowTitle().toStdString();
    EXPECT_GE(child->height(), barHeight + 100);

    // The whole picture at zoom 1 is in view.
    const CDIB* buffer = view->GetBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_GE(view->viewport()->width(), buffer->GetWidth());
    EXPECT_GE(view->viewport()->height(), buffer->GetHeight());

    // Zooming in grows the window around the picture; zooming out again
    // leaves it readable.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(RouteCommand(m_frame->CommandRoute(), ID_TOOL_ZOOM_IN));
    ASSERT_EQ(doc->m_nZoomLevel, 4);
    const QRect area = m_frame->GetMDIClient()->viewport()->rect();
    ASSERT_GT(area.width(), view->GetBuffer()->GetWidth() + 60);
    ASSERT_GT(area.height(), view->GetBuffer()->GetHeight() + 60);
    EXPECT_TRUE(WaitFor([&] { return view->viewport()->width() >= view->GetBuffer()->GetWidth(); }))
        << view->viewport()->width() << " < " << view->GetBuffer()->GetWidth();
    EXPECT_TRUE(WaitFor([&] { return view->viewport()->height() >= view->GetBuffer()->GetHeight(); }))
        << view->viewport()->height() << " < " << view->GetBuffer()->GetHeight();
    EXPECT_TRUE(area.contains(child->geometry())) << child->geometry().width() << "x" << child->geometry().height();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(RouteCommand(m_frame->CommandRoute(), ID_TOOL_ZOOM_OUT));
    EXPECT_GE(child->width(), titleWidth + 4 * barHeight);
    EXPECT_TRUE(WaitFor([&] { return view->viewport()->width() >= view->GetBuffer()->GetWidth(); }));

    // Minimised, the window is its title bar only.
    child->showMinimized();
    EXPECT_TRUE(WaitFor([&] { return child->height() < barHeight + 20; })) << child->height();
    child->showNormal();
    EXPECT_TRUE(WaitFor([&] { return child->height() >= barHeight + 100; })) << child->height();
}

TEST_F(ChildFrameTest, TheWindowMenuCascadesTilesAndListsTheOpenWindows)
{
    // Why: the frame had no Window menu, so a hidden child window could not
    // be brought back or the windows arranged.
    CGyroluxDoc* first = Open(0);
    CGyroluxDoc* second = Open(1);
    CMyMDIChildWnd* one = ChildOf(first);
    CMyMDIChildWnd* two = ChildOf(second);
    ASSERT_TRUE(one && two);
    QMenu* menu = WindowMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("&Window"));
    // The Window menu stands before Help.
    const QList<QAction*> titles = m_frame->menuBar()->actions();
    ASSERT_GE(titles.size(), 2);
    EXPECT_EQ(titles[titles.size() - 2]->menu(), menu);

    emit menu->aboutToShow();
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_EQ(texts, (QStringList{"&Cascade", "&Tile", "&1 " + one->windowTitle().remove(QStringLiteral("[*]")),
                                  "&2 " + two->windowTitle().remove(QStringLiteral("[*]"))}));
    QAction* firstEntry = nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == QString::number(ID_WINDOW_FIRST_CHILD))
            firstEntry = a;
    ASSERT_NE(firstEntry, nullptr);
    EXPECT_FALSE(firstEntry->isChecked());  // the second window is active

    firstEntry->trigger();
    EXPECT_EQ(m_frame->MDIGetActive(), one);
    emit WindowMenu()->aboutToShow();
    for (QAction* a : WindowMenu()->actions()) {
        if (a->objectName() == QString::number(ID_WINDOW_FIRST_CHILD)) {
            EXPECT_TRUE(a->isChecked());
        }
    }

    // Tile puts the two side by side without overlap; Cascade overlaps them,
    // each a title bar lower than the one before.
    ASSERT_TRUE(RouteCommand(m_frame->CommandRoute(), ID_WINDOW_TILE_HORZ));
    EXPECT_FALSE(one->geometry().intersects(two->geometry()));
    ASSERT_TRUE(RouteCommand(m_frame->CommandRoute(), ID_WINDOW_CASCADE));
    EXPECT_TRUE(one->geometry().intersects(two->geometry()));
    EXPECT_NE(one->geometry().top(), two->geometry().top());
    const QRect area = m_frame->GetMDIClient()->viewport()->rect();
    for (CMyMDIChildWnd* c : {one, two})
        EXPECT_TRUE(area.contains(c->geometry()));

    // Without a document there is no Window menu.
    m_app.GetDocManager()->CloseAllDocuments(false);
    ASSERT_TRUE(WaitFor([&] { return m_frame->GetMDIClient()->subWindowList().isEmpty(); }));
    m_frame->RebuildMenu();
    EXPECT_EQ(WindowMenu(), nullptr);
}

TEST_F(ChildFrameTest, TheVolumeToolsOfASecondVolumeOpenOnTheScreen)
{
    // Why: the tools window opens to the right of its volume's child window,
    // and for a second volume that put it half off the screen.
    CGyroluxDoc* first = Open(0);
    CGyroluxDoc* second = Open(1);
    ASSERT_TRUE(first && second);
    const QRect screen = m_frame->screen()->availableGeometry();
    for (CGyroluxDoc* doc : {first, second}) {
        QWidget* tools = doc->m_p3DToolsFrame;
        ASSERT_NE(tools, nullptr);
        ASSERT_TRUE(WaitFor([&] { return tools->isVisible(); }));
        EXPECT_TRUE(screen.contains(tools->geometry()))
            << tools->geometry().x() << "," << tools->geometry().y() << " " << tools->width() << "x"
            << tools->height() << " on " << screen.width() << "x" << screen.height();
    }
}
