/*
 * Converts the overlay dialog's record to the options dialog's record and back, and derives the
 * read-only texts, list length and window title. It works on plain values without touching the
 * document, so the caller supplies the GLM state and mask details.
 */
#include "statistics/glm/OverlayGlmValues.h"

#include <algorithm>
#include <cstdio>

namespace gy {

namespace {

std::string OverlayAR1Text(float mean)
{
    // Values of -2 or less cannot be a correlation, which lies within -1..1, so they count as no
    // value. A mean of 0.25 gives "0.2500".
    if (mean <= -2.0f)
        return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, "%6.4f", static_cast<double>(mean));
    return text;
}

}  // namespace

OverlayGlmOptionsValues MakeOverlayGlmOptions(const OverlayGlmValues& v, const GlmState& glm, bool useCortexMask,
                                              const std::string& maskFile)
{
    OverlayGlmOptionsValues o;
    o.extremeValuesThreshold = v.extremeValuesThreshold;
    o.significanceP = v.significanceP;
    // Any nonzero value counts as on; TakeOverlayGlmOptions writes back exactly 1 or 0, so 0.5
    // returns as 1.
    o.significance = v.showSignificance != 0.0f;
    o.relativeContribution = !o.significance;
    o.showConfounds = v.showConfounds;
    o.interpolation = v.interpolation;
    o.linearFunction = v.linearFunction;
    o.contribution = !v.linearFunction;
    o.serialCorrected = glm.serialCorrection ? "yes" : "no";
    o.meanAR1After = OverlayAR1Text(glm.meanAR1After);
    o.meanAR1Before = OverlayAR1Text(glm.meanAR1Before);
    o.cortexBased = useCortexMask ? "yes" : "no";
    o.maskFile = useCortexMask ? maskFile : std::string();
    // With the mask in use, a count of 0 is shown as "0", not "n/a".
    o.bonferroniVoxels = (!useCortexMask && glm.fittedVoxels <= 0) ? std::string("n/a") : std::to_string(glm.fittedVoxels);
    return o;
}

bool TakeOverlayGlmOptions(const OverlayGlmOptionsValues& o, OverlayGlmValues& v)
{
    v.interpolation = o.interpolation;
    v.linearFunction = o.linearFunction;
    v.extremeValuesThreshold = o.extremeValuesThreshold;
    v.showSignificance = o.significance ? 1.0f : 0.0f;
    v.significanceP = o.significanceP;
    // Must be compared before the next line overwrites the old flag.
    const bool changed = o.showConfounds != v.showConfounds;
    v.showConfounds = o.showConfounds;
    return changed;
}

int ListedPredictorCount(const GlmState& glm, bool showConfounds)
{
    const int n = std::max(0, glm.predictors);
    // Subtracts one confound per study: 10 predictors and 2 studies list 8. More studies than
    // predictors gives 0.
    return showConfounds ? n : std::clamp(n - glm.studies, 0, n);
}

std::string OverlayGlmTitle(const std::string& glmFileName)
{
    std::string title = " Overlay GLM Contrasts and Contribution Maps";
    if (!glmFileName.empty())
        title += " - " + glmFileName;
    return title;
}

}  // namespace gy
