#pragma once
// What the document's .rtc commands ("Load/Save reference time course...",
// "Load/Save design matrix...") move into and out of the open analysis
// dialog: the correlation dialog's reference time course, or the single-study
// GLM dialog's predictors. The dialogs implement the host interface of their
// kind; the rules of the load and the save are here, apart from any window.
//
// Qt-free.

#include "view2d/timecourses/RtcFile.h"

#include <string>
#include <vector>

namespace gy {

// Common to both dialogs.
class IRtcDialogHost {
public:
    virtual ~IRtcDialogHost() = default;
    // N, the number of time points of the dialog's plot.
    virtual int RtcTimePoints() const = 0;
    // Redraws the dialog after a load.
    virtual void OnRedraw() = 0;
};

// The correlation dialog: one reference course of N volumes, each with a
// value or none (left out of the correlation).
class IRtcReferenceHost : public IRtcDialogHost {
public:
    virtual ReferenceCourse& RtcReference() = 0;
};

// The predictor table of the single-study GLM dialog: rows of N values, one
// name per row.
struct RtcPredictors {
    std::vector<std::vector<float>> rows;
    std::vector<std::string> names;
};

class IRtcDesignHost : public IRtcDialogHost {
public:
    virtual RtcPredictors RtcDesign() const = 0;
    virtual void SetRtcDesign(RtcPredictors design) = 0;
};

// The outcome of a load.
struct RtcLoadResult {
    bool loaded = false;          // the dialog's data were replaced
    bool setReferenceName = false;  // the reference name becomes the file's name
    std::string message;          // the refusal to show
};

// Loads a file that was read whole into the dialog:
//  - a count of values other than N is refused (kRtcCountMismatch);
//  - the correlation dialog takes the first curve of a version-1 file, the
//    first predictor of a design matrix (keeping the reference name), or the
//    reference of a CorrelationReference, each read as its format says
//    (ReferenceOfRtcCurve: only a CorrelationReference marks volumes without
//    a value);
//  - the GLM dialog takes every version-1 curve as a predictor named "P %i"
//    (1, 2, ...), a design matrix with its names, and for a
//    CorrelationReference as many zero rows (unnamed) as the file announces.
// The dialog is redrawn after a load.
RtcLoadResult LoadRtcIntoReference(const RtcFile& file, IRtcReferenceHost& host);
RtcLoadResult LoadRtcIntoDesign(const RtcFile& file, IRtcDesignHost& host);

// The file that the save writes: the reference as a CorrelationReference
// named "<noname>" (false with the message when it holds negative values,
// which the file would read back as volumes without a value), or the
// predictors as a DesignMatrix.
bool RtcFileOfReference(IRtcReferenceHost& host, RtcFile& file, std::string& message);
RtcFile RtcFileOfDesign(const IRtcDesignHost& host);

} // namespace gy
