// Projects created by scripts from a DICOM series that DCMTK made: through
// CreateProjectFMR2 with and without the first-volume pseudo anatomy, driven
// by JScript, VBScript and an outside bus client alike; the refusal to replace
// a project already in the target folder; bad input that leaves nothing
// behind; and Remove, which deletes only its own project's files while files
// of the same names lie in the current folder.
#include "ScriptingFixture.h"

#include "app/ComputingDlg.h"
#include "app/core/Settings.h"
#include "document/CreationFixtures.h"
#include "document/formats/FmrHeader.h"
#include "document/formats/STCFile.h"
#include "platform/MessageBox.h"
#include "scripting/automation/AutomationBus.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using scripttest::AutomationWorld;
using scripttest::ReadText;
using scripttest::WriteText;

constexpr int kPcmVolumes = 4;
constexpr int kPcmSlices = 3;
constexpr int kPcmSize = 16;

std::set<std::string> PcmListing(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        names.insert(e.path().filename().string());
    return names;
}

// A program world with a series of 4 volumes x 3 slices of 16 x 16 images in
// "src/", and the current folder kept.
class ProjectCreationMembers : public ::testing::Test {
protected:
    void SetUp() override
    {
        DCMTK_REQUIRE("dump2dcm");
        m_cwd = std::filesystem::current_path();
        ResetSettingsToDefaults();
        CComputingDlg::SetShowWindow(false);
        m_src = m_world.folder + "src";
        std::filesystem::create_directories(m_src);
        std::string error;
        ASSERT_TRUE(creationtest::WriteFunctionalSeries(m_src, m_scratch, kPcmVolumes, kPcmSlices, kPcmSize, kPcmSize,
                                                        m_series, error))
            << error;
    }
    void TearDown() override
    {
        std::filesystem::current_path(m_cwd);
        ResetSettingsToDefaults();
    }

    std::string Target(const std::string& name) const
    {
        const std::string folder = m_world.folder + name + "/";
        std::filesystem::create_directories(folder);
        return folder;
    }

    // The script's call of CreateProjectFMR2 (arguments in script syntax).
    std::string Fmr2Args(int volumes, int skip, int pseudo, const std::string& target,
                         const std::string& prefix = "run-") const
    {
        return "'DICOM', '" + m_series.paths.front() + "', " + std::to_string(volumes) + ", " + std::to_string(skip) +
               ", " + std::to_string(pseudo) + ", " + std::to_string(kPcmSlices) + ", '" + prefix + "', 0, " +
               std::to_string(kPcmSize) + ", " + std::to_string(kPcmSize) + ", 2, '" + target + "'";
    }

    // Runs a script file of the world's folder; returns what it wrote to out.txt.
    std::string Run(const std::string& name, const std::string& text)
    {
        const std::string script = m_world.folder + name;
        WriteText(script, text);
        std::filesystem::remove(Out());
        RunScriptLaunchedByProgram(script);
        return ReadText(Out());
    }
    std::string Out() const { return m_world.folder + "out.txt"; }
    std::string JsPrologue() const
    {
        return "var fso = new ActiveXObject('Scripting.FileSystemObject');\n"
               "var out = fso.CreateTextFile('" + Out() + "', true);\n"
               "var app = new ActiveXObject('Gyrolux.1');\n";
    }

    // The project in target: header, slice files with the series' images
    // (volume j of slice k is image (skip + j) x slices + k), and the
    // first-volume files exactly when asked for.
    void ExpectProject(const std::string& target, int skip, bool pseudo, const std::string& prefix = "run-") const
    {
        FmrHeader h;
        ASSERT_EQ(ReadFmrHeaderFile(target + "untitled.fmr", h).status, FmrReadStatus::Ok) << target;
        EXPECT_EQ(h.nVolumes, kPcmVolumes - skip);
        EXPECT_EQ(h.nSlices, kPcmSlices);
        EXPECT_EQ(h.strPrefix, prefix);
        std::vector<std::uint16_t> image(kPcmSize * kPcmSize);
        for (int k = 0; k < kPcmSlices; ++k)
            for (int j = 0; j < kPcmVolumes - skip; ++j) {
                ASSERT_EQ(ReadSTCImage(STCSliceFileName(target, prefix, k + 1), kPcmSize, kPcmSize,
                                       static_cast<std::uint64_t>(j), image.data()),
                          STCError::None);
                EXPECT_EQ(image, m_series.pixels[static_cast<std::size_t>((skip + j) * kPcmSlices + k)]) << k << j;
            }
        const std::set<std::string> names = PcmListing(target);
        EXPECT_EQ(names.count("untitled_firstvol.fmr"), pseudo ? 1u : 0u) << target;
        EXPECT_EQ(names.count("untitled_firstvol_as_anat.amr"), pseudo ? 1u : 0u) << target;
        EXPECT_EQ(h.strLoadAMRFile, pseudo ? "untitled_firstvol_as_anat.amr" : "");
    }

    std::filesystem::path m_cwd;
    AutomationWorld m_world;
    dcmtest::TempDir m_scratch;
    std::string m_src;
    creationtest::DicomSeries m_series;
};

} // namespace

TEST_F(ProjectCreationMembers, JScriptCreatesWithAndWithoutThePseudoAnatomy)
{
    const std::string a = Target("a"), b = Target("b");
    MessageRecorder rec;
    const std::string text = Run("create.js", JsPrologue() +
        "var d0 = app.CreateProjectFMR2(" + Fmr2Args(kPcmVolumes, 1, 0, a) + ");\n"
        "out.WriteLine(d0.NrOfVolumes + ' ' + d0.NrOfSlices + ' ' + d0.NrOfSkippedVolumes + ' ' + d0.MatrixSizeX);\n"
        "var d1 = app.CreateProjectFMR2(" + Fmr2Args(kPcmVolumes, 0, 1, b) + ");\n"
        "out.WriteLine(d1.NrOfVolumes + ' ' + d1.PathName);\n"
        "out.WriteLine(app.Documents.Count + ' ' + (app.ActiveDocument === d1));\n"
        "out.Close();\n");
    EXPECT_EQ(rec.Count(), 0u) << rec.LastText();
    EXPECT_EQ(text, "3 3 1 16\n4 " + b + "untitled.fmr\n2 true\n");
    ExpectProject(a, 1, false);
    ExpectProject(b, 0, true);
    // The new windows carry the project's name and are marked changed.
    CGyroluxDoc* doc = AutomationActiveDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "untitled.fmr");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(m_world.area->subWindowList().size(), 2);
    // A script changes only the naming scheme among the saved defaults.
    EXPECT_EQ(g_nDefaultCreateNamingScheme, 4);
    EXPECT_EQ(g_strDefaultCreateType, "DICOM");
    EXPECT_EQ(g_nCreateProjectSkipNVolumes, 2);
}

TEST_F(ProjectCreationMembers, VBScriptCreatesTheSameProjects)
{
    const std::string a = Target("a"), b = Target("b");
    MessageRecorder rec;
    const std::string text = Run("create.vbs",
        "Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
        "Set out = fso.CreateTextFile(\"" + Out() + "\", True)\n"
        "Set app = CreateObject(\"Gyrolux.1\")\n"
        "Set d0 = app.CreateProjectFMR2(\"DICOM\", \"" + m_series.paths.front() + "\", 4, 1, 0, 3, \"run-\", 0, 16, 16, 2, \"" + a + "\")\n"
        "out.WriteLine d0.NrOfVolumes & \" \" & d0.NrOfSkippedVolumes\n"
        "Set d1 = app.CreateProjectFMR2(\"DICOM\", \"" + m_series.paths.front() + "\", 4, 0, 1, 3, \"run-\", 0, 16, 16, 2, \"" + b + "\")\n"
        "out.WriteLine d1.NrOfVolumes & \" \" & app.Documents.Count\n"
        "Set d2 = app.CreateProjectFMR2(\"DICOM\", \"" + m_src + "/none.dcm\", 4, 0, 0, 3, \"x-\", 0, 16, 16, 2, \"" + Target("c") + "\")\n"
        "out.WriteLine (d2 Is Nothing)\n"
        "out.Close\n");
    EXPECT_EQ(text, "3 1\n4 2\nTrue\n");
    EXPECT_EQ(rec.Count(), 1u) << rec.LastText();  // the missing source file
    ExpectProject(a, 1, false);
    ExpectProject(b, 0, true);
    EXPECT_TRUE(PcmListing(m_world.folder + "c").empty());
}

TEST_F(ProjectCreationMembers, BusClientsCreateProjects)
{
    gytest::PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
    QDBusConnection connection = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("gytest-creation"));
    ASSERT_TRUE(connection.isConnected());
    CAutomationBusServer server;
    QString error;
    ASSERT_TRUE(server.Start(connection, true, &error)) << error.toStdString();
    const std::string a = Target("a"), b = Target("b");
    MessageRecorder rec;
    for (const auto& [target, pseudo] : {std::pair<std::string, int>{a, 0}, std::pair<std::string, int>{b, 1}}) {
        QStringList args;
        for (const std::string& s : {std::string("'DICOM'"), "'" + m_series.paths.front() + "'", std::string("4"),
                                     std::string(pseudo ? "0" : "1"), std::to_string(pseudo), std::string("3"),
                                     std::string("'run-'"), std::string("0"), std::string("16"), std::string("16"),
                                     std::string("2"), "'" + target + "'"})
            args << QString::fromStdString(s);
        const gytest::ClientResult r =
            bus.Call(QStringLiteral("/com/sulcanet/Gyrolux/Application"),
                     QStringLiteral("com.sulcanet.Gyrolux.IApplication.CreateProjectFMR2"), args);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("/com/sulcanet/Gyrolux/Documents/"))) << r.out.toStdString();
    }
    EXPECT_EQ(rec.Count(), 0u) << rec.LastText();
    ExpectProject(a, 1, false);
    ExpectProject(b, 0, true);
    server.Stop();
    QDBusConnection::disconnectFromBus(QStringLiteral("gytest-creation"));
}

TEST_F(ProjectCreationMembers, AProjectInTheTargetFolderIsNotReplaced)
{
    const std::string a = Target("a");
    MessageRecorder rec;
    Run("first.js", JsPrologue() + "app.CreateProjectFMR2(" + Fmr2Args(kPcmVolumes, 1, 0, a) + ");\nout.Close();\n");
    ASSERT_EQ(rec.Count(), 0u) << rec.LastText();
    const std::string header = ReadText(a + "untitled.fmr");
    const std::string slice = ReadText(a + "run-1.stc");
    // The same names again, and another slice prefix with the pseudo anatomy:
    // both would write "untitled.fmr" there.
    const std::string text = Run("again.js", JsPrologue() +
        "out.WriteLine(app.CreateProjectFMR2(" + Fmr2Args(kPcmVolumes, 0, 0, a) + ") === null);\n"
        "out.WriteLine(app.CreateProjectFMR2(" + Fmr2Args(kPcmVolumes, 0, 1, a, "other-") + ") === null);\n"
        "out.WriteLine(app.Documents.Count);\nout.Close();\n");
    EXPECT_EQ(text, "true\ntrue\n1\n");
    ASSERT_EQ(rec.Count(), 2u);
    EXPECT_NE(rec.LastText().find("already holds the project file > untitled.fmr <"), std::string::npos)
        << rec.LastText();
    EXPECT_EQ(ReadText(a + "untitled.fmr"), header);
    EXPECT_EQ(ReadText(a + "run-1.stc"), slice);
    EXPECT_EQ(PcmListing(a).count("other-1.stc"), 0u);
}

TEST_F(ProjectCreationMembers, BadInputLeavesNoProjectAndNoWindow)
{
    WriteText(m_world.folder + "plain", "a file, not a folder");
    struct Case {
        const char* what;
        std::string args;
        std::string target;
        const char* message;  // part of the message shown
    };
    const std::string t = Target("t");
    const std::vector<Case> cases = {
        {"all volumes skipped", Fmr2Args(4, 4, 1, t), t, "ERROR: No volumes to process specified!"},
        {"more volumes than files", Fmr2Args(9, 0, 1, t), t, ""},
        {"missing first file",
         "'DICOM', '" + m_src + "/absent.dcm', 4, 0, 0, 3, 'run-', 0, 16, 16, 2, '" + t + "'", t, ""},
        {"target below a plain file", Fmr2Args(4, 0, 0, m_world.folder + "plain/sub/"), m_world.folder + "plain/sub/",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageRecorder rec;
        const std::string text = Run("bad.js", JsPrologue() + "var d = app.CreateProjectFMR2(" + c.args +
                                                   ");\nout.WriteLine((d === null) + ' ' + app.Documents.Count);\n"
                                                   "out.Close();\n");
        EXPECT_EQ(text, "true 0\n");
        ASSERT_GE(rec.Count(), 1u);
        EXPECT_NE(rec.LastText().find(c.message), std::string::npos) << rec.LastText();
        EXPECT_TRUE(PcmListing(c.target).empty());
        EXPECT_TRUE(m_world.area->subWindowList().isEmpty());
    }
}

TEST_F(ProjectCreationMembers, RemoveDeletesOnlyItsOwnProjectsFiles)
{
    const std::string a = Target("a");
    // Files of the same names in the current folder, which is not the
    // project's.
    const std::string decoys = Target("decoys");
    const std::vector<std::string> decoyNames = {"untitled.fmr", "run-1.stc", "run-2.stc", "run-3.stc"};
    for (const std::string& name : decoyNames)
        WriteText(decoys + name, "decoy");
    const std::string volume = m_world.Volume("head.vmr");
    WriteText(m_world.folder + "head.vmr.keep", ReadText(volume));
    MessageRecorder rec;
    Run("make.js", JsPrologue() + "app.CreateProjectFMR2(" + Fmr2Args(kPcmVolumes, 1, 1, a) + ");\n"
                   "app.OpenDocument('" + volume + "');\nout.Close();\n");
    std::filesystem::current_path(decoys);
    const std::string text = Run("remove.js", JsPrologue() +
        "var d = app.Documents.Item(1), v = app.Documents.Item(2);\n"
        "out.WriteLine(app.Documents.Count + ' ' + d.NrOfSlices + ' ' + v.NrOfSlices);\n"
        "d.Remove();\n"
        "out.WriteLine(app.Documents.Count);\n"
        "v.Remove();\n"
        "out.WriteLine(app.Documents.Count);\n"
        "try { d.NrOfSlices; } catch (e) { out.WriteLine(e.number); }\n"
        "out.Close();\n");
    EXPECT_EQ(rec.Count(), 0u) << rec.LastText();
    EXPECT_EQ(text, "2 3 8\n1\n0\n" + std::to_string(E_UNEXPECTED) + "\n");
    const std::set<std::string> left = PcmListing(a);
    for (const char* name : {"untitled.fmr", "run-1.stc", "run-2.stc", "run-3.stc"})
        EXPECT_EQ(left.count(name), 0u) << name;
    // The first-volume project is a project of its own: it stays.
    EXPECT_EQ(left.count("untitled_firstvol.fmr"), 1u);
    EXPECT_EQ(left.count("untitled_firstvol-1.stc"), 1u);
    for (const std::string& name : decoyNames)
        EXPECT_EQ(ReadText(decoys + name), "decoy") << name;
    // The volume's own file went, and nothing else beside it.
    EXPECT_FALSE(std::filesystem::exists(volume));
    EXPECT_TRUE(std::filesystem::exists(m_world.folder + "head.vmr.keep"));
    EXPECT_EQ(CGyroluxDoc::DeleteRemovedDocumentFiles(), 1);  // nothing remembered any more
}

TEST_F(ProjectCreationMembers, AnatomicalProjectsAndTheShortFunctionalForm)
{
    const std::string anat = m_world.folder + "anat";
    std::filesystem::create_directories(anat);
    creationtest::DicomSeries series;
    std::string error;
    ASSERT_TRUE(creationtest::WriteAnatomicalSeries(anat, m_scratch, 8, kPcmSize, kPcmSize, series, error)) << error;
    const std::string target = Target("short");
    MessageRecorder rec;
    const std::string text = Run("kinds.js", JsPrologue() +
        "var v = app.CreateProjectVMR('DICOM', '" + series.paths.front() + "', 8, 0, 16, 16, 2);\n"
        "out.WriteLine(v.NrOfSlices + ' ' + v.MatrixSizeX + ' ' + v.NrOfVolumes);\n"
        "var a = app.CreateProjectAMR('DICOM', '" + series.paths.front() + "', 8, 0, 16, 16, 2);\n"
        "out.WriteLine(a.NrOfSlices + ' ' + a.NrOfSkippedVolumes);\n"
        "var f = app.CreateProjectFMR('DICOM', '" + m_series.paths.front() + "', 4, 3, 'short-', 0, 16, 16, 2, '" +
        target + "');\n"
        "out.WriteLine(f.NrOfVolumes + ' ' + f.NrOfSkippedVolumes + ' ' + app.Documents.Count);\n"
        "out.Close();\n");
    // The volume's images are smaller than its slices: the creation says so.
    ASSERT_EQ(rec.Count(), 1u) << rec.LastText();
    EXPECT_EQ(rec.LastText().rfind("INFO: Original image dimensions do not equal 256.", 0), 0u) << rec.LastText();
    EXPECT_EQ(text, "8 256 0\n8 -1\n4 0 3\n");  // the volume is centred in 256 x 256 images
    ExpectProject(target, 0, false, "short-");
    // The anatomical projects live in memory until saved: beside their
    // sources only the slice positions were written.
    std::set<std::string> written = PcmListing(anat);
    for (const std::string& path : series.paths)
        written.erase(std::filesystem::path(path).filename().string());
    EXPECT_EQ(written, (std::set<std::string>{"sorted_file_list.txt", "untitled_VMR.pos"}));
}
