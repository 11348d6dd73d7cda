#pragma once
// Serial-correlation correction of a GLM: the grid of 19 AR(1) coefficients,
// the inverses of the prewhitened design per grid slot (full and reduced
// models, with the prewhitened predictor means) and the prewhitened refit of
// one voxel's time course.

#include "statistics/glm/GlmMatrix.h"

#include <Eigen/Dense>

#include <array>
#include <vector>

namespace gy {

constexpr int kAr1Slots = 19;

// rho of each slot: a float accumulator that starts at 0.05 and adds 0.05f.
std::array<float, kAr1Slots> Ar1SlotValues();
// The slot of a coefficient: trunc(20 r + 0.5) - 1, limited to 0..18.
int Ar1Slot(float r);

// The rows X*[t] = X[t + 1] - rho X[t] (T - 1 of them) over all columns.
Eigen::MatrixXd PrewhitenDesign(const Eigen::MatrixXd& x, double rho);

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

// Fills the tables for every slot; not ok at the first singular matrix.
GlmInverseStatus ComputeAR1Inverses(const Eigen::MatrixXd& x, const Ar1Request& request, Ar1SlotTables& tables);

// The prewhitened refit of one course (y of T values) after its ordinary fit.
struct Ar1Refit {
    float r = 0.0f;   // lag-1 correlation of the ordinary residuals
    int slot = 0;
    double R = 0.0, sst = 0.0, mean = 0.0;
    Eigen::VectorXd b, q;
    float rAfter = 0.0f;  // lag-1 correlation of the corrected residuals
};
// yhatOrdinary: the ordinary fit's predicted values.
Ar1Refit RefitAR1(const Eigen::MatrixXd& x, const Eigen::VectorXd& y, const Eigen::VectorXd& yhatOrdinary,
                  const Ar1SlotTables& tables);

}  // namespace gy
