// "Auto cut" drawn: a hemisphere-like mesh seen from its medial side loses
// the vertices of its cut lines and of the region they enclose, which then
// show the background.

#include "LinkedMeshTestData.h"
#include "SurfaceGLFixture.h"
#include "SurfaceWindowFixture.h"

#include "platform/MessageBox.h"
#include "surface/meshes/MeshTransformationDlgs.h"
#include "surface/morphing/LinkedMeshCommands.h"
#include "surface/morphing/MorphingOptionsDlg.h"
#include "surface/morphing/SphereMapsOptionsDlg.h"
#include "surface/window/OpenGLView.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class AutoCutOnDisplay : public gytest::SurfaceWindowFixture {
protected:
    void SetUp() override
    {
        gytest::SurfaceWindowFixture::SetUp();
        if (!m_gl.Ok())
            FAIL() << "no OpenGL context on the display";
    }
    static int Background(const QImage& image)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) == 0 ? 1 : 0;
        return n;
    }

    gytest::SurfaceGL m_gl;
};

TEST_F(AutoCutOnDisplay, CutLinesAndTheMedialRegionOpenTheMesh)
{
    COpenGLView* view = SwitchToSurfaceModule(*m_doc);
    ASSERT_NE(view, nullptr);
    gytest::SetTestCamera(*view);
    // Seen from the medial side, the light from there too.
    view->m_afTranslation[2] = -300.0f;
    view->m_afLight1Direction[0] = -0.2f;
    view->m_afLight1Direction[1] = -0.2f;
    view->m_afLight1Direction[2] = 1.0f;
    gytest::HemisphereLikeModel(*view, 6, false);
    SurfaceMesh& mesh = *view->CurrentMesh();
    mesh.Color1[0] = 0.9f;
    mesh.Color1[1] = 0.75f;
    mesh.Color1[2] = 0.5f;
    const QImage before = m_gl.Render(*view, 320, 240);
    MessageRecorder messages;
    ASSERT_TRUE(AutoCutInView(*view));
    EXPECT_EQ(messages.Count(), 0u);
    const QImage after = m_gl.Render(*view, 320, 240);
    if (const char* dir = std::getenv("GY_TEST_IMAGES")) {
        before.save(QString::fromLatin1(dir) + QStringLiteral("/autocut_before.png"));
        after.save(QString::fromLatin1(dir) + QStringLiteral("/autocut_after.png"));
    }
    // The mesh fills much of the picture, and the cut opens it.
    EXPECT_LT(Background(before), 320 * 240 * 2 / 3);
    EXPECT_GT(Background(after), Background(before) + 1500);
}

TEST_F(AutoCutOnDisplay, DialogsShowTheirControls)
{
    COpenGLView* view = SwitchToSurfaceModule(*m_doc);
    ASSERT_NE(view, nullptr);
    gytest::HemisphereLikeModel(*view, 3, false);
    CMorphingOptionsDlg options(*view, MorphingOptionsValues::Initial(*view));
    CMeshTransformationOptionsDlg transformation(*view, MeshTransformationValues());
    CSurfaceMeshTransformationsDlg display(SurfaceTransformValuesOf(*view));
    CSphereMapsOptionsDlg sphereMaps(*view, SphereMapsOptionsValues::Of(*view));
    const std::pair<QDialog*, const char*> dialogs[] = {{&options, "dialog246.png"},
                                                        {&transformation, "dialog195.png"},
                                                        {&display, "dialog205.png"},
                                                        {&sphereMaps, "dialog373.png"}};
    for (auto [dialog, name] : dialogs) {
        dialog->show();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_GT(dialog->sizeHint().width(), 100);
        if (const char* dir = std::getenv("GY_TEST_IMAGES"))
            dialog->grab().save(QString::fromLatin1(dir) + QStringLiteral("/") + QString::fromLatin1(name));
        dialog->hide();
    }
}

}  // namespace
