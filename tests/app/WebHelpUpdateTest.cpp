// The user's-guide update over the network, against a web server on
// 127.0.0.1 that the test starts (Python's http.server on a free port, with a
// fixed argument list). The server logs every path it is asked for.
#include "app/HttpDownloadDlg.h"
#include "app/WebHelpUpdate.h"
#include "app/core/Settings.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Serves argv[1] on 127.0.0.1 at a free port, prints the port, and appends
// each requested path to the file argv[2]. A path ending in "stall.htm" gets
// a part of its file and then waits for the client to give up.
const char* const kServerScript = R"(
import functools, http.server, sys
root, log = sys.argv[1], sys.argv[2]
class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        with open(log, 'a') as f:
            f.write(self.path + '\n')
        if self.path.endswith('stall.htm'):
            # Part of the file, then nothing until the client goes away.
            self.send_response(200)
            self.send_header('Content-Length', '100000')
            self.end_headers()
            self.wfile.write(b'x' * 10)
            self.wfile.flush()
            self.rfile.read(1)
            return
        super().do_GET()
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Handler, directory=root))
print(server.server_address[1], flush=True)
server.serve_forever()
)";

std::string ReadText(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteText(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << text;
}

// Every file below the folder with its bytes, except those below `skip`.
std::map<std::string, std::string> Snapshot(const fs::path& folder, const fs::path& skip)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string p = e.path().string();
        if (p.rfind(skip.string(), 0) == 0 || !e.is_regular_file())
            continue;
        files[p] = ReadText(e.path());
    }
    return files;
}

class WebHelpUpdateTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = fs::path(m_dir.path().toStdString());
        m_www = m_root / "www";
        m_help = m_root / "app" / "GYUsersGuide";
        m_log = m_root / "requests.log";
        fs::create_directories(m_www / "GYOnlineHelp");
        fs::create_directories(m_help);
        // What a path traversal would reach, on the server and here.
        WriteText(m_www / "outside.htm", "server file outside the help folder");
        WriteText(m_root / "app" / "outside.htm", "local file outside the help folder");
        WriteText(m_root / "app" / "Gyrolux.ini", "settings");
        m_guideOpened = 0;
        g_hookOpenUsersGuide.Set([this] { ++m_guideOpened; });
    }
    void TearDown() override
    {
        g_hookOpenUsersGuide.Reset();
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    // Starts the server; its address, or "" when python is missing.
    std::string StartServer()
    {
        if (!fs::exists("/usr/bin/python3"))
            return std::string();
        m_server.setProgram(QStringLiteral("/usr/bin/python3"));
        m_server.setArguments({QStringLiteral("-c"), QString::fromLatin1(kServerScript),
                               QString::fromStdString(m_www.string()), QString::fromStdString(m_log.string())});
        m_server.start();
        if (!m_server.waitForStarted(10000))
            return std::string();
        while (!m_server.canReadLine())
            if (!m_server.waitForReadyRead(10000))
                return std::string();
        const int port = m_server.readLine().trimmed().toInt();
        return port > 0 ? "http://127.0.0.1:" + std::to_string(port) : std::string();
    }

    void Serve(const std::string& name, const std::string& bytes)
    {
        WriteText(m_www / "GYOnlineHelp" / name, bytes);
    }

    // The paths the server was asked for, with runs of '/' made one.
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> out;
        std::istringstream in(ReadText(m_log));
        std::string line;
        while (std::getline(in, line)) {
            std::string p;
            for (char c : line)
                if (!(c == '/' && !p.empty() && p.back() == '/'))
                    p += c;
            out.push_back(p);
        }
        return out;
    }

    QTemporaryDir m_dir;
    fs::path m_root, m_www, m_help, m_log;
    QProcess m_server;
    int m_guideOpened = 0;
};

} // namespace

TEST_F(WebHelpUpdateTest, OnlySafeChangedFilesAreFetchedAndNothingOutsideIsTouched)
{
    const std::string server = StartServer();
    ASSERT_FALSE(server.empty()) << "the local web server did not start";
    const std::string newPage = "<html>new</html>", changedPage = "<html>changed, longer now</html>";
    const std::string samePage = "<html>same</html>";
    Serve("new.htm", newPage);
    Serve("changed.htm", changedPage);
    Serve("same.htm", samePage);
    const std::string overlong(250, 'n');
    auto size = [](const std::string& s) { return std::to_string(s.size()); };
    Serve(kHelpMasterListName, "1 9\n"
                               "new.htm 3961 " + size(newPage) + "\n"
                               "changed.htm 3950 " + size(changedPage) + "\n"
                               "same.htm 3900 " + size(samePage) + "\n"
                               "../outside.htm 3900 35\n"
                               "..%2Foutside.htm 3900 35\n"
                               "/etc/passwd.htm 3900 10\n" +
                                   (m_root / "app" / "Gyrolux.htm").string() + " 3900 10\n" + overlong +
                                   ".htm 3900 10\n"
                                   "install.sh 3900 10\n");
    WriteText(m_help / "changed.htm", "<html>old</html>");
    WriteText(m_help / "same.htm", "<html>SAME</html>");  // same size: not fetched
    WriteText(m_help / "local-only.htm", "shipped with the program");
    const auto before = Snapshot(m_root, m_help);

    MessageRecorder messages;
    const CHelpUpdateResult r = RunWebHelpUpdate(server, m_help.string());
    EXPECT_EQ(r.outcome, CHelpUpdateResult::Updated);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"/GYOnlineHelp/UsersGuideUpdateMaster.upd",
                                                    "/GYOnlineHelp/new.htm", "/GYOnlineHelp/changed.htm"}));
    EXPECT_EQ(ReadText(m_help / "new.htm"), newPage);
    EXPECT_EQ(ReadText(m_help / "changed.htm"), changedPage);
    EXPECT_EQ(ReadText(m_help / "same.htm"), "<html>SAME</html>");
    EXPECT_EQ(ReadText(m_help / "local-only.htm"), "shipped with the program");
    EXPECT_EQ(r.refused.size(), 6u);
    // Outside the help folder nothing changed (the log grew, the server is ours).
    auto after = Snapshot(m_root, m_help);
    after.erase(m_log.string());
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fs::exists("/etc/passwd.htm"));
    // Inside it: the fetched files, the list and the manifest, no leftovers.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(m_help))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"new.htm", "changed.htm", "same.htm", "local-only.htm",
                                             kHelpMasterListName, kHelpManifestName}));

    ASSERT_EQ(messages.Count(), 2u);
    EXPECT_TRUE(messages.Has("WARNING: The list of the user's guide files names files that are not taken"));
    EXPECT_EQ(messages.Entries()[0].text.find(overlong), std::string::npos);
    EXPECT_NE(messages.LastText().find("newer version of Gyrolux (v 3,9,6)"), std::string::npos)
        << messages.LastText();
    EXPECT_EQ(m_guideOpened, 1);

    // The next list drops new.htm (installed by the update: deleted) and
    // local-only.htm was never listed nor installed (kept).
    Serve(kHelpMasterListName, "1 2\nchanged.htm 3950 " + size(changedPage) + "\nsame.htm 3900 " + size(samePage));
    messages.Clear();
    const CHelpUpdateResult again = RunWebHelpUpdate(server, m_help.string());
    EXPECT_EQ(again.outcome, CHelpUpdateResult::UpToDate);
    EXPECT_EQ(again.deleted, std::vector<std::string>{"new.htm"});
    EXPECT_FALSE(fs::exists(m_help / "new.htm"));
    EXPECT_TRUE(fs::exists(m_help / "local-only.htm"));
    EXPECT_EQ(messages.LastText(), "Your online help system is currently up to date - no files have been replaced!");
}

TEST_F(WebHelpUpdateTest, AFailedDownloadLeavesTheEarlierFileAndSaysWhatFailed)
{
    const std::string server = StartServer();
    ASSERT_FALSE(server.empty()) << "the local web server did not start";
    struct Case {
        const char* name;
        const char* served;  // nullptr: not on the server
        int listedSize;
        const char* reason;
    };
    const Case cases[] = {
        {"missing on the server", nullptr, 12, "404"},
        {"larger than listed", "far more bytes than the list gives", 12, "more than the 12 bytes"},
        {"smaller than listed", "short", 12, "5 bytes instead of the 12"},
    };
    for (const Case& c : cases) {
        fs::remove(m_www / "GYOnlineHelp" / "page.htm");
        if (c.served)
            Serve("page.htm", c.served);
        Serve(kHelpMasterListName, "0 1 page.htm 3900 " + std::to_string(c.listedSize));
        WriteText(m_help / "page.htm", "the earlier page");  // another size than listed
        MessageRecorder messages;
        const CHelpUpdateResult r = RunWebHelpUpdate(server, m_help.string());
        EXPECT_EQ(r.outcome, CHelpUpdateResult::Interrupted) << c.name;
        EXPECT_EQ(ReadText(m_help / "page.htm"), "the earlier page") << c.name;
        ASSERT_EQ(messages.Count(), 1u) << c.name;
        EXPECT_TRUE(messages.Has("Online update interrupted - Please try again!")) << c.name;
        EXPECT_NE(messages.LastText().find(c.reason), std::string::npos) << c.name << ": " << messages.LastText();
        // No temporary file is left behind.
        for (const auto& e : fs::directory_iterator(m_help)) {
            const std::string n = e.path().filename().string();
            EXPECT_TRUE(n == "page.htm" || n == kHelpMasterListName) << c.name << ": " << n;
        }
        EXPECT_EQ(m_guideOpened, 0);
    }
}

TEST_F(WebHelpUpdateTest, AnUnreachableServerGivesAMessage)
{
    // A port that was free a moment ago: nobody listens there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    probe.close();
    WriteText(m_help / "page.htm", "earlier page");

    MessageRecorder messages;
    const CHelpUpdateResult r = RunWebHelpUpdate("http://127.0.0.1:" + std::to_string(port), m_help.string());
    EXPECT_EQ(r.outcome, CHelpUpdateResult::ListNotFetched);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_TRUE(messages.Has("ERROR: The list of the user's guide files could not be fetched from\nhttp://127.0.0.1:"))
        << messages.LastText();
    EXPECT_EQ(ReadText(m_help / "page.htm"), "earlier page");
    EXPECT_FALSE(fs::exists(m_help / kHelpMasterListName));
}

TEST_F(WebHelpUpdateTest, AnsweringNoAsksNothingOfTheServer)
{
    const std::string server = StartServer();
    ASSERT_FALSE(server.empty()) << "the local web server did not start";
    Serve(kHelpMasterListName, "0 0");
    const std::string previous = g_strWebHelpUpdateServer;
    g_strWebHelpUpdateServer = server;
    MessageRecorder messages;
    messages.Answer(IDNO);
    OnWebHelpUpdate();
    g_strWebHelpUpdateServer = previous;
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_NE(messages.LastText().find("Do you want to update the User's Guide from the Web?"), std::string::npos);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(WebHelpUpdateTest, HelpFolderIsTheGuidesFolder)
{
    const std::string program = (m_root / "bin").string() + "/";
    fs::create_directories(m_root / "bin");
    EXPECT_EQ(HelpUpdateFolder(program), program + "GYUsersGuide/");  // to be created
    fs::create_directories(m_root / "share" / "gyrolux" / "GYUsersGuide");
    EXPECT_EQ(HelpUpdateFolder(program), program + "../share/gyrolux/GYUsersGuide/");
    fs::create_directories(m_root / "bin" / "GYUsersGuide");
    EXPECT_EQ(HelpUpdateFolder(program), program + "GYUsersGuide/");
}

TEST_F(WebHelpUpdateTest, DownloadDialogRefusesOtherSchemes)
{
    CHttpDownloadDlg dlg;
    dlg.m_sURLToDownload = QStringLiteral("file:///etc/hostname");
    dlg.m_sFileToDownloadInto = QString::fromStdString((m_help / "x.htm").string());
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(dlg.m_strError.isEmpty());
    EXPECT_FALSE(fs::exists(m_help / "x.htm"));
}

TEST_F(WebHelpUpdateTest, CancelLeavesTheEarlierFile)
{
    const std::string server = StartServer();
    ASSERT_FALSE(server.empty()) << "the local web server did not start";
    WriteText(m_help / "stall.htm", "earlier");
    CHttpDownloadDlg dlg;
    dlg.m_sURLToDownload = QString::fromStdString(server + "//GYOnlineHelp//stall.htm");
    dlg.m_sFileToDownloadInto = QString::fromStdString((m_help / "stall.htm").string());
    dlg.m_nExpectedBytes = 100000;
    dlg.m_nMaxBytes = 100000;
    // Cancel once the server has been asked (the transfer then never ends by itself).
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dlg, [&] {
        if (dlg.isVisible() && !Requests().empty()) {
            poll.stop();
            QPushButton* cancel = dlg.findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr);
            cancel->click();
        }
    });
    poll.start(10);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(dlg.m_bCancelled);
    EXPECT_EQ(ReadText(m_help / "stall.htm"), "earlier");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(m_help))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"stall.htm"});
}
