/*
 * Keeps contrasts in one flat array, contrast after contrast, with value i of contrast k at k *
 * nValues + i and a display text per contrast beside it. The editing routines change that array in
 * place, and a text follows its values only when FormatContrastRow is called again. The file form
 * is turned round, one line per predictor and one column per contrast, so the writer and the
 * reader swap the two loops. Both readers fill a local copy and hand it over at the end, which
 * leaves the caller's data untouched on failure.
 */
#include "statistics/glm/ContrastTable.h"

#include "platform/StoredNames.h"
#include "platform/TextTokens.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace gy {

namespace {

// Counts beyond this are hostile: a GLM never has that many predictors or
// contrasts.
constexpr int kCtrMaxCount = 100000;
constexpr std::size_t kCtrMaxText = kMaxStoredNameBytes;

}  // namespace

void AddContrast(ContrastTable& table, int n, int nonConfound)
{
    if (n <= 0)
        return;
    // The contrasts already held must have n values too, because their positions in the flat array
    // are computed from nValues.
    table.nValues = n;
    const std::size_t need = static_cast<std::size_t>(table.nContrasts + 1) * static_cast<std::size_t>(n);
    table.values.resize(need, 0);
    // The resize sets only newly added elements to 0. Values already stored at these places, for
    // instance by SetContrastValue, would survive it, so the last n are cleared by hand.
    std::fill(table.values.begin() + static_cast<std::ptrdiff_t>(need - static_cast<std::size_t>(n)),
              table.values.end(), 0);
    table.names.resize(static_cast<std::size_t>(table.nContrasts + 1));
    ++table.nContrasts;
    table.current = table.nContrasts - 1;
    FormatContrastRow(table, table.current, nonConfound);
}

void ClearContrasts(ContrastTable& table)
{
    table.values.clear();
    table.names.clear();
    table.nContrasts = 0;
    table.nValues = 0;
}

int ContrastValue(const ContrastTable& table, int k, int i)
{
    if (k < 0 || i < 0)
        return 0;
    // i must stay below nValues: with 3 values per contrast, k = 0 and i = 3 give place 3, which
    // is the first value of contrast 1.
    const std::size_t at = static_cast<std::size_t>(i) + static_cast<std::size_t>(table.nValues) * k;
    return at < table.values.size() ? table.values[at] : 0;
}

void SetContrastValue(ContrastTable& table, int k, int i, int value)
{
    if (k < 0 || i < 0)
        return;
    const std::size_t at = static_cast<std::size_t>(i) + static_cast<std::size_t>(table.nValues) * k;
    // The gap up to the new place is filled with zeros. nContrasts is not raised here; AddContrast
    // does that.
    if (at >= table.values.size())
        table.values.resize(at + 1, 0);
    table.values[at] = value;
}

void FormatContrastRow(ContrastTable& table, int k, int nonConfound)
{
    if (k < 0 || k >= table.nContrasts)
        return;
    std::string text;
    char entry[32];
    for (int i = 0; i < nonConfound; ++i) {
        const int v = ContrastValue(table, k, i);
        // The minus sign takes the place of the second blank, so one-digit values line up: 1, -1,
        // 0 becomes "  1 -1  0".
        std::snprintf(entry, sizeof entry, v >= 0 ? "  %i" : " %i", v);
        text += entry;
    }
    if (table.names.size() <= static_cast<std::size_t>(k))
        table.names.resize(static_cast<std::size_t>(k) + 1);
    table.names[static_cast<std::size_t>(k)] = text;
}

void RemoveEmptyContrasts(ContrastTable& table)
{
    // Each round removes the first all-zero contrast and searches again from the start, since the
    // later ones have moved up by one. The loop ends when none is found or the table is empty.
    for (;;) {
        if (table.nContrasts == 0) {
            table.nValues = 0;
            table.current = -1;
            return;
        }
        int empty = -1;
        for (int k = 0; k < table.nContrasts && empty < 0; ++k) {
            bool allZero = true;
            for (int i = 0; i < table.nValues && allZero; ++i)
                allZero = ContrastValue(table, k, i) == 0;
            if (allZero)
                empty = k;
        }
        if (empty < 0)
            return;
        // The text and the values of a contrast have to go together, or the later texts would
        // stand beside the wrong values.
        if (static_cast<std::size_t>(empty) < table.names.size())
            table.names.erase(table.names.begin() + empty);
        const std::size_t from = static_cast<std::size_t>(empty) * static_cast<std::size_t>(table.nValues);
        const std::size_t to = std::min(table.values.size(), from + static_cast<std::size_t>(table.nValues));
        if (from < table.values.size())
            table.values.erase(table.values.begin() + static_cast<std::ptrdiff_t>(from),
                               table.values.begin() + static_cast<std::ptrdiff_t>(to));
        --table.nContrasts;
        // The selection stays on the same contrast when an earlier one goes (current 2, removed 0,
        // gives 1) and moves to the one before when the current one goes itself. It does not fall
        // below 0 here; -1 is set only once the table is empty.
        if (table.current >= empty)
            table.current = std::max(0, table.current - 1);
    }
}

bool SplitPredictorName(const std::string& name, std::string& prefix, std::string& condition)
{
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos)
        return false;
    prefix = name.substr(0, colon);
    // The character after the colon is skipped as the separating blank: "S1: Faces" gives "S1" and
    // "Faces". A name that ends at the colon gives an empty condition.
    condition = colon + 2 <= name.size() ? name.substr(colon + 2) : std::string();
    return true;
}

void SetContrastValueForCondition(ContrastTable& table, const std::vector<std::string>& names, int nonConfound,
                                  const std::string& prefix, const std::string& condition, int k, int value)
{
    const int count = std::min<int>(nonConfound, static_cast<int>(names.size()));
    for (int i = 0; i < count; ++i) {
        std::string p, c;
        if (!SplitPredictorName(names[static_cast<std::size_t>(i)], p, c))
            continue;
        // Predictors with the given prefix are left alone, so the value of the row that was edited
        // is not set here.
        if (p != prefix && c == condition)
            SetContrastValue(table, k, i, value);
    }
}

int CountGLMSubjects(const std::vector<std::string>& names, int nonConfound)
{
    std::vector<std::string> prefixes;
    const int count = std::min<int>(nonConfound, static_cast<int>(names.size()));
    for (int i = 0; i < count; ++i) {
        std::string p, c;
        if (!SplitPredictorName(names[static_cast<std::size_t>(i)], p, c))
            return -1;
        // Each prefix counts once, in whatever order the names come: "S1: A", "S1: B", "S2: A"
        // gives 2.
        if (std::find(prefixes.begin(), prefixes.end(), p) == prefixes.end())
            prefixes.push_back(p);
    }
    return static_cast<int>(prefixes.size());
}

std::string ContrastFileRefusal(const ContrastTable& table)
{
    if (table.nContrasts > kCtrMaxCount)
        return "ERROR: " + std::to_string(table.nContrasts) + " contrasts can not be stored: a contrast file holds at "
               "most " + std::to_string(kCtrMaxCount) + ". Nothing was written.";
    // Contrasts without a stored text need no check, because FormatContrastFile writes an empty
    // text for them.
    for (int k = 0; k < table.nContrasts && static_cast<std::size_t>(k) < table.names.size(); ++k) {
        const std::string refusal =
            StoredLineNameRefusal(table.names[static_cast<std::size_t>(k)], "contrast text", "a contrast file");
        if (!refusal.empty())
            return refusal;
    }
    return {};
}

std::string FormatContrastFile(const ContrastTable& table)
{
    if (table.nContrasts <= 0)
        return std::string();
    std::string text;
    char line[128];
    std::snprintf(line, sizeof line, "FileVersion:    1\nNrOfContrasts:  %i\nNrOfValues:     %i\n\n", table.nContrasts,
                  table.nValues);
    text += line;
    for (int k = 0; k < table.nContrasts; ++k) {
        if (k)
            text += ' ';
        // A quote inside a text is written twice, so that the file reads back.
        std::string name = static_cast<std::size_t>(k) < table.names.size() ? table.names[static_cast<std::size_t>(k)] : "";
        std::replace(name.begin(), name.end(), '\n', ' ');
        text += QuoteStoredName(name);
    }
    text += '\n';
    // One line per predictor: the contrasts (1, -1) and (0, 1) are written as a line with 1 and 0,
    // then a line with -1 and 1.
    for (int i = 0; i < table.nValues; ++i) {
        for (int k = 0; k < table.nContrasts; ++k) {
            std::snprintf(line, sizeof line, k ? " %3i" : "%3i", ContrastValue(table, k, i));
            text += line;
        }
        text += '\n';
    }
    return text;
}

bool ParseContrastFile(const std::string& text, int n, ContrastTable& table, std::string& message)
{
    TextTokens tokens(text);
    std::string key;
    if (!tokens.Next(key) || key != "FileVersion:") {
        message = "Error reading file: Unknown file format!";
        return false;
    }
    int version = 0, contrasts = 0, values = 0;
    const char* truncated = "ERROR: The contrast file ends before its values.";
    // The labels and the version are read only to step past them; the order of the numbers decides
    // which is the contrast count and which the value count.
    if (!tokens.Int(version) || !tokens.Next(key) || !tokens.Int(contrasts) || !tokens.Next(key) ||
        !tokens.Int(values)) {
        message = "ERROR: The contrast file's header is incomplete.";
        return false;
    }
    if (values != n) {
        char m[200];
        std::snprintf(m, sizeof m,
                      "ERROR: Contrast file contains values for %i predictors\nwhich does not fit current GLM model "
                      "with %i predictors",
                      values, n);
        message = m;
        return false;
    }
    // The count is limited before anything is sized by it, so a damaged header can not ask for a
    // huge table.
    if (contrasts < 1 || contrasts > kCtrMaxCount) {
        message = "ERROR: The contrast file gives an impossible number of contrasts.";
        return false;
    }
    ContrastTable read;
    read.nContrasts = contrasts;
    read.nValues = n;
    // The selection is carried over as it stands, even if the file holds fewer contrasts.
    // ComputeContributionMapValues takes an index outside the table as no contrast.
    read.current = table.current;
    read.names.resize(static_cast<std::size_t>(contrasts));
    for (int k = 0; k < contrasts; ++k) {
        std::string name;
        if (!tokens.QuotedText(name)) {
            message = "ERROR: The contrast file ends before the texts of its contrasts.";
            return false;
        }
        if (name.size() > kCtrMaxText || name.find('\n') != std::string::npos) {
            message = "ERROR: A contrast text of the file is not closed by a quote or longer than " +
                      std::to_string(kCtrMaxText) + " bytes.";
            return false;
        }
        read.names[static_cast<std::size_t>(k)] = name;
    }
    read.values.assign(static_cast<std::size_t>(contrasts) * static_cast<std::size_t>(n), 0);
    // The file runs through the contrasts within each predictor, while the array keeps each
    // contrast together, hence the index with k as the slow part.
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < contrasts; ++k) {
            int v = 0;
            if (tokens.WholeInt(v, nullptr, 10) != TextTokens::IntResult::Ok) {
                message = truncated;
                return false;
            }
            read.values[static_cast<std::size_t>(i) + static_cast<std::size_t>(n) * k] = v;
        }
    table = std::move(read);
    return true;
}

std::string FormatSingleContrastFile(const std::vector<int>& values)
{
    std::string text = std::to_string(values.size()) + "\n\n";
    // Only the values 1 and -1 keep their meaning in this form: 1, -1, 2 is written as +1, -1, 0.
    for (int v : values)
        text += v == 1 ? "+1\n" : v == -1 ? "-1\n" : " 0\n";
    return text;
}

bool ParseSingleContrastFile(const std::string& text, int n, std::vector<int>& values, std::string& message)
{
    TextTokens tokens(text);
    int count = 0;
    if (tokens.WholeInt(count, nullptr, 10) != TextTokens::IntResult::Ok) {
        message = "Error reading file: Unknown file format!";
        return false;
    }
    if (count != n) {
        message = "ERROR: Contrast file assumes a different number of predictors than current GLM.";
        return false;
    }
    // A negative n can pass the comparison above when the file gives the same number; without the
    // lower limit it would turn into an enormous size.
    std::vector<int> read(static_cast<std::size_t>(std::max(0, n)), 0);
    for (int i = 0; i < n; ++i) {
        int v = 0;
        if (tokens.WholeInt(v, nullptr, 10) != TextTokens::IntResult::Ok) {
            message = "ERROR: The contrast file ends before its values.";
            return false;
        }
        read[static_cast<std::size_t>(i)] = v == 1 || v == -1 ? v : 0;
    }
    values = std::move(read);
    return true;
}

}  // namespace gy
