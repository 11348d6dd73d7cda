#pragma once
// The predictor table of the single-study GLM design and the operations that
// fill it: adding, deleting and clearing rows, the haemodynamic response of a
// row, and the builders from the stimulation protocol (one factor, two
// factors with their interaction, deconvolution). The dialog keeps the table
// in its plot control and runs these on a copy of it.
//
// Qt-free.

#include "statistics/designs/HemodynamicResponse.h"
#include "view2d/plots/PlotTypes.h"

#include <string>
#include <vector>

namespace gy {

// Rows of N values (-1 marks an excluded time point), one name per row, and
// the value events of a millisecond protocol (each with the row it belongs to).
struct PredictorTable {
    int timePoints = 0;
    std::vector<std::vector<float>> rows;
    std::vector<std::string> names;
    std::vector<PlotEvent> events;

    int Count() const { return static_cast<int>(rows.size()); }
};

// The response settings a row is convolved or shifted with.
struct PredictorResponse {
    bool convolve = true;  // "Model func"
    bool shift = false;    // "Shift ref func"
    float TR = 2000.0f;    // ms
    float deltaSeconds = 2.5f;
    float tauSeconds = 1.25f;
    int shiftVolumes = 1;
};

// Which condition or level a builder leaves out.
enum class PredictorExclusion { None = 1, First = 2, Last = 3 };

// The factor table of a two-factor design: the protocol condition of the cell
// (A level a, B level b) at cells[b * levelsA + a], and the level names.
struct FactorialDesign {
    int levelsA = 0;
    int levelsB = 0;
    std::vector<unsigned> cells;
    std::vector<std::string> namesA;
    std::vector<std::string> namesB;
};

// One row of N zeros named "P 1" (the events emptied).
void ClearAllPredictors(PredictorTable& table);
// Appends a row of zeros named "P %i" with the new count; the new count.
int AddPredictor(PredictorTable& table);
// Sets every value of the row to 0 and removes the row's events.
void ClearPredictor(PredictorTable& table, int row);
// With at least two rows: clears the row, removes it and its name; the
// events of later rows move down with them. False when nothing was deleted.
bool DeletePredictor(PredictorTable& table, int row);

// Convolves or shifts one row (0-based) with the response; a millisecond
// protocol draws the row's events first.
void ConvolvePredictorWithHRF(PredictorTable& table, int row, const PlotProtocol& protocol,
                              const PredictorResponse& response);

// Rows first .. last (0-based, inclusive) minus row `subtracted`, point by point.
void SubtractPredictor(PredictorTable& table, int first, int last, int subtracted);
// target[t] = b[t] x a[t].
void MultiplyPredictors(PredictorTable& table, int a, int b, int target);

// One predictor per condition (the excluded one left out), 1.0 over its
// intervals, convolved when applyHRF, named after the condition. Effect
// coding with an exclusion subtracts the excluded condition's predictor from
// every other.
void DefinePredictorsFromConditions(PredictorTable& table, const PlotProtocol& protocol, PredictorExclusion exclusion,
                                    bool effectCoding, bool applyHRF, const PredictorResponse& response);

// The main effects of both factors (effect-coded against the excluded level,
// if any) and, with `interaction`, every product of an A and a B predictor
// named "<A level> x <B level>". Cells naming no condition of the protocol
// are skipped.
void DefineFactorialPredictors(PredictorTable& table, const PlotProtocol& protocol, const FactorialDesign& design,
                               PredictorExclusion exclusion, bool interaction, bool applyHRF,
                               const PredictorResponse& response);

// P stick predictors "%s_D%i" per condition (volume protocols only). Returns
// the message to show (the table unchanged) or "".
std::string DefineDeconvolutionPredictors(PredictorTable& table, const PlotProtocol& protocol, int points,
                                          PredictorExclusion exclusion);

extern const char* const kDeconvolutionNoProtocol;
extern const char* const kDeconvolutionMilliseconds;

} // namespace gy
