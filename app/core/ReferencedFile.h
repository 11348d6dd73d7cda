#pragma once
// Files named inside other files: the protocol and the slice stack of a
// project, the protocol of a VTC, the VTCs and design matrices of a GLM or a
// study list, the runs of an averaging definition. One rule for all of them:
//
//   - A name is resolved from the file that holds it (the referring file)
//     alone: a relative name against the referring file's folder, an
//     absolute name as it stands; where that file is missing, the same
//     relative place beside the referring file (the stored path's trailing
//     folders and file name, the longest that exists first). Never the
//     process's current folder, never the folder of another document.
//   - A study moved or copied as a whole keeps to itself: where an absolute
//     name points out of the referring file's folder into the study the
//     referring file was copied from (a file of the referring file's name
//     stands there) and the same relative place beside the referring file
//     holds another file, that one is taken and a note says which was used.
//   - Names are written relative to the referring file when the file lies in
//     the referring file's folder or below it, else absolute.
//   - A name that finds nothing gives a message naming the referring file,
//     the stored name and every place tried.
//
// Names may have been written on another system: in a name that begins
// with a drive letter ("C:", which is dropped) or holds no '/', '\\' is read
// as '/' (a name with '/' keeps its '\\', a letter of a folder's name here);
// where nothing matches exactly a file whose name differs only in the case of
// ASCII letters is taken.
//
// Qt-free.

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
// folder (no test whether it exists). "" and "<none>" come back unchanged.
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

struct ResolvedReference {
    bool found = false;
    std::string path;                // the file to open (absolute)
    std::vector<std::string> tried;  // every place looked at, in order
    // When another file than the one the name means was taken: which one
    // and why, for the status line.
    std::string note;
    int extraFolder = -1;      // the index in extraFolders it was found in; -1 elsewhere
    bool caseDiffers = false;  // found only by a name that differs in case
};

// Resolves a stored name by the rule above. extraFolders are further folders
// (a Part's own fallbacks, such as the folder of the linked VTC) where the
// stored file name is looked for after the referring file's own places.
// exists tests a path for a file (a file that opens for reading when empty).
ResolvedReference ResolveReference(const std::string& referringFile, const std::string& stored,
                                   const std::vector<std::string>& extraFolders = {},
                                   const std::function<bool(const std::string&)>& exists = {});

// The lines that follow a refusal's first line: the referring file, the
// stored name and the places tried.
std::string ReferencePlacesText(const std::string& referringFile, const std::string& stored,
                                const std::vector<std::string>& tried);

// Shows a note of ResolveReference in the status line and, where no message
// reaches anyone (an unattended run), on standard error. Nothing for "".
void ReportReferenceNote(const std::string& note);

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
