#pragma once
// The design matrix of a single-study GLM: the designed predictors plus the
// constant, all-zero predictors dropped, and its "DesignMatrix.txt" text.

#include "document/GlmState.h"

#include <Eigen/Core>

#include <string>
#include <vector>

namespace gy {

// A design matrix: `rows` time points of `cols` values, row by row in
// `values`, or, for a design of several studies, as its studies' blocks
// (`blocks` not empty, `values` empty; every value outside the blocks is 0).
struct GlmDesignMatrix {
    int rows = 0;
    int cols = 0;
    std::vector<float> values;
    std::vector<GlmDesignBlock> blocks;
    bool Blocked() const { return !blocks.empty(); }
    // True when it holds all rows x cols values, in either form.
    bool Holds() const;
    float At(int t, int j) const
    {
        return blocks.empty() ? values[static_cast<std::size_t>(t) * cols + j] : BlockedAt(t, j);
    }
    // Row t (cols values).
    void Row(int t, float* out) const;
    // The same design row by row in `values`.
    GlmDesignMatrix Dense() const;

private:
    float BlockedAt(int t, int j) const;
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

// A design (dense or in blocks) as a T x n double matrix.
Eigen::MatrixXd GlmDesignInDouble(const GlmDesignMatrix& x);
// The same of the design of a GLM state.
Eigen::MatrixXd GlmDesignInDouble(const GlmState& glm);

// "DesignMatrix.txt": one line per row, each value "%8.6f ".
std::string FormatDesignMatrixText(const GlmDesignMatrix& x);
// The same text written to a file through a temporary file renamed over it,
// a few rows at a time (the text of a design of many studies is large).
// False with the message when the file could not be written; the file that
// was there is then kept.
bool WriteDesignMatrixText(const std::string& path, const GlmDesignMatrix& x, std::string& message);

}  // namespace gy
