#pragma once
// The values of the GLM Options dialog (280): the haemodynamic response, the
// cortex mask and the intensity threshold of the GLM and correlation analyses
// and, opened from the single-study GLM dialog, the choice of a predictor
// builder with its settings; and the reading of its factor table.
//
// Qt-free.

#include "statistics/designs/PredictorBuilders.h"

#include <string>
#include <vector>

namespace gy {

struct GlmOptionsValues {
    int nHRFShift = 1;              // "Value:"
    int nIntensityThreshold = 0;    // "Intensity threshold.:"
    float fDelta = 0.0f;            // "Delta:" (s)
    float fTau = 0.0f;              // "Tau:" (s)
    int bModelFunction = 1;         // "Model func"
    int bShiftFunction = 0;         // "Shift ref func"
    float fTR = 0.0f;               // "TR:" (ms)
    int bUseCortexMask = 0;         // "Enable - Browse .MSK file"
    std::string strCortexMaskFile;  // "Mask:"
    int bExcludeFirstCondition = 1;
    int bExcludeLastCondition = 0;
    int nFactorALevels = 3;
    int nFactorBLevels = 2;
    int bIncludeInteraction = 1;
    int bDummyCoding = 1;
    int bEffectCoding = 0;
    int bOneFactorHRF = 1;
    int bTwoFactorHRF = 1;
    int bExcludeFirstLevel = 1;
    int bExcludeLastLevel = 0;
    int nDeconvolutionPoints = 10;  // "Data points:"
    int bDeconvolutionExcludeFirst = 1;
    int bDeconvolutionExcludeLast = 0;

    // Results: 0 none, else 1 all, 2 without the first, 3 without the last.
    int nOneFactorChoice = 0;
    int nTwoFactorChoice = 0;
    int bDeconvolutionChosen = 0;
    int nDeconvolutionChoice = 0;
    // The factor table read by the two-factor "Define predictors".
    FactorialDesign factorial;

    // OK is refused (message) for a TR, Delta or Tau the response cannot use
    // and for counts outside the spins' ranges.
    bool Validate(std::string& message) const;

    // The choices of the three "Define predictors" buttons.
    int ExclusionChoice(int excludeFirst, int excludeLast) const { return excludeFirst ? 2 : excludeLast ? 3 : 1; }
};

// The level counts the factor table takes (2 .. 30).
inline constexpr int kMinFactorLevels = 2;
inline constexpr int kMaxFactorLevels = 30;
inline constexpr int kMaxDeconvolutionPoints = 1000;

// The texts of the factor table as the grid shows them: cell (A level a,
// B level b) at cells[b * levelsA + a] (" name  " or empty), the column
// headers of A (" name ") and the row headers of B.
struct FactorTableTexts {
    int levelsA = 0;
    int levelsB = 0;
    std::vector<std::string> cells;
    std::vector<std::string> headersA;
    std::vector<std::string> headersB;
};

// The design of the table over the protocol's condition names: false with
// "ERROR: Factor table not complete, cell A%i-B%i not defined!" for the first
// empty cell, or "WARNING: Factor table not complete, condition not found!"
// for a cell naming no condition (the cell's entry then 999999).
bool ReadFactorTable(const FactorTableTexts& texts, const std::vector<std::string>& conditionNames,
                     FactorialDesign& design, std::string& message);

// A header or cell text as the grid shows a name: " name " and " name  ".
std::string FactorHeaderText(const std::string& name);
std::string FactorCellText(const std::string& name);
// The name of a header text (without its first and last character).
std::string FactorHeaderName(const std::string& text);

} // namespace gy
