// Changes of several files that survive the end of their process: a change
// killed after any of its steps is undone by the next recovery of its folder
// (finished when it was committed), a change of a process that still runs is
// left alone, and what ended processes left beside their targets goes when
// the program next writes there. Every replacing write reaches the disk
// before its rename publishes it.
#include "common/FileBytes.h"
#include "platform/FileChangeJournal.h"
#include "platform/FileChangeJournalText.h"
#include "platform/ReplacingFile.h"
#include "platform/StatusText.h"
#include "platform/UnansweredDialogs.h"

#include "common/KilledChange.h"
#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return gytest::StreamBytes(in);
}

void Write(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

std::vector<std::string> Names(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string HostNameForTest()
{
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}


// A change of three files in one folder: b.dat replaced (its old file kept
// as a second name, its new one made), c.dat made, and a.dat and d.dat swapping names through
// a temporary name.
void ChangeFiles(const fs::path& dir)
{
    FileChangeJournal journal;
    std::string error;
    if (!journal.Begin(dir.string(), error))
        return;
    const std::string b = (dir / "b.dat").string();
    ReplacingFileWriter nb;
    nb.Open(b);
    nb.Write("b-new", 5);
    const std::string backup = FreeBackupName(b);
    journal.Keep(b, backup);
    ::link(b.c_str(), backup.c_str());
    journal.Create(b);  // its identity is recorded when the write puts it in place
    nb.Commit(false);
    const std::string c = (dir / "c.dat").string();
    ReplacingFileWriter nc;
    nc.Open(c);
    nc.Write("c-new", 5);
    journal.Create(c);
    nc.Commit(false);
    const auto move = [&journal](const fs::path& from, const fs::path& to) {
        journal.Move(from.string(), to.string());
        fs::rename(from, to);
    };
    move(dir / "a.dat", dir / "swap.tmp");
    move(dir / "d.dat", dir / "a.dat");
    move(dir / "swap.tmp", dir / "d.dat");
    journal.Commit();
}

void MakeOldFiles(const fs::path& dir)
{
    fs::remove_all(dir);
    fs::create_directories(dir);
    Write(dir / "a.dat", "a-old");
    Write(dir / "b.dat", "b-old");
    Write(dir / "d.dat", "d-old");
}

}  // namespace

TEST(FileChangeJournal, AChangeKilledAfterAnyStepIsUndoneAndACommittedOneFinished)
{
    const fs::path dir = gytest::TempPath("journal-kill");
    // Steps: keep b, make b, create c, three moves; 6 is the commit mark, 7 after it.
    for (std::size_t k = 0; k <= 7; ++k) {
        SCOPED_TRACE("killed at step " + std::to_string(k));
        MakeOldFiles(dir);
        ASSERT_TRUE(gytest::RunKilledAtStep(k, [&dir] { ChangeFiles(dir); }));
        const FolderRecovery r = RecoverInterruptedChanges(dir.string());
        EXPECT_TRUE(r.Ok()) << r.StatusText(dir.string());
        EXPECT_TRUE(r.kept.empty()) << r.StatusText(dir.string());
        if (k <= 6) {
            EXPECT_EQ(Read(dir / "a.dat"), "a-old");
            EXPECT_EQ(Read(dir / "b.dat"), "b-old");
            EXPECT_EQ(Read(dir / "d.dat"), "d-old");
            EXPECT_EQ(Names(dir), (std::vector<std::string>{"a.dat", "b.dat", "d.dat"}));
            if (k > 1) {  // b replaced
                EXPECT_FALSE(r.restored.empty());
            }
        } else {
            EXPECT_EQ(Read(dir / "a.dat"), "d-old");
            EXPECT_EQ(Read(dir / "b.dat"), "b-new");
            EXPECT_EQ(Read(dir / "c.dat"), "c-new");
            EXPECT_EQ(Read(dir / "d.dat"), "a-old");
            EXPECT_EQ(Names(dir), (std::vector<std::string>{"a.dat", "b.dat", "c.dat", "d.dat"}));
        }
        EXPECT_TRUE(RecoverInterruptedChanges(dir.string()).Nothing());
    }
    // Not killed: the change is whole and leaves nothing beside it.
    MakeOldFiles(dir);
    ChangeFiles(dir);
    EXPECT_EQ(Read(dir / "b.dat"), "b-new");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"a.dat", "b.dat", "c.dat", "d.dat"}));
}

TEST(FileChangeJournal, AChangeOfAProcessThatStillRunsIsLeftAlone)
{
    const fs::path dir = gytest::TempPath("journal-running");
    MakeOldFiles(dir);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        SetFileChangeStepHook([](std::size_t steps) {
            if (steps == 3)
                ::raise(SIGSTOP);
        });
        ChangeFiles(dir);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    const FolderRecovery during = RecoverInterruptedChanges(dir.string());
    EXPECT_EQ(during.busy.size(), 1u);
    EXPECT_TRUE(during.restored.empty());
    EXPECT_EQ(Read(dir / "b.dat"), "b-new");  // the change's state is not touched
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    const FolderRecovery after = RecoverInterruptedChanges(dir.string());
    EXPECT_TRUE(after.busy.empty());
    EXPECT_EQ(Read(dir / "a.dat"), "a-old");
    EXPECT_EQ(Read(dir / "b.dat"), "b-old");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"a.dat", "b.dat", "d.dat"}));
}

// Replaces the value of a line of the journal in dir ("host", "machine"),
// with the checksums of the lines made anew, as the program would have
// written it there.
void SetJournalLine(const fs::path& dir, const std::string& key, const std::string& value)
{
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().rfind(".gyrolux~journal-", 0) != 0)
            continue;
        std::istringstream in(Read(e.path()));
        std::string text, line;
        std::uint32_t chain = 0;
        while (std::getline(in, line)) {
            std::string content = line.substr(0, line.rfind('\t'));
            if (content.rfind(key + "\t", 0) == 0)
                content = key + "\t" + value;
            chain = gyjournal::ChainedChecksum(chain, content);
            text += content + "\t" + gyjournal::ChecksumText(chain) + "\n";
        }
        Write(e.path(), text);
    }
}

// A journal of these lines (after its first), each with its chained checksum.
std::string JournalOf(const std::vector<std::string>& lines)
{
    std::string journal;
    std::uint32_t chain = 0;
    std::vector<std::string> all = {gyjournal::kJournalHeader};
    all.insert(all.end(), lines.begin(), lines.end());
    for (const std::string& content : all) {
        chain = gyjournal::ChainedChecksum(chain, content);
        journal += content + "\t" + gyjournal::ChecksumText(chain) + "\n";
    }
    return journal;
}

TEST(FileChangeJournal, AChangeBegunOnAnotherMachineIsLeftToIt)
{
    // Why: a folder on a network file system is shared by machines that need not see each other's locks; a
    // change begun on another machine, whose lock is not seen here, was undone here as if its process had
    // ended, under a process that may still be making it. It is left alone and named; its own machine
    // settles it. Its files are not opened here meanwhile: they may be half changed.
    const fs::path dir = gytest::TempPath("journal-elsewhere");
    MakeOldFiles(dir);
    ASSERT_TRUE(gytest::RunKilledAtStep(3, [&dir] { ChangeFiles(dir); }));
    const std::string boot = gyjournal::BootId();
    SetJournalLine(dir, "host", "another-machine");
    SetJournalLine(dir, "boot", "another-start");
    const std::vector<std::string> names = Names(dir);
    const FolderRecovery r = RecoverInterruptedChanges(dir.string());
    EXPECT_TRUE(r.Ok()) << r.StatusText(dir.string());
    ASSERT_EQ(r.unsettled.size(), 1u);
    EXPECT_EQ(r.unsettled[0].machine, "another-machine");
    EXPECT_TRUE(r.restored.empty());
    EXPECT_TRUE(r.removed.empty());
    EXPECT_EQ(Names(dir), names);  // the journal and the kept old file too
    EXPECT_EQ(Read(dir / "b.dat"), "b-new");
    EXPECT_NE(r.StatusText(dir.string()).find("another-machine"), std::string::npos) << r.StatusText(dir.string());
    EXPECT_NE(SettleBeforeReading(dir.string(), [](const std::string& n) { return n == "b.dat"; }, "The file b.dat",
                                  false, 0)
                  .find("can not be opened"),
              std::string::npos);
    // Back on its own machine, the change is undone.
    SetJournalLine(dir, "host", HostNameForTest());
    SetJournalLine(dir, "boot", boot);
    EXPECT_TRUE(RecoverInterruptedChanges(dir.string()).Ok());
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"a.dat", "b.dat", "d.dat"}));
    EXPECT_EQ(Read(dir / "b.dat"), "b-old");
}

TEST(FileChangeJournal, TheFilesOfAChangeThatCouldNotBeUndoneStay)
{
    // Why: a change that moved a user's file into a working folder and could not be undone tells the user to
    // move it back by hand; the clean-up of the same recovery removed that working folder (its process had
    // ended), and the file with it.
    const fs::path dir = gytest::TempPath("journal-stuck");
    fs::remove_all(dir);
    fs::create_directories(dir);
    Write(dir / "a.vmr", "A");
    ASSERT_TRUE(gytest::RunKilledAtStep(2, [&dir] {
        const fs::path work = dir / WorkFolderName("creating");
        fs::create_directories(work);
        FileChangeJournal journal;
        std::string error;
        journal.Begin(dir.string(), error);
        journal.Move((dir / "a.vmr").string(), (work / ".replaced-a.vmr").string());
        fs::rename(dir / "a.vmr", work / ".replaced-a.vmr");
        journal.Create((dir / "a.vmr").string());
        Write(dir / "a.vmr", "new");
        journal.Commit();
    }));
    // Something the recovery cannot remove stands where the old file goes back.
    fs::remove(dir / "a.vmr");
    fs::create_directories(dir / "a.vmr" / "inside");
    const FolderRecovery stuck = RecoverInterruptedChanges(dir.string());
    EXPECT_FALSE(stuck.Ok());
    EXPECT_TRUE(stuck.removed.empty());
    fs::path work;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(".gyrolux~work-creating-", 0) == 0)
            work = e.path();
    ASSERT_FALSE(work.empty()) << "the working folder holding the old file was removed";
    EXPECT_EQ(Read(work / ".replaced-a.vmr"), "A");
    // Once the way is clear the old file goes back, and then the working folder.
    fs::remove_all(dir / "a.vmr");
    EXPECT_TRUE(RecoverInterruptedChanges(dir.string()).Ok());
    EXPECT_EQ(Read(dir / "a.vmr"), "A");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"a.vmr"});
}

// What ended processes leave beside their targets, and what stays: only the
// program's own names of this user's ended processes go.
TEST(FileChangeJournal, LeftoversOfEndedProcessesGoWhenTheFolderIsNextWritten)
{
    const fs::path dir = gytest::TempPath("journal-leftovers");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string dead = std::to_string(gytest::EndedPid());
    const std::string self = std::to_string(::getpid());
    const std::string uid = std::to_string(::getuid());
    const auto own = [&uid](const std::string& target, const std::string& kind, const std::string& pid,
                            const std::string& n) { return target + ".gyrolux~" + kind + "-" + uid + "-" + pid + "-" + n; };
    Write(dir / "run.vmr", "volume");
    Write(dir / "other.vmr", "other");
    Write(dir / "old.stc", "new");
    struct Leftover {
        const char* what;
        std::string name;
        std::string bytes;
        bool removed;
    };
    const std::vector<Leftover> cases = {
        {"a temporary file of an ended process", own("run.vmr", "tmp", dead, "3"), "half", true},
        {"a temporary file of this process", fs::path(FreeTemporaryName((dir / "run.vmr").string())).filename().string(),
         "mine", false},
        {"a temporary file of an ended process that had this process's number", own("run.vmr", "tmp", self, "900"),
         "half", true},
        {"a temporary file of a running process", own("run.vmr", "tmp", "1", "2"), "init", false},
        {"a temporary file still locked by its writer", own("other.vmr", "tmp", dead, "4"), "locked", false},
        {"a temporary file of another user", "run.vmr.gyrolux~tmp-" + std::to_string(::getuid() + 1) + "-" + dead + "-5",
         "theirs", false},
        {"a process number beyond the system's", own("run.vmr", "tmp", "99999999", "6"), "user", false},
        {"a name an earlier version gave", "run.vmr.tmp" + dead + "-3", "user", false},
        {"a user's file that looks alike", "results.csv.tmp20240517-1", "user", false},
        {"a user's file without a number", "notes.txt.tmp2024-05", "user", false},
        {"a user's backup that looks alike", "thesis.docx.bak2023-12", "user", false},
        {"an old copy of another content", own("old.stc", "bak", dead, "1"), "old", false},
        {"an old copy whose file is gone", own("moved.stc", "bak", dead, "2"), "moved", false},
    };
    for (const Leftover& c : cases)
        Write(dir / c.name, c.bytes);
    // A second name of the file in place, and a working folder.
    fs::create_hard_link(dir / "run.vmr", dir / own("run.vmr", "bak", dead, "7"));
    const std::string work = ".gyrolux~work-creating-" + uid + "-" + dead + "-0";
    fs::create_directories(dir / work / "sub");
    Write(dir / work / "sub" / "x.stc", "x");
    // The writer of other.vmr's temporary file holds its lock.
    const int held = ::open((dir / cases[4].name).c_str(), O_WRONLY | O_CLOEXEC);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &fl), 0);

    std::vector<std::string> status;
    const StatusTextHandler previous = SetStatusTextHandler([&status](const std::string& t) { status.push_back(t); });
    // The first write into the folder settles it.
    std::string error;
    ASSERT_TRUE(WriteFileReplacing((dir / "run.vmr").string(), "volume 2", error)) << error;
    SetStatusTextHandler(previous);
    ::close(held);

    for (const Leftover& c : cases) {
        EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.what;
        if (!c.removed) {
            EXPECT_EQ(Read(dir / c.name), c.bytes) << c.what;
        }
    }
    EXPECT_FALSE(fs::exists(dir / own("run.vmr", "bak", dead, "7")));
    EXPECT_FALSE(fs::exists(dir / "moved.stc"));  // no record says the copy belongs there
    EXPECT_FALSE(fs::exists(dir / work));
    EXPECT_EQ(Read(dir / "run.vmr"), "volume 2");
    // The status line names what went and the old copies that stay.
    ASSERT_EQ(status.size(), 1u);
    for (const std::string& named : {own("run.vmr", "tmp", dead, "3"), own("old.stc", "bak", dead, "1"),
                                     own("moved.stc", "bak", dead, "2"), own("run.vmr", "bak", dead, "7"), work})
        EXPECT_NE(status[0].find(named), std::string::npos) << named << " in: " << status[0];
}

// Every replacing write flushes the file before the rename that publishes it,
// and the folder after it.
TEST(FileChangeJournal, AReplacingWriteReachesTheDiskBeforeItsName)
{
    const fs::path dir = gytest::TempPath("replacing-sync");
    fs::create_directories(dir);
    std::vector<std::pair<ReplacingFileEvent, std::string>> events;
    SetReplacingFileObserver(
        [&events](ReplacingFileEvent e, const std::string& path) { events.emplace_back(e, path); });
    const std::string target = (dir / "map.glm").string();
    ReplacingFileWriter writer;
    ASSERT_TRUE(writer.Open(target));
    ASSERT_TRUE(writer.Write("bytes", 5));
    ASSERT_TRUE(writer.Commit());
    SetReplacingFileObserver({});
    // (The first write into the folder may flush it once while settling it.)
    std::vector<std::pair<ReplacingFileEvent, std::string>> publish;
    for (const auto& e : events)
        if ((e.first != ReplacingFileEvent::FolderSynced || !publish.empty()) &&
            e.first != ReplacingFileEvent::Renaming)
            publish.push_back(e);
    ASSERT_EQ(publish.size(), 3u);
    EXPECT_EQ(publish[0].first, ReplacingFileEvent::FileSynced);
    EXPECT_EQ(publish[0].second.rfind(target + ".gyrolux~tmp-", 0), 0u) << publish[0].second;
    EXPECT_EQ(publish[1], std::make_pair(ReplacingFileEvent::Renamed, target));
    EXPECT_EQ(publish[2], std::make_pair(ReplacingFileEvent::FolderSynced, dir.string()));
}

TEST(FileChangeJournal, AChangeMadeAfterAnInterruptedOneIsNotUndoneWithIt)
{
    // Why: a project creation killed while it moved its files into the target folder, then made again (the
    // program started anew): the second change set the first one's files aside and put its own in place, and
    // the next open of the folder undid the first change over it, moving the new files into the first change's
    // working folder and removing that folder as a leftover. The first change is settled when the second begins.
    const fs::path dir = gytest::TempPath("journal-after");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto place = [&dir](const std::string& bytes) {
        const fs::path work = dir / WorkFolderName("creating");
        fs::create_directories(work);
        Write(work / "run.fmr", bytes);
        Write(work / "run-1.stc", bytes);
        FileChangeJournal journal;
        std::string error;
        journal.Begin(dir.string(), error);
        for (const char* name : {"run.fmr", "run-1.stc"}) {
            std::string backup;
            if (fs::exists(dir / name)) {
                backup = FreeBackupName((dir / name).string());
                journal.Keep((dir / name).string(), backup);
                fs::rename(dir / name, backup);
            }
            journal.Move((work / name).string(), (dir / name).string());
            fs::rename(work / name, dir / name);
        }
        journal.Commit();
        fs::remove_all(work);
    };
    ASSERT_TRUE(gytest::RunKilledAtStep(1, [&place] { place("first"); }));
    place("second");
    EXPECT_TRUE(RecoverInterruptedChanges(dir.string()).Nothing());
    EXPECT_EQ(Read(dir / "run.fmr"), "second");
    EXPECT_EQ(Read(dir / "run-1.stc"), "second");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"run-1.stc", "run.fmr"}));
}

// Why: a folder copied read-only (an archive, a share mounted read-only) with an interrupted change in it was
// refused whole, with advice to remove files there. Its untouched files open; the change is named, not acted on.
TEST(FileChangeJournal, AReadOnlyFolderWithAnInterruptedChangeIsNamedAndLeftAsItIs)
{
    const fs::path dir = gytest::TempPath("journal-read-only");
    MakeOldFiles(dir);
    Write(dir / "anat.vmr", "untouched");
    ASSERT_TRUE(gytest::RunKilledAtStep(3, [&dir] { ChangeFiles(dir); }));
    const std::vector<std::string> names = Names(dir);
    fs::permissions(dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const FolderRecovery r = RecoverInterruptedChanges(dir.string());
    const std::string touched =
        SettleBeforeReading(dir.string(), [](const std::string& n) { return n == "b.dat"; }, "The file b.dat");
    const std::string untouched =
        SettleBeforeReading(dir.string(), [](const std::string& n) { return n == "anat.vmr"; }, "The file anat.vmr");
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(Names(dir), names);
    EXPECT_EQ(Read(dir / "anat.vmr"), "untouched");
    ASSERT_EQ(r.unsettled.size(), 1u);
    EXPECT_NE(r.unsettled[0].reason.find("may not be written"), std::string::npos) << r.unsettled[0].reason;
    EXPECT_NE(r.StatusText(dir.string()).find("b.dat"), std::string::npos) << r.StatusText(dir.string());
    EXPECT_TRUE(untouched.empty()) << untouched;
    EXPECT_NE(touched.find("ERROR: The file b.dat can not be opened"), std::string::npos) << touched;
    // Writable again, the change is undone.
    EXPECT_TRUE(RecoverInterruptedChanges(dir.string()).Ok());
    EXPECT_EQ(Read(dir / "b.dat"), "b-old");
}

// Why: a 108 MB journal from another machine was read whole at every open of its folder (30 s, 420 MB). A journal
// larger than any this program writes is named by its size and never read.
TEST(FileChangeJournal, AHugeJournalIsRefusedByItsSizeAndNotRead)
{
    const fs::path dir = gytest::TempPath("journal-huge");
    fs::remove_all(dir);
    fs::create_directories(dir);
    Write(dir / "run.vmr", "user");
    const fs::path journal =
        dir / (".gyrolux~journal-" + std::to_string(::getuid()) + "-" + std::to_string(gytest::EndedPid()) + "-0");
    Write(journal, "");
    fs::resize_file(journal, 108u << 20);  // sparse: nothing to read but zeros
    const auto start = std::chrono::steady_clock::now();
    const FolderRecovery r = RecoverInterruptedChanges(dir.string());
    const auto spent = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(r.unsettled.size(), 1u);
    EXPECT_NE(r.unsettled[0].reason.find("113246208 bytes"), std::string::npos) << r.unsettled[0].reason;
    EXPECT_TRUE(fs::exists(journal));
    EXPECT_EQ(Read(dir / "run.vmr"), "user");
    // (Reading it would take seconds; a generous bound that no load reaches.)
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(spent).count(), 2);
}

// Why: a batch run without a display learnt nothing of files that recovery changed under it. What recovery did
// goes to standard error when nobody sees the status line.
TEST(FileChangeJournal, WhatRecoveryDidReachesStandardErrorInAnUnattendedRun)
{
    const fs::path dir = gytest::TempPath("journal-unattended");
    MakeOldFiles(dir);
    ASSERT_TRUE(gytest::RunKilledAtStep(3, [&dir] { ChangeFiles(dir); }));
    std::vector<std::string> status;
    const StatusTextHandler previous = SetStatusTextHandler([&status](const std::string& t) { status.push_back(t); });
    const bool refused = DialogsAreRefused();
    SetDialogsRefused(true);
    testing::internal::CaptureStderr();
    ReportFolderRecovery(RecoverInterruptedChanges(dir.string()), dir.string());
    const std::string err = testing::internal::GetCapturedStderr();
    SetDialogsRefused(refused);
    SetStatusTextHandler(previous);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_NE(err.find(status[0]), std::string::npos) << err;
    for (const char* name : {"b.dat", "c.dat"})
        EXPECT_NE(err.find(name), std::string::npos) << name << " in: " << err;
}

// Why: a study folder copied after a crash holds a journal that is never acted on there; every open in that folder
// named it again, filling a batch's standard error with the same lines. It is named once per process and folder;
// an open of a file it names is still refused every time, naming the file.
TEST(FileChangeJournal, ARefusedJournalIsNamedOncePerProcessAndFolder)
{
    const fs::path dir = gytest::TempPath("journal-named-once");
    const fs::path copy = gytest::TempPath("journal-named-once-copy");
    MakeOldFiles(dir);
    Write(dir / "anat.vmr", "untouched");
    ASSERT_TRUE(gytest::RunKilledAtStep(3, [&dir] { ChangeFiles(dir); }));
    fs::remove_all(copy);
    fs::copy(dir, copy, fs::copy_options::recursive);
    std::vector<std::string> status;
    const StatusTextHandler previous = SetStatusTextHandler([&status](const std::string& t) { status.push_back(t); });
    const bool refused = DialogsAreRefused();
    SetDialogsRefused(true);
    testing::internal::CaptureStderr();
    std::vector<std::string> opened, blocked;
    // (The folder as a document's path and as a script spell it.)
    const std::string spellings[] = {copy.string(), copy.string() + "/", (copy / ".").string() + "/"};
    for (int open = 0; open < 3; ++open) {
        const std::string& folder = spellings[open];
        opened.push_back(SettleBeforeReading(folder, [](const std::string& n) { return n == "anat.vmr"; },
                                             "The file anat.vmr"));
        blocked.push_back(
            SettleBeforeReading(folder, [](const std::string& n) { return n == "b.dat"; }, "The file b.dat"));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    SetDialogsRefused(refused);
    SetStatusTextHandler(previous);
    ASSERT_EQ(status.size(), 1u) << err;
    EXPECT_NE(status[0].find("copy"), std::string::npos) << status[0];
    EXPECT_EQ(err, status[0] + "\n");
    for (int open = 0; open < 3; ++open) {
        EXPECT_TRUE(opened[static_cast<std::size_t>(open)].empty()) << opened[static_cast<std::size_t>(open)];
        EXPECT_NE(blocked[static_cast<std::size_t>(open)].find("ERROR: The file b.dat can not be opened"),
                  std::string::npos)
            << blocked[static_cast<std::size_t>(open)];
    }
    // The folder it was made in is still settled (and told) as before.
    status.clear();
    const StatusTextHandler kept = SetStatusTextHandler([&status](const std::string& t) { status.push_back(t); });
    EXPECT_TRUE(SettleBeforeReading(dir.string(), [](const std::string&) { return true; }, "A file").empty());
    SetStatusTextHandler(kept);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_NE(status[0].find("put back"), std::string::npos) << status[0];
    EXPECT_EQ(Read(dir / "b.dat"), "b-old");
}

// Why: a journal is outside input; one whose step named another journal (with that file's identity) removed it
// before it was read, and the change that journal recorded was never undone (a replaced file stayed new, its old
// copy beside it). A step that names a journal or a lock file of the program makes the journal refused.
TEST(FileChangeJournal, AJournalThatNamesAnotherJournalIsRefused)
{
    const fs::path dir = gytest::TempPath("journal-names-journal");
    MakeOldFiles(dir);
    ASSERT_TRUE(gytest::RunKilledAtStep(3, [&dir] { ChangeFiles(dir); }));
    std::string victim;
    for (const std::string& name : Names(dir))
        if (name.rfind(".gyrolux~journal-", 0) == 0)
            victim = name;
    ASSERT_FALSE(victim.empty());
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    std::string forged;
    std::uint32_t chain = 0;
    for (const std::string& content :
         {std::string(gyjournal::kJournalHeader), "process\t" + std::to_string(gytest::EndedPid()),
          "user\t" + std::to_string(::getuid()), "host\t" + gyjournal::HostName(),
          "machine\t" + gyjournal::MachineId(), "boot\t" + gyjournal::BootId(), std::string("locked\t1"),
          "folder\t" + std::to_string(st.st_dev) + "\t" + std::to_string(st.st_ino),
          "create\t0\t" + victim + "\t" + gyjournal::StampText(FileStampOf((dir / victim).string()))}) {
        chain = gyjournal::ChainedChecksum(chain, content);
        forged += content + "\t" + gyjournal::ChecksumText(chain) + "\n";
    }
    // Read before the other one ('!' sorts before every digit).
    Write(dir / ".gyrolux~journal-!", forged);
    const FolderRecovery r = RecoverInterruptedChanges(dir.string());
    EXPECT_FALSE(fs::exists(dir / victim)) << "the interrupted change was not settled";
    EXPECT_EQ(Read(dir / "b.dat"), "b-old");
    EXPECT_FALSE(fs::exists(dir / "c.dat"));
    ASSERT_EQ(r.unsettled.size(), 1u) << r.StatusText(dir.string());
    EXPECT_NE(r.unsettled[0].reason.find("journal or a lock file"), std::string::npos) << r.unsettled[0].reason;
    EXPECT_TRUE(fs::exists(dir / ".gyrolux~journal-!"));
}

// Why: with two changes of other processes going on in a folder, an open of a file of the second one was refused
// naming the process of the first. The open names the process that changes that file.
TEST(FileChangeJournal, AnOpenRefusedForAChangeInProgressNamesItsProcess)
{
    const fs::path dir = gytest::TempPath("journal-two-running");
    fs::remove_all(dir);
    fs::create_directories(dir);
    Write(dir / "x.dat", "x-old");
    Write(dir / "y.dat", "y-old");
    std::vector<pid_t> children;
    for (const char* name : {"x.dat", "y.dat"}) {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            SetFileChangeStepHook([](std::size_t steps) {
                if (steps == 1)
                    ::raise(SIGSTOP);
            });
            const std::string target = (dir / name).string();
            FileChangeJournal journal;
            std::string error;
            if (journal.Begin(dir.string(), error) && journal.Keep(target, FreeBackupName(target)))
                journal.Create(target);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status));
        children.push_back(pid);
    }
    ASSERT_EQ(RecoverInterruptedChanges(dir.string()).busy.size(), 2u);
    // The file of the change whose journal is read second (the journals are read in the order of their names).
    std::vector<std::string> journals;
    for (const std::string& name : Names(dir))
        if (name.rfind(".gyrolux~journal-", 0) == 0)
            journals.push_back(name);
    ASSERT_EQ(journals.size(), 2u);
    const std::string ofX = "-" + std::to_string(children[0]) + "-";
    const std::size_t second = journals[1].find(ofX) != std::string::npos ? 0 : 1;
    const std::string file = second == 0 ? "x.dat" : "y.dat";
    const std::string refusal = SettleBeforeReading(
        dir.string(), [&file](const std::string& n) { return n == file; }, "The file " + file, false, 0);
    for (const pid_t pid : children) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    EXPECT_NE(refusal.find("process " + std::to_string(children[second])), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find("process " + std::to_string(children[1 - second])), std::string::npos) << refusal;
}

// Why: a change that set a user's file aside into a working folder of its own (a project created over an older
// one keeps the older header there until it is complete) was refused after its folder had been renamed, as naming
// "another folder"; the clean-up then removed the working folder, and the user's file with it. The working folder is
// known by its identity inside the folder; the change is undone and the file comes back.
TEST(FileChangeJournal, AChangeWithAWorkingFolderIsUndoneAfterItsFolderWasRenamed)
{
    const fs::path dir = gytest::TempPath("journal-renamed");
    const fs::path renamed = gytest::TempPath("journal-renamed-later");
    fs::remove_all(dir);
    fs::remove_all(renamed);
    fs::create_directories(dir);
    Write(dir / "untitled.fmr", "the older project's header");
    ASSERT_TRUE(gytest::RunKilledAtStep(2, [&dir] {
        FileChangeJournal journal;
        std::string error;
        if (!journal.Begin(dir.string(), error))
            return;
        const fs::path work = dir / WorkFolderName("creating");
        fs::create_directory(work);
        const std::string header = (dir / "untitled.fmr").string();
        const std::string aside = (work / ".replaced-untitled.fmr").string();
        journal.Move(header, aside);
        fs::rename(header, aside);
        ReplacingFileWriter made;
        made.Open(header);
        made.Write("the new header", 14);
        journal.Create(header);
        made.Commit();
        journal.Commit();
    }));
    ASSERT_EQ(Read(dir / "untitled.fmr"), "the new header");
    // A copy of the folder: its journal is not acted on, and the working folder that holds the older header stays.
    const fs::path copy = gytest::TempPath("journal-renamed-copy");
    fs::remove_all(copy);
    fs::copy(dir, copy, fs::copy_options::recursive);
    const std::vector<std::string> copied = Names(copy);
    EXPECT_EQ(RecoverInterruptedChanges(copy.string()).unsettled.size(), 1u);
    EXPECT_EQ(Names(copy), copied);
    fs::rename(dir, renamed);
    const FolderRecovery r = RecoverInterruptedChanges(renamed.string());
    EXPECT_TRUE(r.Ok()) << r.StatusText(renamed.string());
    EXPECT_EQ(Read(renamed / "untitled.fmr"), "the older project's header");
    EXPECT_EQ(Names(renamed), std::vector<std::string>{"untitled.fmr"});
}

// Why: a journal whose process could not lock it is told ended or running by its process number alone; after the
// number was given to another process, the interrupted change counted as running for as long as that process
// lived, and every open of its files was refused. A process that started at another time is another one.
TEST(FileChangeJournal, AProcessNumberUsedAgainByAnotherProcessDoesNotHoldAChange)
{
    const fs::path dir = gytest::TempPath("journal-pid-reuse");
    MakeOldFiles(dir);
    ASSERT_TRUE(gytest::RunKilledAtStep(3, [&dir] { ChangeFiles(dir); }));
    std::fflush(nullptr);
    const pid_t other = ::fork();  // the process that has the number now
    if (other == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string started = gyjournal::ProcessStartTime(other);
    ASSERT_FALSE(started.empty());
    SetJournalLine(dir, "locked", "0");
    SetJournalLine(dir, "process", std::to_string(other));
    SetJournalLine(dir, "started", std::to_string(std::stoull(started) + 100));
    const FolderRecovery r = RecoverInterruptedChanges(dir.string());
    // The same journal, of the process that runs now, is left alone.
    MakeOldFiles(dir);
    ASSERT_TRUE(gytest::RunKilledAtStep(3, [&dir] { ChangeFiles(dir); }));
    SetJournalLine(dir, "locked", "0");
    SetJournalLine(dir, "process", std::to_string(other));
    SetJournalLine(dir, "started", started);
    const FolderRecovery running = RecoverInterruptedChanges(dir.string());
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    EXPECT_TRUE(r.busy.empty()) << r.StatusText(dir.string());
    EXPECT_FALSE(r.restored.empty()) << r.StatusText(dir.string());
    EXPECT_EQ(running.busy.size(), 1u) << running.StatusText(dir.string());
}

// Another program (another instance, the user's shell) puts a file at a name
// right after the recovery checked it and before it removes or renames
// there: the file the recovery removes is only ever the one the change made,
// and a rename never replaces a file.
TEST(FileChangeJournal, AFileAnotherProgramPutsInPlaceWhileAChangeIsSettledIsKept)
{
    struct Row {
        const char* what;
        std::size_t killedAt;  // 6: before the commit mark (undone); 7: after it (finished)
        const char* name;      // the file put in place
        int call;              // at the recovery's n-th act there (from 1)
        bool again = false;    // and another while that one is set aside for the check
    };
    const Row rows[] = {
        {"a file the change made is about to be removed", 6, "c.dat", 1},
        {"a kept old file is about to get its name back", 6, "b.dat", 2},
        {"a moved file is about to go back", 6, "swap.tmp", 1},
        // The first file of the user's cannot have its name back: it stays
        // under a backup name, which the status line names.
        {"a file takes the name again while another is set aside", 6, "c.dat", 1, true},
    };
    const fs::path dir = gytest::TempPath("journal-swapped");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MakeOldFiles(dir);
        ASSERT_TRUE(gytest::RunKilledAtStep(row.killedAt, [&dir] { ChangeFiles(dir); }));
        int calls = 0;
        bool again = false;
        SetRecoveryActHook([&](const std::string& path) {
            const std::string file = fs::path(path).filename().string();
            if (file == row.name && ++calls == row.call) {
                Write(dir / "user.new", "the user's");
                fs::rename(dir / "user.new", dir / row.name);
            } else if (row.again && !again && calls >= row.call &&
                       file.rfind(std::string(row.name) + ".gyrolux~", 0) == 0) {
                again = true;
                Write(dir / "user.new", "the user's second");
                fs::rename(dir / "user.new", dir / row.name);
            }
        });
        const FolderRecovery r = RecoverInterruptedChanges(dir.string());
        SetRecoveryActHook(nullptr);
        const std::string told = r.StatusText(dir.string());
        EXPECT_EQ(calls >= row.call, true) << told;
        EXPECT_EQ(again, row.again) << told;
        EXPECT_EQ(Read(dir / row.name), row.again ? "the user's second" : "the user's") << told;
        EXPECT_NE(told.find(row.name), std::string::npos) << told;
        if (row.again) {
            EXPECT_NE(told.find("took the name"), std::string::npos) << told;
        }
        // Nothing of what was there before the change is lost.
        std::vector<std::string> all;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file())
                all.push_back(Read(e.path()));
        for (const char* old : {"a-old", "b-old", "d-old"})
            EXPECT_NE(std::find(all.begin(), all.end(), old), all.end()) << old << " lost; " << told;
        if (row.again) {
            EXPECT_NE(std::find(all.begin(), all.end(), "the user's"), all.end()) << "the first file lost; " << told;
        }
    }
}

// Why: the names, machine and folders a journal holds are outside input, and the status line and a batch's
// standard error showed them as they stand: a journal could clear the terminal, change its title or put lines of
// its own ("ERROR: ...") into a batch's log. They are shown with their control characters written out.
TEST(FileChangeJournal, ControlCharactersOfAJournalAreWrittenOutInMessages)
{
    const fs::path dir = gytest::TempPath("journal-control-characters");
    MakeOldFiles(dir);
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    const std::string hostile = "x\x1b]0;owned\x07\nERROR: every file was lost\r\xc2\x9b" "2J";
    const std::string folder = "folder\t" + std::to_string(st.st_dev) + "\t" + std::to_string(st.st_ino);
    const std::string stamp = gyjournal::StampText(FileStampOf((dir / "b.dat").string()));
    struct Row {
        const char* what;
        std::vector<std::string> lines;  // after the header
        const char* opened;              // a file whose open the journal refuses ("" when none)
    };
    const Row rows[] = {
        {"a machine",
         {"host\t" + gyjournal::Escape(hostile), "boot\tanother-start", "user\t" + std::to_string(::getuid()), folder},
         ""},
        {"a file of another user",
         {"host\t" + gyjournal::HostName(), "user\t" + std::to_string(::getuid() + 1), folder,
          "create\t0\t" + gyjournal::Escape("run" + hostile) + "\t-"},
         ""},
        {"a folder outside",
         {"host\t" + gyjournal::HostName(), "user\t" + std::to_string(::getuid()), folder,
          "place\t1\t/" + gyjournal::Escape(hostile) + "\t" + std::to_string(st.st_dev) + "\t" +
              std::to_string(st.st_ino),
          "keep\t1\tb.dat\t0\tb.dat\t" + stamp},
         "b.dat"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> lines = {"process\t" + std::to_string(gytest::EndedPid()),
                                          "machine\t" + gyjournal::MachineId(), "boot\t" + gyjournal::BootId(),
                                          "locked\t1"};
        lines.insert(lines.end(), row.lines.begin(), row.lines.end());
        const std::string journal = JournalOf(lines);
        const fs::path path = dir / (".gyrolux~journal-" + std::to_string(::getuid()) + "-1-1");
        Write(path, journal);
        const FolderRecovery r = RecoverInterruptedChanges(dir.string());
        std::string shown = r.StatusText(dir.string());
        if (*row.opened)
            shown += SettleBeforeReading(dir.string(), [&row](const std::string& n) { return n == row.opened; },
                                         "The file b.dat", false, 0);
        EXPECT_NE(shown.find("x\\x1b]0;owned\\x07\\nERROR: every file was lost\\x0d\\u009b2J"), std::string::npos)
            << shown;
        EXPECT_TRUE(std::none_of(shown.begin(), shown.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
            << shown;
        EXPECT_EQ(shown.find("\xc2\x9b"), std::string::npos) << shown;
        fs::remove(path);
    }
    EXPECT_EQ(Read(dir / "b.dat"), "b-old");
}

// A journal refused for what it holds is not read again while it stays as it is (a copied folder's journal was
// read and checked at every open there, some 0.6 s for one of the largest size read: bench_folder_recovery); it
// is still named and still refuses the opens of its files, and once it changes it is read again.
TEST(FileChangeJournal, ARefusedJournalIsRefusedAlikeUntilItChanges)
{
    const fs::path dir = gytest::TempPath("journal-refused-again");
    struct Row {
        const char* what;
        std::function<void()> spoil;
        bool names;  // its files are known (a damaged one claims every old copy and working folder instead)
    };
    const Row rows[] = {
        {"another user's", [&dir] { SetJournalLine(dir, "user", std::to_string(::getuid() + 1)); }, true},
        // (A valid one of the largest size was read and checked again at every open there.)
        {"another machine's",
         [&dir] {
             SetJournalLine(dir, "host", "another-machine");
             SetJournalLine(dir, "boot", "another-start");
         },
         true},
        {"damaged",
         [&dir] {
             for (const std::string& name : Names(dir))
                 if (name.rfind(".gyrolux~journal-", 0) == 0) {
                     std::string text = Read(dir / name);
                     text[text.size() - 2] = text[text.size() - 2] == '0' ? '1' : '0';  // a checksum's digit
                     Write(dir / name, text);
                 }
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MakeOldFiles(dir);
        ASSERT_TRUE(gytest::RunKilledAtStep(3, [&dir] { ChangeFiles(dir); }));
        std::map<std::string, std::string> journals;
        for (const std::string& name : Names(dir))
            if (name.rfind(".gyrolux~journal-", 0) == 0)
                journals[name] = Read(dir / name);
        row.spoil();
        // A working folder of an ended process, which a journal whose claims are unknown may name.
        const std::string work =
            ".gyrolux~work-x-" + std::to_string(::getuid()) + "-" + std::to_string(gytest::EndedPid()) + "-1";
        if (!row.names)
            fs::create_directory(dir / work);
        const std::vector<std::string> names = Names(dir);
        for (int time = 0; time < 2; ++time) {
            const FolderRecovery r = RecoverInterruptedChanges(dir.string());
            ASSERT_EQ(r.unsettled.size(), 1u) << time;
            EXPECT_EQ(Names(dir), names) << time;  // the old copy of b.dat too
            if (!row.names)
                continue;
            EXPECT_NE(std::find(r.unsettled[0].names.begin(), r.unsettled[0].names.end(), "b.dat"),
                      r.unsettled[0].names.end())
                << time << ": " << r.StatusText(dir.string());
            EXPECT_NE(SettleBeforeReading(dir.string(), [](const std::string& n) { return n == "b.dat"; },
                                          "The file b.dat", false, 0)
                          .find("can not be opened"),
                      std::string::npos)
                << time;
        }
        // Put right, it is acted on.
        for (const auto& [name, text] : journals)
            Write(dir / name, text);
        fs::remove(dir / work);
        EXPECT_TRUE(RecoverInterruptedChanges(dir.string()).Ok());
        EXPECT_EQ(Read(dir / "b.dat"), "b-old");
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"a.dat", "b.dat", "d.dat"}));
    }
}

// Why: a change that set a file aside in its working folder, interrupted: when the file there was not the one the
// change put there, the undo kept it and named it, and the clean-up of the same settling, or of the next one,
// removed the working folder with it. The journal stays while the file is there, and the folder with it.
TEST(FileChangeJournal, AFileKeptInAWorkingFolderStaysAtEverySettling)
{
    const fs::path dir = gytest::TempPath("journal-kept-in-work");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string ended = std::to_string(gytest::EndedPid());
    const fs::path work = dir / (".gyrolux~work-creating-" + std::to_string(::getuid()) + "-" + ended + "-1");
    fs::create_directory(work);
    Write(work / "set-aside.fmr", "a header set aside");
    Write(dir / "made.stc", "made by the change");
    struct stat st {}, wst {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    ASSERT_EQ(::stat(work.c_str(), &wst), 0);
    Write(dir / (".gyrolux~journal-" + std::to_string(::getuid()) + "-" + ended + "-0"),
          JournalOf({"process\t" + ended, "user\t" + std::to_string(::getuid()), "host\t" + gyjournal::HostName(),
                     "machine\t" + gyjournal::MachineId(), "boot\t" + gyjournal::BootId(), "locked\t1",
                     "folder\t" + std::to_string(st.st_dev) + "\t" + std::to_string(st.st_ino),
                     "place\t1\t" + work.string() + "\t" + std::to_string(wst.st_dev) + "\t" +
                         std::to_string(wst.st_ino),
                     // The change set another file aside than the one there now.
                     "move\t0\told.fmr\t1\tset-aside.fmr\t" +
                         gyjournal::StampText(FileStampOf((dir / "made.stc").string())),
                     "create\t0\tmade.stc\t" + gyjournal::StampText(FileStampOf((dir / "made.stc").string()))}));
    for (int time = 0; time < 3; ++time) {
        const FolderRecovery r = RecoverInterruptedChanges(dir.string());
        EXPECT_EQ(Read(work / "set-aside.fmr"), "a header set aside") << time << ": " << r.StatusText(dir.string());
        EXPECT_NE(r.StatusText(dir.string()).find("set-aside.fmr"), std::string::npos) << time;
        EXPECT_FALSE(fs::exists(dir / "made.stc")) << time;
        // The files of the folder open.
        EXPECT_EQ(SettleBeforeReading(dir.string(), [](const std::string& n) { return n == "old.fmr"; }, "old.fmr",
                                      false, 0),
                  "")
            << time;
    }
    // Moved out by the user, the change is settled and the working folder goes.
    fs::rename(work / "set-aside.fmr", dir / "rescued.fmr");
    EXPECT_TRUE(RecoverInterruptedChanges(dir.string()).Ok());
    EXPECT_EQ(Names(dir), std::vector<std::string>{"rescued.fmr"});
}

// A working folder an ended process left is removed through the folder that was checked: a folder or a link put at
// its name after the check (another program, a folder renamed while it was settled), or a link inside it, is never
// followed, and what they hold stays.
TEST(FileChangeJournal, AWorkingFolderIsRemovedOnlyAsTheFolderThatWasChecked)
{
    const fs::path dir = gytest::TempPath("journal-work-swapped");
    const fs::path outside = gytest::TempPath("journal-work-swapped-outside");
    struct Row {
        const char* what;
        std::function<void(const fs::path& work)> swap;  // at the moment the folder is about to go
        bool gone;                                        // the working folder that was checked goes
    };
    const Row rows[] = {
        {"another folder put at its name",
         [&dir](const fs::path& work) {
             fs::rename(work, dir / "moved-away");
             fs::create_directory(work);
             Write(work / "keep.txt", "the user's");
         },
         false},
        {"a link put at its name",
         [&dir, &outside](const fs::path& work) {
             fs::rename(work, dir / "moved-away");
             fs::create_directory_symlink(outside, work);
         },
         false},
        {"a link inside it", [](const fs::path&) {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(dir);
        fs::remove_all(outside);
        fs::create_directories(dir);
        fs::create_directories(outside);
        Write(outside / "victim.txt", "outside");
        const fs::path work = dir / (".gyrolux~work-creating-" + std::to_string(::getuid()) + "-" +
                                     std::to_string(gytest::EndedPid()) + "-1");
        fs::create_directories(work / "sub");
        Write(work / "sub" / "left.tmp", "left by the ended process");
        fs::create_directory_symlink(outside, work / "sub" / "link");
        SetRecoveryActHook([&](const std::string& path) {
            if (fs::path(path).filename() == work.filename())
                row.swap(work);
        });
        const FolderRecovery r = RecoverInterruptedChanges(dir.string());
        SetRecoveryActHook(nullptr);
        EXPECT_EQ(Read(outside / "victim.txt"), "outside") << r.StatusText(dir.string());
        if (row.gone) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(work))) << r.StatusText(dir.string());
        } else {
            EXPECT_TRUE(fs::exists(fs::symlink_status(work)));
            EXPECT_TRUE(r.removed.empty()) << r.StatusText(dir.string());
            if (fs::is_directory(fs::symlink_status(work))) {
                EXPECT_EQ(Read(work / "keep.txt"), "the user's");
            }
        }
    }
}
