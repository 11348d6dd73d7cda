/*
 * Builds a displayable design from a predictor table and prepares its grid cells, grey levels,
 * headers, zoom steps and correlation page. The preview fills a local GlmDesignState, and the
 * functions work from their arguments without shared state. Cell texts and grey levels start from
 * the same four-decimal value, so they agree on a cell. The page formatter does not compute
 * correlations itself: it expects the matrix PredictorCorrelationMatrix makes from the same view's
 * x.
 */
#include "statistics/designs/DesignMatrixView.h"

#include "math/Statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace gy {

DesignMatrixView PreviewDesignOfPredictors(const PredictorTable& table, int timePoints)
{
    GlmDesignState design;
    const int p = table.Count();
    const int T = std::max(0, timePoints);
    design.designPredictors = p;
    design.designTimePoints = T;
    // Predictors lie one after another with T values each, so with T = 100 predictor 2 starts at
    // index 200. The zero fill completes rows shorter than T, and the loop cuts longer ones.
    design.designValues.assign(static_cast<std::size_t>(p) * static_cast<std::size_t>(T), 0.0f);
    for (int i = 0; i < p; ++i) {
        const std::vector<float>& row = table.rows[static_cast<std::size_t>(i)];
        for (int t = 0; t < T && static_cast<std::size_t>(t) < row.size(); ++t)
            design.designValues[static_cast<std::size_t>(i) * T + t] = row[static_cast<std::size_t>(t)];
    }
    design.designNames = table.names;
    design.designNames.resize(static_cast<std::size_t>(p));
    DesignMatrixView view;
    view.x = BuildSingleStudyDesign(design);
    DropZeroPredictors(view.x, design);
    RemoveDroppedDesignNames(design);
    const int n = view.x.cols;
    // n includes the constant, so n - 1 names are copied, which needs columns and names to have
    // been dropped alike. Of 5 predictors with one all zero, n is 5 and 4 names precede
    // "Constant".
    view.names.assign(design.designNames.begin(), design.designNames.begin() + (n - 1));
    view.names.push_back("Constant");
    view.confounds = 1;
    return view;
}

float DesignCellValue(float v)
{
    // The round trip through text yields the number as displayed: 0.123456 becomes 0.1235. Even
    // the largest float fits the 64 characters.
    char text[64];
    std::snprintf(text, sizeof text, "%6.4f", static_cast<double>(v));
    return std::strtof(text, nullptr);
}

std::string DesignCellText(float v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(DesignCellValue(v)));
    return text;
}

int DesignGreyLevel(float v)
{
    // Zero maps to 127, 1 to 254 and -1 to 1, because trunc cuts towards zero.
    const double g = std::trunc(static_cast<double>(DesignCellValue(v)) * 127.0 + 0.5) + 127.0;
    // The negated test also catches NaN, which must not reach the integer cast.
    if (!(g >= 0.0))
        return 0;
    return static_cast<int>(std::min(255.0, g));
}

std::string DesignColumnHeader(const DesignMatrixView& view, int column)
{
    // Numbered headers apply only when there are no names at all; otherwise a column out of range
    // gets an empty header.
    if (!view.names.empty()) {
        if (column >= 0 && static_cast<std::size_t>(column) < view.names.size())
            return view.names[static_cast<std::size_t>(column)];
        return {};
    }
    return "Predictor " + std::to_string(column + 1);
}

int DesignZoomIn(int percent)
{
    return percent <= 299 ? percent * 11 / 10 : percent;
}

int DesignZoomOut(int percent)
{
    // 2 becomes 1 and 1 stays, so a positive zoom never reaches 0.
    return percent >= 2 ? percent * 10 / 11 : percent;
}

std::vector<float> PredictorCorrelationMatrix(const GlmDesignMatrix& x)
{
    const int n = x.cols;
    const int T = x.rows;
    // PearsonR gets a pointer to T consecutive values, so each column is copied out first.
    std::vector<std::vector<float>> columns(static_cast<std::size_t>(n), std::vector<float>(static_cast<std::size_t>(T)));
    for (int j = 0; j < n; ++j)
        for (int t = 0; t < T; ++t)
            columns[static_cast<std::size_t>(j)][static_cast<std::size_t>(t)] = x.At(t, j);
    std::vector<float> r(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0f);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j)
            PearsonR(columns[static_cast<std::size_t>(i)].data(), columns[static_cast<std::size_t>(j)].data(),
                     static_cast<std::uint32_t>(T), &r[static_cast<std::size_t>(i) * n + j]);
    return r;
}

namespace {

void DmvAppendCell(std::string& page, const char* colour, const std::string& text)
{
    page += "  <th bgcolor=#";
    page += colour;
    page += '>';
    page += text;
    page += "</th>";
}

// Predictor names go into the page as text.
std::string DmvEscapedName(const std::string& name)
{
    // Each input character is handled once, so the ampersand of an entity just written is not
    // escaped again.
    std::string out;
    for (char c : name) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

std::string FormatPredictorCorrelationPage(const DesignMatrixView& view, const std::vector<float>& r)
{
    const int n = view.x.cols;
    // Columns from index g on are confounds and get the paler colours: with n = 5 and one
    // confound, g is 4 and only the last column is paler.
    const int g = n - std::max(0, view.confounds);
    std::string page =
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
        "   <table border=\"0\" cellpadding=\"8\" cellspacing=\"1\">\n";
    auto header = [&](int i) {
        DmvAppendCell(page, i + 1 > g ? "c0f0c0" : "90f090", DmvEscapedName(DesignColumnHeader(view, i)));
    };
    page += "   <tr><th bgcolor=#90f090></th>";
    for (int i = 0; i < n; ++i)
        header(i);
    page += "   </tr>\n";
    for (int i = 0; i < n; ++i) {
        page += "   <tr>";
        header(i);
        for (int j = 0; j < n; ++j) {
            std::string text;
            if (j >= i) {
                char value[64];
                const std::size_t at = static_cast<std::size_t>(i) * n + j;
                // A matrix shorter than n * n prints zeros instead of being read past its end.
                std::snprintf(value, sizeof value, "%f", static_cast<double>(at < r.size() ? r[at] : 0.0f));
                text = value;
            }
            DmvAppendCell(page, (i + 1 > g || j + 1 > g) ? "b0b0f0" : "9090f0", text);
        }
        page += "   </tr>\n";
    }
    page += "   </table>\n  </font>\n </body>\n</html>\n";
    return page;
}

} // namespace gy
