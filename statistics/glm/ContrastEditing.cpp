/*
 * Edits the whole-number weights of contrasts: it reads typed weights, steps a weight through its
 * three states, and fills, clears or balances a row. The functions that change a row write all its
 * weights first and call FormatContrastRow last, so that it works from the final weights.
 */
#include "statistics/glm/ContrastEditing.h"

#include "app/core/FileHelpers.h"
#include "statistics/glm/ContrastTable.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace gy {

int ContrastStateImage(int value)
{
    return value > 0 ? 2 : value < 0 ? 3 : 1;
}

// Steps 0 to 1, 1 to -1 and -1 to 0. Only the sign counts, so a weight of 5 also becomes -1 and
// its size is lost.
int CycledContrastValue(int value)
{
    switch (ContrastStateImage(value)) {
    case 3:
        return 0;
    case 2:
        return -1;
    default:
        return 1;
    }
}

bool ParseContrastValueText(const std::string& text, int& value, std::string& message)
{
    std::size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    const std::string typed = text.substr(first, last - first);
    // from_chars reads the C locale's numbers and no leading '+'.
    std::size_t at = first;
    // "+5" is read as 5, but "+-5" keeps its plus and is therefore rejected below.
    if (at < last && text[at] == '+' && at + 1 < last && text[at + 1] != '-')
        ++at;
    double number = 0.0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + last, number);
    // The end test refuses trailing text such as "3x", and isfinite is needed because from_chars
    // also accepts "inf" and "nan".
    if (typed.empty() || error != std::errc() || end != text.data() + last || !std::isfinite(number)) {
        message = "ERROR: \"" + typed +
                  "\" is not a contrast weight.\n\nType a whole number, for example 2 or -1; the box is left as it "
                  "was.";
        return false;
    }
    if (number != std::trunc(number)) {
        message = "ERROR: A contrast weight is a whole number, and " + typed +
                  " is not: the box is left as it was.\n\nScale the contrast to whole numbers; it tests the same "
                  "(1, -0.5, -0.5 is typed 2, -1, -1).";
        return false;
    }
    // Must precede the cast, since converting a double outside the int range is undefined.
    if (number < static_cast<double>(INT_MIN) || number > static_cast<double>(INT_MAX)) {
        message = "ERROR: The contrast weight " + typed + " is too large: the box is left as it was.";
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

void FillContrast(ContrastTable& table, int k, int n, int nonConfound, int listed)
{
    if (k < 0 || k >= table.nContrasts)
        return;
    for (int i = 0; i < n; ++i)
        SetContrastValue(table, k, i, i < nonConfound ? 1 : 0);
    FormatContrastRow(table, k, listed);
}

void ClearContrastValues(ContrastTable& table, int k, int n, int listed)
{
    if (k < 0 || k >= table.nContrasts)
        return;
    for (int i = 0; i < n; ++i)
        SetContrastValue(table, k, i, 0);
    FormatContrastRow(table, k, listed);
}

// Multiplies positive weights by N, the total size of the negative ones, and negative weights by
// P, the total of the positive ones, so both sides sum to P x N. For 2, 2, -1, P = 4 and N = 1
// give 2, 2, -4, and dividing by g = 2 leaves 1, 1, -2. Returns false with the row untouched if
// one side is missing or the sums already match.
bool BalanceContrast(ContrastTable& table, int k, int listed)
{
    if (k < 0 || k >= table.nContrasts || listed <= 0)
        return false;
    std::int64_t P = 0, N = 0;
    for (int i = 0; i < listed; ++i) {
        const int v = ContrastValue(table, k, i);
        if (v > 0)
            P += v;
        else if (v < 0)
            N -= v;
    }
    if (P <= 0 || N == 0 || P == N)
        return false;
    std::vector<std::int64_t> values(static_cast<std::size_t>(listed));
    for (int i = 0; i < listed; ++i) {
        const std::int64_t v = ContrastValue(table, k, i);
        const std::int64_t scaled = v > 0 ? v * N : v < 0 ? v * P : 0;
        // The scaled weights are collected apart from the table, so giving up here leaves no
        // half-changed row.
        if (scaled > INT_MAX || scaled < INT_MIN)
            return false;
        values[static_cast<std::size_t>(i)] = scaled;
    }
    int g = 100000;
    for (std::int64_t a : values) {
        if (a == 0)
            continue;
        for (std::int64_t b : values)
            if (b != 0)
                g = std::min(g, GreatestCommonDivisor(static_cast<int>(std::llabs(a)), static_cast<int>(std::llabs(b))));
    }
    for (int i = 0; i < listed; ++i) {
        const std::int64_t v = values[static_cast<std::size_t>(i)];
        SetContrastValue(table, k, i, static_cast<int>(v != 0 ? v / g : 0));
    }
    FormatContrastRow(table, k, listed);
    return true;
}

bool ContrastHasBothSets(const ContrastTable& table, int k, int listed)
{
    bool plus = false, minus = false;
    for (int i = 0; i < listed; ++i) {
        const int v = ContrastValue(table, k, i);
        plus = plus || v > 0;
        minus = minus || v < 0;
    }
    return plus && minus;
}

// Compares only the number of values per contrast with n. True means the contrasts were cleared
// and none is current any more; an empty table gives false.
bool DropContrastsOfOtherGLM(ContrastTable& table, int n)
{
    if (table.nContrasts <= 0 || table.nValues == n)
        return false;
    ClearContrasts(table);
    table.current = -1;
    return true;
}

}  // namespace gy
