// Scripting in the running program: "Scripts..." is enabled and runs a script
// that the main frame brings back in the editor after an error; Exit from
// automation ends the program only when its close succeeds; a script that
// opens and closes many documents (at start-up or from "Scripts...") leaves
// no menu bars behind.
#include "shell/GyroluxApp.h"
#include "shell/MainFrame.h"
#include "shell/SplashWnd.h"
#include "app/DocManagerEx.h"
#include "app/core/Settings.h"
#include "document/GyroluxDoc.h"
#include "document/formats/VmrFile.h"
#include "platform/CommandActions.h"
#include "platform/MessageBox.h"
#include "platform/QtProfile.h"
#include "resources/CommandIds.h"
#include "scripting/automation/AutomationObjects.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "common/QtWait.h"
#include "ShellTestApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class ScriptingAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_cwd = std::filesystem::current_path();
        ResetSettingsToDefaults();
        CSplashWnd::EnableSplash(false);
        m_folder = m_dir.path().toStdString() + "/";
        g_nScriptErrorLine = -1;
        g_strLastScript.clear();
    }
    void TearDown() override
    {
        std::filesystem::current_path(m_cwd);
        ResetSettingsToDefaults();
        g_nScriptErrorLine = -1;
        g_strLastScript.clear();
    }
    std::string Volume(const std::string& name)
    {
        std::vector<unsigned char> voxels(8 * 8 * 8, 100);
        std::string bytes, message;
        const std::uint32_t header[17] = {};
        EXPECT_TRUE(FormatVmr(voxels.data(), nullptr, 8, 8, 8, 1, 0, 1, header, bytes, message));
        std::ofstream(m_folder + name, std::ios::binary) << bytes;
        return m_folder + name;
    }
    std::filesystem::path m_cwd;
    QTemporaryDir m_dir;
    std::string m_folder;
};

QPushButton* Button(QWidget* dlg, const char* id)
{
    return dlg->findChild<QPushButton*>(QString::fromLatin1(id));
}

// The menu bars and menus alive (shown, or replaced and waiting to be
// deleted) that were made since the last call, and with a frame the objects
// of that main window (its tool bars' layout animations among them).
int LiveMenuWidgets(const CMainFrame* frame = nullptr)
{
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        if ((qobject_cast<QMenuBar*>(w) || qobject_cast<QMenu*>(w)) && !w->property("gyCounted").toBool()) {
            w->setProperty("gyCounted", true);
            ++n;
        }
    if (frame)
        n += static_cast<int>(frame->findChildren<QObject*>().size());
    return n;
}

// The widgets of one menu bar: the slack of a bar replaced once more (when
// the script has ended) that waits for the event loop.
int OneMenuBar()
{
    CMainFrame* frame = GetMainFrame();
    return frame ? 1 + static_cast<int>(frame->menuBar()->findChildren<QMenu*>().size()) : 0;
}

// A script that opens the volume and closes it `times` times.
void WriteOpenCloseScript(const std::string& path, const std::string& volume, int times)
{
    std::ofstream(path) << "var gy = new ActiveXObject('Gyrolux.1');\n"
                        << "for (var i = 0; i < " << times << "; i++) {\n"
                        << "    var doc = gy.OpenDocument('" << volume << "');\n"
                        << "    doc.Close();\n"
                        << "}\n";
}

} // namespace

TEST_F(ScriptingAppTest, ScriptsRunsAScriptAndTheFrameBringsItBackAtItsError)
{
    std::ofstream(m_folder + "broken.js") << "var a = 1;\n\n\n\nvar b = ;\n";
    TestApp app;
    ASSERT_TRUE(app.InitInstance({QStringLiteral("-Embedding")}));
    CMainFrame* frame = app.GetMainWnd();
    std::filesystem::current_path(m_folder);
    frame->Commands().UpdateAll();
    EXPECT_TRUE(frame->Commands().FindAction(ID_FILE_SCRIPTS)->isEnabled());

    MessageRecorder rec;
    gytest::OnModal("290", [](QWidget* dlg) {
        dlg->findChild<QListWidget*>(QStringLiteral("2201"))->setCurrentRow(0);
        Button(dlg, "1")->click();
    });
    frame->Commands().Execute(ID_FILE_SCRIPTS);
    EXPECT_EQ(g_nScriptErrorLine, 4);
    EXPECT_TRUE(rec.Has("[CActiveScriptSite::OnScriptError()]"));
    EXPECT_TRUE(frame->IsTimerActive());

    // Timer 1 reopens the dialog, which opens the editor at line 5.
    int caretLine = 0;
    gytest::OnModal("102", [&caretLine](QWidget* editor) {
        caretLine = editor->findChild<QPlainTextEdit*>(QStringLiteral("1001"))->textCursor().blockNumber() + 1;
        Button(editor, "2")->click();
        gytest::OnModal("290", [](QWidget* dlg) { Button(dlg, "2")->click(); });
    });
    EXPECT_TRUE(gytest::WaitFor([&caretLine] { return caretLine != 0; }, 10000));
    EXPECT_EQ(caretLine, 5);
    EXPECT_TRUE(gytest::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(g_nScriptErrorLine, -1);
    EXPECT_EQ(app.ExitInstance(), 0);
}

TEST_F(ScriptingAppTest, ExitEndsTheProgramOnlyWhenTheCloseSucceeds)
{
    TestApp app;
    ASSERT_TRUE(app.InitInstance({QStringLiteral("-Embedding")}));
    CMainFrame* frame = app.GetMainWnd();
    bool closed = false;
    QObject::connect(frame, &CMainFrame::Closed, [&closed] { closed = true; });
    CGyroluxDoc* doc = app.OpenDocumentFile(Volume("head.vmr"));
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(true);

    CApplicationAutomation automation;
    const AutomationMember* exitMember =
        FindAutomationMember(AutomationInterface::Application, "Exit", MemberKind::Method);
    AutomationValue result;
    {
        // The save prompt is cancelled: the program goes on with its document.
        MessageRecorder rec;
        rec.Answer(IDCANCEL);
        EXPECT_EQ(InvokeAutomationMember(automation, *exitMember, {}, result), S_OK);
        EXPECT_TRUE(gytest::WaitFor([] { return !IsAutomationExitPending(); }));
        EXPECT_TRUE(rec.Has("Save changes to "));
        EXPECT_FALSE(closed);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(app.GetDocManager()->GetOpenDocumentCount(), 1);
    }
    {
        // Not saving: the frame closes, the program ends in order.
        MessageRecorder rec;
        rec.Answer(IDNO);
        EXPECT_EQ(InvokeAutomationMember(automation, *exitMember, {}, result), S_OK);
        EXPECT_TRUE(gytest::WaitFor([&closed] { return closed; }));
    }
    EXPECT_EQ(app.ExitInstance(), 0);
}

TEST_F(ScriptingAppTest, AStartUpScriptOpeningManyDocumentsLeavesNoMenuBarsBehind)
{
    // Why: every document's title change rebuilds the main menu, and a replaced menu bar used to wait for the
    // event loop, which does not run while a start-up script runs: a batch over many documents grew by a whole
    // menu bar per open and per close. The menus alive must not grow with the number of documents.
    const std::string volume = Volume("head.vmr");
    std::vector<int> live;
    int slack = 0;
    for (int times : {2, 30}) {
        WriteOpenCloseScript(m_folder + "start.js", volume, times);
        GetAppProfile().WriteProfileString("Settings", "StartUpScript", m_folder + "start.js");
        MessageRecorder rec;
        LiveMenuWidgets();  // what earlier runs left is not counted
        TestApp app;
        ASSERT_TRUE(app.InitInstance({}));
        EXPECT_EQ(rec.Count(), 0u) << rec.LastText();
        EXPECT_EQ(app.GetDocManager()->GetOpenDocumentCount(), 0);
        live.push_back(LiveMenuWidgets(app.GetMainWnd()));  // before any event loop ran
        slack = OneMenuBar();
        app.ExitInstance();
        GetAppProfile().WriteProfileString("Settings", "StartUpScript", "<none>");
    }
    EXPECT_LE(live[1], live[0] + slack) << "menus and main window objects alive after 2 and after 30 documents";
}

TEST_F(ScriptingAppTest, AScriptFromScriptsOpeningManyDocumentsLeavesNoMenuBarsBehind)
{
    // Why: "Scripts..." runs its script inside the command, with the menu rebuilt once when the command ends;
    // a long batch there must not grow either.
    TestApp app;
    ASSERT_TRUE(app.InitInstance({QStringLiteral("-Embedding")}));
    CMainFrame* frame = app.GetMainWnd();
    std::filesystem::current_path(m_folder);
    const std::string volume = Volume("head.vmr");
    std::vector<int> live;
    for (int times : {2, 30}) {
        WriteOpenCloseScript(m_folder + "batch.js", volume, times);
        LiveMenuWidgets();
        MessageRecorder rec;
        gytest::OnModal("290", [](QWidget* dlg) {
            dlg->findChild<QListWidget*>(QStringLiteral("2201"))->setCurrentRow(0);
            Button(dlg, "1")->click();
        });
        frame->Commands().Execute(ID_FILE_SCRIPTS);
        EXPECT_EQ(rec.Count(), 0u) << rec.LastText();
        EXPECT_EQ(app.GetDocManager()->GetOpenDocumentCount(), 0);
        live.push_back(LiveMenuWidgets(frame));
    }
    EXPECT_LE(live[1], live[0] + OneMenuBar()) << "menus and main window objects alive after 2 and after 30 documents";
    EXPECT_EQ(app.ExitInstance(), 0);
}

TEST_F(ScriptingAppTest, AStartUpScriptLeavesTheMenuOfTheDocumentsItLeftOpen)
{
    // The menu is rebuilt once when a start-up script ends, also when it stops with an error: the bar shown then
    // is the one of the document the script left active, the same bar an open from the menu gives.
    const std::string volume = Volume("head.vmr");
    const auto titles = [](CMainFrame* frame) {
        std::vector<std::string> t;
        for (QAction* a : frame->menuBar()->actions())
            t.push_back(a->text().toStdString());
        return t;
    };
    struct Case {
        const char* what;
        const char* tail;  // the script's lines after the open
    };
    const Case cases[] = {{"a script that ends", ""}, {"a script that stops with an error", "throw new Error('stop');\n"}};
    for (const Case& c : cases) {
        std::ofstream(m_folder + "start.js") << "var gy = new ActiveXObject('Gyrolux.1');\n"
                                             << "gy.OpenDocument('" << volume << "');\n"
                                             << c.tail;
        GetAppProfile().WriteProfileString("Settings", "StartUpScript", m_folder + "start.js");
        MessageRecorder rec;
        TestApp app;
        ASSERT_TRUE(app.InitInstance({})) << c.what;
        CMainFrame* frame = app.GetMainWnd();
        ASSERT_EQ(app.GetDocManager()->GetOpenDocumentCount(), 1) << c.what;
        const std::vector<std::string> afterScript = titles(frame);
        const std::string bar = frame->menuBar()->objectName().toStdString();
        // The same document opened again, from outside any script.
        app.GetDocManager()->CloseAllDocuments(true);
        const std::vector<std::string> noDocument = titles(frame);
        ASSERT_NE(app.OpenDocumentFile(volume), nullptr) << c.what;
        EXPECT_EQ(afterScript, titles(frame)) << c.what;
        EXPECT_EQ(bar, frame->menuBar()->objectName().toStdString()) << c.what;
        EXPECT_NE(afterScript, noDocument) << c.what;
        app.ExitInstance();
        GetAppProfile().WriteProfileString("Settings", "StartUpScript", "<none>");
    }
}
