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
    int j = 0;
    while (j < x.cols - 1) {
        bool allZero = true;
        for (int t = 0; t < x.rows && allZero; ++t)
            allZero = x.At(t, j) == 0.0f;
        if (!allZero) {
            ++j;
            continue;
        }
        // Move the later columns one to the left.
        GlmDesignMatrix reduced;
        reduced.rows = x.rows;
        reduced.cols = x.cols - 1;
        reduced.values.resize(static_cast<std::size_t>(reduced.rows) * reduced.cols);
        for (int t = 0; t < x.rows; ++t)
            for (int k = 0, o = 0; k < x.cols; ++k)
                if (k != j)
                    reduced.values[static_cast<std::size_t>(t) * reduced.cols + o++] = x.At(t, k);
        x = std::move(reduced);
        design.droppedColumns.push_back(j);
        ++design.droppedPredictors;
    }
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
