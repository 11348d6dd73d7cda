#pragma once
// Files named inside other files: the protocol and the slice stack of a
// project, the protocol of a VTC, the VTCs and design matrices of a GLM or a
// study list, the runs of an averaging definition, the VTCs of a VOI file.
// One rule for all of them, which never takes a file it can not tell is the
// one meant:
//
//   - A name is resolved from the file that holds it (the referring file)
//     alone: a relative name against the referring file's folder (a ".."
//     as the file system means it, from the folder the referring file
//     really lies in, whichever path it was opened by), an absolute name as
//     it stands. Never the process's current folder, never the folder of
//     another document.
//   - Where that file is missing, only places that keep every folder level
//     telling the target apart are tried. A relative name already is the
//     place beside the referring file: nothing else is tried for it. For an
//     absolute name, the same relative place beside the referring file (the
//     stored path's trailing folders and file name, the longest first) is
//     tried only where the folder the tail hangs from bears the name of the
//     referring file's own folder: the referring file was moved with its
//     folder, keeping that folder's name. So a name that pointed into
//     another subject's folder never finds the referring subject's file of
//     the same name, and a bare name is taken beside the referring file
//     only when the stored name's folder was the referring file's own.
//   - Where an absolute name points out of the referring file's folder into
//     a folder that holds the referring file's double (a file of its name,
//     size and content: a copied study, or two subjects whose files were
//     written alike, which the content cannot tell apart), the same relative
//     place beside the referring file is taken only where it holds what the
//     named file holds; else the named file is read, and the note names both.
//   - Every file read from outside the referring file's folder tree is named
//     in a note, every time.
//   - Only regular files are references: a folder, a named pipe, a device,
//     or a file larger than its kind allows, is refused with the reason, and
//     nothing else is taken for it. Nothing is opened that could make the
//     program wait.
//   - Where nothing matches exactly, a file whose name differs only in the
//     case of ASCII letters is taken (with a note); where several do, none
//     is, and the refusal names them.
//   - Where still nothing is found, a file of a full name's trailing folders
//     and file name (in any case) below the referring file's folder, the
//     folder above it or a further folder, whatever its old folders were
//     called, is the candidate: offered to someone who can answer, named in
//     the refusal otherwise, never taken unasked. Of several, none.
//   - Names are written relative to the referring file when the file lies in
//     the referring file's folder or below it, else absolute.
//   - A name that finds nothing gives a message naming the referring file,
//     the stored name as stored and the folders looked in.
//
// A name a user or a script gives now (a call, a dialog) is no stored name:
// it is read as given (ResolveGivenFile), never resolved as if stored.
//
// Names may have been written on another system: in a name that begins
// with a drive letter ("C:", which is dropped) or holds no '/', '\\' is read
// as '/' (a name with '/' keeps its '\\', a letter of a folder's name here).
//
// Qt-free.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gy {

// The stored name in this system's form. A name that begins with a drive
// letter ("C:", dropped) or holds no '/' was written on Windows: its '\\'
// reads as '/'. A name that holds '/' is one of this system and is kept as
// it stands ('\\' a letter of a name).
std::string NormalizeStoredPath(const std::string& stored);

// folder + name with one '/' between them ("" folder: the name alone).
std::string JoinFolderAndName(const std::string& folder, const std::string& name);

// The path made absolute against the process's current folder and without
// "." and ".." parts ("" stays ""). For names a user or a script gives, at
// the moment they are given.
std::string AbsolutePath(const std::string& path);

// The file a stored name means, made absolute against the referring file's
// folder (no test whether it exists). A name with ".." is resolved from the
// folder the referring file really lies in (links followed), as the file
// system resolves it. "" and "<none>" come back unchanged.
std::string ReferenceTarget(const std::string& referringFile, const std::string& stored);

// The name to store in the referring file for target (an absolute path):
// relative to the referring file's folder when target lies in it or below
// it (behind "./" where it would read as a Windows name), else the absolute
// target. "", "<none>" and a relative name (a stored
// name already) come back unchanged.
std::string StoredReference(const std::string& referringFile, const std::string& target);

// A stored name moved from one referring file to another (a save under a new
// name): the same target, stored as the new referring file stores it.
std::string RebaseReference(const std::string& fromReferringFile, const std::string& toReferringFile,
                            const std::string& stored);

// What a reference may be: files of its kind larger than maxBytes (0: any
// size) are refused, "a protocol file" (what) saying which kind in the reason.
struct ReferenceLimit {
    std::uint64_t maxBytes = 0;
    std::string what = "a file of this kind";
};

struct ResolvedReference {
    bool found = false;
    std::string path;                // the file to open (absolute)
    std::vector<std::string> tried;  // every place looked at, in order
    // When another file than the one the name means was taken, or a file
    // outside the referring file's folder tree: which one and why, for the
    // status line.
    std::string note;
    // Why nothing was taken although something stands there: the named file
    // is no regular file or too large, or several files differ from the
    // name only in case. "" when nothing was there.
    std::string refusal;
    int extraFolder = -1;      // the index in extraFolders it was found in; -1 elsewhere
    bool caseDiffers = false;  // found only by a name that differs in case
    // Where nothing was found: the one file that may be meant (see
    // ResolveReference), never taken unasked (ReferenceOffers); "" when
    // there is none.
    std::string candidate;
    // The call that links such a file, for the refusal (set by ReferenceOffers).
    std::string linkHow;
};

// Resolves a stored name by the rule above. extraFolders are further folders
// (a Part's own fallbacks, such as the folder of the linked VTC) looked in
// after the referring file's own places, by the same rule (a relative name
// as it stands below them). exists tests a path for a file (when empty: a
// regular file that opens for reading, within limit).
ResolvedReference ResolveReference(const std::string& referringFile, const std::string& stored,
                                   const std::vector<std::string>& extraFolders = {},
                                   const std::function<bool(const std::string&)>& exists = {},
                                   const ReferenceLimit& limit = {});

// The files offered for the stored names of one load (a project and its
// protocol, a definition and its runs). Where a name finds nothing but a
// candidate, someone at the screen is asked whether to take it, once: the
// answer holds for the other names of the load. With nobody to answer
// (message boxes reach nobody, or dialogs are refused) nothing is asked or
// taken, and the refusal (ReferencePlacesText) names the candidate and the
// call that links it.
class ReferenceOffers {
public:
    // linkHow: the call that links such a file ("LinkStimulationProtocol(...)").
    explicit ReferenceOffers(std::string linkHow);
    // Takes r's candidate where the answer is Yes: r is then found, with a
    // note saying so. A candidate that another name of this load found
    // already (foundInLoad) is not offered. Answers whether it was taken.
    bool Offer(ResolvedReference& r, const std::string& referringFile, const std::string& stored,
               const std::vector<std::string>& foundInLoad = {});

private:
    std::string m_linkHow;
    int m_answer = 0;  // IDYES or IDNO once asked
};

// A name a user or a script gives now: the file it names, made absolute
// against the current folder (also in this system's form where it was
// written on Windows), or nothing with the refusal (no regular file, too
// large). Nothing else is looked for.
ResolvedReference ResolveGivenFile(const std::string& given, const ReferenceLimit& limit = {});

// The lines that follow a refusal's first line: the referring file, the
// stored name as stored, why a file there was refused, and the folders
// looked in.
std::string ReferencePlacesText(const std::string& referringFile, const std::string& stored,
                                const ResolvedReference& resolved);

// Two different names of one referring file that were resolved to one file
// (each of stored[i] resolved to resolved[i]): "" when there are none (a
// file named twice is named twice), else the refusal naming both names and
// the file.
std::string SharedResolutionRefusal(const std::string& referringFile, const std::vector<std::string>& stored,
                                    const std::vector<std::string>& resolved);

// Shows a note of ResolveReference in the status line and, where no message
// reaches anyone (an unattended run), on standard error. Nothing for "".
void ReportReferenceNote(const std::string& note);
// The notes of several references at once: one status line holding them all
// (each on standard error in an unattended run).
void ReportReferenceNotes(const std::vector<std::string>& notes);

// While one lives (a script's or a bus client's call), opening a document
// leaves the process's current folder as it is, so that the names a script
// gives keep meaning the folder the script started in.
class CurrentFolderHold {
public:
    CurrentFolderHold();
    ~CurrentFolderHold();
    CurrentFolderHold(const CurrentFolderHold&) = delete;
    CurrentFolderHold& operator=(const CurrentFolderHold&) = delete;
};

// Makes the folder of an opened document the current folder (the file
// prompts start there), unless a CurrentFolderHold lives. A failure leaves
// the current folder as it is.
void ChangeToDocumentFolder(const std::string& folder);

}  // namespace gy
