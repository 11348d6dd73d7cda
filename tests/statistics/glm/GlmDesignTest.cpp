// The single-study design matrix: constant appended, all-zero predictors
// dropped with their names, and the "DesignMatrix.txt" text.
#include "statistics/glm/GlmDesign.h"

#include <gtest/gtest.h>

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

TEST(GlmDesign, DesignMatrixTextHasEightWideValuesWithATrailingBlank)
{
    gy::GlmDesignState d = GlmDesignTestState({{1, 0.25f}, {0.5f, -2}}, {"A", "B"});
    const gy::GlmDesignMatrix x = gy::BuildSingleStudyDesign(d);
    EXPECT_EQ(gy::FormatDesignMatrixText(x), "1.000000 0.500000 1.000000 \n0.250000 -2.000000 1.000000 \n");
}
