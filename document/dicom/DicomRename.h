#pragma once
// Renaming every DICOM file of a folder after its content:
// "<patient>-<series>-<acquisition>-<image>.dcm", each number with at least
// four digits, so that the files of a series sort in acquisition and image
// order.
//
// The four elements are found by a small walk of each file's header (the
// element walker of DicomWalker.h). The patient's name is reduced to a safe
// set of characters before it goes into a file name; a file is never renamed
// over another one; every file that could not be renamed is reported.

#include <string>
#include <string_view>
#include <vector>

// The values of the "Rename DICOM Files" dialog (368).
struct RenameDicomFilesValues {
    std::string m_strFolder;  // edit 2570 "Folder with DICOM images:"

    // False with an "ERROR:" message when the folder is not given or is not a folder.
    bool Validate(std::string& message) const;
    // The folder chosen with "Browse..." (2446), without a trailing "/".
    void SetBrowsedFolder(const std::string& folder);
};

// The four elements of a file: Patient's Name (0010,0010), Series Number
// (0020,0011), Acquisition Number (0020,0012) and Image Number (0020,0013).
// The numbers are -1 and the name empty when not found.
struct DicomIds {
    std::string strPatientName;  // as in the file, without its padding
    int nSeries = -1;
    int nAcquisition = -1;
    int nImage = -1;

    bool Complete() const { return nSeries >= 0 && nAcquisition >= 0 && nImage >= 0 && !strPatientName.empty(); }
};

enum class DicomIdsResult {
    Found,         // all four elements
    Incomplete,    // a DICOM file lacking one of them before its Pixel Data
    NotDicom,      // no Pixel Data tag: "This is not a Dicom file!"
    Unreadable,    // a header that cannot be walked (cut off, bad lengths, compressed data set)
    NotOpened,     // the file cannot be opened
};

// reason (when given) receives why a file is NotDicom or Unreadable: what the
// file lacks or where its header cannot be walked.
DicomIdsResult ReadDicomIds(const std::string& path, DicomIds& ids, std::string* reason = nullptr);
DicomIdsResult ReadDicomIdsBytes(const unsigned char* data, std::size_t size, DicomIds& ids,
                                 std::string* reason = nullptr);

// The patient's name as a part of a file name: letters, digits and "^", "_",
// "-", "+"; every other character (separators, dots, spaces, control and
// non-ASCII characters) becomes "_", a leading "-" too; at most 64 characters.
std::string SafeDicomNameField(std::string_view name);

// "<safe name>-<series>-<acquisition>-<image>.dcm", numbers zero-padded to four digits.
std::string DicomRenamedFileName(const DicomIds& ids);

struct DicomRenameEntry {
    enum class Outcome {
        Renamed,
        AlreadyNamed,  // the file has its new name already
        Incomplete,    // keeps its name: an element is missing
        NotDicom,
        Unreadable,
        NotOpened,
        TargetExists,  // another file has the new name: not overwritten
        RenameFailed,
    };
    std::string strOldName;  // names within the folder
    std::string strNewName;  // empty when no name could be made
    Outcome outcome = Outcome::Incomplete;
    std::string strDetail;   // why a rename failed, or why the file was not read
};

struct DicomRenameReport {
    bool bListed = false;  // false when the folder could not be listed or holds no files
    std::string strFolder;
    std::vector<DicomRenameEntry> entries;  // one per file, in name order

    int Count(DicomRenameEntry::Outcome outcome) const;
    // Every file that kept its name, with the reason (not a DICOM file,
    // elements missing, the new name taken, ...); "" when every file was
    // renamed or had its new name already.
    std::string ProblemText() const;
};

// Renames the folder's files (not its subfolders), in the order of their names.
DicomRenameReport RenameDicomFolder(const std::string& folder);

// The menu command's routine: renames the files and shows the messages
// ("ERROR: Could not find files in current directory!" for a folder without
// files; one message listing every file that kept its name).
DicomRenameReport RenameDicomFiles(const std::string& folder);
