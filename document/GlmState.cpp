/*
 * Checks and reads the design matrix of a general linear model, which is stored either densely, T
 * rows of n values, or as one sparse block per study. GlmDesignHeld tells whether the stored form
 * is complete, and GlmDesignRow then expands one row into a caller's buffer. Blocks take
 * precedence: the dense array is looked at only when there are none. The row readers do not repeat
 * the full check, so it has to come first.
 */
#include "document/GlmState.h"

#include <algorithm>

namespace gy {

bool GlmDesignBlocksFit(const std::vector<GlmDesignBlock>& blocks, int rows, int cols)
{
    if (blocks.empty() || rows < 0 || cols < 0)
        return false;
    long long next = 0;
    for (const GlmDesignBlock& b : blocks) {
        // Blocks of 100 and 80 rows must start at 0 and 100; next then ends at 180, which has to
        // equal rows.
        if (b.row != next || b.rows < 0)
            return false;
        for (std::size_t k = 0; k < b.cols.size(); ++k)
            if (b.cols[k] < 0 || b.cols[k] >= cols || (k > 0 && b.cols[k] <= b.cols[k - 1]))
                return false;
        if (b.values.size() != static_cast<std::size_t>(b.rows) * b.cols.size())
            return false;
        next += b.rows;
    }
    return next == rows;
}

const GlmDesignBlock* GlmDesignBlockOfRow(const std::vector<GlmDesignBlock>& blocks, int t)
{
    // The first block that starts after t; the one before holds t.
    const auto after = std::upper_bound(blocks.begin(), blocks.end(), t,
                                        [](int row, const GlmDesignBlock& b) { return row < b.row; });
    if (after == blocks.begin())
        return nullptr;
    const GlmDesignBlock& b = *(after - 1);
    // The last block has no successor to bound it, so a t past its end is caught here.
    return t < b.row + b.rows ? &b : nullptr;
}

void GlmDesignBlocksRow(const std::vector<GlmDesignBlock>& blocks, int cols, int t, float* out)
{
    std::fill(out, out + std::max(0, cols), 0.0f);
    const GlmDesignBlock* b = GlmDesignBlockOfRow(blocks, t);
    if (!b)
        return;
    // Row 105 in a block that starts at 100 with 3 columns begins at value 5 x 3 = 15.
    const float* values = b->values.data() + static_cast<std::size_t>(t - b->row) * b->cols.size();
    for (std::size_t k = 0; k < b->cols.size(); ++k)
        out[b->cols[k]] = values[k];
}

bool GlmDesignHeld(const GlmState& glm)
{
    // Negative counts must go before the casts below, which would turn them into huge sizes.
    if (glm.predictors < 0 || glm.timePoints < 0)
        return false;
    if (!glm.designBlocks.empty())
        return GlmDesignBlocksFit(glm.designBlocks, glm.timePoints, glm.predictors);
    return glm.design.size() >= static_cast<std::size_t>(glm.timePoints) * static_cast<std::size_t>(glm.predictors);
}

void GlmDesignRow(const GlmState& glm, int t, float* out)
{
    const int n = glm.predictors;
    if (!glm.designBlocks.empty()) {
        GlmDesignBlocksRow(glm.designBlocks, n, t, out);
        return;
    }
    const float* row = glm.design.data() + static_cast<std::size_t>(t) * static_cast<std::size_t>(n);
    std::copy(row, row + n, out);
}

}  // namespace gy
