// The recovery of a folder from a journal found there (outside input: a
// folder on a shared server or an unpacked archive can hold one). The input
// becomes a journal in a study folder that holds user files, files an
// interrupted change made or kept, and a link to a folder beside it with
// files of its own. After the recovery:
//   - every file outside the study folder is as it was;
//   - every user file of the study folder is as it was; only the files the
//     change made or kept may be gone or moved;
//   - no message tells the user to rename or remove a folder.
//
// An input whose first byte is even is a journal without its checksums, with
// placeholders that the target fills in (so that inputs reach past the
// checks that make a journal this folder's own): @DEV@ and @INO@ (the study
// folder), @ODEV@ and @OINO@ (the folder beside it), @OUT@ (its path), @UID@,
// @PID@ (an ended process), @HOST@, @MACHINE@, @BOOT@, and the identities
// @MADE1@, @MADE2@ (files the change made), @KEPT@ (the old file it kept
// under a backup name) and @LINK@ (the file beside the folder that the link
// leads to); each line gets its chained checksum. An odd first byte: the rest
// is the journal as it stands.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "platform/FileChangeJournal.h"
#include "platform/FileChangeJournalText.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

long FuzzEndedPid()
{
    static const long pid = [] {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        int status = 0;
        ::waitpid(child, &status, 0);
        return static_cast<long>(child);
    }();
    return pid;
}

void FuzzPut(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string FuzzRead(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every regular file below the folder with its bytes (links not followed).
std::map<std::string, std::string> FuzzFiles(const fs::path& folder)
{
    std::map<std::string, std::string> all;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file() && !it->is_symlink())
            all[fs::relative(it->path(), folder).string()] = FuzzRead(it->path());
    }
    return all;
}

std::string FuzzIdentity(const fs::path& path)
{
    return gyjournal::StampText(FileStampOf(path.string()));
}

void FuzzReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

GY_FUZZ_TARGET(fuzz_journal_recovery)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    gyfuzz::EmptyWorkFolder();
    const fs::path study = gyfuzz::WorkFolder() / "study";
    const fs::path outside = gyfuzz::WorkFolder() / "outside";
    fs::create_directories(study);
    fs::create_directories(outside);
    const std::map<std::string, std::string> user = {
        {"run1.stc", "slice one"}, {"run2.stc", "slice two"}, {"notes.txt", "the user's notes"},
        {"notes.txt.tmp2024-05", "looks like a leftover"}, {"thesis.docx.bak2023-12", "looks like a backup"}};
    for (const auto& [name, bytes] : user)
        FuzzPut(study / name, bytes);
    FuzzPut(study / "made1.stc", "made by the change");
    FuzzPut(study / "made2.stc", "made by the change too");
    FuzzPut(study / "kept.stc.gyrolux~bak-1-1-1", "the old kept.stc");
    FuzzPut(outside / "victim.txt", "outside");
    FuzzPut(outside / "other.txt", "outside too");
    fs::create_directory_symlink(outside, study / "link");

    const std::string uid = std::to_string(::getuid());
    const std::string pid = std::to_string(FuzzEndedPid());
    std::string journal(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
        struct stat sst {}, ost {};
        ::stat(study.c_str(), &sst);
        ::stat(outside.c_str(), &ost);
        const std::pair<const char*, std::string> fills[] = {
            {"@DEV@", std::to_string(sst.st_dev)},
            {"@INO@", std::to_string(sst.st_ino)},
            {"@ODEV@", std::to_string(ost.st_dev)},
            {"@OINO@", std::to_string(ost.st_ino)},
            {"@OUT@", outside.string()},
            {"@UID@", uid},
            {"@PID@", pid},
            {"@HOST@", gyjournal::HostName()},
            {"@MACHINE@", gyjournal::MachineId()},
            {"@BOOT@", gyjournal::BootId()},
            {"@MADE1@", FuzzIdentity(study / "made1.stc")},
            {"@MADE2@", FuzzIdentity(study / "made2.stc")},
            {"@KEPT@", FuzzIdentity(study / "kept.stc.gyrolux~bak-1-1-1")},
            {"@LINK@", FuzzIdentity(outside / "victim.txt")},
        };
        for (const auto& [what, with] : fills)
            FuzzReplaceAll(journal, what, with);
        // Each line with its chained checksum (a last line without a line end stays cut).
        std::string text;
        std::uint32_t chain = 0;
        std::size_t at = 0;
        while (at < journal.size()) {
            const std::size_t end = journal.find('\n', at);
            const std::string line = journal.substr(at, end == std::string::npos ? std::string::npos : end - at);
            chain = gyjournal::ChainedChecksum(chain, line);
            text += line + "\t" + gyjournal::ChecksumText(chain);
            if (end == std::string::npos)
                break;
            text += "\n";
            at = end + 1;
        }
        journal = text;
    }
    FuzzPut(study / (".gyrolux~journal-" + uid + "-" + pid + "-0"), journal);

    const auto outsideBefore = FuzzFiles(outside);
    const FolderRecovery r = RecoverInterruptedChanges(study.string());
    const std::string text = r.StatusText(study.string());
    gyfuzz::Note(r.unsettled.empty() ? (r.restored.empty() && r.removed.empty() ? "settled-quietly" : "settled")
                                     : "not-acted-on");

    // Beside the folder only a file the change moved in from there may
    // appear again (an undo moves it back).
    const auto outsideAfter = FuzzFiles(outside);
    for (const auto& [name, bytes] : outsideBefore)
        GYFUZZ_CHECK(outsideAfter.count(name) && outsideAfter.at(name) == bytes);
    for (const auto& [name, bytes] : outsideAfter)
        GYFUZZ_CHECK(outsideBefore.count(name) || bytes == "made by the change" || bytes == "made by the change too" ||
                     bytes == "the old kept.stc");
    for (const auto& [name, bytes] : user)
        GYFUZZ_CHECK(FuzzRead(study / name) == bytes);
    GYFUZZ_CHECK(fs::is_symlink(study / "link"));
    static const std::regex advice(R"((rename|remove)\s*>\s*([^<]*?)\s*<)");
    for (std::sregex_iterator it(text.begin(), text.end(), advice), end; it != end; ++it) {
        std::error_code ec;
        GYFUZZ_CHECK(!fs::is_directory((*it)[2].str(), ec));
    }
    return 0;
}
