/*
 * Gives the files of a folder new names built from four values in their DICOM headers.
 * RenameDicomFiles runs RenameDicomFolder and shows the outcome; for each file that one calls
 * ReadDicomIds, which opens the file and hands its bytes to ReadDicomIdsBytes, then
 * DicomRenamedFileName and RenameNoReplace. A new name is made only when the ids come back as
 * Found, so the formatting code relies on a non-empty patient name and numbers of 0 or more. The
 * result for each file is kept in a DicomRenameEntry, from which ProblemText builds the closing
 * message.
 */
#include "document/dicom/DicomRename.h"

#include "document/dicom/DicomWalker.h"
#include "platform/MessageBox.h"
#include "platform/StepLimits.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// ---- Dialog values ---------------------------------------------------------------

bool RenameDicomFilesValues::Validate(std::string& message) const
{
    // The message doubles as the result, so it must be emptied first: text left from an earlier
    // call would make a good folder fail. With the error code passed, is_directory does not throw
    // but gives false, so a folder that cannot be examined is reported as missing.
    message.clear();
    std::error_code ec;
    if (m_strFolder.empty())
        message = "ERROR: Please specify the folder with the DICOM images.";
    else if (!fs::is_directory(m_strFolder, ec))
        message = "ERROR: The folder >  " + m_strFolder + "  < does not exist.";
    return message.empty();
}

void RenameDicomFilesValues::SetBrowsedFolder(const std::string& folder)
{
    m_strFolder = folder;
    // The size test keeps the root folder "/" from becoming empty; "/data/scans//" becomes
    // "/data/scans".
    while (m_strFolder.size() > 1 && m_strFolder.back() == '/')
        m_strFolder.pop_back();
}

// ---- The four elements -----------------------------------------------------------

namespace {

// The value buffer of the elements holds at most this many characters.
constexpr std::size_t kMaxIdChars = 123;

} // namespace

DicomIdsResult ReadDicomIdsBytes(const unsigned char* data, std::size_t size, DicomIds& ids, std::string* reason)
{
    ids = DicomIds{};
    // Found and Incomplete are returned without passing through here, so they leave the caller's
    // reason as it was.
    const auto because = [reason](DicomIdsResult result, std::string text) {
        if (reason)
            *reason = std::move(text);
        return result;
    };
    DicomLayout layout;
    const DicomProbe probe = ProbeDicomLayout(data, size, layout);
    // The compression name is looked up even though the probe may have failed: a compressed data
    // set can end in NoPixelData too, and is then told apart from a file that is not DICOM.
    const char* syntax = DicomCompressedSyntaxName(layout.strTransferSyntax);
    if (probe == DicomProbe::NoPixelData)
        return syntax ? because(DicomIdsResult::Unreadable, std::string("its data set is compressed (") + syntax + ").")
               : size == 0 ? because(DicomIdsResult::NotDicom, " (the file is empty)")
                           : because(DicomIdsResult::NotDicom, " (it has no Pixel Data element (7FE0,0010))");
    if (probe == DicomProbe::NoMetaGroup)
        return because(DicomIdsResult::Unreadable, "no element of group 0002 follows its \"DICM\".");

    DicomElementWalker walker(data, size, layout);
    DicomElement e;
    for (;;) {
        if (!walker.Next(e))
            return because(DicomIdsResult::Unreadable,
                           "it is cut off: its header ends at byte " + std::to_string(walker.Pos()) + ".");
        // Group in the upper and element in the lower 16 bits, so (0020,0011) becomes 0x00200011.
        const std::uint32_t tag = (std::uint32_t(e.group) << 16) | e.element;
        // Reaching the top-level Pixel Data ends the search; the depth test keeps an element of
        // the same tag inside a sequence from ending it early or from being taken for one of the
        // four.
        if (e.depth == 0 && tag == 0x7FE00010)
            return ids.Complete() ? DicomIdsResult::Found : DicomIdsResult::Incomplete;
        const bool wanted = e.depth == 0 && (tag == 0x00100010 || tag == 0x00200011 || tag == 0x00200012 ||
                                             tag == 0x00200013);
        // Once all four are held, the first other element ends the walk, so the rest of the header
        // is neither read nor checked.
        if (!wanted && ids.Complete())
            return DicomIdsResult::Found;
        // An undefined length gives nothing to compare or skip, so the walk goes straight on to
        // the next element.
        if (e.Undefined())
            continue;
        // Must come before ValueText and Skip, which both rely on the value lying within the file.
        if (e.length > walker.BytesLeft(e))
            return because(DicomIdsResult::Unreadable,
                           "it is cut off: element " + e.TagText() + " at byte " + std::to_string(e.offset) +
                               " has a value of " + std::to_string(e.length) + " bytes, but only " +
                               std::to_string(walker.BytesLeft(e)) + " are left.");
        if (!wanted && e.length > kDicomMaxSkippedLength)
            return because(DicomIdsResult::Unreadable,
                           "element " + e.TagText() + " at byte " + std::to_string(e.offset) + " has a value of " +
                               std::to_string(e.length) + " bytes, too long for a header element.");
        if (wanted) {
            const std::string_view text = walker.ValueText(e, kMaxIdChars);
            switch (tag) {
            case 0x00100010: ids.strPatientName = std::string(DicomTrimText(text)); break;
            case 0x00200011: ids.nSeries = DicomTextInteger(text); break;
            case 0x00200012: ids.nAcquisition = DicomTextInteger(text); break;
            default: ids.nImage = DicomTextInteger(text); break;
            }
        }
        walker.Skip(e);
    }
}

DicomIdsResult ReadDicomIds(const std::string& path, DicomIds& ids, std::string* reason)
{
    ids = DicomIds{};
    DicomFileBytes file;
    if (!file.Open(path)) {
        if (reason)
            *reason = file.OpenFailure().reason;
        return DicomIdsResult::NotOpened;
    }
    return ReadDicomIdsBytes(file.Data(), file.Size(), ids, reason);
}

std::string SafeDicomNameField(std::string_view name)
{
    name = DicomTrimText(name);
    std::string safe;
    for (char c : name) {
        if (safe.size() == 64)
            break;
        // A "-" is kept only after the first character, so the file name cannot begin like a
        // command-line option. The test is made byte by byte: "-Doe^Jane Ann" gives
        // "_Doe^Jane_Ann", and a character stored as two non-ASCII bytes gives two "_".
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '^' ||
                          c == '_' || c == '+' || (c == '-' && !safe.empty());
        safe += keep ? c : '_';
    }
    return safe;
}

namespace {

std::string Padded(int number)
{
    // Pads but never cuts: 7 gives "0007", 12345 stays "12345".
    std::string text = std::to_string(number);
    if (text.size() < 4)
        text.insert(0, 4 - text.size(), '0');
    return text;
}

// Renames without ever replacing a file of the new name. 0, or an errno value
// (EEXIST when the new name is taken).
int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these three errors, which say that the call or its flag is not supported, lead on to
    // the fallbacks; any other is the real result.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system without the flag: a hard link fails when the name is taken.
    if (link(from.c_str(), to.c_str()) == 0) {
        if (unlink(from.c_str()) == 0)
            return 0;
        // The error is saved before the new link is removed, since that unlink may overwrite
        // errno. Removing it leaves the file under its old name alone.
        const int error = errno;
        unlink(to.c_str());
        return error;
    }
    if (errno == EEXIST)
        return EEXIST;
    // Neither is possible (a file system without hard links): test, then rename.
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link whose target is gone still counts
    // as a taken name.
    if (fs::exists(fs::symlink_status(to, ec)))
        return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

const char* OutcomeText(const DicomRenameEntry& entry)
{
    using O = DicomRenameEntry::Outcome;
    // Texts that end in ": " are completed by the entry's strDetail; the one for NotDicom is
    // followed by a detail that brings its own leading space and brackets.
    switch (entry.outcome) {
    case O::NotDicom: return "This is not a Dicom file!";
    case O::NotOpened: return "the file could not be opened: ";
    case O::Unreadable: return "its DICOM header could not be read: ";
    case O::Incomplete: return "it lacks the Patient's Name, Series, Acquisition or Image Number.";
    case O::TargetExists: return "a file of its new name exists already; it was not overwritten.";
    case O::RenameFailed: return "the rename failed: ";
    default: return "";
    }
}

} // namespace

std::string DicomRenamedFileName(const DicomIds& ids)
{
    // For example, Doe^Jane with series 3, acquisition 1 and image 12 gives
    // "Doe^Jane-0003-0001-0012.dcm".
    return SafeDicomNameField(ids.strPatientName) + "-" + Padded(ids.nSeries) + "-" + Padded(ids.nAcquisition) + "-" +
           Padded(ids.nImage) + ".dcm";
}

// ---- The folder ------------------------------------------------------------------

int DicomRenameReport::Count(DicomRenameEntry::Outcome outcome) const
{
    return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                          [outcome](const DicomRenameEntry& e) { return e.outcome == outcome; }));
}

std::string DicomRenameReport::ProblemText() const
{
    using O = DicomRenameEntry::Outcome;
    // Points into entries, which stays unchanged while the text is built.
    std::vector<const DicomRenameEntry*> kept;
    for (const DicomRenameEntry& e : entries)
        if (e.outcome != O::Renamed && e.outcome != O::AlreadyNamed)
            kept.push_back(&e);
    if (kept.empty())
        return {};
    std::string text = "WARNING: " + std::to_string(kept.size()) + " of the " + std::to_string(entries.size()) +
                       " files in >  " + strFolder + "  < kept their names (" + std::to_string(Count(O::Renamed)) +
                       " renamed):";
    // Limits the length of the message box: with 45 kept files, 40 are listed and the last line
    // says "... and 5 more."
    constexpr std::size_t kListed = 40;
    for (std::size_t i = 0; i < kept.size() && i < kListed; ++i) {
        const DicomRenameEntry& e = *kept[i];
        text += "\n" + e.strOldName;
        if (!e.strNewName.empty())
            text += " -> " + e.strNewName;
        text += ": ";
        text += OutcomeText(e);
        text += e.strDetail;
    }
    if (kept.size() > kListed)
        text += "\n... and " + std::to_string(kept.size() - kListed) + " more.";
    return text;
}

DicomRenameReport RenameDicomFolder(const std::string& folder)
{
    using O = DicomRenameEntry::Outcome;
    DicomRenameReport report;
    report.strFolder = folder;
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec)
        return report;
    // All names are gathered before the first rename, because renaming during the iteration could
    // make a file turn up again under its new name.
    for (; it != end; it.increment(ec)) {
        if (ec)
            break;
        // Kept apart from ec, so that an entry whose type cannot be found out is passed over
        // without the whole listing counting as failed.
        std::error_code typeError;
        if (it->is_directory(typeError))
            continue;
        if (!it->is_regular_file(typeError))
            continue;
        names.push_back(it->path().filename().string());
    }
    // A listing that broke off part-way renames nothing.
    if (ec || names.empty())
        return report;
    report.bListed = true;
    // The order decides who gets a contested name: of two files with the same four values, the
    // first in byte order is renamed and the second ends as TargetExists.
    std::sort(names.begin(), names.end());

    const fs::path dir(folder);
    for (const std::string& name : names) {
        DicomRenameEntry entry;
        entry.strOldName = name;
        DicomIds ids;
        const DicomIdsResult result = ReadDicomIds((dir / name).string(), ids, &entry.strDetail);
        if (result != DicomIdsResult::Found) {
            switch (result) {
            case DicomIdsResult::NotDicom: entry.outcome = O::NotDicom; break;
            case DicomIdsResult::Unreadable: entry.outcome = O::Unreadable; break;
            case DicomIdsResult::NotOpened: entry.outcome = O::NotOpened; break;
            default: entry.outcome = O::Incomplete; break;
            }
            report.entries.push_back(std::move(entry));
            continue;
        }
        entry.strNewName = DicomRenamedFileName(ids);
        // Tested before the rename, since RenameNoReplace would find the file's own name taken and
        // report EEXIST.
        if (entry.strNewName == name) {
            entry.outcome = O::AlreadyNamed;
        } else {
            const int error = RenameNoReplace((dir / name).string(), (dir / entry.strNewName).string());
            if (error == 0) {
                entry.outcome = O::Renamed;
            } else if (error == EEXIST) {
                entry.outcome = O::TargetExists;
            } else {
                entry.outcome = O::RenameFailed;
                entry.strDetail = SystemErrorText(error);
            }
        }
        report.entries.push_back(std::move(entry));
    }
    return report;
}

DicomRenameReport RenameDicomFiles(const std::string& folder)
{
    DicomRenameReport report = RenameDicomFolder(folder);
    if (!report.bListed) {
        GyMessageBox("ERROR: Could not find files in current directory!\nFolder: " + folder);
        return report;
    }
    // Empty when every file was renamed or already had its name; the command then shows no
    // message.
    const std::string problems = report.ProblemText();
    if (!problems.empty())
        GyMessageBox(problems, MB_ICONWARNING);
    return report;
}
