// "Analysis > General Linear Model: Multi Study..." in the running program:
// chosen from the menu bar with a volume active, it opens dialog 234, also
// while the volume's 3D tools are the active window; routed to a document it
// does not work on (the menu does not offer it there), it says why.
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "ShellTestApp.h"
#include "app/core/Settings.h"
#include "common/QtWait.h"
#include "document/GyroluxDoc.h"
#include "document/scanner/SingleImageFile.h"
#include "platform/CmdTarget.h"
#include "platform/CommandActions.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "shell/MainFrame.h"
#include "shell/MyMDIChildWnd.h"
#include "statistics/glm/MultiStudyGLMDlg.h"
#include "view2d/VolumeFixture.h"

namespace {

using gytest::WaitFor;

// The action of a command in the main frame's menu bar, or null.
QAction* MenuAction(CMainFrame* frame, int id)
{
    for (QMenu* m : frame->menuBar()->findChildren<QMenu*>())
        for (QAction* a : m->actions())
            if (a->objectName() == QString::number(id))
                return a;
    return nullptr;
}

// Triggers the action as a click on its menu item does and returns the
// caption of the modal dialog it opened (closed again at once), or "".
QString DialogOfAction(QAction* action)
{
    QString caption;
    QTimer::singleShot(0, [&caption] {
        QWidget* modal = nullptr;
        if (!WaitFor([&] { return (modal = QApplication::activeModalWidget()) != nullptr; }))
            return;
        if (qobject_cast<CMultiStudyGLMDlg*>(modal))
            caption = modal->windowTitle();
        modal->close();
    });
    action->trigger();
    return caption;
}

}  // namespace

TEST(GlmMultiStudyApp, MenuOpensTheDialogForAVolumeAndARefusalSaysWhy)
{
    ResetSettingsToDefaults();
    QTemporaryDir dir;
    const std::string volume = viewtest::WriteVolumeFile(dir, "head.vmr", 32, 32, 24, [](int x, int, int) {
        return static_cast<unsigned char>(10 + x);
    });
    const std::vector<std::uint16_t> pixels(48 * 64, 300);
    const std::string image = dir.filePath("slice.slc").toStdString();
    {
        std::ofstream out(image, std::ios::binary);
        out << FormatSLCImage(48, 64, pixels.data());
    }
    const QString caption = QStringLiteral("General Linear Model: Multi Study, Multi Subject");
    TestApp app;
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = GetMainFrame();
    ASSERT_NE(frame, nullptr);
    MessageRecorder messages;
    auto* doc = dynamic_cast<CGyroluxDoc*>(app.OpenDocumentFile(volume));
    ASSERT_NE(doc, nullptr);
    QWidget* tools = doc->m_p3DToolsFrame;
    ASSERT_TRUE(WaitFor([&] { return tools && tools->isVisible(); }));

    // From the volume's menu, with the volume's child window active.
    frame->RebuildMenu();
    QAction* action = MenuAction(frame, ID_ANALYSIS_GLM_MULTI_STUDY);
    ASSERT_NE(action, nullptr);
    frame->Commands().UpdateAction(action);
    EXPECT_TRUE(action->isEnabled());
    EXPECT_EQ(DialogOfAction(action), caption);

    // The same while the 3D Volume Tools are the active window.
    tools->activateWindow();
    WaitFor([&] { return QApplication::activeWindow() == tools; });
    EXPECT_EQ(DialogOfAction(action), caption);
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();

    // A single image: the menu does not offer the command, and a route of it
    // says why nothing opens.
    auto* single = dynamic_cast<CGyroluxDoc*>(app.OpenDocumentFile(image));
    ASSERT_NE(single, nullptr);
    ASSERT_TRUE(WaitFor([&] {
        CMyMDIChildWnd* child = frame->MDIGetActive();
        return child && child->GetActiveViewTarget() &&
               child->GetActiveViewTarget()->GetDocumentTarget() == static_cast<CCmdTarget*>(single);
    }));
    frame->RebuildMenu();
    EXPECT_EQ(MenuAction(frame, ID_ANALYSIS_GLM_MULTI_STUDY), nullptr);
    EXPECT_TRUE(RouteCommand(frame->CommandRoute(), ID_ANALYSIS_GLM_MULTI_STUDY));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(messages.Has(kMultiStudyGLMRefusal)) << messages.LastText();
    app.ExitInstance();
}
