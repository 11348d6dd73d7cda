// Maps of component stacks on small hand-made stacks: contribution, t and
// two-set maps of a volume and of a functional project, in ICA and plain
// mode, nearest and trilinear, with the border rows of the box left empty.
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/ContributionMapEngine.h"

#include "math/Statistics.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Design of T = 8: a block predictor, an alternating one and the constant
// (both non-constant columns have a centred sum of squares of 2).
constexpr int kContribT = 8;
constexpr int kContribN = 3;

double ContribDesign(int t, int j)
{
    if (j == 0)
        return t < 4 ? 1.0 : 0.0;
    if (j == 1)
        return t % 2 == 0 ? 1.0 : 0.0;
    return 1.0;
}

// A component stack over a grid: R, SST, b0, b1, b2 per voxel, b0 and b1
// varying with the voxel's coordinates.
struct ContribStack {
    gy::GlmState glm;
    gy::ContributionGrid grid;
    std::vector<float> stack;
    std::size_t S = 0;

    // A volume box of `size` mm per side at the given resolution, or a
    // project of 3 x 2 pixels and 2 slices.
    explicit ContribStack(bool volume, int resolution = 1, int size = 6)
    {
        grid.volume = volume;
        if (volume) {
            grid.xStart = 10, grid.xEnd = 10 + size;
            grid.yStart = 20, grid.yEnd = 20 + size;
            grid.zStart = 30, grid.zEnd = 30 + size;
            grid.resolution = resolution;
        } else {
            grid.dimX = 3, grid.dimY = 2, grid.slices = 2;
        }
        S = grid.StackVoxels();
        glm.predictors = kContribN;
        glm.studies = 1;
        glm.timePoints = kContribT;
        glm.fileVersion = 1;
        glm.voxels = S;
        for (int t = 0; t < kContribT; ++t)
            for (int j = 0; j < kContribN; ++j)
                glm.design.push_back(static_cast<float>(ContribDesign(t, j)));
        stack.assign(S * (kContribN + 2), 0.0f);
        for (std::size_t v = 0; v < S; ++v) {
            stack[v] = 0.6f;
            stack[S + v] = 100.0f;
            stack[2 * S + v] = 1.0f + 0.5f * static_cast<float>(v % 5);  // b0
            stack[3 * S + v] = 2.0f - 0.25f * static_cast<float>(v % 7); // b1
            stack[4 * S + v] = 500.0f;
        }
        gy::AddContrast(glm.contrasts, kContribN, kContribN - 1);
        glm.contrasts.current = 0;
    }

    void Contrast(int a, int b)
    {
        gy::SetContrastValue(glm.contrasts, 0, 0, a);
        gy::SetContrastValue(glm.contrasts, 0, 1, b);
    }
    float B(int i, std::size_t v) const { return stack[static_cast<std::size_t>(2 + i) * S + v]; }

    gy::ContributionMapResult Run(bool ica, bool interpolate, float& maxIca)
    {
        gy::ContributionMapResult r;
        std::string message;
        EXPECT_TRUE(gy::ComputeContributionMapValues(glm, stack.data(), grid, ica, interpolate, maxIca, r, message))
            << message;
        return r;
    }
    // The stack voxel of volume point (x, y, z) at resolution 1.
    std::size_t VoxelAt(int x, int y, int z) const
    {
        return (static_cast<std::size_t>(z - grid.zStart - 1) * grid.SY() + (y - grid.yStart - 1)) * grid.SX() +
               (x - grid.xStart - 1);
    }
    float MapAt(const gy::ContributionMapResult& r, int x, int y, int z) const
    {
        const int W = grid.xEnd - grid.xStart + 1, H = grid.yEnd - grid.yStart + 1;
        return r.values[(static_cast<std::size_t>(z - grid.zStart) * H + (y - grid.yStart)) * W + (x - grid.xStart)];
    }
};

TEST(ContributionMapEngine, PlainSetOneGivesAContributionMapAndLeavesTheBorderEmpty)
{
    ContribStack s(true);
    s.Contrast(1, 0);
    float maxIca = 0.0f;
    const gy::ContributionMapResult r = s.Run(false, false, maxIca);
    EXPECT_EQ(r.mapType, 2);
    EXPECT_FLOAT_EQ(r.lower, 0.4f);
    EXPECT_FLOAT_EQ(r.upper, 0.8f);
    EXPECT_EQ(maxIca, 0.0f);
    ASSERT_EQ(r.values.size(), 7u * 7u * 7u);
    // Inside: sqrt(b0^2 * 2 / SST) of the voxel.
    for (int x = 11; x <= 13; ++x)
        for (int y = 21; y <= 23; ++y) {
            const float b0 = s.B(0, s.VoxelAt(x, y, 32));
            EXPECT_NEAR(s.MapAt(r, x, y, 32), std::sqrt(b0 * b0 * 2.0 / 100.0), 1e-6) << x << "," << y;
        }
    // The first row and the last three rows in every direction stay 0.
    for (int border : {10, 14, 15, 16}) {
        EXPECT_EQ(s.MapAt(r, border, 22, 32), 0.0f) << border;
        EXPECT_EQ(s.MapAt(r, 12, border + 10, 32), 0.0f) << border;
        EXPECT_EQ(s.MapAt(r, 12, 22, border + 20), 0.0f) << border;
    }
}

TEST(ContributionMapEngine, PlainTwoSetsWithoutTwoSetCodingGiveATMapInAVolumeAndDifferencesInAProject)
{
    ContribStack vol(true);
    vol.Contrast(1, -1);
    float maxIca = 0.0f;
    const gy::ContributionMapResult t = vol.Run(false, false, maxIca);
    EXPECT_EQ(t.mapType, 1);
    EXPECT_EQ(t.df1, kContribT - kContribN);
    EXPECT_EQ(t.df2, 0);
    EXPECT_FLOAT_EQ(t.lower, 4.0f);
    Eigen::MatrixXd X(kContribT, kContribN);
    for (int r = 0; r < kContribT; ++r)
        for (int j = 0; j < kContribN; ++j)
            X(r, j) = ContribDesign(r, j);
    const Eigen::MatrixXd M = (X.transpose() * X).inverse();
    const double cMc = M(0, 0) + M(1, 1) - 2.0 * M(0, 1);
    const double s2 = (100.0 - 0.36 * 100.0) / (kContribT - kContribN);
    const std::size_t v = vol.VoxelAt(12, 22, 33);
    EXPECT_NEAR(vol.MapAt(t, 12, 22, 33), (vol.B(0, v) - vol.B(1, v)) / std::sqrt(s2 * cMc), 1e-4);
    // The inverse is kept anew.
    ASSERT_EQ(vol.glm.inverse.size(), 9u);
    EXPECT_NEAR(vol.glm.inverse[4], M(1, 1), 1e-6);
    EXPECT_EQ(vol.glm.set1Predictors, 1);
    EXPECT_EQ(vol.glm.set2Predictors, 1);

    ContribStack fmr(false);
    fmr.Contrast(1, -1);
    const gy::ContributionMapResult d = fmr.Run(false, false, maxIca);
    EXPECT_EQ(d.mapType, 2);
    EXPECT_TRUE(d.lagShowCorrelation);
    for (std::size_t p = 0; p < fmr.S; ++p) {
        const double s1 = fmr.B(0, p) * fmr.B(0, p) * 2.0, s2v = fmr.B(1, p) * fmr.B(1, p) * 2.0;
        // Where set 2 explains more, no value; else stored as 1 - value.
        const float expected = s1 - s2v > 0.0 ? static_cast<float>(1.0 - std::sqrt((s1 - s2v) / 100.0)) : 0.0f;
        EXPECT_NEAR(d.values[p], expected, 1e-6) << p;
    }
}

TEST(ContributionMapEngine, ExtremeValuesOnlyAtOneHidesEveryContributionVoxel)
{
    for (bool volume : {true, false}) {
        ContribStack s(volume);
        s.Contrast(1, 0);
        s.glm.overlay.extremeValuesThreshold = 1.0f;
        float maxIca = 0.0f;
        const gy::ContributionMapResult r = s.Run(false, false, maxIca);
        EXPECT_EQ(r.mapType, 2);
        for (float v : r.values)
            ASSERT_EQ(v, 0.0f) << volume;
    }
}

TEST(ContributionMapEngine, IcaValuesStayUnscaledAndRaiseTheLargestValueWhichIsNeverLowered)
{
    ContribStack s(true);
    s.Contrast(1, 0);
    float maxIca = 0.0f;
    const gy::ContributionMapResult r = s.Run(true, false, maxIca);
    EXPECT_EQ(r.mapType, 1);
    EXPECT_FLOAT_EQ(r.lower, 3.0f);
    EXPECT_FLOAT_EQ(r.upper, 8.0f);
    EXPECT_FLOAT_EQ(maxIca, 3.0f);  // the largest b0 of the stack
    EXPECT_FLOAT_EQ(s.MapAt(r, 12, 21, 31), s.B(0, s.VoxelAt(12, 21, 31)));
    // A later map of smaller values keeps the scale.
    for (std::size_t v = 0; v < s.S; ++v)
        s.stack[2 * s.S + v] *= 0.1f;
    float kept = maxIca;
    s.Run(true, false, kept);
    EXPECT_FLOAT_EQ(kept, 3.0f);
    // Only positive values: a negative component value adds nothing.
    s.stack[2 * s.S + s.VoxelAt(12, 21, 31)] = -2.5f;
    s.glm.overlay.positiveBetas = true;
    s.glm.overlay.negativeBetas = false;
    const gy::ContributionMapResult pos = s.Run(true, false, kept);
    EXPECT_EQ(s.MapAt(pos, 12, 21, 31), 0.0f);
    s.glm.overlay.negativeBetas = true;
    const gy::ContributionMapResult both = s.Run(true, false, kept);
    EXPECT_FLOAT_EQ(s.MapAt(both, 12, 21, 31), -2.5f);  // set 2 empty: negative values stay
}

TEST(ContributionMapEngine, IcaTwoSetValuesAreScaledBesideTheirRelativeContributionBin)
{
    for (bool interpolate : {false, true}) {
        ContribStack s(true);
        s.Contrast(1, -1);
        s.glm.overlay.twoSetContribution = true;
        s.glm.overlay.negativeBetas = true;
        float maxIca = 0.0f;
        const gy::ContributionMapResult r = s.Run(true, interpolate, maxIca);
        EXPECT_EQ(r.mapType, 3);
        EXPECT_EQ(r.lags, 20);
        EXPECT_FLOAT_EQ(maxIca, 3.0f);  // b0 up to 3, |b1| up to 2
        EXPECT_FLOAT_EQ(r.lower, 1.0f); // 3.0 / the largest value
        const double sd = std::sqrt(2.0 / 7.0);
        for (int x = 11; x <= 13; ++x) {
            const std::size_t v = s.VoxelAt(x, 22, 32);
            const double b0 = s.B(0, v), b1 = s.B(1, v);
            const double d = b0 + b1;  // d = s1 + s2 with P = N
            const float got = s.MapAt(r, x, 22, 32);
            if (d <= 0.0) {
                EXPECT_EQ(got, 0.0f);
                continue;
            }
            const double a1 = std::min(std::fabs(b0 * sd), 1.0), a2 = std::min(std::fabs(b1 * sd), 1.0);
            const int bin = std::clamp(static_cast<int>(((a1 - a2) / (a1 + a2) + 1.0) * 10.0), 0, 19);
            EXPECT_NEAR(got, bin + std::min(d / 3.0, 0.99999899), 1e-5) << x << " " << interpolate;
        }
    }
}

TEST(ContributionMapEngine, TrilinearSamplingInterpolatesTheContributionsOfTheEightVoxelsAround)
{
    // Resolution 2: point (x, y, z) lies at ((x - start - 1) / 2, ...).
    ContribStack s(true, 2, 12);
    s.Contrast(1, 0);
    float maxIca = 0.0f;
    const gy::ContributionMapResult r = s.Run(false, true, maxIca);
    auto contribution = [&](int i, int j, int k) {
        const std::size_t v = (static_cast<std::size_t>(k) * 6 + j) * 6 + i;
        return std::sqrt(s.B(0, v) * s.B(0, v) * 2.0 / 100.0);
    };
    // (12, 23, 34): (0.5, 1, 1.5) in the stack.
    double expected = 0.0;
    for (int di = 0; di < 2; ++di)
        for (int dk = 0; dk < 2; ++dk)
            expected += 0.5 * 0.5 * contribution(di, 1, 1 + dk);
    EXPECT_NEAR(s.MapAt(r, 12, 23, 34), expected, 1e-6);
    // Nearest instead: (0.5 -> 1, 1, 1.5 -> 2).
    const gy::ContributionMapResult nearest = s.Run(false, false, maxIca);
    EXPECT_NEAR(s.MapAt(nearest, 12, 23, 34), contribution(1, 1, 2), 1e-6);
}

TEST(ContributionMapEngine, SignificanceBinsMarkTheStrongerSetOrNone)
{
    ContribStack s(false);
    s.Contrast(1, -1);
    s.glm.overlay.twoSetContribution = true;
    s.glm.overlay.negativeBetas = true;
    s.glm.overlay.showSignificance = 1.0f;
    s.glm.overlay.significanceP = 0.05f;
    // Pixel 0: set 1 far stronger; pixel 1: the sets alike.
    s.stack[2 * s.S + 0] = 6.0f, s.stack[3 * s.S + 0] = 0.1f;
    s.stack[2 * s.S + 1] = 2.0f, s.stack[3 * s.S + 1] = 1.99f;
    float maxIca = 0.0f;
    const gy::ContributionMapResult r = s.Run(false, false, maxIca);
    EXPECT_EQ(r.mapType, 3);
    auto expectBin = [&](std::size_t p, int bin) {
        const double s1 = s.B(0, p) * s.B(0, p) * 2.0, s2 = s.B(1, p) * s.B(1, p) * 2.0;
        const double v = std::min(std::sqrt((s1 + s2) / 100.0), 1.0);
        const double F = (std::fabs(s1 - s2) / 100.0) / ((1.0 - v * v) / (kContribT - 3));
        const float p0 = PValueFromF(static_cast<float>(F), 1.0f, kContribT - 3.0f);
        EXPECT_EQ(p0 < 0.05f ? (s1 > s2 ? 19 : 0) : 9, bin);
        EXPECT_NEAR(r.values[p], bin + (1.0 - v), 1e-5);
    };
    expectBin(0, 19);
    expectBin(1, 9);
}

TEST(ContributionMapEngine, AStackOfAnotherSizeIsRefused)
{
    ContribStack s(true);
    s.glm.voxels = s.S - 1;
    float maxIca = 0.0f;
    gy::ContributionMapResult r;
    std::string message;
    EXPECT_FALSE(gy::ComputeContributionMapValues(s.glm, s.stack.data(), s.grid, false, false, maxIca, r, message));
    EXPECT_NE(message.find("another size"), std::string::npos);
    EXPECT_TRUE(r.values.empty());
}

}  // namespace
