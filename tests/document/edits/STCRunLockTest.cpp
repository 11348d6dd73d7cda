// The lock file of a run's slice files: its last holder removes it, but only
// the file it locked.
#include "document/edits/STCRunLock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
