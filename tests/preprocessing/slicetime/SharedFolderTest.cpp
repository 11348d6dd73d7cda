// A lab's study folder shared by several users of one group (a folder of
// mode 2775), by a container (its own process numbers and host name) and by
// another machine (its own host name, machine identity and start): no two of
// them ever mix a run, and a run that one of them left half changed is never
// opened or changed as whole by another, nor by a copy, a move or a restore of
// the folder. Each row reproduces one way it went wrong, with real processes:
// a child process per user (its own user number, the lab's group, umask 022),
// per container (unshare of the pid and UTS namespaces) and per machine
// (unshare of the UTS and mount namespaces, the machine's identity files bound
// over). The rows are skipped where the system does not let the test make
// them (not the superuser, no namespaces).
#include "PreprocessingTestSupport.h"

#include "common/FileBytes.h"
#include "common/KilledChange.h"
#include "document/edits/ImageEdit.h"
#include "document/edits/STCRunEdit.h"
#include "document/formats/FmrHeader.h"
#include "document/formats/STCFile.h"
#include "platform/FileChangeJournal.h"
#include "platform/FileChangeJournalText.h"
#include "platform/ReplacingFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sftest {

namespace fs = std::filesystem;

#define SKIP_WHEN_NOT_MADE(text)                  \
    if ((text).rfind("SKIP: ", 0) == 0)           \
        GTEST_SKIP() << (text).substr(6);

constexpr uid_t kAnn = 4201;
constexpr uid_t kBen = 4202;
constexpr gid_t kLab = 4200;
constexpr int kSlices = 4;

std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return gytest::StreamBytes(in);
}

void Put(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// ---- the places a child runs in -------------------------------------------------------------

enum class Place {
    Here,          // this machine, as the test runs
    Container,     // its own process numbers (its process has a number that has ended here) and host name
    OtherMachine,  // its own host name, machine identity and start of the machine
};

// What a child needs of the test: the files of the other machine's identity
// and a process number that has ended here.
struct World {
    fs::path bootId, machineId;
    long endedPid = 0;
};
World g_world;

// Waits for the one process it made and ends as it ended (the parent of the
// process that works, in a new pid namespace).
[[noreturn]] void EndAs(pid_t child)
{
    int status = 0;
    ::waitpid(child, &status, 0);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// Puts the child where it runs; "" or why it could not.
std::string Enter(Place place)
{
    if (place == Place::Here)
        return std::string();
    if (place == Place::Container) {
        if (::unshare(CLONE_NEWPID | CLONE_NEWUTS) != 0)
            return "no pid and UTS namespaces here";
        const pid_t init = ::fork();  // the namespace's first process
        if (init != 0) {
            ::close(gytest::ChildOutput());
            EndAs(init);
        }
        // The worker gets a process number that has ended here, as a
        // container's process has one that means nothing (or another process)
        // outside it.
        const std::string last = std::to_string(g_world.endedPid - 1);
        const int fd = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
        const bool set = fd >= 0 && ::write(fd, last.data(), last.size()) == static_cast<ssize_t>(last.size());
        if (fd >= 0)
            ::close(fd);
        if (!set)
            return "the container's next process number can not be set";
        const pid_t worker = ::fork();
        if (worker != 0) {
            ::close(gytest::ChildOutput());
            EndAs(worker);
        }
        if (::getpid() != g_world.endedPid)
            return "the container's process did not get the number asked for";
        return ::sethostname("lab-container", 13) == 0 ? std::string() : "no host name of its own";
    }
    if (::unshare(CLONE_NEWNS | CLONE_NEWUTS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "no mount and UTS namespaces here";
    if (::mount(g_world.bootId.c_str(), "/proc/sys/kernel/random/boot_id", nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(g_world.machineId.c_str(), "/etc/machine-id", nullptr, MS_BIND, nullptr) != 0)
        return "the other machine's identity can not be put in place";
    return ::sethostname("lab-other-machine", 17) == 0 ? std::string() : "no host name of its own";
}

// Becomes the user (the lab's group, as a login with umask 022 has it); "" or why not.
std::string Become(uid_t uid)
{
    const gid_t groups[] = {kLab};
    if (::setgroups(1, groups) != 0 || ::setgid(kLab) != 0 || ::setuid(uid) != 0)
        return "the test may not take other user numbers";
    ::umask(022);
    return std::string();
}

// Starts `work` as the user in the place; what it returns goes back to the
// test ("SKIP: ..." when the child could not be made so).
gytest::ChildAtWork Start(uid_t uid, Place place, const std::function<std::string()>& work)
{
    return gytest::StartChild([uid, place, &work] {
        std::string why = Enter(place);
        if (why.empty())
            why = Become(uid);
        return why.empty() ? work() : "SKIP: " + why;
    });
}

std::string Run(uid_t uid, Place place, const std::function<std::string()>& work)
{
    return Start(uid, place, work).Said();
}

// Ends the work of a child right after the k-th file a replacing write put
// in place, as a kill or a crash ends it.
void KillAfterFilesPlaced(int k)
{
    static int placed = 0;
    SetReplacingFileObserver([k](ReplacingFileEvent e, const std::string&) {
        if (e == ReplacingFileEvent::Renamed && ++placed == k)
            ::kill(::getpid(), SIGKILL);
    });
}

// ---- the study --------------------------------------------------------------------------------

// A group folder of the lab (mode 2775) with a run "run" of four slices,
// whose files Ann made and the group may write.
class Study {
public:
    Study()
    {
        m_path = m_dir.Path() / "study";
        Make(m_path);
    }

    // Makes a study folder at path.
    static void Make(const fs::path& path)
    {
        fs::create_directories(path);
        pptest::RunData run(kSlices, 3, 5, 5);
        run.Fill(7, 100, 4000);
        pptest::WriteRun(path.string() + "/", "run", run);
        FmrHeader h;
        h.nVolumes = 3;
        h.nSlices = kSlices;
        h.nDimX = h.nDimY = 5;
        h.strPrefix = "run";
        Put(path / "run.fmr", FormatFmrHeader(h, 2));
        Share(path);
    }

    // The folder and its files as the lab shares them.
    static void Share(const fs::path& path)
    {
        if (::chown(path.c_str(), 0, kLab) != 0 || ::chmod(path.c_str(), 02775) != 0)
            return;
        for (const auto& e : fs::directory_iterator(path)) {
            if (::lchown(e.path().c_str(), kAnn, kLab) == 0 && !e.is_symlink())
                ::chmod(e.path().c_str(), 0664);
        }
    }

    const fs::path& Path() const { return m_path; }
    std::string Folder() const { return m_path.string() + "/"; }
    fs::path Parent() const { return m_dir.Path(); }

    // The slice files' bytes.
    std::vector<std::string> Slices(const fs::path& folder) const
    {
        std::vector<std::string> out;
        for (int s = 1; s <= kSlices; ++s)
            out.push_back(Read(folder / ("run" + std::to_string(s) + ".stc")));
        return out;
    }
    std::vector<std::string> Slices() const { return Slices(m_path); }

    // The run as the edits leave it, made in a folder of its own.
    std::vector<std::string> Edited(const std::vector<ImageEdit>& edits) const
    {
        const fs::path other = m_dir.Path() / ("reference-" + std::to_string(m_references++));
        Make(other);
        for (const ImageEdit& e : edits)
            EditSTCRun(other.string() + "/", "run", kSlices, 5, 5, 3, e);
        return Slices(other);
    }

private:
    pptest::TempFolder m_dir;
    fs::path m_path;
    mutable int m_references = 0;
};

const ImageEdit kRotate{ImageEditKind::Rotate180};
const ImageEdit kFlip{ImageEditKind::FlipHorizontally};

// An edit of the run in place; "ok" or its message.
std::string Edit(const std::string& folder, const ImageEdit& edit, const std::function<void(int)>& progress = {})
{
    const STCRunEditResult r = EditSTCRun(folder, "run", kSlices, 5, 5, 3, edit, progress);
    return r.Ok() ? std::string("ok") : STCRunEditMessage(r, edit);
}

// An open of the project; "ok" or its message.
std::string Open(const std::string& folder)
{
    FmrHeader h;
    const FmrReadResult r = ReadFmrHeaderFile(folder + "run.fmr", h);
    return r.status == FmrReadStatus::Ok ? std::string("ok") : r.message;
}

// The journal in the folder ("" when there is none).
std::string JournalIn(const fs::path& folder)
{
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(".gyrolux~journal-", 0) == 0)
            return e.path().filename().string();
    return std::string();
}

// A copy of the folder as `cp -a` makes it (the times kept, new files).
void CopyKeepingTimes(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from)) {
        const fs::path target = to / e.path().filename();
        fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing);
        struct stat st {};
        ::stat(e.path().c_str(), &st);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, target.c_str(), times, 0);
    }
    Study::Share(to);
}

// Gives every older copy a change left its file's name back, then removes the
// journal: what the refusal tells the user to do.
void TakeTheOlderCopiesBack(const fs::path& folder)
{
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        const std::size_t mark = name.find(".gyrolux~bak-");
        if (mark != std::string::npos)
            fs::rename(e.path(), folder / name.substr(0, mark));
    }
    fs::remove(folder / JournalIn(folder));
}

// ---- the rows ---------------------------------------------------------------------------------

// 1. Ann's in-place edit is killed mid-swap. Ben neither opens nor changes
// the half-edited run, and is told whose change it is and which files are
// older; Ann's next open puts the run back whole.
void AnotherUsersInterruptedChangeIsSeen()
{
    Study study;
    const std::vector<std::string> before = study.Slices();
    const std::string killed = Run(kAnn, Place::Here, [&] {
        KillAfterFilesPlaced(2);
        return Edit(study.Folder(), kRotate);
    });
    SKIP_WHEN_NOT_MADE(killed);
    ASSERT_EQ(killed, "");
    const std::string journal = JournalIn(study.Path());
    ASSERT_FALSE(journal.empty());
    struct stat st {};
    ASSERT_EQ(::stat((study.Path() / journal).c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IRGRP, 0u) << "the group can not read the journal";
    const std::vector<std::string> mixed = study.Slices();
    const std::string opened = Run(kBen, Place::Here, [&] { return Open(study.Folder()); });
    SKIP_WHEN_NOT_MADE(opened);
    EXPECT_TRUE(Contains(opened, "can not be opened")) << opened;
    EXPECT_TRUE(Contains(opened, "number 4201")) << opened;
    EXPECT_TRUE(Contains(opened, "run1.stc.gyrolux~bak-")) << opened;
    const std::string edited = Run(kBen, Place::Here, [&] { return Edit(study.Folder(), kFlip); });
    EXPECT_NE(edited, "ok");
    EXPECT_TRUE(Contains(edited, "number 4201")) << edited;
    EXPECT_EQ(study.Slices(), mixed);
    EXPECT_EQ(Run(kAnn, Place::Here, [&] { return Open(study.Folder()); }), "ok");
    EXPECT_EQ(study.Slices(), before);
}

// 2. Ann's in-place edit is held after two slices; Ben's edit of the same run
// meanwhile is refused, naming Ann, and the run is Ann's edit alone.
void TwoUsersChangeOneRunOneAfterTheOther()
{
    Study study;
    gytest::ChildAtWork ann = Start(kAnn, Place::Here, [&] {
        return Edit(study.Folder(), kRotate, [](int slice) {
            if (slice == 3)
                gytest::PauseChild();
        });
    });
    if (!ann.Paused()) {
        const std::string why = ann.Said();
        SKIP_WHEN_NOT_MADE(why);
        FAIL() << why;
    }
    const std::string ben = Run(kBen, Place::Here, [&] { return Edit(study.Folder(), kFlip); });
    EXPECT_EQ(ann.Said(), "ok");
    EXPECT_NE(ben, "ok");
    EXPECT_TRUE(Contains(ben, "number 4201")) << ben;
    EXPECT_EQ(study.Slices(), study.Edited({kRotate}));
}

// 3. A run that another machine, a damaged journal or a journal of an earlier
// version leaves half changed is refused here; the other machine puts it back.
void AnotherMachinesHalfChangedRunIsRefused()
{
    Study study;
    const std::vector<std::string> before = study.Slices();
    const std::string killed = Run(kAnn, Place::OtherMachine, [&] {
        KillAfterFilesPlaced(2);
        return Edit(study.Folder(), kRotate);
    });
    SKIP_WHEN_NOT_MADE(killed);
    const std::string opened = Run(kAnn, Place::Here, [&] { return Open(study.Folder()); });
    EXPECT_TRUE(Contains(opened, "lab-other-machine")) << opened;
    EXPECT_NE(Run(kAnn, Place::Here, [&] { return Edit(study.Folder(), kFlip); }), "ok");
    EXPECT_EQ(Run(kAnn, Place::OtherMachine, [&] { return Open(study.Folder()); }), "ok");
    EXPECT_EQ(study.Slices(), before);
}

void ADamagedJournalsRunIsRefused()
{
    Study study;
    const std::string killed = Run(kAnn, Place::Here, [&] {
        KillAfterFilesPlaced(2);
        return Edit(study.Folder(), kRotate);
    });
    SKIP_WHEN_NOT_MADE(killed);
    ASSERT_EQ(killed, "");
    const fs::path journal = study.Path() / JournalIn(study.Path());
    std::string text = Read(journal);
    ASSERT_GT(text.size(), 2u);
    text[text.size() - 2] = text[text.size() - 2] == '0' ? '1' : '0';  // a checksum's digit
    Put(journal, text);
    const std::string opened = Run(kAnn, Place::Here, [&] { return Open(study.Folder()); });
    SKIP_WHEN_NOT_MADE(opened);
    EXPECT_TRUE(Contains(opened, "can not be opened")) << opened;
    EXPECT_TRUE(Contains(opened, "run1.stc.gyrolux~bak-")) << opened;
}

void AnEarlierVersionsJournalsRunIsRefused()
{
    Study study;
    const std::string dir = study.Path().string();
    fs::copy_file(study.Path() / "run1.stc", study.Path() / "run1.stc.old");
    Put(study.Path() / ".gyrolux-journal-99999-0", "Gyrolux file change journal 1\nprocess\t99999\nhost\t" +
                                                        gyjournal::HostName() + "\nlocked\t1\nkeep\t" + dir +
                                                        "/run1.stc\t" + dir + "/run1.stc.old\ncreate\t" + dir +
                                                        "/run1.stc\n");
    Study::Share(study.Path());
    const std::string opened = Run(kAnn, Place::Here, [&] { return Open(study.Folder()); });
    SKIP_WHEN_NOT_MADE(opened);
    EXPECT_TRUE(Contains(opened, "earlier version")) << opened;
}

// 4. A copy taken mid-change, a study moved to another disk after a crash (a
// copy, then a delete) and a folder restored from a backup that caught a step
// mid-way: the run is refused, the message says which files are the older
// ones and how to have the run whole (never only "remove the journal"), and
// doing what it says gives the run as it was before the step.
void CopiedMovedAndRestoredHalfChangedRuns()
{
    struct Case {
        const char* what;
        std::function<fs::path(const Study&)> make;  // the folder the user opens
    };
    const Case cases[] = {
        {"a copy taken mid-change",
         [](const Study& s) {
             CopyKeepingTimes(s.Path(), s.Parent() / "copy");
             return s.Parent() / "copy";
         }},
        {"a study moved to another disk",
         [](const Study& s) {
             CopyKeepingTimes(s.Path(), s.Parent() / "moved");
             fs::remove_all(s.Path());
             return s.Parent() / "moved";
         }},
        {"a folder restored from a backup",
         [](const Study& s) {
             const fs::path backup = s.Parent() / "backup";
             CopyKeepingTimes(s.Path(), backup);
             for (const auto& e : fs::directory_iterator(s.Path()))
                 fs::remove(e.path());
             CopyKeepingTimes(backup, s.Path());
             return s.Path();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Study study;
        const std::vector<std::string> before = study.Slices();
        const std::string killed = Run(kAnn, Place::Here, [&] {
            KillAfterFilesPlaced(2);
            return Edit(study.Folder(), kRotate);
        });
        SKIP_WHEN_NOT_MADE(killed);
        ASSERT_EQ(killed, "");
        const fs::path folder = c.make(study);
        const std::string where = folder.string() + "/";
        for (int time = 0; time < 2; ++time) {
            const std::string opened = Run(kAnn, Place::Here, [&] { return Open(where); });
            SKIP_WHEN_NOT_MADE(opened);
            EXPECT_TRUE(Contains(opened, "can not be opened")) << time << ": " << opened;
            EXPECT_TRUE(Contains(opened, " to run1.stc")) << time << ": " << opened;
            EXPECT_TRUE(Contains(opened, "rename run2.stc.gyrolux~bak-")) << time << ": " << opened;
            EXPECT_FALSE(Contains(opened, "as you want them")) << time << ": " << opened;
        }
        Run(kAnn, Place::Here, [&] {
            TakeTheOlderCopiesBack(folder);
            return std::string();
        });
        EXPECT_EQ(Run(kAnn, Place::Here, [&] { return Open(where); }), "ok");
        EXPECT_EQ(study.Slices(folder), before);
    }
}

// 5. A step in a container (its process number means nothing here, its host
// name is another) is about to put a file in place when an open in the same
// folder settles the folder: its temporary file stays, and the step ends well.
void ALiveStepInAContainerKeepsItsTemporaryFile()
{
    Study study;
    const std::string target = (study.Path() / "anat.vmr").string();
    gytest::ChildAtWork writer = Start(kAnn, Place::Container, [&] {
        SetReplacingFileObserver([](ReplacingFileEvent e, const std::string&) {
            if (e == ReplacingFileEvent::Renaming)
                gytest::PauseChild();
        });
        std::string error;
        return WriteFileReplacing(target, "the container's volume", error) ? std::string("ok") : error;
    });
    if (!writer.Paused()) {
        const std::string why = writer.Said();
        SKIP_WHEN_NOT_MADE(why);
        FAIL() << why;
    }
    Run(kAnn, Place::Here, [&] {
        RecoverInterruptedChanges(study.Path().string());
        return std::string();
    });
    EXPECT_EQ(writer.Said(), "ok");
    EXPECT_EQ(Read(target), "the container's volume");
}

// Writes the identity (device, inode, size, time) that the file `name` has
// now into the step of the folder's journal that made a file of that name,
// keeping what only the file the step made had (when it was made, its
// inode's generation, its bytes): the record as it stands when another file
// took over the freed inode and the time.
void TakeOverTheRecordedIdentity(const fs::path& folder, const std::string& name)
{
    const fs::path journal = folder / JournalIn(folder);
    const FileStamp now = FileStampOf((folder / name).string());
    std::istringstream in(Read(journal));
    std::string text, line;
    std::uint32_t chain = 0;
    while (std::getline(in, line)) {
        std::string content = line.substr(0, line.rfind('\t'));
        const std::string step = "create\t0\t" + name + "\t";
        FileStamp recorded;
        if (content.rfind(step, 0) == 0 && gyjournal::ParseStamp(content.substr(step.size()), recorded)) {
            recorded.device = now.device;
            recorded.inode = now.inode;
            recorded.size = now.size;
            recorded.mtimeNs = now.mtimeNs;
            content = step + gyjournal::StampText(recorded);
        }
        chain = gyjournal::ChainedChecksum(chain, content);
        text += content + "\t" + gyjournal::ChecksumText(chain) + "\n";
    }
    Put(journal, text);
}

// 6. A file that an interrupted change made is replaced by another one that
// takes over its inode number and time (a file of other bytes, the next to get
// the freed inode, its time set with `touch -d`), or that is rewritten to the
// same size within the same second: the undo keeps it.
void AFileThatTookOverTheIdentityIsKept()
{
    struct Case {
        const char* what;
        std::function<bool(const fs::path& file)> replace;  // false: the system did not let it happen
    };
    const Case cases[] = {
        {"a new file on the freed inode, its time set back",
         [](const fs::path& file) {
             struct stat was {};
             ::stat(file.c_str(), &was);
             const std::string size(static_cast<std::size_t>(was.st_size), 'x');
             fs::remove(file);
             // The next file made gets the freed inode on ext4; others are tried a few times.
             std::vector<fs::path> others;
             for (int attempt = 0; attempt < 64; ++attempt) {
                 const fs::path candidate = file.parent_path() / ("other" + std::to_string(attempt));
                 Put(candidate, size);
                 struct stat now {};
                 ::stat(candidate.c_str(), &now);
                 if (now.st_ino == was.st_ino) {
                     fs::rename(candidate, file);
                     const struct timespec times[2] = {was.st_atim, was.st_mtim};
                     ::utimensat(AT_FDCWD, file.c_str(), times, 0);
                     for (const fs::path& o : others)
                         fs::remove(o);
                     return true;
                 }
                 others.push_back(candidate);
             }
             for (const fs::path& o : others)
                 fs::remove(o);
             return false;
         }},
        {"the same file rewritten to the same size in the same second",
         [](const fs::path& file) {
             struct stat was {};
             ::stat(file.c_str(), &was);
             std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
             f << std::string(static_cast<std::size_t>(was.st_size), 'y');
             f.close();
             const struct timespec times[2] = {was.st_atim, was.st_mtim};
             return ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pptest::TempFolder dir;
        const fs::path made = dir.Path() / "made.stc";
        bool replaced = false;
        // (Other programs that make files on the same disk at the same moment
        // may take the freed inode first: the case is made again a few times.)
        for (int attempt = 0; attempt < 10 && !replaced; ++attempt) {
            for (const auto& e : fs::directory_iterator(dir.Path()))
                fs::remove(e.path());
            ASSERT_TRUE(gytest::RunKilledAtStep(1, [&] {
                FileChangeJournal journal;
                std::string error;
                if (!journal.Begin(dir.Path().string(), error))
                    return;
                ReplacingFileWriter writer;
                writer.Open(made);
                writer.Write("made by the change", 18);
                writer.Sync();
                journal.Create(made.string(), writer.TemporaryPath());
                writer.Commit();
                journal.Commit();
            }));
            ASSERT_EQ(Read(made), "made by the change");
            replaced = c.replace(made);
        }
        if (!replaced) {
            // Never the next to get it here: the journal is made to record the
            // inode number, size and time the new file has, as the freed inode's
            // would be, with what the change's own file alone had.
            Put(made, std::string(18, 'x'));
            TakeOverTheRecordedIdentity(dir.Path(), "made.stc");
        }
        const std::string replacedBytes = Read(made);
        const FolderRecovery r = RecoverInterruptedChanges(dir.Path().string());
        EXPECT_TRUE(fs::exists(made)) << r.StatusText(dir.Path().string());
        EXPECT_EQ(Read(made), replacedBytes);
        EXPECT_TRUE(Contains(r.StatusText(dir.Path().string()), "made.stc (not the file the change made)"))
            << r.StatusText(dir.Path().string());
    }
}

struct Row {
    const char* item;
    void (*reproduce)();
};

const Row kRows[] = {
    {"1: another user's interrupted change", AnotherUsersInterruptedChangeIsSeen},
    {"2: two users change one run", TwoUsersChangeOneRunOneAfterTheOther},
    {"3: another machine's half-changed run", AnotherMachinesHalfChangedRunIsRefused},
    {"3: a damaged journal's half-changed run", ADamagedJournalsRunIsRefused},
    {"3: a run an earlier version's journal names", AnEarlierVersionsJournalsRunIsRefused},
    {"4: copied, moved and restored half-changed runs", CopiedMovedAndRestoredHalfChangedRuns},
    {"5: a live step in a container", ALiveStepInAContainerKeepsItsTemporaryFile},
    {"6: identity taken over by another file", AFileThatTookOverTheIdentityIsKept},
};

}  // namespace sftest

TEST(SharedFolder, UsersContainersAndMachinesNeverMixARun)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the rows need the superuser, to run processes as other users and in namespaces";
    pptest::TempFolder identity;
    sftest::g_world.bootId = identity.Path() / "boot_id";
    sftest::g_world.machineId = identity.Path() / "machine-id";
    sftest::Put(sftest::g_world.bootId, "7f3c1e0a-0000-4000-8000-00000000beef\n");
    sftest::Put(sftest::g_world.machineId, "0123456789abcdef0123456789abcdef\n");
    sftest::g_world.endedPid = gytest::EndedPid();
    {
        // The lab's users must reach the test's temporary folders.
        const sftest::Study probe;
        const std::string reached = sftest::Run(sftest::kAnn, sftest::Place::Here, [&probe] {
            return ::access(probe.Folder().c_str(), W_OK | X_OK) == 0 ? std::string("ok") : std::string("no");
        });
        if (reached.rfind("SKIP: ", 0) == 0)
            GTEST_SKIP() << reached.substr(6);
        if (reached != "ok")
            GTEST_SKIP() << "other users can not reach the temporary folder " << probe.Path().parent_path();
    }
    for (const sftest::Row& row : sftest::kRows) {
        SCOPED_TRACE(row.item);
        row.reproduce();
    }
}
