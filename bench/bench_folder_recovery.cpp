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

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>
#include <string>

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

}  // namespace

BENCHMARK(BM_SettleAFolderOfScannerFiles)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettleAFolderWithAHugeJournal)->Unit(benchmark::kMicrosecond);

}  // namespace bench_folder_recovery
