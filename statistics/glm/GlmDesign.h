#pragma once
// The design matrix of a single-study GLM: the designed predictors plus the
// constant, all-zero predictors dropped, and its "DesignMatrix.txt" text.

#include "document/GlmState.h"

#include <string>
#include <vector>

namespace gy {

// A design matrix: `rows` time points of `cols` values, row by row.
struct GlmDesignMatrix {
    int rows = 0;
    int cols = 0;
    std::vector<float> values;
    float At(int t, int j) const { return values[static_cast<std::size_t>(t) * cols + j]; }
};

// X of T = designTimePoints rows and n = designPredictors + 1 columns: the
// designed predictors, then the constant 1. Names the constant "confound".
GlmDesignMatrix BuildSingleStudyDesign(GlmDesignState& design);

// Removes every column whose values are all exactly 0 (never the last, the
// constant), recording the removed positions as they were at removal.
void DropZeroPredictors(GlmDesignMatrix& x, GlmDesignState& design);

// Moves the design names left over the dropped columns (the array keeps its
// length): name j then belongs to column j of the reduced matrix.
void RemoveDroppedDesignNames(GlmDesignState& design);

// "DesignMatrix.txt": one line per row, each value "%8.6f ".
std::string FormatDesignMatrixText(const GlmDesignMatrix& x);

}  // namespace gy
