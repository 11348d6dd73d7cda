// The lock file of a run's slice files: its last holder removes it, but only
// the file it locked.
#include "document/edits/STCRunLock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadLockTestFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

TEST(STCRunLock, TheLastHolderRemovesOnlyTheFileItLocked)
{
    // Why: the last holder removed whatever the lock file's name stood for at
    // its end, so a file put under that name while the lock was held (moved
    // there by hand, or from an unpacked archive) was deleted with it.
    const fs::path dir = fs::temp_directory_path() / ("gy_runlock_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string folder = dir.string() + "/";
    const fs::path lock = STCRunLockPath(folder, "run");
    {
        STCRunLock held;
        std::string holder;
        ASSERT_TRUE(held.Acquire(folder, "run", STCRunLock::Kind::Step, true, 0, holder)) << holder;
        ASSERT_TRUE(fs::exists(lock));
        std::ofstream(dir / "notes.txt", std::ios::binary) << "someone's notes";
        fs::rename(dir / "notes.txt", lock);
    }
    EXPECT_EQ(ReadLockTestFile(lock), "someone's notes");
    {
        // The lock file it made itself goes with its last holder.
        fs::remove(lock);
        STCRunLock held;
        std::string holder;
        ASSERT_TRUE(held.Acquire(folder, "run", STCRunLock::Kind::Step, true, 0, holder)) << holder;
        ASSERT_TRUE(fs::exists(lock));
    }
    EXPECT_FALSE(fs::exists(lock));
    fs::remove_all(dir);
}

TEST(STCRunLock, ASwapKeptWaitingByAReaderDoesNotNameItself)
{
    // Why: a swap refused because another process was reading the run named
    // the process in the lock file, which is the step's own writer: the user
    // was told that the program itself held the files.
    const fs::path dir = fs::temp_directory_path() / ("gy_runlock_read_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string folder = dir.string() + "/";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t reader = ::fork();
    if (reader == 0) {
        STCRunLock read;
        std::string holder;
        const bool taken = read.Acquire(folder, "run", STCRunLock::Kind::Swap, false, 0, holder);
        const char c = taken ? '1' : '0';
        (void)!::write(ready[1], &c, 1);
        ::sleep(30);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    STCRunLock step;
    std::string holder;
    EXPECT_EQ(step.LockStep(folder, "run", folder, "run"), "");
    EXPECT_FALSE(step.Acquire(folder, "run", STCRunLock::Kind::Swap, true, 50, holder));
    ::kill(reader, SIGKILL);
    ::waitpid(reader, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(holder.find(std::to_string(::getpid())), std::string::npos) << holder;
    EXPECT_NE(holder.find("open"), std::string::npos) << holder;
    fs::remove_all(dir);
}
