#pragma once
// The .fmr project header: a text file of "Key:" and value lines, values from
// column 27. Version 2 is written; versions 1 and 2 are read.

#include <string>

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
    int nLayoutColumns = 0;
    int nLayoutRows = 0;
    int nZoomLevel = 0;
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

enum class FmrReadStatus {
    Ok,
    CannotOpen,          // "Can not open .fmr file !"
    UnsupportedVersion,  // "ERROR: Only file version \"2\" supported!"
    UnexpectedTokens,    // "ERROR: Can not read file - unexpected tokens!"
    Malformed,           // truncated, a value that is not a number, or out of range
};

struct FmrReadResult {
    FmrReadStatus status = FmrReadStatus::Ok;
    std::string message;  // the text to show when status is not Ok
};

// Parses header text. `header` is filled only on success (values not present in
// a version-1 file keep what `header` held before).
FmrReadResult ParseFmrHeader(const std::string& text, FmrHeader& header, const std::string& pathForMessages);
// Reads and parses the file.
FmrReadResult ReadFmrHeaderFile(const std::string& path, FmrHeader& header);

// The version-2 text of a header. fileVersion is the value of the first line
// (2 for a project's own header; the secondary writer passes its own).
std::string FormatFmrHeader(const FmrHeader& header, int fileVersion = 2);
