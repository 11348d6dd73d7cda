// Files that name files, run as a user runs them: a script in a study's
// folder opens documents and definition files by relative and absolute names
// while the studies have been moved or copied. Each case is a study on disk,
// the script, and what must hold afterwards: every reference finds the file
// it was written for, in its own study, whatever document was opened last.
#include "ScriptingFixture.h"

#include "document/formats/FmrHeader.h"
#include "document/formats/STCFile.h"
#include "platform/StatusText.h"
#include "preprocessing/PreprocessingRegistration.h"
#include "preprocessing/protocols/PrtFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace scripttest;

namespace {

namespace fs = std::filesystem;

// A functional project of 2 slices, 3 volumes and 4 x 4 pixels in folder,
// whose header names the protocol by the name given (a full path, as the
// program wrote it in the folder it was made in).
void RefWriteProject(const std::string& folder, const std::string& protocol)
{
    fs::create_directories(folder);
    std::vector<std::uint16_t> values(16 * 3, 700);
    std::vector<const std::uint16_t*> images = {values.data(), values.data() + 16, values.data() + 32};
    for (int s = 1; s <= 2; ++s)
        ASSERT_EQ(WriteSTCFile(STCSliceFileName(folder + "/", "run-", s), 4, 4, 3, images.data()), STCError::None);
    FmrHeader h;
    h.nVolumes = 3;
    h.nSlices = 2;
    h.strPrefix = "run-";
    h.fTR = 2000.0f;
    h.fInterSliceTime = 300.0f;
    h.nDimX = h.nDimY = 4;
    h.nProtocolVersion = 2;
    h.strProtocolFile = protocol;
    WriteText(folder + "/run.fmr", FormatFmrHeader(h));
}

// A protocol of one condition of that name.
void RefWriteProtocol(const std::string& path, const std::string& condition)
{
    fs::create_directories(fs::path(path).parent_path());
    GyStimulationProtocol p;
    p.AddProtocolInterval(p.AddProtocolCondition(condition), 1, 2);
    std::string error;
    ASSERT_TRUE(gy::WritePrtFile(path, p, error)) << error;
}

// A study list naming its files by full paths, as written where it was made.
void RefWriteMdm(const std::string& path, const std::vector<std::string>& studies)
{
    std::string text = "FileVersion:         1\nzTransformation:     1\nSeparatePredictors:  0\n\nNrOfStudies:         " +
                       std::to_string(studies.size()) + "\n";
    for (const std::string& s : studies)
        text += "\"" + s + ".vtc\" \"" + s + ".rtc\"\n";
    WriteText(path, text);
}

// A stand-in run and design (only found, never read, by the cases).
void RefWriteRun(const std::string& stem, const std::string& content)
{
    fs::create_directories(fs::path(stem).parent_path());
    WriteText(stem + ".vtc", content);
    WriteText(stem + ".rtc", content);
}

// A volume of n^3 voxels at path, its folders made.
void RefVolume(const std::string& path, int n = 8)
{
    fs::create_directories(fs::path(path).parent_path());
    WriteVolume(path, n);
}

std::string RefProtocolLine(const std::string& fmr)
{
    const std::string text = ReadText(fmr);
    const std::size_t at = text.find("ProtocolFile:");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

CGyroluxDoc* RefDocument(AutomationWorld& world, const std::string& path)
{
    for (CDocument* d : world.manager->GetDocuments())
        if (fs::path(d->GetPathName()) == fs::path(path))
            return AsGyroluxDoc(d);
    return nullptr;
}

// What the user saw: the status line's texts, one a line (also of what the
// check does), the text of the last error or warning box of the script and
// what the script wrote.
struct RefSeen {
    std::string status;
    std::string box;
    std::string out;
};

// The script of a case: `app`, `out` (out.txt), `number(f)` (the number of
// the error f raises, or 'none') and `F` (the folder, ending in '/').
std::string RefScript(const std::string& folder, const std::string& lines)
{
    return "var fso = new ActiveXObject('Scripting.FileSystemObject');\n"
           "var out = fso.CreateTextFile('" + folder + "out.txt', true);\n"
           "var app = new ActiveXObject('Gyrolux.1');\n"
           "function number(f) { try { f(); return 'none'; } catch (e) { return e.number; } }\n"
           "var F = '" + folder + "';\n" + lines + "out.Close();\n";
}

struct RefCase {
    const char* what;
    // Makes the studies below the folder (ending in '/').
    std::function<void(const std::string& folder)> setUp;
    // The script's lines (JScript, `app`, `fso` and `F`, the folder).
    std::string script;
    std::size_t boxes;
    std::function<void(AutomationWorld& world, const std::string& folder, const RefSeen& seen)> check;
};

std::vector<RefCase> RefCases()
{
    return {
        {"a moved group folder keeps every subject's own run",
         [](const std::string& f) {
             RefWriteRun(f + "group/sub01/run1", "one");
             RefWriteRun(f + "group/sub02/run1", "two");
             RefWriteMdm(f + "group/group.mdm", {f + "group/sub01/run1", f + "group/sub02/run1"});
             RefVolume(f + "group/sub02/anat.vmr");
             fs::create_directories(f + "new disk");
             fs::rename(f + "group", f + "new disk/group");
         },
         "var d = app.OpenDocument(F + 'new disk/group/sub02/anat.vmr');\n"
         "d.LoadMultiStudyGLMDefinitionFile(F + 'new disk/group/group.mdm');\n",
         0,
         [](AutomationWorld& w, const std::string& f, const RefSeen& seen) {
             CGyroluxDoc* d = RefDocument(w, f + "new disk/group/sub02/anat.vmr");
             ASSERT_NE(d, nullptr);
             EXPECT_EQ(d->m_MultiStudyDef.studyFiles,
                       (std::vector<std::string>{f + "new disk/group/sub01/run1.vtc", f + "new disk/group/sub02/run1.vtc"}));
             EXPECT_EQ(d->m_MultiStudyDef.designFiles[0], f + "new disk/group/sub01/run1.rtc");
             EXPECT_NE(seen.status.find("new disk/group/sub02/run1.vtc"), std::string::npos) << seen.status;
         }},
        {"a copied study reads its own files, and says so",
         [](const std::string& f) {
             RefWriteProtocol(f + "orig/blocks.prt", "Original");
             RefWriteProject(f + "orig", f + "orig/blocks.prt");
             RefWriteRun(f + "orig/sub01/run1", "original");
             RefWriteMdm(f + "orig/group.mdm", {f + "orig/sub01/run1"});
             fs::copy(f + "orig", f + "copy", fs::copy_options::recursive);
             RefWriteProtocol(f + "copy/blocks.prt", "Copy");
             WriteText(f + "copy/sub01/run1.vtc", "replaced");
         },
         "var d = app.OpenDocument(F + 'copy/run.fmr');\n"
         "d.LoadMultiStudyGLMDefinitionFile(F + 'copy/group.mdm');\n",
         0,
         [](AutomationWorld& w, const std::string& f, const RefSeen& seen) {
             CGyroluxDoc* d = RefDocument(w, f + "copy/run.fmr");
             ASSERT_NE(d, nullptr);
             ASSERT_EQ(d->m_aConditions.size(), 1u);
             EXPECT_EQ(d->m_aConditions[0].strName, "Copy");
             EXPECT_EQ(d->m_MultiStudyDef.studyFiles, std::vector<std::string>{f + "copy/sub01/run1.vtc"});
             // The status line names the file used instead of the original's.
             EXPECT_NE(seen.status.find(f + "copy/sub01/run1.vtc"), std::string::npos) << seen.status;
             EXPECT_NE(seen.status.find(f + "orig/sub01/run1.vtc"), std::string::npos) << seen.status;
         }},
        {"a document opened by a relative name is saved where it was opened",
         [](const std::string& f) {
             RefVolume(f + "anatomy.vmr", 8);
             RefVolume(f + "subB/anatomy.vmr", 8);
         },
         "var a = app.OpenDocument('anatomy.vmr');\n"
         "var b = app.OpenDocument(F + 'subB/anatomy.vmr');\n"
         "a.SetVoxelIntensity(1, 1, 1, 201);\n"
         "a.Save();\n",
         0,
         [](AutomationWorld&, const std::string& f, const RefSeen&) {
             const std::string other = ReadText(f + "subB/anatomy.vmr");
             RefVolume(f + "expected.vmr", 8);
             EXPECT_TRUE(other == ReadText(f + "expected.vmr")) << "the other subject's volume was replaced";
             EXPECT_TRUE(ReadText(f + "anatomy.vmr") != other) << "the edited volume was not saved";
         }},
        {"a relative name with a folder opens that file, not one below it",
         [](const std::string& f) {
             RefVolume(f + "sub01/run1.vmr", 8);
             RefVolume(f + "sub01/sub01/run1.vmr", 6);
         },
         "var d = app.OpenDocument('sub01/run1.vmr');\n"
         "out.WriteLine(d.PathName);\n",
         0,
         [](AutomationWorld& w, const std::string& f, const RefSeen&) {
             CGyroluxDoc* d = RefDocument(w, f + "sub01/run1.vmr");
             ASSERT_NE(d, nullptr);
             EXPECT_EQ(d->m_nDimX, 8);
         }},
        {"a script's text file stays in the script's folder",
         [](const std::string& f) {
             RefVolume(f + "sub01/x.vmr");
             WriteText(f + "sub01/results.txt", "hand-written\n");
         },
         "var r = fso.CreateTextFile('results.txt', true);\n"
         "var d = app.OpenDocument(F + 'sub01/x.vmr');\n"
         "r.WriteLine(app.GetCurrentFolder());\n"
         "r.Close();\n"
         "d.Close();\n",
         0,
         [](AutomationWorld&, const std::string& f, const RefSeen&) {
             EXPECT_EQ(ReadText(f + "results.txt"), f + "\n");
             EXPECT_EQ(ReadText(f + "sub01/results.txt"), "hand-written\n");
         }},
        {"a moved run keeps its protocol, and a save keeps the link",
         [](const std::string& f) {
             RefWriteProtocol(f + "old disk/run/blocks.prt", "Blocks");
             RefWriteProject(f + "old disk/run", f + "old disk/run/blocks.prt");
             fs::rename(f + "old disk", f + "new disk");
         },
         "var d = app.OpenDocument(F + 'new disk/run/run.fmr');\n"
         "d.Save();\n",
         0,
         [](AutomationWorld& w, const std::string& f, const RefSeen&) {
             CGyroluxDoc* d = RefDocument(w, f + "new disk/run/run.fmr");
             ASSERT_NE(d, nullptr);
             ASSERT_EQ(d->m_aConditions.size(), 1u);
             EXPECT_EQ(d->m_aConditions[0].strName, "Blocks");
             // The link keeps the name it had (it still finds the file beside).
             EXPECT_EQ(RefProtocolLine(f + "new disk/run/run.fmr"),
                       "ProtocolFile:             " + f + "old disk/run/blocks.prt");
         }},
        {"a protocol that is not found is not erased by a save",
         [](const std::string& f) { RefWriteProject(f + "run", f + "gone/blocks.prt"); },
         "var d = app.OpenDocument(F + 'run/run.fmr');\n"
         "d.Save();\n",
         1,
         [](AutomationWorld&, const std::string& f, const RefSeen&) {
             EXPECT_EQ(RefProtocolLine(f + "run/run.fmr"), "ProtocolFile:             " + f + "gone/blocks.prt");
         }},
        {"a refused protocol save leaves the link as it was",
         [](const std::string& f) {
             RefWriteProtocol(f + "run/blocks.prt", "Blocks");
             RefWriteProject(f + "run", "blocks.prt");
         },
         "var d = app.OpenDocument(F + 'run/run.fmr');\n"
         "out.WriteLine(number(function () { d.SaveStimulationProtocol(F + 'no such folder/x.prt'); }) != 'none');\n"
         "d.Save();\n",
         1,
         [](AutomationWorld&, const std::string& f, const RefSeen&) {
             EXPECT_EQ(RefProtocolLine(f + "run/run.fmr"), "ProtocolFile:             blocks.prt");
         }},
        {"a protocol saved by a relative name lands beside the script and is linked from the project",
         [](const std::string& f) { RefWriteProject(f + "run", "<none>"); },
         "var d = app.OpenDocument(F + 'run/run.fmr');\n"
         "d.AddCondition('Task');\n"
         "d.SaveStimulationProtocol('saved.prt');\n"
         "d.Save();\n",
         0,
         [](AutomationWorld&, const std::string& f, const RefSeen&) {
             EXPECT_TRUE(fs::exists(f + "saved.prt"));
             EXPECT_FALSE(fs::exists(f + "run/saved.prt"));
             EXPECT_EQ(RefProtocolLine(f + "run/run.fmr"), "ProtocolFile:             " + f + "saved.prt");
         }},
    };
}

class References : public testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override
    {
        RegisterPreprocessing();
        m_before = fs::current_path();
    }
    void TearDown() override { fs::current_path(m_before); }
    fs::path m_before;
};

}  // namespace

TEST_P(References, EachReferenceFindsTheFileItWasWrittenFor)
{
    const std::vector<RefCase> cases = RefCases();
    ASSERT_LT(GetParam(), cases.size());
    const RefCase& c = cases[GetParam()];
    SCOPED_TRACE(c.what);
    AutomationWorld world;
    c.setUp(world.folder);
    ASSERT_FALSE(HasFatalFailure());
    // As the Scripts dialog and the start-up script do: the script's folder
    // is the current one when it starts.
    fs::current_path(world.folder);
    RefSeen seen;
    const StatusTextHandler previous =
        SetStatusTextHandler([&seen](const std::string& text) { seen.status += text + "\n"; });
    {
        const MessageWitness witness;
        seen.out = RunScriptText(world, "refs.js", RefScript(world.folder, c.script), c.boxes);
        seen.box = witness.LastProblem();
    }
    c.check(world, world.folder, seen);
    SetStatusTextHandler(previous);
}

INSTANTIATE_TEST_SUITE_P(Cases, References, testing::Range<std::size_t>(0, RefCases().size()));
