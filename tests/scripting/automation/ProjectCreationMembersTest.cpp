// Projects created by scripts from a DICOM series that DCMTK made: through
// CreateProjectFMR2 with and without the first-volume pseudo anatomy, driven
// by JScript, VBScript and an outside bus client alike; the refusal to replace
// a project already in the target folder; bad input that leaves nothing
// behind; and Remove, which deletes only its own project's files while files
// of the same names lie in the current folder. Projects from ANALYZE pairs
// and user formats take what the first file's header or description says
// (checked against voxel values computed by hand), and the mosaic members cut
// DCMTK-made mosaics into the tiles the test cuts out itself.
#include "ScriptingFixture.h"

#include "app/ComputingDlg.h"
#include "app/core/Settings.h"
#include "document/CreationFixtures.h"
#include "document/formats/FmrHeader.h"
#include "document/DicomFixtures.h"
#include "document/formats/STCFile.h"
#include "document/scanner/UserFileFormat.h"
#include "platform/MessageBox.h"
#include "scripting/automation/AutomationBus.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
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

std::string PcmAllMessages(const MessageRecorder& rec)
{
    std::string all;
    for (const auto& e : rec.Entries())
        all += "[" + e.text + "]\n";
    return all;
}

std::set<std::string> PcmListing(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        names.insert(e.path().filename().string());
    return names;
}

void PcmPut16(std::string& b, std::size_t at, int v, bool big)
{
    const auto u = static_cast<std::uint16_t>(v);
    b[at + (big ? 1 : 0)] = static_cast<char>(u & 0xFF);
    b[at + (big ? 0 : 1)] = static_cast<char>(u >> 8);
}

void PcmPut32(std::string& b, std::size_t at, std::uint32_t v, bool big)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(big ? 3 - i : i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

using VoxelValue = std::function<int(int x, int y, int z, int t)>;

// An ANALYZE 7.5 pair stem.hdr / stem.img written byte by byte: signed
// 16-bit voxels value(x, y, z, t), x fastest, voxel sizes 2.5 x 2.5 x 3.5.
void WriteAnalyzePair(const std::string& stem, int nx, int ny, int nz, int nt, bool big, const VoxelValue& value)
{
    std::string h(348, '\0');
    PcmPut32(h, 0, 348, big);
    PcmPut32(h, 32, 16384, big);
    h[38] = 'r';
    const int dims[8] = {nt > 1 ? 4 : 3, nx, ny, nz, nt, 1, 1, 1};
    for (int i = 0; i < 8; ++i)
        PcmPut16(h, 40 + 2 * static_cast<std::size_t>(i), dims[i], big);
    PcmPut16(h, 70, 4, big);  // signed short
    PcmPut16(h, 72, 16, big);
    const float sizes[8] = {0.0f, 2.5f, 2.5f, 3.5f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 8; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &sizes[i], 4);
        PcmPut32(h, 76 + 4 * static_cast<std::size_t>(i), bits, big);
    }
    WriteText(stem + ".hdr", h);
    std::string img(static_cast<std::size_t>(nx) * ny * nz * nt * 2, '\0');
    std::size_t at = 0;
    for (int t = 0; t < nt; ++t)
        for (int z = 0; z < nz; ++z)
            for (int y = 0; y < ny; ++y)
                for (int x = 0; x < nx; ++x, at += 2)
                    PcmPut16(img, at, value(x, y, z, t), big);
    WriteText(stem + ".img", img);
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

TEST_F(ProjectCreationMembers, BusClientsGetTheReasonOfARefusedCreation)
{
    // Why: a creation that was refused answered a bus client with the object path "/" and no word of why; the
    // client gets the refusal as an error with the reason the program gave, and no project or window is left.
    gytest::PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
    QDBusConnection connection = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("gytest-creation-refused"));
    ASSERT_TRUE(connection.isConnected());
    CAutomationBusServer server;
    QString error;
    ASSERT_TRUE(server.Start(connection, true, &error)) << error.toStdString();
    const std::string t = Target("t");
    struct Case {
        const char* what;
        const char* member;
        std::vector<std::string> args;
        const char* reason;  // part of the answer
    };
    const std::string first = "'" + m_series.paths.front() + "'", absent = "'" + m_src + "/absent.dcm'";
    const std::string target = "'" + t + "'";
    const Case cases[] = {
        {"all volumes skipped", "CreateProjectFMR2",
         {"'DICOM'", first, "4", "4", "0", "3", "'run-'", "0", "16", "16", "2", target},
         "No volumes to process specified!"},
        {"missing first file", "CreateProjectFMR2",
         {"'DICOM'", absent, "4", "0", "0", "3", "'run-'", "0", "16", "16", "2", target},
         "no project was created."},
        {"missing first file", "CreateProjectFMR",
         {"'DICOM'", absent, "4", "3", "'run-'", "0", "16", "16", "2", target},
         "no project was created."},
        {"missing first file", "CreateProjectVMR", {"'DICOM'", absent, "3", "0", "16", "16", "2"},
         "no project was created."},
        {"missing first file", "CreateProjectAMR", {"'DICOM'", absent, "3", "0", "16", "16", "2"},
         "no project was created."},
        {"an unknown file type", "CreateProjectVMR", {"'NOSUCHTYPE'", first, "3", "0", "16", "16", "2"},
         "CreateProjectVMR: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + ", " + c.what);
        MessageRecorder rec;
        QStringList args;
        for (const std::string& a : c.args)
            args << QString::fromStdString(a);
        const gytest::ClientResult r =
            bus.Call(QStringLiteral("/com/sulcanet/Gyrolux/Application"),
                     QStringLiteral("com.sulcanet.Gyrolux.IApplication.") + c.member, args);
        EXPECT_NE(r.code, 0) << c.what << ": " << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("com.sulcanet.Gyrolux.Error."))) << c.what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.member) + ": ")) << c.what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.reason))) << c.what << ": " << r.err.toStdString();
        EXPECT_TRUE(PcmListing(t).empty()) << c.what;
        EXPECT_TRUE(m_world.area->subWindowList().isEmpty()) << c.what;
    }
    server.Stop();
    QDBusConnection::disconnectFromBus(QStringLiteral("gytest-creation-refused"));
}

TEST_F(ProjectCreationMembers, RemoveAfterANewPathNameDeletesNothing)
{
    // Why: Remove after PathName was set deleted the file the document was read from, while the name it now
    // showed said another file (which may be any file at all). Which one is meant can not be told: Remove refuses
    // with the reason and closes and deletes nothing. After a SaveAs under the new name it removes that file.
    const std::string volume = m_world.Volume("head.vmr");
    const std::string other = m_world.folder + "other.vmr";
    WriteText(other, "another file");
    MessageRecorder rec;
    const std::string text = Run("rename.js", JsPrologue() +
        "var v = app.OpenDocument('" + volume + "');\n"
        "v.PathName = '" + other + "';\n"
        "try { v.Remove(); out.WriteLine('removed'); } catch (e) { out.WriteLine(e.description); }\n"
        "out.WriteLine(app.Documents.Count);\n"
        "v.PathName = '" + m_world.folder + "renamed.vmr';\n"
        "v.SaveAs('" + m_world.folder + "renamed.vmr');\n"
        "v.Remove();\n"
        "out.WriteLine(app.Documents.Count);\n"
        "out.Close();\n");
    const std::size_t firstLine = text.find('\n');
    ASSERT_NE(firstLine, std::string::npos) << text;
    EXPECT_EQ(text.rfind("Remove: the document's name was changed to", 0), 0u) << text;
    EXPECT_NE(text.find("Nothing was closed or deleted"), std::string::npos) << text;
    EXPECT_EQ(text.substr(firstLine + 1), "1\n0\n");
    EXPECT_TRUE(std::filesystem::exists(volume)) << "the file read was deleted";
    EXPECT_EQ(ReadText(other), "another file");
    EXPECT_FALSE(std::filesystem::exists(m_world.folder + "renamed.vmr")) << "the saved file was not removed";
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

TEST_F(ProjectCreationMembers, AVolumeInTheSourceFolderIsNotReplaced)
{
    // Why: a script's volume is made in the folder of its images and saved as
    // untitled.vmr beside its untitled_VMR.pos; a second creation there
    // replaced the first one's position file (and its save the first volume)
    // without a word.
    MessageRecorder rec;
    const std::string vmr = "app.CreateProjectVMR('DICOM', '" + m_series.paths.front() + "', " +
                            std::to_string(kPcmSlices) + ", 0, " + std::to_string(kPcmSize) + ", " +
                            std::to_string(kPcmSize) + ", 2)";
    EXPECT_EQ(Run("first.js", JsPrologue() + "out.WriteLine(" + vmr + " !== null);\nout.Close();\n"), "true\n");
    const std::size_t shown = rec.Count();  // the note that 16 x 16 images are centred in 256 x 256
    ASSERT_LE(shown, 1u) << rec.LastText();
    const std::string pos = m_src + "/untitled_VMR.pos";
    ASSERT_TRUE(std::filesystem::exists(pos));
    const std::string before = ReadText(pos);
    WriteText(pos, before + "\n");  // this project's own file, told apart
    EXPECT_EQ(Run("again.js", JsPrologue() + "out.WriteLine(" + vmr + " === null);\nout.Close();\n"), "true\n");
    ASSERT_EQ(rec.Count(), shown + 1);
    EXPECT_NE(rec.LastText().find("already holds the project file > untitled_VMR.pos <"), std::string::npos)
        << rec.LastText();
    EXPECT_EQ(ReadText(pos), before + "\n");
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

namespace {

// Slice file n (from 1) of prefix in folder, volume j: rows x columns values.
std::vector<std::uint16_t> PcmSliceImage(const std::string& folder, const std::string& prefix, int n, int j,
                                         int rows, int columns)
{
    std::vector<std::uint16_t> image(static_cast<std::size_t>(rows) * columns);
    EXPECT_EQ(ReadSTCImage(STCSliceFileName(folder, prefix, n), rows, columns, static_cast<std::uint64_t>(j),
                           image.data()),
              STCError::None)
        << folder << prefix << n;
    return image;
}

// A user format described in a data folder of the test's own.
class PcmUserFormats {
public:
    explicit PcmUserFormats(const std::string& folder) : m_folder(folder)
    {
        const char* old = std::getenv("XDG_DATA_HOME");
        m_hadXdg = old != nullptr;
        m_oldXdg = old ? old : "";
        m_oldProgramFolder = g_strProgramFolder;
        g_strProgramFolder.clear();
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        std::filesystem::create_directories(folder + "Gyrolux");
    }
    ~PcmUserFormats()
    {
        if (m_hadXdg)
            setenv("XDG_DATA_HOME", m_oldXdg.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        g_strProgramFolder = m_oldProgramFolder;
    }
    bool Add(const std::string& name, const UserFileFormat& f, std::string& error) const
    {
        return WriteUserFileFormat(m_folder + "Gyrolux/" + name + ".uff", f, error);
    }

private:
    std::string m_folder, m_oldXdg, m_oldProgramFolder;
    bool m_hadXdg = false;
};

}  // namespace

TEST_F(ProjectCreationMembers, AnalyzeRunsTakeSizesByteOrderAndLayoutFromTheHeader)
{
    // Why: the script states no byte order, no sizes (0) and a one-pair
    // layout it does not know; the header of the big-endian 4D pair says
    // otherwise, as the dialog's look at the file finds. Both orientations
    // and the first-volume pseudo anatomy of a 4D pair.
    const int nx = 16, ny = 16, nz = 3, nt = 4;
    const VoxelValue value = [](int x, int y, int z, int t) { return 100 + x + 16 * y + 300 * z + 1000 * t; };
    const std::string src = m_world.folder + "analyze4d/";
    std::filesystem::create_directories(src);
    WriteAnalyzePair(src + "run", nx, ny, nz, nt, true, value);
    struct Case {
        const char* what;
        int adjust;  // "Adjust axes to GY"
        std::string call;
        int skip;
        bool pseudo;
        const char* prefix;
    };
    const std::string a = Target("an-a"), b = Target("an-b");
    const Case cases[] = {
        {"CreateProjectFMR", 0, "app.CreateProjectFMR('ANALYZE', '" + src + "run.hdr', 4, 3, 'a-', 0, 0, 0, 2, '" + a + "')",
         0, false, "a-"},
        {"CreateProjectFMR2, axes adjusted", 1,
         "app.CreateProjectFMR2('ANALYZE', '" + src + "run.img', 4, 1, 1, 3, 'b-', 0, 0, 0, 2, '" + b + "')", 1, true,
         "b-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = c.adjust ? b : a;
        g_bAdjustAnalyzeAxesFromSPM = c.adjust;
        MessageRecorder rec;
        const std::string text = Run("analyze.js", JsPrologue() + "var d = " + c.call + ";\n"
                                     "out.WriteLine(d.NrOfVolumes + ' ' + d.NrOfSlices + ' ' + d.MatrixSizeX + ' ' + "
                                     "d.MatrixSizeY);\nout.Close();\n");
        EXPECT_EQ(rec.Count(), 0u) << PcmAllMessages(rec);
        EXPECT_EQ(text, std::to_string(nt - c.skip) + " 3 16 16\n");
        FmrHeader h;
        ASSERT_EQ(ReadFmrHeaderFile(target + "untitled.fmr", h).status, FmrReadStatus::Ok);
        EXPECT_EQ(h.nVolumes, nt - c.skip);
        EXPECT_FLOAT_EQ(h.fInplaneResolutionX, 2.5f);
        EXPECT_FLOAT_EQ(h.fInplaneResolutionY, 2.5f);
        EXPECT_FLOAT_EQ(h.fSliceThickness, 3.5f);
        EXPECT_EQ(h.bVoxelResolutionVerified, 1);
        for (int z = 0; z < nz; ++z)
            for (int j = 0; j < nt - c.skip; ++j) {
                const int n = c.adjust ? nz - z : z + 1;
                const std::vector<std::uint16_t> image = PcmSliceImage(target, c.prefix, n, j, ny, nx);
                for (int r = 0; r < ny; ++r)
                    for (int col = 0; col < nx; ++col) {
                        // Adjusted images are turned by half a circle.
                        const int x = c.adjust ? nx - 1 - col : col, y = c.adjust ? ny - 1 - r : r;
                        ASSERT_EQ(image[static_cast<std::size_t>(r) * nx + col], value(x, y, z, c.skip + j))
                            << "slice " << z << " volume " << j << " at " << col << "," << r;
                    }
            }
        EXPECT_EQ(PcmListing(target).count("untitled_firstvol_as_anat.amr"), c.pseudo ? 1u : 0u);
    }
}

TEST_F(ProjectCreationMembers, AnalyzeVolumeFromTheImageFileReadsItsHeader)
{
    // Why: VBScript names the .img of a little-endian pair and says "swap",
    // 0 slices and no sizes: the header beside it gives them.
    const int nx = 16, ny = 16, nz = 8;
    const VoxelValue value = [](int x, int y, int z, int) { return 50 + x + 17 * y + 400 * z; };
    const std::string src = m_world.folder + "analyze3d/";
    std::filesystem::create_directories(src);
    WriteAnalyzePair(src + "head", nx, ny, nz, 1, false, value);
    g_bAdjustAnalyzeAxesFromSPM = 0;
    MessageRecorder rec;
    const std::string text = Run("volume.vbs",
        "Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
        "Set out = fso.CreateTextFile(\"" + Out() + "\", True)\n"
        "Set app = CreateObject(\"Gyrolux.1\")\n"
        "Set v = app.CreateProjectVMR(\"ANALYZE\", \"" + src + "head.img\", 0, 1, 0, 0, 2)\n"
        "out.WriteLine v.NrOfSlices & \" \" & v.MatrixSizeX\n"
        "out.Close\n");
    ASSERT_EQ(rec.Count(), 1u) << PcmAllMessages(rec);
    EXPECT_EQ(rec.LastText().rfind("INFO: Original image dimensions do not equal 256.", 0), 0u) << rec.LastText();
    EXPECT_EQ(text, "8 256\n");
    CGyroluxDoc* doc = AutomationActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->m_nDimX, 256);
    ASSERT_EQ(doc->m_nDimY, 256);
    ASSERT_EQ(doc->m_nDimZ, nz);
    ASSERT_NE(doc->m_pV16Data, nullptr);
    // Each slice image lies in the middle of its 256 x 256 plane.
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const int ix = x - (128 - nx / 2), iy = y - (128 - ny / 2);
                const int want = ix >= 0 && ix < nx && iy >= 0 && iy < ny ? value(ix, iy, z, 0) : 0;
                ASSERT_EQ(doc->m_pV16Data[(static_cast<std::size_t>(z) * 256 + y) * 256 + x], want)
                    << x << "," << y << "," << z;
            }
}

TEST_F(ProjectCreationMembers, UserFormatRunsTakeTheDescriptionsSizesAndOrder)
{
    // Why: single-image raw files in slices x time order (the order is in the
    // description) with their sizes left at 0 by the script, and a
    // multi-image file of time x slices whose sizes only the description
    // holds; JScript and VBScript.
    PcmUserFormats formats(m_world.folder + "data/");
    std::string error;
    UserFileFormat sxt;
    sxt.nColumns = sxt.nRows = 128;  // single-image files: sizes from the file's length
    sxt.nHeaderSize = 64;
    sxt.nPixelFormat = 1;
    sxt.bSwapBytes = 1;
    sxt.nSingleFuncType = 1;
    ASSERT_TRUE(formats.Add("RawSxT", sxt, error)) << error;
    UserFileFormat multi;
    multi.nColumns = multi.nRows = 16;
    multi.nHeaderSize = 32;
    multi.nSubHeaderSize = 8;
    multi.nPixelFormat = 1;
    multi.bSwapBytes = 0;
    multi.bMultiImageFile = 1;
    multi.nSingleFuncType = 2;
    ASSERT_TRUE(formats.Add("RawMulti", multi, error)) << error;

    // Six 32 x 32 big-endian images, file i = slice x 3 + volume.
    const auto pixel = [](int i, int x, int y) { return 20 + 1000 * i + x + 32 * y; };
    const std::string sxtSrc = m_world.folder + "sxt/";
    std::filesystem::create_directories(sxtSrc);
    for (int i = 0; i < 6; ++i) {
        std::string b(64 + 32 * 32 * 2, '\0');
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                PcmPut16(b, 64 + 2 * static_cast<std::size_t>(y * 32 + x), pixel(i, x, y), true);
        char name[32];
        std::snprintf(name, sizeof name, "img-%04d.raw", i + 1);
        WriteText(sxtSrc + name, b);
    }
    // Six 16 x 16 little-endian images in one file, image k = volume x 3 + slice.
    const auto multiPixel = [](int k, int x, int y) { return 7 + 500 * k + x + 16 * y; };
    const std::string multiSrc = m_world.folder + "multi/";
    std::filesystem::create_directories(multiSrc);
    {
        std::string b(32 + 6 * (8 + 16 * 16 * 2), '\0');
        for (int k = 0; k < 6; ++k)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    PcmPut16(b, 32 + 8 * static_cast<std::size_t>(k + 1) + 2 * static_cast<std::size_t>(k * 256 + y * 16 + x),
                             multiPixel(k, x, y), false);
        WriteText(multiSrc + "run.dat", b);
    }
    const std::string a = Target("u-a"), b = Target("u-b");
    MessageRecorder rec;
    const std::string js = Run("user.js", JsPrologue() +
        "var d = app.CreateProjectFMR('RawSxT', '" + sxtSrc + "img-0001.raw', 3, 2, 'u-', 0, 0, 0, 2, '" + a + "');\n"
        "out.WriteLine(d.NrOfVolumes + ' ' + d.NrOfSlices + ' ' + d.MatrixSizeX);\nout.Close();\n");
    const std::string vbs = Run("user.vbs",
        "Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
        "Set out = fso.CreateTextFile(\"" + Out() + "\", True)\n"
        "Set app = CreateObject(\"Gyrolux.1\")\n"
        "Set d = app.CreateProjectFMR2(\"RawMulti\", \"" + multiSrc + "run.dat\", 2, 0, 0, 3, \"m-\", 0, 0, 0, 2, \"" +
        b + "\")\n"
        "out.WriteLine d.NrOfVolumes & \" \" & d.NrOfSlices & \" \" & d.MatrixSizeX\n"
        "out.Close\n");
    EXPECT_EQ(rec.Count(), 0u) << PcmAllMessages(rec);
    EXPECT_EQ(js, "3 2 32\n");
    EXPECT_EQ(vbs, "2 3 16\n");
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 3; ++j) {
            const std::vector<std::uint16_t> image = PcmSliceImage(a, "u-", k + 1, j, 32, 32);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    ASSERT_EQ(image[static_cast<std::size_t>(y) * 32 + x], pixel(k * 3 + j, x, y))
                        << "slice " << k << " volume " << j;
        }
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 2; ++j) {
            const std::vector<std::uint16_t> image = PcmSliceImage(b, "m-", k + 1, j, 16, 16);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    ASSERT_EQ(image[static_cast<std::size_t>(y) * 16 + x], multiPixel(j * 3 + k, x, y))
                        << "slice " << k << " volume " << j;
        }
}

namespace {

// Mosaic files "mos-NNNN.dcm" made by DCMTK of side x side random pixels
// (with a protocol of `slices` slice positions); the pixels of each.
bool PcmWriteMosaics(const std::string& folder, const dcmtest::TempDir& scratch, int files, int side, int slices,
                     std::vector<std::vector<std::uint16_t>>& mosaics, std::string& error)
{
    std::string protocol = "### ASCCONV BEGIN ###\n";
    for (int i = 0; i < slices; ++i)
        protocol += "sSliceArray.asSlice[" + std::to_string(i) + "].sPosition.dTra = " + std::to_string(-30.0 + 5.0 * i) +
                    "\n";
    protocol += "### ASCCONV END ###\n";
    if (protocol.size() % 2)
        protocol += '\n';
    dcmtest::WriteFile(scratch / "protocol.txt", protocol);
    std::mt19937 rng(static_cast<unsigned>(side + files));
    std::uniform_int_distribution<int> values(0, 3999);
    for (int f = 0; f < files; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "mos-%04d", f + 1);
        std::vector<std::uint16_t> pixels(static_cast<std::size_t>(side) * side);
        for (std::uint16_t& p : pixels)
            p = static_cast<std::uint16_t>(values(rng));
        const dcmtest::DumpFixture fixture{name, "+te", true, 16, side, side, "OW"};
        const std::string path = dcmtest::MakeDumpFixture(scratch, fixture, pixels, dcmtest::FixtureGeometry{}, error,
                                                          {"(0029,1020) OB =" + (scratch / "protocol.txt")});
        if (path.empty())
            return false;
        std::filesystem::copy_file(path, folder + name + ".dcm");
        mosaics.push_back(std::move(pixels));
    }
    return true;
}

// The tile of slice s (from 0) of volume block b in a mosaic of side columns
// holding across x across volumes of tile x tile slices.
std::vector<std::uint16_t> PcmTile(const std::vector<std::uint16_t>& mosaic, int side, int across, int tile, int b,
                                   int s)
{
    const int blockWidth = side / across, perRow = blockWidth / tile;
    const int y0 = (b / across) * perRow * tile + (s / perRow) * tile;
    const int x0 = (b % across) * blockWidth + (s % perRow) * tile;
    std::vector<std::uint16_t> t;
    for (int y = 0; y < tile; ++y)
        for (int x = 0; x < tile; ++x)
            t.push_back(mosaic[static_cast<std::size_t>(y0 + y) * side + x0 + x]);
    return t;
}

}  // namespace

TEST_F(ProjectCreationMembers, MosaicMembersCutTheTilesOfADicomMosaicSeries)
{
    // Why: CreateProjectMosaicFMR (one volume per image, JScript) and
    // CreateProjectMosaicFMR2 (2 x 2 volumes per image, a skipped volume and
    // the pseudo anatomy, VBScript) on mosaics DCMTK wrote: every slice of
    // every volume is its tile.
    struct Case {
        const char* what;
        const char* script;
        int files, side, across, slices, volumes, skip;
        bool pseudo;
        const char* prefix;
    };
    const int tile = 32;
    const Case cases[] = {
        {"CreateProjectMosaicFMR", "mosaic.js", 3, 128, 1, 10, 3, 0, false, "ma-"},
        {"CreateProjectMosaicFMR2", "mosaic.vbs", 2, 256, 2, 10, 8, 1, true, "mb-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string src = m_world.folder + c.prefix + "src/";
        std::filesystem::create_directories(src);
        dcmtest::TempDir scratch;
        std::vector<std::vector<std::uint16_t>> mosaics;
        std::string error;
        ASSERT_TRUE(PcmWriteMosaics(src, scratch, c.files, c.side, c.slices, mosaics, error)) << error;
        const std::string target = Target(std::string(c.prefix) + "out");
        const std::string first = src + "mos-0001.dcm";
        const std::string side = std::to_string(c.side), slices = std::to_string(c.slices);
        std::string script;
        if (std::string(c.script).ends_with(".js"))
            script = JsPrologue() + "var d = app.CreateProjectMosaicFMR('DICOM', '" + first + "', " +
                     std::to_string(c.volumes) + ", " + slices + ", '" + c.prefix + "', 0, " + side + ", " + side +
                     ", 2, '" + target + "', 32, 32);\n"
                     "out.WriteLine(d.NrOfVolumes + ' ' + d.NrOfSlices + ' ' + d.MatrixSizeX);\nout.Close();\n";
        else
            script = "Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                     "Set out = fso.CreateTextFile(\"" + Out() + "\", True)\n"
                     "Set app = CreateObject(\"Gyrolux.1\")\n"
                     "Set d = app.CreateProjectMosaicFMR2(\"DICOM\", \"" + first + "\", " + std::to_string(c.volumes) +
                     ", " + std::to_string(c.skip) + ", " + (c.pseudo ? "1" : "0") + ", " + slices + ", \"" +
                     c.prefix + "\", 0, " + side + ", " + side + ", 2, \"" + target + "\", " +
                     std::to_string(c.across) + ", 32, 32)\n"
                     "out.WriteLine d.NrOfVolumes & \" \" & d.NrOfSlices & \" \" & d.MatrixSizeX\n"
                     "out.Close\n";
        MessageRecorder rec;
        const std::string text = Run(c.script, script);
        EXPECT_EQ(rec.Count(), 0u) << PcmAllMessages(rec);
        const int volumes = c.volumes - c.skip;
        EXPECT_EQ(text, std::to_string(volumes) + " " + slices + " 32\n");
        FmrHeader h;
        ASSERT_EQ(ReadFmrHeaderFile(target + "untitled.fmr", h).status, FmrReadStatus::Ok);
        EXPECT_EQ(h.nVolumes, volumes);
        EXPECT_EQ(h.nSlices, c.slices);
        const int perImage = c.across * c.across;
        for (int s = 0; s < c.slices; ++s)
            for (int j = 0; j < volumes; ++j) {
                const int v = c.skip + j;
                ASSERT_EQ(PcmSliceImage(target, c.prefix, s + 1, j, tile, tile),
                          PcmTile(mosaics[static_cast<std::size_t>(v / perImage)], c.side, c.across, tile,
                                  v % perImage, s))
                    << "slice " << s << " volume " << j;
            }
        const std::set<std::string> names = PcmListing(target);
        EXPECT_EQ(names.count("untitled_firstvol_as_anat.amr"), c.pseudo ? 1u : 0u);
        EXPECT_EQ(h.strLoadAMRFile, c.pseudo ? "untitled_firstvol_as_anat.amr" : "");
    }
}

TEST_F(ProjectCreationMembers, BadAnalyzeAndUserFormatSourcesLeaveNoProject)
{
    // Why: what the first file's header or description says is outside
    // input: a truncated header, sizes beyond the image file, sizes no
    // project can hold and a raw file shorter than its header each give a
    // message, no document and nothing in the target folder.
    PcmUserFormats formats(m_world.folder + "data/");
    std::string error;
    UserFileFormat raw;
    raw.nHeaderSize = 64;
    raw.nPixelFormat = 1;
    ASSERT_TRUE(formats.Add("RawShort", raw, error)) << error;
    const VoxelValue value = [](int x, int y, int z, int t) { return x + y + z + t; };
    struct Case {
        const char* what;
        const char* folder;
        std::function<void(const std::string&)> write;  // into the folder
        std::string type, file;
        const char* message;  // the start of the last message
    };
    const std::vector<Case> cases = {
        {"truncated header", "bad-a",
         [&](const std::string& f) {
             WriteAnalyzePair(f + "run", 16, 16, 3, 4, false, value);
             WriteText(f + "run.hdr", ReadText(f + "run.hdr").substr(0, 100));
         },
         "ANALYZE", "run.hdr", ""},
        {"sizes beyond the image file", "bad-b",
         [&](const std::string& f) {
             WriteAnalyzePair(f + "big", 64, 64, 3, 4, false, value);
             WriteAnalyzePair(f + "small", 16, 16, 3, 4, false, value);
             std::filesystem::rename(f + "small.img", f + "big.img");
             std::filesystem::remove(f + "small.hdr");
         },
         "ANALYZE", "big.hdr", ""},
        {"sizes no project holds", "bad-c",
         [&](const std::string& f) { WriteAnalyzePair(f + "huge", 30000, 1, 3, 4, false, value); }, "ANALYZE",
         "huge.hdr", "ERROR: The value 30000 of \"X resolution\""},
        {"raw file shorter than its header", "bad-d", [&](const std::string& f) { WriteText(f + "img-0001.raw", "x"); },
         "RawShort", "img-0001.raw", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string src = m_world.folder + c.folder + "/";
        std::filesystem::create_directories(src);
        c.write(src);
        const std::string target = Target(std::string(c.folder) + "-out");
        MessageRecorder rec;
        const std::string text = Run("bad.js", JsPrologue() + "var d = app.CreateProjectFMR('" + c.type + "', '" + src +
                                                   c.file + "', 4, 3, 'x-', 0, 0, 0, 2, '" + target + "');\n"
                                                   "out.WriteLine((d === null) + ' ' + app.Documents.Count);\n"
                                                   "out.Close();\n");
        EXPECT_EQ(text, "true 0\n");
        ASSERT_GE(rec.Count(), 1u);
        EXPECT_EQ(rec.LastText().rfind(c.message, 0), 0u) << PcmAllMessages(rec);
        EXPECT_TRUE(PcmListing(target).empty());
        EXPECT_TRUE(m_world.area->subWindowList().isEmpty());
    }
}
