#include "statistics/glm/GlmDesign.h"

#include <algorithm>
#include <cstdio>

namespace gy {

GlmDesignMatrix BuildSingleStudyDesign(GlmDesignState& design)
{
    GlmDesignMatrix x;
    const int p = std::max(0, design.designPredictors);
    const int T = std::max(0, design.designTimePoints);
    x.rows = T;
    x.cols = p + 1;
    x.values.assign(static_cast<std::size_t>(T) * x.cols, 0.0f);
    for (int t = 0; t < T; ++t) {
        for (int i = 0; i < p; ++i) {
            const std::size_t at = static_cast<std::size_t>(i) * T + t;
            x.values[static_cast<std::size_t>(t) * x.cols + i] = at < design.designValues.size() ? design.designValues[at] : 0.0f;
        }
        x.values[static_cast<std::size_t>(t) * x.cols + p] = 1.0f;
    }
    if (design.designNames.size() < static_cast<std::size_t>(p + 1))
        design.designNames.resize(static_cast<std::size_t>(p + 1));
    design.designNames[static_cast<std::size_t>(p)] = "confound";
    return x;
}

void DropZeroPredictors(GlmDesignMatrix& x, GlmDesignState& design)
{
    design.droppedPredictors = 0;
    design.predictorsBeforeDrop = x.cols;
    design.droppedColumns.clear();
    const int rows = std::max(0, x.rows), cols = x.cols;
    if (cols < 2)
        return;
    // One pass over the values finds the columns that hold something (the
    // constant, the last, always stays).
    std::vector<char> used(static_cast<std::size_t>(cols), 0);
    used[static_cast<std::size_t>(cols - 1)] = 1;
    for (int t = 0; t < rows; ++t) {
        const float* row = x.values.data() + static_cast<std::size_t>(t) * cols;
        for (int j = 0; j < cols - 1; ++j)
            if (row[j] != 0.0f)
                used[static_cast<std::size_t>(j)] = 1;
    }
    // A dropped column's position as it was when it was removed, left to
    // right: the number of kept columns before it.
    std::vector<int> kept;
    kept.reserve(static_cast<std::size_t>(cols));
    for (int j = 0; j < cols; ++j) {
        if (used[static_cast<std::size_t>(j)]) {
            kept.push_back(j);
        } else {
            design.droppedColumns.push_back(static_cast<int>(kept.size()));
            ++design.droppedPredictors;
        }
    }
    if (design.droppedPredictors == 0)
        return;
    // The kept columns move left in place: each value goes to a place at or
    // before its own, which has been read already.
    const int n = static_cast<int>(kept.size());
    for (int t = 0; t < rows; ++t)
        for (int k = 0; k < n; ++k)
            x.values[static_cast<std::size_t>(t) * n + k] =
                x.values[static_cast<std::size_t>(t) * cols + kept[static_cast<std::size_t>(k)]];
    x.values.resize(static_cast<std::size_t>(rows) * n);
    x.cols = n;
}

void RemoveDroppedDesignNames(GlmDesignState& design)
{
    std::vector<std::string>& names = design.designNames;
    for (int j : design.droppedColumns) {
        if (j < 0 || static_cast<std::size_t>(j) >= names.size())
            continue;
        for (std::size_t k = static_cast<std::size_t>(j); k + 1 < names.size(); ++k)
            names[k] = names[k + 1];
    }
}

std::string FormatDesignMatrixText(const GlmDesignMatrix& x)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(x.rows) * x.cols * 10);
    char value[64];
    for (int t = 0; t < x.rows; ++t) {
        for (int j = 0; j < x.cols; ++j) {
            std::snprintf(value, sizeof value, "%8.6f ", static_cast<double>(x.At(t, j)));
            text += value;
        }
        text += '\n';
    }
    return text;
}

}  // namespace gy
