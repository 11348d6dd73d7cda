#pragma once
// The single-study design matrix built by scripts, predictor by predictor:
// adding a predictor, setting its values over an interval or over the
// intervals of a protocol condition, convolving it with the haemodynamic
// response, and the design matrix to and from an .rtc file. The design
// spans the document's time points (the project's volumes, a volume
// document's VTC volumes).
//
// Every routine sets the design's time-point count to the document's before
// it works. A refusal shows its message, leaves the design as it was and
// returns false with the message in `message`.

#include <string>

class CGyroluxDoc;

namespace gy {

struct PredictorTable;

// The time points of the document's data: the volumes of an FMR project or
// the VTC volumes of an anatomical document; 0 for other kinds.
int DesignTimePoints(const CGyroluxDoc& doc);

// Convolves a row of the table with the haemodynamic response of the
// document's protocol unit and TR (g_fHRFDelta, g_fHRFTau); a millisecond
// protocol takes the row's events (ConvolvePredictorWithHRF).
void ConvolveDesignPredictor(const CGyroluxDoc& doc, PredictorTable& table, int row);

// A predictor of zeros named `name` at the end of the design.
bool AddPredictor(CGyroluxDoc& doc, const std::string& name, std::string& message);

// Time points max(start, 0) .. min(n - 1, end) (0-based) of the predictor
// take the value (nothing for start > end).
bool SetPredictorValues(CGyroluxDoc& doc, const std::string& name, int start, int end, float value,
                        std::string& message);

// Every interval of the protocol condition gives the predictor the value: a
// protocol in volumes sets time points max(s, 1) - 1 .. min(n, e) - 1; a
// protocol in milliseconds records an event per interval (the value of an
// existing event of the same predictor and bounds is replaced), which
// ApplyHemodynamicResponseFunctionToPredictor turns into values.
bool SetPredictorValuesFromCondition(CGyroluxDoc& doc, const std::string& predictor, const std::string& condition,
                                     float value, std::string& message);

// Convolves the predictor with the haemodynamic response (g_fHRFDelta,
// g_fHRFTau; a protocol in milliseconds builds it from the predictor's
// events at 1 ms and samples it at the start of every volume).
bool ApplyHemodynamicResponseFunctionToPredictor(CGyroluxDoc& doc, const std::string& name, std::string& message);

// The design as a version-2 design matrix file; false after
// "Can not open .rtc file !".
bool SaveSingleStudyGLMDesignMatrix(CGyroluxDoc& doc, const std::string& path, std::string& message);

// A design matrix file of n data points replaces the design's counts, names
// and values (a version-1 file's curves are named "P 1", "P 2", ...); the
// event list stays. A file of another kind, of another length, or one that
// does not hold what its counts announce is refused.
bool LoadSingleStudyGLMDesignMatrix(CGyroluxDoc& doc, const std::string& path, std::string& message);

// Empties the design and its event list, then the GLM with its map stack.
void ClearDesignMatrix(CGyroluxDoc& doc);

}  // namespace gy
