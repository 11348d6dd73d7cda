// Levenberg-Marquardt steps of the rigid-body motion fits.

#include "math/LevenbergMarquardt.h"

#include "math/LeastSquares.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

std::atomic<std::int32_t> g_bPreprocessingAbort{0};

namespace {

// The variants differ only in the slices Coefficients samples; solving and damping are shared.
enum class Variant { VTC, FMR };

// The working state of the fit in progress (one for the whole program).
struct MarquardtState {
    // Stays true after a failed ordinary step, so a last call can still finish and release the
    // fit.
    bool active = false;
    // Slot 0 is unused. da first holds the solved step, then the gradient at the trial parameters.
    std::vector<float> atry, beta, da; // 1..ma
    std::vector<float> oneda;          // [1..mfit][1..1]
    int mfit = 0;
    float ochisq = 0.0f;
    float trialChange = 0.0f;  // the largest |da| of the last ordinary step

    void Release()
    {
        active = false;
        atry.clear();
        beta.clear();
        da.clear();
        oneda.clear();
        mfit = 0;
        trialChange = 0.0f;
    }
};

MarquardtState g_state;

const char* const kSupportLine = "Please report this problem to the Gyrolux support team.";

void AbortFit(const char* text)
{
    // Raised before the message box, so code that polls the flag need not wait for that call to
    // return.
    g_bPreprocessingAbort = 1;
    GyMessageBox(std::string(text) + "\n\n" + kSupportLine, MB_OK | MB_ICONSTOP);
}

void Coefficients(Variant variant, const std::uint16_t* moving, const std::uint16_t* reference,
                  std::uint16_t* output, FloatVector a, IntVector ia, int ma, FloatMatrix alpha, FloatVector beta,
                  float* chisq, MotionFitModel& model)
{
    // Fitted parameters in order.
    std::vector<int> fitted;
    // Entry jf names the parameter behind row jf + 1 of alpha: ia = 1, 0, 1, 0, 0, 0 gives {1, 3}
    // and mfit = 2. The numbers index the six entries of dyda, so ia may mark only parameters 1 to
    // 6.
    for (int l = 1; l <= ma; ++l)
        if (ia[l]) fitted.push_back(l);
    const int mfit = static_cast<int>(fitted.size());
    // Summed in double and narrowed once at the end, since adding many voxel products in float
    // would lose the small ones.
    std::vector<double> alphaSum(static_cast<std::size_t>(mfit) * mfit, 0.0), betaSum(static_cast<std::size_t>(mfit), 0.0);
    double chi = 0.0;
    model.SetFitVoxelCount(0);

    float p[6] = {0, 0, 0, 0, 0, 0};
    for (int l = 1; l <= std::min(ma, 6); ++l) p[l - 1] = a[l];
    model.ComputeMotionGradients(reference, moving, output, p[0], p[1], p[2], p[3], p[4], p[5]);

    const MotionFitGrid grid = model.FitGrid();
    // Fetched after the evaluation, like the inside mask below, because they describe its result.
    const float* derivative[6];
    for (int j = 0; j < 6; ++j) derivative[j] = model.DerivativeVolume(j + 1);
    const int zFirst = variant == Variant::VTC ? 2 : 1;
    const int zLimit = variant == Variant::VTC ? grid.dimZ - 2 : grid.dimZ - 1;
    // A step of 0 would keep the loops below from advancing.
    const int sx = std::max(grid.stepX, 1);
    const int sy = std::max(grid.stepY, 1);
    const int sz = std::max(grid.stepZ, 1);
    const int threshold = grid.intensityThreshold;
    const std::uint8_t* inside = model.SampledInside();
    std::int32_t used = 0;
    double dyda[6];
    for (int z = zFirst; z < zLimit; z += sz)
        for (int y = 2; y < grid.dimY - 2; y += sy)
            for (int x = 2; x < grid.dimX - 2; x += sx) {
                // Widened before multiplying so that large volumes do not overflow int. With 64 x
                // 64 slices, x = 2, y = 2, z = 1 gives (64 + 2) * 64 + 2 = 4226.
                const std::size_t index =
                    (static_cast<std::size_t>(z) * grid.dimY + static_cast<std::size_t>(y)) * grid.dimX + x;
                const int r = reference[index];
                const int o = output[index];
                if (!(r > threshold && (!inside || inside[index] != 0))) continue;
                ++used;
                const double dy = r - o;
                for (int j = 0; j < 6; ++j) dyda[j] = -static_cast<double>(derivative[j][index]);
                // The matrix is symmetric, so only its lower triangle is summed and then mirrored
                // after the voxel loop. Neither sum carries the factor 2 of the true derivatives;
                // it cancels when the step is solved.
                for (int jf = 0; jf < mfit; ++jf) {
                    const double wt = dyda[fitted[static_cast<std::size_t>(jf)] - 1];
                    double* row = alphaSum.data() + static_cast<std::size_t>(jf) * mfit;
                    for (int kf = 0; kf <= jf; ++kf) row[kf] += wt * dyda[fitted[static_cast<std::size_t>(kf)] - 1];
                    betaSum[static_cast<std::size_t>(jf)] += dy * wt;
                }
                chi += dy * dy;
            }
    model.SetFitVoxelCount(used);
    for (int j = 0; j < mfit; ++j) {
        for (int k = 0; k <= j; ++k) {
            const float value = static_cast<float>(alphaSum[static_cast<std::size_t>(j) * mfit + k]);
            alpha[j + 1][k + 1] = value;
            alpha[k + 1][j + 1] = value;
        }
        beta[j + 1] = static_cast<float>(betaSum[static_cast<std::size_t>(j)]);
    }
    *chisq = static_cast<float>(chi);
}

bool Step(Variant variant, const std::uint16_t* moving, const std::uint16_t* reference, std::uint16_t* output,
          FloatVector a, IntVector ia, int ma, FloatMatrix covar, FloatMatrix alpha, float* chisq, float* alamda,
          MotionFitModel& model)
{
    MarquardtState& st = g_state;
    const std::size_t size = static_cast<std::size_t>(ma) + 1;
    // A new fit discards what an unfinished one left, then falls through to an ordinary step, so
    // the first call evaluates the model twice unless the solve fails.
    if (*alamda < 0.0f) {
        st.Release();
        st.atry.assign(size, 0.0f);
        st.beta.assign(size, 0.0f);
        st.da.assign(size, 0.0f);
        st.mfit = 0;
        for (int j = 1; j <= ma; ++j)
            if (ia[j]) ++st.mfit;
        st.oneda.assign(static_cast<std::size_t>(st.mfit) + 1, 0.0f);
        st.active = true;
        *alamda = 0.001f;
        Coefficients(variant, moving, reference, output, a, ia, ma, alpha, FloatVector(st.beta.data() + 1, 1, ma),
                     chisq, model);
        st.ochisq = *chisq;
        // Held parameters keep these values in atry for the whole fit, and an accepted step copies
        // them back, undoing any change the caller made to them between calls.
        for (int j = 1; j <= ma; ++j) st.atry[static_cast<std::size_t>(j)] = a[j];
    }
    // The exact comparison works because ordinary steps never take alamda below 1e-20, so a 0
    // comes from the caller.
    const bool last = *alamda == 0.0f;
    // A last call then returns true with covar untouched; an ordinary one returns false without
    // raising the abort flag.
    if (!st.active) {
        // No fit in progress: nothing to finish or to step.
        return last;
    }
    const int mfit = st.mfit;
    if (!last) {
        // Checked ahead of the solver so that a fit without usable voxels gets its own message
        // rather than the singular one.
        bool allZero = true;
        for (int j = 1; j <= mfit && allZero; ++j)
            for (int k = 1; k <= mfit; ++k)
                if (alpha[j][k] != 0.0f) {
                    allZero = false;
                    break;
                }
        if (mfit == 0 || allZero) {
            AbortFit("FATAL ERROR: Zero covariance matrix in fitting routine.");
            return false;
        }
    }
    // The solver gets copies, so alpha and beta stay intact for a retry with stronger damping.
    // With alamda = 0.001 a diagonal entry of 200 becomes 200.2; with 0 the matrix is undamped, as
    // the covariance requires.
    for (int j = 1; j <= mfit; ++j) {
        for (int k = 1; k <= mfit; ++k) covar[j][k] = alpha[j][k];
        covar[j][j] = alpha[j][j] * (1.0f + *alamda);
        st.oneda[static_cast<std::size_t>(j)] = st.beta[static_cast<std::size_t>(j)];
    }
    const FloatMatrix oneda(st.oneda.data() + 1, 1, mfit, 1, 1);
    if (!GaussJordan(covar, mfit, oneda, 1)) {
        // On the last call a singular matrix shows in the return value alone, without message or
        // abort flag.
        if (last) {
            // No covariance to report; the fit itself is over.
            for (int j = 1; j <= ma; ++j)
                for (int k = 1; k <= ma; ++k) covar[j][k] = 0.0f;
            st.Release();
            return false;
        }
        AbortFit("FATAL ERROR: Singular matrix in fitting routine.");
        return false;
    }
    for (int j = 1; j <= mfit; ++j) st.da[static_cast<std::size_t>(j)] = st.oneda[static_cast<std::size_t>(j)];
    if (last) {
        ExpandCovariance(covar, ma, ia, mfit);
        st.Release();
        return true;
    }
    // Taken now because the evaluation below overwrites da.
    st.trialChange = 0.0f;
    for (int j = 1; j <= mfit; ++j) st.trialChange = std::max(st.trialChange, std::fabs(st.da[static_cast<std::size_t>(j)]));
    // j counts fitted parameters, l all of them: with ia = 1, 0, 1, da[1] goes to atry[1] and
    // da[2] to atry[3].
    for (int j = 0, l = 1; l <= ma; ++l)
        if (ia[l]) st.atry[static_cast<std::size_t>(l)] = a[l] + st.da[static_cast<std::size_t>(++j)];
    // covar and da serve as scratch for the trial's curvature and gradient. output and the model's
    // volumes and voxel count now belong to the trial, even if it is rejected below.
    Coefficients(variant, moving, reference, output, FloatVector(st.atry.data() + 1, 1, ma), ia, ma, covar,
                 FloatVector(st.da.data() + 1, 1, ma), chisq, model);
    // An equal or NaN chi-square counts as a rejection: a, alpha and beta stay, and the next call
    // solves the same system with more damping.
    if (*chisq < st.ochisq) {
        *alamda = std::max(*alamda * 0.1f, 1.0e-20f);
        st.ochisq = *chisq;
        for (int j = 1; j <= mfit; ++j) {
            for (int k = 1; k <= mfit; ++k) alpha[j][k] = covar[j][k];
            st.beta[static_cast<std::size_t>(j)] = st.da[static_cast<std::size_t>(j)];
        }
        for (int l = 1; l <= ma; ++l) a[l] = st.atry[static_cast<std::size_t>(l)];
    } else {
        *alamda = std::min(*alamda * 10.0f, 1.0e18f);
        *chisq = st.ochisq;
    }
    // True means the step was carried out, not that it lowered chi-square.
    return true;
}

} // namespace

bool MarquardtMinimizeVTCMotion(const std::uint16_t* moving, const std::uint16_t* reference, std::uint16_t* output,
                                int /*ndata*/, FloatVector a, IntVector ia, int ma, FloatMatrix covar,
                                FloatMatrix alpha, float* chisq, float* alamda, MotionFitModel& model)
{
    return Step(Variant::VTC, moving, reference, output, a, ia, ma, covar, alpha, chisq, alamda, model);
}

bool MarquardtMinimizeFMRMotion(const std::uint16_t* moving, const std::uint16_t* reference, std::uint16_t* output,
                                int /*ndata*/, FloatVector a, IntVector ia, int ma, FloatMatrix covar,
                                FloatMatrix alpha, float* chisq, float* alamda, MotionFitModel& model)
{
    return Step(Variant::FMR, moving, reference, output, a, ia, ma, covar, alpha, chisq, alamda, model);
}

// Release clears the value, so it must be read before the last call.
float MarquardtLastTrialChange()
{
    return g_state.trialChange;
}

// Leaves g_state alone and so needs no fit in progress, but overwrites output and the model's
// derivative volumes and voxel count.
void MarquardtCoefficientsVTCMotion(const std::uint16_t* moving, const std::uint16_t* reference,
                                    std::uint16_t* output, int /*ndata*/, FloatVector a, IntVector ia, int ma,
                                    FloatMatrix alpha, FloatVector beta, float* chisq, MotionFitModel& model)
{
    Coefficients(Variant::VTC, moving, reference, output, a, ia, ma, alpha, beta, chisq, model);
}

void MarquardtCoefficientsFMRMotion(const std::uint16_t* moving, const std::uint16_t* reference,
                                    std::uint16_t* output, int /*ndata*/, FloatVector a, IntVector ia, int ma,
                                    FloatMatrix alpha, FloatVector beta, float* chisq, MotionFitModel& model)
{
    Coefficients(Variant::FMR, moving, reference, output, a, ia, ma, alpha, beta, chisq, model);
}
