#pragma once
// The values of the "Overlay GLM" dialog (236) and of its options dialog
// (360): plain records, the options dialog's texts made from the GLM, and the
// ids of their controls (the controls' object names). Qt-free.

#include "document/GlmState.h"

#include <string>

namespace gy {

enum OverlayGlmIds : int {
    IDD_OVERLAY_GLM = 236,
    IDD_OVERLAY_GLM_OPTIONS = 360,
    IDC_OG_PREDICTORS = 1167,     // the predictor list
    IDC_OG_EDIT_COLOR = 1936,     // "Edit color" (hidden, disabled)
    IDC_OG_TWO_SET = 1940,        // "Two set relative contribution"
    IDC_OG_POSITIVE = 1941,       // "Positive betas"
    IDC_OG_NEGATIVE = 1942,       // "Negative betas"
    IDC_OG_NUMBER = 1943,         // the contrast number beside "Nr."
    IDC_OG_NUMBER_SPIN = 1944,    // its spin
    IDC_OG_COUNT = 1945,          // "/0"
    IDC_OG_CONTRAST = 1946,       // the contrast text beside "Contrast:"
    IDC_OG_CONJUNCTION = 1947,    // "Conjunction analysis"
    IDC_OG_RANDOM_EFFECTS = 1948, // "Random effects analysis"
    IDC_OG_ADD = 1949,            // "Add contrast"
    IDC_OG_FILL = 1950,           // "Fill contrast"
    IDC_OG_CLEAR = 1951,          // "Clear contrast"
    IDC_OG_DELETE_ALL = 1952,     // "Delete all"
    IDC_OG_BALANCE = 1953,        // "Balance +/-"
    IDC_OG_EDIT_NAME = 1954,      // "Edit name"
    IDC_OG_VTC_LIST = 1955,       // "VTC list"
    IDC_OG_OPTIONS = 1956,        // "Options..."
    IDC_OG_LOAD_GLM = 1957,       // File > "&Load GLM..."
    IDC_OG_SAVE_GLM = 1958,       // File > "&Save GLM..."
    IDC_OG_LOAD_CONTRASTS = 1959, // File > "Load &contrasts..."
    IDC_OG_SAVE_CONTRASTS = 1960, // File > "Save con&trasts..."
    // Options dialog.
    IDC_OGO_EXTREME = 1961,         // "Show extreme values only:"
    IDC_OGO_P = 1962,               // the p beside "Show significance      p < "
    IDC_OGO_SIGNIFICANCE = 1963,    // "Show significance      p < "
    IDC_OGO_CONTRIBUTION = 1964,    // "Show relative contribution"
    IDC_OGO_AR1_CORRECTED = 1965,   // the value of "Corrected by removing AR(1):"
    IDC_OGO_AR1_AFTER = 1966,       // "Mean AR(1) after correction:"
    IDC_OGO_AR1_BEFORE = 1967,      // "Mean AR(1) before correction:"
    IDC_OGO_CONFOUNDS = 1968,       // "Show" (group "Confound predictors")
    IDC_OGO_INTERPOLATION = 1969,   // "Trilinear interpolation"
    IDC_OGO_LINEAR = 1970,          // "As linear function (contrast)"
    IDC_OGO_ESS = 1971,             // "As contribution (ESS)"
    IDC_OGO_CORTEX = 1972,          // the value of "Cortex-based statistics:"
    IDC_OGO_MASK_FILE = 1973,       // "Mask file:"
    IDC_OGO_BONFERRONI = 1974,      // "NrOfVoxels for Bonferroni correction:"
};

// The overlay dialog's members (the contrast table and the predictor names
// are edited in the document itself).
struct OverlayGlmValues {
    bool twoSet = false;
    bool positive = true;
    bool negative = false;
    int contrastNumber = 0;  // 1-based, 0 for none
    std::string contrastText;
    bool conjunction = false;
    bool randomEffects = false;
    float extremeValuesThreshold = 0.0f;
    float showSignificance = 0.0f;
    float significanceP = 0.0001f;
    bool interpolation = true;
    bool linearFunction = true;
    bool showConfounds = false;
};

// The options dialog's fields.
struct OverlayGlmOptionsValues {
    float extremeValuesThreshold = 0.0f;
    float significanceP = 0.0001f;
    bool significance = false;
    bool relativeContribution = true;
    bool showConfounds = false;
    bool interpolation = true;
    bool linearFunction = true;
    bool contribution = false;
    std::string serialCorrected;  // "yes" / "no"
    std::string meanAR1After;     // "%6.4f" or "n/a"
    std::string meanAR1Before;
    std::string cortexBased;      // "yes" / "no"
    std::string maskFile;
    std::string bonferroniVoxels;
};

// The options dialog filled from the overlay dialog and the GLM.
OverlayGlmOptionsValues MakeOverlayGlmOptions(const OverlayGlmValues& v, const GlmState& glm, bool useCortexMask,
                                              const std::string& maskFile);

// Takes an accepted options dialog over; true when the show-confounds flag
// changed (the list is then refilled).
bool TakeOverlayGlmOptions(const OverlayGlmOptionsValues& o, OverlayGlmValues& v);

// The number of predictors the list shows: n, or n minus the confounds.
int ListedPredictorCount(const GlmState& glm, bool showConfounds);

// " Overlay GLM Contrasts and Contribution Maps" with " - " and the GLM
// file's name when there is one.
std::string OverlayGlmTitle(const std::string& glmFileName);

}  // namespace gy
