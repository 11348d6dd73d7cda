// What runs after a multi-study definition (.mdm) is read: its design files
// (.rtc) read (each file once), the design of all studies built for each way
// of separating the predictors, its all-zero predictors dropped and its
// predictors named, the baseline points counted, and the design of the ROI
// GLM built for the definition's separation and, when small, fitted to a
// made-up course. Every refusal has a
// message; a built design has the shape its studies ask for, within the
// memory bound.
//
// An input is a pack: the .mdm text, then parts separated by a line
// "--8<--"; part k is the file "k.rtc". A study's design file is looked for
// by its file name in the target's folder (so 1.rtc, 2.rtc, ... are found);
// a study's time points are the number that ends its file's stem
// ("S1_run_40.vtc": 40), or none.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/MultiStudy.h"
#include "statistics/roi/RoiGlmDesign.h"

#include <Eigen/Dense>

#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kMaxParts = 64;
// Designs up to this many values go through the later steps.
constexpr std::uint64_t kMaxWorkedValues = std::uint64_t{1} << 23;
// "DesignMatrix.txt" is written for designs up to this many values.
constexpr std::size_t kMaxFormattedValues = std::size_t{1} << 20;
// ROI fits up to this many values.
constexpr std::uint64_t kMaxFittedValues = 200000;

std::string FileNameOf(const std::string& path)
{
    const std::size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

int PointsOf(const std::string& studyFile)
{
    std::string stem = FileNameOf(studyFile);
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos)
        stem.resize(dot);
    std::size_t digits = stem.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(stem[digits - 1])))
        --digits;
    if (digits == stem.size() || stem.size() - digits > 6)
        return 0;
    return std::stoi(stem.substr(digits));
}

void CheckDesign(const gy::MultiStudyDesign& d, int separation, const gy::MultiStudyDefinition& def,
                 const std::vector<int>& points, const gy::MultiStudyDesignFiles& designs)
{
    const int S = def.Studies();
    long long T = 0;
    for (int p : points)
        T += p;
    const int P = static_cast<int>(designs.ForStudy(0).curves.size());
    GYFUZZ_CHECK(d.x.rows == T);
    GYFUZZ_CHECK(d.x.cols == gy::MultiStudyColumns(separation, P, S, static_cast<int>(d.subjects.size())));
    GYFUZZ_CHECK(d.x.Holds());
    // Held study by study, never whole.
    GYFUZZ_CHECK(d.x.values.empty() && d.x.blocks.size() == static_cast<std::size_t>(S));
    GYFUZZ_CHECK(d.studyTimePoints == points);
    // Every row has its study's constant.
    int row = 0;
    for (int s = 0; s < S; ++s)
        for (int t = 0; t < points[static_cast<std::size_t>(s)]; ++t, ++row)
            GYFUZZ_CHECK(d.x.At(row, d.x.cols - S + s) == 1.0f);
}

void WorkDesign(const gy::MultiStudyDesign& d, int separation, int S, const std::vector<int>& points)
{
    gy::GlmDesignMatrix x = d.x;
    const int columns = x.cols;
    gy::GlmDesignState dropped;
    gy::DropZeroPredictors(x, dropped);
    GYFUZZ_CHECK(x.cols == columns - dropped.droppedPredictors && x.cols >= 1 && x.rows == d.x.rows);
    GYFUZZ_CHECK(x.Holds());
    std::vector<std::string> names = gy::MultiStudyPredictorNames(d, separation, columns, S);
    GYFUZZ_CHECK(static_cast<int>(names.size()) == columns);
    for (int at : dropped.droppedColumns) {
        GYFUZZ_CHECK(at >= 0 && at < static_cast<int>(names.size()));
        names.erase(names.begin() + at);
    }
    GYFUZZ_CHECK(static_cast<int>(names.size()) == x.cols);
    const gy::MultiStudyBaseline baseline = gy::CountMultiStudyBaseline(x, points, S, 0.1f);
    GYFUZZ_CHECK(baseline.flags.size() == static_cast<std::size_t>(x.rows));
    GYFUZZ_CHECK(baseline.total >= 0 && baseline.total <= x.rows);
    bool refused = false;
    GYFUZZ_CHECK(!gy::BaselineInfoText(baseline, x.rows, refused).empty());
    if (static_cast<std::size_t>(x.rows) * static_cast<std::size_t>(x.cols) <= kMaxFormattedValues)
        GYFUZZ_CHECK(!gy::FormatDesignMatrixText(x).empty() || x.rows == 0);
}

void WorkRoiDesign(const gy::MultiStudyDefinition& def, const std::vector<int>& points,
                   const gy::MultiStudyDesignFiles& designs, int separation)
{
    gy::RoiGlmDesign r;
    r.def = def;
    r.studyTimePoints = points;
    r.designFiles = designs;
    r.zTransformation = def.zTransformation;
    bool mismatch = false;
    std::string message;
    if (!gy::RebuildRoiGlmDesign(r, separation, mismatch, message)) {
        gyfuzz::Note("roi design refused");
        GYFUZZ_CHECK(!message.empty());
        return;
    }
    gyfuzz::Note("roi design built");
    GYFUZZ_CHECK(r.fullNames.size() == static_cast<std::size_t>(r.Predictors()));
    GYFUZZ_CHECK(r.shortNames.size() == r.fullNames.size());
    const std::uint64_t values = static_cast<std::uint64_t>(r.x.rows) * static_cast<std::uint64_t>(r.x.cols);
    if (values > kMaxFittedValues || r.x.cols > 300)
        return;
    if (r.Listed() > 0) {
        gy::AddContrast(r.contrasts, r.Predictors(), r.Listed());
        gy::SetContrastValue(r.contrasts, 0, 0, 1);
    }
    Eigen::VectorXd y(r.TimePoints());
    for (int t = 0; t < r.TimePoints(); ++t)
        y[t] = 100.0 + (t * 7919 % 13) + (r.x.cols > 0 ? 5.0 * r.x.At(t, 0) : 0.0);
    gy::RoiGlmComputation c;
    if (!gy::ComputeRoiGlm(r, y, c, message)) {
        gyfuzz::Note("roi fit refused");
        GYFUZZ_CHECK(!message.empty());
        return;
    }
    gyfuzz::Note("roi fitted");
    GYFUZZ_CHECK(c.result.plain.b.size() == r.Predictors());
}

}  // namespace

GY_FUZZ_TARGET(fuzz_mdm_design)
{
    gyfuzz::EmptyWorkFolder();
    const std::vector<std::string_view> parts =
        gyfuzz::SplitPacked(std::string_view(reinterpret_cast<const char*>(data), size), kMaxParts);
    for (std::size_t k = 1; k < parts.size(); ++k)
        gyfuzz::WriteWorkFile(std::to_string(k) + ".rtc", parts[k].data(), parts[k].size());

    gy::MultiStudyDefinition def;
    std::string message;
    if (!gy::ParseMdmText(std::string(parts[0]), "fuzz.mdm", def, message)) {
        gyfuzz::Note("mdm refused");
        return 0;
    }
    std::set<std::string> named;
    std::vector<int> points;
    for (int s = 0; s < def.Studies(); ++s) {
        std::string& design = def.designFiles[static_cast<std::size_t>(s)];
        design = (gyfuzz::WorkFolder() / FileNameOf(design)).string();
        named.insert(design);
        points.push_back(PointsOf(def.studyFiles[static_cast<std::size_t>(s)]));
    }
    gy::MultiStudyDesignFiles designs;
    if (!gy::ReadMultiStudyDesignFiles(def, points, designs, message)) {
        gyfuzz::Note("design files refused");
        GYFUZZ_CHECK(!message.empty());
        return 0;
    }
    gyfuzz::Note("design files read");
    GYFUZZ_CHECK(designs.Studies() == def.Studies());
    GYFUZZ_CHECK(designs.files.size() <= named.size());
    for (int s = 0; s < def.Studies(); ++s) {
        const int f = designs.studyFile[static_cast<std::size_t>(s)];
        GYFUZZ_CHECK(f >= 0 && f < static_cast<int>(designs.files.size()));
        GYFUZZ_CHECK(designs.ForStudy(s).nTimePoints == points[static_cast<std::size_t>(s)]);
    }
    std::set<int> separations = {def.separation, 0, 1, 2};
    for (int separation : separations) {
        gy::MultiStudyDesign d;
        if (!gy::BuildMultiStudyDesignMatrix(separation, def.studyFiles, points, designs, d, message)) {
            gyfuzz::Note("design refused");
            GYFUZZ_CHECK(!message.empty());
            continue;
        }
        gyfuzz::Note("design built");
        CheckDesign(d, separation, def, points, designs);
        if (static_cast<std::size_t>(d.x.rows) * static_cast<std::size_t>(d.x.cols) > kMaxWorkedValues)
            continue;
        WorkDesign(d, separation, def.Studies(), points);
        // The ROI GLM builds its design again: once, for the definition's separation.
        if (separation == def.separation)
            WorkRoiDesign(def, points, designs, separation);
    }
    return 0;
}
