/*
 * Turns a multi-study definition into the design matrix and the single course vector of a region's
 * fit, and runs that fit. The caller first sets the definition and the study counts,
 * ReadRoiGlmDesignFiles adds the single-run designs, and RebuildRoiGlmDesign can then be repeated
 * for another separation without reading files again. ConcatenateRoiCourses joins the courses in
 * study order for ComputeRoiGlm, which z-transforms and fits them.
 */
#include "statistics/roi/RoiGlmDesign.h"

#include "platform/AsciiCase.h"
#include "statistics/glm/ContrastTable.h"

#include <new>

namespace gy {

MultiStudyDefinition OneStudyDefinition(const std::string& studyFile, const std::string& rtcFile)
{
    MultiStudyDefinition def;
    def.studyFiles = {studyFile};
    def.designFiles = {rtcFile};
    return def;
}

bool IsRoiGlmDesignMatrixFile(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: in "/a.rtc/run" the dot is at 2 and the
    // slash at 6, so the file has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    return gy::AsciiEqualsNoCase(path.substr(dot + 1), "rtc");
}

bool ReadRoiGlmDesignFiles(RoiGlmDesign& d, std::string& message)
{
    return ReadMultiStudyDesignFiles(d.def, d.studyTimePoints, d.designFiles, message);
}

namespace {

// Works on local objects and writes to d only after the last return of false, so a refused
// separation leaves the former design in place.
bool RebuildRoiGlmDesignSteps(RoiGlmDesign& d, int separation, bool& namesMismatch, std::string& message)
{
    MultiStudyDesign built;
    if (!BuildMultiStudyDesignMatrix(separation, d.def.studyFiles, d.studyTimePoints, d.designFiles, built, message))
        return false;
    // The region's fit holds the design whole.
    message = MultiStudyWholeDesignRefusal(built.x);
    if (!message.empty())
        return false;
    namesMismatch = built.namesMismatch;
    // A copy, because dropping predictors changes it while d.design keeps the full matrix.
    GlmDesignMatrix x = built.x;
    // Taken before the drop: names are formed for all columns and then thinned by droppedColumns,
    // so that a name's study or subject still follows from its original position.
    const int columns = x.cols;
    GlmDesignState dropped;
    DropZeroPredictors(x, dropped);
    RoiGlmNaming naming;
    naming.separation = separation;
    naming.basePredictors = built.basePredictors;
    naming.baseNames = built.baseNames;
    naming.subjects = built.subjects;
    naming.studies = d.Studies();
    RoiGlmPredictorNames(naming, columns, dropped.droppedColumns, d.fullNames, d.shortNames);
    d.separation = separation;
    d.design = std::move(built);
    d.x = std::move(x);
    return true;
}

bool ComputeRoiGlmSteps(const RoiGlmDesign& d, Eigen::VectorXd y, RoiGlmComputation& out, std::string& message)
{
    // Checked first, since the z-transformation and the fit both pair course points with design
    // rows.
    if (y.size() != d.TimePoints()) {
        message = "ERROR: The design matrix does not match the time course of the region.";
        return false;
    }
    RoiGlmComputation c;
    // Changes y in place, which is why y is taken by value; it has to precede the move of y into
    // the problem.
    c.zTransform = ZTransformRoiCourse(y, d.studyTimePoints, d.zTransformation, d.x, d.Studies(),
                                       d.maxBaselinePredictorValue);
    c.contrasts = RoiGlmFitContrasts(d);
    RoiGlmProblem problem;
    problem.x = GlmDesignInDouble(d.x);
    problem.y = std::move(y);
    problem.studies = d.Studies();
    problem.contrasts = c.contrasts;
    problem.studyTimePoints = d.studyTimePoints;
    if (!FitRoiGlm(problem, c.result, message))
        return false;
    // Assigned only after a successful fit, so a failure leaves the caller's record as it was.
    out = std::move(c);
    return true;
}

}  // namespace

bool RebuildRoiGlmDesign(RoiGlmDesign& d, int separation, bool& namesMismatch, std::string& message)
{
    // The design and the fit run on the user-interface thread: memory that
    // cannot be had gives a message, not the end of the program.
    try {
        return RebuildRoiGlmDesignSteps(d, separation, namesMismatch, message);
    } catch (const std::bad_alloc&) {
        message = "ERROR: Not enough memory for the design matrix of the region's GLM!";
        return false;
    }
}

bool ConcatenateRoiCourses(const RoiGlmDesign& d, const std::vector<std::vector<float>>& courses, Eigen::VectorXd& y,
                           std::string& message)
{
    if (courses.size() != d.studyTimePoints.size()) {
        message = "ERROR: The time course of the region could not be read for every study.";
        return false;
    }
    long long n = 0;
    for (std::size_t s = 0; s < courses.size(); ++s) {
        // Checked per study, because two wrong lengths could cancel in the total: 90 and 110
        // points also add up to 2 x 100.
        if (static_cast<int>(courses[s].size()) != d.studyTimePoints[s]) {
            message = "ERROR: The time course of the region in study " + std::to_string(s + 1) + " has " +
                      std::to_string(courses[s].size()) + " points, its design matrix " +
                      std::to_string(d.studyTimePoints[s]) + " rows.";
            return false;
        }
        n += static_cast<long long>(courses[s].size());
    }
    // The checks above compare with the study counts, this one with the rows of the built matrix.
    if (n != d.TimePoints()) {
        message = "ERROR: The design matrix does not match the time course of the region.";
        return false;
    }
    y.resize(static_cast<Eigen::Index>(n));
    Eigen::Index at = 0;
    for (const std::vector<float>& c : courses)
        for (float v : c)
            y[at++] = static_cast<double>(v);
    return true;
}

// With 6 predictors of which 4 are listed, the weights {1, 0, 0, 0, -1, 0} become {1, 0, 0, 0, 0,
// 0}; a contrast with weights on the last two only becomes empty and is removed.
ContrastTable RoiGlmFitContrasts(const RoiGlmDesign& d)
{
    ContrastTable t = d.contrasts;
    const int p = d.Predictors(), listed = d.Listed();
    // Weights of predictors that are not listed do not count.
    ContrastTable out;
    for (int k = 0; k < t.nContrasts; ++k) {
        AddContrast(out, p, listed);
        for (int i = 0; i < listed; ++i)
            SetContrastValue(out, k, i, ContrastValue(t, k, i));
        if (static_cast<std::size_t>(k) < t.names.size())
            out.names[static_cast<std::size_t>(k)] = t.names[static_cast<std::size_t>(k)];
    }
    // Must follow the loop, which relies on contrast k having the same index in both tables.
    RemoveEmptyContrasts(out);
    return out;
}

bool ComputeRoiGlm(const RoiGlmDesign& d, Eigen::VectorXd y, RoiGlmComputation& out, std::string& message)
{
    try {
        return ComputeRoiGlmSteps(d, std::move(y), out, message);
    } catch (const std::bad_alloc&) {
        message = "ERROR: Not enough memory to fit the region's GLM!";
        return false;
    }
}

}  // namespace gy
