// The last step of the recovery of a folder (platform/FolderRecovery.cpp):
// what the user is told of it, and the refusal of an open of files that a
// change names that was not settled.
#include "platform/FileChangeJournal.h"

#include "platform/FileChangeJournalText.h"
#include "platform/StatusText.h"
#include "platform/UnansweredDialogs.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A text shown to the user with its control characters written out (\n,
// \x1b): the names a journal holds are outside input, and shown as they
// stand, they could move the cursor of a terminal, change its title or put
// lines of their own into a batch's log.
std::string Printable(const std::string& text)
{
    static const char* const hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;  // U+0080 to U+009F
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += std::string("\\x") + hex[c >> 4] + hex[c & 0xF];
        } else if (c1) {
            const auto d = static_cast<unsigned char>(text[++i]);
            out += std::string("\\u00") + hex[d >> 4] + hex[d & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string ShownName(const std::string& path, const std::string& folder)
{
    const auto normal = [](const std::string& s) {
        fs::path n = fs::path(s.empty() ? std::string(".") : s).lexically_normal();
        return n.has_filename() || n == "/" ? n : n.parent_path();  // without a trailing '/'
    };
    const fs::path p(path);
    if (normal(p.parent_path().string()) == normal(folder))
        return p.filename().string();
    return path;
}

// At most this many names of one list are written out; the rest are counted.
constexpr std::size_t kNamesShown = 8;

std::string NameList(std::vector<std::string> paths, const std::string& folder, std::size_t shown = SIZE_MAX)
{
    for (std::string& p : paths)
        p = ShownName(p, folder);
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::string text;
    for (std::size_t i = 0; i < paths.size() && i < shown; ++i)
        text += (i ? ", " : "") + paths[i];
    if (paths.size() > shown)
        text += " and " + std::to_string(paths.size() - shown) + " more";
    return text;
}

// Whether two files of the open folder hold the same bytes (one file under
// two names included).
bool SameContent(int folder, const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (::fstatat(folder, a.c_str(), &sa, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstatat(folder, b.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode))
        return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    if (sa.st_size != sb.st_size)
        return false;
    const int fa = ::openat(folder, a.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    const int fb = ::openat(folder, b.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    bool same = fa >= 0 && fb >= 0;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    for (off_t at = 0; same && at < sa.st_size;) {
        const ssize_t na = ::pread(fa, ba.data(), ba.size(), at);
        const ssize_t nb = ::pread(fb, bb.data(), static_cast<std::size_t>(std::max<ssize_t>(na, 0)), at);
        same = na > 0 && na == nb && std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(na)) == 0;
        at += std::max<ssize_t>(na, 0);
    }
    if (fa >= 0)
        ::close(fa);
    if (fb >= 0)
        ::close(fb);
    return same;
}

// How the files a change names stand now, and the renames and removals that
// undo it by hand: its steps taken back newest first over the names as they
// are (a name a rename gives back counts as there for the steps before it).
struct Standing {
    std::vector<std::pair<std::string, std::string>> back;  // (older copy or moved file, the name it goes back to)
    std::vector<std::string> made;    // files the change made where there was none: removed by an undo
    std::vector<std::string> spare;   // older copies of a file that is still as it was
    std::vector<std::string> newer;   // the change's files in place
    std::vector<std::string> older;   // files as they were before the change
};

Standing StandingOf(int folder, const std::vector<RecordedFileStep>& steps)
{
    Standing out;
    std::set<std::string> there, gone;
    const auto exists = [&](const std::string& name) {
        if (there.count(name))
            return true;
        if (gone.count(name))
            return false;
        struct stat st {};
        return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    };
    const auto rename = [&](const std::string& from, const std::string& to) {
        out.back.emplace_back(from, to);
        gone.insert(from);
        there.erase(from);
        there.insert(to);
        gone.erase(to);
    };
    std::set<std::string> keptTargets, newer, older;
    for (const RecordedFileStep& s : steps)
        if (s.kind == FileStepKind::Keep)
            keptTargets.insert(s.nameA);
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const RecordedFileStep& s = *it;
        switch (s.kind) {
        case FileStepKind::Move:
            if (exists(s.nameB) && !exists(s.nameA))
                rename(s.nameB, s.nameA);
            break;
        case FileStepKind::Keep:
            if (!exists(s.nameB)) {
                if (exists(s.nameA) && !newer.count(s.nameA))
                    older.insert(s.nameA);
            } else if (exists(s.nameA) && SameContent(folder, s.nameA, s.nameB)) {
                out.spare.push_back(s.nameB);
                older.insert(s.nameA);
            } else {
                if (exists(s.nameA))
                    newer.insert(s.nameA);
                older.erase(s.nameA);
                rename(s.nameB, s.nameA);
            }
            break;
        case FileStepKind::Create:
            if (!keptTargets.count(s.nameA) && exists(s.nameA) && !there.count(s.nameA)) {
                out.made.push_back(s.nameA);
                newer.insert(s.nameA);
                gone.insert(s.nameA);
            }
            break;
        }
    }
    out.newer.assign(newer.begin(), newer.end());
    out.older.assign(older.begin(), older.end());
    return out;
}

// How the files of a change stand, judged by what they hold (the stamps its
// record gives of the files it made and kept): the only judgement that holds
// in a folder put back from a backup, where no file has the identity the
// change recorded and an older copy may be missing. Known only where every
// step it recorded here tells the bytes of its file.
struct ContentStanding {
    bool known = false;
    std::vector<std::string> newer;    // files that hold the change's bytes
    std::vector<std::string> older;    // files that hold the bytes they had before it
    std::vector<std::string> other;    // files that hold neither
    std::vector<std::string> made;     // newer files where there was none before: an undo removes them
    std::vector<std::string> copies;   // older copies that hold the bytes of the file they were kept of
    std::vector<std::string> useless;  // older copies that hold other bytes
    std::vector<std::string> missing;  // files not as before whose older copy is not here
    std::vector<std::pair<std::string, std::string>> back;  // (older copy, the newer file it replaces)
};

ContentStanding ContentStandingOf(int folder, const std::vector<RecordedFileStep>& steps)
{
    ContentStanding out;
    for (const RecordedFileStep& s : steps)
        if (s.kind == FileStepKind::Move || !s.stamp.valid)
            return out;
    out.known = true;
    // The steps of each file, the files in the order the steps name them first.
    struct StepsOf {
        std::vector<const RecordedFileStep*> keeps, creates;
    };
    std::map<std::string, StepsOf> byTarget;
    std::vector<const std::pair<const std::string, StepsOf>*> targets;
    for (const RecordedFileStep& s : steps) {
        const auto [it, first] = byTarget.try_emplace(s.nameA);
        (s.kind == FileStepKind::Keep ? it->second.keeps : it->second.creates).push_back(&s);
        if (first)
            targets.push_back(&*it);
    }
    for (const auto* file : targets) {
        const std::string& target = file->first;
        const FileStamp now = gyjournal::StampAt(folder, target);
        const auto holds = [&now](const std::vector<const RecordedFileStep*>& of) {
            return std::any_of(of.begin(), of.end(), [&now](const RecordedFileStep* s) {
                return gyjournal::SameBytesAs(s->stamp, now);
            });
        };
        const std::vector<const RecordedFileStep*>& kept = file->second.keeps;
        std::string copy;
        for (const RecordedFileStep* k : kept) {
            const FileStamp c = gyjournal::StampAt(folder, k->nameB);
            if (gyjournal::SameBytesAs(k->stamp, c)) {
                out.copies.push_back(k->nameB);
                copy = k->nameB;
            } else if (c.valid) {
                out.useless.push_back(k->nameB);
            }
        }
        const bool newer = now.valid && !holds(kept) && holds(file->second.creates);
        if (now.valid && holds(kept))
            out.older.push_back(target);
        else if (newer)
            out.newer.push_back(target);
        else if (now.valid || !kept.empty())
            out.other.push_back(target);  // something else, or gone where a file was before
        if (kept.empty()) {
            if (newer)
                out.made.push_back(target);
        } else if (now.valid && holds(kept)) {
        } else if (!copy.empty()) {
            out.back.emplace_back(copy, target);  // (also over a file that is neither)
        } else {
            out.missing.push_back(target);
        }
    }
    // (Given back newest first, as an undo goes.)
    std::reverse(out.back.begin(), out.back.end());
    return out;
}

// "rename a to b, c to d (each replaces the file there)" (the first few,
// then the rule and the count).
std::string Renames(const std::vector<std::pair<std::string, std::string>>& back)
{
    std::string text = "rename ";
    constexpr std::size_t kShown = 6;
    for (std::size_t i = 0; i < back.size() && i < kShown; ++i)
        text += (i ? ", " : "") + back[i].first + " to " + back[i].second;
    if (back.size() > kShown)
        return text + " and so on (" + std::to_string(back.size()) +
               " files in all: each older copy gets the name before its \".gyrolux~\", replacing the file there)";
    return text + (back.size() > 1 ? " (each replaces the file there)" : " (it replaces the file there)");
}

// What makes the files of a change that was not complete whole again, from
// what they hold: every newer file given back its older copy (and the files
// the change made removed), or, where an older copy is missing and every file
// is newer, the change kept as it is. Never an action that leaves older and
// newer files side by side.
std::string ContentAdvice(const ContentStanding& c, const std::string& folder, const std::string& journal)
{
    const std::string removeJournal = "remove the journal > " + journal + " <";
    std::vector<std::string> parts;
    if (!c.newer.empty())
        parts.push_back("newer than before the change: " + NameList(c.newer, folder, kNamesShown));
    if (!c.older.empty())
        parts.push_back("as before it: " + NameList(c.older, folder, kNamesShown));
    if (!c.other.empty())
        parts.push_back("neither the change's nor as before it (or not there): " + NameList(c.other, folder, kNamesShown));
    if (!c.copies.empty())
        parts.push_back("older copies as the files were before it: " + NameList(c.copies, folder, kNamesShown));
    if (!c.useless.empty())
        parts.push_back("older copies that hold neither: " + NameList(c.useless, folder, kNamesShown));
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? "; " : "") + parts[i];
    if (!text.empty()) {
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        text += ". ";
    }
    std::vector<std::string> spare = c.useless;
    std::set<std::string> givenBack;
    for (const auto& b : c.back)
        givenBack.insert(b.first);
    for (const std::string& copy : c.copies)
        if (givenBack.count(copy) == 0)
            spare.push_back(copy);
    const std::string removeSpare =
        spare.empty() ? std::string() : "remove the older copies " + NameList(spare, folder, kNamesShown) + ", then ";
    if (c.newer.empty() && c.other.empty())
        return text + "None of its changes is in place here: its files are as before it. To settle it, " +
               removeSpare + removeJournal;
    if (c.missing.empty() && (!c.back.empty() || !c.made.empty())) {
        text += "To have every file as it was before the change, ";
        std::string acts;
        if (!c.back.empty())
            acts += Renames(c.back);
        if (!c.made.empty())
            acts += std::string(acts.empty() ? "" : ", ") + "remove " + NameList(c.made, folder, kNamesShown) +
                    " (made by the change)";
        return text + acts + ", then " + removeSpare + removeJournal;
    }
    if (c.older.empty() && c.other.empty()) {
        // Every file is the change's: it is whole, only its end was not
        // recorded; the older copy of some file is missing, so it can not be
        // undone.
        std::vector<std::string> all = c.copies;
        all.insert(all.end(), c.useless.begin(), c.useless.end());
        return text + "Every file of the change is in place and the older copies of " +
               NameList(c.missing, folder, kNamesShown) + " are not here, so it can not be undone. To keep the change "
               "as it is, " + (all.empty() ? std::string() : "remove the older copies " +
               NameList(all, folder, kNamesShown) + ", then ") + removeJournal;
    }
    return text + "No renaming here gives files of one change" +
           (c.missing.empty() ? std::string()
                              : " (the older copies of " + NameList(c.missing, folder, kNamesShown) + " are not here)") +
           ": put the folder back from a backup taken while no step ran";
}

// While an open settles its folder, the advice of a change that it both
// reports and refuses is worked out once: it looks at every file the change
// names. (The steps are held, so that no other change's take their place.)
struct AdviceGiven {
    std::shared_ptr<const std::vector<RecordedFileStep>> steps;
    std::string folder, journal, text;
};
thread_local std::vector<AdviceGiven>* t_adviceOfThisOpen = nullptr;

struct AdviceOfThisOpen {
    std::vector<AdviceGiven> given;
    std::vector<AdviceGiven>* outer = t_adviceOfThisOpen;
    AdviceOfThisOpen() { t_adviceOfThisOpen = &given; }
    ~AdviceOfThisOpen() { t_adviceOfThisOpen = outer; }
    AdviceOfThisOpen(const AdviceOfThisOpen&) = delete;
    AdviceOfThisOpen& operator=(const AdviceOfThisOpen&) = delete;
};

// The advice of a change, worked out from the folder as it is now.
std::string AdviceFromTheFolder(const UnsettledChange& u, const std::string& folder)
{
    const std::string dir = folder.empty() ? std::string(".") : folder;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    // Judged by what the files hold where the record tells it; else by the
    // names as they are.
    const ContentStanding c = !u.committed && u.stepsKnown ? ContentStandingOf(fd, *u.steps) : ContentStanding();
    if (c.known && !u.journal.empty()) {
        ::close(fd);
        return ContentAdvice(c, folder, u.journal);
    }
    const Standing s = StandingOf(fd, *u.steps);
    ::close(fd);
    const std::string ownJournal =
        u.journal.empty() ? std::string() : ", then remove the journal > " + u.journal + " <";
    const std::string list = [&] {
        std::vector<std::string> parts;
        if (!s.newer.empty())
            parts.push_back("newer than before the change: " + NameList(s.newer, folder, kNamesShown));
        if (!s.older.empty())
            parts.push_back("as before it: " + NameList(s.older, folder, kNamesShown));
        std::vector<std::string> copies;
        for (const auto& [copy, name] : s.back)
            copies.push_back(copy);
        if (!copies.empty())
            parts.push_back("the older copies beside them: " + NameList(copies, folder, kNamesShown));
        std::string text;
        for (std::size_t i = 0; i < parts.size(); ++i)
            text += (i ? "; " : "") + parts[i];
        if (!text.empty())
            text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        return text.empty() ? text : text + ". ";
    }();
    if (u.journal.empty()) {
        // Older copies without a record: which file is wanted is the user's choice.
        return "If the older copy is the file you want, " + Renames(s.back) +
               "; if the file there is as you want it, remove the older copy";
    }
    if (!u.stepsKnown && s.back.empty() && s.spare.empty())
        return "Which files it changed can not be read here; no older copy of a file lies beside it";
    if (u.committed) {
        std::vector<std::string> copies = s.spare;
        for (const auto& [copy, name] : s.back)
            copies.push_back(copy);
        if (copies.empty())
            return "Its files are as the complete change left them. To finish it, remove the journal > " + u.journal +
                   " <";
        return "The change was complete: its newer files are in place, and the older copies " +
               NameList(copies, folder, kNamesShown) + " are no longer needed. To finish it, remove them" +
               ownJournal;
    }
    if (s.back.empty() && s.made.empty()) {
        std::string text = list + "None of its changes is in place here: its files are as before it. To settle it, ";
        if (!s.spare.empty())
            text += "remove the spare older copies " + NameList(s.spare, folder, kNamesShown) + ", then ";
        return text + "remove the journal > " + u.journal + " <";
    }
    std::string text = list + "To have every file as it was before the change, ";
    if (!s.back.empty())
        text += Renames(s.back);
    if (!s.made.empty())
        text += std::string(s.back.empty() ? "" : ", ") + "remove " + NameList(s.made, folder, kNamesShown) +
                " (made by the change)";
    if (!s.spare.empty())
        text += ", remove the spare older copies " + NameList(s.spare, folder, kNamesShown);
    return text + ownJournal;
}

}  // namespace

std::string UnsettledChange::Advice(const std::string& folder) const
{
    if (!steps)
        return std::string();
    if (t_adviceOfThisOpen == nullptr)
        return AdviceFromTheFolder(*this, folder);
    for (const AdviceGiven& a : *t_adviceOfThisOpen)
        if (a.steps == steps && a.folder == folder && a.journal == journal)
            return a.text;
    t_adviceOfThisOpen->push_back({steps, folder, journal, AdviceFromTheFolder(*this, folder)});
    return t_adviceOfThisOpen->back().text;
}

bool FolderRecovery::Ok() const
{
    return std::all_of(unsettled.begin(), unsettled.end(), [](const UnsettledChange& u) { return !u.machine.empty(); });
}

bool FolderRecovery::Names(const std::string& name) const
{
    for (const RunningChange& b : busy)
        if (std::find(b.names.begin(), b.names.end(), name) != b.names.end())
            return true;
    for (const UnsettledChange& u : unsettled)
        if (std::find(u.names.begin(), u.names.end(), name) != u.names.end())
            return true;
    return false;
}

namespace {

// The text of one change that was not settled, for the status line and for
// the refusal of an open.
std::string UnsettledText(const UnsettledChange& u, const std::string& folder)
{
    std::string text = u.journal.empty() ? u.reason
                                         : "the record of an interrupted change " + ShownName(u.journal, folder) +
                                               " was not acted on, as " + u.reason;
    if (!u.names.empty())
        text += " (it names " + NameList(u.names, folder, kNamesShown) + ")";
    if (const std::string advice = u.Advice(folder); !advice.empty())
        text += ". " + advice;
    return text;
}

}  // namespace

std::string FolderRecovery::StatusText(const std::string& folder) const
{
    std::vector<std::string> parts;
    if (!removed.empty())
        parts.push_back("removed files an interrupted change made and files ended processes of the program left: " +
                        NameList(removed, folder));
    if (!restored.empty())
        parts.push_back("put back as they were before an interrupted change: " + NameList(restored, folder));
    if (!finished.empty())
        parts.push_back("finished a change that was complete, removing the older copies it kept: " +
                        NameList(finished, folder));
    if (!kept.empty())
        parts.push_back("kept as they are: " + NameList(kept, folder));
    for (const RunningChange& b : busy)
        parts.push_back("files here are being changed by " + b.who +
                        (b.names.empty() ? "" : " (" + NameList(b.names, folder, kNamesShown) + ")"));
    for (const UnsettledChange& u : unsettled)
        parts.push_back(UnsettledText(u, folder));
    if (parts.empty())
        return std::string();
    std::string text = "In > " + (folder.empty() ? std::string(".") : folder) + " <: ";
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? "; " : "") + parts[i];
    return Printable(text + ".");
}

namespace {

// One text for a folder however it is spelt ("a/b", "a/b/", "a/./b/").
std::string FolderKey(const std::string& folder)
{
    std::error_code ec;
    fs::path p = fs::absolute(folder.empty() ? std::string(".") : folder, ec).lexically_normal();
    if (ec)
        return folder;
    if (!p.has_filename() && p != p.root_path())
        p = p.parent_path();
    return p.string();
}

// What was left alone and named once is not named again by this process
// (a copied folder whose journal is refused would else be named at every
// open there, a batch's standard error filled with it): changes not
// settled here and files kept. What recovery changed, and changes still
// running, are told every time.
FolderRecovery NotToldBefore(const FolderRecovery& r, const std::string& folder)
{
    static std::mutex mutex;
    static std::set<std::string> told;
    const std::string where = FolderKey(folder);
    const auto first = [&where](const std::string& what) { return told.insert(where + '\n' + what).second; };
    FolderRecovery shown = r;
    std::lock_guard<std::mutex> lock(mutex);
    shown.unsettled.clear();
    for (const UnsettledChange& u : r.unsettled)
        if (first("journal\n" + fs::path(u.journal).filename().string() + '\n' + u.reason))
            shown.unsettled.push_back(u);
    shown.kept.clear();
    for (const std::string& k : r.kept)
        if (first("kept\n" + k))
            shown.kept.push_back(k);
    return shown;
}

}  // namespace

void ReportFolderRecovery(const FolderRecovery& all, const std::string& folder)
{
    const FolderRecovery r = NotToldBefore(all, folder);
    if (r.Nothing())
        return;
    const std::string text = r.StatusText(folder);
    GySetStatusText(text);
    // Nobody reads the status line of an unattended run.
    if (DialogsAreRefused() || !HasStatusTextHandler())
        std::fprintf(stderr, "%s\n", text.c_str());
}

std::string SettleBeforeReading(const std::string& folder, const std::function<bool(const std::string&)>& concerns,
                                const std::string& what, bool again, int waitMs)
{
    const std::string shown = folder.empty() ? std::string(".") : folder;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0;; ++round) {
        const AdviceOfThisOpen once;
        const FolderRecovery r = RecoverInterruptedChanges(folder);
        if (round == 0 && (!again || !r.restored.empty() || !r.removed.empty() || !r.finished.empty()))
            ReportFolderRecovery(r, shown);
        for (const UnsettledChange& u : r.unsettled) {
            if (std::none_of(u.names.begin(), u.names.end(), concerns))
                continue;
            const std::string advice = u.Advice(shown);
            const std::string why =
                u.journal.empty()
                    ? u.reason
                    : "an interrupted change of these files, recorded in > " + u.journal +
                          " <, was not settled, as " + u.reason;
            return Printable("ERROR: " + what + " can not be opened: " + why + "." +
                             (advice.empty() ? std::string() : " " + advice + "."));
        }
        const RunningChange* running = nullptr;
        for (const RunningChange& b : r.busy)
            if (!running && std::any_of(b.names.begin(), b.names.end(), concerns))
                running = &b;
        if (!running)
            return std::string();
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (waited >= waitMs)
            return Printable("ERROR: " + what + " can not be opened now: its files in > " + shown +
                             " < are being changed by " + running->who +
                             ". Open it again when that process has finished its step.");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void RecoverInterruptedChangesOnce(const std::string& folder)
{
    static std::mutex mutex;
    static std::set<std::string> done;
    const std::string key = FolderKey(folder);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!done.insert(key).second)
            return;
    }
    ReportFolderRecovery(RecoverInterruptedChanges(key), key);
}
