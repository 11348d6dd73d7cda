#pragma once
// The automatic update of the user's guide from the maker's web server
// (command "Automatic Web update..."). The server holds a master list,
// "UsersGuideUpdateMaster.upd", and the guide's files; the update fetches the
// list, downloads every listed file that is missing or has another size, then
// removes the files that it had installed itself and that the list no longer
// names, and tells whether the guide describes a newer program version.
//
// The master list is text, whitespace-separated:
//   first number (not used), count N, then N entries of
//   file name (no blanks), version number (its first three digits are the
//   program version's first three parts), file size in bytes.
// The list comes from <server>//GYOnlineHelp//UsersGuideUpdateMaster.upd and
// each file from <server>//GYOnlineHelp//<name>; both are stored in the help
// folder under the same names.
//
// Names from the list are outside input: a name becomes a local file name only
// when it is a bare name of letters, digits, '_', '-' and '.' (not starting
// with '.', at most kMaxHelpFileNameLength characters) with one of the
// guide's extensions; every other entry is refused and reported. A file is
// deleted only when the update itself installed it before and it is still
// the file the update left (the manifest "UsersGuideUpdateManifest.txt" in the
// help folder lists each with its identity: device, inode, size and
// modification time), never another file of the folder nor one changed or
// replaced since; those are named and left in place. Downloads go to a temporary file renamed over
// the target only when the whole file came, so a failed download leaves the
// earlier file in place.
//
// Qt-free: the transfer is a downloader function given by the caller (the Qt
// side runs the download dialog, tests may give their own).

#include "platform/FileChangeJournal.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

inline constexpr const char* kHelpMasterListName = "UsersGuideUpdateMaster.upd";
inline constexpr const char* kHelpManifestName = "UsersGuideUpdateManifest.txt";
inline constexpr const char* kHelpServerFolder = "//GYOnlineHelp//";
// Limits of what the server may send.
inline constexpr std::int64_t kMaxHelpMasterListBytes = std::int64_t(1) << 20;
inline constexpr long long kMaxHelpListEntries = 10000;
inline constexpr std::size_t kMaxHelpFileNameLength = 100;
inline constexpr std::int64_t kMaxHelpFileBytes = std::int64_t(256) << 20;

// The extensions (lower case, without the dot) of the guide's files: its HTML
// pages, style sheets and pictures.
const std::vector<std::string>& DefaultHelpFileExtensions();

struct CHelpListEntry {
    std::string name;
    int version = 0;
    std::int64_t size = 0;
};

struct CHelpListRefusal {
    std::string name;    // as the list gives it
    std::string reason;
};

struct CHelpMasterList {
    int first = 0;                          // the first number (not used)
    std::vector<CHelpListEntry> entries;    // the accepted entries, in list order
    std::vector<CHelpListRefusal> refused;  // the entries not taken
    int maxVersion = 0;                     // the largest version of the accepted entries
};

// "" when the name may become a local file name; else why not.
std::string HelpFileNameProblem(const std::string& name, const std::vector<std::string>& extensions);

// Reads the text of a master list. False, with the field that is wrong in
// error, when the list is malformed (a count beyond what the text holds, a
// number that is no number); entries with unsafe names, sizes out of range or
// names listed twice are refused one by one and the rest is taken.
bool ParseHelpMasterList(const std::string& text, const std::vector<std::string>& extensions, CHelpMasterList& list,
                         std::string& error);

// False (with the reason) unless the address is an http:// or https:// address
// of a server, without blanks, query or fragment.
bool IsValidHelpServerAddress(const std::string& server, std::string& error);
// <server without trailing '/'>//GYOnlineHelp//<name>
std::string HelpFileUrl(const std::string& server, const std::string& name);

// The manifest of the files the update installed: each safe name with the
// identity the file had when the update left it (a line of an earlier
// version, a name alone, has none, and its file is never deleted). A missing
// or unreadable manifest is empty.
using HelpManifest = std::map<std::string, FileStamp>;
HelpManifest ReadHelpManifest(const std::string& helpFolder, const std::vector<std::string>& extensions);
bool WriteHelpManifest(const std::string& helpFolder, const HelpManifest& files, std::string& error);

// One transfer: url into localPath through a temporary file that replaces
// localPath only when the whole file came. expectedBytes >= 0: the file must
// have exactly that size; maxBytes: never accept more.
enum class HelpDownloadStatus { Ok, Cancelled, Failed };
struct CHelpDownload {
    HelpDownloadStatus status = HelpDownloadStatus::Failed;
    std::string error;  // what failed
};
using HelpDownloader = std::function<CHelpDownload(const std::string& url, const std::string& localPath,
                                                   std::int64_t expectedBytes, std::int64_t maxBytes)>;

struct CHelpUpdateRequest {
    std::string server;      // e.g. "https://www.sulcanet.com"
    std::string helpFolder;  // the guide's folder (created when missing)
    std::vector<std::string> extensions = DefaultHelpFileExtensions();
    int programVersion = -1;           // GetProgramVersion's number and string
    std::string programVersionString;
    std::function<void()> openUsersGuide;  // shows the guide after an update
};

struct CHelpUpdateResult {
    enum Outcome { BadRequest, ListNotFetched, ListMalformed, Interrupted, Updated, UpToDate };
    Outcome outcome = BadRequest;
    std::vector<std::string> downloaded;
    std::vector<std::string> unchanged;
    std::vector<std::string> deleted;
    // Installed earlier and no longer listed, but changed or replaced since
    // (or of a manifest without identities): left in place.
    std::vector<std::string> kept;
    std::vector<CHelpListRefusal> refused;
    int maxVersion = 0;
};

// The update after the user agreed: fetches the list, downloads, deletes and
// reports through GyMessageBox (an unreachable server, a malformed list,
// refused names, a failed download each with what failed).
CHelpUpdateResult RunHelpUpdate(const CHelpUpdateRequest& request, const HelpDownloader& download);

// The closing message after a complete update.
std::string HelpUpdateFinishedMessage(bool downloadedAny, int maxListedVersion, int programVersion,
                                      const std::string& programVersionString);

// The question the command asks before it starts.
std::string HelpUpdateQuestion();
