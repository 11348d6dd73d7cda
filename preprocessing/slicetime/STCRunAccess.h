#pragma once
// The slice files of a functional run as the preprocessing steps read and
// write them (Qt-free): the whole run in memory (LoadAllSTCSlices,
// SaveAllSTCSlices) and the slice pass of the steps that work slice by slice.
//
// Every step reads folder + prefix + n + ".stc" and writes a complete new set
// folder + newPrefix + n + ".stc" (n = 1 .. slices) in the project folder,
// whatever the current directory. The new set is one change (STCSliceSet):
// each file goes to a temporary name and the set is put in place only when
// every file is complete, so a failure leaves the previous files under the new
// prefix as they were, also when the new prefix is the one read. A failure
// gives a status whose message names the file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ReplacingFileWriter;
struct STCRunEditResult;

namespace gy {

struct PreprocessingStatus {
    bool ok = true;
    std::string message;  // the user's message when a step failed

    static PreprocessingStatus Failed(std::string text)
    {
        PreprocessingStatus s;
        s.ok = false;
        s.message = std::move(text);
        return s;
    }
};

struct STCRunFiles {
    std::string folder;     // the project folder, with its trailing '/'
    std::string prefix;     // the slice files read
    std::string newPrefix;  // the slice files written (a name in the project folder, or an absolute path)
    int slices = 0;
    int rows = 0;     // ResolutionY
    int columns = 0;  // ResolutionX
    int volumes = 0;
    // A header published with the new set as one change (the new project of
    // a step with a new name): its path, and its text, asked for when the set
    // goes in place. Empty: none.
    std::string headerPath = std::string();
    std::function<bool(std::string& text, std::string& error)> headerText = nullptr;
    // Files the step wrote beside the run (its check movies, its parameter
    // file), flushed under their temporary names and not yet in place: they
    // go in place with the new set as one change (STCSliceSet::AddWrittenFile).
    std::vector<std::pair<std::string, std::shared_ptr<ReplacingFileWriter>>> writtenFiles = {};

    std::size_t ImageValues() const
    {
        return static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    }
    std::size_t VolumeValues() const { return ImageValues() * static_cast<std::size_t>(slices); }
    // The file read for slice n (from 1).
    std::string InputPath(int slice) const;
    // The folder of the new set (the project folder; "" for an absolute new prefix).
    std::string OutputFolder() const;
    // The file written for slice n (from 1).
    std::string OutputPath(int slice) const;
};

// The message of a step that stops without changing any slice file.
extern const char* const kNoSliceFileChanged;  // "\n\nNo slice file was changed."

// The message of a failed read of a slice file.
std::string STCReadFailureMessage(const std::string& path, int error);
// The message of a failed write or commit of the new set.
std::string STCSetFailureMessage(const STCRunEditResult& result);

// Before a step starts: sizes in range (rows and columns 1 .. 65535, at least
// one volume), a new prefix, every slice file present with the run's sizes
// and volumes, and a project folder that takes the new set (an existing file
// under the new prefix must be replaceable).
PreprocessingStatus CheckSTCRunFiles(const STCRunFiles& run);

// The whole run: volume v of slice n goes to volumes[v] + (n - 1) x rows x
// columns; each of the `run.volumes` buffers holds run.VolumeValues() values.
PreprocessingStatus LoadAllSTCSlices(const STCRunFiles& run, std::uint16_t* const* volumes);
// The whole run as the new set under run.newPrefix.
PreprocessingStatus SaveAllSTCSlices(const STCRunFiles& run, const std::uint16_t* const* volumes);

// What a step does with the `run.volumes` images of slice n (from 1), in
// place; each image is rows x columns values, x fastest. images[0] starts one
// contiguous block of all images of the slice (image v at images[0] + v x
// rows x columns).
using SliceProcessor = std::function<PreprocessingStatus(int slice, std::uint16_t* const* images)>;

// The slice pass: CheckSTCRunFiles, then for slice n = 1 .. slices:
// g_ComputingPercent = n / slices x 99, read the slice file, process it,
// write it to the new set; at the end the new set is put in place. Progress
// and reading go slice by slice, so only one slice is held in memory.
PreprocessingStatus RunSlicePass(const STCRunFiles& run, const SliceProcessor& process);

// The slices an overlapped pass holds and processes at once.
constexpr int kOverlappedSlices = 3;

// The slice pass of a step whose processing of one slice is independent of
// every other slice: as RunSlicePass, but slices n + 1 and n + 2 are read and
// processed on the worker pool while slice n is finished and written, so that
// a thread the system sets aside in one slice does not hold back the next.
// process runs on up to kOverlappedSlices slices at once, never on two whose
// numbers are equal modulo kOverlappedSlices (work arrays may be kept per
// remainder). The slice files are still checked before any is written,
// written one by one in order from the calling thread, and put in place as one
// change; the first failure in slice order is returned and nothing after it is
// written. kOverlappedSlices slices are held in memory (one where there is no
// memory for more). With threads below 2 it is RunSlicePass.
PreprocessingStatus RunOverlappedSlicePass(const STCRunFiles& run, int threads, const SliceProcessor& process);

// The order of an overlapped pass: work(n) for n = 1 .. count runs on the
// worker pool (or on the calling thread, which takes a slice no worker has
// begun while it waits), at most `ahead` slices beyond the one being
// finished; finish(n) runs on the calling thread in order, once work(n) has
// ended. work(n + ahead + 1) never begins before finish(n) has returned, so a
// slice's buffers may be reused (slot (n - 1) mod (ahead + 1)). Returns the
// first failure in slice order (of work(n) or finish(n)) and finishes no
// slice after it; every work that began has ended when it returns. An
// exception of work or finish is thrown again once no work runs.
using SliceStage = std::function<PreprocessingStatus(int slice)>;
PreprocessingStatus RunSlicesAhead(int count, int ahead, const SliceStage& work, const SliceStage& finish);

// The prepared images of slice s (from 1) during a windowed slice pass.
using SliceWindow = std::function<std::uint16_t* const*(int slice)>;
// What a windowed step writes for slice n: its `run.volumes` new images into
// out (one contiguous block, as SliceProcessor's images), from the window.
using SliceProducer =
    std::function<PreprocessingStatus(int slice, const SliceWindow& window, std::uint16_t* const* out)>;

// The slice pass of a step that needs the neighbouring slices: CheckSTCRunFiles,
// then every slice file is read once, in order, and prepared in place
// (prepare(n, images)); as soon as slices n - reach .. n + reach (those of the
// run) are prepared, g_ComputingPercent = n / slices x 99 and produce(n,
// window, out) makes slice n, which is written to the new set; at the end the
// new set is put in place. At most 2 reach + 1 prepared slices and one new
// slice are held in memory, never the whole run (unless it is that short).
PreprocessingStatus RunSliceWindowPass(const STCRunFiles& run, int reach, const SliceProcessor& prepare,
                                       const SliceProducer& produce);

}  // namespace gy
