#pragma once
// The .fmr project header: a text file of "Key:" and value lines, values from
// column 27. Version 2 is written; versions 1 and 2 are read.
//
// One key table (FmrHeader.cpp) reads and writes the header: lines are taken
// by key in any order, every number is range-checked, an unknown, repeated or
// missing key refuses the file with a message that names it. The keys a
// header may lack: SegmentOffset (the segment offset is then kept),
// ProtocolVersion, NrOfConditions and ProtocolFile, FileType and Delimiter
// (version 1: times 3000 and 100 ms), and in version 1 the keys that only
// version 2 has. Version 1 has two integer lines after NrOfSlices whose keys
// are taken whatever they are called. Names (Prefix, LoadAMRFile,
// ProtocolFile) are the rest of their line with trailing blanks kept; one
// that begins with a blank is written behind "./" and read back without it.

#include <string>
#include <vector>

struct FmrHeader {
    int nFileVersion = -1;  // 1 or 2 after reading
    int nVolumes = 0;
    int nSlices = 0;
    int nSkippedVolumes = 0;
    int nLegacyValue1 = 0;  // only in version 1
    int nLegacyValue2 = 0;
    std::string strPrefix;  // "" for "<none>"
    float fTR = 3000.0f;
    float fInterSliceTime = 100.0f;
    int bTimeResolutionVerified = 0;
    int nDimX = 0;  // ResolutionX (columns)
    int nDimY = 0;  // ResolutionY (rows)
    std::string strLoadAMRFile;  // "" for "<none>"
    int bShowAMRFile = 0;
    int nImageIndex = 0;
    int nLayoutColumns = 1;
    int nLayoutRows = 1;
    int nZoomLevel = 1;
    int nSegmentSize = 10;
    bool bHasSegmentOffset = false;  // reading: a SegmentOffset line was present
    int nSegmentOffset = 0;
    int nProtocolVersion = 2;
    std::string strProtocolFile = "<none>";
    bool bHasNrOfConditions = false;  // reading: a NrOfConditions line took the protocol's place
    float fInplaneResolutionX = 3.0f;
    float fInplaneResolutionY = 3.0f;
    float fSliceThickness = 5.0f;
    float fSliceGap = 0.0f;
    int bVoxelResolutionVerified = 0;
};

// Largest header file read (a header is a few hundred bytes).
constexpr long long kFmrMaxFileSize = 1 << 20;

// The ranges of the header's numbers (the reader refuses, the writer never
// writes, a value outside them).
constexpr int kFmrMaxVolumes = 1000000;
constexpr int kFmrMaxSlices = 256;        // the slice tables of a document
constexpr int kFmrMaxResolution = 65535;  // the sizes in an STC file are 16-bit
constexpr int kFmrMaxLayoutColumns = 256;
constexpr int kFmrMaxLayoutRows = 256;
constexpr int kFmrMaxZoomLevel = 64;
constexpr double kFmrMaxTime = 1000000.0;  // TR and InterSliceTime in ms
constexpr double kFmrMaxVoxelSize = 1000.0;  // mm

enum class FmrReadStatus {
    Ok,
    CannotOpen,          // "Can not open .fmr file !"
    UnsupportedVersion,  // "ERROR: Only file version \"2\" supported!"
    UnexpectedTokens,    // "ERROR: Can not read file - unexpected tokens!"
    Malformed,           // truncated, a missing or unknown key, a value that is not a number or out of range
    InterruptedChange,   // a change of the run's files was interrupted and could not be undone (how to undo it by hand)
};

struct FmrReadResult {
    FmrReadStatus status = FmrReadStatus::Ok;
    std::string message;  // the text to show when status is not Ok
};

// Parses header text. `header` is filled only on success (values not present in
// a version-1 file keep what `header` held before).
FmrReadResult ParseFmrHeader(const std::string& text, FmrHeader& header, const std::string& pathForMessages);
// Reads and parses the file. Opening a run first settles what an ended
// process left in the header's folder (RecoverInterruptedChanges; never in
// another folder a header names): a change of the slice files that was
// interrupted is undone, so the run is read as it was before that change
// (the status line says so). While another process changes the run's files
// the open waits for it (a few seconds), then is refused naming that
// process; an interrupted change of them that may not be settled here (a
// copied folder, a damaged record, a read-only folder) refuses the open with
// its reason and what the user can do.
FmrReadResult ReadFmrHeaderFile(const std::string& path, FmrHeader& header);

// The version-2 text of a header. fileVersion is the value of the first line
// (2 for a project's own header; the secondary writer passes its own). False,
// with an "ERROR:" message naming the key, when a value is out of its range:
// such a header is not to be written.
bool FormatFmrHeader(const FmrHeader& header, int fileVersion, std::string& text, std::string& error);
// The same for headers known to be sound (fixtures): "" when a value is out of range.
std::string FormatFmrHeader(const FmrHeader& header, int fileVersion = 2);

// The headers (*.fmr) in `folder` whose slice files are folder + prefix + n +
// ".stc", other than the files named in `own` (the project's own header):
// the other projects that share those slice files. Headers that cannot be
// read are not named.
std::vector<std::string> HeadersNamingSlices(const std::string& folder, const std::string& prefix,
                                             const std::vector<std::string>& own);
