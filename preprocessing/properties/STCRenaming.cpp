/*
 * Renames the slice files of a run as one operation that either completes or is undone.
 * RenameSTCSlices checks the plan, the locks and the files first, then moves the slices to
 * temporary names, sets aside files that hold a wanted name, and gives the slices their final
 * names. Each rename is entered in a journal beforehand, and a failure rolls the journal back. The
 * order functions supply the plan, and STCRenameMessage turns the result into text for the user.
 */
#include "preprocessing/properties/STCRenaming.h"

#include "document/edits/STCRunEdit.h"
#include "document/edits/STCRunLock.h"
#include "document/formats/STCFile.h"
#include "platform/FileChangeJournal.h"
#include "platform/ReplacingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <utility>

namespace gy {

namespace {

// lstat does not follow links, so a symbolic link whose target is gone still counts as taken.
bool StcRenamePathTaken(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A symbolic link to a regular file answers false, since lstat looks at the link itself.
bool StcRenameIsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

STCRenameResult StcRenameFailure(STCRenameStatus status, const std::string& path, const std::string& target = {})
{
    STCRenameResult r;
    r.status = status;
    r.path = path;
    r.target = target;
    return r;
}

// A free name "<stem>-<n>.$$$" (or "<stem>-<n>-<k>.$$$") in the folder that
// none of `reserved` uses.
std::string StcRenameFreeName(const std::string& folder, const char* stem, int n, std::set<std::string>& reserved)
{
    // For stem "$temp" and n = 3 the tries are "$temp-3.$$$", "$temp-3-1.$$$" and so on. The stem
    // is appended directly, so the folder must end with its separator. When every try is taken the
    // result is empty, which the callers treat as a failed rename.
    for (int k = 0; k < 10000; ++k) {
        std::string name = folder + stem + "-" + std::to_string(n);
        if (k > 0)
            name += "-" + std::to_string(k);
        name += ".$$$";
        if (!reserved.count(name) && !StcRenamePathTaken(name)) {
            reserved.insert(name);
            return name;
        }
    }
    return std::string();
}

}  // namespace

// Entry j - 1 is the new number of slice file j. The first half, rounded up, gets the odd numbers
// and the rest the even ones: 5 slices give h = 3 and the order 1, 3, 5, 2, 4.
std::vector<int> UnInterleaveSliceOrder(int slices)
{
    std::vector<int> order;
    const int h = (slices + 1) / 2;
    for (int j = 1; j <= slices; ++j)
        order.push_back(j <= h ? 2 * j - 1 : 2 * (j - h));
    return order;
}

// File j gets number slices + 1 - j, so 4 slices give 4, 3, 2, 1; applying it twice restores the
// old order.
std::vector<int> ReverseSliceOrder(int slices)
{
    std::vector<int> order;
    for (int j = 1; j <= slices; ++j)
        order.push_back(slices + 1 - j);
    return order;
}

// Keeps each number, for a renaming that changes only the prefix.
std::vector<int> IdentitySliceOrder(int slices)
{
    std::vector<int> order;
    for (int j = 1; j <= slices; ++j)
        order.push_back(j);
    return order;
}

// File j becomes number order[j - 1] under the new prefix. An empty `rename` means std::rename,
// and an empty header path means that no header is written.
STCRenameResult RenameSTCSlices(const std::string& folder, const std::string& oldPrefix,
                                const std::string& newPrefix, const std::vector<int>& order,
                                const STCRenameFunction& rename, const STCRenameHeader& header)
{
    const int n = static_cast<int>(order.size());
    // The plan: a permutation of 1 .. n and two usable prefixes.
    {
        std::vector<bool> seen(order.size() + 1, false);
        for (int t : order) {
            // The range is tested before `seen` is indexed. With n entries, all within 1 .. n and
            // none repeated, every number occurs exactly once.
            if (t < 1 || t > n || seen[static_cast<std::size_t>(t)])
                return StcRenameFailure(STCRenameStatus::InvalidPlan, std::string());
            seen[static_cast<std::size_t>(t)] = true;
        }
        // A slash in the new prefix would put the files into another folder.
        if (oldPrefix.empty() || newPrefix.empty() || newPrefix.find('/') != std::string::npos)
            return StcRenameFailure(STCRenameStatus::InvalidPlan, std::string());
    }
    bool changes = oldPrefix != newPrefix;
    for (int j = 1; j <= n && !changes; ++j)
        changes = order[static_cast<std::size_t>(j - 1)] != j;
    // Answered before any lock or file is touched, so a plan without effect succeeds even in a
    // read-only folder.
    if (!changes || n == 0) {
        STCRenameResult r;
        r.status = STCRenameStatus::Unchanged;
        return r;
    }

    // 1. Checks before any name changes.
    if (!IsWritableFolder(folder))
        return StcRenameFailure(STCRenameStatus::ReadOnlyFolder, folder);
    // One step at a time on the run, and no open reads it while its names change.
    STCRunLock lock;
    std::string holder;
    // The new prefix is locked as well, because files of a run with that name may be set aside and
    // replaced.
    for (const std::string* p : {&oldPrefix, &newPrefix}) {
        if (!lock.Acquire(folder, *p, STCRunLock::Kind::Step, true, 0, holder) ||
            !lock.Acquire(folder, *p, STCRunLock::Kind::Swap, true, 60000, holder)) {
            STCRenameResult r = StcRenameFailure(STCRenameStatus::RunBusy, STCSliceFileName(folder, *p, 1));
            // For RunBusy the target carries the whole message, which STCRenameMessage prints as
            // it stands.
            r.target = "ERROR: " +
                       lock.Refusal("The slice files > " + r.path + " < and the others of their run", "changed", holder) +
                       "; run the renaming again when that has ended.";
            return r;
        }
    }
    // A run that a change not settled here left half changed is not renamed.
    for (const std::string* p : {&oldPrefix, &newPrefix}) {
        if (std::string refused = STCRunUnsettledRefusal(folder, *p); !refused.empty()) {
            STCRenameResult r = StcRenameFailure(STCRenameStatus::RunBusy, STCSliceFileName(folder, *p, 1));
            r.target = refused;
            return r;
        }
    }
    std::vector<std::string> sources, targets;
    std::set<std::string> sourceSet;
    for (int j = 1; j <= n; ++j) {
        const std::string path = STCSliceFileName(folder, oldPrefix, j);
        if (!StcRenameIsRegularFile(path))
            return StcRenameFailure(STCRenameStatus::MissingFile, path);
        if (!IsReplaceableFile(path))
            return StcRenameFailure(STCRenameStatus::ReadOnlyFile, path);
        sources.push_back(path);
        sourceSet.insert(path);
    }
    std::vector<std::string> inTheWay;
    for (int j = 1; j <= n; ++j) {
        const std::string target = STCSliceFileName(folder, newPrefix, order[static_cast<std::size_t>(j - 1)]);
        targets.push_back(target);
        // A target that is itself a source is not in the way, since the first round of renames
        // frees it. With the same prefix and order 2, 1, file 1 wants the name of file 2, which
        // has a temporary name by then.
        if (sourceSet.count(target) || !StcRenamePathTaken(target))
            continue;
        if (!StcRenameIsRegularFile(target) || !IsReplaceableFile(target))
            return StcRenameFailure(STCRenameStatus::ReadOnlyFile, target);
        inTheWay.push_back(target);
    }

    STCCompanionFile companion;
    if (!header.path.empty()) {
        std::string why;
        // Prepared while all files still have their old names, so a failure here needs no roll
        // back.
        if (!companion.Prepare(header.path, header.bytes, why))
            return StcRenameFailure(STCRenameStatus::HeaderFailed, header.path, why);
    }

    // 2. The renames, each recorded in a journal before it is made, so that
    // they can be undone: here after a failure, and by the next open of the
    // run when the process ends in the middle.
    FileChangeJournal journal;
    {
        std::string error;
        if (!journal.Begin(folder, error))
            return journal.BeginFoundReadOnlyFolder()
                       ? StcRenameFailure(STCRenameStatus::ReadOnlyFolder, folder)
                       : StcRenameFailure(STCRenameStatus::CannotRecord, folder, error);
    }
    std::set<std::string> reserved;
    auto renameOne = [&](const std::string& from, const std::string& to) {
        // std::rename silently replaces an existing file on POSIX systems, so a name that was
        // taken since the checks makes the step fail instead.
        if (StcRenamePathTaken(to))
            return false;
        return rename ? rename(from, to) : std::rename(from.c_str(), to.c_str()) == 0;
    };
    // 3. Every rename made so far undone, newest first.
    auto rollBack = [&](const std::string& from, const std::string& to) {
        STCRenameResult r = StcRenameFailure(STCRenameStatus::RenameFailed, from, to);
        // Files that could not be given back their names are listed in leftOver, and the status
        // changes so that the message names them.
        if (!journal.RollBack(&r.leftOver))
            r.status = STCRenameStatus::RollBackFailed;
        return r;
    };
    auto step = [&](const std::string& from, const std::string& to) {
        // The order matters: the journal must know of the move before it happens. An empty name,
        // meaning no free one was found, stops the step before either.
        return !to.empty() && journal.Move(from, to) && renameOne(from, to);
    };

    std::vector<std::string> temporary;
    // All slices leave their old names before any gets a new one; renaming directly would collide
    // as soon as two slices swap numbers.
    for (int j = 1; j <= n; ++j) {
        const std::string temp = StcRenameFreeName(folder, "$temp", j, reserved);
        if (!step(sources[static_cast<std::size_t>(j - 1)], temp))
            return rollBack(sources[static_cast<std::size_t>(j - 1)], temp);
        temporary.push_back(temp);
    }
    // What stands in the way is kept aside until every slice file has its
    // new name (the journal's commit removes it).
    for (std::size_t k = 0; k < inTheWay.size(); ++k) {
        const std::string backup = StcRenameFreeName(folder, "$old", static_cast<int>(k) + 1, reserved);
        if (backup.empty() || !journal.Keep(inTheWay[k], backup) || !renameOne(inTheWay[k], backup))
            return rollBack(inTheWay[k], backup);
    }
    for (int j = 1; j <= n; ++j) {
        const std::string& temp = temporary[static_cast<std::size_t>(j - 1)];
        const std::string& target = targets[static_cast<std::size_t>(j - 1)];
        if (!step(temp, target)) {
            STCRenameResult r = rollBack(temp, target);
            // The message should name the slice file the user knows, not its temporary name.
            r.path = sources[static_cast<std::size_t>(j - 1)];
            return r;
        }
    }

    // The header that names the new files goes in with them.
    bool recorded = true;
    if (!header.path.empty() && !(recorded = journal.Record(companion.Steps())))
        companion.DropSecondName();
    if (!header.path.empty() && (!recorded || !companion.Place())) {
        STCRenameResult r = rollBack(header.path, header.path);
        // The header's own status is used only when the roll back succeeded; otherwise
        // RollBackFailed has to stay, so that the left-over files are listed.
        if (r.status == STCRenameStatus::RenameFailed) {
            r.status = STCRenameStatus::HeaderFailed;
            r.target = "it could not be put in place";
        }
        return r;
    }

    // 4. What stood in the way is replaced.
    if (!SyncFolder(folder) || !journal.Commit())
        return rollBack(sources.back(), targets.back());
    return STCRenameResult();
}

// An empty text means there is nothing to report, which covers both a finished renaming and one
// without effect.
std::string STCRenameMessage(const STCRenameResult& result)
{
    const std::string file = " > " + result.path + " <";
    // Added where the slice files have their old names: the failure came before the first rename
    // or, for a header that could not be placed, after a complete roll back.
    const std::string unchanged = "\n\nNo slice file was renamed.";
    switch (result.status) {
    case STCRenameStatus::Done:
    case STCRenameStatus::Unchanged:
        return std::string();
    case STCRenameStatus::InvalidPlan:
        return "ERROR: The new names of the .stc files are not valid." + unchanged;
    case STCRenameStatus::MissingFile:
        return "ERROR: Can not find the .stc file" + file + "." + unchanged;
    case STCRenameStatus::ReadOnlyFile:
        return "ERROR: The file" + file + " is read-only; the slice files can not be renamed." + unchanged;
    case STCRenameStatus::ReadOnlyFolder:
        return "ERROR: The folder" + file + " is read-only; the slice files can not be renamed." + unchanged;
    case STCRenameStatus::CannotRecord:
        return "ERROR: The slice files in the folder" + file + " can not be renamed: " + result.target +
               ". Free some space on the disk and try again." + unchanged;
    case STCRenameStatus::HeaderFailed:
        return "ERROR: The header" + file + " naming the new slice files could not be written: " + result.target +
               "." + unchanged;
    case STCRenameStatus::RunBusy:
        return result.target + unchanged;
    case STCRenameStatus::RenameFailed:
        return "ERROR: Can not rename" + file + " to > " + result.target + " <." +
               "\n\nEvery slice file was given back its old name.";
    case STCRenameStatus::RollBackFailed: {
        std::string text = "ERROR: Can not rename" + file + " to > " + result.target + " <, and these files " +
                           "could not be given back their old names:";
        for (const std::string& left : result.leftOver)
            text += "\n" + left;
        return text;
    }
    }
    return std::string();
}

}  // namespace gy
