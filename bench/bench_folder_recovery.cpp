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
#include "platform/FileChangeJournal.h"
#include "platform/FileChangeJournalText.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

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

}  // namespace

BENCHMARK(BM_SettleAFolderWithACopiedJournal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettleAFolderOfScannerFiles)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettleAFolderWithAHugeJournal)->Unit(benchmark::kMicrosecond);

}  // namespace bench_folder_recovery
