// Maps and texture planes drawn off screen: a sphere whose map is positive on
// one half, ticked in the Surface Maps dialog, shows the map's colour on that
// half only; three textured planes show a volume's voxels with the texel
// rules, and the mesh is cut away at them.

#include "SurfaceGLFixture.h"
#include "SurfaceWindowFixture.h"

#include "surface/maps/SurfaceMapCommands.h"
#include "surface/maps/SurfaceMapsDlg.h"
#include "surface/window/OpenGLView.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr int kMrW = 256;
constexpr int kMrH = 256;

class SurfaceMapsRenderOnDisplay : public gytest::SurfaceWindowFixture {
protected:
    void SetUp() override
    {
        gytest::SurfaceWindowFixture::SetUp();
        if (!m_gl.Ok())
            FAIL() << "no OpenGL context on the display";
    }
    // A sphere of radius 60 around the volume centre (128, 128, 128), seen
    // straight down -z.
    static void SphereModel(SurfaceModel& m)
    {
        gytest::SetTestCamera(m);
        m.m_afTranslation[2] = -480.0f;
        // Light 1 head-on.
        m.m_afLight1Direction[0] = 1.0f;
        m.m_afLight1Direction[1] = 0.0f;
        m.m_afLight1Direction[2] = 0.0f;
        m.AppendMesh();
        SurfaceMesh& mesh = m.m_pMeshes[0];
        mesh = gytest::MakeIcosphere(4, 60.0f);
        for (int v = 0; v < mesh.NrOfVertices; ++v) {
            mesh.VertexX[static_cast<std::size_t>(v)] += 128.0f;
            mesh.VertexY[static_cast<std::size_t>(v)] += 128.0f;
            mesh.VertexZ[static_cast<std::size_t>(v)] += 128.0f;
        }
        std::fill(mesh.VertexColors.begin(), mesh.VertexColors.end(), 0);
        mesh.MeshCenter[0] = mesh.MeshCenter[1] = mesh.MeshCenter[2] = 128.0f;
        mesh.Color1[0] = mesh.Color1[1] = mesh.Color1[2] = 0.6f;
    }
    static bool Reddish(QRgb c) { return qRed(c) > 2 * qGreen(c) + 20 && qRed(c) > 2 * qBlue(c) + 20; }

    gytest::SurfaceGL m_gl;
};

TEST_F(SurfaceMapsRenderOnDisplay, TickedMapPaintsItsHalfOfTheSphere)
{
    COpenGLView* view = SwitchToSurfaceModule(*m_doc);
    ASSERT_NE(view, nullptr);
    SphereModel(*view);
    SurfaceMesh& mesh = view->m_pMeshes[0];
    // The map is positive where x > 128 (the right half on the screen).
    AllocateSurfaceMaps(mesh, 3);
    mesh.Maps.NrOfMaps = 3;
    mesh.Maps.NrOfMapVertices = mesh.NrOfVertices;
    for (int v = 0; v < mesh.NrOfVertices; ++v)
        mesh.Maps.Maps[2].MapValues[static_cast<std::size_t>(v)] = mesh.VertexX[static_cast<std::size_t>(v)] > 128.0f ? 1.0f : 0.0f;
    mesh.Maps.Maps[2].UseCluster = 0;
    {
        CSurfaceMapsDlg dlg(*view);
        dlg.SetRowChecked(2, true);
        dlg.OnUpdateSRF();
        if (const char* dir = std::getenv("GY_TEST_IMAGES")) {
            dlg.show();
            dlg.SelectRow(2);
            dlg.grab().save(QString::fromLatin1(dir) + QStringLiteral("/smp_dialog.png"));
        }
    }
    const QImage image = m_gl.Render(*view, kMrW, kMrH);
    if (const char* dir = std::getenv("GY_TEST_IMAGES"))
        image.save(QString::fromLatin1(dir) + QStringLiteral("/smp_sphere.png"));
    int rightRed = 0, leftRed = 0, rightLit = 0, leftLit = 0;
    for (int y = 64; y < 192; ++y)
        for (int x = 40; x < 216; ++x) {
            const QRgb c = image.pixel(x, y);
            if ((c & 0xFFFFFF) == 0)
                continue;
            // The map's border runs along the mesh's edges near x = 128.
            if (x >= 120 && x <= 136)
                continue;
            (x > 128 ? rightLit : leftLit) += 1;
            if (Reddish(c))
                (x > 128 ? rightRed : leftRed) += 1;
        }
    EXPECT_GT(rightLit, 1000);
    EXPECT_GT(leftLit, 1000);
    EXPECT_GT(rightRed, rightLit * 9 / 10);
    EXPECT_EQ(leftRed, 0);
}

TEST_F(SurfaceMapsRenderOnDisplay, TexturePlanesShowTheVoxelsAndCutTheMesh)
{
    SurfaceModel model;
    SphereModel(model);
    SurfaceMesh& mesh = model.m_pMeshes[0];
    mesh.Color1[0] = mesh.Color1[2] = 0.0f;  // a green sphere
    mesh.Color1[1] = 0.8f;
    // A volume of 256 cubed: 200 where x < 128, 80 elsewhere, with a block of
    // 10 (transparent) and a block of the label 246 (overlay colour 0).
    std::vector<std::uint8_t> volume(std::size_t(256) * 256 * 256);
    for (int z = 0; z < 256; ++z)
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                std::uint8_t g = x < 128 ? 200 : 80;
                if (x >= 20 && x < 50 && y >= 20 && y < 50)
                    g = 10;
                if (x >= 200 && x < 230 && y >= 200 && y < 230)
                    g = 246;
                volume[static_cast<std::size_t>(x) + 256u * (static_cast<std::size_t>(y) + 256u * z)] = g;
            }
    SliceTextureInput in;
    in.volume = volume.data();
    in.dimX = in.dimY = in.sliceCount = 256;
    in.lut[0] = {255, 0, 0};
    model.m_drawSlicingPlanes = [&in](SurfaceModel& m, SurfaceMesh& sm) { DrawSliceTexturePlanes(m, sm, in); };
    mesh.SlicingOn = 1;
    mesh.SagittalOn = 1;
    mesh.SagittalSide = 1;
    mesh.SagittalPosition = 300;  // beyond the volume: clamped to 255 at the frame
    m_gl.Render(model, kMrW, kMrH);
    EXPECT_EQ(mesh.SagittalPosition, 255);
    // The camera looks from the side of small z: a plane at 255 lies behind
    // the sphere, and side "A" keeps the mesh before it.
    mesh.SagittalSide = 0;
    const QImage behind = m_gl.Render(model, kMrW, kMrH);
    mesh.SagittalSide = 1;
    mesh.SagittalPosition = 128;  // through the sphere's centre
    const QImage image = m_gl.Render(model, kMrW, kMrH);
    if (const char* dir = std::getenv("GY_TEST_IMAGES")) {
        behind.save(QString::fromLatin1(dir) + QStringLiteral("/smp_plane_behind.png"));
        image.save(QString::fromLatin1(dir) + QStringLiteral("/smp_planes.png"));
    }
    // The plane spans the picture's middle; voxel x runs with the screen's x,
    // voxel y with its y (upwards). Screen point of voxel (x, y) on the plane
    // through the centre: 128 + (x - 128) * s, 128 - (y - 128) * s.
    const double scale = 128.0 / (480.0 * std::tan(15.0 * 3.14159265 / 180.0));
    auto at = [&](const QImage& im, int x, int y) {
        return im.pixel(static_cast<int>(128 + (x - 128) * scale), static_cast<int>(128 - (y - 128) * scale));
    };
    const QRgb bright = at(image, 64, 100), dark = at(image, 192, 100);
    ASSERT_GT(qGreen(dark), 10);
    EXPECT_NEAR(static_cast<double>(qGreen(bright)) / qGreen(dark), 200.0 / 80.0, 0.25);
    EXPECT_EQ(qRed(bright), qGreen(bright));  // grey
    EXPECT_EQ(at(image, 35, 35) & 0xFFFFFF, 0u);  // value 10: transparent over the black background
    const QRgb label = at(image, 215, 215);
    EXPECT_GT(qRed(label), 40);
    EXPECT_EQ(qGreen(label), 0);
    // Side "B" through the centre cuts away the half of the sphere before
    // the plane: its centre shows the plane's grey, not the green mesh, where
    // the plane behind the sphere leaves the whole green sphere in front.
    const QRgb centre = at(image, 100, 128), whole = at(behind, 100, 128);
    EXPECT_EQ(qRed(centre), qGreen(centre));
    EXPECT_GT(qGreen(whole), 3 * qRed(whole) + 10);
}

}  // namespace
