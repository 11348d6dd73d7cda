// Changes of several files that survive the end of their process: a change
// killed after any of its steps is undone by the next recovery of its folder
// (finished when it was committed), a change of a process that still runs is
// left alone, and what ended processes left beside their targets goes when
// the program next writes there. Every replacing write reaches the disk
// before its rename publishes it.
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
    return std::string(std::istreambuf_iterator<char>(in), {});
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

TEST(FileChangeJournal, AChangeBegunOnAnotherMachineIsLeftToIt)
{
    // Why: a folder on a network file system is shared by machines that need not see each other's locks; a
    // change begun on another machine, whose lock is not seen here, was undone here as if its process had
    // ended, under a process that may still be making it. It is left alone and named; its own machine
    // settles it.
    const fs::path dir = gytest::TempPath("journal-elsewhere");
    MakeOldFiles(dir);
    ASSERT_TRUE(gytest::RunKilledAtStep(3, [&dir] { ChangeFiles(dir); }));
    SetJournalLine(dir, "host", "another-machine");
    const std::vector<std::string> names = Names(dir);
    const FolderRecovery r = RecoverInterruptedChanges(dir.string());
    EXPECT_TRUE(r.Ok()) << r.StatusText(dir.string());
    EXPECT_EQ(r.elsewhere, std::vector<std::string>{"another-machine"});
    EXPECT_TRUE(r.restored.empty());
    EXPECT_TRUE(r.removed.empty());
    EXPECT_EQ(Names(dir), names);  // the journal and the kept old file too
    EXPECT_EQ(Read(dir / "b.dat"), "b-new");
    EXPECT_NE(r.StatusText(dir.string()).find("another-machine"), std::string::npos) << r.StatusText(dir.string());
    // Back on its own machine, the change is undone.
    SetJournalLine(dir, "host", HostNameForTest());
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
        {"a temporary file of this process", own("run.vmr", "tmp", self, "900"), "mine", false},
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
    const int held = ::open((dir / cases[3].name).c_str(), O_WRONLY | O_CLOEXEC);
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
        if (e.first != ReplacingFileEvent::FolderSynced || !publish.empty())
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
