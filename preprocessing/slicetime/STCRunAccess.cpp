/*
 * Reads the slice files of a functional run and writes a complete new set, either from volumes
 * held in memory or slice by slice through a step's callbacks. The passes take the run lock, check
 * sizes and files, and hand their results to an STCSliceSet whose Commit comes last, so an early
 * return leaves the new set uncommitted. Their buffers are rings: the slice number modulo the ring
 * size gives the place, and the loop order keeps a place from being refilled while its slice is
 * still needed. RunSlicesAhead shares the work between the pool and the calling thread through one
 * atomic state per place. Results of the file layer become user messages here.
 */
#include "preprocessing/slicetime/STCRunAccess.h"

#include "app/core/WorkerPool.h"
#include "document/edits/STCRunEdit.h"
#include "document/edits/STCRunLock.h"
#include "document/formats/LargeBuffer.h"
#include "document/formats/STCFile.h"
#include "preprocessing/PreprocessingGlobals.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <vector>

namespace gy {

// A const at namespace scope is private to its source file unless it was declared extern before,
// so this definition relies on the declaration in the included header.
const char* const kNoSliceFileChanged = "\n\nNo slice file was changed.";

namespace {

std::string STCQuotedPath(const std::string& path)
{
    return " > " + path + " <";
}

PreprocessingStatus STCSetFailureStatus(const STCRunEditResult& result)
{
    return PreprocessingStatus::Failed(STCSetFailureMessage(result));
}

}  // namespace

// Slice numbers start at 1 here and in every loop below; only buffer offsets use n - 1.
std::string STCRunFiles::InputPath(int slice) const
{
    return STCSliceFileName(folder, prefix, slice);
}

std::string STCRunFiles::OutputFolder() const
{
    // The empty test has to come first, since front() on an empty string is undefined. With folder
    // "/data/run/" and newPrefix "/other/a_" the result is "", so the absolute prefix is not
    // appended to the project folder.
    return !newPrefix.empty() && newPrefix.front() == '/' ? std::string() : folder;
}

std::string STCRunFiles::OutputPath(int slice) const
{
    return STCSliceFileName(OutputFolder(), newPrefix, slice);
}

std::string STCReadFailureMessage(const std::string& path, int error)
{
    // The error arrives as an int because the header does not declare STCError; callers cast it to
    // int and it is cast back here.
    return "ERROR: Can not read the .stc file" + STCQuotedPath(path) + " - " +
           STCErrorText(static_cast<STCError>(error)) + "." + kNoSliceFileChanged;
}

// Done gives an empty text. The texts for a busy run and for CannotRecord are passed on as they
// come, without the closing sentence the other failures get from this function.
std::string STCSetFailureMessage(const STCRunEditResult& result)
{
    const std::string file = STCQuotedPath(result.path);
    switch (result.status) {
    case STCRunEditStatus::Done:
        return std::string();
    case STCRunEditStatus::FileCheck:
    case STCRunEditStatus::ReadFailed:
        return STCReadFailureMessage(result.path, static_cast<int>(result.fileError));
    case STCRunEditStatus::ReadOnlyFolder:
        return "ERROR: The folder of the new .stc file" + file + " is read-only; the slice files can not be written." +
               kNoSliceFileChanged;
    case STCRunEditStatus::ReadOnlyFile:
        return "ERROR: The .stc file" + file + " is read-only; it can not be replaced." + kNoSliceFileChanged;
    case STCRunEditStatus::OutOfMemory:
        // The std::string is needed: two C strings can not be joined with +.
        return std::string("ERROR: Insufficient memory for creating slice time courses!") + kNoSliceFileChanged;
    case STCRunEditStatus::CannotCreate:
        return "ERROR: Can not create the new .stc file" + file + STCSystemReason(result, "") + "." +
               kNoSliceFileChanged;
    case STCRunEditStatus::WriteFailed:
        return "ERROR: Can not write the new .stc file" + file + STCSystemReason(result, "is the disk full?") + "." +
               kNoSliceFileChanged;
    case STCRunEditStatus::ReplaceFailed:
        return "ERROR: Can not replace the .stc file" + file + "." + kNoSliceFileChanged;
    case STCRunEditStatus::RunBusy:
        return result.detail;
    case STCRunEditStatus::CannotRecord:
        return STCCannotRecordMessage(result);
    case STCRunEditStatus::HeaderFailed:
        return "ERROR: The header > " + result.path + " < of the new project could not be written: " + result.detail +
               "." + kNoSliceFileChanged;
    // Leaves the switch for the general message below, as would a status without a case of its
    // own.
    case STCRunEditStatus::InvalidEdit:
        break;
    }
    return "ERROR: The new .stc files can not be written." + std::string(kNoSliceFileChanged);
}

PreprocessingStatus CheckSTCRunFiles(const STCRunFiles& run)
{
    // Zero slices pass, and the file loop below then checks nothing. With both sides at most 65535
    // an image has at most 4,294,836,225 values, which still fits in 32 unsigned bits.
    if (run.rows <= 0 || run.columns <= 0 || run.rows > 65535 || run.columns > 65535 || run.slices < 0 ||
        run.volumes <= 0)
        return PreprocessingStatus::Failed("ERROR: The project's image size or number of volumes is not valid.");
    if (run.newPrefix.empty())
        return PreprocessingStatus::Failed("ERROR: No prefix is set for the new .stc files.");
    for (int n = 1; n <= run.slices; ++n) {
        const std::string path = run.InputPath(n);
        const STCError e = CheckSTCFile(path, run.rows, run.columns, static_cast<std::uint64_t>(run.volumes));
        if (e != STCError::None)
            return PreprocessingStatus::Failed(STCReadFailureMessage(path, static_cast<int>(e)));
    }
    // This set serves only for its Check: it gets no slice and no Commit. The passes build their
    // own set for writing.
    STCSliceSet set(run.OutputFolder(), run.newPrefix, run.slices, run.rows, run.columns);
    if (const STCRunEditResult r = set.Check(); !r.Ok())
        return STCSetFailureStatus(r);
    return {};
}

PreprocessingStatus LoadAllSTCSlices(const STCRunFiles& run, std::uint16_t* const* volumes)
{
    // The sizes are tested again because this function can be called without CheckSTCRunFiles.
    // newPrefix is not looked at, as nothing is written.
    if (run.rows <= 0 || run.columns <= 0 || run.rows > 65535 || run.columns > 65535 || run.slices < 0 ||
        run.volumes <= 0 || volumes == nullptr)
        return PreprocessingStatus::Failed("ERROR: The project's image size or number of volumes is not valid.");
    // Receives the number of the slice whose read failed, from which the message gets its file
    // name.
    int failed = 0;
    const STCError e = ReadSTCRun(run.folder, run.prefix, run.slices, run.rows, run.columns,
                                  static_cast<std::size_t>(run.volumes), volumes, &failed);
    if (e != STCError::None)
        return PreprocessingStatus::Failed(STCReadFailureMessage(run.InputPath(failed), static_cast<int>(e)));
    return {};
}

namespace {

// The header and the other files published with the new set.
void AddCompanions(STCSliceSet& set, const STCRunFiles& run)
{
    // The function, not the path, decides whether a header goes with the set: an empty headerText
    // means none, whatever headerPath holds.
    if (run.headerText)
        set.SetCompanion(run.headerPath, run.headerText);
    for (const auto& [path, written] : run.writtenFiles)
        set.AddWrittenFile(path, written);
}

}  // namespace

PreprocessingStatus SaveAllSTCSlices(const STCRunFiles& run, const std::uint16_t* const* volumes)
{
    // One step at a time on a run: held from the first read to the swap.
    STCRunLock lock;
    // LockStep returns the message of a busy run, or an empty string once the run is held. The
    // lock is declared before the slice set, so on every return the set is destroyed first, with
    // the lock still there.
    if (std::string busy = lock.LockStep(run.folder, run.prefix, run.OutputFolder(), run.newPrefix); !busy.empty())
        return PreprocessingStatus::Failed(busy);
    if (run.rows <= 0 || run.columns <= 0 || run.rows > 65535 || run.columns > 65535 || run.slices < 0 ||
        run.volumes <= 0 || volumes == nullptr)
        return PreprocessingStatus::Failed("ERROR: The project's image size or number of volumes is not valid.");
    if (run.newPrefix.empty())
        return PreprocessingStatus::Failed("ERROR: No prefix is set for the new .stc files.");
    STCSliceSet set(run.OutputFolder(), run.newPrefix, run.slices, run.rows, run.columns);
    AddCompanions(set, run);
    // Only the output side is checked: the data come from memory, so the files under the old
    // prefix need not be present or match.
    if (const STCRunEditResult r = set.Check(); !r.Ok())
        return STCSetFailureStatus(r);
    std::vector<const std::uint16_t*> images(static_cast<std::size_t>(run.volumes));
    const std::size_t image = run.ImageValues();
    for (int n = 1; n <= run.slices; ++n) {
        // No image is copied; the pointers move to slice n inside each volume. For 64 x 64 images,
        // slice 3 starts 2 x 4096 = 8192 values into every volume.
        for (int v = 0; v < run.volumes; ++v)
            images[static_cast<std::size_t>(v)] = volumes[v] + static_cast<std::size_t>(n - 1) * image;
        if (const STCRunEditResult r = set.WriteSlice(n, images.size(), images.data()); !r.Ok())
            return STCSetFailureStatus(r);
    }
    if (const STCRunEditResult r = set.Commit(); !r.Ok())
        return STCSetFailureStatus(r);
    return {};
}

namespace {

// One slice of an overlapped pass: its work, begun by whichever thread takes
// it first.
struct AheadSlice {
    std::atomic<int> state{0};  // 0: not begun, 1: running, 2: ended
    // Set by the thread that runs the work, before state becomes 2; the calling thread reads it
    // after waiting for the job.
    PreprocessingStatus status;
    // An exception of the work is kept here, since it may arise on a pool thread, and is thrown
    // again on the calling thread when the slice's turn comes.
    std::exception_ptr error;
    // Emptied once the slice's job has been waited for, so a handle still set tells the cleanup
    // that a job is outstanding.
    CWorkerPool::JobHandle job;
};

// Runs the slice's work here unless another thread has begun it.
bool TakeSlice(AheadSlice& slice, int n, const SliceStage& work)
{
    int idle = 0;
    // The pool's job and the calling thread may both try the same slice. Only one exchange from 0
    // to 1 succeeds; the other caller gets false and must not touch status or error.
    if (!slice.state.compare_exchange_strong(idle, 1))
        return false;
    try {
        slice.status = work(n);
    } catch (...) {
        slice.error = std::current_exception();
    }
    // Reached after an exception too, so that the calling thread's helper loop sees the slice as
    // ended. The release pairs with that loop's acquire load.
    slice.state.store(2, std::memory_order_release);
    return true;
}

// The slice pass with `ahead` slices read and processed beyond the one
// written (RunSlicesAhead); 0: one slice at a time on the calling thread.
PreprocessingStatus SlicePass(const STCRunFiles& run, const SliceProcessor& process, int ahead)
{
    // One step at a time on a run: held from the first read to the swap.
    STCRunLock lock;
    if (std::string busy = lock.LockStep(run.folder, run.prefix, run.OutputFolder(), run.newPrefix); !busy.empty())
        return PreprocessingStatus::Failed(busy);
    // Checked under the lock and before the large allocation, so a bad file stops the step before
    // any slice is processed.
    if (PreprocessingStatus s = CheckSTCRunFiles(run); !s.ok)
        return s;
    const std::size_t image = run.ImageValues();
    const std::size_t volumes = static_cast<std::size_t>(run.volumes);
    const std::size_t slice = image * volumes;
    std::vector<std::uint16_t> values;
    // A slice of a long run is tens of megabytes: large pages for it before
    // it is first touched. Where the slices read ahead find no memory, the
    // pass holds one slice.
    for (ahead = std::clamp(ahead, 0, std::max(run.slices - 1, 0));; ahead = 0) {
        // The order matters: reserve obtains the block, the advice is given, and only resize
        // writes to it. For 64 x 64 images, 300 volumes and ahead = 2 the count is 3 x 1,228,800 =
        // 3,686,400 values. On bad_alloc the loop's last expression sets ahead to 0 for one retry
        // with a single slice; a second failure ends the step.
        try {
            const std::size_t count = slice * static_cast<std::size_t>(ahead + 1);
            values.reserve(count);
            AdviseLargePages(values.data(), count * sizeof(std::uint16_t));
            values.resize(count);
            break;
        } catch (const std::bad_alloc&) {
            if (ahead == 0)
                return PreprocessingStatus::Failed(
                    std::string("ERROR: Insufficient memory for creating slice time courses!") + kNoSliceFileChanged);
            std::vector<std::uint16_t>().swap(values);
        }
    }
    // One pointer per image, in slice blocks of `volumes` entries that lie one after another in
    // values, which gives process its contiguous block. With ahead = 2 and 300 volumes, slice 5
    // has place 4 mod 3 = 1 and its pointers start at entry 300.
    std::vector<std::uint16_t*> images(volumes * static_cast<std::size_t>(ahead + 1));
    for (std::size_t v = 0; v < images.size(); ++v)
        images[v] = values.data() + v * image;
    const auto place = [&](int n) { return images.data() + static_cast<std::size_t>((n - 1) % (ahead + 1)) * volumes; };

    STCSliceSet set(run.OutputFolder(), run.newPrefix, run.slices, run.rows, run.columns);
    AddCompanions(set, run);
    // May run on several threads at once, each with its own n and so its own place. It must not
    // touch the slice set, which only the calling thread uses.
    const SliceStage readAndProcess = [&](int n) {
        // Progress goes with the reading where the slices go one by one.
        if (ahead == 0)
            ReportStepProgress(n, run.slices);
        const std::string path = run.InputPath(n);
        const STCError e = ReadSTCImages(path, run.rows, run.columns, 0, volumes, place(n), true);
        if (e != STCError::None)
            return PreprocessingStatus::Failed(STCReadFailureMessage(path, static_cast<int>(e)));
        return process(n, place(n));
    };
    // Runs on the calling thread in slice order, so in an overlapped pass progress is reported
    // here and never runs backwards.
    const SliceStage write = [&](int n) {
        if (ahead > 0)
            ReportStepProgress(n, run.slices);
        if (const STCRunEditResult r = set.WriteSlice(n, volumes, place(n)); !r.Ok())
            return STCSetFailureStatus(r);
        return PreprocessingStatus();
    };
    if (PreprocessingStatus s = RunSlicesAhead(run.slices, ahead, readAndProcess, write); !s.ok)
        return s;
    // All slices have been read by now, which matters when the new prefix equals the one read:
    // replacing files earlier would feed new data to later reads.
    if (const STCRunEditResult r = set.Commit(); !r.Ok())
        return STCSetFailureStatus(r);
    return {};
}

}  // namespace

PreprocessingStatus RunSlicesAhead(int count, int ahead, const SliceStage& work, const SliceStage& finish)
{
    // Without slices ahead the pool is not used, and an exception of work or finish goes straight
    // to the caller.
    if (ahead <= 0) {
        for (int n = 1; n <= count; ++n) {
            if (PreprocessingStatus s = work(n); !s.ok)
                return s;
            if (PreprocessingStatus s = finish(n); !s.ok)
                return s;
        }
        return {};
    }
    CWorkerPool& pool = CWorkerPool::Instance();
    // Sized once and never resized: the jobs hold references to the elements, and the atomic
    // member makes them impossible to copy or move.
    std::vector<AheadSlice> slices(static_cast<std::size_t>(ahead) + 1);
    const auto place = [&](int n) -> AheadSlice& { return slices[static_cast<std::size_t>((n - 1) % (ahead + 1))]; };
    int started = 0;  // slices handed to the pool
    PreprocessingStatus result;
    std::exception_ptr error;
    // Exceptions are held back until the cleanup below has run. Leaving at once would destroy
    // slices and the caller's callbacks while jobs still refer to them.
    try {
        for (int n = 1; n <= count; ++n) {
            // Slice n + ahead takes the place of slice n - 1, finished.
            for (const int last = std::min(count, n + ahead); started < last;) {
                // With ahead = 2, n = 1 starts slices 1, 2 and 3, and n = 2 starts slice 4 in the
                // place of slice 1. Near the end, last stays at count and nothing more is started.
                const int m = ++started;
                AheadSlice& s = place(m);
                // The place can be reset because the job of its former slice was waited for before
                // finish ran. The state goes back to 0 before Submit, or the new job would find
                // the slice already taken.
                s.state.store(0);
                s.status = PreprocessingStatus();
                s.error = nullptr;
                s.job = pool.Submit([&s, m, &work] { TakeSlice(s, m, work); });
            }
            AheadSlice& current = place(n);
            // While a worker holds slice n, this thread takes the later
            // slices no thread has begun, instead of waiting.
            if (!TakeSlice(current, n, work))
                for (int m = n + 1; m <= started && current.state.load(std::memory_order_acquire) != 2; ++m)
                    TakeSlice(place(m), m, work);
            // Needed even when this thread did the work itself: the queued job still refers to
            // this place. If it ran only after the place was reset, it would take the new slice's
            // state and run work with the old number.
            pool.Wait(current.job);
            current.job.reset();
            if (current.error)
                std::rethrow_exception(current.error);
            // Only the current slice's result is looked at. If slice 3 fails while slice 2 is
            // current, the failure waits in its place, and a failure of slice 2 is the one
            // returned.
            if (!current.status.ok) {
                result = current.status;
                break;
            }
            if (PreprocessingStatus s = finish(n); !s.ok) {
                result = s;
                break;
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    // After a failure the slices not begun are dropped; those begun use the
    // caller's buffers: all end before it returns.
    for (AheadSlice& s : slices) {
        // Moving 0 to 2 makes a job still in the queue return without running work. Where the work
        // is running or has ended, the exchange fails and changes nothing, and the wait below
        // covers it.
        int idle = 0;
        s.state.compare_exchange_strong(idle, 2);
        if (s.job)
            pool.Wait(s.job);
    }
    if (error)
        std::rethrow_exception(error);
    return result;
}

PreprocessingStatus RunSlicePass(const STCRunFiles& run, const SliceProcessor& process)
{
    return SlicePass(run, process, 0);
}

PreprocessingStatus RunOverlappedSlicePass(const STCRunFiles& run, int threads, const SliceProcessor& process)
{
    // The thread count only chooses between the two kinds of pass: 2 and 8 both give two slices
    // ahead, 1 gives none.
    return SlicePass(run, process, threads > 1 ? kOverlappedSlices - 1 : 0);
}

PreprocessingStatus RunSliceWindowPass(const STCRunFiles& run, int reach, const SliceProcessor& prepare,
                                       const SliceProducer& produce)
{
    // One step at a time on a run: held from the first read to the swap.
    STCRunLock lock;
    if (std::string busy = lock.LockStep(run.folder, run.prefix, run.OutputFolder(), run.newPrefix); !busy.empty())
        return PreprocessingStatus::Failed(busy);
    if (PreprocessingStatus s = CheckSTCRunFiles(run); !s.ok)
        return s;
    // With no slices, held would be 0, and place divides by it.
    if (run.slices <= 0)
        return {};
    // A negative reach counts as 0, a window of slice n alone.
    reach = std::max(reach, 0);
    // The prepared slices live in a ring of `held` places (slice s at place
    // (s - 1) mod held), followed by the new slice.
    const int held = std::min(run.slices, 2 * reach + 1);
    const std::size_t image = run.ImageValues();
    const std::size_t volumes = static_cast<std::size_t>(run.volumes);
    const std::size_t slice = image * volumes;
    LargeVector<std::uint16_t> values;
    std::vector<std::uint16_t*> images((static_cast<std::size_t>(held) + 1) * volumes);
    // There is no smaller fallback as in SlicePass: produce may ask for any slice of the window,
    // so all held places are needed.
    try {
        values.resize(slice * (static_cast<std::size_t>(held) + 1));
    } catch (const std::bad_alloc&) {
        return PreprocessingStatus::Failed(std::string("ERROR: Insufficient memory for creating slice time courses!") +
                                           kNoSliceFileChanged);
    }
    for (std::size_t i = 0; i < images.size(); ++i)
        images[i] = values.data() + i * image;
    // A window spans at most `held` consecutive slices, so their remainders differ and no two
    // share a place. With reach 1 and held = 3, slices 2, 3 and 4 lie at places 1, 2 and 0.
    const auto place = [&](int s) { return images.data() + static_cast<std::size_t>((s - 1) % held) * volumes; };
    // The new slice has a block of its own behind the ring. Written over slice n instead, it would
    // spoil the prepared images that the following slices still need as neighbours.
    std::uint16_t* const* out = images.data() + static_cast<std::size_t>(held) * volumes;
    // Valid only for slices n - reach to n + reach that exist in the run. The number is not
    // checked: another one in the run gives the place of a different slice, and one below 1 can
    // point outside the ring.
    const SliceWindow window = [&](int s) { return place(s); };

    STCSliceSet set(run.OutputFolder(), run.newPrefix, run.slices, run.rows, run.columns);
    AddCompanions(set, run);
    int read = 0;  // slices read and prepared
    for (int n = 1; n <= run.slices; ++n) {
        // Reads only what slice n still lacks. With reach 1, n = 1 reads slices 1 and 2, n = 2
        // reads slice 3, and n = 3 reads slice 4 over slice 1, whose last use was for n = 2.
        for (const int last = std::min(run.slices, n + reach); read < last;) {
            const int s = ++read;
            const std::string path = run.InputPath(s);
            const STCError e = ReadSTCImages(path, run.rows, run.columns, 0, volumes, place(s), true);
            if (e != STCError::None)
                return PreprocessingStatus::Failed(STCReadFailureMessage(path, static_cast<int>(e)));
            // Each slice is prepared once, right after its read and in rising order, so produce
            // sees prepared images for neighbours on both sides.
            if (PreprocessingStatus p = prepare(s, place(s)); !p.ok)
                return p;
        }
        ReportStepProgress(n, run.slices);
        if (PreprocessingStatus p = produce(n, window, out); !p.ok)
            return p;
        if (const STCRunEditResult r = set.WriteSlice(n, volumes, out); !r.Ok())
            return STCSetFailureStatus(r);
    }
    // Slice n is written while slices beyond n + reach are still unread, so the set may replace
    // files only here, after the last read.
    if (const STCRunEditResult r = set.Commit(); !r.Ok())
        return STCSetFailureStatus(r);
    return {};
}

}  // namespace gy
