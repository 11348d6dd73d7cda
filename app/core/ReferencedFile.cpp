#include "app/core/ReferencedFile.h"

#include "app/core/FileHelpers.h"
#include "platform/AsciiCase.h"
#include "platform/ByteReader.h"
#include "platform/FileIdentity.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "platform/UnansweredDialogs.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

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

// The path with the links of its existing part followed ("" on a failure).
fs::path Physical(const fs::path& path)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(path, ec);
    return ec ? fs::path() : p;
}

// True when path lies in the folder tree of folder, by its names or where
// the file system puts both.
bool LiesInTree(const fs::path& path, const fs::path& folder)
{
    if (folder.empty())
        return false;
    if (LiesIn(path, folder))
        return true;
    const fs::path p = Physical(path), f = Physical(folder);
    return !p.empty() && !f.empty() && LiesIn(p, f);
}

bool HasParentStep(const fs::path& p)
{
    for (const fs::path& part : p)
        if (part == "..")
            return true;
    return false;
}

// folder / name without "." parts; a ".." goes where the file system takes it
// (from the folder the links of the path lead to).
fs::path JoinAsTheFileSystemDoes(const fs::path& folder, const fs::path& name)
{
    const fs::path joined = name.is_absolute() ? name : folder / name;
    if (HasParentStep(joined)) {
        const fs::path p = Physical(joined);
        if (!p.empty())
            return p;
    }
    return joined.lexically_normal();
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

// What a place holds for a reference.
struct PlaceState {
    enum Kind { Missing, File, Refused };
    Kind kind = Missing;
    std::string reason;  // of a refused one, the place named
};

PlaceState LookAtPlace(const std::string& place, const ReferenceLimit& limit,
                       const std::function<bool(const std::string&)>& exists)
{
    PlaceState s;
    if (exists) {
        s.kind = exists(place) ? PlaceState::File : PlaceState::Missing;
        return s;
    }
    const ReadableFileState f = InspectReadableFile(place);
    if (f.kind == ReadableFileState::Missing)
        return s;
    if (f.kind == ReadableFileState::Refused) {
        s.kind = PlaceState::Refused;
        s.reason = "> " + place + " < " + f.reason + ".";
        return s;
    }
    if (limit.maxBytes > 0 && f.size > limit.maxBytes) {
        s.kind = PlaceState::Refused;
        s.reason = "> " + place + " < holds " + std::to_string(f.size) + " bytes; " + limit.what +
                   " holds at most " + std::to_string(limit.maxBytes) + " bytes.";
        return s;
    }
    s.kind = PlaceState::File;
    return s;
}

// True when both are regular files of the same size and content: the one a
// copy of the other. Files up to 64 MiB are compared whole; of a larger one,
// 64 blocks of 1 MiB spread over it, its first and last among them.
bool SameSizeAndContent(const std::string& a, const std::string& b)
{
    const ReadableFileState sa = InspectReadableFile(a), sb = InspectReadableFile(b);
    if (sa.kind != ReadableFileState::Regular || sb.kind != ReadableFileState::Regular || sa.size != sb.size)
        return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb)
        return false;
    constexpr std::uint64_t kBlock = 1u << 20, kWhole = 64 * kBlock, kBlocks = 64;
    std::vector<char> ba(kBlock), bb(kBlock);
    auto same = [&](std::uint64_t offset, std::uint64_t count) {
        fa.seekg(static_cast<std::streamoff>(offset));
        fb.seekg(static_cast<std::streamoff>(offset));
        if (!fa.read(ba.data(), static_cast<std::streamsize>(count)) ||
            !fb.read(bb.data(), static_cast<std::streamsize>(count)))
            return false;
        return std::equal(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(count), bb.begin());
    };
    const std::uint64_t size = sa.size;
    if (size <= kWhole) {
        for (std::uint64_t at = 0; at < size; at += kBlock)
            if (!same(at, std::min(kBlock, size - at)))
                return false;
        return true;
    }
    for (std::uint64_t i = 0; i < kBlocks; ++i)
        if (!same((size - kBlock) / (kBlocks - 1) * i, kBlock))
            return false;
    return same(size - kBlock, kBlock);
}

// The folder of the study the referring file was copied from: the nearest
// folder above target that holds a file of the referring file's name, size
// and content (another file than the referring file itself). Empty when
// there is none.
fs::path CopiedStudyFolder(const std::string& referringFile, const fs::path& target)
{
    const fs::path referrer(AbsolutePath(referringFile));
    const fs::path name = referrer.filename();
    if (name.empty())
        return fs::path();
    for (fs::path folder = target.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        const std::string original = (folder / name).string();
        if (!SameFile(original, referrer.string()) && SameSizeAndContent(original, referrer.string()))
            return folder;
        if (folder == folder.root_path())
            break;
    }
    return fs::path();
}

// True when a folder of that name is the referring file's folder, anchor, by
// the name it was opened by or the name it really has (ASCII letters in any
// case: names written on Windows).
bool BearsTheNameOf(const fs::path& folder, const fs::path& anchor)
{
    const std::string name = folder.filename().string();
    if (name.empty())
        return false;
    if (AsciiEqualsNoCase(name, anchor.filename().string()))
        return true;
    const fs::path real = Physical(anchor);
    return !real.empty() && AsciiEqualsNoCase(name, real.filename().string());
}

// The files of folder whose names equal name but for the case of ASCII
// letters (with exactToo, also the one of that very name).
std::vector<std::string> FilesInFolderIgnoringCase(const std::string& folder, const std::string& name,
                                                   const ReferenceLimit& limit,
                                                   const std::function<bool(const std::string&)>& exists,
                                                   bool exactToo = false)
{
    std::vector<std::string> found;
    std::error_code ec;
    if (name.empty() || folder.empty() || !fs::is_directory(folder, ec))
        return found;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if ((exactToo || entry != name) && AsciiEqualsNoCase(entry, name)) {
            const std::string candidate = JoinFolderAndName(folder, entry);
            if (LookAtPlace(candidate, limit, exists).kind == PlaceState::File)
                found.push_back(candidate);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Where the user's guide says how to name files again.
const char* const kRelinkingGuide = "\"Relinking files\" in the user's guide (Creating Projects)";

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
    if (!s.is_absolute() && base.empty())
        return AbsolutePath(s.string());
    return JoinAsTheFileSystemDoes(base, s).string();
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
                                   const std::function<bool(const std::string&)>& exists,
                                   const ReferenceLimit& limit)
{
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
        r.refusal.clear();
        return r;
    };
    std::vector<int> extraOf;  // per place tried: the further folder it is in, or -1
    auto tryPlace = [&](const std::string& place, int extra = -1) {
        if (std::find(r.tried.begin(), r.tried.end(), place) != r.tried.end())
            return PlaceState{};
        r.tried.push_back(place);
        extraOf.push_back(extra);
        return LookAtPlace(place, limit, exists);
    };
    auto outsideNote = [&](const std::string& path) {
        return "Read > " + path + " < named in > " + shownReferrer + " <, from outside that file's folder.";
    };

    // 1. The file the name means. Something there that is no file for a
    //    reference is refused: nothing else is taken for it.
    const PlaceState atPrimary = tryPlace(primary.string());
    if (atPrimary.kind == PlaceState::Refused) {
        r.refusal = atPrimary.reason;
        return r;
    }
    if (atPrimary.kind == PlaceState::File) {
        if (base.empty() || LiesInTree(primary, base))
            return take(primary.string(), std::string());
        if (!s.is_absolute())
            return take(primary.string(), outsideNote(primary.string()));
        // A full name out of the referring file's folder, where the referring
        // file's double stands in a folder the name points into: a copied
        // study, or two subjects whose files were written alike. The content
        // cannot tell which: the folder's own file at the same place is taken
        // only where it holds what the named file holds; else the file named
        // is read, and the note names both.
        const fs::path original = CopiedStudyFolder(referringFile, primary);
        if (original.empty())
            return take(primary.string(), outsideNote(primary.string()));
        const std::string own = (base / primary.lexically_relative(original)).lexically_normal().string();
        const PlaceState atOwn = tryPlace(own);
        if (atOwn.kind == PlaceState::File && SameFile(own, primary.string()))
            return take(primary.string(), std::string());
        if (atOwn.kind == PlaceState::File && SameSizeAndContent(own, primary.string()))
            return take(own, "> " + shownReferrer + " < names > " + stored + " <, outside its folder; read > " + own +
                                 " < at the same place in its own folder, which holds the same.");
        if (atOwn.kind == PlaceState::File)
            return take(primary.string(), outsideNote(primary.string()) + " > " + own +
                                              " < at the same place in its own folder holds something else and was "
                                              "not taken: link it to read it.");
        return take(primary.string(), outsideNote(primary.string()));
    }

    // 2. The same relative place below a folder (the referring file's, then
    //    the further ones): a relative name as it stands; of a full name the
    //    trailing folders and file name, the longest first, only from a folder
    //    that bears the anchor's name (the anchor moved with its folder).
    std::vector<fs::path> parts;
    for (const fs::path& part : primary.relative_path())
        if (!part.empty() && part != ".")
            parts.push_back(part);
    auto besideAnchor = [&](const fs::path& anchor, int extra) -> std::string {
        if (anchor.empty())
            return std::string();
        if (!s.is_absolute()) {
            if (extra < 0)
                return std::string();  // that is the name itself
            const std::string place = JoinAsTheFileSystemDoes(anchor, s).string();
            return tryPlace(place, extra).kind == PlaceState::File ? place : std::string();
        }
        for (std::size_t k = parts.size() - 1; k >= 1; --k) {
            fs::path tail, from = primary;
            for (std::size_t i = parts.size() - k; i < parts.size(); ++i) {
                tail /= parts[i];
                from = from.parent_path();
            }
            if (!BearsTheNameOf(from, anchor))
                continue;
            const std::string place = (anchor / tail).lexically_normal().string();
            if (tryPlace(place, extra).kind == PlaceState::File)
                return place;
        }
        return std::string();
    };
    if (!parts.empty()) {
        const std::string beside = besideAnchor(base, -1);
        if (!beside.empty())
            return take(beside, "Could not read > " + stored + " < named in > " + shownReferrer + " <; used > " +
                                    beside + " < beside it instead.");
        for (std::size_t i = 0; i < extraFolders.size(); ++i) {
            if (extraFolders[i].empty())
                continue;
            fs::path folder(AbsolutePath(extraFolders[i]));
            if (folder.filename().empty())  // written with a closing '/'
                folder = folder.parent_path();
            const std::string place = besideAnchor(folder, static_cast<int>(i));
            if (!place.empty()) {
                r.extraFolder = static_cast<int>(i);
                return take(place, "Could not read > " + stored + " < named in > " + shownReferrer + " <; used > " +
                                       place + " < instead.");
            }
        }
    }

    // 3. Where nothing matched exactly, the same places with a name that
    //    differs in case only; several such files in one place are refused
    //    with their names.
    const std::vector<std::string> exact = r.tried;
    for (std::size_t i = 0; i < exact.size(); ++i) {
        const fs::path p(exact[i]);
        const std::vector<std::string> found =
            FilesInFolderIgnoringCase(p.parent_path().string(), p.filename().string(), limit, exists);
        if (found.empty())
            continue;
        if (found.size() > 1) {
            r.refusal = "Several files in > " + p.parent_path().string() + " < differ from > " +
                        p.filename().string() + " < only in case:";
            for (const std::string& f : found)
                r.refusal += " > " + fs::path(f).filename().string() + " <";
            r.refusal += "; none was taken.";
            return r;
        }
        r.caseDiffers = true;
        r.extraFolder = extraOf[i];
        return take(found.front(), "Could not read > " + stored + " < named in > " + shownReferrer + " <; used > " +
                                       found.front() + " < (the name differs in case) instead.");
    }

    // 4. Nothing was taken. Of a full name, a file where its trailing folders
    //    and file name would lie below the referring file's folder, the
    //    folder above it or a further folder, whatever the names of the
    //    folders it came from and the case of the file's name (a run from
    //    another machine, a renamed group folder), may be the one meant: one
    //    such file is the candidate, never taken unasked (ReferenceOffers);
    //    of several, none is, and the refusal names them.
    if (s.is_absolute() && r.refusal.empty() && parts.size() >= 2) {
        std::vector<fs::path> anchors;
        if (!base.empty()) {
            anchors.push_back(base);
            if (base.parent_path() != base.root_path())
                anchors.push_back(base.parent_path());
        }
        for (const std::string& extra : extraFolders)
            if (!extra.empty())
                anchors.push_back(fs::path(AbsolutePath(extra + "/")).parent_path());
        std::vector<std::string> candidates;
        for (const fs::path& anchor : anchors)
            for (std::size_t k = parts.size() - 1; k >= 1; --k) {
                fs::path folder = anchor;
                for (std::size_t i = parts.size() - k; i + 1 < parts.size(); ++i)
                    folder /= parts[i];
                for (const std::string& f :
                     FilesInFolderIgnoringCase(folder.string(), parts.back().string(), limit, exists, true))
                    if (std::none_of(candidates.begin(), candidates.end(), [&f](const std::string& c) {
                            return c == f || SameFile(c, f);
                        }))
                        candidates.push_back(f);
            }
        if (candidates.size() == 1) {
            r.candidate = candidates.front();
        } else if (candidates.size() > 1) {
            r.refusal = "Several files could be the one named:";
            for (const std::string& c : candidates)
                r.refusal += " > " + c + " <";
            r.refusal += "; none was taken.";
        }
    }
    return r;
}

ResolvedReference ResolveGivenFile(const std::string& given, const ReferenceLimit& limit)
{
    ResolvedReference r;
    if (NamesNoFile(given))
        return r;
    std::vector<std::string> places = {AbsolutePath(given)};
    const std::string windows = AbsolutePath(NormalizeStoredPath(given));
    if (windows != places.front())
        places.push_back(windows);
    for (const std::string& place : places) {
        r.tried.push_back(place);
        const PlaceState at = LookAtPlace(place, limit, {});
        if (at.kind == PlaceState::Refused) {
            r.refusal = at.reason;
            return r;
        }
        if (at.kind == PlaceState::File) {
            r.found = true;
            r.path = place;
            return r;
        }
    }
    return r;
}

std::string ReferencePlacesText(const std::string& referringFile, const std::string& stored,
                                const ResolvedReference& resolved)
{
    std::string text = "\n\nNamed in: " + (referringFile.empty() ? std::string("(no file)") : referringFile) +
                       "\nStored name: " + stored;
    if (!resolved.refusal.empty())
        text += "\nRefused: " + resolved.refusal;
    if (resolved.tried.empty())
        return text + "\nLooked for: nothing (no file name)";
    // The places share the file name: the folders are listed, each once.
    text += "\nLooked for > " + fs::path(resolved.tried.front()).filename().string() + " < in:";
    std::vector<std::string> folders;
    for (const std::string& place : resolved.tried) {
        const std::string folder = fs::path(place).parent_path().string();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    for (const std::string& folder : folders)
        text += "\n  " + folder;
    if (!resolved.candidate.empty())
        return text + "\nA file of that name lies at > " + resolved.candidate +
               " <. It is not taken unasked: link it" +
               (resolved.linkHow.empty() ? std::string() : " (" + resolved.linkHow + ")") +
               "; for a folder of such files see " + kRelinkingGuide + ".";
    // A name written on another machine (a drive letter) names no place here.
    return text + (BeginsWithDrive(stored) ? "\nNo other file is taken for it: name it again"
                                           : "\nNo other file is taken for it: put the file where the name says, "
                                             "or name it again") +
           " (" + kRelinkingGuide + ").";
}

std::string SharedResolutionRefusal(const std::string& referringFile, const std::vector<std::string>& stored,
                                    const std::vector<std::string>& resolved)
{
    // The first name that reached each file, by the file's real path.
    std::map<std::string, std::size_t> first;
    for (std::size_t i = 0; i < stored.size() && i < resolved.size(); ++i) {
        if (resolved[i].empty())
            continue;
        const fs::path real = Physical(resolved[i]);
        const auto [at, fresh] = first.try_emplace(real.empty() ? resolved[i] : real.string(), i);
        if (fresh)
            continue;
        const std::size_t j = at->second;
        if (SameFile(ReferenceTarget(referringFile, stored[i]), ReferenceTarget(referringFile, stored[j])))
            continue;
        return "ERROR: > " + referringFile + " < names two different files, > " + stored[j] + " < and > " +
               stored[i] + " <, that would both be read from > " + resolved[i] +
               " <. Neither is taken: name each file where it lies now.";
    }
    return std::string();
}

ReferenceOffers::ReferenceOffers(std::string linkHow) : m_linkHow(std::move(linkHow)) {}

bool ReferenceOffers::Offer(ResolvedReference& r, const std::string& referringFile, const std::string& stored,
                            const std::vector<std::string>& foundInLoad)
{
    if (r.found || r.candidate.empty())
        return false;
    r.linkHow = m_linkHow;
    // Another name of this load reads that file already: it is not offered
    // for this one.
    for (const std::string& f : foundInLoad)
        if (!f.empty() && (f == r.candidate || SameFile(f, r.candidate))) {
            r.candidate.clear();
            return false;
        }
    if (m_answer == 0) {
        if (DialogsAreRefused() || !MessageBoxesReachSomeone())
            return false;  // nobody to answer: the refusal names the candidate
        m_answer = GyMessageBox("The file > " + stored + " < named in > " + referringFile +
                                    " < is not there. A file of its name lies at > " + r.candidate +
                                    " <.\n\nTake that file? Yes reads it, and a save names it where it lies now. "
                                    "The answer holds for the other names of this load that find a file so.",
                                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    }
    if (m_answer != IDYES)
        return false;
    r.found = true;
    r.path = r.candidate;
    r.note = "Took > " + r.candidate + " < for > " + stored + " < named in > " + referringFile + " <, as answered.";
    return true;
}

void ReportReferenceNotes(const std::vector<std::string>& notes)
{
    std::string line;
    const bool unattended = !MessageBoxesReachSomeone() || DialogsAreRefused();
    for (const std::string& note : notes) {
        if (note.empty())
            continue;
        line += (line.empty() ? "" : "  ") + note;
        if (unattended)
            std::fprintf(stderr, "%s\n", note.c_str());
    }
    if (line.empty())
        return;
    GySetStatusText(line);
    if (unattended)
        std::fflush(stderr);
}

void ReportReferenceNote(const std::string& note)
{
    ReportReferenceNotes({note});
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
