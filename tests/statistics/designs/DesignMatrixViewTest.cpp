// The design preview, the grid's values, greys and zoom, and the predictor
// correlation page against numpy.corrcoef and a page written out by hand.
#include "statistics/designs/DesignMatrixView.h"

#include "StatisticsTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Builds a view from one vector per predictor. The matrix stores its values time point by time
// point, so value (t, j) goes to t * cols + j. Each column must hold at least T values, because
// columns[j][t] is read without a length check. An empty names list is allowed.
gy::DesignMatrixView DmvDesign(int T, const std::vector<std::vector<float>>& columns, std::vector<std::string> names)
{
    gy::DesignMatrixView v;
    v.x.rows = T;
    v.x.cols = static_cast<int>(columns.size());
    v.x.values.resize(static_cast<std::size_t>(T) * v.x.cols);
    for (int t = 0; t < T; ++t)
        for (int j = 0; j < v.x.cols; ++j)
            v.x.values[static_cast<std::size_t>(t) * v.x.cols + j] = columns[j][t];
    v.names = std::move(names);
    return v;
}

// The second predictor is zero at all three points, so it and its name must go together; otherwise
// "B" would label the wrong column.
TEST(DesignMatrixView, PreviewDropsZeroPredictorsWithTheirNames)
{
    gy::PredictorTable table;
    table.timePoints = 3;
    table.rows = {{1, 1, 0}, {0, 0, 0}, {0.5f, 0, 1}};
    table.names = {"A", "empty", "B"};
    const gy::DesignMatrixView v = gy::PreviewDesignOfPredictors(table, 3);
    // Two predictors survive and the constant is appended as the last column.
    EXPECT_EQ(v.x.cols, 3);
    EXPECT_EQ(v.names, (std::vector<std::string>{"A", "B", "Constant"}));
    // At takes the time point first, then the column: B has moved from index 2 to column 1 and
    // starts with 0.5.
    EXPECT_EQ(v.x.At(0, 1), 0.5f);
    EXPECT_EQ(v.x.At(2, 2), 1.0f);
    EXPECT_EQ(v.confounds, 1);
    // The row (1, 0.5, 1) of "DesignMatrix.txt".
    gy::GlmDesignMatrix row = v.x;
    // Only the row count is cut and the vector keeps all nine values, so the text must follow rows
    // and not the vector's size.
    row.rows = 1;
    EXPECT_EQ(gy::FormatDesignMatrixText(row), "1.000000 0.500000 1.000000 \n");
}

TEST(DesignMatrixView, CellsGreysAndZoom)
{
    struct Grey {
        float v;
        int g;
    };
    // The range -1 to 1 maps to greys 1 to 254 with 0 at 127. Values of 3 and -3 land on the ends,
    // 255 and 0.
    for (const Grey& c : {Grey{-1.0f, 1}, Grey{0.0f, 127}, Grey{0.5f, 191}, Grey{1.0f, 254}, Grey{3.0f, 255},
                          Grey{-3.0f, 0}, Grey{0.12345f, 143}})
        EXPECT_EQ(gy::DesignGreyLevel(c.v), c.g) << c.v;
    EXPECT_EQ(gy::DesignCellText(0.123456f), "0.1235");
    EXPECT_EQ(gy::DesignCellText(1.0f), "1");
    EXPECT_EQ(gy::DesignCellText(-0.5f), "-0.5");
    // A step up adds a tenth in whole numbers: 299 gives 328.9, cut to 328. The limit is tested
    // before the step, so a zoom just below 300 may pass it, while 300 itself stays.
    EXPECT_EQ(gy::DesignZoomIn(100), 110);
    EXPECT_EQ(gy::DesignZoomIn(110), 121);
    EXPECT_EQ(gy::DesignZoomIn(299), 328);
    EXPECT_EQ(gy::DesignZoomIn(300), 300);
    // Going out from 121 returns to 110, and 1 stays 1, so the zoom does not reach 0.
    EXPECT_EQ(gy::DesignZoomOut(121), 110);
    EXPECT_EQ(gy::DesignZoomOut(1), 1);
    const gy::DesignMatrixView unnamed = DmvDesign(1, {{1}, {1}}, {});
    // Column indices count from 0 but the replacement header counts from 1.
    EXPECT_EQ(gy::DesignColumnHeader(unnamed, 1), "Predictor 2");
}

// Fills the diagonal and the cells above it; those below stay 0. A column without variance is
// skipped, since corrcoef would divide by zero and give nan for it.
const char* const kDmvCorrcoefScript = R"PY(
import sys, numpy as np
d = sys.argv[1]
x = np.fromfile(d + '/extra.f32', dtype=np.float32).astype(np.float64).reshape(int(sys.argv[2]), -1)
n = x.shape[1]
r = np.zeros((n, n))
for i in range(n):
    for j in range(i, n):
        if x[:, i].std() > 0 and x[:, j].std() > 0:
            r[i, j] = np.corrcoef(x[:, i], x[:, j])[0, 1]
r.tofile(d + '/out.f64')
)PY";

TEST(DesignMatrixView, CorrelationMatrixEqualsNumpy)
{
    const int T = 40;
    std::vector<std::vector<float>> cols(4, std::vector<float>(T));
    for (int t = 0; t < T; ++t) {
        // Column 0 is a box-car of five volumes off and five on, column 2 contains half of it and
        // so correlates with it, and column 3 has no variance.
        cols[0][t] = (t / 5) % 2 ? 1.0f : 0.0f;
        cols[1][t] = static_cast<float>((t * 7) % 11) * 0.1f;
        cols[2][t] = cols[0][t] * 0.5f + static_cast<float>(t % 3);
        cols[3][t] = 1.0f;
    }
    const gy::DesignMatrixView v = DmvDesign(T, cols, {});
    const std::vector<double> py = stattest::RunReference(kDmvCorrcoefScript, "dmvcorr", {}, v.x.values, {std::to_string(T)});
    if (py.empty())
        GTEST_SKIP() << "python3 with numpy is missing";
    const std::vector<float> r = gy::PredictorCorrelationMatrix(v.x);
    ASSERT_EQ(r.size(), py.size());
    // The 16 cells are compared one by one, so the zeros below the diagonal are checked too.
    for (std::size_t k = 0; k < r.size(); ++k)
        EXPECT_NEAR(r[k], py[k], 1e-5) << k;
    EXPECT_EQ(r[3 * 4 + 3], 0.0f);  // the constant with itself
}

TEST(DesignMatrixView, CorrelationPageOfThreePredictorsAndConstant)
{
    // A and B anticorrelated, C orthogonal to both, the constant last.
    const gy::DesignMatrixView v =
        DmvDesign(4, {{1, 0, 1, 0}, {0, 1, 0, 1}, {1, 1, 0, 0}, {1, 1, 1, 1}}, {"A", "B", "C<1>", "Constant"});
    // A and B deviate from their means by 0.5 in opposite directions, giving -1. For A and C the
    // products are 0.25, -0.25, -0.25 and 0.25, which sum to 0.
    const std::string page = gy::FormatPredictorCorrelationPage(v, gy::PredictorCorrelationMatrix(v.x));
    // Cells below the diagonal are blank, the name C<1> is escaped, and the constant's row and
    // column have their own lighter colours. Its correlation is printed as 0, even with itself.
    const std::string expected =
        "<html>\n"
        " <head>\n"
        "  <title>Predictor Correlation Matrix</title>\n"
        "  <meta name=\"generator\" content=\"Gyrolux\">\n"
        " </head>\n"
        " <body bgcolor=#000000>\n"
        " <font face=\"Helvetica, Arial\" color=#ffffff>\n"
        "  <h2 align=\"left\"> Predictor Correlation Matrix</h2>\n"
        "  <hr /><br />\n"
        "  <font face=\"Helvetica, Arial\" color=#000000>\n"
        "   <table border=\"0\" cellpadding=\"8\" cellspacing=\"1\">\n"
        "   <tr><th bgcolor=#90f090></th>  <th bgcolor=#90f090>A</th>  <th bgcolor=#90f090>B</th>"
        "  <th bgcolor=#90f090>C&lt;1&gt;</th>  <th bgcolor=#c0f0c0>Constant</th>   </tr>\n"
        "   <tr>  <th bgcolor=#90f090>A</th>  <th bgcolor=#9090f0>1.000000</th>  <th bgcolor=#9090f0>-1.000000</th>"
        "  <th bgcolor=#9090f0>0.000000</th>  <th bgcolor=#b0b0f0>0.000000</th>   </tr>\n"
        "   <tr>  <th bgcolor=#90f090>B</th>  <th bgcolor=#9090f0></th>  <th bgcolor=#9090f0>1.000000</th>"
        "  <th bgcolor=#9090f0>0.000000</th>  <th bgcolor=#b0b0f0>0.000000</th>   </tr>\n"
        "   <tr>  <th bgcolor=#90f090>C&lt;1&gt;</th>  <th bgcolor=#9090f0></th>  <th bgcolor=#9090f0></th>"
        "  <th bgcolor=#9090f0>1.000000</th>  <th bgcolor=#b0b0f0>0.000000</th>   </tr>\n"
        "   <tr>  <th bgcolor=#c0f0c0>Constant</th>  <th bgcolor=#b0b0f0></th>  <th bgcolor=#b0b0f0></th>"
        "  <th bgcolor=#b0b0f0></th>  <th bgcolor=#b0b0f0>0.000000</th>   </tr>\n"
        "   </table>\n"
        "  </font>\n"
        " </body>\n"
        "</html>\n";
    EXPECT_EQ(page, expected);
}

}  // namespace
