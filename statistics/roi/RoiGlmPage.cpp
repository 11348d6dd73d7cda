/*
 * Turns a finished GLM fit of a region into output: an HTML page, a text of predicted values and
 * plain records for plot windows. Nothing is fitted here; the code reads the statistics records
 * and formats or narrows their numbers, so the fit must be complete before any of it is called.
 * The page runs one table builder over the plain fit and, when serial correction is on, again over
 * the corrected one. The plot builders work on one fit at a time, and their corrected flag changes
 * only the title and the placement.
 */
#include "statistics/roi/RoiGlmPage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace gy {

namespace {

// printf into a string.
std::string RoiPageFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up the argument list it is given, so it works on a copy and leaves
    // the original for the pass that writes.
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // The extra character holds the terminating zero that vsnprintf writes; the resize at the end
    // cuts it off again. A negative size, which reports a formatting error, counts as 0 and yields
    // an empty string.
    std::string out(static_cast<std::size_t>(std::max(size, 0)) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    va_end(args);
    out.resize(static_cast<std::size_t>(std::max(size, 0)));
    return out;
}

const char* const kRoiTableOpen = "  <table border=\"0\" cellpadding=\"8\" cellspacing=\"1\">\n";
const char* const kRoiTableClose = "  </table>\n  <br /><br />\n";
const char* const kRoiSourceHeader =
    "  <tr bgcolor=#90f090><th>Source of Variation </th><th>df</th><th>SS</th><th>MS</th><th><i>F</i></th><th><i>p</i>"
    "</th></tr>\n";
// Takes a name, an int for df and then four doubles. Variadic arguments are not converted to fit
// the format, so callers must pass exactly these types in this order.
const char* const kRoiSourceRow = "  <tr bgcolor=#9090f0><td align=\"right\"><b>%s</b></td><td>%i</td><td>%6.3f</td>"
                                  "<td>%6.3f</td><td>%6.3f</td><td>%8.6f</td></tr>\n";
const char* const kRoiEstimateRow = "  <tr bgcolor=#9090f0><td align=\"right\"><b>%s</b></td><td>%6.3f</td>"
                                    "<td>%6.3f</td><td>%6.3f</td><td>%8.6f</td></tr>\n";

// Appends the tables of one fit to html. rho is passed separately because its source differs
// between the two fits, while the names and the study count in `in` serve both.
void AppendRoiTables(std::string& html, const RoiGlmStatistics& s, const RoiGlmPageInput& in, double rho)
{
    const int n = s.n, p = s.p, studies = in.studies;
    html += kRoiTableOpen;
    html += "  <tr bgcolor=#90f090><th colspan=\"6\">ANOVA</th></tr>\n";
    html += kRoiSourceHeader;
    // The constant takes one degree of freedom, so n = 200 and p = 5 give 4 for regression, 195
    // for the residual and 199 in total. With p = 1 the divisor is held at 1 to avoid dividing by
    // zero.
    html += RoiPageFormat(kRoiSourceRow, "Regression", p - 1, s.ssReg, s.ssReg / std::max(p - 1, 1), s.f, s.pF);
    if (studies > 1 && s.beyond.valid)
        html += RoiPageFormat(kRoiSourceRow, "Model | Confounds", s.beyond.df, s.beyond.ss,
                              s.beyond.ss / std::max(s.beyond.df, 1), s.beyond.f, s.beyond.p);
    html += RoiPageFormat("  <tr bgcolor=#9090f0><td align=\"right\"><b>Residual</b></td><td>%i</td><td>%6.3f</td>"
                          "<td>%6.3f</td><td> </td><td> </td></tr>\n",
                          n - p, s.ssRes, s.msRes);
    html += RoiPageFormat("  <tr bgcolor=#9090f0><td align=\"right\"><b>Total</b></td><td>%i</td><td>%6.3f</td>"
                          "<td>%6.3f</td><td> </td><td> </td></tr>\n",
                          n - 1, s.ssTot, s.ssTot / std::max(n - 1, 1));
    // With several studies, R and adjusted R come from the model beyond the confounds, so level
    // differences between studies do not count as explained variance.
    if (studies < 2)
        html += RoiPageFormat("  <tr bgcolor=#9090f0><td colspan=\"6\">data points = %i &nbsp; &nbsp; <b>R</b> = %4.3f "
                              "&nbsp; adj.R = %4.3f &nbsp; &nbsp; <b>AR(1)</b> = %4.3f</td></tr>\n",
                              n, s.r, s.adjustedR, rho);
    else
        html += RoiPageFormat("  <tr bgcolor=#9090f0><td colspan=\"6\">data points = %i &nbsp; &nbsp; Model | "
                              "confounds: <b>R</b> = %4.3f &nbsp; adj.R = %4.3f &nbsp; &nbsp; <b>AR(1)</b> = %4.3f"
                              "</td></tr>\n",
                              n, s.beyond.r, s.beyond.adjustedR, rho);
    html += kRoiTableClose;

    html += kRoiTableOpen;
    html += "  <tr bgcolor=#90f090><th>Predictor</th><th>beta</th><th>se</th><th><i>t</i></th><th><i>p</i></th></tr>\n";
    // Name k belongs to column k of the design. A list holding only the model predictors ends the
    // loop before the confounds, which come last; names beyond the fitted betas are dropped.
    for (std::size_t k = 0; k < in.listedNames.size() && static_cast<Eigen::Index>(k) < s.b.size(); ++k) {
        const auto i = static_cast<Eigen::Index>(k);
        html += RoiPageFormat(kRoiEstimateRow, in.listedNames[k].c_str(), s.b[i], s.se[i], s.t[i], s.pT[i]);
    }
    html += kRoiTableClose;

    if (!s.contrasts.empty()) {
        html += kRoiTableOpen;
        html += "  <tr bgcolor=#90f090><th>Contrast / LF</th><th>value</th><th>se</th><th><i>t</i></th>"
                "<th><i>p</i></th></tr>\n";
        for (std::size_t c = 0; c < s.contrasts.size(); ++c) {
            const RoiGlmContrastTest& ct = s.contrasts[c];
            const std::string name = c < in.contrastNames.size() ? in.contrastNames[c] : std::string();
            html += RoiPageFormat(kRoiEstimateRow, name.c_str(), ct.value, ct.se, ct.t, ct.p);
        }
        html += kRoiTableClose;
    }
    if (!s.contributions.empty()) {
        html += kRoiTableOpen;
        html += kRoiSourceHeader;
        for (const RoiGlmContribution& cb : s.contributions) {
            // The list holds qualifying contrasts only, so its position is not the contrast's
            // number. If contrasts 0 and 2 qualify, the second entry must take name 2, not name 1.
            const auto c = static_cast<std::size_t>(cb.contrast);
            const std::string name = c < in.contrastNames.size() ? in.contrastNames[c] : std::string();
            if (cb.skipped)
                html += RoiPageFormat("  <tr bgcolor=#9090f0><td align=\"right\"><b>%s</b></td><td colspan=\"5\">not "
                                      "tested: no predictor would remain in the reduced model</td></tr>\n",
                                      name.c_str());
            else
                html += RoiPageFormat(kRoiSourceRow, name.c_str(), cb.q, cb.extraSS, cb.ms, cb.f, cb.p);
        }
        html += kRoiTableClose;
    }
}

}  // namespace

std::string FormatRoiGlmPage(const RoiGlmPageInput& in)
{
    std::string html = "<html>\n"
                       " <head>\n"
                       "  <title>ROI Time Course - GLM Results</title>\n"
                       "  <meta name=\"generator\" content=\"Gyrolux\">\n"
                       " </head>\n"
                       " <body bgcolor=#000000>\n"
                       " <font face=\"Helvetica, Arial\" color=#ffffff>\n"
                       "  <pre>\n</pre>\n"
                       "  <h2 align=\"center\"> ROI Time Course - GLM Results</h2>\n"
                       "  <hr /><br />\n"
                       "  </font>\n"
                       "  <font face=\"Helvetica, Arial\" color=#000000>\n";
    // Without a result the page still comes out as a complete document with its heading, but has
    // no tables.
    if (in.result) {
        const RoiGlmResult& r = *in.result;
        AppendRoiTables(html, r.plain, in, r.rho);
        if (in.serialCorrection) {
            html += "  <pre>\n\n</pre>\n"
                    "  </font>\n"
                    "  <font face=\"Helvetica, Arial\" color=#ffffff>\n"
                    "  <h3> After correction of serial correlations:</h3>\n"
                    "  <br />\n"
                    "  </font>\n"
                    "  <font face=\"Helvetica,Arial\" color=#000000>\n";
            // The corrected fit's AR(1) figure is what remains after the correction: lag 1 of its
            // own residual autocorrelation, or 0 when no lag beyond 0 was computed.
            AppendRoiTables(html, r.corrected, in, r.corrected.acf.size() > 1 ? r.corrected.acf[1] : 0.0);
        }
    }
    html += "  </font>\n"
            " </body>\n"
            "</html>\n";
    return html;
}

std::string FormatRoiGlmPrediction(const Eigen::VectorXd& values)
{
    std::string out;
    // The line ends are already CR LF, so the text should be written in binary mode; text mode on
    // Windows would add a second CR. An empty vector leaves just the closing line end.
    for (Eigen::Index t = 0; t < values.size(); ++t)
        out += RoiPageFormat("%g \r\n", values[t]);
    out += "\r\n";
    return out;
}

RoiGlmPlot RoiGlmDataModelPlot(const RoiGlmStatistics& s, int nForTicks, bool corrected)
{
    RoiGlmPlot plot;
    plot.title = corrected ? "GLM - Data, Model and Residuals II" : "GLM - Data, Model and Residuals";
    const auto n = static_cast<std::size_t>(s.n);
    std::vector<float> residual(n), data(n), model(n);
    for (std::size_t t = 0; t < n; ++t) {
        const auto i = static_cast<Eigen::Index>(t);
        // Residuals scatter around zero; adding the mean lifts them to the level of the data so
        // that the three curves share one axis. With a mean of 100, a residual of -2 is drawn at
        // 98.
        residual[t] = static_cast<float>(s.e[i] + s.mean);
        data[t] = static_cast<float>(s.y[i]);
        model[t] = static_cast<float>(s.yhat[i]);
    }
    // Colours and line thicknesses below follow this order: residuals, data, model.
    plot.curves = {std::move(residual), std::move(data), std::move(model)};
    plot.errors.assign(3, std::vector<float>(n, 0.0f));
    plot.colours = {{200, 0, 100}, {50, 50, 255}, {50, 255, 50}};
    plot.lineThickness = {2, 0, 0};
    plot.xLabel = "Time";
    // About ten ticks: 240 points give a separation of 24. Fewer than 10 points would give 0, so 1
    // is the minimum.
    plot.xTickSeparation = std::max(1, nForTicks / 10);
    plot.dx = 0;
    plot.dy = corrected ? 300 : 0;
    plot.width = 600;
    plot.height = 300;
    return plot;
}

RoiGlmPlot RoiGlmAutocorrelationPlot(const std::vector<double>& acf, bool corrected)
{
    RoiGlmPlot plot;
    plot.title = corrected ? "Autocorrelation Function of Residuals II" : "Autocorrelation Function of Residuals";
    plot.curves = {std::vector<float>(acf.begin(), acf.end())};
    plot.errors = {std::vector<float>(acf.size(), 0.0f)};
    plot.colours = {{100, 100, 255}};
    plot.lineThickness = {0};
    plot.symbolSize = 3;
    // A correlation lies between -1 and 1, so the fixed range keeps the plain and the corrected
    // plot comparable by eye.
    plot.lockYRange = true;
    plot.yMin = -1.0f;
    plot.yMax = 1.0f;
    plot.xLabel = "Lag";
    plot.yLabel = "r";
    plot.xTickSeparation = 2;
    plot.xLabelOrigin = 0;  // the first point is lag 0
    // Equals the width of the data plot, which puts this one directly to its right, in the same
    // row.
    plot.dx = 600;
    plot.dy = corrected ? 300 : 0;
    plot.width = 400;
    plot.height = 300;
    return plot;
}

RoiGlmPlot RoiGlmDeconvolutionPlot(const RoiDeconvolutionCurves& curves, const RoiGlmStatistics& s,
                                   const std::vector<std::array<int, 3>>& colours, bool corrected)
{
    RoiGlmPlot plot;
    plot.title = corrected ? "Event-Related Deconvolution Plot after correction of serial correlations"
                           : "Event-Related Deconvolution Plot";
    for (std::size_t c = 0; c < curves.columns.size(); ++c) {
        std::vector<float> values, errors;
        for (const int k : curves.columns[c]) {
            // Columns index the fit's betas; the first one past their end cuts the curve short.
            // Value and error are added together, so both lists keep equal length.
            if (k >= s.b.size())
                break;
            values.push_back(static_cast<float>(s.b[k]));
            errors.push_back(static_cast<float>(s.se[k]));
        }
        // Even an empty curve is added, which keeps curves, errors, colours and thicknesses
        // aligned by index.
        plot.curves.push_back(std::move(values));
        plot.errors.push_back(std::move(errors));
        plot.colours.push_back(c < colours.size() ? colours[c] : std::array<int, 3>{-1, -1, -1});
        plot.lineThickness.push_back(0);
    }
    plot.symbolSize = 3;
    plot.errorBars = true;
    plot.xLabel = "Data points (1 = stimulus onset)";
    plot.yLabel = "Beta weights";
    plot.xTickSeparation = 2;
    // Shifted by one plot width, the corrected plot stands beside the plain one instead of below
    // it.
    plot.dx = corrected ? 400 : 0;
    plot.dy = 0;
    plot.width = 400;
    plot.height = 500;
    return plot;
}

}  // namespace gy
