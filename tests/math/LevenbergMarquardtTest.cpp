// Levenberg-Marquardt rigid-body steps: recovery of known parameters of a
// synthetic model, the step protocol, the sampled voxel grids, and failures
// that stop the fit instead of ending the program.

#include "math/LevenbergMarquardt.h"

#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<std::array<double, 3>, 3>;

// Because mul nests as rz * (ry * rx), a column vector is turned about x first, then y, then z.
// Forward and Inverse both take their matrix from here, so changing the order keeps them
// consistent with each other but changes what the three angles mean.
Mat3 Rotation(double ax, double ay, double az) // degrees; Rz Ry Rx
{
    const double d = M_PI / 180.0;
    const double cx = std::cos(ax * d), sx = std::sin(ax * d), cy = std::cos(ay * d), sy = std::sin(ay * d),
                 cz = std::cos(az * d), sz = std::sin(az * d);
    const Mat3 rx = {{{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}}};
    const Mat3 ry = {{{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}}};
    const Mat3 rz = {{{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}}};
    auto mul = [](const Mat3& a, const Mat3& b) {
        Mat3 r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
        return r;
    };
    return mul(rz, mul(ry, rx));
}

// A smooth volume moved by known rigid parameters. The model's output at
// parameters a is the analytic volume seen through both motions, so that the
// output equals the reference exactly at the true parameters; the derivative
// volumes are minus the central differences of the output.
class SyntheticModel : public MotionFitModel {
public:
    // Count() already runs in the initialiser list to size m_derivatives. That works only because
    // m_nx, m_ny and m_nz are declared before m_derivatives, since members are initialised in
    // declaration order.
    SyntheticModel(int nx, int ny, int nz, std::array<double, 6> truth)
        : m_nx(nx), m_ny(ny), m_nz(nz), m_truth(truth), m_derivatives(6, std::vector<float>(Count()))
    {
        m_grid.dimX = nx;
        m_grid.dimY = ny;
        m_grid.dimZ = nz;
        // Blobs() is nowhere below 1000, so with this threshold no voxel is dropped for its
        // intensity; only the grid limits and steps choose the voxels.
        m_grid.intensityThreshold = 50;
        reference.resize(Count());
        for (int z = 0; z < nz; ++z)
            for (int y = 0; y < ny; ++y)
                for (int x = 0; x < nx; ++x) reference[Index(x, y, z)] = Quantise(Blobs({double(x), double(y), double(z)}));
        // The contents of moving are never read by this model, which computes its output
        // analytically. Only the buffer's address matters, for the movingSeen check.
        moving.assign(Count(), 0);
        output.assign(Count(), 0);
    }

    std::size_t Count() const { return static_cast<std::size_t>(m_nx) * m_ny * m_nz; }
    // x runs fastest, then y, then z: in a 24 x 24 x 20 volume (1, 2, 3) maps to (3 * 24 + 2) * 24
    // + 1 = 1777. The cast comes first so that the products are formed in size_t instead of int.
    std::size_t Index(int x, int y, int z) const { return (static_cast<std::size_t>(z) * m_ny + y) * m_nx + x; }

    void ComputeMotionGradients(const std::uint16_t* ref, const std::uint16_t* mov, std::uint16_t* out, float a1,
                                float a2, float a3, float a4, float a5, float a6) override
    {
        // Counts evaluations, which lets a test tell how many trials one Marquardt step has made.
        ++calls;
        referenceSeen = ref;
        movingSeen = mov;
        const std::array<double, 6> a = {a1, a2, a3, a4, a5, a6};
        // The step is in voxels for the three translations and in degrees for the three rotations.
        const double h = 1e-3;
        for (int z = 0; z < m_nz; ++z)
            for (int y = 0; y < m_ny; ++y)
                for (int x = 0; x < m_nx; ++x) {
                    const Vec3 p = {double(x), double(y), double(z)};
                    const std::size_t i = Index(x, y, z);
                    out[i] = Quantise(Output(p, a));
                    // The differences use the unrounded Output, not the quantised out. A change of
                    // 2e-3 in a parameter would often vanish in whole intensities, and a single
                    // level of rounding would show up as a slope of 1 / 0.002 = 500.
                    for (int j = 0; j < 6; ++j) {
                        std::array<double, 6> plus = a, minus = a;
                        plus[static_cast<std::size_t>(j)] += h;
                        minus[static_cast<std::size_t>(j)] -= h;
                        m_derivatives[static_cast<std::size_t>(j)][i] =
                            static_cast<float>(-(Output(p, plus) - Output(p, minus)) / (2 * h));
                    }
                }
    }
    // Returns the current m_grid, so a test can change steps or threshold after construction and
    // before the next fit call.
    MotionFitGrid FitGrid() const override { return m_grid; }
    // Parameters are numbered from 1 to 6 as in the fit's arrays, while the storage starts at 0.
    // With j = 0 the index wraps to a huge value and at() throws.
    const float* DerivativeVolume(int j) const override { return m_derivatives.at(static_cast<std::size_t>(j - 1)).data(); }
    void SetFitVoxelCount(std::int32_t count) override { voxelCount = count; }

    MotionFitGrid m_grid;
    std::vector<std::uint16_t> reference, moving, output;
    const std::uint16_t* referenceSeen = nullptr;
    const std::uint16_t* movingSeen = nullptr;
    // -1 means that no count has been reported yet, which keeps it distinct from a reported count
    // of 0.
    std::int32_t voxelCount = -1;
    int calls = 0;

private:
    // The clamp precedes the rounding so that the result fits 16 bits. Rounding makes the
    // reference differ from the analytic volume by up to half a level.
    static std::uint16_t Quantise(double v) { return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 65535.0))); }

    static double Blobs(const Vec3& p)
    {
        struct Blob {
            Vec3 c;
            double sigma, amplitude;
        };
        // The blobs are isotropic, so turning about a line through all their centres would leave
        // the volume unchanged. Three centres that are not on one line leave no such axis, and all
        // three angles can be determined.
        static const Blob blobs[] = {{{8, 10, 9}, 3.5, 12000}, {{15, 13, 11}, 4.0, 9000}, {{11, 16, 6}, 2.5, 15000}};
        double v = 1000.0;
        for (const Blob& b : blobs) {
            const double d2 = (p[0] - b.c[0]) * (p[0] - b.c[0]) + (p[1] - b.c[1]) * (p[1] - b.c[1]) +
                              (p[2] - b.c[2]) * (p[2] - b.c[2]);
            v += b.amplitude * std::exp(-d2 / (2 * b.sigma * b.sigma));
        }
        return v;
    }

    // The pivot is half the dimension, 12 for 24 voxels, not the middle index 11.5. Forward and
    // Inverse must use the same point, or they would no longer cancel at the true parameters.
    Vec3 Centre() const { return {m_nx / 2.0, m_ny / 2.0, m_nz / 2.0}; }

    // q = R(a4, a5, a6) (p - c) + c + (a1, a2, a3)
    Vec3 Forward(const Vec3& p, const std::array<double, 6>& a) const
    {
        const Mat3 r = Rotation(a[3], a[4], a[5]);
        const Vec3 c = Centre();
        Vec3 q{};
        for (int i = 0; i < 3; ++i) {
            q[i] = c[i] + a[static_cast<std::size_t>(i)];
            for (int k = 0; k < 3; ++k) q[i] += r[i][k] * (p[k] - c[k]);
        }
        return q;
    }

    // Undoes Forward: shift and centre are subtracted before the rotation is reversed. r[k][i]
    // reads the transpose, which is the inverse of a rotation matrix.
    Vec3 Inverse(const Vec3& q, const std::array<double, 6>& a) const
    {
        const Mat3 r = Rotation(a[3], a[4], a[5]);
        const Vec3 c = Centre();
        Vec3 p{};
        for (int i = 0; i < 3; ++i) {
            p[i] = c[i];
            for (int k = 0; k < 3; ++k) p[i] += r[k][i] * (q[k] - c[k] - a[static_cast<std::size_t>(k)]);
        }
        return p;
    }

    // With a = m_truth the two motions cancel and the sample is taken at p, as in the reference.
    // With shifts alone, a1 = 0 against a true 1.2 samples at x - 1.2, and a1 = 1.2 samples at x.
    double Output(const Vec3& p, const std::array<double, 6>& a) const { return Blobs(Inverse(Forward(p, a), m_truth)); }

    int m_nx, m_ny, m_nz;
    std::array<double, 6> m_truth;
    std::vector<std::vector<float>> m_derivatives;
};

// Owns the storage behind the views that the fit routines index from 1 to 6, so it must outlive
// the calls. Parameter j is a[j - 1] here but A()[j] and Covar()[j][j] in the views.
struct FitArrays {
    FitArrays()
    {
        a.fill(0.0f);
        ia.fill(1);
        for (auto& row : covarStore) row.fill(0.0f);
        for (auto& row : alphaStore) row.fill(0.0f);
    }
    FloatVector A() { return FloatVector(a.data(), 1, 6); }
    IntVector IA() { return IntVector(ia.data(), 1, 6); }
    // The view gets one pointer for all 36 values and relies on the six rows lying back to back.
    FloatMatrix Covar() { return FloatMatrix(covarStore[0].data(), 1, 6, 1, 6); }
    FloatMatrix Alpha() { return FloatMatrix(alphaStore[0].data(), 1, 6, 1, 6); }
    std::array<float, 6> a;
    std::array<std::int32_t, 6> ia;
    std::array<std::array<float, 6>, 6> covarStore, alphaStore;
    float chisq = 0.0f;
    // A negative lambda tells the routine to start a new fit; later calls pass back the value it
    // left here.
    float lambda = -1.0f;
};

// The caller's loop of the motion correction: stop when the error no longer
// falls by 1e-4, then finish with lambda 0 through the VTC entry.
int Fit(SyntheticModel& model, FitArrays& f, bool fmr, int maxIterations = 60)
{
    // Returns the number of the step at which the loop stopped, maxIterations + 1 if it ran out,
    // or -1 if a step failed. The start values in f.a and the flags in f.ia are left as the caller
    // set them.
    float previous = 0.0f;
    int k = 0;
    f.lambda = -1.0f;
    for (; k <= maxIterations; ++k) {
        const bool ok = fmr ? MarquardtMinimizeFMRMotion(model.moving.data(), model.reference.data(), model.output.data(),
                                                         0, f.A(), f.IA(), 6, f.Covar(), f.Alpha(), &f.chisq, &f.lambda,
                                                         model)
                            : MarquardtMinimizeVTCMotion(model.moving.data(), model.reference.data(), model.output.data(),
                                                         0, f.A(), f.IA(), 6, f.Covar(), f.Alpha(), &f.chisq, &f.lambda,
                                                         model);
        // A failed step returns without the closing call at lambda 0, so a later fit has to start
        // cleanly from a negative lambda alone.
        if (!ok) return -1;
        // Chi-square is divided by the voxel count so that the 1e-4 limit does not depend on the
        // grid size. A count of 0 falls back to the previous error instead of dividing by zero.
        const float error = model.voxelCount > 0 ? f.chisq / static_cast<float>(model.voxelCount) : previous;
        if (error == 0.0f) break;
        // A rise keeps the loop going, while an unchanged error or a fall below 1e-4 ends it: 3.0
        // to 2.9 continues, 3.0 to 2.99995 stops. The first two steps are exempt, because previous
        // starts at 0 and one rejected trial should not end the fit.
        if (!(error > previous || previous - error >= 1e-4f || k <= 1)) break;
        previous = error;
    }
    // The tests that inspect Covar() do so after this closing call. It also ends fits that were
    // stepped through the FMR entry.
    f.lambda = 0.0f;
    EXPECT_TRUE(MarquardtMinimizeVTCMotion(model.moving.data(), model.reference.data(), model.output.data(), 0, f.A(),
                                           f.IA(), 6, f.Covar(), f.Alpha(), &f.chisq, &f.lambda, model));
    return k;
}

// Translations in voxels, then rotations in degrees, in the order a1 to a6.
const std::array<double, 6> kTruth = {1.2, -0.7, 0.5, 3.0, -2.0, 1.5};

TEST(LevenbergMarquardt, FMRFitRecoversKnownRigidParameters)
{
    // The flag is global and the failure test sets it to 1, so it is cleared here for the check
    // after the fit to mean something.
    g_bPreprocessingAbort = 0;
    SyntheticModel model(24, 24, 20, kTruth);
    FitArrays f;
    ASSERT_GE(Fit(model, f, true), 0);
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(f.a[static_cast<std::size_t>(j)], kTruth[static_cast<std::size_t>(j)], 0.02) << j;
    // The Marquardt entries take moving before reference, but ComputeMotionGradients takes
    // reference first. Comparing addresses catches a swap, which the fitted values would not show
    // because the model ignores both buffers.
    EXPECT_EQ(model.referenceSeen, model.reference.data());
    EXPECT_EQ(model.movingSeen, model.moving.data());
    EXPECT_EQ(g_bPreprocessingAbort, 0);
    // covar is the covariance of the fit: symmetric (to rounding) with a positive diagonal.
    for (int i = 1; i <= 6; ++i) {
        EXPECT_GT(f.Covar()[i][i], 0.0f);
        // The tolerance is scaled by both diagonal entries, which limits the asymmetry to 1e-4 in
        // terms of correlation whatever the sizes of the translation and rotation variances.
        for (int j = 1; j <= 6; ++j)
            EXPECT_NEAR(f.Covar()[i][j], f.Covar()[j][i], 1e-4 * std::sqrt(f.Covar()[i][i] * f.Covar()[j][j]));
    }
}

TEST(LevenbergMarquardt, VTCFitWithSamplingStepRecoversParametersAndKeepsHeldOnes)
{
    SyntheticModel model(24, 24, 24, kTruth);
    model.m_grid.stepX = model.m_grid.stepY = model.m_grid.stepZ = 2;
    FitArrays f;
    // Index 2 here is parameter 3 in the one-based views, hence row and column 3 of Covar() below.
    f.ia[2] = 0;   // z translation held
    f.a[2] = 0.5f; // at its true value
    ASSERT_GE(Fit(model, f, false), 0);
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(f.a[static_cast<std::size_t>(j)], kTruth[static_cast<std::size_t>(j)], 0.03) << j;
    // Exact equality, because a held parameter must not be touched at all, not even by rounding.
    EXPECT_EQ(f.a[2], 0.5f);
    // Covariances are returned at the positions of the full parameter list, so the held parameter
    // keeps its place as a row and column of zeros.
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(f.Covar()[3][i], 0.0f);
        EXPECT_EQ(f.Covar()[i][3], 0.0f);
    }
    EXPECT_GT(f.Covar()[1][1], 0.0f);
}

TEST(LevenbergMarquardt, FirstCallDampingDependsOnTheTrial)
{
    SyntheticModel model(16, 16, 12, kTruth);
    FitArrays f;
    ASSERT_TRUE(MarquardtMinimizeFMRMotion(model.moving.data(), model.reference.data(), model.output.data(), 0, f.A(),
                                           f.IA(), 6, f.Covar(), f.Alpha(), &f.chisq, &f.lambda, model));
    // This value and the 0.01 below match a starting lambda of 0.001, divided by ten after a trial
    // that lowers chi-square and multiplied by ten after one that does not.
    EXPECT_FLOAT_EQ(f.lambda, 0.0001f);
    EXPECT_EQ(model.calls, 2); // initial evaluation and one trial
    // Ends this fit before g begins its own.
    f.lambda = 0.0f;
    ASSERT_TRUE(MarquardtMinimizeVTCMotion(model.moving.data(), model.reference.data(), model.output.data(), 0, f.A(),
                                           f.IA(), 6, f.Covar(), f.Alpha(), &f.chisq, &f.lambda, model));

    // Starting at the truth, the trial cannot lower chi-square.
    FitArrays g;
    for (int j = 0; j < 6; ++j) g.a[static_cast<std::size_t>(j)] = static_cast<float>(kTruth[static_cast<std::size_t>(j)]);
    const std::array<float, 6> start = g.a;
    ASSERT_TRUE(MarquardtMinimizeFMRMotion(model.moving.data(), model.reference.data(), model.output.data(), 0, g.A(),
                                           g.IA(), 6, g.Covar(), g.Alpha(), &g.chisq, &g.lambda, model));
    EXPECT_FLOAT_EQ(g.lambda, 0.01f);
    // A rejected trial must leave the parameters exactly as they were.
    EXPECT_EQ(g.a, start);
    g.lambda = 0.0f;
    EXPECT_TRUE(MarquardtMinimizeVTCMotion(model.moving.data(), model.reference.data(), model.output.data(), 0, g.A(),
                                           g.IA(), 6, g.Covar(), g.Alpha(), &g.chisq, &g.lambda, model));
}

TEST(LevenbergMarquardt, NoUsableVoxelStopsTheFitWithoutEndingTheProgram)
{
    for (bool fmr : {true, false}) {
        SyntheticModel model(16, 16, 12, kTruth);
        // The threshold is strict and 65535 is the largest 16-bit value, so even the brightest
        // possible voxel fails. The normal equations then stay zero and cannot be solved.
        model.m_grid.intensityThreshold = 65535; // no voxel passes
        FitArrays f;
        g_bPreprocessingAbort = 0;
        MessageRecorder recorder;
        const bool ok = fmr ? MarquardtMinimizeFMRMotion(model.moving.data(), model.reference.data(), model.output.data(),
                                                         0, f.A(), f.IA(), 6, f.Covar(), f.Alpha(), &f.chisq, &f.lambda,
                                                         model)
                            : MarquardtMinimizeVTCMotion(model.moving.data(), model.reference.data(), model.output.data(),
                                                         0, f.A(), f.IA(), 6, f.Covar(), f.Alpha(), &f.chisq, &f.lambda,
                                                         model);
        EXPECT_FALSE(ok);
        EXPECT_EQ(g_bPreprocessingAbort, 1);
        EXPECT_TRUE(recorder.Has("FATAL ERROR: Zero covariance matrix in fitting routine.\n\n")) << recorder.LastText();
        // 0 rather than the initial -1 shows that the count was reported before the step failed.
        EXPECT_EQ(model.voxelCount, 0);
        for (float v : f.a) EXPECT_EQ(v, 0.0f);
        // A new fit starts afresh after the failed one.
        model.m_grid.intensityThreshold = 50;
        // The failed step left the flag at 1; without this reset the last check would see that old
        // value.
        g_bPreprocessingAbort = 0;
        FitArrays g;
        // Three as the limit allows at most four steps. This only shows that a fit can run again,
        // not that it converges.
        EXPECT_GE(Fit(model, g, fmr, 3), 0);
        EXPECT_EQ(g_bPreprocessingAbort, 0);
    }
}

// Constant volumes: only the grid and the threshold decide which voxels count.
class ConstantModel : public MotionFitModel {
public:
    // One zero volume serves as all six derivatives, so the gradient and curvature sums vanish and
    // only the voxel count and chi-square carry information.
    ConstantModel(MotionFitGrid grid, std::uint16_t outputValue)
        : m_grid(grid), m_value(outputValue), m_zero(static_cast<std::size_t>(grid.dimX) * grid.dimY * grid.dimZ, 0.0f)
    {
    }
    void ComputeMotionGradients(const std::uint16_t*, const std::uint16_t*, std::uint16_t* out, float, float, float,
                                float, float, float) override
    {
        std::fill(out, out + m_zero.size(), m_value);
    }
    MotionFitGrid FitGrid() const override { return m_grid; }
    const float* DerivativeVolume(int) const override { return m_zero.data(); }
    void SetFitVoxelCount(std::int32_t count) override { voxelCount = count; }
    std::int32_t voxelCount = -1;

private:
    MotionFitGrid m_grid;
    std::uint16_t m_value;
    std::vector<float> m_zero;
};

TEST(LevenbergMarquardt, SampledGridsAndStrictThreshold)
{
    struct Case {
        bool fmr;
        int dimX, dimY, dimZ, sx, sy, sz, threshold;
        std::int32_t expected;
    };
    // FMR leaves out two voxels at each in-plane edge and one slice at each end; VTC leaves out
    // two on every axis. Stepping starts at the first allowed index: with 8 voxels the range is 2
    // to 5, so a step of 3 takes 2 and 5, and a step of 2 takes 2 and 4.
    const Case cases[] = {
        {true, 8, 8, 6, 1, 1, 1, 99, 4 * 4 * 4},   // x, y 2..5, slices 1..4
        {true, 8, 8, 6, 2, 3, 2, 99, 2 * 2 * 2},   // x 2,4; y 2,5; slices 1,3
        {false, 8, 8, 8, 2, 2, 2, 99, 2 * 2 * 2},  // x, y, z 2,4
        {false, 8, 8, 8, 1, 1, 1, 99, 4 * 4 * 4},  // 2..5 along every axis
        {true, 8, 8, 6, 1, 1, 1, 100, 0},          // reference equal to the threshold: not used
        {false, 8, 8, 8, 1, 1, 1, 100, 0},
    };
    for (const Case& c : cases) {
        MotionFitGrid grid;
        grid.dimX = c.dimX;
        grid.dimY = c.dimY;
        grid.dimZ = c.dimZ;
        grid.stepX = c.sx;
        grid.stepY = c.sy;
        grid.stepZ = c.sz;
        grid.intensityThreshold = c.threshold;
        ConstantModel model(grid, 200);
        const std::size_t n = static_cast<std::size_t>(c.dimX) * c.dimY * c.dimZ;
        // The values show which volume is thresholded: at 100 the output of 200 would pass, and at
        // 99 the moving volume's 0 would fail, so only the reference of 100 explains the expected
        // counts.
        std::vector<std::uint16_t> reference(n, 100), moving(n, 0), output(n, 0);
        std::array<float, 6> a{};
        std::array<std::int32_t, 6> ia{1, 1, 1, 1, 1, 1};
        std::array<float, 36> alpha{};
        std::array<float, 6> beta{};
        // No sum of squares is negative, so the cases that expect 0 also prove that chisq was
        // written.
        float chisq = -1.0f;
        // The coefficient routines are called directly because a full step would fail on the
        // all-zero curvature matrix.
        if (c.fmr)
            MarquardtCoefficientsFMRMotion(moving.data(), reference.data(), output.data(), 0, FloatVector(a.data(), 1, 6),
                                           IntVector(ia.data(), 1, 6), 6, FloatMatrix(alpha.data(), 1, 6, 1, 6),
                                           FloatVector(beta.data(), 1, 6), &chisq, model);
        else
            MarquardtCoefficientsVTCMotion(moving.data(), reference.data(), output.data(), 0, FloatVector(a.data(), 1, 6),
                                           IntVector(ia.data(), 1, 6), 6, FloatMatrix(alpha.data(), 1, 6, 1, 6),
                                           FloatVector(beta.data(), 1, 6), &chisq, model);
        EXPECT_EQ(model.voxelCount, c.expected) << (c.fmr ? "FMR " : "VTC ") << c.sx << c.sy << c.sz;
        // Each counted voxel adds (100 - 200)^2 = 10000, so 64 voxels give 640000. This confirms
        // that the voxels summed are as many as those reported.
        EXPECT_FLOAT_EQ(chisq, 100.0f * 100.0f * static_cast<float>(c.expected));
    }
}

} // namespace
