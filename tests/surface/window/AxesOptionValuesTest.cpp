// The "3D Axes Options" record and the Talairach grid of the surface window:
// axes modes, the length's bounds, the 33 lines against the landmark planes.

#include "surface/window/AxesOptionValues.h"

#include "app/core/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// Landmarks of a plausible brain (AC, PC, AP, PP, SP, IP, LP, RP).
const int kAovLandmarks[8][3] = {{118, 110, 128}, {143, 112, 128}, {52, 110, 129}, {220, 112, 127},
                                 {128, 40, 128},  {128, 175, 128}, {128, 120, 196}, {128, 120, 60}};

// ApplyTo writes the chosen mode to the global g_nShowAxesAsDefault as well as to the model, so
// the settings are reset on both sides of each test; otherwise one test's mode would become the
// next one's default.
class AxesOptionValuesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSettingsToDefaults(); }
    void TearDown() override { ResetSettingsToDefaults(); }
    SurfaceModel m_model;
};

TEST_F(AxesOptionValuesTest, AxesModesAndDefault)
{
    struct Case {
        bool gl, tal;
        int mode;
    };
    // The modes are not a bit mask: 3 means the OpenGL axes alone, while both kinds together are
    // 1.
    for (const Case& c : {Case{true, true, 1}, Case{false, true, 2}, Case{true, false, 3}, Case{false, false, 0}}) {
        m_model.m_nAxesMode = c.mode;
        const AxesOptionsValues shown = AxesOptionsValues::From(m_model);
        EXPECT_EQ(shown.showOpenGLAxes, c.gl);
        EXPECT_EQ(shown.showTalAxes, c.tal);
        // A mode outside the table is planted first, so the check below fails if ApplyTo leaves
        // the model's mode untouched.
        m_model.m_nAxesMode = 7;
        shown.ApplyTo(m_model);
        EXPECT_EQ(m_model.m_nAxesMode, c.mode);
        EXPECT_EQ(g_nShowAxesAsDefault, c.mode);
    }
}

TEST_F(AxesOptionValuesTest, LengthBounds)
{
    AxesOptionsValues v = AxesOptionsValues::From(m_model);
    EXPECT_EQ(v.length, 120);
    struct Case {
        int length;
        bool accepted;
        float stored;
    };
    // ValidateLength returns a message outside 1..1000 and an empty string inside it. Both bounds
    // are accepted, and 0 and -3 are both stored as 1.
    for (const Case& c : {Case{0, false, 1}, Case{5000, false, 1000}, Case{120, true, 120}, Case{1, true, 1},
                          Case{1000, true, 1000}, Case{-3, false, 1}}) {
        v.length = c.length;
        EXPECT_EQ(v.ValidateLength().empty(), c.accepted) << c.length;
        v.ApplyTo(m_model);  // the routine itself clamps
        EXPECT_FLOAT_EQ(m_model.m_fAxesLength, c.stored);
    }
}

TEST_F(AxesOptionValuesTest, GridRecordOne)
{
    int lm[8][3];
    std::memcpy(lm, kAovLandmarks, sizeof lm);
    const std::vector<GridLineRecord> g = BuildTalairachGridLines(lm);
    ASSERT_EQ(g.size(), 33u);
    // Record 1 runs along X through AC. Each coordinate is 128 minus the landmark's: LP gives 128
    // - 196 = -68, RP 128 - 60 = 68, and AC gives Y = 128 - 118 = 10 and Z = 128 - 110 = 18.
    EXPECT_FLOAT_EQ(g[1].X[0], -68.0f);
    EXPECT_FLOAT_EQ(g[1].X[1], 68.0f);
    EXPECT_FLOAT_EQ(g[1].Y[0], 10.0f);
    EXPECT_FLOAT_EQ(g[1].Y[1], 10.0f);
    EXPECT_FLOAT_EQ(g[1].Z[0], 18.0f);
    EXPECT_FLOAT_EQ(g[1].Z[1], 18.0f);
    for (const GridLineRecord& r : g) {
        EXPECT_EQ(r.visible, 1);
        EXPECT_EQ(r.animate, -1);
        EXPECT_EQ(r.nPoints, 2);
        EXPECT_FLOAT_EQ(r.thickness, 0.4f);
        EXPECT_EQ(r.red, 200);
        EXPECT_EQ(r.green, 200);
        EXPECT_EQ(r.blue, 220);
    }
}

TEST_F(AxesOptionValuesTest, GridLinesLieOnTheLandmarkPlanes)
{
    const std::vector<GridLineRecord> g = BuildTalairachGridLines(kAovLandmarks);
    // Landmark component 0 becomes Y, 1 becomes Z and 2 becomes X. The results are small whole
    // numbers, which floats hold exactly, so looking them up in a set is reliable.
    auto c = [](int l, int k) { return 128.0f - static_cast<float>(kAovLandmarks[l][k]); };
    // PP's X of 128 - 127 = 1 is left out, so a line end placed there fails the test.
    const std::set<float> xs = {c(kLmLP, 2), c(kLmRP, 2), c(kLmAC, 2), c(kLmAP, 2)};
    const std::set<float> ys = {c(kLmAC, 0), c(kLmPC, 0), c(kLmAP, 0), c(kLmPP, 0)};
    const std::set<float> zs = {c(kLmSP, 1), c(kLmIP, 1), c(kLmAC, 1), c(kLmPC, 1), c(kLmAP, 1), c(kLmPP, 1)};
    int levelSP = 0, levelIP = 0;
    for (const GridLineRecord& r : g) {
        for (int e = 0; e < 2; ++e) {
            EXPECT_TRUE(xs.count(r.X[static_cast<std::size_t>(e)]));
            EXPECT_TRUE(ys.count(r.Y[static_cast<std::size_t>(e)]));
            EXPECT_TRUE(zs.count(r.Z[static_cast<std::size_t>(e)]));
        }
        // Both ends must lie on the level, which keeps the vertical lines out of the two counts.
        levelSP += r.Z[0] == c(kLmSP, 1) && r.Z[1] == c(kLmSP, 1) ? 1 : 0;
        levelIP += r.Z[0] == c(kLmIP, 1) && r.Z[1] == c(kLmIP, 1) ? 1 : 0;
    }
    EXPECT_EQ(levelSP, 7);
    EXPECT_EQ(levelIP, 7);
    // The vertical lines run from the superior to the inferior level.
    for (std::size_t i = 21; i < 33; ++i) {
        EXPECT_FLOAT_EQ(g[i].Z[0], c(kLmSP, 1));
        EXPECT_FLOAT_EQ(g[i].Z[1], c(kLmIP, 1));
    }
}

TEST_F(AxesOptionValuesTest, GridWithoutSetOrWithCoincidingLandmarksIsRefused)
{
    EXPECT_EQ(TalairachGridRefusal(kAovLandmarks, true), "");
    EXPECT_NE(TalairachGridRefusal(kAovLandmarks, false), "");
    int same[8][3];
    for (auto& l : same)
        l[0] = l[1] = l[2] = 128;
    EXPECT_NE(TalairachGridRefusal(same, true), "");
    int two[8][3];
    std::memcpy(two, kAovLandmarks, sizeof two);
    // PC takes over AC's three coordinates while the other landmarks stay distinct: one coinciding
    // pair is enough for a refusal.
    std::copy(two[kLmAC], two[kLmAC] + 3, two[kLmPC]);
    EXPECT_NE(TalairachGridRefusal(two, true), "");
}

}  // namespace
