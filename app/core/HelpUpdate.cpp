/*
 * Brings a local folder of help pages in line with a list fetched from a server. RunHelpUpdate
 * drives the rest: it checks the address and folder, fetches and parses the list, downloads what
 * is missing or differs in size, removes stale files it had installed, and saves the manifest. The
 * manifest links one run to the next, since a file must be recorded there before a later run may
 * remove it. Names from the list and from the manifest pass the same name check before they become
 * paths.
 */
#include "app/core/HelpUpdate.h"

#include "app/core/ProgramVersion.h"
#include "platform/AsciiCase.h"
#include "platform/ByteReader.h"
#include "platform/FileChangeJournalText.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kMaxHelpManifestBytes = std::int64_t(1) << 20;

// A name as a message shows it: no control characters, at most 60 characters.
std::string Printable(const std::string& name)
{
    // The length is tested before a character is added, so an escape is not cut in half. A line
    // feed comes out as the four characters \x0A; bytes from 0x80 up pass unchanged.
    std::string out;
    for (unsigned char c : name) {
        if (out.size() >= 60) {
            out += "...";
            break;
        }
        if (c < 0x20 || c == 0x7F) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The whitespace-separated tokens of the text, as formatted input reads them.
std::vector<std::string> Tokens(const std::string& text)
{
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        // The cast matters: std::isspace is undefined for a negative char, which bytes from 0x80
        // up can be.
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        // Trailing whitespace ends with i equal to start; the test keeps that from adding an empty
        // token.
        if (i > start)
            tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

// A decimal integer with an optional sign, within [low, high].
bool ParseNumber(const std::string& token, long long low, long long high, long long& value)
{
    // The whole token must be digits after the sign, so "12a" and a lone "-" fail. On those
    // failures value is left as it was, but a number outside the range has already been stored
    // when false is returned.
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        negative = token[i++] == '-';
    if (i >= token.size())
        return false;
    long long n = 0;
    for (; i < token.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(token[i])))
            return false;
        // Tested before multiplying: at this bound n * 10 + 9 still fits in a long long, so the
        // next step cannot overflow.
        if (n > (LLONG_MAX - 9) / 10)
            return false;
        n = n * 10 + (token[i] - '0');
    }
    value = negative ? -n : n;
    return value >= low && value <= high;
}

std::string Folder(const std::string& helpFolder)
{
    // An empty folder stays empty; adding the slash would turn it into the root directory.
    // RunHelpUpdate relies on this to reject it.
    if (helpFolder.empty() || helpFolder.back() == '/')
        return helpFolder;
    return helpFolder + "/";
}

} // namespace

const std::vector<std::string>& DefaultHelpFileExtensions()
{
    // A function-local static is built once on first use and lives until the program ends, so
    // callers may keep the reference.
    static const std::vector<std::string> extensions = {"htm", "html", "css", "png", "gif", "jpg", "jpeg"};
    return extensions;
}

// Returns the first problem found, so the order of the tests decides which reason the user sees. A
// separator would fail the character test too, but gets its own clearer reason before it.
std::string HelpFileNameProblem(const std::string& name, const std::vector<std::string>& extensions)
{
    if (name.empty())
        return "empty name";
    if (name.size() > kMaxHelpFileNameLength)
        return "name longer than " + std::to_string(kMaxHelpFileNameLength) + " characters";
    if (name.find_first_of("/\\") != std::string::npos)
        return "not a bare file name";
    for (unsigned char c : name) {
        // The bound of 0x80 keeps the result independent of the locale, under which std::isalnum
        // may accept bytes beyond ASCII.
        const bool allowed = (c < 0x80 && std::isalnum(c)) || c == '_' || c == '-' || c == '.';
        if (!allowed)
            return "characters other than letters, digits, '_', '-' and '.'";
    }
    // This also rules out "." and "..", which the character test lets through.
    if (name[0] == '.')
        return "name starts with '.'";
    // Needed apart from the extension test, because the caller chooses the extensions and could
    // allow those of the list and the manifest. A download under either name would overwrite the
    // update's own records.
    if (name == kHelpMasterListName || name == kHelpManifestName)
        return "name of the update's own files";
    // The text after the last dot counts, in lower case: "page.HTML" is judged as "html" and
    // "page.htm.exe" as "exe".
    const std::size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : gy::AsciiLower(name.substr(dot + 1));
    if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end())
        return "not a file of the user's guide";
    return std::string();
}

bool ParseHelpMasterList(const std::string& text, const std::vector<std::string>& extensions, CHelpMasterList& list,
                         std::string& error)
{
    // Cleared first so nothing of an earlier parse remains. After a false return the list may hold
    // the entries read up to the error, so callers should not use it.
    list = CHelpMasterList{};
    const std::vector<std::string> tokens = Tokens(text);
    long long value = 0;
    if (tokens.empty() || !ParseNumber(tokens[0], INT_MIN, INT_MAX, value)) {
        error = "the first number is missing or not a number";
        return false;
    }
    list.first = static_cast<int>(value);
    long long count = 0;
    if (tokens.size() < 2 || !ParseNumber(tokens[1], LLONG_MIN / 4, LLONG_MAX / 4, count)) {
        error = "the count of entries is missing or not a number";
        return false;
    }
    // Whole entries after the two leading numbers: 9 tokens give (9 - 2) / 3 = 2, and the odd
    // token is not counted. The token count is known to be at least 2 here, so the subtraction
    // cannot wrap.
    const long long present = static_cast<long long>(tokens.size() - 2) / 3;
    // Checked before the loop, which indexes tokens by the count without further tests. A count
    // below what is present is accepted, and the surplus tokens are ignored.
    if (count < 0 || count > kMaxHelpListEntries || count > present) {
        error = "the count of entries (" + std::to_string(count) + ") is not between 0 and " +
                std::to_string(std::min<long long>(kMaxHelpListEntries, present)) + ", the entries the list holds";
        return false;
    }
    std::set<std::string> seen;
    for (long long i = 0; i < count; ++i) {
        // Entry 0 takes tokens 2, 3 and 4, entry 1 takes tokens 5, 6 and 7.
        const std::string& name = tokens[static_cast<std::size_t>(2 + 3 * i)];
        long long version = 0, size = 0;
        // A bad number rejects the whole list, unlike a bad name, which costs one entry. A blank
        // inside a name splits it into two tokens and shifts the fields after it, so later entries
        // could not be relied on.
        if (!ParseNumber(tokens[static_cast<std::size_t>(3 + 3 * i)], INT_MIN, INT_MAX, version)) {
            error = "the version of entry " + std::to_string(i + 1) + " is not a number";
            return false;
        }
        if (!ParseNumber(tokens[static_cast<std::size_t>(4 + 3 * i)], LLONG_MIN / 4, LLONG_MAX / 4, size)) {
            error = "the size of entry " + std::to_string(i + 1) + " is not a number";
            return false;
        }
        std::string problem = HelpFileNameProblem(name, extensions);
        if (problem.empty() && (size < 0 || size > kMaxHelpFileBytes))
            problem = "size " + std::to_string(size) + " out of range";
        // A name is recorded only once its entry has passed the other tests. The first acceptable
        // entry therefore wins, and a refused one does not block a later good one of the same
        // name.
        if (problem.empty() && !seen.insert(name).second)
            problem = "listed twice";
        if (!problem.empty()) {
            list.refused.push_back({name, problem});
            continue;
        }
        list.entries.push_back({name, static_cast<int>(version), size});
        // Starts from 0, so negative versions leave it at 0.
        list.maxVersion = std::max(list.maxVersion, static_cast<int>(version));
    }
    return true;
}

bool IsValidHelpServerAddress(const std::string& server, std::string& error)
{
    // Lower case serves only to recognise the scheme in any spelling; the remaining tests use the
    // address as given.
    const std::string lower = gy::AsciiLower(server);
    std::size_t hostStart = 0;
    if (lower.rfind("https://", 0) == 0)
        hostStart = 8;
    else if (lower.rfind("http://", 0) == 0)
        hostStart = 7;
    else {
        error = "the address does not begin with https:// or http://";
        return false;
    }
    // The test covers the whole address, path included, because HelpFileUrl appends to it. A '?'
    // or '#' would make the appended file name part of a query or fragment.
    for (unsigned char c : server)
        if (c <= 0x20 || c == 0x7F || c == '?' || c == '#' || c == '\\') {
            error = "the address holds blanks, control characters, '?', '#' or '\\'";
            return false;
        }
    // The host runs from behind the scheme to the next slash, or to the end when there is none.
    const std::size_t hostEnd = server.find('/', hostStart);
    const std::string host = server.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    // A leading ':' means a port without a host. An '@' is refused because the text before it
    // would be user information and the real host would come after it.
    if (host.empty() || host[0] == ':' || host.find('@') != std::string::npos) {
        error = "the address names no server";
        return false;
    }
    return true;
}

std::string HelpFileUrl(const std::string& server, const std::string& name)
{
    // Trailing slashes go because kHelpServerFolder brings its own. The name is appended without
    // escaping, which works because HelpFileNameProblem admits only characters that a URL takes
    // literally.
    std::string base = server;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + kHelpServerFolder + name;
}

HelpManifest ReadHelpManifest(const std::string& helpFolder, const std::vector<std::string>& extensions)
{
    HelpManifest files;
    std::string bytes, error;
    // On a read failure the result is empty, which errs towards keeping files: with no record of
    // earlier installs, RunHelpUpdate finds no old ones to remove.
    if (!ReadWholeFile(Folder(helpFolder) + kHelpManifestName, bytes, kMaxHelpManifestBytes, error))
        return files;
    std::size_t start = 0;
    while (start < bytes.size()) {
        // The last line may lack its line feed; end is then the size of the text, and start moves
        // past it and ends the loop.
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // "name<TAB>identity"; a name alone (an earlier version's line) has
        // no identity, and so does an identity that does not read.
        FileStamp stamp;
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) {
            // The stamp is reset after a failed parse so that no partly read identity is later
            // compared with a file.
            if (!gyjournal::ParseStamp(line.substr(tab + 1), stamp))
                stamp = FileStamp();
            line.erase(tab);
        }
        // Checked again although the names were checked when installed: the manifest is an
        // editable text file, and its names are joined to the folder for deletion. If a name
        // occurs twice, the later line wins.
        if (HelpFileNameProblem(line, extensions).empty())
            files[line] = stamp;
    }
    return files;
}

bool WriteHelpManifest(const std::string& helpFolder, const HelpManifest& files, std::string& error)
{
    // Both header lines begin with '#', which ReadHelpManifest skips.
    std::string text = "# Files of the user's guide that the automatic web update installed, each with the\n"
                       "# device, inode, size and modification time (ns) it had then\n";
    // The tab is a clear separator because accepted names cannot contain one. The map's order
    // keeps the lines sorted by name.
    for (const auto& [name, stamp] : files)
        text += name + "\t" + gyjournal::StampText(stamp) + "\n";
    return WriteFileReplacing(Folder(helpFolder) + kHelpManifestName, text, error);
}

std::string HelpUpdateQuestion()
{
    return "The help system of Gyrolux will be updated from the Sulcanet web site.\n"
           "Only help files newer than the ones on your computer will be downloaded.\n\n"
           "Please make sure that your computer is connected to the Internet\n"
           "and that the online help of Gyrolux is not running.\n\n"
           "Do you want to update the User's Guide from the Web?";
}

std::string HelpUpdateFinishedMessage(bool downloadedAny, int maxListedVersion, int programVersion,
                                      const std::string& programVersionString)
{
    // Comes before the version test, so a run that fetched nothing does not mention a newer
    // program, even if the list describes one.
    if (!downloadedAny)
        return "Your online help system is currently up to date - no files have been replaced!";
    if (maxListedVersion > programVersion)
        return "Your help system was updated successfully!\n\n"
               "The updated online help describes some new features which are implemented\n"
               "in a newer version of Gyrolux (v " +
               ListedVersionText(maxListedVersion) + ") than the present version (v " +
               programVersionString.substr(0, 5) + ").\nContact Sulcanet to request the latest Gyrolux release!";
    return "Your help system has been updated successfully!";
}

CHelpUpdateResult RunHelpUpdate(const CHelpUpdateRequest& request, const HelpDownloader& download)
{
    // The outcome starts as BadRequest, so the early returns for a bad address or folder need not
    // set it.
    CHelpUpdateResult result;
    std::string error;
    if (!IsValidHelpServerAddress(request.server, error)) {
        GyMessageBox("ERROR: The address of the help server is not valid (" + error + "):\n" + request.server,
                     MB_OK | MB_ICONERROR);
        return result;
    }
    const std::string folder = Folder(request.helpFolder);
    std::error_code ec;
    // The existing folder is tested first because create_directories also returns false when it
    // had nothing to create.
    if (folder.empty() || (!fs::is_directory(folder, ec) && !fs::create_directories(folder, ec))) {
        GyMessageBox("ERROR: The folder of the user's guide cannot be created:\n" + folder, MB_OK | MB_ICONERROR);
        return result;
    }

    // The master list.
    const std::string listUrl = HelpFileUrl(request.server, kHelpMasterListName);
    const std::string listPath = folder + kHelpMasterListName;
    // The size of the list is not known beforehand, so -1 waives the exact match and only the
    // upper limit applies.
    const CHelpDownload listDownload = download(listUrl, listPath, -1, kMaxHelpMasterListBytes);
    // A cancelled download ends the run without a message, since the user caused it; only a
    // failure is reported.
    if (listDownload.status != HelpDownloadStatus::Ok) {
        result.outcome = CHelpUpdateResult::ListNotFetched;
        if (listDownload.status == HelpDownloadStatus::Failed)
            GyMessageBox("ERROR: The list of the user's guide files could not be fetched from\n" + listUrl + ":\n" +
                             listDownload.error,
                         MB_OK | MB_ICONERROR);
        return result;
    }
    std::string text;
    CHelpMasterList list;
    // Parsing runs only if the read succeeded, and both put their reason in error, so one message
    // serves either case.
    if (!ReadWholeFile(listPath, text, static_cast<std::uint64_t>(kMaxHelpMasterListBytes), error) ||
        !ParseHelpMasterList(text, request.extensions, list, error)) {
        result.outcome = CHelpUpdateResult::ListMalformed;
        GyMessageBox("ERROR: " + listPath + ": " + error, MB_OK | MB_ICONERROR);
        return result;
    }
    result.refused = list.refused;
    result.maxVersion = list.maxVersion;
    if (!list.refused.empty()) {
        std::string message = "WARNING: The list of the user's guide files names files that are not taken:\n";
        // Keeps the message box to a readable size: 23 refusals give 20 lines and "... and 3
        // more".
        const std::size_t shown = std::min<std::size_t>(list.refused.size(), 20);
        for (std::size_t i = 0; i < shown; ++i)
            message += "\n" + Printable(list.refused[i].name) + ": " + list.refused[i].reason;
        if (list.refused.size() > shown)
            message += "\n... and " + std::to_string(list.refused.size() - shown) + " more";
        GyMessageBox(message, MB_OK | MB_ICONWARNING);
    }

    // The files whose size differs or that are missing.
    HelpManifest manifest = ReadHelpManifest(folder, request.extensions);
    // Kept for comparison at the end, so a run that changes nothing does not rewrite the manifest.
    const HelpManifest manifestBefore = manifest;
    bool interrupted = false;
    for (const CHelpListEntry& e : list.entries) {
        const std::string path = folder + e.name;
        // Links are not followed here: a symbolic link is no regular file, so its name is
        // downloaded again whatever its target's size.
        const fs::file_status st = fs::symlink_status(path, ec);
        if (fs::is_regular_file(st)) {
            const std::uintmax_t size = fs::file_size(path, ec);
            // Size alone decides; the listed version plays no part. A file skipped here is not
            // added to the manifest, so one the user put there does not become the update's own
            // and is not removed later.
            if (!ec && static_cast<std::int64_t>(size) == e.size) {
                result.unchanged.push_back(e.name);
                continue;
            }
        }
        const std::string url = HelpFileUrl(request.server, e.name);
        // The listed size is passed both as the exact size and as the limit, so a longer or
        // shorter transfer is not accepted.
        const CHelpDownload d = download(url, path, e.size, e.size);
        if (d.status != HelpDownloadStatus::Ok) {
            // The first failure stops the remaining downloads. Files already fetched stay in place
            // and are still recorded below.
            interrupted = true;
            GyMessageBox("Online update interrupted - Please try again!\n\n" + e.name +
                             (d.status == HelpDownloadStatus::Cancelled
                                  ? std::string(": the download was cancelled.")
                                  : " could not be fetched from\n" + url + ":\n" + d.error),
                         MB_OK | MB_ICONEXCLAMATION);
            break;
        }
        result.downloaded.push_back(e.name);
        // Stamped right after the download, so a later run can tell this file from one edited or
        // replaced since.
        manifest[e.name] = FileStampOf(path);
    }

    // The files the update installed earlier and the list no longer names;
    // nothing is deleted after an interrupted update.
    if (!interrupted) {
        // Gathered from the accepted entries, so a file whose entry was refused counts as no
        // longer listed.
        std::set<std::string> listed;
        for (const CHelpListEntry& e : list.entries)
            listed.insert(e.name);
        // The loop has no increment of its own: erase returns the next iterator, and the paths
        // that keep an entry step forward themselves.
        for (auto it = manifest.begin(); it != manifest.end();) {
            if (listed.count(it->first)) {
                ++it;
                continue;
            }
            // Only the file the update left there, unchanged, goes: a file
            // written over or put in its place since is someone's own.
            std::string keptAs;
            const RemoveIfStillOutcome removed = RemoveFileIfStill(folder + it->first, it->second, &keptAs);
            if (removed == RemoveIfStillOutcome::Removed)
                result.deleted.push_back(it->first);
            else if (removed == RemoveIfStillOutcome::NotIt)
                result.kept.push_back(keptAs.empty() ? it->first : it->first + " (now " + keptAs + ")");
            if (removed != RemoveIfStillOutcome::Failed) {
                it = manifest.erase(it);  // gone, or not the update's own any more
                continue;
            }
            ++it;  // kept in the manifest: tried again next time
        }
        if (!result.kept.empty()) {
            std::string message = "WARNING: These files of the user's guide are no longer listed, but they are not "
                                  "the files the update installed (changed or replaced since), so they were left "
                                  "in the folder\n" +
                                  folder + ":\n";
            const std::size_t shown = std::min<std::size_t>(result.kept.size(), 20);
            for (std::size_t i = 0; i < shown; ++i)
                message += "\n" + result.kept[i];
            if (result.kept.size() > shown)
                message += "\n... and " + std::to_string(result.kept.size() - shown) + " more";
            GyMessageBox(message, MB_OK | MB_ICONWARNING);
        }
    }
    // Also reached after an interruption, so files fetched before the failure are remembered as
    // installed. A failed write only warns and leaves the outcome alone.
    if (manifest != manifestBefore && !WriteHelpManifest(folder, manifest, error))
        GyMessageBox("WARNING: The list of installed help files could not be written:\n" + folder +
                         kHelpManifestName + ": " + error,
                     MB_OK | MB_ICONWARNING);
    if (interrupted) {
        result.outcome = CHelpUpdateResult::Interrupted;
        return result;
    }

    const bool any = !result.downloaded.empty();
    result.outcome = any ? CHelpUpdateResult::Updated : CHelpUpdateResult::UpToDate;
    GyMessageBox(HelpUpdateFinishedMessage(any, list.maxVersion, request.programVersion,
                                           request.programVersionString),
                 MB_OK | MB_ICONINFORMATION);
    // The guide opens only after something was downloaded. The callback is tested because calling
    // an empty std::function throws.
    if (any && request.openUsersGuide)
        request.openUsersGuide();
    return result;
}
