// The settling of what ended processes left in a folder, which every open of
// a document and every change of several files makes first: a folder of
// 1000 and 5000 scanner files with nothing left in it. Only the names of
// leftovers are looked at on the disk: 0.2 ms for 1000 files and 1 ms for
// 5000 here, where a stat and a resolution of the folder's links per file and
// three regular expressions per name took 13 ms and 65 ms.
//
// A folder holding a journal of 108 MB (from another machine, or damaged):
// it is refused by its size without being read, at every open: some 30 us
// here, where reading it took about 30 s and 420 MB per open.

#include "BenchFiles.h"
#include "BenchMemory.h"
#include "platform/FileChangeJournal.h"
#include "platform/FileChangeJournalText.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace bench_folder_recovery {

namespace {

void BM_SettleAFolderOfScannerFiles(benchmark::State& state)
{
    const gybench::BenchFolder folder("gy-bench-folder-recovery");
    for (int i = 0; i < static_cast<int>(state.range(0)); ++i)
        std::ofstream(folder.Folder() + "IM-0001-" + std::to_string(i + 1) + ".dcm") << "x";
    for (auto _ : state) {
        if (!RecoverInterruptedChanges(folder.Path().string()).Nothing()) {
            state.SkipWithError("a scanner file was taken for a leftover");
            break;
        }
    }
}

void BM_SettleAFolderWithAHugeJournal(benchmark::State& state)
{
    const gybench::BenchFolder folder("gy-bench-folder-recovery-huge");
    const std::string journal = folder.Folder() + ".gyrolux~journal-" + std::to_string(::getuid()) + "-1-0";
    std::ofstream(journal) << "Gyrolux file change journal 2\n";
    std::filesystem::resize_file(journal, std::uintmax_t{108} << 20);
    for (auto _ : state) {
        if (RecoverInterruptedChanges(folder.Path().string()).unsettled.size() != 1) {
            state.SkipWithError("the huge journal was not named");
            break;
        }
    }
}

// A copied folder holding a journal of the largest size that is read (from
// the folder it was copied from): it is refused at every open there, read
// and checked only at the first (some 0.6 s here): 3.6 ms at each next
// one, where every open took those 0.6 s.
void BM_SettleAFolderWithACopiedJournal(benchmark::State& state)
{
    const gybench::BenchFolder folder("gy-bench-folder-recovery-copied");
    const std::string journal = folder.Folder() + ".gyrolux~journal-" + std::to_string(::getuid()) + "-1-0";
    std::vector<std::string> lines = {gyjournal::kJournalHeader, "process\t1", "user\t" + std::to_string(::getuid()),
                                      "host\t" + gyjournal::HostName(), "machine\t" + gyjournal::MachineId(),
                                      "boot\t" + gyjournal::BootId(), "locked\t1", "folder\t1\t2"};
    std::string text;
    std::uint32_t chain = 0;
    for (int i = 0; text.size() < kMaxJournalBytes - 200; ++i) {
        const std::string line = i < static_cast<int>(lines.size())
                                     ? lines[static_cast<std::size_t>(i)]
                                     : "create\t0\tslice-" + std::to_string(i) + ".stc\t1:2:3:4";
        chain = gyjournal::ChainedChecksum(chain, line);
        text += line + "\t" + gyjournal::ChecksumText(chain) + "\n";
    }
    std::ofstream(journal, std::ios::binary) << text;
    RecoverInterruptedChanges(folder.Path().string());  // the first open there reads it
    for (auto _ : state) {
        if (RecoverInterruptedChanges(folder.Path().string()).unsettled.size() != 1) {
            state.SkipWithError("the copied journal was not named");
            break;
        }
    }
}

// A journal of the largest size that is read, as another machine leaves it
// in a shared folder: of a change that made its files with replacing writes
// (each file's identity recorded after its step, as a "made" line), or of an
// in-place step (each file kept under an older copy, then made anew).
enum class JournalOf { MadeFiles, InPlaceStep };

std::string LargeJournalOfAnotherMachine(const std::string& folder, JournalOf what = JournalOf::MadeFiles)
{
    struct stat st {};
    ::stat(folder.c_str(), &st);
    std::vector<std::string> lines = {gyjournal::kJournalHeader, "process\t1", "user\t" + std::to_string(::getuid()),
                                      "host\tanother-machine", "machine\tanother-machine-id", "boot\tanother-start",
                                      "locked\t1",
                                      "folder\t" + std::to_string(st.st_dev) + "\t" + std::to_string(st.st_ino)};
    std::string text;
    std::uint32_t chain = 0;
    const auto add = [&](const std::string& line) {
        chain = gyjournal::ChainedChecksum(chain, line);
        text += line + "\t" + gyjournal::ChecksumText(chain) + "\n";
    };
    for (const std::string& line : lines)
        add(line);
    if (what == JournalOf::InPlaceStep) {
        for (int i = 0; text.size() < kMaxJournalBytes - 200; ++i) {
            const std::string name = "slice-" + std::to_string(i) + ".stc";
            add("keep\t0\t" + name + "\t0\t" + name + ".gyrolux~bak-" + std::to_string(::getuid()) + "-1-" +
                std::to_string(i) + "\t1:2:3:4");
            add("create\t0\t" + name + "\t1:5:3:4");
        }
        return text;
    }
    // The steps first (recorded at once), then the identities as the files go in place.
    int files = 0;
    while (text.size() < kMaxJournalBytes / 3) {
        add("create\t0\tslice-" + std::to_string(files) + ".stc\t-");
        ++files;
    }
    for (int i = 0; i < files && text.size() < kMaxJournalBytes - 200; ++i)
        add("made\t0\tslice-" + std::to_string(i) + ".stc\t1:2:3:4");
    return text;
}

// Reading and checking such a journal: some 0.15 s here, where the identity
// of each made file was looked for among all steps before it (13 s).
void BM_ReadALargeJournal(benchmark::State& state)
{
    const gybench::BenchFolder folder("gy-bench-folder-recovery-read");
    const std::string text = LargeJournalOfAnotherMachine(folder.Path().string());
    for (auto _ : state) {
        const gyjournal::ParsedJournal j = gyjournal::ParseJournal(text);
        if (!j.problem.empty()) {
            state.SkipWithError(j.problem.c_str());
            break;
        }
        benchmark::DoNotOptimize(j.steps.size());
    }
}

// A folder holding such a journal of another machine: the files it names are
// refused at every open, and it is read only at the first open there; every
// later open of the folder costs some 0.3 ms, where each read it again (12 s).
void BM_SettleAFolderWithAnotherMachinesJournal(benchmark::State& state)
{
    const gybench::BenchFolder folder("gy-bench-folder-recovery-elsewhere");
    const std::string journal = folder.Folder() + ".gyrolux~journal-" + std::to_string(::getuid()) + "-1-0";
    std::ofstream(journal, std::ios::binary) << LargeJournalOfAnotherMachine(folder.Path().string());
    RecoverInterruptedChanges(folder.Path().string());  // the first open there reads it
    for (auto _ : state) {
        if (RecoverInterruptedChanges(folder.Path().string()).Nothing()) {
            state.SkipWithError("the journal of another machine was not named");
            break;
        }
    }
}

// The first open in a process of a folder holding such a journal (a new
// file each time, which the process has not read before): it is read,
// checked and remembered, and the files it names are refused with what makes
// them whole. peak_MB is the memory it adds at its peak. Some 0.7 to 1 s and
// 33 MB here for the journal of made files, 1.3 to 1.5 s and 77 MB for that of
// an in-place step, where it took 16 s and 75 MB, and 21 s and 103 MB: each
// file's steps were looked for among all files before it, the advice was
// worked out twice (for the status line and the refusal), each time also by
// the names where the contents decide it, and the steps were held several
// times over (a queue of their own per file, a vector grown step by step, a
// copy for the refusal).
void BM_FirstSettleOfAFolderWithAnotherMachinesJournal(benchmark::State& state)
{
    const gybench::BenchFolder folder("gy-bench-folder-recovery-first");
    const std::string journal = folder.Folder() + ".gyrolux~journal-" + std::to_string(::getuid()) + "-1-0";
    const std::string text =
        LargeJournalOfAnotherMachine(folder.Path().string(), static_cast<JournalOf>(state.range(0)));
    std::ofstream(folder.Folder() + "slice-0.stc") << "a slice";
    long peakKB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(journal);
        std::ofstream(journal, std::ios::binary) << text;
        const long before = gybench::ResetPeakResidentKB();
        state.ResumeTiming();
        const std::string refused = SettleBeforeReading(
            folder.Path().string(), [](const std::string& name) { return name == "slice-0.stc"; }, "slice-0.stc");
        state.PauseTiming();
        peakKB = std::max(peakKB, gybench::ProcessStatusKB("VmHWM") - before);
        state.ResumeTiming();
        if (refused.empty()) {
            state.SkipWithError("the journal of another machine was not named");
            break;
        }
    }
    state.counters["peak_MB"] = static_cast<double>(peakKB) / 1024.0;
}

}  // namespace

BENCHMARK(BM_FirstSettleOfAFolderWithAnotherMachinesJournal)
    ->Arg(static_cast<int>(JournalOf::MadeFiles))
    ->Arg(static_cast<int>(JournalOf::InPlaceStep))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadALargeJournal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettleAFolderWithAnotherMachinesJournal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettleAFolderWithACopiedJournal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettleAFolderOfScannerFiles)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettleAFolderWithAHugeJournal)->Unit(benchmark::kMicrosecond);

}  // namespace bench_folder_recovery
