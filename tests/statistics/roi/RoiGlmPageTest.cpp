// The result page of a region's GLM fit for one and two studies (golden
// pages; the numbers are those of the fit checked against statsmodels), the
// Y3pred text and the plot records.
#include "statistics/glm/ContrastTable.h"
#include "statistics/roi/RoiGlmPage.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Task and ramp predictors over one study of 10 points or two of 6, with a
// set contrast (1 0) and a difference (1 -1).
struct RoiGoldenFit {
    // The problem is kept beside its result so that a test can add a contrast and fit again, and
    // so that the page takes its study count and contrast names from the problem that was fitted.
    gy::RoiGlmProblem problem;
    gy::RoiGlmResult result;
};

// Puts the two model columns first and one constant column per study after them, adds both
// contrasts, then fits. One study gives a 10 x 3 design, two give 12 x 4. A change to the data,
// the columns or the weights here shows up as different numbers in the golden pages below.
RoiGoldenFit MakeRoiGoldenFit(bool twoStudies)
{
    RoiGoldenFit g;
    gy::RoiGlmProblem& pr = g.problem;
    const int n = twoStudies ? 12 : 10;
    const double one[] = {3, 5, 4, 8, 9, 7, 4, 3, 9, 10};
    const double two[] = {3, 5, 4, 8, 9, 7, 14, 13, 19, 18, 12, 15};
    pr.studies = twoStudies ? 2 : 1;
    // The matrix must start at zero, because the loop writes only one study constant per row and
    // leaves the other one alone.
    pr.x = Eigen::MatrixXd::Zero(n, 2 + pr.studies);
    pr.y.resize(n);
    for (int t = 0; t < n; ++t) {
        // Position within the study, so that both predictors start again at the second study: row
        // 6 of the two-study design has ramp 0, not 3.
        const int local = twoStudies ? t % 6 : t;
        // Task is 1 where the position modulo 5 is 3 or 4: rows 3, 4, 8 and 9 of the single study,
        // but only positions 3 and 4 of each six-point study, since position 5 gives 0 again.
        pr.x(t, 0) = local % 5 >= 3 ? 1.0 : 0.0;
        pr.x(t, 1) = local * 0.5;
        // With two studies, rows 0 to 5 have their 1 in column 2 and rows 6 to 11 in column 3.
        // These constants absorb the difference in level between the studies, whose means are 6
        // and about 15.2.
        pr.x(t, 2 + (twoStudies ? t / 6 : 0)) = 1.0;
        pr.y[t] = twoStudies ? two[t] : one[t];
    }
    // p counts all columns and model only Task and Ramp: 3 and 2 for one study, 4 and 2 for two.
    const int p = static_cast<int>(pr.x.cols()), model = p - pr.studies;
    const int weights[2][2] = {{1, 0}, {1, -1}};
    for (int k = 0; k < 2; ++k) {
        // The row has to exist before its values are set; as the table starts empty, the row added
        // in pass k has index k.
        gy::AddContrast(pr.contrasts, p, model);
        for (int i = 0; i < 2; ++i)
            gy::SetContrastValue(pr.contrasts, k, i, weights[k][i]);
        // The label is made from the values, so this has to follow the loop that sets them. It
        // covers the model columns only: the second contrast is named "  1 -1", without an entry
        // for a study constant.
        gy::FormatContrastRow(pr.contrasts, k, model);
    }
    std::string message;
    // ASSERT_TRUE cannot be used here, as it returns without a value from a function that must
    // return one. A failed fit is therefore recorded with its message and the test goes on with
    // whatever the result holds.
    EXPECT_TRUE(gy::FitRoiGlm(pr, g.result, message)) << message;
    return g;
}

std::string RoiGoldenPage(const RoiGoldenFit& g, bool serial)
{
    gy::RoiGlmPageInput in;
    // The input only points to the result, so g has to outlive the formatting. A temporary passed
    // by the caller lasts long enough, because the page comes back as a string of its own.
    in.result = &g.result;
    in.studies = g.problem.studies;
    // Only the model predictors are named; the study constants take part in the fit but have no
    // row in the predictor table.
    in.listedNames = {"Task", "Ramp"};
    in.contrastNames = g.problem.contrasts.names;
    in.serialCorrection = serial;
    return gy::FormatRoiGlmPage(in);
}

}  // namespace

// Figures that must agree within the page: the contrast 1 -1 has the value 4.370 - 0.237 = 4.133,
// and the F of the contribution 1 0 is the square of its t, 4.604 squared being about 21.2, with
// the same p. The last table lists the set contrast but not the difference.
const char* const kRoiGoldenOneStudy = R"HTML(<html>
 <head>
  <title>ROI Time Course - GLM Results</title>
  <meta name="generator" content="Gyrolux">
 </head>
 <body bgcolor=#000000>
 <font face="Helvetica, Arial" color=#ffffff>
  <pre>
</pre>
  <h2 align="center"> ROI Time Course - GLM Results</h2>
  <hr /><br />
  </font>
  <font face="Helvetica, Arial" color=#000000>
  <table border="0" cellpadding="8" cellspacing="1">
  <tr bgcolor=#90f090><th colspan="6">ANOVA</th></tr>
  <tr bgcolor=#90f090><th>Source of Variation </th><th>df</th><th>SS</th><th>MS</th><th><i>F</i></th><th><i>p</i></th></tr>
  <tr bgcolor=#9090f0><td align="right"><b>Regression</b></td><td>2</td><td>53.215</td><td>26.607</td><td>15.038</td><td>0.002924</td></tr>
  <tr bgcolor=#9090f0><td align="right"><b>Residual</b></td><td>7</td><td>12.385</td><td> 1.769</td><td> </td><td> </td></tr>
  <tr bgcolor=#9090f0><td align="right"><b>Total</b></td><td>9</td><td>65.600</td><td> 7.289</td><td> </td><td> </td></tr>
  <tr bgcolor=#9090f0><td colspan="6">data points = 10 &nbsp; &nbsp; <b>R</b> = 0.901 &nbsp; adj.R = 0.870 &nbsp; &nbsp; <b>AR(1)</b> = -0.054</td></tr>
  </table>
  <br /><br />
  <table border="0" cellpadding="8" cellspacing="1">
  <tr bgcolor=#90f090><th>Predictor</th><th>beta</th><th>se</th><th><i>t</i></th><th><i>p</i></th></tr>
  <tr bgcolor=#9090f0><td align="right"><b>Task</b></td><td> 4.370</td><td> 0.949</td><td> 4.604</td><td>0.002472</td></tr>
  <tr bgcolor=#9090f0><td align="right"><b>Ramp</b></td><td> 0.237</td><td> 0.324</td><td> 0.732</td><td>0.487922</td></tr>
  </table>
  <br /><br />
  <table border="0" cellpadding="8" cellspacing="1">
  <tr bgcolor=#90f090><th>Contrast / LF</th><th>value</th><th>se</th><th><i>t</i></th><th><i>p</i></th></tr>
  <tr bgcolor=#9090f0><td align="right"><b>  1  0</b></td><td> 4.370</td><td> 0.949</td><td> 4.604</td><td>0.002472</td></tr>
  <tr bgcolor=#9090f0><td align="right"><b>  1 -1</b></td><td> 4.133</td><td> 1.126</td><td> 3.671</td><td>0.007958</td></tr>
  </table>
  <br /><br />
  <table border="0" cellpadding="8" cellspacing="1">
  <tr bgcolor=#90f090><th>Source of Variation </th><th>df</th><th>SS</th><th>MS</th><th><i>F</i></th><th><i>p</i></th></tr>
  <tr bgcolor=#9090f0><td align="right"><b>  1  0</b></td><td>1</td><td>37.506</td><td>37.506</td><td>21.198</td><td>0.002472</td></tr>
  </table>
  <br /><br />
  </font>
 </body>
</html>
)HTML";

// With two studies the regression has 3 degrees of freedom, so a Model | Confounds row tests the 2
// model predictors alone. Its R is the root of 12.727 / (12.727 + 54.106), or 0.436. The adjusted
// R is 0.000 because 1 - 6.763 / 6.683 is below zero. The second half repeats the tables after the
// serial correction, with 11 data points instead of 12 and 7 residual degrees of freedom instead
// of 8.
const char* const kRoiGoldenTwoStudies = R"HTML(<html>
 <head>
  <title>ROI Time Course - GLM Results</title>
  <meta name="generator" content="Gyrolux">
 </head>
 <body bgcolor=#000000>
 <font face="Helvetica, Arial" color=#ffffff>
  <pre>
</pre>
  <h2 align="center"> ROI Time Course - GLM Results</h2>
  <hr /><br />
  </font>
  <font face="Helvetica, Arial" color=#000000>
  <table border="0" cellpadding="8" cellspacing="1">
  <tr bgcolor=#90f090><th colspan="6">ANOVA</th></tr>
  <tr bgcolor=#90f090><th>Source of Variation </th><th>df</th><th>SS</th><th>MS</th><th><i>F</i></th><th><i>p</i></th></tr>
  <tr bgcolor=#9090f0><td align="right"><b>Regression</b></td><td>3</td><td>264.810</td><td>88.270</td><td>13.051</td><td>0.001895</td></tr>
  <tr bgcolor=#9090f0><td align="right"><b>Model | Confounds</b></td><td>2</td><td>12.727</td><td> 6.364</td><td> 0.941</td><td>0.429556</td></tr>
  <tr bgcolor=#9090f0><td align="right"><b>Residual</b></td><td>8</td><td>54.106</td><td> 6.763</td><td> </td><td> </td></tr>
  <tr bgcolor=#9090f0><td align="right"><b>Total</b></td><td>11</td><td>318.917</td><td>28.992</td><td> </td><td> </td></tr>
  <tr bgcolor=#9090f0><td colspan="6">data points = 12 &nbsp; &nbsp; Model | confounds: <b>R</b> = 0.436 &nbsp; adj.R = 0.000 &nbsp; &nbsp; <b>AR(1)</b> = -0.025</td></tr>
  </table>
  <br /><br />
  <table border="0" cellpadding="8" cellspacing="1">
  <tr bgcolor=#90f090><th>Predictor</th><th>beta</th><th>se</th><th><i>t</i></th><th><i>p</i></th></tr>
  <tr bgcolor=#9090f0><td align="right"><b>Task</b></td><td> 1.155</td><td> 1.750</td><td> 0.660</td><td>0.527634</td></tr>
  <tr bgcolor=#9090f0><td align="right"><b>Ramp</b></td><td> 0.793</td><td> 0.966</td><td> 0.821</td><td>0.435349</td></tr>
  </table>
  <br /><br />
  <table border="0" cellpadding="8" cellspacing="1">
  <tr bgcolor=#90f090><th>Contrast / LF</th><th>value</th><th>se</th><th><i>t</i></th><th><i>p</i></th></tr>
  <tr bgcolor=#9090f0><td align="right"><b>  1  0</b></td><td> 1.155</td><td> 1.750</td><td> 0.660</td><td>0.527634</td></tr>
  <tr bgcolor=#9090f0><td align="right"><b>  1 -1</b></td><td> 0.362</td><td> 2.322</td><td> 0.156</td><td>0.879967</td></tr>
  </table>
  <br /><br />
  <table border="0" cellpadding="8" cellspacing="1">
  <tr bgcolor=#90f090><th>Source of Variation </th><th>df</th><th>SS</th><th>MS</th><th><i>F</i></th><th><i>p</i></th></tr>
  <tr bgcolor=#9090f0><td align="right"><b>  1  0</b></td><td>1</td><td> 2.948</td><td> 2.948</td><td> 0.436</td><td>0.527634</td></tr>
  </table>
  <br /><br />
  <pre>

</pre>
  </font>
  <font face="Helvetica, Arial" color=#ffffff>
  <h3> After correction of serial correlations:</h3>
  <br />
  </font>
  <font face="Helvetica,Arial" color=#000000>
  <table border="0" cellpadding="8" cellspacing="1">
  <tr bgcolor=#90f090><th colspan="6">ANOVA</th></tr>
  <tr bgcolor=#90f090><th>Source of Variation </th><th>df</th><th>SS</th><th>MS</th><th><i>F</i></th><th><i>p</i></th></tr>
  <tr bgcolor=#9090f0><td align="right"><b>Regression</b></td><td>3</td><td>216.494</td><td>72.165</td><td>10.091</td><td>0.006174</td></tr>
  <tr bgcolor=#9090f0><td align="right"><b>Model | Confounds</b></td><td>2</td><td> 6.353</td><td> 3.176</td><td> 0.444</td><td>0.658256</td></tr>
  <tr bgcolor=#9090f0><td align="right"><b>Residual</b></td><td>7</td><td>50.057</td><td> 7.151</td><td> </td><td> </td></tr>
  <tr bgcolor=#9090f0><td align="right"><b>Total</b></td><td>10</td><td>266.551</td><td>26.655</td><td> </td><td> </td></tr>
  <tr bgcolor=#9090f0><td colspan="6">data points = 11 &nbsp; &nbsp; Model | confounds: <b>R</b> = 0.336 &nbsp; adj.R = 0.000 &nbsp; &nbsp; <b>AR(1)</b> = -0.043</td></tr>
  </table>
  <br /><br />
  <table border="0" cellpadding="8" cellspacing="1">
  <tr bgcolor=#90f090><th>Predictor</th><th>beta</th><th>se</th><th><i>t</i></th><th><i>p</i></th></tr>
  <tr bgcolor=#9090f0><td align="right"><b>Task</b></td><td> 1.136</td><td> 1.804</td><td> 0.630</td><td>0.548983</td></tr>
  <tr bgcolor=#9090f0><td align="right"><b>Ramp</b></td><td> 0.448</td><td> 1.088</td><td> 0.412</td><td>0.692851</td></tr>
  </table>
  <br /><br />
  <table border="0" cellpadding="8" cellspacing="1">
  <tr bgcolor=#90f090><th>Contrast / LF</th><th>value</th><th>se</th><th><i>t</i></th><th><i>p</i></th></tr>
  <tr bgcolor=#9090f0><td align="right"><b>  1  0</b></td><td> 1.136</td><td> 1.804</td><td> 0.630</td><td>0.548983</td></tr>
  <tr bgcolor=#9090f0><td align="right"><b>  1 -1</b></td><td> 0.688</td><td> 2.433</td><td> 0.283</td><td>0.785574</td></tr>
  </table>
  <br /><br />
  <table border="0" cellpadding="8" cellspacing="1">
  <tr bgcolor=#90f090><th>Source of Variation </th><th>df</th><th>SS</th><th>MS</th><th><i>F</i></th><th><i>p</i></th></tr>
  <tr bgcolor=#9090f0><td align="right"><b>  1  0</b></td><td>1</td><td> 2.834</td><td> 2.834</td><td> 0.396</td><td>0.548983</td></tr>
  </table>
  <br /><br />
  </font>
 </body>
</html>
)HTML";

TEST(RoiGlmPage, GoldenPagesOfOneAndTwoStudies)
{
    // The comparison is exact, including the padding of numbers, the spaces and the final newline,
    // so any change of layout needs a new golden text.
    EXPECT_EQ(RoiGoldenPage(MakeRoiGoldenFit(false), false), kRoiGoldenOneStudy);
    // The correction is switched on only here, so this page alone covers the section on serial
    // correlations.
    EXPECT_EQ(RoiGoldenPage(MakeRoiGoldenFit(true), true), kRoiGoldenTwoStudies);
}

TEST(RoiGlmPage, ContributionThatLeavesNoPredictorIsListedAsNotTested)
{
    RoiGoldenFit g = MakeRoiGoldenFit(false);
    gy::ContrastTable& t = g.problem.contrasts;
    // The fixture already holds contrasts 0 and 1, so this one has index 2. All three columns of
    // the one-study design get weight 1, the constant included, so taking them out leaves nothing
    // to fit as the reduced model.
    gy::AddContrast(t, 3, 3);
    for (int i = 0; i < 3; ++i)
        gy::SetContrastValue(t, 2, i, 1);
    // Only the two model columns go into the label, which is why the page is searched for "  1  1"
    // and not for three ones.
    gy::FormatContrastRow(t, 2, 2);
    std::string message;
    // The fixture's result was computed without the new contrast, so the fit has to run again
    // before the page is made.
    ASSERT_TRUE(gy::FitRoiGlm(g.problem, g.result, message)) << message;
    const std::string page = RoiGoldenPage(g, false);
    // The message spans five columns, which together with the label fills the six columns of the
    // contribution table.
    EXPECT_NE(page.find("<b>  1  1</b></td><td colspan=\"5\">not tested: no predictor would remain in the reduced "
                        "model</td></tr>\n"),
              std::string::npos);
}

TEST(RoiGlmPage, PredictionTextAndPlots)
{
    Eigen::VectorXd v(3);
    v << 1.5, -0.000123456789, 1234567.0;
    // Six significant digits are kept, small values stay in fixed notation and 1234567 turns into
    // 1.23457e+06. Each value ends in a space and CR LF, and one more CR LF closes the text.
    EXPECT_EQ(gy::FormatRoiGlmPrediction(v), "1.5 \r\n-0.000123457 \r\n1.23457e+06 \r\n\r\n");

    const RoiGoldenFit g = MakeRoiGoldenFit(false);
    const gy::RoiGlmPlot data = gy::RoiGlmDataModelPlot(g.result.plain, 10, false);
    // Stops the test here if the count is wrong, since the lines below index into the curves.
    ASSERT_EQ(data.curves.size(), 3u);
    // The first curve is e raised by the mean, and it is stored as float, hence the cast and the
    // float comparison.
    EXPECT_FLOAT_EQ(data.curves[0][2], static_cast<float>(g.result.plain.e[2] + g.result.plain.mean));
    // The outer parentheses keep the commas in the braces from being read as separators of macro
    // arguments.
    EXPECT_EQ(data.colours[0], (std::array<int, 3>{200, 0, 100}));
    EXPECT_EQ(data.xTickSeparation, 1);
    const gy::RoiGlmPlot corrected = gy::RoiGlmDataModelPlot(g.result.corrected, 10, true);
    EXPECT_EQ(corrected.title, "GLM - Data, Model and Residuals II");
    // The corrected fit has one point fewer, so the curve has 9 values although 10 is passed as
    // the count.
    EXPECT_EQ(corrected.curves[1].size(), 9u);
    EXPECT_EQ(corrected.dy, 300);
    const gy::RoiGlmPlot acf = gy::RoiGlmAutocorrelationPlot(g.result.plain.acf, false);
    EXPECT_EQ(acf.curves[0].size(), 3u);  // n = 10: lags 0 .. 2
    EXPECT_TRUE(acf.lockYRange);
    EXPECT_EQ(acf.xLabelOrigin, 0);
    EXPECT_EQ(acf.dx, 600);

    // Deconvolution: the estimates and standard errors of each group.
    gy::RoiDeconvolutionCurves curves;
    // Two groups of one point each; columns gives the design column behind each point, so group 1
    // at point 0 reads entry 1 of b and of se.
    curves.points = 1;
    curves.names = {"Task", "Ramp"};
    curves.columns = {{0}, {1}};
    // One colour is given for two groups. The second group then gets -1 in its first component, as
    // checked below, instead of a read past the end of the list.
    const gy::RoiGlmPlot dec = gy::RoiGlmDeconvolutionPlot(curves, g.result.plain, {{1, 2, 3}}, false);
    ASSERT_EQ(dec.curves.size(), 2u);
    EXPECT_FLOAT_EQ(dec.curves[1][0], static_cast<float>(g.result.plain.b[1]));
    EXPECT_FLOAT_EQ(dec.errors[0][0], static_cast<float>(g.result.plain.se[0]));
    EXPECT_EQ(dec.colours[1][0], -1);
    EXPECT_TRUE(dec.errorBars);
}
