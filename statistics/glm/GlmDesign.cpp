/*
 * Builds, trims, converts and prints design matrices. A matrix is held either as dense rows in
 * values or as blocks, which store their own columns and leave the rest 0; Row reads both forms,
 * so the conversion and text code need not tell them apart. DropZeroPredictors removes empty
 * columns and records them in the design state, and RemoveDroppedDesignNames later replays that
 * record on the names, so it has to come after.
 */
#include "statistics/glm/GlmDesign.h"

#include "platform/ReplacingFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gy {

// The caller provides room for cols floats and a t within the rows; the dense path checks neither.
void GlmDesignMatrix::Row(int t, float* out) const
{
    if (!blocks.empty()) {
        GlmDesignBlocksRow(blocks, cols, t, out);
        return;
    }
    const float* row = values.data() + static_cast<std::size_t>(t) * static_cast<std::size_t>(cols);
    std::copy(row, row + cols, out);
}

bool GlmDesignMatrix::Holds() const
{
    // Negative sizes are refused first, because cast to size_t they would become huge.
    if (rows < 0 || cols < 0)
        return false;
    return blocks.empty() ? values.size() == static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols)
                          : GlmDesignBlocksFit(blocks, rows, cols);
}

// Looks up one cell of a blocked design; a row without a block or a column its block does not hold
// is 0. The binary search needs the block's cols in ascending order. For a block at row 100 with
// columns 2, 3 and 9, the cell (101, 9) is value 1 * 3 + 2 = 5.
float GlmDesignMatrix::BlockedAt(int t, int j) const
{
    const GlmDesignBlock* b = GlmDesignBlockOfRow(blocks, t);
    if (!b)
        return 0.0f;
    const auto it = std::lower_bound(b->cols.begin(), b->cols.end(), j);
    if (it == b->cols.end() || *it != j)
        return 0.0f;
    return b->values[static_cast<std::size_t>(t - b->row) * b->cols.size() + static_cast<std::size_t>(it - b->cols.begin())];
}

// Gives an independent copy without blocks; cells outside the blocks keep the 0 they are filled
// with.
GlmDesignMatrix GlmDesignMatrix::Dense() const
{
    GlmDesignMatrix x;
    x.rows = rows;
    x.cols = cols;
    if (blocks.empty()) {
        x.values = values;
        return x;
    }
    x.values.assign(static_cast<std::size_t>(std::max(0, rows)) * static_cast<std::size_t>(std::max(0, cols)), 0.0f);
    for (const GlmDesignBlock& b : blocks)
        for (int t = 0; t < b.rows; ++t)
            for (std::size_t k = 0; k < b.cols.size(); ++k)
                x.values[static_cast<std::size_t>(b.row + t) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(b.cols[k])] =
                    b.values[static_cast<std::size_t>(t) * b.cols.size() + k];
    return x;
}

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
            // The state holds predictor after predictor, the matrix time point after time point.
            // With T = 100 and 3 predictors, predictor 2 at t = 5 is read from 205 and goes to 5 *
            // 4 + 2 = 22. Values beyond the end of designValues count as 0.
            const std::size_t at = static_cast<std::size_t>(i) * T + t;
            x.values[static_cast<std::size_t>(t) * x.cols + i] = at < design.designValues.size() ? design.designValues[at] : 0.0f;
        }
        // The constant is the last column; DropZeroPredictors relies on that place.
        x.values[static_cast<std::size_t>(t) * x.cols + p] = 1.0f;
    }
    // The names are only ever lengthened here; the entry of the constant is overwritten in either
    // case.
    if (design.designNames.size() < static_cast<std::size_t>(p + 1))
        design.designNames.resize(static_cast<std::size_t>(p + 1));
    design.designNames[static_cast<std::size_t>(p)] = "confound";
    return x;
}

// Removes the columns that are 0 throughout, in either storage form. The record in design is reset
// first, so it describes this call alone, even when nothing is dropped. The names are not touched
// here.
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
    if (x.Blocked()) {
        // Only the blocks' values can be other than 0.
        for (const GlmDesignBlock& b : x.blocks)
            for (std::size_t i = 0; i < b.values.size(); ++i)
                if (b.values[i] != 0.0f)
                    used[static_cast<std::size_t>(b.cols[i % b.cols.size()])] = 1;
    } else {
        for (int t = 0; t < rows; ++t) {
            const float* row = x.values.data() + static_cast<std::size_t>(t) * cols;
            for (int j = 0; j < cols - 1; ++j)
                if (row[j] != 0.0f)
                    used[static_cast<std::size_t>(j)] = 1;
        }
    }
    // A dropped column's position as it was when it was removed, left to
    // right: the number of kept columns before it.
    std::vector<int> kept;
    kept.reserve(static_cast<std::size_t>(cols));
    for (int j = 0; j < cols; ++j) {
        if (used[static_cast<std::size_t>(j)]) {
            kept.push_back(j);
        } else {
            // If columns 1 and 2 of 0 .. 3 are empty, both are recorded as 1: once column 1 is
            // gone, column 2 stands in its place.
            design.droppedColumns.push_back(static_cast<int>(kept.size()));
            ++design.droppedPredictors;
        }
    }
    if (design.droppedPredictors == 0)
        return;
    const int n = static_cast<int>(kept.size());
    if (x.Blocked()) {
        // Each block keeps its columns that stay, under their new numbers.
        std::vector<int> position(static_cast<std::size_t>(cols), -1);
        for (int k = 0; k < n; ++k)
            position[static_cast<std::size_t>(kept[static_cast<std::size_t>(k)])] = k;
        for (GlmDesignBlock& b : x.blocks) {
            const std::size_t width = b.cols.size();
            std::vector<std::size_t> stay;
            for (std::size_t k = 0; k < width; ++k)
                if (position[static_cast<std::size_t>(b.cols[k])] >= 0)
                    stay.push_back(k);
            // A block that loses no column keeps its values as they are, but its column numbers
            // can still shift.
            if (stay.size() == width) {
                for (int& c : b.cols)
                    c = position[static_cast<std::size_t>(c)];
                continue;
            }
            std::vector<int> newCols;
            for (std::size_t k : stay)
                newCols.push_back(position[static_cast<std::size_t>(b.cols[k])]);
            // Packing in place works because the new width is smaller and stay[k] is never below
            // k, so a value is not overwritten before it is read.
            for (int t = 0; t < b.rows; ++t)
                for (std::size_t k = 0; k < stay.size(); ++k)
                    b.values[static_cast<std::size_t>(t) * stay.size() + k] =
                        b.values[static_cast<std::size_t>(t) * width + stay[k]];
            // A block that loses every column stays in the list with its rows, but without columns
            // or values.
            b.values.resize(static_cast<std::size_t>(b.rows) * stay.size());
            b.cols = std::move(newCols);
        }
        x.cols = n;
        return;
    }
    // The kept columns move left in place: each value goes to a place at or
    // before its own, which has been read already.
    for (int t = 0; t < rows; ++t)
        for (int k = 0; k < n; ++k)
            x.values[static_cast<std::size_t>(t) * n + k] =
                x.values[static_cast<std::size_t>(t) * cols + kept[static_cast<std::size_t>(k)]];
    // Cut after the last row has moved. With 4 columns of which 0 and 3 stay, the last value of
    // row 1 has gone from place 7 to place 3.
    x.values.resize(static_cast<std::size_t>(rows) * n);
    x.cols = n;
}

namespace {

// A design of rows x cols whose row t rowOf(t, out) gives, in double.
template <class RowOf>
Eigen::MatrixXd DesignInDouble(int rows, int cols, const RowOf& rowOf)
{
    const int T = std::max(0, rows), n = std::max(0, cols);
    Eigen::MatrixXd X(T, n);
    // One float row is reused, so a blocked design is converted without a dense float copy beside
    // the double matrix.
    std::vector<float> row(static_cast<std::size_t>(n));
    for (int t = 0; t < T; ++t) {
        rowOf(t, row.data());
        for (int j = 0; j < n; ++j)
            X(t, j) = row[static_cast<std::size_t>(j)];
    }
    return X;
}

}  // namespace

Eigen::MatrixXd GlmDesignInDouble(const GlmDesignMatrix& x)
{
    return DesignInDouble(x.rows, x.cols, [&x](int t, float* out) { x.Row(t, out); });
}

Eigen::MatrixXd GlmDesignInDouble(const GlmState& glm)
{
    return DesignInDouble(glm.timePoints, glm.predictors, [&glm](int t, float* out) { GlmDesignRow(glm, t, out); });
}

// Takes the names out in the order the columns were dropped, each position counting the removals
// before it. Names A, B, C, confound with the record 1, 1 become A, C, confound, confound and then
// A, confound, confound, confound. The list keeps its length, so the entries past the remaining
// columns are leftovers. A second call on the same record would remove further names.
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

namespace {

// Rows first .. end - 1 of the design's text appended to text. The values
// 0 and 1, of which a design is mostly made, are copied, not formatted (the
// text of a design of many studies holds millions of them).
void AppendDesignRowsText(const GlmDesignMatrix& x, int first, int end, std::vector<float>& row, std::string& text)
{
    row.resize(static_cast<std::size_t>(std::max(0, x.cols)));
    // The longest finite float takes 48 characters here: sign, 39 digits, point, 6 decimals and
    // the space.
    char value[64];
    for (int t = first; t < end; ++t) {
        x.Row(t, row.data());
        for (const float v : row) {
            // Negative zero equals 0 but prints as -0.000000, so it is left to snprintf.
            if (v == 0.0f && !std::signbit(v)) {
                text.append("0.000000 ", 9);
            } else if (v == 1.0f) {
                text.append("1.000000 ", 9);
            } else {
                const int length = std::snprintf(value, sizeof value, "%8.6f ", static_cast<double>(v));
                text.append(value, static_cast<std::size_t>(std::max(0, length)));
            }
        }
        text += '\n';
    }
}

}  // namespace

std::string FormatDesignMatrixText(const GlmDesignMatrix& x)
{
    std::string text;
    // 0 and 1 take 9 characters each; 10 per value leaves room for signs and line ends, and longer
    // numbers just make the string grow.
    text.reserve(static_cast<std::size_t>(std::max(0, x.rows)) * static_cast<std::size_t>(std::max(0, x.cols)) * 10);
    std::vector<float> row;
    AppendDesignRowsText(x, 0, x.rows, row, text);
    return text;
}

// Writes the same text as FormatDesignMatrixText, but in pieces, so the whole of it is never in
// memory. With 100 columns a piece is 1048576 / 1000 = 1048 rows; a very wide design still gets
// one row at a time.
bool WriteDesignMatrixText(const std::string& path, const GlmDesignMatrix& x, std::string& message)
{
    // About a megabyte of text at a time.
    const int rowsAtOnce =
        std::max(1, static_cast<int>((std::size_t{1} << 20) / (10 * static_cast<std::size_t>(std::max(1, x.cols)))));
    ReplacingFileWriter out;
    bool written = out.Open(path);
    std::string text;
    std::vector<float> row;
    for (int first = 0; written && first < x.rows; first += rowsAtOnce) {
        text.clear();
        AppendDesignRowsText(x, first, std::min(x.rows, first + rowsAtOnce), row, text);
        written = out.Write(text.data(), text.size());
    }
    // The order matters: Sync is reached only when every piece was written, and Commit only after
    // Sync succeeded.
    if (!written || !out.Sync() || !out.Commit()) {
        message = "can not write " + path;
        return false;
    }
    return true;
}

}  // namespace gy
