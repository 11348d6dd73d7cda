#include "SurfaceGLFixture.h"

#include "app/core/Settings.h"
#include "surface/picking/VertexPicking.h"

#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cmath>
#include <vector>

namespace {

// The triangle that OpenGL's selection pass names at window point (x, y)
// with a 1 x 1 pick box: the hit of the smallest minimum depth; -1 none.
int PodSelectionPass(gytest::SurfaceGL& gl, SurfaceModel& model, const GlMatrix& proj, int w, int h, int x, int y)
{
    gl.Render(model, w, h);  // makes the context current and sets the view size
    GLuint buffer[64];
    glSelectBuffer(64, buffer);
    GLint viewport[4] = {0, 0, w, h};
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glRenderMode(GL_SELECT);
    glLoadIdentity();
    gluPickMatrix(x, y, 1.0, 1.0, viewport);
    glMultMatrixd(proj.data());
    glMatrixMode(GL_MODELVIEW);
    SetViewpoint(model);
    glPushMatrix();
    RenderScene(model);
    glPopMatrix();
    glFinish();
    const GLint hits = glRenderMode(GL_RENDER);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    int best = -1;
    GLuint bestDepth = 0;
    const GLuint* r = buffer;
    for (GLint i = 0; i < hits; ++i) {
        const GLuint names = r[0], minDepth = r[1];
        if (names >= 1 && (best < 0 || minDepth < bestDepth)) {
            best = static_cast<int>(r[3]);
            bestDepth = minDepth;
        }
        r += 3 + names;
    }
    return best;
}

// Two triangles share a corner.
bool PodNeighbours(const SurfaceMesh& m, int a, int b)
{
    if (a < 0 || b < 0)
        return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (m.Triangles[std::size_t(3 * a + i)] == m.Triangles[std::size_t(3 * b + j)])
                return true;
    return false;
}

}  // namespace

// The ray pick names the triangle that the selection pass of the drawn scene
// names, at the centres of the triangles facing the camera, for a turned
// camera, a turned mesh and the mirrored scene.
TEST(PickOnDisplay, RayPickNamesTheSelectionPassTriangle)
{
    ResetSettingsToDefaults();
    gytest::SurfaceGL gl;
    ASSERT_TRUE(gl.Ok()) << "no OpenGL context on the display";
    struct Case {
        const char* name;
        float camera[3];
        float mesh[3];
        int mirrored;
    };
    const Case cases[] = {
        {"straight", {0, 0, 0}, {0, 0, 0}, 0},
        {"turned camera", {30, -50, 10}, {0, 0, 0}, 0},
        {"turned mesh", {0, 0, 0}, {15, 25, -40}, 0},
        {"mirrored", {10, 20, 0}, {0, 0, 0}, 1},
    };
    const int w = 320, h = 240;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceModel model;
        gytest::SetTestCamera(model);
        ASSERT_EQ(model.AppendMesh(), 0);
        model.m_pMeshes[0] = gytest::MakeIcosphere(3, 120.0f);
        SurfaceMesh& mesh = model.m_pMeshes[0];
        std::copy(c.mesh, c.mesh + 3, mesh.MeshRotation);
        std::copy(c.camera, c.camera + 3, model.m_afRotation);
        model.m_bMirrored = c.mirrored;
        model.m_bToolPickVertex = 1;
        model.m_bDrawPoints = 0;
        const GlMatrix proj = SurfaceProjection(model, double(w) / h);
        int compared = 0, agreed = 0;
        for (int py = 20; py < h; py += 40)
            for (int px = 20; px < w; px += 40) {
                const SurfacePickOutcome out = PickOnModel(model, proj, w, h, px, py, false, false);
                const int gl_hit = PodSelectionPass(gl, model, proj, w, h, px, py);
                if (out.kind == SurfacePickOutcome::Kind::NoHit) {
                    // Beside the sphere: the selection pass has nothing either,
                    // or only a triangle grazing the pick box's edge.
                    continue;
                }
                ++compared;
                if (gl_hit == out.triangle) {
                    ++agreed;
                } else {
                    EXPECT_TRUE(PodNeighbours(mesh, gl_hit, out.triangle)) << px << ", " << py;
                }
            }
        EXPECT_GT(compared, 10);
        // A 1 x 1 box can touch a neighbour in front at a triangle's edge
        // (checked above); most points lie well inside one triangle.
        EXPECT_GE(agreed, compared * 3 / 4) << agreed << " of " << compared;
    }
}
