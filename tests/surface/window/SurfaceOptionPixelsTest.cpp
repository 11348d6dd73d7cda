// What the option records change in the picture, drawn off screen: the
// wireframe and flat modes, fog, a light switched off, the material colour,
// and the Talairach grid's tubes at the landmark planes.

#include "SurfaceGLFixture.h"

#include "app/core/Settings.h"
#include "surface/window/AxesOptionValues.h"
#include "surface/window/RenderOptionValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

constexpr int kSopW = 200;
constexpr int kSopH = 200;

class SurfaceOptionPixelsOnDisplay : public gytest::SurfaceGLTest {
protected:
    void SetUp() override
    {
        SurfaceGLTest::SetUp();
        if (HasFatalFailure())
            return;
        gytest::SetTestCamera(m_model);
        m_model.AppendMesh();
        m_model.m_pMeshes[0] = gytest::MakeIcosphere(3, 60.0f);
        for (int& c : m_model.m_pMeshes[0].VertexColors)
            c = 0;
    }

    QImage Draw() { return m_gl.Render(m_model, kSopW, kSopH); }
    void Apply(const RenderQualityValues& v) { v.ApplyTo(m_model, m_model.m_pMeshes[0]); }
    RenderQualityValues Quality() { return RenderQualityValues::From(m_model, m_model.m_pMeshes[0]); }

    // Sums over the disc of radius r around the image centre.
    struct Disc {
        int dark = 0;
        double red = 0, green = 0, blue = 0;
        std::set<QRgb> colours;
    };
    static Disc Inside(const QImage& image, int r)
    {
        Disc d;
        for (int y = kSopH / 2 - r; y <= kSopH / 2 + r; ++y)
            for (int x = kSopW / 2 - r; x <= kSopW / 2 + r; ++x) {
                if ((x - kSopW / 2) * (x - kSopW / 2) + (y - kSopH / 2) * (y - kSopH / 2) > r * r)
                    continue;
                const QRgb p = image.pixel(x, y);
                d.dark += (p & 0xFFFFFF) == 0 ? 1 : 0;
                d.red += qRed(p);
                d.green += qGreen(p);
                d.blue += qBlue(p);
                d.colours.insert(p);
            }
        return d;
    }

    SurfaceModel m_model;
};

TEST_F(SurfaceOptionPixelsOnDisplay, WireframeAndFlatModes)
{
    const Disc gouraud = Inside(Draw(), 30);
    EXPECT_EQ(gouraud.dark, 0);
    RenderQualityValues v = Quality();
    v.gouraud = false;
    v.wireframe = true;
    Apply(v);
    const Disc wire = Inside(Draw(), 30);
    EXPECT_GT(wire.dark, 100);  // the black between the edges
    v.wireframe = false;
    v.flat = true;
    Apply(v);
    const Disc flat = Inside(Draw(), 30);
    EXPECT_EQ(flat.dark, 0);
    // One shade per facet: far fewer colours than the smooth shading.
    EXPECT_LT(flat.colours.size(), gouraud.colours.size());
}

TEST_F(SurfaceOptionPixelsOnDisplay, FogDarkensTheDistantMesh)
{
    const Disc clear = Inside(Draw(), 30);
    RenderQualityValues v = Quality();
    v.fog = true;
    v.fogStart = 300.0f;
    v.fogEnd = 500.0f;
    ASSERT_EQ(v.Validate(), "");
    Apply(v);
    const Disc fogged = Inside(Draw(), 30);
    // The sphere's front lies 440 away: about 30 % of its colour is left.
    EXPECT_LT(fogged.red, clear.red * 0.5);
    EXPECT_GT(fogged.red, clear.red * 0.1);
}

TEST_F(SurfaceOptionPixelsOnDisplay, LightOffAndMaterialColour)
{
    // Light 1 shining straight at the front: the position vector (-1, 0, 0)
    // is the direction (1, 0, 0), placed at (0, 0, 1) before the camera.
    LightingValues l = LightingValues::From(m_model);
    l.position1[0] = -1.0f;
    l.position1[1] = 0.0f;
    l.position1[2] = 0.0f;
    l.ApplyTo(m_model);
    EXPECT_FLOAT_EQ(m_model.m_afLight1Direction[0], 1.0f);
    const Disc lit = Inside(Draw(), 30);
    l.light1On = false;
    l.light2On = false;
    l.ApplyTo(m_model);
    const Disc dark = Inside(Draw(), 30);
    EXPECT_LT(dark.red + dark.green + dark.blue, 0.5 * (lit.red + lit.green + lit.blue));

    l.light1On = true;
    l.ApplyTo(m_model);
    MeshMaterialValues mat = MeshMaterialValues::From(m_model.m_pMeshes[0]);
    mat.color1[0] = 0.0f;
    mat.color1[1] = 0.0f;
    mat.color1[2] = 1.0f;
    mat.ApplyTo(m_model.m_pMeshes[0]);
    const Disc blue = Inside(Draw(), 30);
    EXPECT_GT(blue.blue, 4.0 * (blue.red + 1.0));
    EXPECT_GT(blue.blue, 4.0 * (blue.green + 1.0));
}

TEST_F(SurfaceOptionPixelsOnDisplay, GridTubesLieOnTheLandmarkPlanes)
{
    // AC, PC, AP, PP, SP, IP, LP, RP: a box of about 80 x 80 x 70.
    const int landmarks[8][3] = {{120, 125, 128}, {136, 126, 128}, {88, 125, 129}, {168, 126, 127},
                                 {128, 90, 128},  {128, 160, 128}, {128, 125, 168}, {128, 125, 88}};
    ASSERT_EQ(TalairachGridRefusal(landmarks, true), "");
    m_model.FreeAllMeshes();
    m_model.m_bShowTalairachGrid = 1;
    m_model.m_pGridLines = BuildTalairachGridLines(landmarks);
    m_model.m_afTranslation[2] = -300.0f;
    const QImage image = Draw();
    // A grid point (X, Y, Z) lies at (-Y, -Z, -X) before the camera.
    const double f = 1.0 / std::tan(15.0 * 3.14159265358979 / 180.0);
    auto pixel = [f](double X, double Y, double Z) {
        const double ex = -Y, ey = -Z, ez = -X - 300.0;
        return QPoint(static_cast<int>(std::floor(kSopW / 2.0 * (1.0 + f * ex / -ez))),
                      kSopH - 1 - static_cast<int>(std::floor(kSopH / 2.0 * (1.0 + f * ey / -ez))));
    };
    auto litNear = [&image](QPoint p) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((image.pixel(p.x() + dx, p.y() + dy) & 0xFFFFFF) != 0)
                    return true;
        return false;
    };
    for (std::size_t i = 0; i < m_model.m_pGridLines.size(); ++i) {
        const GridLineRecord& r = m_model.m_pGridLines[i];
        // Points a quarter and three quarters along each tube.
        for (double t : {0.25, 0.75}) {
            const QPoint p = pixel(r.X[0] + t * (r.X[1] - r.X[0]), r.Y[0] + t * (r.Y[1] - r.Y[0]),
                                   r.Z[0] + t * (r.Z[1] - r.Z[0]));
            if (r.X[0] == r.X[1] && r.Y[0] == r.Y[1] && r.Z[0] == r.Z[1])
                continue;
            EXPECT_TRUE(litNear(p)) << "line " << i << " at " << t;
        }
    }
    // Thin tubes: most of the picture stays black.
    int lit = 0;
    for (int y = 0; y < kSopH; ++y)
        for (int x = 0; x < kSopW; ++x)
            lit += (image.pixel(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
    EXPECT_LT(lit, kSopW * kSopH / 5);
    EXPECT_GT(lit, 200);
}

}  // namespace
