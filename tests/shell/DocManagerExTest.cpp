// The document manager and template in a window: File > Open of a volume opens
// a document window, a bad file opens nothing, Save As writes a file that reads
// back equal, and closing frees the document.
#include "app/DocManagerEx.h"
#include "app/DocTemplate.h"
#include "app/FileDialogEx.h"
#include "common/FileBytes.h"
#include "document/DocumentHooks.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "view2d/GyroluxView.h"

#include <QApplication>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "common/QtWait.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string Bytes(const std::string& path)
{
    // Binary mode keeps newline translation from altering the bytes, so two files compare equal
    // only when they match exactly.
    std::ifstream in(path, std::ios::binary);
    return gytest::StreamBytes(in);
}

// A version-2 volume of 8 x 6 x 4 voxels.
std::string VolumeFile()
{
    std::string b;
    // Low byte first: 8 is written as 08 00. With the four calls below the header takes 8 bytes.
    auto u16 = [&b](unsigned v) {
        b += static_cast<char>(v & 0xff);
        b += static_cast<char>(v >> 8);
    };
    u16(2);
    u16(8);
    u16(6);
    u16(4);
    // 68 bytes counting 0 to 67. Neighbours differ, so a byte lost or shifted in a save shows in
    // the byte comparison of the Save As test.
    for (int i = 0; i < 17 * 4; ++i)
        b += static_cast<char>(i);
    // i ends at 191, so the remainder never wraps and the voxels run from 10 to 201, within one
    // byte. The file is 8 + 68 + 192 = 268 bytes long.
    for (int i = 0; i < 8 * 6 * 4; ++i)
        b += static_cast<char>(10 + i % 200);
    return b;
}

// Hands the name to ChooseSaveName, which receives nothing but the dialog. Set it before the
// dialog is shown, as it is read when the timer fires.
QString s_saveName;
void ChooseSaveName(QFileDialog* dialog)
{
    // The zero timer puts the choice off until events are processed. With the dialog as context
    // object, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->selectFile(s_saveName);
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the file
        // dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Each test gets its own folder, MDI area, manager and template, with a valid volume ready at
// m_path. The tests drive the real path from file name to document, view and subwindow. Only the
// recent-file hook is replaced.
class DocManagerExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_cwd = std::filesystem::current_path();
        RegisterDocument();
        m_area = new QMdiArea;
        m_area->resize(800, 600);
        m_area->show();
        m_manager = new CDocManagerEx;
        // A local copy lets the frame factory capture the area pointer alone, not the fixture.
        QMdiArea* area = m_area;
        // The string holds seven fields parted by newlines, found by position. An empty field must
        // keep its newline, or the later ones move up.
        m_template = new CMultiDocTemplate(
            127, "Gyrolux\nGyrolux\nGyrolux\nGyrolux Files (*.bmp)\n.bmp\nGyrolux.Document\nGyrolux Document",
            [](CDocument* doc) -> QWidget* {
                auto* view = new CGyroluxView;
                view->SetDocument(AsGyroluxDoc(doc));
                return view;
            },
            [area](CDocument*, QWidget* view, CMultiDocTemplate*) -> QWidget* {
                auto* frame = new QMdiSubWindow;
                frame->setWidget(view);
                // A closed frame is deleted through a deferred delete event, not at once. Tests
                // that look for it afterwards have to deliver that event first.
                frame->setAttribute(Qt::WA_DeleteOnClose);
                area->addSubWindow(frame);
                return frame;
            });
        m_manager->AddDocTemplate(m_template);
        // The lambda captures the fixture, so TearDown has to reset the hook before the fixture is
        // gone.
        g_hookAddToRecentFileList.Set([this](const std::string& p) { m_recent.push_back(p); });
        m_path = m_dir.path().toStdString() + "/head.vmr";
        // The temporary stream is closed at the end of the statement, so the whole file is on disk
        // before a test opens it.
        std::ofstream(m_path, std::ios::binary) << VolumeFile();
    }
    void TearDown() override
    {
        g_hookAddToRecentFileList.Reset();
        delete m_manager;
        delete m_area;
        // Delivers deletions still pending, so that they do not run in the middle of the next
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Must come before m_dir is destroyed with the fixture: some platforms refuse to remove a
        // folder that is the working directory.
        std::filesystem::current_path(m_cwd);
    }

    std::filesystem::path m_cwd;
    QTemporaryDir m_dir;
    QMdiArea* m_area = nullptr;
    CDocManagerEx* m_manager = nullptr;
    CMultiDocTemplate* m_template = nullptr;
    std::vector<std::string> m_recent;
    std::string m_path;
};

TEST_F(DocManagerExTest, OpeningAVolumeOpensADocumentWindowWithItsView)
{
    CGyroluxDoc* doc = AsGyroluxDoc(m_manager->OpenDocumentFile(m_path));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(m_area->subWindowList().size(), 1);
    EXPECT_TRUE(m_area->subWindowList().front()->isVisible());
    ASSERT_NE(doc->GetView(), nullptr);
    EXPECT_EQ(dynamic_cast<CGyroluxView*>(doc->GetView())->GetDocument(), doc);
    EXPECT_EQ(doc->m_nDimX, 8);
    EXPECT_EQ(doc->GetPathName(), m_path);
    EXPECT_EQ(m_recent, std::vector<std::string>{m_path});
    EXPECT_EQ(m_manager->GetOpenDocumentCount(), 1);
    EXPECT_EQ(CDocManagerEx::Instance(), m_manager);

    // Opening it again shows the same document.
    EXPECT_EQ(m_manager->OpenDocumentFile(m_path), doc);
    EXPECT_EQ(m_area->subWindowList().size(), 1);
}

TEST_F(DocManagerExTest, AFileThatCanNotBeLoadedLeavesNoWindow)
{
    const std::string bad = m_dir.path().toStdString() + "/bad.vmr";
    // The length 4 is needed because the literal holds zero bytes; without it the string would end
    // after the first byte. The file says version 2 and a first dimension of 64, then stops before
    // the other two.
    std::ofstream(bad, std::ios::binary) << std::string("\x02\x00\x40\x00", 4);
    MessageRecorder rec;
    EXPECT_EQ(m_manager->OpenDocumentFile(bad), nullptr);
    EXPECT_TRUE(rec.Has("ERROR:"));
    // A window made during the failed opening may still await its deletion and would be counted
    // below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_area->subWindowList().size(), 0);
    EXPECT_EQ(m_manager->GetOpenDocumentCount(), 0);

    // The other documents go on.
    EXPECT_NE(m_manager->OpenDocumentFile(m_path), nullptr);
    EXPECT_EQ(m_manager->GetOpenDocumentCount(), 1);
}

TEST_F(DocManagerExTest, ANameReadFromBytesThatAreNotUtf8IsRefusedNotTakenForAnotherFile)
{
    // Why: a folder with a Latin-1 name, read as text by the file prompt, the
    // command line or the desktop's hand-over, comes as a name with U+FFFD
    // where its byte was. That name means another file: here the folder that
    // is really called so holds another subject's volume, which was opened.
    const std::string base = m_dir.path().toStdString();
    const std::string latin1 = base + "/Studie\xE9";
    std::filesystem::create_directories(latin1);
    std::ofstream(latin1 + "/head.vmr", std::ios::binary) << VolumeFile();
    // The lone byte E9 is not valid UTF-8, so fromUtf8 puts U+FFFD in its place, written back as
    // the three bytes EF BF BD.
    const std::string given = QString::fromUtf8(QByteArray::fromStdString(latin1 + "/head.vmr")).toStdString();
    ASSERT_NE(given, latin1 + "/head.vmr");
    ASSERT_NE(given.find("\xEF\xBF\xBD"), std::string::npos);
    const std::string other = given.substr(0, given.size() - std::string("/head.vmr").size());
    std::filesystem::create_directories(other);
    // A loadable volume really exists under the altered name, so a refusal can not come from a
    // missing file.
    std::ofstream(given, std::ios::binary) << VolumeFile();

    // The name is tried as an absolute path and as one relative to the base folder, which is why
    // the working directory is set in each round.
    for (const std::string& name : {given, std::string("Studie\xEF\xBF\xBD/head.vmr")}) {
        SCOPED_TRACE(name);
        std::filesystem::current_path(base);
        MessageRecorder rec;
        EXPECT_EQ(m_manager->OpenDocumentFile(name), nullptr);
        ASSERT_EQ(rec.Count(), 1u);
        // rfind with position 0 matches at the start only, so this checks how the message begins.
        EXPECT_EQ(rec.LastText().rfind("ERROR: The file name > " + name + " < is not the name the file has", 0), 0u)
            << rec.LastText();
        EXPECT_NE(rec.LastText().find("not UTF-8"), std::string::npos) << rec.LastText();
        EXPECT_EQ(m_manager->GetOpenDocumentCount(), 0);
        EXPECT_TRUE(m_recent.empty());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_area->subWindowList().size(), 0);

    // The file's own bytes open it.
    CGyroluxDoc* doc = AsGyroluxDoc(m_manager->OpenDocumentFile(latin1 + "/head.vmr"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetPathName(), latin1 + "/head.vmr");
}

TEST_F(DocManagerExTest, SaveAsWritesAFileThatReadsBackEqual)
{
    CGyroluxDoc* doc = AsGyroluxDoc(m_manager->OpenDocumentFile(m_path));
    ASSERT_NE(doc, nullptr);
    // Given without an extension; the file is expected as copy.vmr, so saving has to add it.
    s_saveName = m_dir.path() + "/copy";
    const auto previous = CFileDialogEx::SetShowHook(&ChooseSaveName);
    doc->SetModifiedFlag(true);
    const bool saved = doc->OnFileSaveAs();
    // Restored before the assertion, since a failing ASSERT leaves the test at once and the hook
    // would stay for later tests.
    CFileDialogEx::SetShowHook(previous);
    ASSERT_TRUE(saved);
    const std::string copy = m_dir.path().toStdString() + "/copy.vmr";
    EXPECT_EQ(Bytes(copy), Bytes(m_path));
    EXPECT_EQ(doc->GetPathName(), copy);
    EXPECT_EQ(doc->m_strFileName, "copy.vmr");
    EXPECT_FALSE(doc->IsModified());

    CGyroluxDoc* again = AsGyroluxDoc(m_manager->OpenDocumentFile(copy));
    EXPECT_EQ(again, doc);  // the document now is that file
}

TEST_F(DocManagerExTest, ClosingTheLastWindowFreesTheDocument)
{
    CGyroluxDoc* doc = AsGyroluxDoc(m_manager->OpenDocumentFile(m_path));
    ASSERT_NE(doc, nullptr);
    // QPointer becomes null when the object is destroyed, so the test can ask about the document
    // without touching freed memory.
    QPointer<CGyroluxDoc> guard(doc);
    ASSERT_TRUE(doc->CanCloseFrame(m_area->subWindowList().front()));
    m_area->subWindowList().front()->close();
    // processEvents alone does not deliver deferred deletes, hence the second call. Deleting the
    // window may post further deletions, so up to five rounds are allowed, ending early once the
    // document is gone.
    for (int i = 0; i < 5 && guard; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(m_manager->GetOpenDocumentCount(), 0);
}

TEST_F(DocManagerExTest, AModifiedDocumentAsksBeforeItCloses)
{
    CGyroluxDoc* doc = AsGyroluxDoc(m_manager->OpenDocumentFile(m_path));
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(true);
    MessageRecorder rec;
    rec.Answer(IDCANCEL);
    EXPECT_FALSE(doc->CanCloseFrame(m_area->subWindowList().front()));
    EXPECT_TRUE(rec.Has("Save changes to "));
    // No discards the changes, so closing is allowed although the document is still modified.
    rec.Answer(IDNO);
    EXPECT_TRUE(doc->CanCloseFrame(m_area->subWindowList().front()));
}

TEST_F(DocManagerExTest, TheFrameShowsTheTitleAndAsksBeforeClosingAModifiedDocument)
{
    CGyroluxDoc* doc = AsGyroluxDoc(m_manager->OpenDocumentFile(m_path));
    ASSERT_NE(doc, nullptr);
    QMdiSubWindow* frame = m_area->subWindowList().front();
    // The title carries the mark of unsaved changes ("[*]"), shown as "*"
    // once the document is modified.
    EXPECT_EQ(frame->windowTitle(), QString(" head.vmr[*]"));
    EXPECT_FALSE(frame->isWindowModified());
    doc->SetModifiedFlag(true);
    // The mark may reach the frame only after events are processed, so the test waits for it.
    EXPECT_TRUE(gytest::WaitFor([frame] { return frame->isWindowModified(); }));
    QPointer<CGyroluxDoc> guard(doc);
    {
        MessageRecorder rec;
        rec.Answer(IDCANCEL);
        EXPECT_FALSE(frame->close());
        EXPECT_TRUE(rec.Has("Save changes to "));
    }
    // If the refused close had posted a deletion anyway, it would take effect here and the two
    // checks below would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard.isNull());
    EXPECT_EQ(m_area->subWindowList().size(), 1);
    {
        MessageRecorder rec;
        rec.Answer(IDNO);
        EXPECT_TRUE(frame->close());
    }
    for (int i = 0; i < 5 && guard; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(guard.isNull());
}

TEST_F(DocManagerExTest, CloseAllDocumentsClosesTheirWindows)
{
    ASSERT_NE(m_manager->OpenDocumentFile(m_path), nullptr);
    m_manager->CloseAllDocuments(false);
    EXPECT_EQ(m_manager->GetOpenDocumentCount(), 0);
    // No deferred deletes are delivered before this check, so the windows must have left the area
    // by the time CloseAllDocuments returns.
    EXPECT_EQ(m_area->subWindowList().size(), 0);
}

TEST(DocTemplate, DocStringFields)
{
    CMultiDocTemplate t(130, "OpenGL\nGyrolux\n\nGyrolux Files (*.bmp)\n.bmp\nGyrolux.Document\nGyrolux Document");
    std::string s;
    EXPECT_TRUE(t.GetDocString(s, CMultiDocTemplate::windowTitle));
    EXPECT_EQ(s, "OpenGL");
    // The third field is empty, which counts as not there: the call returns false.
    EXPECT_FALSE(t.GetDocString(s, CMultiDocTemplate::fileNewName));
    EXPECT_TRUE(t.GetDocString(s, CMultiDocTemplate::regFileTypeName));
    EXPECT_EQ(s, "Gyrolux Document");
    EXPECT_EQ(t.GetResourceID(), 130u);
}

TEST(DocTemplate, WithoutFactoriesDocumentsOpenWithoutWindow)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/v.vmr";
    std::ofstream(path, std::ios::binary) << VolumeFile();
    const auto cwd = std::filesystem::current_path();
    RegisterDocument();
    // One field and no factories: opening still has to load and register the document, just
    // without a view.
    CMultiDocTemplate t(127, "Gyrolux");
    CGyroluxDoc* doc = AsGyroluxDoc(t.OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetView(), nullptr);
    EXPECT_EQ(t.GetDocuments().size(), 1u);
    std::filesystem::current_path(cwd);
}

}  // namespace
