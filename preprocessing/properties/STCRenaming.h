#pragma once
// Renaming the slice files of a functional run (folder + prefix + n + ".stc",
// n from 1) as one all-or-nothing change: the new order of the slices
// ("Un-Interleave", "Reverse order") or a new prefix.
//
//   1. every slice file must exist and be replaceable (IsReplaceableFile: a
//      file without write permission is refused), the folder must take new
//      names, and a file that stands at a target name without being one of
//      the run's own slice files must be a replaceable file (it is replaced);
//   2. every slice file moves to a temporary name in the run's folder, then
//      a file in the way of a target moves to a backup name, then every
//      temporary file moves to its target; no rename ever lands on a name
//      that is taken;
//   3. the first rename that fails undoes all renames made so far, in reverse
//      order, so every file is back under its old name;
//   4. after success the files that stood in the way are removed.
// Every rename is recorded in a journal in the folder before it is made
// (platform/FileChangeJournal.h), so a process that ends in the middle leaves
// a change that the next open of the run undoes.
// A plan that changes no name (same prefix, same order) does nothing.

#include <functional>
#include <string>
#include <vector>

namespace gy {

// The slice (from 1) that slice file j (from 1, index j - 1) becomes.
// Un-Interleave: with h = (n + 1) / 2, file j becomes slice 2j - 1 for j <= h
// and slice 2(j - h) for j > h (the first h files are the odd slices).
std::vector<int> UnInterleaveSliceOrder(int slices);
// Reverse order: file j becomes slice n + 1 - j.
std::vector<int> ReverseSliceOrder(int slices);
// Every file keeps its slice number (a prefix change).
std::vector<int> IdentitySliceOrder(int slices);

// The same reordering of a table of n items: item j (from 0) goes to
// position order[j] - 1.
template <class T>
std::vector<T> ReorderBySliceOrder(const std::vector<T>& items, const std::vector<int>& order)
{
    std::vector<T> out(items.size());
    for (std::size_t j = 0; j < items.size() && j < order.size(); ++j)
        out[static_cast<std::size_t>(order[j] - 1)] = items[j];
    return out;
}

enum class STCRenameStatus {
    Done,
    Unchanged,       // the plan changes no name; nothing was done
    InvalidPlan,     // the order is not a permutation of 1 .. n, or a prefix is empty
    MissingFile,     // a slice file is missing (or is no regular file)
    ReadOnlyFile,    // a slice file, or a file in the way of a target, may not be written
    ReadOnlyFolder,  // the folder takes no new names
    RenameFailed,    // a rename failed; every name was put back
    RollBackFailed,  // a rename failed and not every name could be put back
    RunBusy,         // another step changes the run, or a change not settled names it (target: the refusal)
    HeaderFailed,    // the header given could not be written (target says why); nothing was renamed
    CannotRecord,    // the journal of the renames could not be written (a full disk; target says why)
};

struct STCRenameResult {
    STCRenameStatus status = STCRenameStatus::Done;
    std::string path;    // the file whose check or rename failed
    std::string target;  // the name it was to get
    // RollBackFailed: the temporary names that could not be put back.
    std::vector<std::string> leftOver;

    bool Ok() const { return status == STCRenameStatus::Done || status == STCRenameStatus::Unchanged; }
};

// Renames one file; true on success. The default is the system's rename.
using STCRenameFunction = std::function<bool(const std::string& from, const std::string& to)>;

// A header written with the renamed files as one change (the project's
// header naming the new prefix): its path ("" none) and bytes.
struct STCRenameHeader {
    std::string path;
    std::string bytes;
};

// Slice file j of oldPrefix becomes slice order[j - 1] of newPrefix. rename
// (optional) does the forward renames; putting names back always uses the
// system's rename. A header given is put in place after the last rename,
// within the same journal: an interruption leaves the old names under the
// old header or the new names under the new one.
STCRenameResult RenameSTCSlices(const std::string& folder, const std::string& oldPrefix,
                                const std::string& newPrefix, const std::vector<int>& order,
                                const STCRenameFunction& rename = {}, const STCRenameHeader& header = {});

// The user's message for a failed renaming ("" when it succeeded).
std::string STCRenameMessage(const STCRenameResult& result);

}  // namespace gy
