// The surface scene drawn off screen into a framebuffer object and read back:
// a cube and a level-2 sphere in render modes 1 to 4, transparent, mirrored
// and antialiased, the gizmo, and a lit face against the lighting equation.
// Pixel positions come from numpy projecting with the same camera.

#include "SurfaceGLFixture.h"

#include "app/core/Settings.h"
#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {

// Renders small scenes off screen at 200 x 200 and judges the image that comes back. Two
// references are worked out apart from the renderer: ProjectedPixels lets numpy say where points
// of the cube land, and LitFrontFace computes the colour its front face should have. The cube
// tests combine the two, while the sphere and gizmo tests count or compare pixels between modes.
// The script's camera and sizes are written out a second time and have to agree with SetTestCamera
// and the constants here.
constexpr int kW = 200;
constexpr int kH = 200;
constexpr float kHalf = 50.0f;  // half size of the cube

// Image coordinates counted from the top left corner, as QImage::pixel expects them.
struct Pixel {
    int col = 0, row = 0;
};

// The pixels numpy finds for points of the cube's front face (z = +h): its
// centre, a point just inside its corner and one just outside its side.
class SurfaceRenderOnDisplay : public gytest::SurfaceGLTest {
protected:

    static std::vector<Pixel> ProjectedPixels()
    {
        // The static runs the script once per process and the later tests reuse its result. An
        // empty list means that Python was missing or the script failed; callers check for it and
        // skip.
        static std::vector<Pixel> pixels = [] {
            std::vector<Pixel> out;
            if (gytest::FindScientificPython().empty())
                return out;
            const auto path = gytest::TempPath("surface_pixels.txt");
            // For the point (45, 45, 50) the eye distance is 500 - 50 = 450 and f is 3.732, so x
            // is 3.732 * 45 / 450 = 0.373, which is column 137. Window y counts upwards, so the
            // row is 199 - 137 = 62. The cube's side ends near column 141, which leaves the third
            // point, at column 147, outside.
            const char* script = R"PY(
import sys, numpy as np
W, H, h = 200, 200, 50.0
f = 1 / np.tan(np.radians(30) / 2)
n, far = 1.0, 1200.0
P = np.array([[f,0,0,0],[0,f,0,0],[0,0,(far+n)/(n-far),2*far*n/(n-far)],[0,0,-1,0]])
M = np.eye(4); M[2,3] = -500.0
pts = [(0, 0, h), (0.9*h, 0.9*h, h), (1.15*h, 0, h), (-0.9*h, -0.5*h, h)]
with open(sys.argv[1], 'w') as fh:
    for p in pts:
        c = P @ M @ np.array([p[0], p[1], p[2], 1.0])
        ndc = c[:3] / c[3]
        x = (ndc[0] + 1) / 2 * W; y = (ndc[1] + 1) / 2 * H
        fh.write('%d %d\n' % (int(np.floor(x)), H - 1 - int(np.floor(y))))
)PY";
            if (!gytest::RunPython(script, {path.string()}))
                return out;
            std::ifstream in(path);
            Pixel p;
            while (in >> p.col >> p.row)
                out.push_back(p);
            std::filesystem::remove(path);
            return out;
        }();
        return pixels;
    }

    // The fixed-function lighting of the front face (normal +z) lit by light 1
    // of direction dir, not following the camera, for a diffuse colour.
    static std::array<float, 3> LitFrontFace(const float dir[3], const float diffuse[3])
    {
        // Turns the stored direction into the vector towards the light in eye space: (1, 0.3,
        // -0.2) becomes (0.2, 0.3, 1), so the light comes mostly from the viewer's side.
        float L[3] = {-dir[2], dir[1], dir[0]};
        const float len = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
        for (float& c : L)
            c /= len;
        const float nl = std::max(0.0f, L[2]);
        // The half vector adds the viewer direction (0, 0, 1), the same for the whole face, so one
        // colour holds for every point on it.
        float Hv[3] = {L[0], L[1], L[2] + 1.0f};
        const float hl = std::sqrt(Hv[0] * Hv[0] + Hv[1] * Hv[1] + Hv[2] * Hv[2]);
        const float nh = std::max(0.0f, Hv[2] / hl);
        // A face turned away from the light gets no highlight, whatever the half vector says.
        const float spec = nl > 0 ? std::pow(nh, 64.0f) * 0.3f * 0.3f : 0.0f;
        // With the light of CubeModel nl is 0.94 and the highlight 0.034, so a red of 1 gives 0.06
        // + 0.94 * 0.7 + 0.034, about 0.75. The sum is capped at 1.
        std::array<float, 3> out{};
        for (int c = 0; c < 3; ++c)
            out[static_cast<std::size_t>(c)] =
                std::min(1.0f, 0.2f * 0.2f + 0.1f * 0.2f + nl * 0.7f * diffuse[c] + spec);
        return out;
    }

    // The last two colour codes belong to the front and back faces. With a front code of 0 the
    // face shows the mesh's own orange.
    SurfaceModel CubeModel(std::int32_t frontCode, std::int32_t backCode)
    {
        SurfaceModel m;
        gytest::SetTestCamera(m);
        // A slanted direction with three different components, so that a swapped axis or a wrong
        // sign changes the expected colour.
        const float dir[3] = {1.0f, 0.3f, -0.2f};
        std::copy(dir, dir + 3, m.m_afLight1Direction);
        m.AppendMesh();
        m.m_pMeshes[0] = gytest::MakeCube(kHalf, {1, 1, 1, 1, frontCode, backCode});
        return m;
    }

    static int Level(float v) { return static_cast<int>(std::lround(v * 255.0f)); }

    // The mask drops the alpha byte, so opaque black counts as black.
    static int NonBlack(const QImage& image)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
        return n;
    }

};

TEST_F(SurfaceRenderOnDisplay, LitFaceMatchesTheLightingEquationAndTheSilhouette)
{
    const std::vector<Pixel> px = ProjectedPixels();
    // This test reads all four points; the others need only the first.
    if (px.size() < 4)
        GTEST_SKIP() << "python3 with numpy is not available";
    SurfaceModel m = CubeModel(0, PackedRGBCode(0, 255, 0));
    const QImage image = m_gl.Render(m, kW, kH);
    const float orange[3] = {1.0f, 0.7f, 0.3f};
    const std::array<float, 3> lit = LitFrontFace(m.m_afLight1Direction, orange);
    // Points 0, 1 and 3 lie on the face and must share one colour. A green pixel here would mean
    // that the back face is being shown.
    for (int i : {0, 1, 3}) {
        SCOPED_TRACE(i);
        const QRgb c = image.pixel(px[static_cast<std::size_t>(i)].col, px[static_cast<std::size_t>(i)].row);
        EXPECT_NEAR(qRed(c), Level(lit[0]), 2);
        EXPECT_NEAR(qGreen(c), Level(lit[1]), 2);
        EXPECT_NEAR(qBlue(c), Level(lit[2]), 2);
    }
    EXPECT_EQ(image.pixel(px[2].col, px[2].row) & 0xFFFFFF, 0u);  // outside: the black background
    EXPECT_EQ(image.pixel(2, 2) & 0xFFFFFF, 0u);
}

TEST_F(SurfaceRenderOnDisplay, MirroredSceneShowsTheBackFaceInFront)
{
    const std::vector<Pixel> px = ProjectedPixels();
    if (px.empty())
        GTEST_SKIP() << "python3 with numpy is not available";
    // Mirroring brings the green back face to the front, so the same pixel is now compared with
    // green under the same light.
    g_nMeshMirrorPolicy = 1;
    SurfaceModel m = CubeModel(0, PackedRGBCode(0, 255, 0));
    const QImage image = m_gl.Render(m, kW, kH);
    EXPECT_EQ(m.m_bMirrored, 1);
    const float green[3] = {0.0f, 1.0f, 0.0f};
    const std::array<float, 3> lit = LitFrontFace(m.m_afLight1Direction, green);
    const QRgb c = image.pixel(px[0].col, px[0].row);
    EXPECT_NEAR(qRed(c), Level(lit[0]), 2);
    EXPECT_NEAR(qGreen(c), Level(lit[1]), 2);
    // Policy 2 mirrors with LeftIsLeft 0 only.
    g_nMeshMirrorPolicy = 2;
    g_bLeftIsLeft = 1;
    m_gl.Render(m, kW, kH);
    // The earlier render left this at 1, so the 0 shows that the mirror state is decided anew on
    // each draw.
    EXPECT_EQ(m.m_bMirrored, 0);
}

TEST_F(SurfaceRenderOnDisplay, TransparentMeshBlendsWithItsAlpha)
{
    const std::vector<Pixel> px = ProjectedPixels();
    if (px.empty())
        GTEST_SKIP() << "python3 with numpy is not available";
    SurfaceModel m = CubeModel(0, 1);
    // Mode 1 with 100 added for transparency. Over black the blend leaves 0.4 of the lit colour,
    // so a red of 0.75 drops to about 0.30.
    m.m_pMeshes[0].RenderMode = 101;
    const QImage image = m_gl.Render(m, kW, kH);
    const float orange[3] = {1.0f, 0.7f, 0.3f};
    const std::array<float, 3> lit = LitFrontFace(m.m_afLight1Direction, orange);
    const QRgb c = image.pixel(px[0].col, px[0].row);
    EXPECT_NEAR(qRed(c), Level(lit[0] * 0.4f), 2);  // alpha 0.4 over black
    EXPECT_NEAR(qGreen(c), Level(lit[1] * 0.4f), 2);
    EXPECT_FLOAT_EQ(m.m_pMeshes[0].Color1[3], 0.4f);
}

TEST_F(SurfaceRenderOnDisplay, SphereInTheFourRenderModes)
{
    SurfaceModel m;
    gytest::SetTestCamera(m);
    m.AppendMesh();
    m.m_pMeshes[0] = gytest::MakeIcosphere(2, 60.0f);
    // An icosahedron has 20 faces and each level splits a face into four: 20 * 4 * 4 = 320.
    ASSERT_EQ(m.m_pMeshes[0].NrOfTriangles, 320);
    int lit[5] = {};
    for (int mode = 1; mode <= 4; ++mode) {
        m.m_pMeshes[0].RenderMode = mode;
        const QImage image = m_gl.Render(m, kW, kH);
        lit[mode] = NonBlack(image);
        // Only the filled modes must cover the centre; with lines or points that pixel may fall
        // into a gap.
        if (mode == 1 || mode == 3) {
            EXPECT_NE(image.pixel(kW / 2, kH / 2) & 0xFFFFFF, 0u) << mode;
        }
        EXPECT_EQ(image.pixel(3, 3) & 0xFFFFFF, 0u) << mode;
    }
    EXPECT_EQ(m.m_nShadeModel, kGlFlat);  // left at the last mesh's mode (points keep flat)
    EXPECT_NEAR(lit[3], lit[1], lit[1] / 50);   // flat covers what Gouraud covers
    EXPECT_LT(lit[2], lit[1] * 3 / 4);          // wireframe: lines only
    EXPECT_LT(lit[4], lit[2]);                  // points: fewer still
    EXPECT_GT(lit[4], 0);
    // Gouraud is smooth, flat is piecewise constant: flat has fewer colours.
    auto colours = [&](int mode) {
        m.m_pMeshes[0].RenderMode = mode;
        const QImage image = m_gl.Render(m, kW, kH);
        std::vector<QRgb> seen;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                seen.push_back(image.pixel(x, y));
        // After sorting, equal colours are neighbours, so the length left by unique is the number
        // of different colours. The background adds one in both modes.
        std::sort(seen.begin(), seen.end());
        return std::unique(seen.begin(), seen.end()) - seen.begin();
    };
    EXPECT_LT(colours(3), colours(1));
}

TEST_F(SurfaceRenderOnDisplay, GizmoInTheLowerLeftCorner)
{
    SurfaceModel m;
    gytest::SetTestCamera(m);
    m.AppendMesh();
    m.m_pMeshes[0] = gytest::MakeIcosphere(2, 60.0f);
    auto cornerPixels = [&](int mode) {
        m.m_nAxesMode = mode;
        const QImage image = m_gl.Render(m, kW, kH);
        int n = 0, right = 0;
        // The strip covers rows 167 to 199 and columns 0 to 27. Its mirror image on the right must
        // stay black, which shows that neither the sphere nor a stray gizmo is being counted.
        for (int y = kH - kH / 6; y < kH; ++y)
            for (int x = 0; x < kW / 7; ++x) {
                n += (image.pixel(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
                right += (image.pixel(kW - 1 - x, y) & 0xFFFFFF) != 0 ? 1 : 0;
            }
        EXPECT_EQ(right, 0) << mode;
        return n;
    };
    EXPECT_EQ(cornerPixels(0), 0);
    EXPECT_EQ(cornerPixels(2), 0);  // axes only
    EXPECT_GT(cornerPixels(3), 5);  // gizmo only
    EXPECT_GT(cornerPixels(1), 5);
}

TEST_F(SurfaceRenderOnDisplay, AntialiasedEdgesHoldIntermediateValues)
{
    SurfaceModel m = CubeModel(0, 1);
    auto intermediate = [&](const QImage& image, int& inside) {
        int n = 0;
        // The centre pixel supplies the face's red. A pixel counts as intermediate only if it is
        // more than 8 levels away from both black and that value, so small rounding differences do
        // not count.
        inside = qRed(image.pixel(kW / 2, kH / 2));
        for (int x = 0; x < kW; ++x) {
            const int r = qRed(image.pixel(x, kH / 2 + 7));
            n += (r > 8 && r < inside - 8) ? 1 : 0;
        }
        return n;
    };
    int plainInside = 0, smoothInside = 0;
    const QImage plain = m_gl.Render(m, kW, kH);
    // Without antialiasing each pixel of the row is either face or background.
    EXPECT_EQ(intermediate(plain, plainInside), 0);
    m.m_bAntialias = 1;
    const QImage smooth = m_gl.Render(m, kW, kH);
    EXPECT_GE(intermediate(smooth, smoothInside), 2);  // both edges
    EXPECT_NEAR(smoothInside, plainInside, 2);         // the eight passes average to the same face
}

TEST_F(SurfaceRenderOnDisplay, RedGreenStereoWritesTheTwoChannels)
{
    SurfaceModel m = CubeModel(0, 1);
    m.m_bRedGreenStereo = 1;
    const QImage image = m_gl.Render(m, kW, kH);
    const QRgb c = image.pixel(kW / 2, kH / 2);
    EXPECT_GT(qRed(c), 20);
    EXPECT_GT(qGreen(c), 20);
    // Drawn normally, the orange face has a blue of about 0.29 against a red of 0.75, more than a
    // third. Staying under a quarter therefore shows that blue was kept out.
    EXPECT_LT(qBlue(c), qRed(c) / 4);
    EXPECT_EQ(m.m_bStereoRedEye, 1);
}

}  // namespace
