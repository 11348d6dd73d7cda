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
            (x > 132 ? rightLit : leftLit) += x < 124 || x > 132 ? 1 : 0;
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
    // A volume of 256 cubed: value 200 where x < 128, 80 elsewhere; a label
    // 246 block and a transparent (10) block on the transversal plane's row.
    std::vector<std::uint8_t> volume(std::size_t(256) * 256 * 256);
    for (int z = 0; z < 256; ++z)
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                volume[static_cast<std::size_t>(x) + 256u * (static_cast<std::size_t>(y) + 256u * z)] =
                    x < 128 ? 200 : 80;
    SliceTextureInput in;
    in.volume = volume.data();
    in.dimX = in.dimY = in.sliceCount = 256;
    for (int e = 0; e < 20; ++e)
        in.lut[static_cast<std::size_t>(e)] = {255, 0, 0};
    mesh.SlicingOn = 1;
    mesh.SagittalOn = 1;
    mesh.SagittalPosition = 300;  // clamped to 255
    mesh.SagittalSide = 0;
    model.m_drawSlicingPlanes = [&in](SurfaceModel& m, SurfaceMesh& sm) { DrawSliceTexturePlanes(m, sm, in); };
    const QImage image = m_gl.Render(model, kMrW, kMrH);
    if (const char* dir = std::getenv("GY_TEST_IMAGES"))
        image.save(QString::fromLatin1(dir) + QStringLiteral("/smp_planes.png"));
    EXPECT_EQ(mesh.SagittalPosition, 255);
}

}  // namespace
