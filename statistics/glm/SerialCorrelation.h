#pragma once
// Serial-correlation correction of a GLM: the grid of 19 AR(1) coefficients,
// the inverses of the prewhitened design per grid slot (full and reduced
// models, with the prewhitened predictor means) and the prewhitened refit of
// one voxel's time course.

#include "statistics/glm/GlmMatrix.h"

#include <Eigen/Dense>

#include <array>
#include <cstdint>
#include <vector>

namespace gy {

constexpr int kAr1Slots = 19;

// rho of each slot: a float accumulator that starts at 0.05 and adds 0.05f.
std::array<float, kAr1Slots> Ar1SlotValues();
// The slot of a coefficient: trunc(20 r + 0.5) - 1, limited to 0..18.
int Ar1Slot(float r);

// The runs of a design of T rows: the lengths of its consecutive runs (the
// studies of a multi-study GLM), each prewhitened on its own: the first
// time point of a run has no point before it in its run, and the row that
// would join one run to the next is no AR(1) innovation. Lengths that do not
// add up to T (none: a single study) give one run of T rows.
std::vector<int> Ar1Runs(const std::vector<std::uint32_t>& lengths, int T);
std::vector<int> Ar1Runs(const std::vector<int>& lengths, int T);
// The prewhitened rows of T time points in runs: T - (number of runs).
int Ar1PrewhitenedRows(const std::vector<int>& runs);

// The rows X*[t] = X[t + 1] - rho X[t] over all columns for every t + 1 that
// is not the first point of its run, run after run: T - runs rows (T - 1 for
// one run).
Eigen::MatrixXd PrewhitenDesign(const Eigen::MatrixXd& x, double rho, const std::vector<int>& runs = {});
// The same of a course.
Eigen::VectorXd PrewhitenCourse(const Eigen::VectorXd& y, double rho, const std::vector<int>& runs = {});

// The correlation within runs at a lag: the Pearson correlation of the pairs
// (e[t], e[t + lag]) whose two values lie in one run (0 without two pairs or
// without spread). The runs are `lengths` consecutive values each from e[0]
// on, `gap` values apart: 0 for values of every time point, 1 for the rows of
// prewhitened runs laid out at their time points (the row of each run's first
// point, which has none, between them).
float LagCorrelationWithinRuns(const double* e, const std::vector<int>& lengths, int lag, int gap = 0);

struct Ar1SlotTables {
    std::vector<Eigen::MatrixXd> full;    // (X*'X*)^-1
    std::vector<Eigen::MatrixXd> zero;    // columns with selection 0
    std::vector<Eigen::MatrixXd> nonPos;  // columns with selection <= 0
    std::vector<Eigen::MatrixXd> nonNeg;  // columns with selection >= 0
    std::vector<Eigen::VectorXd> means;   // mean of each prewhitened column
};

struct Ar1Request {
    const std::vector<float>* selection = nullptr;  // one value per column, for the reduced sets
    bool zero = false;
    bool nonPos = false;
    bool nonNeg = false;
    bool means = false;
};

// Fills the tables for every slot, the design prewhitened run by run; not ok
// at the first singular matrix.
GlmInverseStatus ComputeAR1Inverses(const Eigen::MatrixXd& x, const Ar1Request& request, Ar1SlotTables& tables,
                                    const std::vector<int>& runs = {});

// The prewhitened refit of one course (y of T values) after its ordinary fit,
// each run prewhitened on its own and its coefficient estimated within the
// runs.
struct Ar1Refit {
    float r = 0.0f;   // lag-1 correlation of the ordinary residuals
    int slot = 0;
    double R = 0.0, sst = 0.0, mean = 0.0;
    Eigen::VectorXd b, q;
    float rAfter = 0.0f;  // lag-1 correlation of the corrected residuals
};
// yhatOrdinary: the ordinary fit's predicted values; tables made with the same runs.
Ar1Refit RefitAR1(const Eigen::MatrixXd& x, const Eigen::VectorXd& y, const Eigen::VectorXd& yhatOrdinary,
                  const Ar1SlotTables& tables, const std::vector<int>& runs = {});

}  // namespace gy
