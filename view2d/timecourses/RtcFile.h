#pragma once
// The reference time course file (.rtc): the regressors of the analyses, one
// reference time course (type CorrelationReference) or a design matrix of
// named predictors (type DesignMatrix), and the older layout of the ROI
// time-course window's curves. Text, read token by token (keys are skipped,
// not compared; only the first token tells the layout):
//
//   version 2: "FileVersion:" 2, "Type:" CorrelationReference or
//              DesignMatrix, "NrOfRTCs:" or "NrOfPredictors:" K,
//              "NrOfDataPoints:" N; then the names in double quotes, a
//              double quote inside written twice (a reference: one name; a
//              design matrix: K names on one line);
//              then N values of the reference, or N rows of K values (one
//              column per predictor);
//   version 1: "NrOfRTCs:" K, "NrOfValues:" N, then per curve "FromFile:"
//              and a name, the pairs "FromSlice:", "NrOfPixels:", "X1:",
//              "Y1:", "X2:", "Y2:" with an integer each, and N values.
//
// The reader takes a whole file or refuses it with a message (a count beyond
// what the file holds, a file that ends early, a value that is no finite
// number, a name over 256 characters, a FileVersion other than 2). The
// writers write the layouts above exactly ("%8.6f" values in version 2, "%f"
// in version 1), through a temporary file renamed over the target.
//
// A reference time course carries its volumes without a value apart from its
// values (document/ReferenceCourse.h); the file's own marks are read and
// written by ReferenceOfRtcCurve and RtcCurveOfReference below.
//
// Qt-free.

#include "document/ReferenceCourse.h"

#include <string>
#include <vector>

namespace gy {

// Messages of the ROI plot's reference reader (LoadRTCReferenceFile).
extern const char* const kRtcOpenError;        // "Can not open reference function file !"
extern const char* const kRtcUnknownFormat;    // "Error reading file: Unknown file format!"
extern const char* const kRtcPointsMismatch;   // "ERROR: Different number of time course values expected!"
// Messages of the document's load and save commands and of the name reader.
extern const char* const kRtcFileOpenError;    // "Can not open file !"
extern const char* const kRtcCountMismatch;    // "Error: Different number of time course values expected!"
extern const char* const kRtcSaveOpenError;    // "Can not open .rtc file !"
// The refusal of a reference holding negative values as a CorrelationReference.
extern const char* const kRtcNegativeReference;

// Longest name of a curve or predictor.
inline constexpr std::size_t kRtcMaxNameLength = 256;

enum class RtcType { CorrelationReference, DesignMatrix };

// Where a curve of the version-1 layout came from.
struct RtcCurveOrigin {
    std::string fromFile;
    int fromSlice = -1;
    int nrOfPixels = -1;
    int x1 = -1;
    int y1 = -1;
    int x2 = -1;
    int y2 = -1;
    bool operator==(const RtcCurveOrigin&) const = default;
};

struct RtcFile {
    int version = 2;                               // 1 or 2
    RtcType type = RtcType::CorrelationReference;  // version 2
    int nCount = 0;                                // K as the file announces it
    int nTimePoints = 0;                           // N
    // Version 2: the K predictor names, or the one name of a reference.
    std::vector<std::string> names;
    // The curves of N values: K predictors or version-1 curves, or the one
    // reference course.
    std::vector<std::vector<float>> curves;
    std::vector<RtcCurveOrigin> origins;  // version 1: one per curve
};

enum class RtcReadStatus {
    Ok,
    CannotOpen,          // the file does not open
    UnknownFormat,       // first token neither "FileVersion:" nor "NrOfRTCs:", or an unknown type
    UnsupportedVersion,  // a "FileVersion:" other than 2
    PointsMismatch,      // N is not the number of points expected
    Malformed,           // counts, names or values the file does not hold
};

// Reads a whole file into out (out changes only when Ok). message: the
// refusal, naming the file and the line for a malformed file. With
// expectedPoints 0 or more, a file of another N is refused after its header
// (kRtcCountMismatch).
RtcReadStatus ReadRtcFile(const std::string& path, RtcFile& out, std::string& message, int expectedPoints = -1);
RtcReadStatus ParseRtcText(const std::string& text, const std::string& path, RtcFile& out, std::string& message,
                           int expectedPoints = -1);

// Reads a whole file as the plots' loaders do: true when it was read; else
// false with the message they show (openError for a file that does not open,
// kRtcUnknownFormat, kRtcPointsMismatch, or the reader's own for a malformed
// file).
bool ReadRtcFileForPlot(const std::string& path, RtcFile& out, const char* openError, std::string& message,
                        int expectedPoints = -1);

// The text of a file: version 2 of its type (a reference writes its first
// curve and first name), or version 1. False with a message when a name is
// longer than kRtcMaxNameLength bytes, or the curves do not hold nTimePoints
// values each.
bool FormatRtcText(const RtcFile& file, std::string& text, std::string& message);
// Writes the file, replacing the target only when complete; false with a
// message (kRtcSaveOpenError when the file can not be written).
bool WriteRtcFile(const std::string& path, const RtcFile& file, std::string& message);

// The predictor names of a version-2 design matrix joined by ", ". " " for a
// file that does not open (message kRtcFileOpenError), of unknown format
// (message kRtcUnknownFormat), of version 1, or of another type; "" for a
// "FileVersion:" other than 2; " " with a message for names the file does not
// hold. Only the header and the names are read.
std::string ReadRTCPredictorNames(const std::string& path, std::string& message);

// The reference that a curve of a file gives, read as its format says: a
// file of type CorrelationReference marks a volume without a value by a
// negative number (-1 as written); a design matrix and the version-1 layout
// hold values only, negative ones too.
ReferenceCourse ReferenceOfRtcCurve(const RtcFile& file, std::size_t curve = 0);
// The curve of n values that a CorrelationReference stores for a reference:
// a volume without a value as -1, the others as they are. False with
// kRtcNegativeReference when a volume holds a negative value, which the type
// would read back as a volume without one.
bool RtcCurveOfReference(const ReferenceCourse& reference, int n, std::vector<float>& curve, std::string& message);

// The ROI plot's reference function for a time course of n points: the first
// curve of the file (a design matrix: its first predictor), read as
// ReferenceOfRtcCurve does. False with the message to show; an empty name
// gives false and no message.
bool LoadRTCReferenceFile(const std::string& fileName, int n, ReferenceCourse& reference, std::string& message);

} // namespace gy
