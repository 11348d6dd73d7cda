#include "statistics/glm/ContrastEditing.h"

#include "app/core/FileHelpers.h"
#include "statistics/glm/ContrastTable.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace gy {

int ContrastStateImage(int value)
{
    return value > 0 ? 2 : value < 0 ? 3 : 1;
}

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

int ParseContrastValueText(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        v = std::min<long long>(v * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    v = negative ? -v : v;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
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

bool DropContrastsOfOtherGLM(ContrastTable& table, int n)
{
    if (table.nContrasts <= 0 || table.nValues == n)
        return false;
    ClearContrasts(table);
    table.current = -1;
    return true;
}

}  // namespace gy
