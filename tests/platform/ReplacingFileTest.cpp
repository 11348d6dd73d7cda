// The replacing writer: a file the user may not write in place, the flushes of a set of files.
#include "common/FileBytes.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "platform/SideThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return gytest::StreamBytes(in);
}

constexpr uid_t kOtherUser = 65534;

}  // namespace

// Why: in a folder every user may write (mode 0777, no sticky bit) a save
// renamed its new file over another user's read-only file and so took it
// over: the other user's file was gone and the new one was the saver's. A
// file the user could not write in place is replaced only when the user
// agrees; where nobody can answer, the save is refused with the reason and
// the file stays as it was, its owner's.
TEST(ReplacingFile, AFileTheUserMayNotWriteInPlaceIsNotTakenOverWithoutAsking)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a child under another user's number needs root";
    char pattern[] = "/tmp/gy-replacing-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const std::string file = folder + "/theirs.vmr";

    struct Case {
        const char* what;
        int answer;     // 0: nobody answers (the box reaches nobody)
        bool replaced;
    };
    const Case cases[] = {{"unattended", 0, false}, {"answered No", IDNO, false}, {"answered Yes", IDYES, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        std::ofstream(file, std::ios::binary) << "theirs";
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
                ::_exit(77);
            std::string error;
            bool written = false;
            bool asked = true;
            if (c.answer != 0) {
                MessageRecorder rec;
                rec.Answer(c.answer);
                written = WriteFileReplacing(file, "mine", error);
                asked = rec.Has("WARNING: You may not write the file > " + file + " < in place (it belongs to user");
            } else {
                written = WriteFileReplacing(file, "mine", error);
            }
            const bool reason = written || error.find("was not replaced: you may not write it in place") != std::string::npos;
            ::_exit(written ? (asked ? 10 : 11) : (reason && asked ? 20 : 21));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "no other user's number can be taken here";
        EXPECT_EQ(WEXITSTATUS(status), c.replaced ? 10 : 20);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(Text(file), c.replaced ? "mine" : "theirs");
        EXPECT_EQ(st.st_uid, c.replaced ? kOtherUser : 0u);
        // No temporary file stays behind.
        int entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
            ++entries;
        EXPECT_EQ(entries, 1);
    }
    fs::remove_all(folder);
}

// The several-at-once helper the flushes use: every call runs once; a call
// that throws on a side thread ends the taking and is thrown to the caller,
// not ending the program.
TEST(ReplacingFile, CallsOnSeveralThreadsPassTheirFirstExceptionBack)
{
    std::vector<std::atomic<int>> runs(40);
    gy::ForEachOnThreads(runs.size(), 6, [&](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].load(), 1) << i;

    // Every call on a side thread throws; the calling thread's calls wait
    // until one has begun, so that one surely does.
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> sideCall{false};
    EXPECT_THROW(gy::ForEachOnThreads(40, 6, [&](std::size_t) {
        if (std::this_thread::get_id() != caller) {
            sideCall = true;
            throw std::runtime_error("no disk");
        }
        while (!sideCall)
            std::this_thread::yield();
    }), std::runtime_error);
    EXPECT_TRUE(sideCall);
}

// The flushes of a set of files at once: bytes a writer still held in its
// buffer are on the disk with the rest, a writer that failed is reported
// while the others are flushed, and the observer hears of the flushed files
// in their order, from the calling thread (a change that counts flushes, as
// the recovery tests do, sees the same sequence every time).
TEST(ReplacingFile, SyncAllFlushesEveryFileAndTellsOfThemInOrder)
{
    char pattern[] = "/tmp/gy-replacing-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    struct Case {
        const char* what;
        std::size_t buffer;  // 0: written through
        bool opened;
    };
    const Case cases[] = {{"buffered", 1 << 16, true}, {"written through", 0, true}, {"no folder", 0, false},
                          {"buffered too", 4096, true}, {"a fifth", 1 << 16, true}};
    std::vector<std::unique_ptr<ReplacingFileWriter>> writers;
    std::vector<ReplacingFileWriter*> all;
    std::vector<std::string> temporaries;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        writers.push_back(std::make_unique<ReplacingFileWriter>());
        ReplacingFileWriter& w = *writers.back();
        const std::string target = (cases[k].opened ? folder : folder + "/missing") + "/f" + std::to_string(k);
        ASSERT_EQ(w.Open(target), cases[k].opened) << cases[k].what;
        w.SetBufferSize(cases[k].buffer);
        w.Write(std::string(1000 + k, char('a' + k)).data(), 1000 + k);
        all.push_back(&w);
        if (cases[k].opened)
            temporaries.push_back(w.TemporaryPath());
    }
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::string> told;
    bool elsewhere = false;
    SetReplacingFileObserver([&](ReplacingFileEvent e, const std::string& path) {
        if (e == ReplacingFileEvent::FileSynced)
            told.push_back(path);
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
    });
    const bool ok = ReplacingFileWriter::SyncAll(all.data(), all.size());
    SetReplacingFileObserver({});
    EXPECT_FALSE(ok);
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(told, temporaries);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].what);
        EXPECT_EQ(writers[k]->Failed(), !cases[k].opened);
        if (!cases[k].opened)
            continue;
        EXPECT_EQ(fs::file_size(writers[k]->TemporaryPath()), 1000 + k);
        const std::string target = folder + "/f" + std::to_string(k);
        ASSERT_TRUE(writers[k]->Commit(false));
        EXPECT_EQ(Text(target), std::string(1000 + k, char('a' + k)));
    }
    fs::remove_all(folder);
}
