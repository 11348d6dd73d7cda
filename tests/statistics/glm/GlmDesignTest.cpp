// The single-study design matrix: constant appended, all-zero predictors
// dropped with their names, and the "DesignMatrix.txt" text.
#include "statistics/glm/GlmDesign.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

gy::GlmDesignState GlmDesignTestState(const std::vector<std::vector<float>>& predictors, std::vector<std::string> names)
{
    gy::GlmDesignState d;
    d.designPredictors = static_cast<int>(predictors.size());
    d.designTimePoints = predictors.empty() ? 0 : static_cast<int>(predictors[0].size());
    for (const auto& p : predictors)
        d.designValues.insert(d.designValues.end(), p.begin(), p.end());
    d.designNames = std::move(names);
    return d;
}

}  // namespace

TEST(GlmDesign, ConstantIsAppendedAndNamedConfound)
{
    gy::GlmDesignState d = GlmDesignTestState({{1, 0, 1}, {0.5f, 0.5f, 0}}, {"A", "B"});
    const gy::GlmDesignMatrix x = gy::BuildSingleStudyDesign(d);
    ASSERT_EQ(x.rows, 3);
    ASSERT_EQ(x.cols, 3);
    EXPECT_EQ(x.At(0, 0), 1.0f);
    EXPECT_EQ(x.At(1, 1), 0.5f);
    EXPECT_EQ(x.At(2, 2), 1.0f);
    EXPECT_EQ(d.designNames[2], "confound");
}

TEST(GlmDesign, AllZeroPredictorsAreDroppedWithTheirNames)
{
    gy::GlmDesignState d =
        GlmDesignTestState({{0, 0, 0}, {0, 0, 0}, {1, 2, 3}, {0, 0, 0}, {4, 0, 1}}, {"Z1", "Z2", "A", "Z3", "B"});
    gy::GlmDesignMatrix x = gy::BuildSingleStudyDesign(d);
    gy::DropZeroPredictors(x, d);
    gy::RemoveDroppedDesignNames(d);
    EXPECT_EQ(d.predictorsBeforeDrop, 6);
    EXPECT_EQ(d.droppedPredictors, 3);
    EXPECT_EQ(d.droppedColumns, (std::vector<int>{0, 0, 1}));
    ASSERT_EQ(x.cols, 3);
    EXPECT_EQ(x.At(2, 0), 3.0f);
    EXPECT_EQ(x.At(0, 1), 4.0f);
    EXPECT_EQ(x.At(1, 2), 1.0f);
    EXPECT_EQ(d.designNames.size(), 6u);
    EXPECT_EQ(d.designNames[0], "A");
    EXPECT_EQ(d.designNames[1], "B");
    EXPECT_EQ(d.designNames[2], "confound");
}

// A multi-study design of many studies has thousands of all-zero columns:
// they go in one pass over the values, which stay where they are (a copy of
// the whole design per dropped column made the drop cubic in the studies).
TEST(GlmDesign, ManyZeroPredictorsAreDroppedInOnePassInPlace)
{
    gy::GlmDesignMatrix x;
    x.rows = 50;
    x.cols = 3001;
    x.values.assign(static_cast<std::size_t>(x.rows) * x.cols, 0.0f);
    // Every third column holds its number in row (column % rows); the last is the constant.
    for (int j = 0; j < x.cols; j += 3)
        x.values[static_cast<std::size_t>(j % x.rows) * x.cols + j] = static_cast<float>(j + 1);
    for (int t = 0; t < x.rows; ++t)
        x.values[static_cast<std::size_t>(t) * x.cols + x.cols - 1] = 1.0f;
    const float* storage = x.values.data();
    gy::GlmDesignState d;
    gy::DropZeroPredictors(x, d);
    EXPECT_EQ(x.values.data(), storage);
    EXPECT_EQ(d.predictorsBeforeDrop, 3001);
    EXPECT_EQ(d.droppedPredictors, 2000);
    ASSERT_EQ(x.cols, 1001);
    ASSERT_EQ(x.values.size(), static_cast<std::size_t>(50 * 1001));
    // Columns 1 and 2 of each three go, each at the place it had when removed.
    ASSERT_EQ(d.droppedColumns.size(), 2000u);
    for (int k = 0; k < 1000; ++k) {
        EXPECT_EQ(d.droppedColumns[static_cast<std::size_t>(2 * k)], k + 1);
        EXPECT_EQ(d.droppedColumns[static_cast<std::size_t>(2 * k + 1)], k + 1);
    }
    for (int k = 0; k < 1000; ++k)
        for (int t = 0; t < x.rows; ++t)
            ASSERT_EQ(x.At(t, k), t == (3 * k) % 50 ? static_cast<float>(3 * k + 1) : 0.0f) << t << " " << k;
    for (int t = 0; t < x.rows; ++t)
        EXPECT_EQ(x.At(t, 1000), 1.0f);
}

// A NaN is no zero; a design of no rows keeps only its constant.
TEST(GlmDesign, ZeroDropKeepsNaNColumnsAndEmptiesARowlessDesign)
{
    gy::GlmDesignMatrix x;
    x.rows = 2;
    x.cols = 3;
    x.values = {0.0f, std::nanf(""), 1.0f, -0.0f, 0.0f, 1.0f};
    gy::GlmDesignState d;
    gy::DropZeroPredictors(x, d);
    EXPECT_EQ(d.droppedColumns, (std::vector<int>{0}));
    ASSERT_EQ(x.cols, 2);
    EXPECT_TRUE(std::isnan(x.At(0, 0)));
    EXPECT_EQ(x.At(1, 1), 1.0f);
    gy::GlmDesignMatrix none;
    none.cols = 4;
    gy::DropZeroPredictors(none, d);
    EXPECT_EQ(d.droppedColumns, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(none.cols, 1);
}

TEST(GlmDesign, DesignMatrixTextHasEightWideValuesWithATrailingBlank)
{
    gy::GlmDesignState d = GlmDesignTestState({{1, 0.25f}, {0.5f, -2}}, {"A", "B"});
    const gy::GlmDesignMatrix x = gy::BuildSingleStudyDesign(d);
    EXPECT_EQ(gy::FormatDesignMatrixText(x), "1.000000 0.500000 1.000000 \n0.250000 -2.000000 1.000000 \n");
}
