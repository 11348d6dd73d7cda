#pragma once
// The multi-study GLM definition: the list of studies (a functional data file
// and its single-run design matrix each), how predictors are separated and
// whether each run is z-transformed; its .mdm file; the subjects named by the
// study files; the design matrix of all studies; the predictor names of the
// fitted model and the count of baseline time points. Qt-free.

#include "document/GlmState.h"
#include "platform/StoredNames.h"
#include "statistics/glm/GlmDesign.h"
#include "view2d/timecourses/RtcFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gy {

// Everything a multi-study fit is run with: the definition and the options.
struct MultiStudyGlmRequest {
    MultiStudyDefinition def;
    std::string glmFile;  // written at the end; the AR(1) maps go beside it
    bool serialCorrection = false;
    bool createAR1Map = false;
    bool createAR1MapAfterCorrection = false;
    float maxBaselinePredictorValue = 0.1f;
    int intensityThreshold = 100;
    bool useCortexMask = false;
    std::string cortexMaskFile;
};

// Longest path a definition file stores, in bytes: the one limit of stored
// names (platform/StoredNames.h).
inline constexpr std::size_t kMdmMaxPathLength = kMaxStoredNameBytes;
// Most studies a definition file may announce.
inline constexpr int kMdmMaxStudies = 10000;

extern const char* const kMdmOpenError;  // "Can not open .mdm file !"

void ClearMultiStudyDefinition(MultiStudyDefinition& def);

// The text of a definition file (nothing is written for no study). Each
// path stands in double quotes, a double quote inside it written twice.
std::string FormatMdmText(const MultiStudyDefinition& def);
// "" when the definition can be written so that it reads back as it is; else
// the refusal: more than kMdmMaxStudies studies, a path longer than
// kMdmMaxPathLength bytes or holding a line break.
std::string MdmWriteRefusal(const MultiStudyDefinition& def);
// Parses a definition file; out changes only on success. A count beyond
// kMdmMaxStudies, a negative count, a path over kMdmMaxPathLength characters,
// a separation or z-transformation out of range and a missing header line
// are refused with a message; missing study lines give empty paths.
bool ParseMdmText(const std::string& text, const std::string& path, MultiStudyDefinition& out, std::string& message);
bool ReadMdmFile(const std::string& path, MultiStudyDefinition& out, std::string& message);
// False with a message (the refusal of MdmWriteRefusal, or the file could
// not be written); a definition without studies is not written (true).
// Files in the definition file's folder or below it are written relative to
// it, so that a study folder moved or copied as a whole keeps its own files.
bool WriteMdmFile(const std::string& path, const MultiStudyDefinition& def, std::string& message);

// Finds every study and design file by the rule of ResolveReference
// (app/core/ReferencedFile.h) from the definition file mdmFile: a relative
// name against its folder, an absolute one as it stands, else the same
// relative place beside it; never the current folder. The found paths
// (absolute) replace the stored ones; a file used instead of the one a name
// says, or read from outside the definition's folder, is reported with
// ReportReferenceNotes. False with the message of the first file not found
// (naming the definition file, the stored name and the folders looked in),
// or when two different names would read one file; the definition is then
// cleared.
bool ResolveMDMReferencedFiles(MultiStudyDefinition& def, const std::string& mdmFile, std::string& message,
                               const std::function<bool(const std::string&)>& exists = {});

// Subject of each study: the text before the first '_' of its file name, in
// order of first appearance. False (and the name of the study in message)
// when a file name holds no '_'.
bool ParseSubjectNames(const std::vector<std::string>& studyFiles, std::vector<std::string>& subjects,
                       std::vector<int>& studySubjects, std::string& message);

// The columns of a multi-study design, counted in 64 bits (predictors times
// studies may pass an int).
long long MultiStudyColumns(int separation, int predictors, int studies, int subjects);

struct MultiStudyDesign {
    GlmDesignMatrix x;  // T rows, n columns; the last `studies` the study constants
    std::vector<int> studyTimePoints;
    std::vector<std::string> baseNames;  // the first design's names (version 2)
    int basePredictors = 0;              // P when names were read, else 0
    std::vector<std::string> subjects;
    std::vector<int> studySubjects;
    bool namesMismatch = false;
};

extern const char* const kMdmNamesMismatchWarning;

// The most memory a multi-study design may take where it is held whole (the
// region GLM's fit, the design matrix window): its rows x columns values
// (float) and the columns x columns cross-product matrix (double). The fit
// of the maps holds the design study by study and is refused only by its
// own estimate (EstimateMultiStudyFitMemory).
inline constexpr std::uint64_t kMultiStudyMaxDesignBytes = std::uint64_t{1} << 30;
std::uint64_t MultiStudyDesignBytes(std::uint64_t rows, std::uint64_t columns);
// "" when the design may be held whole, else the refusal with its rows,
// columns and size.
std::string MultiStudyWholeDesignRefusal(const GlmDesignMatrix& x);

// A size in memory as a user reads it ("12.5 MB", "1.4 GB").
std::string MultiStudyMemoryText(std::uint64_t bytes);

// The single-run designs of a definition's studies, each distinct file read
// and held once however many studies name it.
struct MultiStudyDesignFiles {
    std::vector<RtcFile> files;  // in the order the studies first name them
    std::vector<int> studyFile;  // per study: its design in files
    int Studies() const { return static_cast<int>(studyFile.size()); }
    const RtcFile& ForStudy(int s) const
    {
        return files[static_cast<std::size_t>(studyFile[static_cast<std::size_t>(s)])];
    }
};

// Builds the design of all studies from their designs (read already) and
// their volume counts, study by study. False with the message of the first
// check that fails; memory that cannot be had gives a message too.
bool BuildMultiStudyDesignMatrix(int separation, const std::vector<std::string>& studyFiles,
                                 const std::vector<int>& studyTimePoints, const MultiStudyDesignFiles& designs,
                                 MultiStudyDesign& out, std::string& message);
// The same with one design per study.
bool BuildMultiStudyDesignMatrix(int separation, const std::vector<std::string>& studyFiles,
                                 const std::vector<int>& studyTimePoints, const std::vector<RtcFile>& designs,
                                 MultiStudyDesign& out, std::string& message);

// Reads the design files of a definition for the volume counts given, each
// distinct file once. False with the message for a file that does not open
// or is of another kind, a differing predictor count, a time-point count
// other than the study's, or memory that cannot be had.
bool ReadMultiStudyDesignFiles(const MultiStudyDefinition& def, const std::vector<int>& studyTimePoints,
                               MultiStudyDesignFiles& designs, std::string& message);

// The predictor names of a fitted multi-study model: `columns` names (before
// dropped columns are taken out), the last `studies` the confounds.
std::vector<std::string> MultiStudyPredictorNames(const MultiStudyDesign& design, int separation, int columns,
                                                  int studies);

// Baseline time points of a design: those where no non-confound predictor
// exceeds maxValue in absolute value.
struct MultiStudyBaseline {
    std::vector<std::uint8_t> flags;  // one per time point
    int total = 0;                    // B
    int minimumPerStudy = 0;          // m
};
MultiStudyBaseline CountMultiStudyBaseline(const GlmDesignMatrix& x, const std::vector<int>& studyTimePoints,
                                           int studies, float maxValue);

// The options dialog's report of a baseline count; refused: the choice
// returns to the full time course.
std::string BaselineInfoText(const MultiStudyBaseline& baseline, int timePoints, bool& refused);

}  // namespace gy
