/*
 * Checks the option values and turns the texts of the factor table into a factorial design. The
 * helpers that pad names for display and those that strip them depend on the same blanks, so they
 * must change together. Reading a table stops at the first bad cell and reports it through the
 * message.
 */
#include "statistics/designs/GlmOptionsValues.h"

#include <cmath>
#include <cstdio>

namespace gy {

// The checks run in order and only the first failure is reported; on success the message is left
// untouched.
bool GlmOptionsValues::Validate(std::string& message) const
{
    // The range is written as a negated test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(fTR >= 1.0f && fTR <= 100000.0f)) {
        message = "ERROR: The TR must lie between 1 and 100000 ms.";
        return false;
    }
    // Tau must be above 0 because the response kernel divides by it, while a Delta of 0 just means
    // no delay.
    if (!(fTau > 0.0f && fTau <= 100.0f) || !(fDelta >= 0.0f && fDelta <= 100.0f)) {
        message = "ERROR: Delta must lie between 0 and 100 s and Tau above 0 and at most 100 s.";
        return false;
    }
    if (nHRFShift < -10000 || nHRFShift > 10000) {
        message = "ERROR: The shift of the reference function must lie between -10000 and 10000 volumes.";
        return false;
    }
    if (nFactorALevels < kMinFactorLevels || nFactorALevels > kMaxFactorLevels || nFactorBLevels < kMinFactorLevels ||
        nFactorBLevels > kMaxFactorLevels) {
        message = "ERROR: The factors must have between 2 and 30 levels.";
        return false;
    }
    if (nDeconvolutionPoints < 1 || nDeconvolutionPoints > kMaxDeconvolutionPoints) {
        message = "ERROR: The deconvolution needs between 1 and 1000 data points.";
        return false;
    }
    return true;
}

std::string FactorHeaderText(const std::string& name)
{
    return " " + name + " ";
}

std::string FactorCellText(const std::string& name)
{
    return " " + name + "  ";
}

std::string FactorHeaderName(const std::string& text)
{
    // A text of fewer than two characters has no padding to remove and gives an empty name.
    return text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
}

namespace {

std::string FactorLevelName(const std::vector<std::string>& headers, int level, char factor)
{
    std::string name =
        static_cast<std::size_t>(level) < headers.size() ? FactorHeaderName(headers[static_cast<std::size_t>(level)]) : "";
    // A blank or missing header falls back to the factor's letter and the level counted from 1, so
    // level 0 of A becomes A1.
    if (name.empty())
        name = std::string(1, factor) + std::to_string(level + 1);
    return name;
}

} // namespace

bool ReadFactorTable(const FactorTableTexts& texts, const std::vector<std::string>& conditionNames,
                     FactorialDesign& design, std::string& message)
{
    const int nA = texts.levelsA;
    const int nB = texts.levelsB;
    // The design is emptied first, so a refusal leaves nothing of an earlier table.
    design = FactorialDesign{};
    if (nA < kMinFactorLevels || nA > kMaxFactorLevels || nB < kMinFactorLevels || nB > kMaxFactorLevels) {
        message = "ERROR: The factors must have between 2 and 30 levels.";
        return false;
    }
    design.levelsA = nA;
    design.levelsB = nB;
    design.cells.assign(static_cast<std::size_t>(nA) * static_cast<std::size_t>(nB), 0u);
    for (int a = 0; a < nA; ++a)
        for (int b = 0; b < nB; ++b) {
            // With 3 A levels, cell A2/B2 (a = 1, b = 1) is at 1 * 3 + 1 = 4. As A is the outer
            // loop, an empty A1-B2 is reported before an empty A2-B1.
            const std::size_t at = static_cast<std::size_t>(b) * nA + a;
            const std::string text = at < texts.cells.size() ? texts.cells[at] : std::string();
            // The shown form is " name  ": anything shorter holds no name.
            if (text.size() < 4) {
                char buffer[96];
                std::snprintf(buffer, sizeof buffer, "ERROR: Factor table not complete, cell A%i-B%i not defined!",
                              a + 1, b + 1);
                message = buffer;
                design.cells[at] = 999999;
                return false;
            }
            // One blank goes in front and two behind: " Rest  " has 7 characters, and substr(1, 4)
            // gives Rest.
            const std::string name = text.substr(1, text.size() - 3);
            // The match is exact, including case, and the first of equal names wins. An index
            // equal to the size means not found.
            std::size_t index = 0;
            while (index < conditionNames.size() && conditionNames[index] != name)
                ++index;
            if (index == conditionNames.size()) {
                message = "WARNING: Factor table not complete, condition not found!";
                design.cells[at] = 999999;
                return false;
            }
            design.cells[at] = static_cast<unsigned>(index);
        }
    // Level names are taken only once all cells are resolved.
    for (int a = 0; a < nA; ++a)
        design.namesA.push_back(FactorLevelName(texts.headersA, a, 'A'));
    for (int b = 0; b < nB; ++b)
        design.namesB.push_back(FactorLevelName(texts.headersB, b, 'B'));
    return true;
}

} // namespace gy
