#pragma once
// The design of a region's GLM fit as the user specifies it: the studies of
// a multi-study definition (or the one study of a design-matrix file) with
// their time-point counts and single-run designs, how predictors are
// separated, whether each study's course is z-transformed (and on which
// points), the contrasts to test, and the design matrix built from them. It
// lives apart from the document's own GLM, which a fit leaves untouched.
// Qt-free.

#include "statistics/glm/MultiStudy.h"
#include "statistics/roi/RoiGlmFit.h"

#include <string>
#include <vector>

namespace gy {

struct RoiGlmDesign {
    MultiStudyDefinition def;          // resolved study and design files
    std::vector<int> studyTimePoints;  // n_s of each study
    MultiStudyDesignFiles designFiles; // the single-run designs, each file read once
    int separation = 0;                // 0 none, 1 per study, 2 per subject
    int zTransformation = 0;           // 0 none, 1 full course, 2 baseline only
    float maxBaselinePredictorValue = 0.1f;
    bool showConfounds = false;        // list (and test) the study confounds too
    // Built by RebuildRoiGlmDesign.
    MultiStudyDesign design;
    GlmDesignMatrix x;                 // all-zero predictors dropped
    std::vector<std::string> fullNames, shortNames;
    ContrastTable contrasts;

    int Studies() const { return def.Studies(); }
    int Predictors() const { return x.cols; }
    int ModelPredictors() const { return std::max(0, x.cols - Studies()); }
    // The predictors the lists and tables show.
    int Listed() const { return showConfounds ? Predictors() : ModelPredictors(); }
    int Subjects() const { return static_cast<int>(design.subjects.size()); }
    int TimePoints() const { return x.rows; }
};

// The one-study definition of a design-matrix file (.rtc) on a study file.
MultiStudyDefinition OneStudyDefinition(const std::string& studyFile, const std::string& rtcFile);

// Whether a design file is a design matrix (.rtc, any case) rather than a
// multi-study definition.
bool IsRoiGlmDesignMatrixFile(const std::string& path);

// Reads the single-run designs of the definition for the study counts set.
bool ReadRoiGlmDesignFiles(RoiGlmDesign& d, std::string& message);

// Builds the design matrix for the separation: the multi-study design of the
// studies, its all-zero predictors dropped, the names formed. namesMismatch
// is set when the studies' designs name their predictors differently.
bool RebuildRoiGlmDesign(RoiGlmDesign& d, int separation, bool& namesMismatch, std::string& message);

// The region's courses of all studies (one per study, n_s values each) in
// one vector; false with the message when a course has another length.
bool ConcatenateRoiCourses(const RoiGlmDesign& d, const std::vector<std::vector<float>>& courses, Eigen::VectorXd& y,
                           std::string& message);

// The contrasts as the fit reads them: the weights of the listed predictors,
// 0 for the others; contrasts whose weights are all 0 left out.
ContrastTable RoiGlmFitContrasts(const RoiGlmDesign& d);

// The z-transformation of y as the design asks, then the fit.
struct RoiGlmComputation {
    RoiGlmResult result;
    RoiZTransformOutcome zTransform;
    ContrastTable contrasts;  // as fitted
};
bool ComputeRoiGlm(const RoiGlmDesign& d, Eigen::VectorXd y, RoiGlmComputation& out, std::string& message);

}  // namespace gy
