// Files that name files, run as a user runs them: a script in a study's
// folder opens documents and definition files by relative and absolute names
// while the studies have been moved or copied. Each case is a study on disk,
// the script, and what must hold afterwards: every reference finds the file
// it was written for, in its own study, whatever document was opened last.
#include "ScriptingFixture.h"

#include "app/core/Settings.h"
#include "document/formats/FmrHeader.h"
#include "document/formats/STCFile.h"
#include "document/formats/VoiFile.h"
#include "document/formats/VtcFile.h"
#include "platform/QtProfile.h"
#include "platform/StatusText.h"
#include "platform/UnansweredDialogs.h"
#include "preprocessing/PreprocessingRegistration.h"
#include "preprocessing/protocols/PrtFile.h"
#include "preprocessing/protocols/StimulationProtocolDlg.h"
#include "statistics/roi/ROIAnalysisDlg.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"
#include "view2d/timecourses/RegionTimeCourseWindows.h"

#include <QListWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace scripttest;

namespace {

namespace fs = std::filesystem;

// A functional project of 2 slices, 3 volumes and 4 x 4 pixels in folder
// (name.fmr, its slices name-1.stc ...), whose header names the protocol by
// the name given (a full path, as the program wrote it in the folder it was
// made in).
void RefWriteProject(const std::string& folder, const std::string& protocol, const std::string& name = "run")
{
    // Folders that already exist are no error here, so several projects can be written into one
    // folder, as the recipe case does with run1, run2 and run3.
    fs::create_directories(folder);
    // One image is 4 x 4 = 16 pixels, so 3 volumes take 48 values in one buffer. The pointers
    // below start at values 0, 16 and 32 of it, which is why the buffer must stay alive and
    // unresized until the slices are written.
    std::vector<std::uint16_t> values(16 * 3, 700);
    std::vector<const std::uint16_t*> images = {values.data(), values.data() + 16, values.data() + 32};
    // Slices count from 1, and the dash belongs to the stem passed in. The header's prefix below
    // carries the same dash; if the two differed, the project would not find its slices.
    for (int s = 1; s <= 2; ++s)
        ASSERT_EQ(WriteSTCFile(STCSliceFileName(folder + "/", name + "-", s), 4, 4, 3, images.data()), STCError::None);
    // The counts and sizes repeat those of the slice files just written (3 volumes, 2 slices, 4 x
    // 4) and have to be changed together with them.
    FmrHeader h;
    h.nVolumes = 3;
    h.nSlices = 2;
    h.strPrefix = name + "-";
    h.fTR = 2000.0f;
    h.fInterSliceTime = 300.0f;
    h.nDimX = h.nDimY = 4;
    h.nProtocolVersion = 2;
    h.strProtocolFile = protocol;
    WriteText(folder + "/" + name + ".fmr", FormatFmrHeader(h));
}

// A protocol of conditions of those names.
void RefWriteProtocol(const std::string& path, const std::vector<std::string>& conditions)
{
    // The folder of the protocol is made on demand, so a case may write its protocol before or
    // after the project beside it.
    fs::create_directories(fs::path(path).parent_path());
    GyStimulationProtocol p;
    // Each condition gets one interval, 1 to 2, so protocols differ only in how many conditions
    // they have and what these are called. The cases tell by that number or name which of several
    // files was read.
    for (const std::string& condition : conditions)
        p.AddProtocolInterval(p.AddProtocolCondition(condition), 1, 2);
    std::string error;
    ASSERT_TRUE(gy::WritePrtFile(path, p, error)) << error;
}

// A VTC of 10 volumes over the voxels 3..9 (resolution 3) of a 16^3 volume,
// every value that given.
void RefWriteVtc(const std::string& path, std::uint16_t value)
{
    fs::create_directories(fs::path(path).parent_path());
    // The end is exclusive: (9 - 3) / 3 = 2 voxels along each axis, so a volume holds 2 x 2 x 2 =
    // 8 values and 10 volumes hold 80, the length of the data below. A change to the range, the
    // resolution or the volumes must change that product too.
    gy::VtcHeader h;
    h.volumes = 10;
    h.resolution = 3;
    h.xStart = h.yStart = h.zStart = 3;
    h.xEnd = h.yEnd = h.zEnd = 9;
    std::vector<std::uint16_t> data(2 * 2 * 2 * 10, value);
    std::string message;
    ASSERT_TRUE(gy::WriteVtc(path, h, data.data(), nullptr, message)) << message;
}

// A VOI file of one VOI, "roi1", in volume coordinates, listing those VTCs.
void RefWriteVoi(const std::string& path, const std::vector<std::string>& vtcs)
{
    fs::create_directories(fs::path(path).parent_path());
    // The numbers are three voxels, (4,4,4), (5,5,5) and (6,6,6). They lie inside the range 3..9
    // that RefWriteVtc covers, so the time course has data to read.
    gy::VoiFileData voi;
    voi.talairach = false;
    voi.coordsWord = "SYS";
    voi.vois = {{"roi1", {4, 4, 4, 5, 5, 5, 6, 6, 6}}};
    // The VTC names are stored as given, bare or full; how they are resolved from the .voi file's
    // place is what the cases of group 3 test.
    voi.vtcs = vtcs;
    std::string message;
    ASSERT_TRUE(gy::WriteVoiText(path, gy::FormatVoiText(voi, gy::VoiLayout::Created), message)) << message;
}

// Region-Of-Interest analysis on the document, with the VOI file: roi1 and
// the first VTC chosen, "Show time course"; the windows it opened are closed.
void RefShowVoiTimeCourse(CGyroluxDoc& doc, const std::string& voi)
{
    // The dialog is driven directly, without being shown: the VOI file is set first, then
    // OnInitDialog is called by hand, and the lists are looked at only after that.
    CROIAnalysisDlg dlg(doc);
    dlg.SetVOIFile(voi);
    dlg.OnInitDialog();
    // Both lists must have an entry before item(0) is used, since QListWidget returns null for a
    // row that does not exist. A fatal failure here leaves only this function; the calling check
    // goes on.
    ASSERT_GE(dlg.VOIList()->count(), 1);
    ASSERT_GE(dlg.VTCList()->count(), 1);
    dlg.VOIList()->item(0)->setSelected(true);
    // The row is made current and also selected, because in Qt these are two separate states and
    // whether one brings the other depends on the list's selection mode.
    dlg.VTCList()->setCurrentRow(0);
    dlg.VTCList()->item(0)->setSelected(true);
    dlg.OnShowTimeCourse();
    for (CROITimeCourseDlg* w : TimeCourseWindowsOf(doc))
        delete w;
}

// A named pipe at path. Should an open for reading wait on it (the fault
// this guards against), a writer comes after a while and ends the wait, so
// that the case fails instead of hanging; nothing waits when the program
// looks at the pipe without opening it.
void RefNamedPipe(const std::string& path)
{
    // The folder has to exist first, as mkfifo makes only the last part of the path.
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    // The thread is detached and outlives this call, so it holds its own copy of the path. It
    // sleeps 20 s, then tries up to 600 times, 100 ms apart, for about another minute, and stops
    // early once the pipe is gone from the disk.
    std::thread([path] {
        std::this_thread::sleep_for(std::chrono::seconds(20));
        for (int i = 0; i < 600 && ::access(path.c_str(), F_OK) == 0; ++i) {
            // With O_NONBLOCK, opening a pipe for writing fails at once when nobody is reading, so
            // this thread cannot hang itself. When a reader is waiting, the open succeeds and
            // releases it, and the close that follows gives it end of file.
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }).detach();
}

// A study list naming its files by full paths, as written where it was made.
void RefWriteMdm(const std::string& path, const std::vector<std::string>& studies)
{
    // The studies are stems: "run1" becomes the line "run1.vtc" "run1.rtc", both in quotes. They
    // are written as given, so a case may also pass relative stems such as "../sub02/run1". The
    // count in the header is taken from the list and matches the lines below.
    std::string text = "FileVersion:         1\nzTransformation:     1\nSeparatePredictors:  0\n\nNrOfStudies:         " +
                       std::to_string(studies.size()) + "\n";
    for (const std::string& s : studies)
        text += "\"" + s + ".vtc\" \"" + s + ".rtc\"\n";
    WriteText(path, text);
}

// A stand-in run and design (only found, never read, by the cases).
void RefWriteRun(const std::string& stem, const std::string& content)
{
    // The same content goes into the .vtc and the .rtc. Cases give different subjects different
    // contents ("one", "two") where the files must not look like copies of each other.
    fs::create_directories(fs::path(stem).parent_path());
    WriteText(stem + ".vtc", content);
    WriteText(stem + ".rtc", content);
}

// A volume of n^3 voxels at path, its folders made.
void RefVolume(const std::string& path, int n = 8)
{
    // The default of 8 is enough for a document that is only opened. Cases that link a VTC pass
    // 16, since RefWriteVtc covers voxels up to 9, which an 8^3 volume does not have.
    fs::create_directories(fs::path(path).parent_path());
    WriteVolume(path, n);
}

// The header's protocol line as it stands in the file, from "ProtocolFile:" up to the line break
// and with its padding blanks, so that a check notices any change a save makes to it. Empty when
// the header has no such line.
std::string RefProtocolLine(const std::string& fmr)
{
    const std::string text = ReadText(fmr);
    // If the line is the last one and has no line break, the second find returns npos and the
    // length becomes huge; substr then simply stops at the end of the text.
    const std::size_t at = text.find("ProtocolFile:");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

// The open document with that path, or null when there is none, which the checks assert before
// using it. Paths are compared as text split into parts, without asking the file system, so a path
// through a link does not match the path of its target.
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
    // The handler set by the test appends to this for as long as the case runs. A check sees the
    // same object, so texts caused by its own calls are here as well; the case of the VTC that
    // moved with its .voi depends on that.
    std::string status;
    // Taken once, when the script has ended. Where a case gets a question and then a refusal, the
    // checks expect the refusal here; the question is in asked.
    std::string box;
    // Each WriteLine adds one line, so a script that writes one result leaves for example
    // "true\n". The text is read after the script has closed the file.
    std::string out;
    std::string asked;  // the questions, each followed by "\n---\n"
};

// The script of a case: `app`, `out` (out.txt), `number(f)` (the number of
// the error f raises, or 'none') and `F` (the folder, ending in '/').
std::string RefScript(const std::string& folder, const std::string& lines)
{
    // The folder is put between single quotes of the script, so it may hold no quote or backslash.
    // The lines must end with a line break or semicolon, because out.Close() follows directly;
    // they may also be empty. An error raised outside number() ends the script before that Close.
    return "var fso = new ActiveXObject('Scripting.FileSystemObject');\n"
           "var out = fso.CreateTextFile('" + folder + "out.txt', true);\n"
           "var app = new ActiveXObject('Gyrolux.1');\n"
           "function number(f) { try { f(); return 'none'; } catch (e) { return e.number; } }\n"
           "var F = '" + folder + "';\n" + lines + "out.Close();\n";
}

// The cases fill this by position, so the order of the members matters. The two with defaults come
// last and most cases leave them out; a case that sets nobody has to write the answer, 0, before
// it.
struct RefCase {
    // Shown with every failure of the case. A leading number is that of the group the case belongs
    // to.
    const char* what;
    // Makes the studies below the folder (ending in '/').
    std::function<void(const std::string& folder)> setUp;
    // The script's lines (JScript, `app`, `fso` and `F`, the folder).
    std::string script;
    // The exact number of boxes while the script runs, questions included: a question answered No
    // and the refusal after it make 2. Boxes during setUp or check are not in this count.
    std::size_t boxes;
    // Runs after the script has ended, with the documents it left open still open, so it can
    // inspect them or go on working with them.
    std::function<void(AutomationWorld& world, const std::string& folder, const RefSeen& seen)> check;
    // The answer of someone at the screen to the question offering a file
    // for a name (0: the default button); with nobody, no box is answered
    // and dialogs are refused (an unattended run).
    int answer = 0;
    // Lets the test refuse dialogs for the time of the script. Such a case expects a single box,
    // the refusal, and no question.
    bool nobody = false;
};


// The folders a refusal's message says were looked in (the lines after
// "< in:").
std::vector<std::string> RefLookedIn(const std::string& message)
{
    // A message without the marker gives an empty list, as does one whose marker is followed by no
    // indented line.
    std::vector<std::string> folders;
    const std::size_t at = message.find(" < in:\n");
    if (at == std::string::npos)
        return folders;
    // The marker " < in:" and its line break are 7 characters, so this is the start of the first
    // folder's line.
    std::size_t line = at + 7;
    // The list ends at the first line not indented by two blanks. For " < in:\n
    // /data/group/sub02\nStored name" the result is the one entry "/data/group/sub02".
    while (line < message.size() && message.compare(line, 2, "  ") == 0) {
        // The last line may have no line break; end is then the length of the message and line
        // becomes one more than that. The size test in the loop has to come before compare, which
        // throws for a start beyond the end.
        const std::size_t end = std::min(message.find('\n', line), message.size());
        folders.push_back(message.substr(line + 2, end - line - 2));
        line = end + 1;
    }
    return folders;
}

// A definition in sub01's folder names sub01's own run and, by the name
// given, sub02's; sub02's folder was renamed (the subject excluded): loading
// the definition is refused, naming the stored name as stored, and sub01's
// run is never read for sub02's.
RefCase RefOtherSubjectsRunCase(const char* what, const std::function<std::string(const std::string&)>& sub02Stem)
{
    // The stem is a function because the folder is known only once the case runs. Both lambdas
    // copy it, as they are called long after this function has returned.
    return {what,
            [sub02Stem](const std::string& f) {
                RefWriteRun(f + "group/sub01/run1", "one");
                RefWriteRun(f + "group/sub02/run1", "two");
                // The first study is named relative to the definition and can be found; only the
                // second, sub02's, is the one in question.
                RefWriteMdm(f + "group/sub01/pair.mdm", {"run1", sub02Stem(f)});
                RefVolume(f + "group/sub01/anat.vmr");
                // The name of sub02's run now leads nowhere, while sub01 still has a run with the
                // same file name right beside the definition. That is the file a search by name
                // alone would wrongly pick.
                fs::rename(f + "group/sub02", f + "group/sub02 excluded");
            },
            "var d = app.OpenDocument(F + 'group/sub01/anat.vmr');\n"
            "out.WriteLine(number(function () { d.LoadMultiStudyGLMDefinitionFile(F + 'group/sub01/pair.mdm'); }) "
            "!= 'none');\n",
            1,
            [sub02Stem](AutomationWorld& w, const std::string& f, const RefSeen& seen) {
                EXPECT_EQ(seen.out, "true\n");
                CGyroluxDoc* d = RefDocument(w, f + "group/sub01/anat.vmr");
                ASSERT_NE(d, nullptr);
                // A refused definition leaves no studies at all, not even sub01's own run, which
                // could have been found.
                EXPECT_TRUE(d->m_MultiStudyDef.studyFiles.empty());
                // The stored name is the stem as the case gave it with ".vtc" added, so a relative
                // name must be shown as relative and not as the path it was resolved to.
                EXPECT_NE(seen.box.find("Stored name: " + sub02Stem(f) + ".vtc\n"), std::string::npos) << seen.box;
                // The messages put file names between "> " and " <". Searching with the closing "
                // <" hits only the complete file name, not a longer one that begins the same way.
                EXPECT_EQ(seen.status.find(f + "group/sub01/run1.vtc <"), std::string::npos) << seen.status;
            }};
}

// Opens the run beside the script and writes its number of conditions.
const char* const kRefOpenRun =
    "var d = app.OpenDocument(F + 'run/run.fmr');\n"
    "out.WriteLine(d.NrOfStimulationProtocolConditions);\n";

// A run copied from another lab's E:\Daten\Pilot\ into "pilot copy", its
// protocol beside it in lower case; the line that names it.
void RefRunFromAnotherMachine(const std::string& f)
{
    // Two conditions, so the scripts write 2 when this file was taken and 0 when it was not.
    RefWriteProtocol(f + "pilot copy/limbic_right.prt", {"Left", "Right"});
    // The stored path cannot be followed here, and its last part, LIMBIC_RIGHT.PRT, agrees with
    // the file on disk only if upper and lower case are ignored.
    RefWriteProject(f + "pilot copy", "E:\\Daten\\Pilot\\LIMBIC_RIGHT.PRT");
}
// The blanks are part of the comparison: when the protocol was not taken, a save must give back
// this line unchanged to the character.
const char* const kRefLineFromAnotherMachine = "ProtocolFile:             E:\\Daten\\Pilot\\LIMBIC_RIGHT.PRT";

// Opens the run copied from another machine and writes its number of conditions.
const char* const kRefOpenRunFromAnotherMachine =
    "var d = app.OpenDocument(F + 'pilot copy/run.fmr');\n"
    "out.WriteLine(d.NrOfStimulationProtocolConditions);\n"
    "d.Save();\n";

// The user's guide's shell recipe that relinks a folder of runs, written to
// script as printed there and run on folder; its exit status.
int RunRelinkRecipe(const std::string& script, const std::string& folder)
{
    // The recipe is taken from the guide's page in the source tree, so what is tested is what
    // users are told to type. The page must keep the opening tag below exactly, with its line
    // break; the text up to the closing tag is then the script.
    const std::string html = ReadText(std::string(GY_SOURCE_DIR) + "/help/GYUsersGuide/Creating_Projects.htm");
    const std::string open = "<pre id=\"relink-recipe\">\n";
    const std::size_t at = html.find(open);
    // This is an EXPECT with an explicit return because the ASSERT macros work only in functions
    // returning void. The -1 makes the caller's comparison with 0 fail, which ends the case.
    EXPECT_NE(at, std::string::npos) << "the guide prints no recipe to relink a folder of runs";
    if (at == std::string::npos)
        return -1;
    std::string text = html.substr(at + open.size(), html.find("</pre>", at) - at - open.size());
    // The ampersand comes last so that nothing is decoded twice: "&amp;lt;" has to become "&lt;"
    // and not "<". The search goes on behind each letter put in, so a new "&" is not looked at
    // again.
    for (const auto& [entity, letter] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
        for (std::size_t p = text.find(entity); p != std::string::npos; p = text.find(entity, p + 1))
            text.replace(p, entity.size(), letter);
    WriteText(script, text);
    // The single quotes keep paths with blanks together for the shell; a path with a single quote
    // in it would break the command. Normal output is dropped, while error messages still reach
    // the test's output.
    return std::system(("sh '" + script + "' '" + folder + "' >/dev/null").c_str());
}

// Builds the whole list anew on every call: once for the number of cases and once in each test.
// Making the list therefore touches no files; the disk work is inside the setUp functions. A test
// is known by its position here, so a case inserted in the middle renumbers those after it.
std::vector<RefCase> RefCases()
{
    return {
        {"a moved group folder keeps every subject's own run",
         [](const std::string& f) {
             // Both subjects have a run called run1 with different content. A search by file name
             // from sub02, where the opened volume lies, could give sub02's run for both studies.
             RefWriteRun(f + "group/sub01/run1", "one");
             RefWriteRun(f + "group/sub02/run1", "two");
             RefWriteMdm(f + "group/group.mdm", {f + "group/sub01/run1", f + "group/sub02/run1"});
             RefVolume(f + "group/sub02/anat.vmr");
             // The new parent folder is made first, since a rename does not create it. After the
             // rename the full paths in group.mdm point to nothing, but the part from "group" on
             // is still right.
             fs::create_directories(f + "new disk");
             fs::rename(f + "group", f + "new disk/group");
         },
         "var d = app.OpenDocument(F + 'new disk/group/sub02/anat.vmr');\n"
         "d.LoadMultiStudyGLMDefinitionFile(F + 'new disk/group/group.mdm');\n",
         0,
         [](AutomationWorld& w, const std::string& f, const RefSeen& seen) {
             CGyroluxDoc* d = RefDocument(w, f + "new disk/group/sub02/anat.vmr");
             ASSERT_NE(d, nullptr);
             // The studies must be found in the new place and stay in the definition's order, one
             // for each subject.
             EXPECT_EQ(d->m_MultiStudyDef.studyFiles,
                       (std::vector<std::string>{f + "new disk/group/sub01/run1.vtc", f + "new disk/group/sub02/run1.vtc"}));
             EXPECT_EQ(d->m_MultiStudyDef.designFiles[0], f + "new disk/group/sub01/run1.rtc");
             EXPECT_NE(seen.status.find("new disk/group/sub02/run1.vtc"), std::string::npos) << seen.status;
         }},
        // A copy cannot be told by content from two subjects written alike:
        // the copy's own files, changed since, are named and not taken.
        {"a copied study whose own files changed reads the files it names, and names its own",
         [](const std::string& f) {
             // The condition's name, "Original" or "Copy", tells in the check which of the two
             // protocols was read, as both have just one condition.
             RefWriteProtocol(f + "orig/blocks.prt", {"Original"});
             RefWriteProject(f + "orig", f + "orig/blocks.prt");
             RefWriteRun(f + "orig/sub01/run1", "original");
             RefWriteMdm(f + "orig/group.mdm", {f + "orig/sub01/run1"});
             // After the copy, the project and the definition in copy still name files in orig by
             // full path, and those files still exist. The two writes below then change the copy's
             // protocol and its .vtc; its .rtc stays the same.
             fs::copy(f + "orig", f + "copy", fs::copy_options::recursive);
             RefWriteProtocol(f + "copy/blocks.prt", {"Copy"});
             WriteText(f + "copy/sub01/run1.vtc", "replaced");
         },
         "var d = app.OpenDocument(F + 'copy/run.fmr');\n"
         "d.LoadMultiStudyGLMDefinitionFile(F + 'copy/group.mdm');\n",
         0,
         [](AutomationWorld& w, const std::string& f, const RefSeen& seen) {
             CGyroluxDoc* d = RefDocument(w, f + "copy/run.fmr");
             ASSERT_NE(d, nullptr);
             // The size is asserted first because the next line reads element 0.
             ASSERT_EQ(d->m_aConditions.size(), 1u);
             EXPECT_EQ(d->m_aConditions[0].strName, "Original");
             EXPECT_EQ(d->m_MultiStudyDef.studyFiles, std::vector<std::string>{f + "orig/sub01/run1.vtc"});
             // The status line has to name four files: the two in orig that were read and the two
             // in copy that were passed over.
             for (const char* file : {"orig/sub01/run1.vtc", "copy/sub01/run1.vtc", "orig/blocks.prt", "copy/blocks.prt"})
                 EXPECT_NE(seen.status.find(f + file), std::string::npos) << file << "\n" << seen.status;
             EXPECT_EQ(seen.status.find("copied from"), std::string::npos) << seen.status;
         }},
        {"a copied study whose own files are unchanged reads its own files, and says so",
         [](const std::string& f) {
             RefWriteProtocol(f + "orig/blocks.prt", {"Blocks"});
             RefWriteProject(f + "orig", f + "orig/blocks.prt");
             RefWriteRun(f + "orig/sub01/run1", "original");
             RefWriteMdm(f + "orig/group.mdm", {f + "orig/sub01/run1"});
             // Nothing is changed after the copy here, unlike in the case above, so each file in
             // copy has the same content as the one in orig that is named.
             fs::copy(f + "orig", f + "copy", fs::copy_options::recursive);
         },
         "var d = app.OpenDocument(F + 'copy/run.fmr');\n"
         "d.LoadMultiStudyGLMDefinitionFile(F + 'copy/group.mdm');\n",
         0,
         [](AutomationWorld& w, const std::string& f, const RefSeen& seen) {
             CGyroluxDoc* d = RefDocument(w, f + "copy/run.fmr");
             ASSERT_NE(d, nullptr);
             // The number of conditions shows only that a protocol was read, since both files are
             // alike. Which folder is used shows in the study's path below.
             EXPECT_EQ(d->m_aConditions.size(), 1u);
             EXPECT_EQ(d->m_MultiStudyDef.studyFiles, std::vector<std::string>{f + "copy/sub01/run1.vtc"});
             EXPECT_NE(seen.status.find(f + "copy/sub01/run1.vtc"), std::string::npos) << seen.status;
         }},
        {"a document opened by a relative name is saved where it was opened",
         [](const std::string& f) {
             // The two volumes have the same name, and the second is opened by full path after the
             // first. If the first were saved by its relative name from a folder that the second
             // opening had made current, it would land in subB.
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
             // A fresh volume made the same way gives the bytes that an untouched one must have.
             RefVolume(f + "expected.vmr", 8);
             // The contents are compared inside EXPECT_TRUE so that a failure prints the message
             // and not two binary files.
             EXPECT_TRUE(other == ReadText(f + "expected.vmr")) << "the other subject's volume was replaced";
             EXPECT_TRUE(ReadText(f + "anatomy.vmr") != other) << "the edited volume was not saved";
         }},
        {"a relative name with a folder opens that file, not one below it",
         [](const std::string& f) {
             // The sizes tell the files apart: 8 for the one named, 6 for the one that the same
             // relative name would reach from inside sub01. The check on m_nDimX looks for the 8.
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
             // This file has the name the script uses. It would be overwritten if the open file
             // were moved along, or its name resolved again, once a document in sub01 is opened.
             WriteText(f + "sub01/results.txt", "hand-written\n");
         },
         "var r = fso.CreateTextFile('results.txt', true);\n"
         "var d = app.OpenDocument(F + 'sub01/x.vmr');\n"
         "r.WriteLine(app.GetCurrentFolder());\n"
         "r.Close();\n"
         "d.Close();\n",
         0,
         [](AutomationWorld&, const std::string& f, const RefSeen&) {
             // The script asks for the current folder after opening the document, so this shows
             // two things: the text went to the file in the script's folder, and that folder was
             // still the current one.
             EXPECT_EQ(ReadText(f + "results.txt"), f + "\n");
             EXPECT_EQ(ReadText(f + "sub01/results.txt"), "hand-written\n");
         }},
        {"a moved run keeps its protocol, and a save keeps the link",
         [](const std::string& f) {
             RefWriteProtocol(f + "old disk/run/blocks.prt", {"Blocks"});
             RefWriteProject(f + "old disk/run", f + "old disk/run/blocks.prt");
             // Project and protocol move together, so the stored full path is wrong in its first
             // part while the protocol still lies beside the project.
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
             // The document has no protocol when it is saved, yet the name must stay, so that the
             // link works again once the file is back.
             EXPECT_EQ(RefProtocolLine(f + "run/run.fmr"), "ProtocolFile:             " + f + "gone/blocks.prt");
         }},
        {"a refused protocol save leaves the link as it was",
         [](const std::string& f) {
             RefWriteProtocol(f + "run/blocks.prt", {"Blocks"});
             RefWriteProject(f + "run", "blocks.prt");
         },
         "var d = app.OpenDocument(F + 'run/run.fmr');\n"
         "out.WriteLine(number(function () { d.SaveStimulationProtocol(F + 'no such folder/x.prt'); }) != 'none');\n"
         "d.Save();\n",
         1,
         [](AutomationWorld&, const std::string& f, const RefSeen&) {
             // The failed save must not leave its own target, x.prt, as the link; the bare name
             // stored before has to come back unchanged.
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
             // The relative name counts from the script's folder, not from the project's, although
             // the protocol belongs to a document in run.
             EXPECT_TRUE(fs::exists(f + "saved.prt"));
             EXPECT_FALSE(fs::exists(f + "run/saved.prt"));
             // The link is the full path here: a bare "saved.prt" in the header would mean a file
             // in run, and there is none.
             EXPECT_EQ(RefProtocolLine(f + "run/run.fmr"), "ProtocolFile:             " + f + "saved.prt");
         }},

        // 1. A run that is gone is never replaced by the referring subject's
        //    run of the same name.
        RefOtherSubjectsRunCase("1: a full name of another subject's run",
                                [](const std::string& f) { return f + "group/sub02/run1"; }),
        RefOtherSubjectsRunCase("1: a hand-written name of another subject's run",
                                [](const std::string&) { return std::string("../sub02/run1"); }),
        {"1: a study moved and renamed does not take a run beside its definition for its studies",
         [](const std::string& f) {
             // The definition names runs in sub01 and sub02 that were not written. The only run1
             // there is lies beside the definition, outside either subject's folder.
             RefWriteRun(f + "study/run1", "beside");
             RefWriteMdm(f + "study/group.mdm", {f + "study/sub01/run1", f + "study/sub02/run1"});
             RefVolume(f + "study/anat.vmr");
             fs::create_directories(f + "elsewhere");
             // The top folder gets a new name as well as a new place, so even its name no longer
             // matches the stored paths.
             fs::rename(f + "study", f + "elsewhere/study 2");
         },
         "var d = app.OpenDocument(F + 'elsewhere/study 2/anat.vmr');\n"
         "out.WriteLine(number(function () { d.LoadMultiStudyGLMDefinitionFile(F + 'elsewhere/study 2/group.mdm'); })"
         " != 'none');\n",
         2,  // the run beside is offered (No, the default), and the refusal
         [](AutomationWorld& w, const std::string& f, const RefSeen& seen) {
             EXPECT_EQ(seen.out, "true\n");
             CGyroluxDoc* d = RefDocument(w, f + "elsewhere/study 2/anat.vmr");
             ASSERT_NE(d, nullptr);
             EXPECT_TRUE(d->m_MultiStudyDef.studyFiles.empty());
         }},
        {"1: two studies of one definition never read one file that it names once",
         [](const std::string& f) {
             RefWriteRun(f + "group/sub01/run1", "one");
             // Both names end in sub01/run1, and the definition lies in a sub01 with one run1.
             // Each name alone could be matched to that file, but then one run would count as two
             // studies.
             RefWriteMdm(f + "group/sub01/pair.mdm", {"/old/sub01/run1", "/older/sub01/run1"});
             RefVolume(f + "group/sub01/anat.vmr");
         },
         "var d = app.OpenDocument(F + 'group/sub01/anat.vmr');\n"
         "out.WriteLine(number(function () { d.LoadMultiStudyGLMDefinitionFile(F + 'group/sub01/pair.mdm'); }) "
         "!= 'none');\n",
         1,
         [](AutomationWorld& w, const std::string& f, const RefSeen& seen) {
             EXPECT_EQ(seen.out, "true\n");
             CGyroluxDoc* d = RefDocument(w, f + "group/sub01/anat.vmr");
             ASSERT_NE(d, nullptr);
             EXPECT_TRUE(d->m_MultiStudyDef.studyFiles.empty());
             // The refusal has to name the second study.
             EXPECT_NE(seen.box.find("/older/sub01/run1.vtc"), std::string::npos) << seen.box;
         }},
        {"1, 7: a run does not read its own protocol for another subject's, and the refusal lists the folders",
         [](const std::string& f) {
             // Three conditions make the difference visible: the script would write 3 if sub01's
             // own protocol were read for sub02's, and writes 0 when none is.
             RefWriteProtocol(f + "group/sub01/blocks.prt", {"A", "B", "C"});
             RefWriteProject(f + "group/sub01", "C:\\data\\group\\sub02\\blocks.prt");
         },
         "var d = app.OpenDocument(F + 'group/sub01/run.fmr');\n"
         "out.WriteLine(d.NrOfStimulationProtocolConditions);\n",
         2,  // the question offering sub01's file (No, the default), and the refusal
         [](AutomationWorld&, const std::string&, const RefSeen& seen) {
             EXPECT_EQ(seen.out, "0\n");
             EXPECT_NE(seen.box.find("Stored name: C:\\data\\group\\sub02\\blocks.prt\n"), std::string::npos)
                 << seen.box;
             // The drive is dropped and the backslashes are turned, so C:\data\group\sub02 was
             // looked for as /data/group/sub02. It must be the only entry.
             EXPECT_EQ(RefLookedIn(seen.box), std::vector<std::string>{"/data/group/sub02"}) << seen.box;
         }},
        // 2. A name given now is read as given.
        {"2: a protocol linked by a script or loaded in the protocol window is the file named",
         [](const std::string& f) {
             // Three conditions in sub01 and two in sub02 tell the two files of the same name
             // apart. Each project starts out linked to its own.
             RefWriteProtocol(f + "group/sub01/blocks.prt", {"A", "B", "C"});
             RefWriteProtocol(f + "group/sub02/blocks.prt", {"X", "Y"});
             RefWriteProject(f + "group/sub01", "blocks.prt");
             RefWriteProject(f + "group/sub02", "blocks.prt");
         },
         "var d = app.OpenDocument(F + 'group/sub01/run.fmr');\n"
         "d.LinkStimulationProtocol(F + 'group/sub02/blocks.prt');\n"
         "out.WriteLine(d.NrOfStimulationProtocolConditions);\n"
         "d.Save();\n"
         "d.Close();\n"
         "d = app.OpenDocument(F + 'group/sub01/run.fmr');\n"
         "out.WriteLine(d.NrOfStimulationProtocolConditions);\n",
         0,
         [](AutomationWorld& w, const std::string& f, const RefSeen& seen) {
             // The first 2 comes from the link made by the script, the second from the saved
             // project after it was closed and opened again, when the name is read from the file.
             EXPECT_EQ(seen.out, "2\n2\n");
             EXPECT_EQ(RefProtocolLine(f + "group/sub01/run.fmr"),
                       "ProtocolFile:             " + f + "group/sub02/blocks.prt");
             EXPECT_EQ(seen.status.find("copied from"), std::string::npos) << seen.status;
             // The protocol window's Load: the file chosen.
             CGyroluxDoc* d = RefDocument(w, f + "group/sub01/run.fmr");
             ASSERT_NE(d, nullptr);
             // Loaded once from the document's own folder and once from the other one, so that
             // neither a file beside the document nor the protocol loaded before can stand for the
             // one chosen.
             ASSERT_TRUE(LoadProtocolPrt(*d, f + "group/sub01/blocks.prt"));
             EXPECT_EQ(d->m_aConditions.size(), 3u);
             ASSERT_TRUE(LoadProtocolPrt(*d, f + "group/sub02/blocks.prt"));
             EXPECT_EQ(d->m_aConditions.size(), 2u);
             EXPECT_EQ(d->m_strProtocolFile, f + "group/sub02/blocks.prt");
         }},
        // 3. The VTCs a .voi names are found from the .voi file.
        {"3: the ROI analysis reads the VTC beside the .voi, not the one of the current folder",
         [](const std::string& f) {
             // Both subjects have a run1.vtc and the .voi stores only the bare name. From the
             // document's folder or from the current one, set to sub02 in the check, that name
             // would lead to sub02's file.
             RefWriteVtc(f + "G/sub01/run1.vtc", 101);
             RefWriteVtc(f + "G/sub02/run1.vtc", 202);
             RefWriteVoi(f + "G/sub01/rois.voi", {"run1.vtc"});
             RefVolume(f + "G/sub02/anatomy.vmr", 16);
         },
         "var d = app.OpenDocument(F + 'G/sub02/anatomy.vmr');\n",
         0,
         [](AutomationWorld& w, const std::string& f, const RefSeen&) {
             CGyroluxDoc* d = RefDocument(w, f + "G/sub02/anatomy.vmr");
             ASSERT_NE(d, nullptr);
             // As when the program was started on sub02's volume.
             fs::current_path(f + "G/sub02");
             // The recorder of the script run no longer exists when a check runs, so boxes that
             // the check's own calls may raise need a recorder here.
             MessageRecorder boxes;
             RefShowVoiTimeCourse(*d, f + "G/sub01/rois.voi");
             EXPECT_EQ(boxes.Count(), 0u) << boxes.LastText();
             EXPECT_EQ(d->m_strVTCFile, f + "G/sub01/run1.vtc");
         }},
        {"3: the ROI analysis reads the VTC that moved with its .voi",
         [](const std::string& f) {
             // The .voi stores the full path in "old", which the rename below makes invalid; the
             // VTC still lies beside the .voi in "new".
             RefWriteVtc(f + "old/G/sub01/run1.vtc", 101);
             RefWriteVoi(f + "old/G/sub01/rois.voi", {f + "old/G/sub01/run1.vtc"});
             RefVolume(f + "old/G/sub02/anatomy.vmr", 16);
             fs::rename(f + "old", f + "new");
         },
         "var d = app.OpenDocument(F + 'new/G/sub02/anatomy.vmr');\n",
         0,
         [](AutomationWorld& w, const std::string& f, const RefSeen& seen) {
             CGyroluxDoc* d = RefDocument(w, f + "new/G/sub02/anatomy.vmr");
             ASSERT_NE(d, nullptr);
             MessageRecorder boxes;
             RefShowVoiTimeCourse(*d, f + "new/G/sub01/rois.voi");
             EXPECT_EQ(boxes.Count(), 0u) << boxes.LastText();
             EXPECT_EQ(d->m_strVTCFile, f + "new/G/sub01/run1.vtc");
             // This text comes from the call a few lines above: the handler is still set while the
             // check runs.
             EXPECT_NE(seen.status.find(f + "new/G/sub01/run1.vtc"), std::string::npos) << seen.status;
         }},
        // 4. Every file read from outside the referring file's folder is named.
        {"4: a second definition in a copied group names the original's runs it reads",
         [](const std::string& f) {
             RefWriteRun(f + "orig/sub01/run1", "o1");
             RefWriteRun(f + "orig/sub02/run1", "o2");
             RefWriteMdm(f + "orig/group.mdm", {f + "orig/sub01/run1", f + "orig/sub02/run1"});
             RefVolume(f + "orig/anat.vmr");
             fs::copy(f + "orig", f + "copy", fs::copy_options::recursive);
             // This definition exists only in copy and has no counterpart in orig. It names orig's
             // runs in reverse order, so the check also shows that the order written is the order
             // loaded.
             RefWriteMdm(f + "copy/group v2.mdm", {f + "orig/sub02/run1", f + "orig/sub01/run1"});
         },
         "var d = app.OpenDocument(F + 'copy/anat.vmr');\n"
         "d.LoadMultiStudyGLMDefinitionFile(F + 'copy/group v2.mdm');\n",
         0,
         [](AutomationWorld& w, const std::string& f, const RefSeen& seen) {
             CGyroluxDoc* d = RefDocument(w, f + "copy/anat.vmr");
             ASSERT_NE(d, nullptr);
             EXPECT_EQ(d->m_MultiStudyDef.studyFiles,
                       (std::vector<std::string>{f + "orig/sub02/run1.vtc", f + "orig/sub01/run1.vtc"}));
             for (const char* run : {"orig/sub01/run1.vtc", "orig/sub02/run1.vtc"})
                 EXPECT_NE(seen.status.find(f + run), std::string::npos) << run << "\n" << seen.status;
         }},
        {"4: a copied definition whose copy of a run was deleted names the original's run it reads",
         [](const std::string& f) {
             RefWriteRun(f + "orig/sub01/run1", "o1");
             RefWriteRun(f + "orig/sub02/run1", "o2");
             RefWriteMdm(f + "orig/group.mdm", {f + "orig/sub01/run1", f + "orig/sub02/run1"});
             RefVolume(f + "orig/anat.vmr");
             fs::copy(f + "orig", f + "copy", fs::copy_options::recursive);
             // Only the .vtc of sub02 is deleted. Its .rtc and all of sub01 are still in copy, so
             // the definition has to fall back for this one run.
             fs::remove(f + "copy/sub02/run1.vtc");
         },
         "var d = app.OpenDocument(F + 'copy/anat.vmr');\n"
         "d.LoadMultiStudyGLMDefinitionFile(F + 'copy/group.mdm');\n",
         0,
         [](AutomationWorld& w, const std::string& f, const RefSeen& seen) {
             CGyroluxDoc* d = RefDocument(w, f + "copy/anat.vmr");
             ASSERT_NE(d, nullptr);
             // The studies come from two folders: sub01's from the copy and sub02's from the
             // original. The status line must name the latter, since it lies outside the copy.
             EXPECT_EQ(d->m_MultiStudyDef.studyFiles,
                       (std::vector<std::string>{f + "copy/sub01/run1.vtc", f + "orig/sub02/run1.vtc"}));
             EXPECT_NE(seen.status.find(f + "orig/sub02/run1.vtc"), std::string::npos) << seen.status;
         }},
        // 5. Only regular files are references; nothing waits on a named pipe.
        {"5: a project whose protocol is a named pipe opens without waiting and says why",
         [](const std::string& f) {
             // The project names the pipe by its bare name, so resolving the link leads straight
             // to it.
             RefNamedPipe(f + "run/blocks.prt");
             RefWriteProject(f + "run", "blocks.prt");
         },
         kRefOpenRun, 1,
         [](AutomationWorld&, const std::string&, const RefSeen& seen) {
             // The project itself opens, with no conditions; only the protocol is refused.
             EXPECT_EQ(seen.out, "0\n");
             EXPECT_NE(seen.box.find("is a named pipe (FIFO), not a regular file"), std::string::npos) << seen.box;
         }},
        {"5: a definition whose run is a named pipe is refused without waiting",
         [](const std::string& f) {
             // Just the .vtc is a pipe, and the .rtc is an ordinary file, so the refusal can only
             // be about the run.
             RefNamedPipe(f + "group/run1.vtc");
             WriteText(f + "group/run1.rtc", "design");
             RefWriteMdm(f + "group/group.mdm", {"run1"});
             RefVolume(f + "group/anat.vmr");
         },
         "var d = app.OpenDocument(F + 'group/anat.vmr');\n"
         "out.WriteLine(number(function () { d.LoadMultiStudyGLMDefinitionFile(F + 'group/group.mdm'); }) "
         "!= 'none');\n",
         1,
         [](AutomationWorld&, const std::string&, const RefSeen& seen) {
             EXPECT_EQ(seen.out, "true\n");
             EXPECT_NE(seen.box.find("is a named pipe (FIFO), not a regular file"), std::string::npos) << seen.box;
         }},
        {"5: a named pipe given to OpenDocument is refused without waiting",
         [](const std::string& f) { RefNamedPipe(f + "run/pipe.vmr"); },
         "out.WriteLine(number(function () { app.OpenDocument(F + 'run/pipe.vmr'); }) != 'none');\n", 1,
         [](AutomationWorld&, const std::string&, const RefSeen& seen) {
             EXPECT_EQ(seen.out, "true\n");
             EXPECT_NE(seen.box.find("is a named pipe (FIFO), not a regular file"), std::string::npos) << seen.box;
         }},
        // 6. A ".." goes where the file system takes it.
        {"6: a run in a linked folder reads one protocol by either path and is one document",
         [](const std::string& f) {
             // The project in real/sub01 names "../blocks.prt". Followed by the file system that
             // is real/blocks.prt with 4 conditions, by either path. If "link/.." were shortened
             // as text, it would become the blocks.prt in the top folder, with 3.
             RefWriteProtocol(f + "real/blocks.prt", {"A", "B", "C", "D"});
             RefWriteProtocol(f + "blocks.prt", {"A", "B", "C"});
             RefWriteProject(f + "real/sub01", "../blocks.prt");
             fs::create_directory_symlink(f + "real/sub01", f + "link");
         },
         "var a = app.OpenDocument(F + 'link/run.fmr');\n"
         "out.WriteLine(a.NrOfStimulationProtocolConditions);\n"
         "var b = app.OpenDocument(F + 'real/sub01/run.fmr');\n"
         "out.WriteLine(b.NrOfStimulationProtocolConditions);\n"
         "out.WriteLine(app.Documents.Count);\n",
         0,
         [](AutomationWorld&, const std::string&, const RefSeen& seen) { EXPECT_EQ(seen.out, "4\n4\n1\n"); }},
        // 7. The smaller ones.
        {"7: a start-up script setting refused with a warning is not overwritten at exit",
         [](const std::string& f) { WriteText(f + "settings.ini", "[Settings]\nStartUpScript=/data/a, b.js\n"); },
         "", 0,
         [](AutomationWorld&, const std::string& f, const RefSeen&) {
             // Counts over loading and saving together: the check below expects one box in all.
             MessageRecorder boxes;
             {
                 // The block ends the store before the file is read again below.
                 CQtProfileStore store(f + "settings.ini");
                 CFrameSettingMembers frame;
                 LoadSettingsFrom(store, frame);
                 // The refused value is replaced by "none" in memory. The save that follows must
                 // not write that over the line the user has in the file.
                 EXPECT_EQ(g_strStartUpScript, kNoneSetting);
                 frame.m_bSaveExitDirectory = 0;
                 SaveSettingsTo(store, frame);
             }
             // The settings are global, so they are set back here and the cases that follow do not
             // start with values loaded from this file.
             ResetSettingsToDefaults();
             EXPECT_EQ(boxes.Count(), 1u);
             EXPECT_NE(ReadText(f + "settings.ini").find("StartUpScript=/data/a, b.js"), std::string::npos)
                 << ReadText(f + "settings.ini");
         }},
        {"7: of several protocols differing only in case none is taken, and the refusal names them",
         [](const std::string& f) {
             // The two names differ only in case and the project asks for a third spelling, so
             // neither is an exact match. This needs a file system that tells upper from lower
             // case.
             RefWriteProtocol(f + "run/blocks.prt", {"lower"});
             RefWriteProtocol(f + "run/BLOCKS.prt", {"upper", "case"});
             RefWriteProject(f + "run", "Blocks.prt");
         },
         kRefOpenRun, 1,
         [](AutomationWorld&, const std::string&, const RefSeen& seen) {
             EXPECT_EQ(seen.out, "0\n");
             // Searching with the marks around the names makes sure that each spelling is listed
             // as a file name of its own and not just found inside a path.
             for (const char* name : {"> blocks.prt <", "> BLOCKS.prt <"})
                 EXPECT_NE(seen.box.find(name), std::string::npos) << seen.box;
         }},
        {"7: LoadGLM fails when the VTC of its study could not be linked",
         [](const std::string& f) {
             // The 10 volumes fit the script, whose loop gives the second predictor, Drift, a
             // value for each time from 0 to 9.
             RefWriteVtc(f + "glm/run1.vtc", 500);
             RefVolume(f + "glm/anat.vmr", 16);
         },
         "var d = app.OpenDocument(F + 'glm/anat.vmr');\n"
         "d.LinkVTC(F + 'glm/run1.vtc', 1);\n"
         "d.ClearStimulationProtocol();\n"
         "d.AddCondition('Rest'); d.AddCondition('Task');\n"
         "d.AddInterval('Task', 3, 5); d.AddInterval('Task', 8, 9);\n"
         "d.ClearDesignMatrix();\n"
         "d.AddPredictor('Task');\n"
         "d.SetPredictorValuesFromCondition('Task', 'Task', 1.0);\n"
         "d.AddPredictor('Drift');\n"
         "for (var t = 0; t < 10; ++t) d.SetPredictorValues('Drift', t, t, t / 10);\n"
         "d.ComputeSingleStudyGLM();\n"
         "d.SaveGLM(F + 'glm/task.glm');\n",
         0,
         [](AutomationWorld& w, const std::string& f, const RefSeen&) {
             // The VTC is renamed only after the script has saved the GLM, so the GLM names a file
             // that is gone. The renamed one stays in the folder under a name that must not be
             // taken for it.
             fs::rename(f + "glm/run1.vtc", f + "glm/run1 taken away.vtc");
             const MessageWitness witness;
             // A second script in the same world loads the GLM; "true" means that LoadGLM raised
             // an error instead of going on without its data.
             EXPECT_EQ(RunScriptText(w, "load.js",
                                     RefScript(f, "var d = app.OpenDocument(F + 'glm/anat.vmr');\n"
                                                  "out.WriteLine(number(function () { d.LoadGLM(F + "
                                                  "'glm/task.glm'); }) != 'none');\n"),
                                     1),
                       "true\n");
             // The refusal names the VTC as the GLM stores it (beside it: by its name).
             EXPECT_NE(witness.LastProblem().find("Stored name: run1.vtc\n"), std::string::npos)
                 << witness.LastProblem();
         }},
        {"7: a protocol of 10 GB is refused with the reason",
         [](const std::string& f) {
             fs::create_directories(f + "run");
             WriteText(f + "run/blocks.prt", "");
             // The file is only extended, not written, so it needs hardly any space where the file
             // system supports sparse files. 10 << 30 is 10737418240, the number the message has
             // to show; the wide type is needed because it does not fit in 32 bits.
             fs::resize_file(f + "run/blocks.prt", std::uintmax_t(10) << 30);
             RefWriteProject(f + "run", "blocks.prt");
         },
         kRefOpenRun, 1,
         [](AutomationWorld&, const std::string&, const RefSeen& seen) {
             EXPECT_EQ(seen.out, "0\n");
             EXPECT_NE(seen.box.find("holds 10737418240 bytes; a protocol file holds at most"), std::string::npos)
                 << seen.box;
         }},
        // 8. A name that cannot be followed, and one file of its name where
        //    the rule would look: named and offered, never taken unasked.
        {"8: a run from another machine with its protocol beside: Yes takes it, and a save names it beside",
         RefRunFromAnotherMachine,
         "var d = app.OpenDocument(F + 'pilot copy/run.fmr');\n"
         "out.WriteLine(d.NrOfStimulationProtocolConditions);\n"
         "d.Save();\n",
         1,
         [](AutomationWorld&, const std::string& f, const RefSeen& seen) {
             EXPECT_EQ(seen.out, "2\n");
             // The question must show both names in full, the stored one and that of the file
             // offered, so that the user can judge whether they belong together.
             EXPECT_NE(seen.asked.find("> E:\\Daten\\Pilot\\LIMBIC_RIGHT.PRT <"), std::string::npos) << seen.asked;
             EXPECT_NE(seen.asked.find("> " + f + "pilot copy/limbic_right.prt <"), std::string::npos) << seen.asked;
             // After Yes and a save, the link is the bare name with the spelling on disk, so it no
             // longer depends on the path from the other machine.
             EXPECT_EQ(RefProtocolLine(f + "pilot copy/run.fmr"), "ProtocolFile:             limbic_right.prt");
         },
         IDYES},
        {"8: a run from another machine with its protocol beside: No takes nothing, and the refusal names it",
         RefRunFromAnotherMachine,
         kRefOpenRunFromAnotherMachine, 2,
         [](AutomationWorld&, const std::string& f, const RefSeen& seen) {
             EXPECT_EQ(seen.out, "0\n");
             // This shows that the question was put at all; together with the refusal it makes the
             // two boxes of this case.
             EXPECT_NE(seen.asked, "");
             EXPECT_NE(seen.box.find("> " + f + "pilot copy/limbic_right.prt <"), std::string::npos) << seen.box;
             EXPECT_EQ(RefProtocolLine(f + "pilot copy/run.fmr"), kRefLineFromAnotherMachine);
         },
         IDNO},
        {"8: a run from another machine with its protocol beside, nobody to answer: refused naming it and the call",
         RefRunFromAnotherMachine,
         kRefOpenRunFromAnotherMachine, 1,
         [](AutomationWorld&, const std::string& f, const RefSeen& seen) {
             EXPECT_EQ(seen.out, "0\n");
             EXPECT_EQ(seen.asked, "");
             // With nobody to ask, the refusal has to be enough to act on: it names the file
             // found, the script call that links it and the section on relinking.
             for (const std::string& part : {"> " + f + "pilot copy/limbic_right.prt <",
                                             std::string("LinkStimulationProtocol(bstrProtocolFileName)"),
                                             std::string("\"Relinking files\"")})
                 EXPECT_NE(seen.box.find(part), std::string::npos) << part << "\n" << seen.box;
             EXPECT_EQ(RefProtocolLine(f + "pilot copy/run.fmr"), kRefLineFromAnotherMachine);
         },
         0, true},
        {"8: an older definition at the top of a renamed group: one question, and Yes takes every run",
         [](const std::string& f) {
             RefWriteRun(f + "group/sub01/run1", "one");
             RefWriteRun(f + "group/sub02/run1", "two");
             RefWriteMdm(f + "group/group.mdm", {f + "group/sub01/run1", f + "group/sub02/run1"});
             RefVolume(f + "group/anat.vmr");
             // Only the top folder's name changes. The full paths no longer work, but sub01/run1
             // and sub02/run1 still lie below the definition's folder as before.
             fs::rename(f + "group", f + "group 2019");
         },
         "var d = app.OpenDocument(F + 'group 2019/anat.vmr');\n"
         "d.LoadMultiStudyGLMDefinitionFile(F + 'group 2019/group.mdm');\n",
         1,
         [](AutomationWorld& w, const std::string& f, const RefSeen& seen) {
             CGyroluxDoc* d = RefDocument(w, f + "group 2019/anat.vmr");
             ASSERT_NE(d, nullptr);
             // One box is allowed in this case, so the Yes given for sub01's run must carry over
             // to sub02's without a second question.
             EXPECT_EQ(d->m_MultiStudyDef.studyFiles,
                       (std::vector<std::string>{f + "group 2019/sub01/run1.vtc", f + "group 2019/sub02/run1.vtc"}));
             // Asserted before element 1 is read. The designs have to follow their runs to the new
             // folder.
             ASSERT_EQ(d->m_MultiStudyDef.designFiles.size(), 2u);
             EXPECT_EQ(d->m_MultiStudyDef.designFiles[1], f + "group 2019/sub02/run1.rtc");
             EXPECT_NE(seen.asked.find("> " + f + "group 2019/sub01/run1.vtc <"), std::string::npos) << seen.asked;
         },
         IDYES},
        {"8: an older definition in analysis/ of a renamed group, nobody to answer: refused naming the run",
         [](const std::string& f) {
             RefWriteRun(f + "group/sub01/run1", "one");
             fs::create_directories(f + "group/analysis");
             // The definition lies one level below the top, so the run is not under the
             // definition's own folder but in a folder next to it.
             RefWriteMdm(f + "group/analysis/group.mdm", {f + "group/sub01/run1"});
             RefVolume(f + "group/anat.vmr");
             fs::rename(f + "group", f + "group 2019");
         },
         "var d = app.OpenDocument(F + 'group 2019/anat.vmr');\n"
         "out.WriteLine(number(function () { d.LoadMultiStudyGLMDefinitionFile(F + 'group 2019/analysis/group.mdm'); "
         "}) != 'none');\n",
         1,
         [](AutomationWorld& w, const std::string& f, const RefSeen& seen) {
             EXPECT_EQ(seen.out, "true\n");
             CGyroluxDoc* d = RefDocument(w, f + "group 2019/anat.vmr");
             ASSERT_NE(d, nullptr);
             EXPECT_TRUE(d->m_MultiStudyDef.studyFiles.empty());
             // The call named here is the one that adds a study with its design, since a
             // definition, unlike a protocol, is not repaired by a single link.
             for (const std::string& part : {"> " + f + "group 2019/sub01/run1.vtc <",
                                             std::string("AddStudyAndDesignMatrix("), std::string("\"Relinking files\"")})
                 EXPECT_NE(seen.box.find(part), std::string::npos) << part << "\n" << seen.box;
         },
         0, true},
        {"8: a protocol at the top of a renamed group, nobody to answer: refused naming it",
         [](const std::string& f) {
             RefWriteProtocol(f + "group/blocks.prt", {"A", "B"});
             // The protocol lies one level above the project, so it is not beside the file that
             // names it when the group has its new name.
             RefWriteProject(f + "group/sub01", f + "group/blocks.prt");
             fs::rename(f + "group", f + "group 2019");
         },
         "var d = app.OpenDocument(F + 'group 2019/sub01/run.fmr');\n"
         "out.WriteLine(d.NrOfStimulationProtocolConditions);\n",
         1,
         [](AutomationWorld&, const std::string& f, const RefSeen& seen) {
             EXPECT_EQ(seen.out, "0\n");
             EXPECT_NE(seen.box.find("> " + f + "group 2019/blocks.prt <"), std::string::npos) << seen.box;
         },
         0, true},
        // 9. Two subjects whose files were written alike are not a copy.
        {"9: byte-identical runs of two subjects both naming sub02's protocol read that protocol",
         [](const std::string& f) {
             RefWriteProtocol(f + "group/sub01/blocks.prt", {"A", "B", "C"});
             RefWriteProtocol(f + "group/sub02/blocks.prt", {"X", "Y"});
             // The two projects are alike to the byte, and sub01's names a file in sub02's folder,
             // just as a copy of sub02's would. Only the protocols differ: 3 conditions in sub01,
             // 2 in sub02.
             RefWriteProject(f + "group/sub01", f + "group/sub02/blocks.prt");
             RefWriteProject(f + "group/sub02", f + "group/sub02/blocks.prt");
         },
         "var d = app.OpenDocument(F + 'group/sub01/run.fmr');\n"
         "out.WriteLine(d.NrOfStimulationProtocolConditions);\n",
         0,
         [](AutomationWorld&, const std::string& f, const RefSeen& seen) {
             EXPECT_EQ(seen.out, "2\n");
             EXPECT_EQ(seen.status.find("copied from"), std::string::npos) << seen.status;
             // The status line names the protocol that was read and also the one of the same name
             // beside the project that was not.
             for (const char* file : {"group/sub02/blocks.prt", "group/sub01/blocks.prt"})
                 EXPECT_NE(seen.status.find(f + file), std::string::npos) << file << "\n" << seen.status;
         }},
        {"9: one definition kept in two subjects' folders reads every run it names",
         [](const std::string& f) {
             RefWriteRun(f + "group/sub01/run1", "one");
             RefWriteRun(f + "group/sub02/run1", "two");
             // The same text is written into both folders, so each definition looks like a copy of
             // the other, although both name the same two runs, which exist where they say.
             for (const char* sub : {"sub01", "sub02"})
                 RefWriteMdm(f + "group/" + sub + "/pair.mdm", {f + "group/sub01/run1", f + "group/sub02/run1"});
             RefVolume(f + "group/sub01/anat.vmr");
         },
         "var d = app.OpenDocument(F + 'group/sub01/anat.vmr');\n"
         "d.LoadMultiStudyGLMDefinitionFile(F + 'group/sub01/pair.mdm');\n",
         0,
         [](AutomationWorld& w, const std::string& f, const RefSeen& seen) {
             CGyroluxDoc* d = RefDocument(w, f + "group/sub01/anat.vmr");
             ASSERT_NE(d, nullptr);
             EXPECT_EQ(d->m_MultiStudyDef.studyFiles,
                       (std::vector<std::string>{f + "group/sub01/run1.vtc", f + "group/sub02/run1.vtc"}));
             EXPECT_EQ(seen.status.find("copied from"), std::string::npos) << seen.status;
         }},
        // 10. The user's guide's recipe relinks a folder of such runs in one go.
        {"10: the guide's recipe relinks a folder of three runs from another machine",
         [](const std::string& f) {
             // Each run is paired by position with the file in beside. The three pairs differ in
             // case in different ways: stored in upper and found in lower case, stored mixed and
             // found in upper, and spelled alike.
             const std::vector<std::pair<std::string, std::string>> runs = {
                 {"run1", "E:\\Daten\\Pilot\\LIMBIC_RIGHT.PRT"},
                 {"run2", "E:\\Daten\\Pilot\\Blocks.prt"},
                 {"run3", "D:\\Messung\\events.prt"}};
             const std::vector<std::string> beside = {"limbic_right.prt", "BLOCKS.PRT", "events.prt"};
             for (std::size_t i = 0; i < runs.size(); ++i) {
                 std::vector<std::string> conditions;
                 // Run i + 1 gets a protocol of i + 1 conditions, so the output 1, 2, 3 is right
                 // only if each run was linked to its own file.
                 for (std::size_t c = 0; c <= i; ++c)
                     conditions.push_back("C" + std::to_string(c + 1));
                 RefWriteProtocol(f + "pilot/" + beside[i], conditions);
                 RefWriteProject(f + "pilot", runs[i].second, runs[i].first);
             }
             // The script is written outside pilot, the folder it works on. A failure here ends
             // only this function; the test notices it after setUp.
             ASSERT_EQ(RunRelinkRecipe(f + "relink-protocols.sh", f + "pilot"), 0);
         },
         "for (var i = 1; i <= 3; ++i)\n"
         "    out.WriteLine(app.OpenDocument(F + 'pilot/run' + i + '.fmr').NrOfStimulationProtocolConditions);\n",
         0,
         [](AutomationWorld&, const std::string& f, const RefSeen& seen) {
             EXPECT_EQ(seen.out, "1\n2\n3\n");
             // The name must be written as it is spelled on disk, not as it was stored.
             EXPECT_EQ(RefProtocolLine(f + "pilot/run2.fmr"), "ProtocolFile:             BLOCKS.PRT");
         }},
    };
}

// Keeps the process's current folder from leaking between cases, as the test, and in one case its
// check, changes it. The parameter is the position of a case in RefCases().
class References : public testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override
    {
        RegisterPreprocessing();
        // Stored before the test body runs. TearDown goes back to it even when an ASSERT has ended
        // the body early, so the next case does not start in this one's folder.
        m_before = fs::current_path();
    }
    void TearDown() override { fs::current_path(m_before); }
    fs::path m_before;
};

}  // namespace

// Runs one case: its files are made, its script is run with the boxes recorded and answered, and
// its check gets what was seen. The recorder and the witness last only for the script, the status
// handler until after the check.
TEST_P(References, EachReferenceFindsTheFileItWasWrittenFor)
{
    // The list is kept in a local variable because c refers into it until the end of the test.
    const std::vector<RefCase> cases = RefCases();
    ASSERT_LT(GetParam(), cases.size());
    const RefCase& c = cases[GetParam()];
    SCOPED_TRACE(c.what);
    AutomationWorld world;
    c.setUp(world.folder);
    // An ASSERT in setUp or one of its helpers leaves only that function, so the failure has to be
    // looked for here; otherwise the script would run on half a study.
    ASSERT_FALSE(HasFatalFailure());
    // As the Scripts dialog and the start-up script do: the script's folder
    // is the current one when it starts.
    fs::current_path(world.folder);
    // Declared before the handler, which holds a reference to it. The handler must be put back
    // before this goes out of scope, so nothing between here and the end may leave the test early,
    // which is why only EXPECTs are used.
    RefSeen seen;
    const StatusTextHandler previous =
        SetStatusTextHandler([&seen](const std::string& text) { seen.status += text + "\n"; });
    {
        // As RunScriptText, answering the questions as the case says.
        const MessageWitness witness;
        const std::string out = world.folder + "out.txt";
        WriteText(world.folder + "refs.js", RefScript(world.folder, c.script));
        // Removed before the run, so that text found there afterwards was written by this script.
        fs::remove(out);
        SetDialogsRefused(c.nobody);
        MessageRecorder rec;
        // Without this line nothing is set for the question, and it gets its default answer. The
        // text limits the answer to the question that offers a file.
        if (c.answer != 0)
            rec.AnswerEvery("The file > ", c.answer);
        RunScriptLaunchedByProgram(world.folder + "refs.js");
        // Set back before the check, which may open dialogs or run a script of its own.
        SetDialogsRefused(false);
        std::string shown;
        for (const MessageRecorder::Entry& e : rec.Entries()) {
            // Collects all the texts only to print them when the number of boxes is wrong.
            shown += e.text + "\n---\n";
            // The type also holds bits for the buttons and the default button, so the icon's bits
            // are masked out before they are compared.
            if ((e.type & MB_ICONMASK) == MB_ICONQUESTION)
                seen.asked += e.text + "\n---\n";
        }
        EXPECT_EQ(rec.Count(), c.boxes) << shown;
        seen.out = ReadText(out);
        // Read inside the block, because the witness exists only until its end.
        seen.box = witness.LastProblem();
    }
    // Called when the recorder is gone, so that a check can make its own; the status handler is
    // still in place.
    c.check(world, world.folder, seen);
    SetStatusTextHandler(previous);
}

// The number is taken from the list itself, when the program starts, so a new case in RefCases()
// becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(Cases, References, testing::Range<std::size_t>(0, RefCases().size()));
