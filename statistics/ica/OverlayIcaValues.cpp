/*
 * Holds the dialog's contrast edits without any user interface. Each edit works on contrast 0 of
 * the given GLM state, checks that it exists, writes the row values and then renews the contrast's
 * text, so values and text stay in step. Reading a file is the one edit that creates a missing
 * contrast.
 */
#include "statistics/ica/OverlayIcaValues.h"

#include "statistics/glm/ContrastEditing.h"
#include "statistics/glm/ContrastTable.h"

#include <algorithm>

const char* const gy::kOverlayIcaTwoSetMessage =
    "You may use two-set coloring only if you select at least\none predictor in set 1 (+ symbol) and set 2 (- "
    "symbol)!";

namespace gy {

namespace {

bool HasIcaContrast(const GlmState& glm) { return glm.contrasts.nContrasts > 0 && glm.predictors > 0; }

// The first contrast's text made anew over every row.
void RefreshIcaContrastText(GlmState& glm)
{
    FormatContrastRow(glm.contrasts, 0, glm.predictors);
}

}  // namespace

void OverlayIcaValues::TwoSetOrNegativeClicked()
{
    // Clearing goes one way: unticking two-set coding does not bring the negative option back.
    if (twoSet)
        negative = false;
}

int IcaComponentValue(const GlmState& glm, int row)
{
    if (!HasIcaContrast(glm) || row < 0 || row >= glm.predictors)
        return 0;
    return ContrastValue(glm.contrasts, 0, row);
}

bool CycleIcaComponent(GlmState& glm, int row)
{
    if (!HasIcaContrast(glm) || row < 0 || row >= glm.predictors)
        return false;
    // Repeated clicks on an empty row give 1, -1, 0 and then 1 again.
    SetContrastValue(glm.contrasts, 0, row, CycledContrastValue(ContrastValue(glm.contrasts, 0, row)));
    RefreshIcaContrastText(glm);
    return true;
}

bool SelectAllIcaComponents(GlmState& glm)
{
    if (!HasIcaContrast(glm))
        return false;
    // The last rows, one per study, are the confounds. With 12 predictors and 2 studies, rows 0 to
    // 9 get 1 and rows 10 and 11 get 0.
    const int components = std::max(0, glm.predictors - glm.studies);
    for (int i = 0; i < glm.predictors; ++i)
        SetContrastValue(glm.contrasts, 0, i, i < components ? 1 : 0);
    RefreshIcaContrastText(glm);
    return true;
}

bool DeselectAllIcaComponents(GlmState& glm)
{
    if (!HasIcaContrast(glm))
        return false;
    for (int i = 0; i < glm.predictors; ++i)
        SetContrastValue(glm.contrasts, 0, i, 0);
    RefreshIcaContrastText(glm);
    return true;
}

std::vector<int> IcaContrastValues(const GlmState& glm)
{
    // A negative predictor count gives an empty vector instead of a huge size.
    std::vector<int> values(static_cast<std::size_t>(std::max(0, glm.predictors)), 0);
    for (int i = 0; i < glm.predictors; ++i)
        values[static_cast<std::size_t>(i)] = IcaComponentValue(glm, i);
    return values;
}

bool ReadIcaContrastText(GlmState& glm, const std::string& text, std::string& message)
{
    std::vector<int> values;
    // Parsing fills a local vector first, so a bad file returns before the contrast is touched.
    if (!ParseSingleContrastFile(text, glm.predictors, values, message))
        return false;
    if (glm.contrasts.nContrasts <= 0)
        AddContrast(glm.contrasts, glm.predictors, glm.predictors);
    for (int i = 0; i < glm.predictors; ++i)
        SetContrastValue(glm.contrasts, 0, i, values[static_cast<std::size_t>(i)]);
    RefreshIcaContrastText(glm);
    return true;
}

}  // namespace gy
