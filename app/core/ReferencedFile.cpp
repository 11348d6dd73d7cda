#include "app/core/ReferencedFile.h"

#include "app/core/FileHelpers.h"
#include "platform/AsciiCase.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "platform/UnansweredDialogs.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace gy {

namespace fs = std::filesystem;

namespace {

std::atomic<int> g_currentFolderHolds{0};

bool NamesNoFile(const std::string& stored)
{
    return stored.empty() || stored == "<none>";
}

// The folder of the referring file, absolute ("" without one).
fs::path ReferringFolder(const std::string& referringFile)
{
    if (referringFile.empty())
        return fs::path();
    return fs::path(AbsolutePath(referringFile)).parent_path();
}

// True when path lies in folder or below it (both absolute and normal).
bool LiesIn(const fs::path& path, const fs::path& folder)
{
    if (folder.empty())
        return false;
    const fs::path rel = path.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

// A file in folder whose name equals name but for case; "" when there is none
// (the first in the folder's order when there are several).
std::string FileInFolderIgnoringCase(const std::string& folder, const std::string& name,
                                     const std::function<bool(const std::string&)>& exists)
{
    std::error_code ec;
    if (name.empty() || folder.empty() || !fs::is_directory(folder, ec))
        return std::string();
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (AsciiEqualsNoCase(entry, name)) {
            const std::string candidate = JoinFolderAndName(folder, entry);
            if (exists(candidate))
                return candidate;
        }
    }
    return std::string();
}

bool BeginsWithDrive(const std::string& p)
{
    return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
}

// The stored name as a path of this system (see NormalizeStoredPath); a
// relative name with a backslash and no '/' that names a file beside the
// referring file as it stands is taken as it stands.
fs::path StoredNameAsPath(const fs::path& base, const std::string& stored)
{
    if (stored.find('\\') != std::string::npos && stored.find('/') == std::string::npos && !base.empty() &&
        !BeginsWithDrive(stored)) {
        std::error_code ec;
        if (fs::exists(base / stored, ec))
            return fs::path(stored);
    }
    return fs::path(NormalizeStoredPath(stored));
}

}  // namespace

std::string NormalizeStoredPath(const std::string& stored)
{
    // A name written on Windows begins with a drive letter or holds no '/';
    // in a name that holds '/' without a drive, '\\' is a letter of a folder's
    // or file's name (as this system allows), not a separator.
    const bool drive = BeginsWithDrive(stored);
    std::string p = stored;
    if (drive || stored.find('/') == std::string::npos)
        for (char& c : p)
            if (c == '\\')
                c = '/';
    if (drive)
        p.erase(0, 2);
    return p;
}

std::string JoinFolderAndName(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    const char last = folder.back();
    return (last == '/' || last == '\\') ? folder + name : folder + "/" + name;
}

std::string AbsolutePath(const std::string& path)
{
    if (path.empty())
        return path;
    std::error_code ec;
    const fs::path p = fs::absolute(fs::path(path), ec);
    return ec ? path : p.lexically_normal().string();
}

std::string ReferenceTarget(const std::string& referringFile, const std::string& stored)
{
    if (NamesNoFile(stored))
        return stored;
    const fs::path base = ReferringFolder(referringFile);
    const fs::path s = StoredNameAsPath(base, stored);
    if (s.is_absolute())
        return s.lexically_normal().string();
    return base.empty() ? AbsolutePath(s.string()) : (base / s).lexically_normal().string();
}

std::string StoredReference(const std::string& referringFile, const std::string& target)
{
    if (NamesNoFile(target))
        return target;
    // A relative name is a stored name already; the target is a path of this
    // system (a backslash in it is a letter of a name).
    if (!fs::path(target).is_absolute())
        return target;
    const fs::path t(fs::path(target).lexically_normal());
    const fs::path base = ReferringFolder(referringFile);
    if (LiesIn(t, base)) {
        // A relative name that would read as one written on Windows (a '\\'
        // and no '/', or a drive letter) is written behind "./".
        const std::string rel = t.lexically_relative(base).string();
        const bool readAsWindows = rel.find('\\') != std::string::npos && rel.find('/') == std::string::npos;
        return readAsWindows || BeginsWithDrive(rel) ? "./" + rel : rel;
    }
    return t.string();
}

std::string RebaseReference(const std::string& fromReferringFile, const std::string& toReferringFile,
                            const std::string& stored)
{
    if (NamesNoFile(stored))
        return stored;
    return StoredReference(toReferringFile, ReferenceTarget(fromReferringFile, stored));
}

ResolvedReference ResolveReference(const std::string& referringFile, const std::string& stored,
                                   const std::vector<std::string>& extraFolders,
                                   const std::function<bool(const std::string&)>& existsIn)
{
    const std::function<bool(const std::string&)> exists =
        existsIn ? existsIn : [](const std::string& p) { return FileExists(p); };
    ResolvedReference r;
    if (NamesNoFile(stored))
        return r;
    const fs::path base = ReferringFolder(referringFile);
    const fs::path s = StoredNameAsPath(base, stored);
    const fs::path primary(ReferenceTarget(referringFile, stored));
    const std::string name = s.filename().string();
    if (name.empty() || name == "." || name == "..")
        return r;
    const std::string shownReferrer = referringFile.empty() ? std::string("the name given") : referringFile;

    auto take = [&r](const std::string& path, const std::string& note) {
        r.found = true;
        r.path = path;
        r.note = note;
        return r;
    };
    std::vector<int> extraOf;  // per place tried: the further folder it is in, or -1
    auto tryPlace = [&r, &exists, &extraOf](const std::string& place, int extra = -1) {
        if (std::find(r.tried.begin(), r.tried.end(), place) != r.tried.end())
            return false;
        r.tried.push_back(place);
        extraOf.push_back(extra);
        return exists(place);
    };

    // 1. The file the name means.
    const bool primaryExists = tryPlace(primary.string());
    if (primaryExists && (!s.is_absolute() || base.empty() || LiesIn(primary, base)))
        return take(primary.string(), std::string());

    // 2. The same relative place beside the referring file: the stored
    //    path's trailing folders and file name, the longest first. Where the
    //    stored file exists (outside the referring file's folder), a file
    //    beside counts only when the referring file was copied: the stored
    //    file's folder, that many levels up, holds a file of the referring
    //    file's name (the original it was copied from).
    std::vector<fs::path> parts;
    for (const fs::path& part : s.relative_path())
        if (!part.empty() && part != "." && part != "..")
            parts.push_back(part);
    const fs::path referringName = fs::path(AbsolutePath(referringFile)).filename();
    std::string beside;
    if (!base.empty()) {
        for (std::size_t k = parts.size(); k >= 1 && beside.empty(); --k) {
            fs::path tail, origin = primary;
            for (std::size_t i = parts.size() - k; i < parts.size(); ++i) {
                tail /= parts[i];
                origin = origin.parent_path();
            }
            const std::string place = (base / tail).lexically_normal().string();
            if (place == primary.string())
                continue;
            if (primaryExists && !exists((origin / referringName).string()))
                continue;
            if (tryPlace(place))
                beside = place;
        }
    }
    if (primaryExists) {
        std::error_code ec;
        if (beside.empty() || fs::equivalent(beside, primary, ec))
            return take(primary.string(), std::string());
        return take(beside, "> " + shownReferrer + " < names > " + stored +
                                " < of the study it was copied from; used > " + beside +
                                " < of its own study instead.");
    }
    if (!beside.empty())
        return take(beside, "Could not read > " + stored + " < named in > " + shownReferrer + " <; used > " +
                                beside + " < beside it instead.");

    // 3. The file name in the further folders.
    for (std::size_t i = 0; i < extraFolders.size(); ++i) {
        if (extraFolders[i].empty())
            continue;
        const std::string place = AbsolutePath(JoinFolderAndName(extraFolders[i], name));
        if (tryPlace(place, static_cast<int>(i))) {
            r.extraFolder = static_cast<int>(i);
            return take(place, "Could not read > " + stored + " < named in > " + shownReferrer + " <; used > " +
                                   place + " < instead.");
        }
    }

    // 4. Where nothing matched exactly, the same places with a name that
    //    differs in case only.
    const std::vector<std::string> exact = r.tried;
    for (std::size_t i = 0; i < exact.size(); ++i) {
        const fs::path p(exact[i]);
        const std::string found = FileInFolderIgnoringCase(p.parent_path().string(), p.filename().string(), exists);
        if (found.empty())
            continue;
        r.caseDiffers = true;
        r.extraFolder = extraOf[i];
        return take(found, "Could not read > " + stored + " < named in > " + shownReferrer + " <; used > " + found +
                               " < (the name differs in case) instead.");
    }
    return r;
}

std::string ReferencePlacesText(const std::string& referringFile, const std::string& stored,
                                const std::vector<std::string>& tried)
{
    std::string text = "\n\nNamed in: " + (referringFile.empty() ? std::string("(no file)") : referringFile) +
                       "\nStored name: " + stored + "\nTried:";
    for (const std::string& place : tried)
        text += "\n  " + place;
    if (tried.empty())
        text += " nothing (no file name)";
    return text;
}

void ReportReferenceNote(const std::string& note)
{
    if (note.empty())
        return;
    GySetStatusText(note);
    if (!MessageBoxesReachSomeone() || DialogsAreRefused()) {
        std::fprintf(stderr, "%s\n", note.c_str());
        std::fflush(stderr);
    }
}

CurrentFolderHold::CurrentFolderHold()
{
    ++g_currentFolderHolds;
}

CurrentFolderHold::~CurrentFolderHold()
{
    --g_currentFolderHolds;
}

void ChangeToDocumentFolder(const std::string& folder)
{
    if (folder.empty() || g_currentFolderHolds.load() > 0)
        return;
    std::error_code ec;
    fs::current_path(folder, ec);
}

}  // namespace gy
