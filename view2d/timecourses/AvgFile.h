#pragma once
// The event-related averaging definition (.avg), as the ROI time-course plot
// and the activation movie read it. Text, read as whitespace-separated tokens
// whose keys are skipped by position (version 1 has no FileVersion line):
//
//   1.0  "NrOfTimePoints:" n; key, NrOfTriggerPoints k; k trigger points
//   2.0  "FileVersion:" v; key, NrOfCurves; per curve: key and the rest of the
//        line as CurveName; key and time points; key and NrOfTriggerPoints k;
//        key and the rest of the line as base directory; k trigger entries;
//        key and colour R G B; key and thickness; key and error colour R G B;
//        key and error thickness; key and segment count m; m times start end,
//        key, R G B; then key and background R G B; key and text R G B; key
//        and FileBasedPSC; from and to; key and StdErrOrStdDev
//   3.0  "FileVersion:" v; key and ProtocolResolutionOfTime ("Volumes" or
//        another word); key and ResolutionOfDataPoints ("Volumes", "Seconds"
//        or milliseconds); key and NrOfTimePoints; key and PreInterval; key and
//        PostInterval; key and NrOfCurves; per curve: key and the rest of the
//        line as CurveName; key and NrOfTriggerPoints k; key and the rest of
//        the line as base directory; k trigger entries; key and EventDuration;
//        key and TimeCourseColor1 R G B; key and TimeCourseColor2 R G B; key
//        and TimeCourseThick; key and StdErrColor R G B; key and StdErrThick;
//        key and PreIntervalColor R G B; key and PostIntervalColor R G B; after
//        the curves as in 2.0
//
// A trigger entry is a number, optionally preceded by "UseFile:" and a file
// name that starts that file's list of trigger points. In version 3.0 the
// name is the rest of the "UseFile:" line after the one blank that follows
// the key (so it may hold blanks), in version 2.0 the next token.
//
// The counts a definition may hold are checked before they are used: at most
// 101 curves, 1 to 2000 trigger points per curve, at most 10 segments per
// curve, 1 to 10000 time points per curve, pre and post intervals and event
// durations of 0 to 10000 points, at most 2^26 samples (trigger
// points times time points over all curves). A file beyond these limits is
// refused with a message naming the file and the field. Qt-free.

#include "view2d/plots/PlotTypes.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace gy {

inline constexpr int kMaxAvgCurves = 101;
inline constexpr int kMaxAvgTriggerPoints = 2000;
inline constexpr int kMaxAvgSegments = 10;
inline constexpr int kMaxAvgTimePoints = 10000;
// The samples the averaging takes (trigger points times time points, summed
// over the curves); more would keep the averaging busy for minutes.
inline constexpr long long kMaxAvgSamples = 1ll << 26;

// How the curve of an averaging plot is drawn (the plot window's record).
struct AvgCurveStyle {
    PlotRGB color{255, 255, 255};
    int thickness = 3;
    PlotRGB errorColor{30, 200, 30};
    int errorThickness = 2;
    PlotRGB secondColor{255, 255, 255};  // version 3.0 TimeCourseColor2 (kept, not drawn)
    int segments = 0;
    std::array<int, kMaxAvgSegments> start{};
    std::array<int, kMaxAvgSegments> end{};
    std::array<PlotRGB, kMaxAvgSegments> segmentColor{};
};

struct AvgDefinition {
    float m_fAVGVersion = 0.0f;   // 1.0, 2.0 or 3.0 (another version reads nothing more)
    int m_nCurves = 0;            // NrOfCurves (1 for version 1.0)
    std::vector<std::string> m_aCurveNames;
    // Per curve: time points, trigger points, the full names of its files in
    // file order and, per file, the index of its first trigger point.
    std::vector<int> m_aCurveTimePoints;
    std::vector<std::vector<int>> m_aTriggerPoints;
    std::string m_strBaseDirectory;  // of the curve read last
    std::vector<std::vector<std::string>> m_aCurveFiles;
    std::vector<std::vector<unsigned>> m_aCurveFileStarts;
    // The runs that were not found (their names in m_aCurveFiles the files
    // they mean) and what a refusal to read one says after its first line:
    // the .avg, the name as stored and the folders looked in
    // (ReferencePlacesText).
    std::map<std::string, std::string> m_refusedFiles;
    int m_nProtocolResolution = 1;  // version 3.0: 1 "Volumes", else 2
    int m_nDataResolution = -1;     // version 3.0: -1 "Volumes", -2 "Seconds", else milliseconds
    int m_nPreInterval = 0;         // version 3.0
    int m_nPostInterval = 0;
    std::vector<AvgCurveStyle> styles;  // per curve (versions 2.0 and 3.0)
    PlotRGB background{0, 0, 50};
    PlotRGB text{255, 255, 240};
    int m_nFileBasedPSC = 0;   // FileBasedPSC as read
    int m_nBaselineFrom = 0;
    int m_nBaselineTo = 0;
    int m_nStdErrOrStdDev = 0; // as read
    bool afterCurvesRead = false;  // the items after the curves were there

    int TriggerCount(int curve) const
    {
        return curve >= 0 && curve < static_cast<int>(m_aTriggerPoints.size())
                   ? static_cast<int>(m_aTriggerPoints[static_cast<std::size_t>(curve)].size())
                   : 0;
    }
    // The percent switch of the plot: version 2.0 1 when FileBasedPSC is at
    // least 1; version 3.0 the value itself.
    int PercentSwitch() const;
    // What the error bars of the averaging plot are, for its title: the
    // spread of the N epochs at a point, their standard deviation with
    // divisor N ("SD bars, divisor N") or that / sqrt(N) ("SE bars, SD
    // divisor N"); short, to fit a narrow plot. "" for version 1.0 (no bars).
    std::string ErrorBarsTitle() const;
};

// Who reads: the ROI plot (full names from the cut base directory, the file
// names checked against the document's kind) or the activation movie (a
// version-2.0 curve name and base directory are single tokens, the base used
// as read, its file names not checked).
enum class AvgReader { Plot, Movie };

// Messages of the reader.
extern const char* const kAvgOpenError;        // "Can not open event-related averaging file !"
extern const char* const kAvgUnknownFormat;    // "Error reading event-related averaging file: Unknown file format!"
extern const char* const kAvgTooManyTriggers;  // "Error: Too many trigger points!"
extern const char* const kAvgTooFewTriggers;   // "Error: NrOfTriggerPoints less than 1."
extern const char* const kAvgForFMR;           // "ERROR: This AVG file is for FMR projects, not for VMR/VTC projects!"
extern const char* const kAvgForVMR;           // "ERROR: This AVG file is for VMR/VTC projects, not for FMR projects!"

// Reads the definition. documentExtension is the document's kind (".vmr",
// ".fmr"). Returns false with the message to show (no message for an empty
// name); the definition then stays partly read. A version other than 1.0,
// 2.0 and 3.0 reads nothing after the version and succeeds.
bool ReadAvgDefinition(const std::string& path, const std::string& documentExtension, AvgReader reader,
                       AvgDefinition& def, std::string& message);

// Version 1.0 averaging of a time course: for i in 0 .. timePoints - 1 the
// mean over the trigger points t of course[t + i - 1], counting only indexes
// inside 0 .. n - 1; a point that no trigger reaches is 0.
std::vector<float> AverageVersion1(const float* course, int n, const std::vector<int>& triggers, int timePoints);

} // namespace gy
