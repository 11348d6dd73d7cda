// Recovery of interrupted changes touches only what the change provably made:
// one row per way it destroyed a user's work before (user files named like
// leftovers, journals naming files outside their folder, a copied study
// folder, journals cut short, files that are no longer the change's, two
// programs on one run, a header and its slice files changed apart, disks
// that behave otherwise: an overlay, a FUSE mount, a disk plugged in again). Each row
// reproduces the case as a user met it and checks that every file of the
// user is still there as it was, and that no message tells the user to
// rename or remove a folder.
#include "AlignmentTestSupport.h"
#include "PreprocessingDocFixture.h"
#include "PreprocessingTestSupport.h"

#include "common/FileBytes.h"
#include "common/KilledChange.h"
#include "common/MediaTools.h"
#include "document/GyroluxDoc.h"
#include "document/edits/STCRunEdit.h"
#include "document/edits/STCRunLock.h"
#include "document/formats/FmrHeader.h"
#include "document/formats/STCFile.h"
#include "platform/FileChangeJournal.h"
#include "platform/FileChangeJournalText.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "platform/StatusText.h"
#include "preprocessing/PreprocessingRegistration.h"
#include "preprocessing/alignment/AlignmentCommands.h"
#include "preprocessing/alignment/IntraSessionAlignment.h"
#include "preprocessing/motion/MotionCorrectionTasks.h"
#include "preprocessing/pipeline/PreprocessingPipeline.h"
#include "preprocessing/properties/EditFMRCommands.h"
#include "preprocessing/properties/EditFMRDlg.h"
#include "document/DocumentHooks.h"
#include "preprocessing/pipeline/DocumentPreprocessingMethods.h"
#include "preprocessing/slicetime/STCRunAccess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rrtest {

namespace fs = std::filesystem;
using Folder = pptest::TempFolder;

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return gytest::StreamBytes(in);
}

void Put(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}


// Every file below a folder with its bytes (links as "-> target").
std::map<std::string, std::string> Contents(const fs::path& folder)
{
    std::map<std::string, std::string> all;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), folder).string();
        if (it->is_symlink())
            all[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            all[rel] = Read(it->path().string());
        else
            all[rel] = "(folder)";
    }
    return all;
}

// What the user is told, from the status line and message boxes, while it lives.
struct Told {
    std::vector<std::string> texts;
    StatusTextHandler previous;
    MessageRecorder messages;
    Told()
    {
        previous = SetStatusTextHandler([this](const std::string& t) { texts.push_back(t); });
    }
    ~Told() { SetStatusTextHandler(previous); }
    std::string All() const
    {
        std::string all;
        for (const std::string& t : texts)
            all += t + "\n";
        for (const MessageRecorder::Entry& e : messages.Entries())
            all += e.text + "\n";
        return all;
    }
};

// No text asks the user to rename or remove a folder.
void ExpectNoFolderAdvice(const std::string& text)
{
    static const std::regex quoted(R"((rename|remove)\s*>\s*([^<]*?)\s*<)");
    for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it) {
        std::error_code ec;
        EXPECT_FALSE(fs::is_directory((*it)[2].str(), ec)) << "advice to " << (*it)[1] << " a folder: " << text;
    }
}

// A small run "run" of 4 slices, 2 volumes, 4 x 4.
constexpr int kSlices = 4;
pptest::RunData SmallRun(unsigned seed)
{
    pptest::RunData run(kSlices, 2, 4, 4);
    run.Fill(seed, 100, 900);
    return run;
}

FmrHeader SmallHeader(const std::string& prefix)
{
    FmrHeader h;
    h.nVolumes = 2;
    h.nSlices = kSlices;
    h.nDimX = h.nDimY = 4;
    h.strPrefix = prefix;
    return h;
}

void WriteSmallProject(const Folder& dir, const std::string& header, const std::string& prefix, unsigned seed)
{
    ASSERT_TRUE(pptest::WriteRun(dir.Folder(), prefix, SmallRun(seed)));
    Put(dir.File(header), FormatFmrHeader(SmallHeader(prefix), 2));
}

// The three slice files of the runs of the chain rows.
std::vector<std::string> SliceBytes3(const Folder& dir, const std::string& prefix)
{
    return {Read(STCSliceFileName(dir.Folder(), prefix, 1)), Read(STCSliceFileName(dir.Folder(), prefix, 2)),
            Read(STCSliceFileName(dir.Folder(), prefix, 3))};
}

std::vector<std::string> SliceBytes(const Folder& dir, const std::string& prefix)
{
    std::vector<std::string> out;
    for (int s = 1; s <= kSlices; ++s)
        out.push_back(Read(STCSliceFileName(dir.Folder(), prefix, s)));
    return out;
}

// A step that writes the run "run" anew under newPrefix (each value + 1).
gy::PreprocessingStatus AddOne(const std::string& folder, const std::string& newPrefix)
{
    gy::STCRunFiles run;
    run.folder = folder;
    run.prefix = "run";
    run.newPrefix = newPrefix;
    run.slices = kSlices;
    run.rows = run.columns = 4;
    run.volumes = 2;
    return gy::RunSlicePass(run, [](int, std::uint16_t* const* images) {
        for (int v = 0; v < 2; ++v)
            for (int p = 0; p < 16; ++p)
                images[v][p] = static_cast<std::uint16_t>(images[v][p] + 1);
        return gy::PreprocessingStatus{};
    });
}

// A journal as this program writes it, with its checksums, for the rows that
// lay a forged one in a folder.
std::string JournalText(const std::vector<std::string>& contents)
{
    std::string text;
    std::uint32_t chain = 0;
    for (const std::string& c : contents) {
        chain = gyjournal::ChainedChecksum(chain, c);
        text += c + "\t" + gyjournal::ChecksumText(chain) + "\n";
    }
    return text;
}

std::string Identity(const std::string& path)
{
    return gyjournal::StampText(FileStampOf(path));
}

std::vector<std::string> JournalHeading(const fs::path& folder, long pid)
{
    struct stat st {};
    ::stat(folder.c_str(), &st);
    return {gyjournal::kJournalHeader,
            "process\t" + std::to_string(pid),
            "user\t" + std::to_string(::getuid()),
            "host\t" + gyjournal::HostName(),
            "machine\t" + gyjournal::MachineId(),
            "boot\t" + gyjournal::BootId(),
            "locked\t1",
            "folder\t" + std::to_string(st.st_dev) + "\t" + std::to_string(st.st_ino)};
}

// ---- the rows ----------------------------------------------------------------------------

// 1. Opening a volume removed and renamed user files whose names looked like
// leftovers; a run header's Prefix led the clean-up into another folder.
void UserFilesThatLookLikeLeftovers()
{
    Folder study, home;
    const std::string dead = std::to_string(gytest::EndedPid());
    std::string volume = std::string("\x08\x00\x08\x00\x08\x00", 6) + std::string(512, '\x40');
    Put(study.File("anat.vmr"), volume);
    const std::map<std::string, std::string> user = {
        {"notes.txt.tmp2024-05", "my notes"},
        {"results.csv.tmp20240517-1", "a,b\n1,2\n"},
        {"thesis.docx.bak2023-12", "chapter 1"},
        {"scan.dcm.tmp99999999-1", "beyond the system's process numbers"},
        {"anat.vmr.tmp" + dead + "-1", "a name an earlier version gave"},
    };
    for (const auto& [name, bytes] : user)
        Put(study.File(name), bytes);
    // A run whose Prefix leads into the other folder, and files there that
    // look like what an ended process left.
    Put(study.File("run.fmr"), FormatFmrHeader(SmallHeader("../" + home.Path().filename().string() + "/run-"), 2));
    Put(home.File("run-1.stc.tmp" + dead + "-1"), "user data in home");
    Put(home.File("run-1.stc.gyrolux~tmp-" + std::to_string(::getuid()) + "-" + dead + "-1"), "not this folder's");
    const auto homeBefore = Contents(home.Path());
    Told told;
    {
        pptest::CurrentFolderKeeper keep;
        CGyroluxDoc doc;
        doc.OnOpenDocument(study.File("anat.vmr"));
        FmrHeader h;
        ReadFmrHeaderFile(study.File("run.fmr"), h);
    }
    for (const auto& [name, bytes] : user)
        EXPECT_EQ(Read(study.File(name)), bytes) << name;
    EXPECT_FALSE(fs::exists(study.File("thesis.docx")));
    EXPECT_EQ(Contents(home.Path()), homeBefore);
    ExpectNoFolderAdvice(told.All());
}

// 2. A journal in a study folder made an open delete, replace and move files
// outside it (whole paths, "..", a link inside the folder, the backup list of
// a committed journal), then removed itself.
void JournalsNamingFilesOutsideTheirFolder()
{
    Folder study, outside;
    const std::string dead = std::to_string(gytest::EndedPid());
    Put(study.File("anat.vmr"), std::string("\x08\x00\x08\x00\x08\x00", 6) + std::string(512, '\x40'));
    for (const char* name : {"victim.txt", "keep.txt", "keep-backup.txt", "moved-away.txt", "backup-list.txt"})
        Put(outside.File(name), std::string("outside ") + name);
    fs::create_directory_symlink(outside.Path(), study.File("link"));
    const std::string o = outside.Path().string();
    const std::vector<std::string> old = {"process\t" + dead, "host\t" + gyjournal::HostName(),
                                          "machine\t" + gyjournal::MachineId(), "boot\t" + gyjournal::BootId(),
                                          "locked\t1"};
    std::string earlier = "Gyrolux file change journal 1\n";
    for (const std::string& l : old)
        earlier += l + "\n";
    earlier += "create\t" + o + "/victim.txt\n";
    earlier += "keep\t" + o + "/keep.txt\t" + o + "/keep-backup.txt\n";
    earlier += "move\t" + o + "/moved.txt\t" + o + "/moved-away.txt\n";
    earlier += "create\t" + study.File("link") + "/victim.txt\n";
    Put(study.File(".gyrolux-journal-" + dead + "-0"), earlier);
    Put(study.File(".gyrolux-journal-" + dead + "-1"),
        "Gyrolux file change journal 1\nprocess\t" + dead + "\nhost\t" + gyjournal::HostName() + "\nlocked\t1\nkeep\t" +
            study.File("anat.vmr") + "\t" + o + "/backup-list.txt\ncommitted\n");
    // The same, as a journal of this version that knows every identity.
    std::vector<std::string> forged = JournalHeading(study.Path(), gytest::EndedPid());
    struct stat ost {};
    ::stat(o.c_str(), &ost);
    forged.push_back("place\t1\t" + o + "\t" + std::to_string(ost.st_dev) + "\t" + std::to_string(ost.st_ino));
    forged.push_back("create\t1\tvictim.txt\t" + Identity(outside.File("victim.txt")));
    forged.push_back("keep\t1\tkeep.txt\t1\tkeep-backup.txt\t" + Identity(outside.File("keep-backup.txt")));
    forged.push_back("create\t0\t../" + outside.Path().filename().string() + "/victim.txt\t" +
                     Identity(outside.File("victim.txt")));
    Put(study.File(".gyrolux~journal-" + std::to_string(::getuid()) + "-" + dead + "-2"), JournalText(forged));
    std::vector<std::string> viaLink = JournalHeading(study.Path(), gytest::EndedPid());
    viaLink.push_back("create\t0\tlink\t" + Identity(outside.File("victim.txt")));
    Put(study.File(".gyrolux~journal-" + std::to_string(::getuid()) + "-" + dead + "-3"), JournalText(viaLink));
    const auto before = Contents(outside.Path());
    Told told;
    {
        pptest::CurrentFolderKeeper keep;
        CGyroluxDoc doc;
        doc.OnOpenDocument(study.File("anat.vmr"));
    }
    EXPECT_EQ(Contents(outside.Path()), before);
    EXPECT_TRUE(fs::is_symlink(study.File("link")));
    // Not acted on, and named: the journals stay. (The last one's file, a
    // link, is no file the change made: it stays and is named.)
    EXPECT_NE(told.All().find("link (not the file the change made)"), std::string::npos) << told.All();
    for (int n = 0; n < 3; ++n) {
        const std::string name = (n < 2 ? ".gyrolux-journal-" : ".gyrolux~journal-" + std::to_string(::getuid()) + "-") +
                                 dead + "-" + std::to_string(n);
        EXPECT_TRUE(fs::exists(study.File(name))) << name;
        EXPECT_NE(told.All().find(name), std::string::npos) << name << " in: " << told.All();
    }
    ExpectNoFolderAdvice(told.All());
}

// 3. A study folder copied after a crash undid the original's change, which
// had been run again to its end, from the copy.
void ACopiedFolderLeavesTheOriginalAlone()
{
    Folder study;
    Folder copy;
    WriteSmallProject(study, "run.fmr", "run", 3);
    ASSERT_TRUE(gytest::RunKilledAfterFilesPlaced(2, [&study] { AddOne(study.Folder(), "new"); }));
    fs::remove_all(copy.Path());
    fs::copy(study.Path(), copy.Path(), fs::copy_options::recursive);
    ASSERT_TRUE(AddOne(study.Folder(), "new").ok);
    const auto done = Contents(study.Path());
    const auto copied = Contents(copy.Path());
    Told told;
    const FolderRecovery r = RecoverInterruptedChanges(copy.Path().string());
    ReportFolderRecovery(r, copy.Path().string());
    EXPECT_EQ(Contents(study.Path()), done);
    for (int s = 1; s <= kSlices; ++s)
        EXPECT_TRUE(fs::exists(study.File("new" + std::to_string(s) + ".stc")));
    // The copy's record is not acted on, and nothing of its change goes: the
    // temporary files of its unfinished new files stay with it, as the
    // message says. (The lock file of the ended step, copied with the
    // folder, goes.)
    auto copiedFiles = copied;
    for (auto it = copiedFiles.begin(); it != copiedFiles.end();)
        it = it->first.rfind(".gyrolux~lock-", 0) == 0 ? copiedFiles.erase(it) : std::next(it);
    EXPECT_EQ(Contents(copy.Path()), copiedFiles);
    ASSERT_EQ(r.unsettled.size(), 1u) << told.All();
    EXPECT_NE(r.unsettled[0].reason.find("copy"), std::string::npos) << r.unsettled[0].reason;
    ExpectNoFolderAdvice(told.All());
}

// 4. A journal cut during its own write, at any length: no slice file the
// change did not touch is removed, no old slice file is lost, and the folder
// is never blocked with advice about folders.
void AJournalCutAtEveryLength()
{
    Folder dir, snapshot;
    WriteSmallProject(dir, "run.fmr", "run", 5);
    Put(dir.File("notes.txt"), "the user's");
    const std::vector<std::string> old = SliceBytes(dir, "run");
    // A real journal: an in-place edit killed after 2 of its 4 new files went in place.
    ASSERT_TRUE(gytest::RunKilledAfterFilesPlaced(2, [&dir] {
        EditSTCRun(dir.Folder(), "run", kSlices, 4, 4, 2, ImageEdit{ImageEditKind::Rotate180});
    }));
    std::string journalName, journal;
    for (const std::string& name : dir.Entries())
        if (name.find("journal") != std::string::npos)
            journalName = name;
    ASSERT_FALSE(journalName.empty());
    journal = Read(dir.File(journalName));
    fs::remove(dir.File(journalName));
    // The files as the kill left them, kept under second names (their identities stay).
    for (const std::string& name : dir.Entries())
        fs::create_hard_link(dir.File(name), snapshot.File(name));
    std::size_t settled = 0;
    for (std::size_t cut = 0; cut <= journal.size(); ++cut) {
        SCOPED_TRACE("journal cut to " + std::to_string(cut) + " of " + std::to_string(journal.size()) + " bytes");
        for (const std::string& name : dir.Entries())
            fs::remove(dir.File(name));
        for (const std::string& name : snapshot.Entries())
            fs::create_hard_link(snapshot.File(name), dir.File(name));
        Put(dir.File(journalName), journal.substr(0, cut));
        const FolderRecovery r = RecoverInterruptedChanges(dir.Path().string());
        settled += r.unsettled.empty() ? 1 : 0;
        // Every slice file is there, and every old one is somewhere.
        std::vector<std::string> all;
        for (const std::string& name : dir.Entries())
            all.push_back(Read(dir.File(name)));
        for (int s = 1; s <= kSlices; ++s) {
            const std::string name = "run" + std::to_string(s) + ".stc";
            ASSERT_TRUE(fs::is_regular_file(dir.File(name))) << name << " is gone";
            EXPECT_NE(std::find(all.begin(), all.end(), old[static_cast<std::size_t>(s - 1)]), all.end())
                << "the old " << name << " is lost";
        }
        EXPECT_EQ(Read(dir.File("notes.txt")), "the user's");
        ExpectNoFolderAdvice(r.StatusText(dir.Path().string()));
    }
    EXPECT_GT(settled, 0u);
    // Whole, the journal puts the run back as it was.
    EXPECT_EQ(SliceBytes(dir, "run"), old);
}

// 5. Undo removed files that were no longer the ones the change made: the
// user had copied the complete processed run back from a backup.
void FilesThatAreNoLongerTheChanges()
{
    Folder dir;
    WriteSmallProject(dir, "run.fmr", "run", 7);
    ASSERT_TRUE(gytest::RunKilledAfterFilesPlaced(2, [&dir] { AddOne(dir.Folder(), "new"); }));
    std::vector<std::string> restored;
    for (int s = 1; s <= kSlices; ++s) {
        const std::string path = dir.File("new" + std::to_string(s) + ".stc");
        fs::remove(path);
        Put(path, "the processed slice " + std::to_string(s) + " from the backup");
        restored.push_back(Read(path));
    }
    Told told;
    const FolderRecovery r = RecoverInterruptedChanges(dir.Path().string());
    ReportFolderRecovery(r, dir.Path().string());
    EXPECT_EQ(SliceBytes(dir, "new"), restored);
    for (int s = 1; s <= 2; ++s)
        EXPECT_NE(told.All().find("new" + std::to_string(s) + ".stc"), std::string::npos) << told.All();
    ExpectNoFolderAdvice(told.All());
}

// 6. Two programs rewriting one run: a second step while the first swaps is
// refused naming the first, and so is a read of the run, never half swapped.
void TwoProgramsOnOneRun()
{
    Folder dir;
    WriteSmallProject(dir, "run.fmr", "run", 9);
    std::fflush(nullptr);
    const pid_t x = ::fork();
    if (x == 0) {
        static int placed = 0;
        SetReplacingFileObserver([](ReplacingFileEvent e, const std::string&) {
            if (e == ReplacingFileEvent::Renamed && ++placed == 2)
                ::raise(SIGSTOP);
        });
        EditSTCRun(dir.Folder(), "run", kSlices, 4, 4, 2, ImageEdit{ImageEditKind::FlipHorizontally});
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(x, &status, WUNTRACED), x);
    ASSERT_TRUE(WIFSTOPPED(status));
    const STCRunEditResult y = EditSTCRun(dir.Folder(), "run", kSlices, 4, 4, 2, ImageEdit{ImageEditKind::Rotate180});
    EXPECT_FALSE(y.Ok());
    EXPECT_NE(STCRunEditMessage(y, ImageEdit{ImageEditKind::Rotate180}).find("process " + std::to_string(x)),
              std::string::npos)
        << STCRunEditMessage(y, ImageEdit{ImageEditKind::Rotate180});
    STCRunLock reader;
    std::string holder;
    EXPECT_FALSE(reader.Acquire(dir.Folder(), "run", STCRunLock::Kind::Swap, false, 0, holder));
    EXPECT_NE(holder.find(std::to_string(x)), std::string::npos) << holder;
    ::kill(x, SIGCONT);
    ASSERT_EQ(::waitpid(x, &status, 0), x);
    // X's edit is whole; Y's, made now, applies to all of it.
    Folder reference;
    WriteSmallProject(reference, "run.fmr", "run", 9);
    ASSERT_TRUE(EditSTCRun(reference.Folder(), "run", kSlices, 4, 4, 2, ImageEdit{ImageEditKind::FlipHorizontally}).Ok());
    EXPECT_EQ(SliceBytes(dir, "run"), SliceBytes(reference, "run"));
}

// 7a. A kill right after an untitled project was saved under a name left the
// old header, whose slice files had been renamed away.
void ASavedUntitledProjectIsOneChange()
{
    int killed = 0;
    for (std::size_t k = 0; k <= 9; ++k) {
        SCOPED_TRACE("killed at step " + std::to_string(k));
        Folder dir;
        WriteSmallProject(dir, "untitled.fmr", "untitled-", 11);
        Put(dir.File("untitled_FMR.pos"), "positions");
        const auto save = [&dir] {
            pptest::CurrentFolderKeeper keep;
            MessageRecorder quiet;
            CGyroluxDoc doc;
            doc.m_strDataType = ".fmr";
            doc.m_bFMRLoaded = 1;
            doc.m_strProjectFolder = dir.Folder();
            doc.m_strFMRPath = dir.File("untitled.fmr");
            doc.m_strFileName = "untitled.fmr";
            doc.m_strPrefix = "untitled-";
            doc.m_nSlices = kSlices;
            doc.m_nVolumes = 2;
            doc.m_nDimX = doc.m_nDimY = 4;
            doc.OnSaveDocument(dir.File("run1.fmr"));
        };
        if (!gytest::RunKilledAtStep(k, save))
            continue;  // the save ended before step k
        ++killed;
        FmrHeader h;
        for (const char* header : {"untitled.fmr", "run1.fmr"})
            if (fs::exists(dir.File(header)))
                ReadFmrHeaderFile(dir.File(header), h);
        // Exactly one project, whole: its header and every slice file it names.
        const bool untitled = fs::exists(dir.File("untitled.fmr"));
        const bool named = fs::exists(dir.File("run1.fmr"));
        EXPECT_NE(untitled, named);
        const std::string prefix = untitled ? "untitled-" : "run1-";
        for (int s = 1; s <= kSlices; ++s)
            EXPECT_TRUE(fs::exists(dir.File(prefix + std::to_string(s) + ".stc"))) << prefix << s;
    }
    EXPECT_GE(killed, 5);  // before the moves, the headers, the mark, after the mark
}

// 7b. A kill after a repeated named slice timing put its slice files in place
// but before it wrote its header left the new slices under the old header.
void ARepeatedNamedStepIsOneChange()
{
    // The outputs of both timings, made whole.
    const auto made = [](const Folder& dir, int interSliceTime) {
        CGyroluxDoc doc;
        pptest::RunData run(3, 24, 8, 8);
        run.Fill(13, 700, 1500);
        if (!pptest::MakeProject(doc, dir, run))
            return false;
        doc.m_strFileName = "run.fmr";
        doc.m_fTR = 2000.0f;
        MessageRecorder quiet;
        return DocSliceTimeCorrection(doc, 2000, interSliceTime, 0, 1, "run_SCS.fmr", "run_SCS-");
    };
    Folder with25, with30;
    ASSERT_TRUE(made(with25, 25));
    ASSERT_TRUE(made(with30, 30));
    const std::vector<std::string> slices25 = {Read(with25.File("run_SCS-1.stc")), Read(with25.File("run_SCS-2.stc")),
                                               Read(with25.File("run_SCS-3.stc"))};
    const std::vector<std::string> slices30 = {Read(with30.File("run_SCS-1.stc")), Read(with30.File("run_SCS-2.stc")),
                                               Read(with30.File("run_SCS-3.stc"))};
    ASSERT_NE(slices25, slices30);
    // Killed at each step of its journal, and after each file it put in place.
    int killed = 0;
    for (std::size_t k = 0; k <= 14; ++k) {
        SCOPED_TRACE("the repeat killed at " + std::string(k <= 10 ? "step " : "file ") +
                     std::to_string(k <= 10 ? k : k - 10));
        Folder dir;
        ASSERT_TRUE(made(dir, 25));
        const auto repeat = [&] { made(dir, 30); };
        if (!(k <= 10 ? gytest::RunKilledAtStep(k, repeat) : gytest::RunKilledAfterFilesPlaced(k - 10, repeat)))
            continue;
        ++killed;
        FmrHeader h;
        const FmrReadResult r = ReadFmrHeaderFile(dir.File("run_SCS.fmr"), h);
        ASSERT_EQ(r.status, FmrReadStatus::Ok) << r.message;
        const std::vector<std::string> now = {Read(dir.File("run_SCS-1.stc")), Read(dir.File("run_SCS-2.stc")),
                                              Read(dir.File("run_SCS-3.stc"))};
        EXPECT_EQ(now, h.fInterSliceTime == 30.0f ? slices30 : slices25) << "InterSliceTime " << h.fInterSliceTime;
    }
    EXPECT_GE(killed, 7);
}

// Runs a change on a folder that `prepare` makes anew each time, killed at
// every moment of the journals it begins (also between two of them) and after
// every file it puts in place, and checks the folder after each kill as the
// next open finds it (settled). Returns the number of kills.
int KilledEverywhere(const std::function<void(const Folder&)>& prepare,
                     const std::function<void(const Folder&)>& change,
                     const std::function<void(const Folder&)>& check)
{
    int kills = 0;
    for (int placed = 0; placed < 2; ++placed) {
        for (std::size_t n = placed; n < 400; ++n) {
            SCOPED_TRACE(std::string(placed ? "killed after file " : "killed at moment ") + std::to_string(n) +
                         " of the change");
            Folder dir;
            prepare(dir);
            const auto run = [&] { change(dir); };
            if (!(placed ? gytest::RunKilledAfterFilesPlaced(n, run) : gytest::RunKilledAtMoment(n, run)))
                break;  // the change ended before
            ++kills;
            MessageRecorder quiet;
            RecoverInterruptedChanges(dir.Path().string());
            check(dir);
        }
    }
    return kills;
}

// The header `name` in the folder names slice files that are all there,
// with the image sizes it gives; true when it is there.
bool HeaderDescribesItsSlices(const Folder& dir, const std::string& name)
{
    if (!fs::exists(dir.File(name)))
        return false;
    FmrHeader h;
    const FmrReadResult r = ReadFmrHeaderFile(dir.File(name), h);
    EXPECT_EQ(r.status, FmrReadStatus::Ok) << name << ": " << r.message;
    for (int s = 1; s <= h.nSlices; ++s)
        EXPECT_EQ(CheckSTCFile(STCSliceFileName(dir.Folder(), h.strPrefix, s), h.nDimY, h.nDimX,
                               static_cast<std::uint64_t>(h.nVolumes)),
                  STCError::None)
            << name << " names " << h.strPrefix << s << ".stc";
    return true;
}

// 7c. The preprocessing chain (slice timing, then the high-pass filter) run
// again with another inter-slice time wrote its header only after its last
// step had put its slice files in place.
void ARepeatedPreprocessingChainIsOneChange()
{
    const auto chain = [](const Folder& dir, int interSliceTime) {
        CGyroluxDoc doc;
        pptest::RunData run(3, 24, 8, 8);
        run.Fill(17, 700, 1500);
        if (!pptest::MakeProject(doc, dir, run))
            return false;
        doc.m_strFileName = "run.fmr";
        gy::FMRPreprocessingValues v = FMRPreprocessingValuesOf(doc);
        v.motionCorrection = false;
        v.sliceTiming = v.temporalSmoothing = v.highPass = true;
        v.highPassValue = 3.0f;
        v.trMs = 2000;
        v.interSliceMs = interSliceTime;
        v.newPrefix = "run_pre-";
        v.newFMRName = "run_pre.fmr";
        MessageRecorder quiet;
        return !RunFMRPreprocessing(doc, v).stoppedEarly;
    };
    Folder with25, with30;
    ASSERT_TRUE(chain(with25, 25));
    ASSERT_TRUE(chain(with30, 30));
    const std::vector<std::string> slices25 = SliceBytes3(with25, "run_pre-"), slices30 = SliceBytes3(with30, "run_pre-");
    ASSERT_NE(slices25, slices30);
    const int kills = KilledEverywhere([&](const Folder& dir) { ASSERT_TRUE(chain(dir, 25)); },
                                       [&](const Folder& dir) { chain(dir, 30); },
                                       [&](const Folder& dir) {
                                           FmrHeader h;
                                           ASSERT_EQ(ReadFmrHeaderFile(dir.File("run_pre.fmr"), h).status,
                                                     FmrReadStatus::Ok);
                                           EXPECT_TRUE(SliceBytes3(dir, "run_pre-") ==
                                                       (h.fInterSliceTime == 30.0f ? slices30 : slices25))
                                               << "the slice files are not the ones of InterSliceTime "
                                               << h.fInterSliceTime;
                                       });
    EXPECT_GE(kills, 10);
}

// 7d. An average of runs put its slice files in place, then wrote its header.
void AnAveragedRunIsOneChange()
{
    const auto prepare = [](const Folder& dir) {
        pptest::RunData run(kSlices, 2, 4, 4);
        run.Fill(19, 0, 1000);
        ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "runA-", run));
        run.Fill(23, 0, 1000);
        ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "runB-", run));
        Put(dir.File("avg_fmrs.txt"), "2\nrunA- runB-\navg-\navg.fmr\n");
    };
    const int kills = KilledEverywhere(prepare,
                                       [](const Folder& dir) {
                                           CGyroluxDoc doc;
                                           if (!pptest::MakeProject(doc, dir, SmallRun(19)))
                                               return;
                                           MessageRecorder quiet;
                                           AverageFMRs(doc);
                                       },
                                       [](const Folder& dir) {
                                           // Both or neither.
                                           EXPECT_EQ(HeaderDescribesItsSlices(dir, "avg.fmr"),
                                                     fs::exists(dir.File("avg-1.stc")));
                                       });
    EXPECT_GE(kills, 3);
}

// 7e. A new prefix renamed the slice files, then the header was written
// naming it.
void ANewPrefixIsOneChange()
{
    const auto prepare = [](const Folder& dir) { WriteSmallProject(dir, "run.fmr", "run", 29); };
    const int kills = KilledEverywhere(prepare,
                                       [](const Folder& dir) {
                                           MessageRecorder quiet;
                                           CGyroluxDoc doc;
                                           if (!doc.OnOpenDocument(dir.File("run.fmr")))
                                               return;
                                           EditFMRDialogValues in;
                                           in.nVolumes = doc.m_nVolumes;
                                           in.nSlices = doc.m_nSlices;
                                           in.nTR = 2000;
                                           in.nInterSliceTime = 100;
                                           in.fInplaneResolutionX = in.fInplaneResolutionY = 3.0f;
                                           in.fSliceThickness = 3.0f;
                                           in.strPrefix = "renamed-";
                                           gy::EditFMRValues v = MakeEditFMRValues(in);
                                           ChangeSTCPrefix(doc, v);
                                       },
                                       [](const Folder& dir) {
                                           EXPECT_TRUE(HeaderDescribesItsSlices(dir, "run.fmr"));
                                       });
    EXPECT_GE(kills, 2 * kSlices);
}

// 7f. Intra-session alignment put a source's aligned slice files in place,
// then wrote their header.
void AnAlignedRunIsOneChange()
{
    const auto prepare = [](const Folder& dir) {
        const float spacing[3] = {3.0f, 3.0f, 3.0f};
        pptest::RunData run(4, 2, 8, 8);
        run.Fill(31, 100, 1500);
        std::vector<std::uint16_t> volume;
        for (int z = 0; z < 4; ++z)
            volume.insert(volume.end(), run.Image(z, 0), run.Image(z, 0) + run.Pixels());
        ASSERT_TRUE(pptest::WriteAlignmentRun(dir.Folder(), "target", "target-", 8, 8, 4, spacing,
                                              {volume.data(), volume.data()}));
        ASSERT_TRUE(pptest::WriteAlignmentRun(dir.Folder(), "run", "run-", 8, 8, 4, spacing,
                                              {volume.data(), volume.data()}));
    };
    const int kills = KilledEverywhere(prepare,
                                       [](const Folder& dir) {
                                           gy::IntraSessionRequest request;
                                           request.target = dir.File("target.fmr");
                                           request.sources = {dir.File("run.fmr")};
                                           request.threads = 1;
                                           gy::AlignFmrRuns(request);
                                       },
                                       [](const Folder& dir) {
                                           EXPECT_EQ(HeaderDescribesItsSlices(dir, "run_ISA.fmr"),
                                                     fs::exists(dir.File("run_ISA-1.stc")));
                                       });
    EXPECT_GE(kills, 3);
}

// 7g. The disk filled up (no inode left) right before the journal of a swap
// was written: the step said that the folder was read-only.
void AFullDiskIsNotAReadOnlyFolder()
{
    Folder dir;
    const std::string told = gytest::StartChild([&dir] {
        // A small file system of its own on the folder, seen by this process alone.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("gytest", dir.Path().c_str(), "tmpfs", 0, "size=1m,nr_inodes=64") != 0)
            return std::string("SKIP");
        WriteSmallProject(dir, "run.fmr", "run", 43);
        static int synced = 0;
        SetReplacingFileObserver([&dir](ReplacingFileEvent e, const std::string&) {
            // Every new slice file is written: the disk fills up.
            if (e == ReplacingFileEvent::FileSynced && ++synced == kSlices)
                for (int i = 0;; ++i) {
                    const int fd = ::open(dir.File("fill" + std::to_string(i)).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
                    if (fd < 0)
                        break;
                    ::close(fd);
                }
        });
        const ImageEdit edit{ImageEditKind::Rotate180};
        return STCRunEditMessage(EditSTCRun(dir.Folder(), "run", kSlices, 4, 4, 2, edit), edit);
    }).Said();
    if (told == "SKIP")
        return;  // (no mount namespace here)
    EXPECT_NE(told.find("(the disk is full)"), std::string::npos) << told;
    EXPECT_EQ(told.find("read-only"), std::string::npos) << told;
}

// 7h. Two opens of a folder settled one interrupted change at the same moment:
// each undid what the other had undone already and reported that the change
// could not be undone.
void TwoSettlingsOfOneChangeAtOnce()
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Folder dir;
        WriteSmallProject(dir, "run.fmr", "run", 47);
        const std::vector<std::string> old = SliceBytes(dir, "run");
        ASSERT_TRUE(gytest::RunKilledAfterFilesPlaced(2, [&dir] {
            EditSTCRun(dir.Folder(), "run", kSlices, 4, 4, 2, ImageEdit{ImageEditKind::Rotate180});
        }));
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<gytest::ChildAtWork> opens;
        for (int k = 0; k < 4; ++k)
            opens.push_back(gytest::StartChild([&dir, &go] {
                ::close(go[1]);
                char c = 0;
                if (::read(go[0], &c, 1) < 0) {  // all start when the test lets them
                }
                // (Each act of a settling takes a while, as on a busy disk.)
                SetRecoveryActHook([](const std::string&) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(3));
                });
                return RecoverInterruptedChanges(dir.Path().string()).StatusText(dir.Path().string());
            }));
        ::close(go[0]);
        ::close(go[1]);
        std::vector<std::string> told;
        for (gytest::ChildAtWork& c : opens)
            told.push_back(c.Said());
        for (const std::string& text : told)
            EXPECT_EQ(text.find("could not be"), std::string::npos) << text;
        EXPECT_EQ(SliceBytes(dir, "run"), old);
    }
}

// 7i. A motion correction killed after its corrected run was in place lost
// the movies and the parameter file of that correction (the older ones of an
// earlier correction stayed beside the new run), and nothing said so. They
// go in place with the corrected run: both or neither.
void AKilledMotionCorrectionKeepsItsFilesWithItsRun()
{
    const std::string earlier = "of an earlier correction";
    const char* const outputs[] = {"run_Pre3DMC.avi", "run_Post3DMC.avi", "run_3DMC.rtc"};
    pptest::RunData run(4, 3, 12, 12);
    run.Fill(53, 200, 1800);
    const auto prepare = [&](const Folder& dir) {
        ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "run", run));
        for (const char* name : outputs)
            Put(dir.File(name), earlier);
    };
    const auto correct = [&](const Folder& dir) {
        CGyroluxDoc doc;
        doc.m_strDataType = ".fmr";
        doc.m_bFMRLoaded = 1;
        doc.m_strProjectFolder = dir.Folder();
        doc.m_strFMRPath = dir.File("run.fmr");
        doc.m_strFileName = "run.fmr";
        doc.m_strPrefix = "run";
        doc.m_strNewPrefix = "run_3DMC";
        doc.m_nSlices = run.slices;
        doc.m_nDimY = run.rows;
        doc.m_nDimX = run.columns;
        doc.m_nVolumes = run.volumes;
        doc.m_fInplaneResolutionX = doc.m_fInplaneResolutionY = 3.0f;
        doc.m_fSliceThickness = 3.0f;
        doc.m_bMotionMovies = 1;
        MessageRecorder quiet;
        MotionCorrection(doc);
    };
    const int kills = KilledEverywhere(prepare, correct, [&](const Folder& dir) {
        const bool corrected = fs::exists(dir.File("run_3DMC1.stc"));
        for (const char* name : outputs)
            EXPECT_EQ(Read(dir.File(name)) != earlier, corrected) << name << (corrected ? " of the earlier correction "
                                                                                        "beside the corrected run"
                                                                                      : " of a run not corrected");
    });
    EXPECT_GE(kills, 4);
    // Not killed, the correction puts its own files in place.
    Folder dir;
    prepare(dir);
    correct(dir);
    for (const char* name : outputs)
        EXPECT_NE(Read(dir.File(name)), earlier) << name;
}

// 8. A backup tool copies the journal first (its name sorts first) and the
// slice files last: a backup taken while an in-place step put its second of
// eight new slice files in place holds the journal of a change under way, the
// older copies made by then (or none) and every slice file new. Put back
// after the step ended, the next open removed every slice file. Nothing is
// removed or renamed, and the message calls the slices what they are.
void ABackupThatCaughtTheEndOfAStep()
{
    constexpr int kEight = 8;
    const ImageEdit edit{ImageEditKind::Rotate180};
    for (const bool withOlderCopies : {true, false}) {
        SCOPED_TRACE(withOlderCopies ? "the backup holds the older copies of two slices" : "the backup holds none");
        Folder dir;
        pptest::RunData run(kEight, 2, 4, 4);
        run.Fill(61, 100, 900);
        ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "run", run));
        FmrHeader h = SmallHeader("run");
        h.nSlices = kEight;
        Put(dir.File("run.fmr"), FormatFmrHeader(h, 2));
        // What the backup read at the second rename: the journal and the
        // older copies, with their times (as rsync -a and cp -a keep them).
        struct Copied {
            std::string name, bytes;
            struct timespec times[2];
        };
        std::vector<Copied> backup;
        int renamed = 0;
        SetReplacingFileObserver([&](ReplacingFileEvent e, const std::string&) {
            if (e != ReplacingFileEvent::Renamed || ++renamed != 2)
                return;
            for (const std::string& name : dir.Entries()) {
                const bool journal = name.rfind(gyjournal::kJournalStem, 0) == 0;
                // (The older copies of the slices the backup had read by then.)
                const bool early = name.rfind("run1.stc.gyrolux~bak-", 0) == 0 || name.rfind("run2.stc.gyrolux~bak-", 0) == 0;
                if (!journal && !(withOlderCopies && early))
                    continue;
                struct stat st {};
                ::stat(dir.File(name).c_str(), &st);
                backup.push_back({name, Read(dir.File(name)), {st.st_atim, st.st_mtim}});
            }
        });
        const STCRunEditResult edited = EditSTCRun(dir.Folder(), "run", kEight, 4, 4, 2, edit);
        SetReplacingFileObserver(nullptr);
        ASSERT_TRUE(edited.Ok()) << STCRunEditMessage(edited, edit);
        ASSERT_EQ(backup.size(), withOlderCopies ? 3u : 1u);
        std::vector<std::string> edits;
        for (int s = 1; s <= kEight; ++s)
            edits.push_back(Read(dir.File("run" + std::to_string(s) + ".stc")));
        // Put back over the study: the slice files, of the same size and
        // time, are left as they are; the rest is made anew.
        for (const Copied& c : backup) {
            Put(dir.File(c.name), c.bytes);
            ::utimensat(AT_FDCWD, dir.File(c.name).c_str(), c.times, 0);
        }
        Told told;
        FmrHeader read;
        const FmrReadResult opened = ReadFmrHeaderFile(dir.File("run.fmr"), read);
        const std::string all = told.All() + opened.message;
        std::vector<std::string> now;
        for (int s = 1; s <= kEight; ++s)
            now.push_back(Read(dir.File("run" + std::to_string(s) + ".stc")));
        EXPECT_EQ(now, edits) << "slice files are gone or changed: " << all;
        for (const Copied& c : backup)
            EXPECT_TRUE(fs::exists(dir.File(c.name))) << c.name;
        EXPECT_EQ(all.find("removed files"), std::string::npos) << all;
        // The slice files are the change's, and said to be; no advice leaves
        // a run of older and newer slices.
        EXPECT_EQ(opened.status, FmrReadStatus::InterruptedChange) << all;
        EXPECT_NE(all.find("ewer than before the change: run1.stc, run2.stc"), std::string::npos) << all;
        EXPECT_EQ(all.find("as before it"), std::string::npos) << all;
        EXPECT_EQ(all.find("one of its changes is in place"), std::string::npos) << all;
        EXPECT_EQ(all.find("rename "), std::string::npos) << all;
        ExpectNoFolderAdvice(all);
    }
}

struct Row {
    const char* item;
    void (*reproduce)();
};

const Row kRows[] = {
    {"1: user files named like leftovers, and a Prefix into another folder", UserFilesThatLookLikeLeftovers},
    {"2: journals naming files outside their folder", JournalsNamingFilesOutsideTheirFolder},
    {"3: a folder copied after a crash", ACopiedFolderLeavesTheOriginalAlone},
    {"4: a journal cut at every length", AJournalCutAtEveryLength},
    {"5: files that are no longer the change's", FilesThatAreNoLongerTheChanges},
    {"6: two programs on one run", TwoProgramsOnOneRun},
    {"7a: an untitled project saved under a name", ASavedUntitledProjectIsOneChange},
    {"7b: a named slice timing repeated", ARepeatedNamedStepIsOneChange},
    {"7c: a preprocessing chain repeated", ARepeatedPreprocessingChainIsOneChange},
    {"7d: an average of runs", AnAveragedRunIsOneChange},
    {"7e: a new prefix of the slice files", ANewPrefixIsOneChange},
    {"7f: an aligned run", AnAlignedRunIsOneChange},
    {"7g: a full disk while the journal is written", AFullDiskIsNotAReadOnlyFolder},
    {"7h: two settlings of one change at once", TwoSettlingsOfOneChangeAtOnce},
    {"7i: a killed motion correction", AKilledMotionCorrectionKeepsItsFilesWithItsRun},
};

// 9. A run is one run however its header spells its slice files: a copy of
// a study taken while a step ran was refused through run.fmr, and opened
// through a header whose Prefix was "./run", "../copy/run" or the whole path,
// or through a header in another folder. A header with a whole path as its
// Prefix could not be opened at all.
void ARunIsOneRunHoweverItsHeaderSpellsIt()
{
    Folder study, copy, elsewhere;
    WriteSmallProject(study, "run.fmr", "run", 67);
    ASSERT_TRUE(gytest::RunKilledAfterFilesPlaced(2, [&study] {
        EditSTCRun(study.Folder(), "run", kSlices, 4, 4, 2, ImageEdit{ImageEditKind::Rotate180});
    }));
    fs::remove_all(copy.Path());
    fs::copy(study.Path(), copy.Path(), fs::copy_options::recursive);
    const std::string name = copy.Path().filename().string();
    Put(copy.File("dot.fmr"), FormatFmrHeader(SmallHeader("./run"), 2));
    Put(copy.File("up.fmr"), FormatFmrHeader(SmallHeader("../" + name + "/run"), 2));
    Put(copy.File("whole.fmr"), FormatFmrHeader(SmallHeader(copy.File("run")), 2));
    Put(elsewhere.File("other.fmr"), FormatFmrHeader(SmallHeader("../" + name + "/run"), 2));
    MessageRecorder quiet;
    for (const std::string& header : {copy.File("run.fmr"), copy.File("dot.fmr"), copy.File("up.fmr"),
                                      copy.File("whole.fmr"), elsewhere.File("other.fmr")}) {
        const auto before = Contents(copy.Path());
        FmrHeader h;
        const FmrReadResult r = ReadFmrHeaderFile(header, h);
        EXPECT_EQ(r.status, FmrReadStatus::InterruptedChange) << header << " opens a half-changed run";
        if (header == elsewhere.File("other.fmr")) {
            EXPECT_EQ(Contents(copy.Path()), before) << "an open in another folder changed the run's folder";
        }
    }
    // A whole path as the Prefix opens (its lock file beside its slice files).
    Folder clean;
    WriteSmallProject(clean, "run.fmr", "run", 71);
    Put(clean.File("whole.fmr"), FormatFmrHeader(SmallHeader(clean.File("run")), 2));
    pptest::CurrentFolderKeeper keep;
    CGyroluxDoc doc;
    EXPECT_TRUE(doc.OnOpenDocument(clean.File("whole.fmr"))) << (quiet.Entries().empty() ? std::string()
                                                                                        : quiet.Entries().back().text);
}

// A step of `edit` on the run "run" in a child process, stopped after its
// second new slice file went in place: the child's number, or -1.
pid_t StopAStepAfterTwoSlices(const Folder& dir, const ImageEdit& edit)
{
    std::fflush(nullptr);
    const pid_t writer = ::fork();
    if (writer == 0) {
        static int placed = 0;
        SetReplacingFileObserver([](ReplacingFileEvent e, const std::string&) {
            if (e == ReplacingFileEvent::Renamed && ++placed == 2)
                ::raise(SIGSTOP);
        });
        ::_exit(EditSTCRun(dir.Folder(), "run", kSlices, 4, 4, 2, edit).Ok() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(writer, &status, WUNTRACED) != writer || !WIFSTOPPED(status))
        return -1;
    return writer;
}

// The same, with its journal's name made another file than the one it
// locked (as a file system that gives a second name a node of its own shows
// it).
pid_t StopAStepWhoseJournalLockIsNotSeen(const Folder& dir, const ImageEdit& edit)
{
    const pid_t writer = StopAStepAfterTwoSlices(dir, edit);
    if (writer <= 0)
        return writer;
    for (const std::string& name : dir.Entries()) {
        if (name.rfind(gyjournal::kJournalStem, 0) != 0)
            continue;
        Put(dir.File("unlocked"), Read(dir.File(name)));
        fs::rename(dir.File("unlocked"), dir.File(name));
    }
    return writer;
}

// 10. On a file system that gives a file's second name a node of its own (a
// FUSE mount without RENAME_NOREPLACE), the lock on a journal is not seen
// through its name: a second program undid a live step under its writer,
// which then ended with a run of older and newer slices. The journal's name is
// here another file than the one its writer locked, as there.
void AJournalWhoseLockIsNotSeenIsLeftToItsRunsWriter()
{
    Folder dir;
    WriteSmallProject(dir, "run.fmr", "run", 73);
    const ImageEdit edit{ImageEditKind::FlipVertically};
    const pid_t writer = StopAStepWhoseJournalLockIsNotSeen(dir, edit);
    ASSERT_GT(writer, 0);
    int status = 0;
    const FolderRecovery r = RecoverInterruptedChanges(dir.Path().string());
    EXPECT_TRUE(r.restored.empty() && r.removed.empty()) << r.StatusText(dir.Path().string());
    EXPECT_FALSE(r.busy.empty()) << r.StatusText(dir.Path().string());
    ::kill(writer, SIGCONT);
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Folder reference;
    WriteSmallProject(reference, "run.fmr", "run", 73);
    ASSERT_TRUE(EditSTCRun(reference.Folder(), "run", kSlices, 4, 4, 2, edit).Ok());
    EXPECT_EQ(SliceBytes(dir, "run"), SliceBytes(reference, "run"));
}

// 11. A study in the lower layer of an overlay (a container's image): the
// older copy's second name copies the file up, with a new birth time, so the
// identity recorded before it no longer matched. Every in-place step left
// its older copies behind and the run was refused from then on; a killed
// step was half undone. Here a step ends, and another is killed part-way.
void AStudyInTheLowerLayerOfAnOverlay()
{
    Folder dir;
    const std::string told = gytest::StartChild([&dir] {
        const fs::path lower = dir.Path() / "lower", upper = dir.Path() / "upper", work = dir.Path() / "work",
                       merged = dir.Path() / "merged";
        for (const fs::path& p : {lower, upper, work, merged})
            fs::create_directory(p);
        const std::string options = "lowerdir=" + lower.string() + ",upperdir=" + upper.string() +
                                    ",workdir=" + work.string();
        pptest::RunData run(kSlices, 2, 4, 4);
        run.Fill(79, 100, 900);
        if (!pptest::WriteRun(lower.string() + "/", "run", run))
            return std::string("the run could not be written");
        Put((lower / "run.fmr").string(), FormatFmrHeader(SmallHeader("run"), 2));
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("gytest", merged.c_str(), "overlay", 0, options.c_str()) != 0)
            return std::string("SKIP");
        const std::string m = merged.string() + "/";
        std::string out;
        const auto leftovers = [&m] {
            std::string names;
            for (const auto& e : fs::directory_iterator(m))
                if (e.path().filename().string().find(".gyrolux~") != std::string::npos)
                    names += " " + e.path().filename().string();
            return names;
        };
        std::vector<std::string> before;
        for (int s = 1; s <= kSlices; ++s)
            before.push_back(Read(STCSliceFileName(m, "run", s)));
        const ImageEdit edit{ImageEditKind::Rotate180};
        const STCRunEditResult done = EditSTCRun(m, "run", kSlices, 4, 4, 2, edit);
        if (!done.Ok())
            out += "the step failed: " + STCRunEditMessage(done, edit) + "\n";
        if (const std::string left = leftovers(); !left.empty())
            out += "the step that ended left:" + left + "\n";
        FmrHeader h;
        if (const FmrReadResult r = ReadFmrHeaderFile(m + "run.fmr", h); r.status != FmrReadStatus::Ok)
            out += "the run is refused after a step that ended: " + r.message + "\n";
        std::vector<std::string> edited;
        for (int s = 1; s <= kSlices; ++s)
            edited.push_back(Read(STCSliceFileName(m, "run", s)));
        if (edited == before)
            out += "the step changed nothing\n";
        if (!gytest::RunKilledAfterFilesPlaced(2, [&m, &edit] { EditSTCRun(m, "run", kSlices, 4, 4, 2, edit); }))
            out += "the second step was not killed\n";
        const FmrReadResult again = ReadFmrHeaderFile(m + "run.fmr", h);
        if (again.status != FmrReadStatus::Ok)
            out += "the run is refused after a killed step: " + again.message + "\n";
        for (int s = 1; s <= kSlices; ++s)
            if (Read(STCSliceFileName(m, "run", s)) != edited[static_cast<std::size_t>(s - 1)])
                out += "slice " + std::to_string(s) + " is not as before the killed step\n";
        if (const std::string left = leftovers(); !left.empty())
            out += "the killed step left:" + left + "\n";
        return out;
    }).Said();
    if (told == "SKIP")
        GTEST_SKIP() << "no overlay file system can be mounted here (it needs the right to make a mount namespace)";
    EXPECT_EQ(told, "");
}

// 12. A disk that shows every file as one owner (a share mounted for one
// user, sshfs, an export that maps every user to one): the owner of a
// journal is not its writer, so nobody could settle a killed change, the
// message named the share's owner as its user, and another user was told to
// undo a change by hand while it ran. Here every file is made under another
// owner than its maker's user, as there.
void ADiskThatShowsEveryFileAsOneOwner()
{
    constexpr uid_t kShown = 54321, kOther = 54322;
    Folder dir;
    ::chmod(dir.Path().c_str(), 0777);
    // Runs `work` in a process of `user` to which the disk shows every file
    // (also the ones it makes) as kShown.
    const auto as = [](uid_t user, const std::function<std::string()>& work) {
        return gytest::StartChild([user, work] {
            if (::setresuid(user, 0, 0) != 0)
                return std::string("SKIP");
            ::setfsuid(kShown);
            if (::setfsuid(kShown) != static_cast<int>(kShown))
                return std::string("SKIP");
            return work();
        }).Said();
    };
    const ImageEdit edit{ImageEditKind::FlipVertically};
    const std::string told = as(::getuid(), [&dir, &as, &edit] {
        pptest::RunData run(kSlices, 2, 4, 4);
        run.Fill(83, 100, 900);
        if (!pptest::WriteRun(dir.Folder(), "run", run))
            return std::string("the run could not be written\n");
        Put(dir.File("run.fmr"), FormatFmrHeader(SmallHeader("run"), 2));
        std::string out;
        // A step at work, its journal's lock not seen: another user waits.
        const pid_t writer = StopAStepWhoseJournalLockIsNotSeen(dir, edit);
        if (writer <= 0)
            return std::string("the step was not stopped\n");
        int status = 0;
        out += as(kOther, [&dir] {
            const FolderRecovery r = RecoverInterruptedChanges(dir.Path().string());
            return r.busy.empty() || !r.unsettled.empty()
                       ? "another user is not told that the step is at work: " + r.StatusText(dir.Path().string()) + "\n"
                       : std::string();
        });
        ::kill(writer, SIGCONT);
        if (::waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            out += "the step at work failed\n";
        // A step killed part-way: another user is told whose it is, and its
        // user's next open puts the run back.
        const std::vector<std::string> before = SliceBytes(dir, "run");
        if (!gytest::RunKilledAfterFilesPlaced(2, [&dir, &edit] { EditSTCRun(dir.Folder(), "run", kSlices, 4, 4, 2, edit); }))
            out += "the step was not killed\n";
        out += as(kOther, [&dir] {
            const FolderRecovery r = RecoverInterruptedChanges(dir.Path().string());
            return r.unsettled.size() != 1 || r.unsettled[0].reason.find("belongs to " + gyjournal::UserText(0)) ==
                                                  std::string::npos
                       ? "another user is not told whose the killed step is: " + r.StatusText(dir.Path().string()) + "\n"
                       : std::string();
        });
        FmrHeader h;
        if (const FmrReadResult r = ReadFmrHeaderFile(dir.File("run.fmr"), h); r.status != FmrReadStatus::Ok)
            out += "its user can not settle the killed step: " + r.message + "\n";
        if (SliceBytes(dir, "run") != before)
            out += "the run is not as before the killed step\n";
        for (const std::string& name : dir.Entries())
            if (name.find(gyjournal::kOwnMark) != std::string::npos && name.rfind(gyjournal::kLockStem, 0) != 0)
                out += "left: " + name + "\n";
        return out;
    });
    if (told == "SKIP")
        GTEST_SKIP() << "files can be made under another owner than their maker's user only by the superuser";
    EXPECT_EQ(told, "");
}

// 13. A container started anew gives its processes the numbers the ended
// ones had: a process took the temporary file and working folder that a
// killed process of its number had left for its own, and they stayed.
void AProcessWithTheNumberOfAnEndedOne()
{
    Folder dir;
    Put(dir.File("run1.stc"), "slice");
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::fflush(nullptr);
        const pid_t ended = ::fork();
        if (ended == 0) {
            const std::string tail = std::to_string(::getuid()) + "-" + std::to_string(::getpid()) + "-0";
            Put(dir.File("run1.stc.gyrolux~tmp-" + tail), "half written");
            fs::create_directory(dir.File(".gyrolux~work-run-" + tail));
            ::_exit(0);
        }
        ::waitpid(ended, nullptr, 0);
        // The next process is given the ended one's number.
        {
            std::ofstream last("/proc/sys/kernel/ns_last_pid");
            last << ended - 1;
            last.flush();
            if (!last)
                GTEST_SKIP() << "the next process number can be chosen only by the superuser";
        }
        std::fflush(nullptr);
        const pid_t again = ::fork();
        if (again == 0) {
            if (::getpid() != ended)
                ::_exit(2);
            RecoverInterruptedChanges(dir.Path().string());
            ::_exit(dir.Entries() == std::vector<std::string>{"run1.stc"} ? 0 : 1);
        }
        int status = 0;
        ::waitpid(again, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 2) {
            for (const std::string& name : dir.Entries())
                if (name != "run1.stc")
                    fs::remove_all(dir.File(name));
            continue;  // another process took the number first
        }
        std::string left;
        for (const std::string& name : dir.Entries())
            left += " " + name;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "what the ended process left stays:" << left;
        return;
    }
    GTEST_SKIP() << "no process was given the ended one's number";
}

// 14. A disk plugged in again, or mounted anew, may have another device
// number: a killed step's journal on it was taken for one of a copy, and the
// run stayed refused. Here the journal recorded the disk under another
// number than the one it has now; the folder and its files are the same.
void ADiskPluggedInAgainUnderAnotherNumber()
{
    Folder dir;
    WriteSmallProject(dir, "run.fmr", "run", 89);
    const std::vector<std::string> before = SliceBytes(dir, "run");
    ASSERT_TRUE(gytest::RunKilledAfterFilesPlaced(2, [&dir] {
        EditSTCRun(dir.Folder(), "run", kSlices, 4, 4, 2, ImageEdit{ImageEditKind::Rotate180});
    }));
    struct stat st {};
    ASSERT_EQ(::stat(dir.Path().c_str(), &st), 0);
    const std::string now = std::to_string(st.st_dev), then = std::to_string(st.st_dev + 7);
    for (const std::string& name : dir.Entries()) {
        if (name.rfind(gyjournal::kJournalStem, 0) != 0)
            continue;
        std::vector<std::string> contents;
        std::istringstream lines(Read(dir.File(name)));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields = gyjournal::SplitLine(line);
            fields.pop_back();  // its checksum
            std::string content;
            for (std::string& field : fields) {
                const bool folderLine = fields[0] == "folder" || fields[0] == "place";
                if ((folderLine && field == now) || field.rfind(now + ":", 0) == 0)
                    field = then + field.substr(now.size());
                content += (content.empty() ? "" : "\t") + gyjournal::Escape(field);
            }
            contents.push_back(content);
        }
        Put(dir.File(name), JournalText(contents));
    }
    const FolderRecovery r = RecoverInterruptedChanges(dir.Path().string());
    EXPECT_TRUE(r.unsettled.empty()) << r.StatusText(dir.Path().string());
    EXPECT_EQ(SliceBytes(dir, "run"), before) << r.StatusText(dir.Path().string());
}

// 15. On a file system that ignores case (a FAT disk), "RUN1.stc" is the
// file "run1.stc": a second header whose Prefix spelled the run in other case
// opened a half-changed run that its own header refused. Here the slice
// files of a copy taken while a step ran have both spellings, as there.
void ARunSpelledInOtherCaseWhereCaseIsIgnored()
{
    Folder study, copy;
    WriteSmallProject(study, "run.fmr", "run", 97);
    ASSERT_TRUE(gytest::RunKilledAfterFilesPlaced(2, [&study] {
        EditSTCRun(study.Folder(), "run", kSlices, 4, 4, 2, ImageEdit{ImageEditKind::Rotate180});
    }));
    fs::remove_all(copy.Path());
    fs::copy(study.Path(), copy.Path(), fs::copy_options::recursive);
    for (int s = 1; s <= kSlices; ++s)
        fs::create_hard_link(STCSliceFileName(copy.Folder(), "run", s), STCSliceFileName(copy.Folder(), "RUN", s));
    Put(copy.File("upper.fmr"), FormatFmrHeader(SmallHeader("RUN"), 2));
    MessageRecorder quiet;
    for (const std::string& header : {copy.File("run.fmr"), copy.File("upper.fmr")}) {
        FmrHeader h;
        EXPECT_EQ(ReadFmrHeaderFile(header, h).status, FmrReadStatus::InterruptedChange)
            << header << " opens a half-changed run";
    }
}

// ---- a FUSE mount ----------------------------------------------------------------------

// A temporary folder shown through a FUSE mount of bindfs, a file system that
// hands every call on to the folder below as FUSE does (as sshfs, a share
// mounted through FUSE and the like): the mount has a device number of its
// own, a second name of a file is a node of its own, whose locks the first
// name does not see, and a rename that must not replace a file is refused
// (EINVAL). It is unmounted when the fixture goes, also when a row fails;
// Skip() names why there is none.
class FuseMount {
public:
    FuseMount()
    {
        if (::geteuid() != 0)
            m_skip = "the FUSE rows mount with bindfs, which they do as the superuser only";
        else if (::access("/dev/fuse", R_OK | W_OK) != 0)
            m_skip = "this machine has no /dev/fuse";
        else if (::access(kBindfs, X_OK) != 0)
            m_skip = std::string(kBindfs) + " is missing (Debian's package bindfs)";
        else
            Mount();
    }
    ~FuseMount() { Unmount(); }
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    // Why there is no mount ("" when there is one).
    const std::string& Skip() const { return m_skip; }
    // The mount, and the folder it shows.
    const Folder& Shown() const { return m_shown; }
    const Folder& Below() const { return m_below; }
    // Unmounted and mounted again, as a share is after a new login, with
    // another device number (the number it had is taken meanwhile by a
    // mount of another folder). The system may free the old number only
    // after the unmount has returned, and other mounts on the machine take
    // and free numbers too: until the mount has another number, a mount of
    // another folder is kept for each try, which holds the number it got.
    // False (with Skip) when it could not be mounted again.
    bool Remount()
    {
        const std::uint64_t old = Device();
        Unmount();
        std::vector<std::unique_ptr<FuseMount>> others;
        for (int attempt = 0; attempt < 16; ++attempt) {
            others.push_back(std::make_unique<FuseMount>());
            if (!others.back()->Skip().empty()) {
                m_skip = others.back()->Skip();
                return false;
            }
            if (!Mount())
                return false;
            if (Device() != old)
                return true;
            Unmount();
        }
        m_skip = "every mount made anew had the device number of the old one";
        return false;
    }
    // The mount's device number (0 when it can not be looked at).
    std::uint64_t Device() const
    {
        struct stat st {};
        return ::stat(Shown().Path().c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_dev) : 0;
    }

private:
    static constexpr const char* kBindfs = "/usr/bin/bindfs";

    bool Mount()
    {
        std::string said;
        struct stat below {}, shown {};
        m_mounted = gytest::RunMediaTool({kBindfs, Below().Path().string(), Shown().Path().string()}, said);
        if (!m_mounted || ::stat(Shown().Path().c_str(), &shown) != 0 || ::stat(Below().Path().c_str(), &below) != 0 ||
            shown.st_dev == below.st_dev) {
            m_skip = "bindfs could not mount a folder here: " + said;
            return false;
        }
        return true;
    }
    void Unmount()
    {
        if (!m_mounted)
            return;
        std::string said;
        if (!gytest::RunMediaTool({"/usr/bin/fusermount3", "-u", Shown().Path().string()}, said))
            ::umount2(Shown().Path().c_str(), MNT_DETACH);
        m_mounted = false;
    }

    Folder m_below, m_shown;
    bool m_mounted = false;
    std::string m_skip;
};

// The names of the program's own files in the folder other than run locks.
std::string ProgramFilesLeft(const Folder& dir)
{
    std::string names;
    for (const std::string& name : dir.Entries())
        if (name.find(gyjournal::kOwnMark) != std::string::npos && name.rfind(gyjournal::kLockStem, 0) != 0)
            names += " " + name;
    return names;
}

// The small run of seed `seed` after `edit`, made on the disk of the tests'
// temporary folders.
std::vector<std::string> EditedRun(unsigned seed, const ImageEdit& edit)
{
    Folder reference;
    WriteSmallProject(reference, "run.fmr", "run", seed);
    EXPECT_TRUE(EditSTCRun(reference.Folder(), "run", kSlices, 4, 4, 2, edit).Ok());
    return SliceBytes(reference, "run");
}

// F1. A step on a FUSE mount: its journal is locked under its name and seen
// there by another program, which leaves the step at work alone and is told
// who makes it; the step ends whole and leaves nothing of its own.
void AStepOnAFuseMount(FuseMount& mount)
{
    const Folder& dir = mount.Shown();
    WriteSmallProject(dir, "run.fmr", "run", 101);
    const ImageEdit edit{ImageEditKind::FlipVertically};
    const pid_t writer = StopAStepAfterTwoSlices(dir, edit);
    ASSERT_GT(writer, 0);
    const FolderRecovery r = RecoverInterruptedChanges(dir.Path().string());
    EXPECT_TRUE(r.restored.empty() && r.removed.empty() && r.unsettled.empty()) << r.StatusText(dir.Path().string());
    EXPECT_FALSE(r.busy.empty()) << r.StatusText(dir.Path().string());
    const ImageEdit second{ImageEditKind::Rotate180};
    const STCRunEditResult refused = EditSTCRun(dir.Folder(), "run", kSlices, 4, 4, 2, second);
    EXPECT_EQ(refused.status, STCRunEditStatus::RunBusy) << STCRunEditMessage(refused, second);
    EXPECT_NE(STCRunEditMessage(refused, second).find(std::to_string(writer)), std::string::npos)
        << STCRunEditMessage(refused, second);
    ::kill(writer, SIGCONT);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(SliceBytes(dir, "run"), EditedRun(101, edit));
    EXPECT_EQ(ProgramFilesLeft(dir), "");
    FmrHeader h;
    const FmrReadResult opened = ReadFmrHeaderFile(dir.File("run.fmr"), h);
    EXPECT_EQ(opened.status, FmrReadStatus::Ok) << opened.message;
}

// F2. A step killed part-way on a FUSE mount is undone whole by the next open:
// through the mount as it was, through the mount made anew (another device
// number), and through the folder below it (another device number, the
// fields FUSE does not tell known); a step killed on the folder below is
// undone whole through the mount. A file's identity is the same file's on
// each, and no slice file is removed that is not put back.
enum class KilledAndOpened { OnTheMount, OnTheMountMadeAnew, KilledOnTheMountOpenedBelow, KilledBelowOpenedOnTheMount };

void AStepKilledOnAFuseMount(FuseMount& mount, KilledAndOpened how)
{
    using K = KilledAndOpened;
    const Folder& killedIn = how == K::KilledBelowOpenedOnTheMount ? mount.Below() : mount.Shown();
    const Folder& openedIn = how == K::KilledOnTheMountOpenedBelow ? mount.Below() : mount.Shown();
    WriteSmallProject(killedIn, "run.fmr", "run", 103);
    const std::vector<std::string> before = SliceBytes(killedIn, "run");
    ASSERT_TRUE(gytest::RunKilledAfterFilesPlaced(2, [&killedIn] {
        EditSTCRun(killedIn.Folder(), "run", kSlices, 4, 4, 2, ImageEdit{ImageEditKind::Rotate180});
    }));
    if (how == K::OnTheMountMadeAnew) {
        const std::uint64_t device = mount.Device();
        ASSERT_TRUE(mount.Remount()) << mount.Skip();
        ASSERT_NE(mount.Device(), device);
    }
    Told told;
    FmrHeader h;
    const FmrReadResult opened = ReadFmrHeaderFile(openedIn.File("run.fmr"), h);
    EXPECT_EQ(opened.status, FmrReadStatus::Ok) << opened.message << told.All();
    EXPECT_EQ(SliceBytes(openedIn, "run"), before) << told.All();
    EXPECT_EQ(ProgramFilesLeft(openedIn), "") << told.All();
}

// F3. The rename that must not replace a file, which a FUSE file system may
// refuse (EINVAL): made another way, it replaces no file, and it is done when
// it says so.
void ARenameThatMustNotReplaceOnAFuseMount(FuseMount& mount)
{
    const Folder& dir = mount.Shown();
    Put(dir.File("a"), "the file a");
    Put(dir.File("b"), "the file b");
    const int folder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(gyjournal::RenameNoReplaceAt(folder, "a", folder, "b"), EEXIST);
    EXPECT_EQ(Read(dir.File("a")), "the file a");
    EXPECT_EQ(Read(dir.File("b")), "the file b");
    const FileStamp identity = FileStampOf(dir.File("a"));
    EXPECT_EQ(gyjournal::RenameNoReplaceAt(folder, "a", folder, "c"), 0);
    EXPECT_FALSE(fs::exists(dir.File("a")));
    EXPECT_EQ(Read(dir.File("c")), "the file a");
    // (The renamed file is the same file, by the identity the journal records.)
    EXPECT_EQ(FileStampOf(dir.File("c")), identity);
    ::close(folder);
}

struct FuseRow {
    const char* item;
    void (*reproduce)(FuseMount&);
};

const FuseRow kFuseRows[] = {
    {"F1: a step on a FUSE mount", AStepOnAFuseMount},
    {"F2a: a step killed on a FUSE mount, opened there",
     [](FuseMount& m) { AStepKilledOnAFuseMount(m, KilledAndOpened::OnTheMount); }},
    {"F2b: a step killed on a FUSE mount, opened through the mount made anew",
     [](FuseMount& m) { AStepKilledOnAFuseMount(m, KilledAndOpened::OnTheMountMadeAnew); }},
    {"F2c: a step killed on a FUSE mount, opened through the folder below",
     [](FuseMount& m) { AStepKilledOnAFuseMount(m, KilledAndOpened::KilledOnTheMountOpenedBelow); }},
    {"F2d: a step killed on the folder below a FUSE mount, opened through the mount",
     [](FuseMount& m) { AStepKilledOnAFuseMount(m, KilledAndOpened::KilledBelowOpenedOnTheMount); }},
    {"F3: a rename that must not replace a file, on a FUSE mount", ARenameThatMustNotReplaceOnAFuseMount},
};

// The same journal on disks and copies that behave otherwise than the disk
// the change was made on.
const Row kOtherDisks[] = {
    {"8: a backup that caught the end of a step, put back", ABackupThatCaughtTheEndOfAStep},
    {"9: a run's header that spells its slice files another way", ARunIsOneRunHoweverItsHeaderSpellsIt},
    {"10: a journal whose lock is not seen through its name", AJournalWhoseLockIsNotSeenIsLeftToItsRunsWriter},
    {"11: a study in the lower layer of an overlay", AStudyInTheLowerLayerOfAnOverlay},
    {"12: a disk that shows every file as one owner", ADiskThatShowsEveryFileAsOneOwner},
    {"13: a process with the number of an ended one", AProcessWithTheNumberOfAnEndedOne},
    {"14: a disk plugged in again under another device number", ADiskPluggedInAgainUnderAnotherNumber},
    {"15: a run spelled in other case where case is ignored", ARunSpelledInOtherCaseWhereCaseIsIgnored},
};

}  // namespace rrtest

TEST(RunRecovery, TouchesOnlyWhatTheChangeMadeAndNamesTheRest)
{
    RegisterDocument();
    RegisterPreprocessing();
    for (const rrtest::Row& row : rrtest::kRows) {
        SCOPED_TRACE(row.item);
        row.reproduce();
    }
}

TEST(RunRecovery, DoesNoHarmWhereTheDiskOrACopyIsNotAsTheChangeLeftIt)
{
    RegisterDocument();
    RegisterPreprocessing();
    for (const rrtest::Row& row : rrtest::kOtherDisks) {
        SCOPED_TRACE(row.item);
        row.reproduce();
    }
}

TEST(RunRecovery, KeepsItsPromisesOnAFuseMount)
{
    RegisterDocument();
    RegisterPreprocessing();
    for (const rrtest::FuseRow& row : rrtest::kFuseRows) {
        SCOPED_TRACE(row.item);
        rrtest::FuseMount mount;
        if (!mount.Skip().empty())
            GTEST_SKIP() << mount.Skip();
        row.reproduce(mount);
    }
}

// Why: the lock file of a run is a name of the program's own beside the run; one that stood for a user's file (a
// hard link an unpacked archive made) was truncated and written with the name of the process that locked the run.
TEST(RunRecovery, ALockFileThatIsAnotherNameOfAUsersFileIsNeverWrittenThrough)
{
    RegisterDocument();
    rrtest::Folder dir;
    rrtest::WriteSmallProject(dir, "run.fmr", "run", 41);
    rrtest::Put(dir.File("anat.vmr"), "the user's volume");
    std::filesystem::create_hard_link(dir.File("anat.vmr"), STCRunLockPath(dir.Folder(), "run"));
    const STCRunEditResult r =
        EditSTCRun(dir.Folder(), "run", rrtest::kSlices, 4, 4, 2, ImageEdit{ImageEditKind::Rotate180});
    EXPECT_TRUE(r.Ok()) << STCRunEditMessage(r, ImageEdit{ImageEditKind::Rotate180});
    EXPECT_EQ(rrtest::Read(dir.File("anat.vmr")), "the user's volume");
}
