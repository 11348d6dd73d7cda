// The records of the rendering, projection, lighting and material dialogs:
// what they open with, what OK stores, and the values they refuse.

#include "surface/window/RenderOptionValues.h"

#include "app/core/Settings.h"
#include "surface/window/SurfaceModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Exercises the value records that stand between the option dialogs and the model or mesh, without
// opening a window. Each test puts the fixture's model or mesh into a known state, reads a record
// with From, edits its fields, and checks what ApplyTo writes back. Validate answers with an empty
// string for values that may be stored and with a message for the others, so the refusal tests
// only compare it with "". The light and colour conversions are free functions and are checked
// from small tables.
class RenderOptionValuesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSettingsToDefaults(); }
    // The fixture's members are constructed before SetUp runs, so this reset also decides which
    // settings the next test's model is built under.
    void TearDown() override { ResetSettingsToDefaults(); }
    SurfaceModel m_model;
    SurfaceMesh m_mesh;
};

TEST_F(RenderOptionValuesTest, RenderMode103RoundTrip)
{
    m_mesh.RenderMode = 103;
    // Line and smooth contradict the mesh's mode on purpose: the fill and flat found after ApplyTo
    // can then only come from the record.
    m_model.m_nPolygonMode = kGlLine;
    m_model.m_nShadeModel = kGlSmooth;
    const RenderQualityValues v = RenderQualityValues::From(m_model, m_mesh);
    EXPECT_TRUE(v.flat);
    EXPECT_TRUE(v.transparency);
    EXPECT_FALSE(v.gouraud || v.wireframe || v.points);
    EXPECT_EQ(v.Validate(), "");
    // From split 103 into the flat box (3) and the transparency box (100); ApplyTo has to add them
    // up to the same number again.
    v.ApplyTo(m_model, m_mesh);
    EXPECT_EQ(m_mesh.RenderMode, 103);
    EXPECT_EQ(m_model.m_nPolygonMode, kGlFill);
    EXPECT_EQ(m_model.m_nShadeModel, kGlFlat);
    EXPECT_EQ(m_model.m_bTransparent, 1);
}

TEST_F(RenderOptionValuesTest, QualityModesAndEffects)
{
    struct Case {
        int mode;
        int polygon, shade;
    };
    // Wireframe and points keep the shade model; no box keeps both.
    for (const Case& c : {Case{1, kGlFill, kGlSmooth}, Case{2, kGlLine, kGlFlat}, Case{3, kGlFill, kGlFlat},
                          Case{4, kGlPoint, kGlFlat}, Case{0, kGlPoint, kGlFlat}, Case{101, kGlFill, kGlSmooth}}) {
        // Both values are set again on each pass, so one that a mode leaves alone can be
        // recognised. Mode 2 ends as line with the flat set here, and mode 0 ends with both as
        // they were.
        m_model.m_nPolygonMode = kGlPoint;
        m_model.m_nShadeModel = kGlFlat;
        m_mesh.RenderMode = c.mode;
        RenderQualityValues::From(m_model, m_mesh).ApplyTo(m_model, m_mesh);
        EXPECT_EQ(m_mesh.RenderMode, c.mode);
        EXPECT_EQ(m_model.m_nPolygonMode, c.polygon) << c.mode;
        EXPECT_EQ(m_model.m_nShadeModel, c.shade) << c.mode;
    }
    m_model.m_nBlendDestination = kGlOne;
    RenderQualityValues v = RenderQualityValues::From(m_model, m_mesh);
    EXPECT_TRUE(v.destOne);
    EXPECT_FALSE(v.destOneMinusSrcAlpha);
    // Both flags describe the single field m_nBlendDestination, so one is cleared when the other
    // is set.
    v.destOne = false;
    v.destOneMinusSrcAlpha = true;
    v.fog = true;
    v.fogStart = 100;
    v.fogEnd = 300;
    v.cullBackFaces = false;
    v.redGreenStereo = true;
    v.transparencyAlpha = 0.25f;
    v.ApplyTo(m_model, m_mesh);
    EXPECT_EQ(m_model.m_nBlendDestination, kGlOneMinusSrcAlpha);
    EXPECT_EQ(m_model.m_bFog, 1);
    EXPECT_FLOAT_EQ(m_model.m_fFogStart, 100);
    EXPECT_FLOAT_EQ(m_model.m_fFogEnd, 300);
    EXPECT_EQ(m_model.m_bCullBackFaces, 0);
    EXPECT_EQ(m_model.m_bRedGreenStereo, 1);
    EXPECT_FLOAT_EQ(m_model.m_fTransparencyAlpha, 0.25f);
}

TEST_F(RenderOptionValuesTest, FogThatDoesNotEndAfterItStartsIsRefused)
{
    RenderQualityValues v;
    v.fog = true;
    // The comma expression stores both ends before Validate runs. Equal ends are refused too, and
    // so is a NaN start: comparisons with NaN are false, so a check for start >= end alone would
    // let it through.
    for (const auto& [start, end] : {std::pair{600.0f, 400.0f}, std::pair{500.0f, 500.0f},
                                     std::pair{std::nanf(""), 500.0f}})
        EXPECT_NE((v.fogStart = start, v.fogEnd = end, v.Validate()), "");
    v.fogStart = 600;
    v.fogEnd = 400;
    v.fog = false;  // not drawn: kept as entered
    EXPECT_EQ(v.Validate(), "");
}

TEST_F(RenderOptionValuesTest, ProjectionClampsAndRefusals)
{
    m_model.m_bPerspective = 0;
    ProjectionTypeValues v = ProjectionTypeValues::From(m_model);
    // The choice runs opposite to the model's flag: 0 stands for perspective, 1 for orthographic,
    // so m_bPerspective 0 is read as 1.
    EXPECT_EQ(v.projection, 1);
    EXPECT_FLOAT_EQ(v.fieldOfView, 30.0f);
    EXPECT_FLOAT_EQ(v.farPlane, 1200.0f);
    v.projection = 0;
    // Validate accepts these planes because 0.5 lies before 1.5; the lower limits are applied on
    // storing, where near becomes 1 and far becomes 2.
    v.nearPlane = 0.5f;
    v.farPlane = 1.5f;
    EXPECT_EQ(v.Validate(), "");
    v.ApplyTo(m_model);
    EXPECT_EQ(m_model.m_bPerspective, 1);
    EXPECT_FLOAT_EQ(m_model.m_fNearPlane, 1.0f);
    EXPECT_FLOAT_EQ(m_model.m_fFarPlane, 2.0f);
    struct Bad {
        float fov, nearPlane, farPlane;
    };
    // The first three break the field of view, which must lie strictly between 0 and 180. The
    // others have a far plane that is not beyond the near one, with 100 and 100 as the border
    // case.
    for (const Bad& b : {Bad{0, 1, 100}, Bad{-5, 1, 100}, Bad{180, 1, 100}, Bad{30, 500, 100}, Bad{30, 2.5f, 1.0f},
                         Bad{30, 100, 100}}) {
        ProjectionTypeValues w = v;
        w.fieldOfView = b.fov;
        w.nearPlane = b.nearPlane;
        w.farPlane = b.farPlane;
        EXPECT_NE(w.Validate(), "") << b.fov << " " << b.nearPlane << " " << b.farPlane;
    }
}

TEST_F(RenderOptionValuesTest, LightPositionAndDirectionTable)
{
    // The default lights as the dialog shows them.
    const LightingValues shown = LightingValues::From(m_model);
    const float expected1[3] = {0.5f, 1.0f, 0.8f}, expected2[3] = {0.5f, -1.0f, 0.8f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(shown.position1[i], expected1[i]);
        EXPECT_FLOAT_EQ(shown.position2[i], expected2[i]);
    }
    // OK without changes keeps both directions.
    const float d1[3] = {m_model.m_afLight1Direction[0], m_model.m_afLight1Direction[1], m_model.m_afLight1Direction[2]};
    shown.ApplyTo(m_model);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(m_model.m_afLight1Direction[i], d1[i]);
    struct Case {
        float position[3];
        float direction[3];
    };
    // The table amounts to direction = (-x, -z, y), so (2, -3, 4) becomes (-2, -4, -3). The three
    // unit vectors pin down one axis each, and the last case catches a swapped axis or a lost
    // sign.
    for (const Case& c : {Case{{1, 0, 0}, {-1, 0, 0}}, Case{{0, 1, 0}, {0, 0, 1}}, Case{{0, 0, 1}, {0, -1, 0}},
                          Case{{2, -3, 4}, {-2, -4, -3}}}) {
        float d[3], p[3];
        LightPositionToDirection(c.position, d);
        // The way back has to be the exact inverse; otherwise opening the dialog and pressing OK
        // would turn the light a little each time.
        LightDirectionToPosition(d, p);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(d[i], c.direction[i]);
            EXPECT_FLOAT_EQ(p[i], c.position[i]);
        }
    }
    LightingValues v = shown;
    v.light2On = false;
    v.followCamera = false;
    v.diffuse1[0] = 1.5f;  // no range check
    v.ApplyTo(m_model);
    EXPECT_EQ(m_model.m_bLight2On, 0);
    EXPECT_EQ(m_model.m_bLightsFollowCamera, 0);
    EXPECT_FLOAT_EQ(m_model.m_afLight1Diffuse[0], 1.5f);
}

TEST_F(RenderOptionValuesTest, LightFromAClickedPoint)
{
    struct Case {
        int x, y;
        float direction[3];
    };
    // Half way to the right edge: (0.5, 0, cos(pi/4)) normalised.
    const float s = std::sqrt(2.0f / 3.0f), t = std::sqrt(1.0f / 3.0f);
    // The centre: from the front; the right and top edges: from the side.
    for (const Case& c : {Case{100, 50, {-1, 0, 0}}, Case{200, 50, {0, 0, -1}}, Case{100, 0, {0, -1, 0}},
                          Case{150, 50, {-s, 0, -t}}}) {
        float d[3];
        // The area is 200 x 100 with its centre at (100, 50). For x = 150 the offset is 50 / 100 =
        // 0.5 and the depth cos(pi/4) = 0.707; divided by the length 0.866 these give t = 0.577
        // and s = 0.816. Depth goes negated into the first component, height into the second and
        // the sideways offset into the third. Rows count downwards, so y = 0 is the top.
        LightDirectionFromPoint(c.x, c.y, 200, 100, d);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(d[i], c.direction[i], 1e-6f) << c.x << " " << c.y << " " << i;
    }
}

TEST_F(RenderOptionValuesTest, MaterialColoursAndChooserBytes)
{
    MeshMaterialValues v = MeshMaterialValues::From(m_mesh);
    EXPECT_FLOAT_EQ(v.color1[1], 0.7f);
    v.color1[0] = 1.7f;
    v.color2[2] = -0.2f;
    // Alpha is noted before ApplyTo because the material record must leave the fourth component as
    // it was.
    const float alpha1 = m_mesh.Color1[3];
    v.ApplyTo(m_mesh);
    EXPECT_FLOAT_EQ(m_mesh.Color1[0], 1.7f);
    EXPECT_FLOAT_EQ(m_mesh.Color2[2], -0.2f);
    EXPECT_FLOAT_EQ(m_mesh.Color1[3], alpha1);
    EXPECT_EQ(ChooserByteOfComponent(1.7f), 255);
    EXPECT_EQ(ChooserByteOfComponent(-1.0f), 0);
    // 0.5 * 255 = 127.5 is cut off, not rounded. Values outside 0 to 1 end at 0 or 255, and NaN
    // needs an answer of its own because converting it to an integer is undefined.
    EXPECT_EQ(ChooserByteOfComponent(0.5f), 127);
    EXPECT_EQ(ChooserByteOfComponent(std::nanf("")), 0);
    EXPECT_FLOAT_EQ(ComponentOfChooserByte(255), 1.0f);
    EXPECT_NEAR(ComponentOfChooserByte(128), 0.502f, 0.001f);
    EXPECT_FLOAT_EQ(ComponentOfChooserByte(0), 0.0f);
}

}  // namespace
