// The frames the steps share: the whole run in memory and back, the slice
// pass, the overlapped slice pass (the next slices processed while one is
// held up) and the windowed slice pass (each slice read once, only the slices
// in reach held), the new set written as one change in the project folder, and
// the refusals of bad slice files and folders that take no files.

#include "preprocessing/slicetime/STCRunAccess.h"
#include "PreprocessingTestSupport.h"

#include "document/edits/STCRunEdit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace gy {

using pptest::RunData;
using pptest::TempFolder;

namespace {

STCRunFiles Files(const TempFolder& dir, const std::string& newPrefix, const RunData& run)
{
    return STCRunFiles{dir.Folder(), "run", newPrefix, run.slices, run.rows, run.columns, run.volumes};
}

// Adds 1 to every value of the slice.
PreprocessingStatus AddOne(const STCRunFiles& files, int, std::uint16_t* const* images)
{
    for (int v = 0; v < files.volumes; ++v)
        for (std::size_t p = 0; p < files.ImageValues(); ++p)
            ++images[v][p];
    return {};
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(STCRunAccess, WholeRunLoadsAndSavesInTheProjectFolder)
{
    // Why: the whole run goes volume by volume into memory and back as a new set in the project folder, whatever
    // the current directory (a relative new prefix never lands in the current folder).
    TempFolder dir, elsewhere;
    RunData run(3, 5, 4, 6);
    run.Fill(1, 0, 65535);
    ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "run", run));
    const STCRunFiles files = Files(dir, "new_", run);
    std::vector<std::vector<std::uint16_t>> volumes(5, std::vector<std::uint16_t>(files.VolumeValues()));
    std::vector<std::uint16_t*> table;
    for (auto& v : volumes)
        table.push_back(v.data());
    ASSERT_TRUE(LoadAllSTCSlices(files, table.data()).ok);
    for (int s = 0; s < 3; ++s)
        for (int v = 0; v < 5; ++v)
            for (std::size_t p = 0; p < run.Pixels(); ++p)
                ASSERT_EQ(volumes[v][s * run.Pixels() + p], run.Image(s, v)[p]);

    pptest::CurrentFolderKeeper keep;
    std::filesystem::current_path(elsewhere.Path());
    ASSERT_TRUE(SaveAllSTCSlices(files, table.data()).ok);
    EXPECT_TRUE(elsewhere.Entries().empty());
    EXPECT_EQ(pptest::ReadRun(dir.Folder(), "new_", 3, 5, 4, 6).values, run.values);
    EXPECT_EQ(files.OutputPath(2), dir.Folder() + "new_2.stc");

    // The slice pass too writes beside the project's files.
    ASSERT_TRUE(RunSlicePass(Files(dir, "pass_", run), [&](int s, std::uint16_t* const* im) {
                    return AddOne(files, s, im);
                }).ok);
    EXPECT_TRUE(elsewhere.Entries().empty());
    const RunData passed = pptest::ReadRun(dir.Folder(), "pass_", 3, 5, 4, 6);
    ASSERT_EQ(passed.values.size(), run.values.size());
    for (std::size_t i = 0; i < run.values.size(); ++i)
        ASSERT_EQ(passed.values[i], std::uint16_t(run.values[i] + 1));
}

TEST(STCRunAccess, ReadOnlyFolderRefusesAndKeepsThePreviousSet)
{
    // Why: a project folder that takes no new files must stop the step with a message naming the file before
    // anything is written, and the set written before under the new prefix stays as it was.
    TempFolder dir;
    RunData run(2, 3, 4, 4);
    run.Fill(2, 0, 1000);
    ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "run", run));
    RunData previous(2, 3, 4, 4);
    previous.Fill(9, 0, 1000);
    ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "new_", previous));
    const auto entries = dir.Entries();
    ::chmod(dir.Path().c_str(), 0555);
    const STCRunFiles files = Files(dir, "new_", run);
    PreprocessingStatus s = RunSlicePass(files, [&](int n, std::uint16_t* const* im) { return AddOne(files, n, im); });
    ::chmod(dir.Path().c_str(), 0755);
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(Contains(s.message, "is read-only")) << s.message;
    EXPECT_TRUE(Contains(s.message, files.OutputPath(1))) << s.message;
    EXPECT_EQ(pptest::ReadRun(dir.Folder(), "new_", 2, 3, 4, 4).values, previous.values);
    EXPECT_EQ(dir.Entries(), entries);

    // A read-only file under the new prefix is refused the same way.
    ::chmod(files.OutputPath(2).c_str(), 0444);
    s = CheckSTCRunFiles(files);
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(Contains(s.message, files.OutputPath(2) + " < is read-only")) << s.message;
}

TEST(STCRunAccess, AFailureBeforeTheLastFileIsInPlaceRestoresTheWholeSet)
{
    // Why: the set is one change: when putting the new files in place fails at slice 3, slices 1 and 2 get their
    // old files back (the prefix read is the prefix written here, so the input survives too), and no temporary
    // or backup file is left.
    TempFolder dir;
    RunData run(4, 3, 4, 4);
    run.Fill(4, 0, 1000);
    ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "run", run));
    const auto entries = dir.Entries();
    const STCRunFiles files = Files(dir, "run", run);  // the new prefix is the one read
    const PreprocessingStatus s = RunSlicePass(files, [&](int n, std::uint16_t* const* im) {
        if (n == 4)
            ::chmod(files.OutputPath(3).c_str(), 0444);  // slice 3 may no longer be replaced
        return AddOne(files, n, im);
    });
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(Contains(s.message, files.OutputPath(3))) << s.message;
    EXPECT_TRUE(Contains(s.message, "No slice file was changed.")) << s.message;
    EXPECT_EQ(pptest::ReadRun(dir.Folder(), "run", 4, 3, 4, 4).values, run.values);
    EXPECT_EQ(dir.Entries(), entries);

    // Without the obstacle the same pass rewrites every file in place.
    ::chmod(files.OutputPath(3).c_str(), 0644);
    ASSERT_TRUE(RunSlicePass(files, [&](int n, std::uint16_t* const* im) { return AddOne(files, n, im); }).ok);
    const RunData after = pptest::ReadRun(dir.Folder(), "run", 4, 3, 4, 4);
    for (std::size_t i = 0; i < run.values.size(); ++i)
        ASSERT_EQ(after.values[i], std::uint16_t(run.values[i] + 1));
    EXPECT_EQ(dir.Entries(), entries);
}

TEST(STCRunAccess, ANewSetThatFailsLeavesNoneOfItsFiles)
{
    // Why: under a new prefix the files put in place before the failure had no old file; they are removed again,
    // so no header can find part of a set.
    TempFolder dir;
    RunData run(4, 3, 4, 4);
    run.Fill(7, 0, 1000);
    ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "run", run));
    const STCRunFiles files = Files(dir, "new_", run);
    const std::string blocker = files.OutputPath(3);
    const PreprocessingStatus s = RunSlicePass(files, [&](int n, std::uint16_t* const* im) {
        if (n == 4) {
            std::ofstream(blocker) << "not a slice file";
            ::chmod(blocker.c_str(), 0444);
        }
        return AddOne(files, n, im);
    });
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(Contains(s.message, blocker + " < is read-only")) << s.message;
    std::vector<std::string> expected = {"new_3.stc", "run1.stc", "run2.stc", "run3.stc", "run4.stc"};
    EXPECT_EQ(dir.Entries(), expected);
    EXPECT_EQ(pptest::Bytes(blocker), "not a slice file");
}

TEST(STCRunAccess, BadSliceFilesAreRefusedBeforeAnythingIsWritten)
{
    // Why: a missing, truncated or foreign slice file gives a message naming it, and no file under the new prefix
    // is written.
    const struct {
        const char* name;
        std::function<void(const std::string& path)> damage;
        const char* says;
    } cases[] = {
        {"missing", [](const std::string& p) { std::filesystem::remove(p); }, "can not be opened"},
        {"empty", [](const std::string& p) { std::ofstream(p, std::ios::trunc); }, "fewer volumes"},
        {"shorter than its header says",
         [](const std::string& p) { std::filesystem::resize_file(p, 4 + 2 * 16 * 2 + 5); }, "fewer volumes"},
        {"other sizes",
         [](const std::string& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.put(char(5));
         },
         "image size"},
        {"hostile sizes",
         [](const std::string& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.write("\xff\xff\xff\xff", 4);
         },
         "image size"},
        {"a folder", [](const std::string& p) {
             std::filesystem::remove(p);
             std::filesystem::create_directory(p);
         },
         "can not be opened"},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        RunData run(3, 4, 4, 4);
        run.Fill(5, 0, 1000);
        ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "run", run));
        const STCRunFiles files = Files(dir, "new_", run);
        c.damage(files.InputPath(2));
        const auto entries = dir.Entries();
        int processed = 0;
        const PreprocessingStatus s = RunSlicePass(files, [&](int, std::uint16_t* const*) {
            ++processed;
            return PreprocessingStatus();
        });
        EXPECT_FALSE(s.ok) << c.name;
        EXPECT_TRUE(Contains(s.message, "> " + files.InputPath(2) + " <")) << c.name << ": " << s.message;
        EXPECT_TRUE(Contains(s.message, c.says)) << c.name << ": " << s.message;
        EXPECT_EQ(processed, 0) << c.name;
        EXPECT_EQ(dir.Entries(), entries) << c.name;

        std::vector<std::vector<std::uint16_t>> volumes(4, std::vector<std::uint16_t>(files.VolumeValues()));
        std::vector<std::uint16_t*> table;
        for (auto& v : volumes)
            table.push_back(v.data());
        const PreprocessingStatus load = LoadAllSTCSlices(files, table.data());
        EXPECT_FALSE(load.ok) << c.name;
        EXPECT_TRUE(Contains(load.message, files.InputPath(2))) << c.name << ": " << load.message;
    }
}

TEST(STCRunAccess, RunsThatCannotBeProcessed)
{
    // Why: sizes out of range and a missing new prefix are refused with a message; a run of no slices writes
    // nothing and succeeds.
    TempFolder dir;
    RunData run(2, 2, 4, 4);
    ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "run", run));
    auto pass = [](const STCRunFiles& f) {
        return RunSlicePass(f, [](int, std::uint16_t* const*) { return PreprocessingStatus(); });
    };
    const STCRunFiles good = Files(dir, "new_", run);
    STCRunFiles f = good;
    f.newPrefix.clear();
    EXPECT_TRUE(Contains(pass(f).message, "No prefix"));
    for (auto change : std::vector<std::function<void(STCRunFiles&)>>{
             [](STCRunFiles& x) { x.rows = 0; }, [](STCRunFiles& x) { x.columns = 70000; },
             [](STCRunFiles& x) { x.volumes = 0; }, [](STCRunFiles& x) { x.slices = -1; }}) {
        f = good;
        change(f);
        const PreprocessingStatus s = pass(f);
        EXPECT_FALSE(s.ok);
        EXPECT_TRUE(Contains(s.message, "not valid")) << s.message;
    }
    f = good;
    f.slices = 0;
    const auto entries = dir.Entries();
    EXPECT_TRUE(pass(f).ok);
    EXPECT_EQ(dir.Entries(), entries);

    // A processing step's own failure stops the pass and writes nothing.
    const PreprocessingStatus s = RunSlicePass(good, [](int n, std::uint16_t* const*) {
        return n == 2 ? PreprocessingStatus::Failed("ERROR: stop") : PreprocessingStatus();
    });
    EXPECT_EQ(s.message, "ERROR: stop");
    EXPECT_EQ(dir.Entries(), entries);
}

TEST(STCRunAccess, AHeldUpSliceDoesNotHoldBackTheNextSlices)
{
    // Why: on a busy machine the system sets a thread aside in the middle of a slice; the overlapped pass then
    // reads and processes the next slices instead of waiting for it, still writes the slices whole and in order,
    // and of several failures gives the first in slice order, whichever ends first. The waits have a cap, so that
    // a pass that waits for the held-up slice fails instead of hanging.
    constexpr auto kCap = std::chrono::seconds(10);
    TempFolder dir;
    RunData run(6, 3, 4, 4);
    run.Fill(3, 0, 1000);
    ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "run", run));
    const STCRunFiles files = Files(dir, "new_", run);
    std::mutex mutex;
    std::condition_variable changed;
    int reached = 0;  // the highest slice whose processing has begun
    const auto begin = [&](int n) {
        std::lock_guard<std::mutex> lock(mutex);
        reached = std::max(reached, n);
        changed.notify_all();
    };
    const auto awaitSlice = [&](int n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kCap, [&] { return reached >= n; });
    };

    bool nextBegan = false;
    PreprocessingStatus s = RunOverlappedSlicePass(files, 4, [&](int n, std::uint16_t* const* im) {
        begin(n);
        if (n == 1)
            nextBegan = awaitSlice(2);
        return AddOne(files, n, im);
    });
    ASSERT_TRUE(s.ok) << s.message;
    EXPECT_TRUE(nextBegan) << "slice 2 waited for the held-up slice 1";
    const RunData made = pptest::ReadRun(dir.Folder(), "new_", 6, 3, 4, 4);
    ASSERT_EQ(made.values.size(), run.values.size());
    for (std::size_t i = 0; i < run.values.size(); ++i)
        ASSERT_EQ(made.values[i], std::uint16_t(run.values[i] + 1)) << i;

    // Slice 2 is held until slice 3 has begun, and both fail: the pass gives slice 2's failure and writes nothing.
    TempFolder other;
    ASSERT_TRUE(pptest::WriteRun(other.Folder(), "run", run));
    const auto entries = other.Entries();
    reached = 0;
    bool laterFailed = false;
    s = RunOverlappedSlicePass(Files(other, "new_", run), 4, [&](int n, std::uint16_t* const*) {
        if (n == 2)
            laterFailed = awaitSlice(3);
        begin(n);
        return n >= 2 ? PreprocessingStatus::Failed("ERROR: stop at " + std::to_string(n)) : PreprocessingStatus();
    });
    EXPECT_TRUE(laterFailed) << "slice 3 waited for the held-up slice 2";
    EXPECT_EQ(s.message, "ERROR: stop at 2");
    EXPECT_EQ(other.Entries(), entries);
}

TEST(STCRunAccess, WindowedSlicePassReadsEachSliceOnceAndHoldsOnlyTheSlicesInReach)
{
    // Why: a step that needs the neighbouring slices (the 3D smoothing) reads
    // every slice file once, in order, prepares it, and makes slice n as soon
    // as slices n - reach .. n + reach are prepared: the window never reads
    // further ahead, and the slices it offers are the prepared ones.
    for (const int reach : {0, 1, 2, 6}) {
        TempFolder dir;
        RunData run(5, 3, 4, 6);
        run.Fill(9 + reach, 0, 60000);
        ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "run", run));
        const STCRunFiles files = Files(dir, "new_", run);
        std::vector<int> prepared;
        const auto prepare = [&](int s, std::uint16_t* const* images) {
            prepared.push_back(s);
            return AddOne(files, s, images);
        };
        int produced = 0;
        const auto produce = [&](int n, const SliceWindow& window, std::uint16_t* const* out) {
            EXPECT_EQ(n, produced + 1);
            produced = n;
            EXPECT_EQ(static_cast<int>(prepared.size()), std::min(run.slices, n + reach)) << "slice " << n;
            // The new slice: the sum of the prepared slices in reach.
            for (int v = 0; v < run.volumes; ++v)
                for (std::size_t p = 0; p < run.Pixels(); ++p) {
                    int sum = 0;
                    for (int s = std::max(1, n - reach); s <= std::min(run.slices, n + reach); ++s) {
                        const int want = run.Image(s - 1, v)[p] + 1;
                        EXPECT_EQ(window(s)[v][p], want) << "slice " << s << " around " << n;
                        sum += want;
                    }
                    out[v][p] = static_cast<std::uint16_t>(sum & 0xFFFF);
                }
            return PreprocessingStatus();
        };
        ASSERT_TRUE(RunSliceWindowPass(files, reach, prepare, produce).ok) << reach;
        EXPECT_EQ(prepared, (std::vector<int>{1, 2, 3, 4, 5})) << reach;
        const RunData made = pptest::ReadRun(dir.Folder(), "new_", 5, 3, 4, 6);
        ASSERT_FALSE(made.values.empty());
        for (int n = 1; n <= 5; ++n)
            for (int v = 0; v < 3; ++v)
                for (std::size_t p = 0; p < run.Pixels(); ++p) {
                    int sum = 0;
                    for (int s = std::max(1, n - reach); s <= std::min(5, n + reach); ++s)
                        sum += run.Image(s - 1, v)[p] + 1;
                    ASSERT_EQ(made.Image(n - 1, v)[p], static_cast<std::uint16_t>(sum & 0xFFFF));
                }
    }
    // A failed step writes nothing.
    TempFolder dir;
    RunData run(4, 2, 3, 3);
    ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "run", run));
    const PreprocessingStatus s = RunSliceWindowPass(
        Files(dir, "new_", run), 1, [](int, std::uint16_t* const*) { return PreprocessingStatus(); },
        [](int n, const SliceWindow&, std::uint16_t* const*) {
            return n == 3 ? PreprocessingStatus::Failed("stop") : PreprocessingStatus();
        });
    EXPECT_EQ(s.message, "stop");
    EXPECT_TRUE(pptest::ReadRun(dir.Folder(), "new_", 4, 2, 3, 3).values.empty());
}

}  // namespace gy
