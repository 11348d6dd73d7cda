#pragma once
// Drawing the surface model off screen for tests: a compatibility-profile
// context on an off-screen surface, a framebuffer object the frame is drawn
// into and read back from, and small meshes (a cube of 24 vertices with face
// normals, an icosphere of level 2).

#include "app/core/Settings.h"
#include "surface/window/SurfaceFrame.h"
#include "surface/window/SurfaceModel.h"
#include "surface/window/SurfaceScene.h"
#include "surface/window/SurfaceViewRules.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace gytest {

class SurfaceGL {
public:
    SurfaceGL()
    {
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setVersion(2, 1);
        format.setDepthBufferSize(24);
        m_surface.setFormat(format);
        m_surface.create();
        m_context.setFormat(format);
        if (m_context.create() && m_context.makeCurrent(&m_surface))
            m_ok = true;
    }
    ~SurfaceGL()
    {
        if (m_ok) {
            m_context.makeCurrent(&m_surface);
            m_accumulator.Release();
            m_context.doneCurrent();
        }
    }
    bool Ok() const { return m_ok; }
    void MakeCurrent() { m_context.makeCurrent(&m_surface); }

    // One frame of the model into a w x h framebuffer object, read back.
    QImage Render(SurfaceModel& model, int w, int h)
    {
        m_context.makeCurrent(&m_surface);
        QOpenGLFramebufferObject fbo(w, h, QOpenGLFramebufferObject::Depth);
        fbo.bind();
        model.m_nViewWidth = w;
        model.m_nViewHeight = h;
        model.m_dAspect = static_cast<double>(w) / h;
        glViewport(0, 0, w, h);
        glMatrixMode(GL_PROJECTION);
        const GlMatrix p = SurfaceProjection(model, model.m_dAspect);
        LoadGlMatrix(p.data());
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        DrawSurfaceFrame(model, fbo.handle(), m_accumulator);
        glFinish();
        QImage image = fbo.toImage().convertToFormat(QImage::Format_RGB32);
        fbo.release();
        return image;
    }

private:
    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    CSurfaceAccumulator m_accumulator;
    bool m_ok = false;
};

// A mesh from corners and triangles; normals stored facing inwards, as the
// program's meshes keep them (the renderer negates them).
inline SurfaceMesh MakeMesh(const std::vector<std::array<float, 3>>& p, const std::vector<std::array<float, 3>>& outward,
                            const std::vector<std::int32_t>& triangles, const std::vector<std::int32_t>& codes)
{
    SurfaceMesh m;
    m.NrOfVertices = static_cast<std::int32_t>(p.size());
    m.NrOfTriangles = static_cast<std::int32_t>(triangles.size() / 3);
    for (std::size_t i = 0; i < p.size(); ++i) {
        m.VertexX.push_back(p[i][0]);
        m.VertexY.push_back(p[i][1]);
        m.VertexZ.push_back(p[i][2]);
        m.NormalX.push_back(-outward[i][0]);
        m.NormalY.push_back(-outward[i][1]);
        m.NormalZ.push_back(-outward[i][2]);
    }
    m.VertexColors = codes;
    m.Triangles = triangles;
    m.Neighbors.resize(p.size());
    m.IndirectMesh = 0;
    m.HasGeometry = 1;
    m.NoCutVertices = 1;
    return m;
}

// A cube of half size h around the origin, one code per face in the order
// +x, -x, +y, -y, +z, -z; triangles clockwise seen from outside.
inline SurfaceMesh MakeCube(float h, const std::array<std::int32_t, 6>& faceCodes)
{
    std::vector<std::array<float, 3>> p, n;
    std::vector<std::int32_t> tri, codes;
    const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        const float* a = axes[f];
        // u, v with u × v = a
        float u[3], v[3];
        if (a[0] != 0) {
            u[0] = 0, u[1] = a[0], u[2] = 0;
            v[0] = 0, v[1] = 0, v[2] = 1;
        } else if (a[1] != 0) {
            u[0] = 0, u[1] = 0, u[2] = a[1];
            v[0] = 1, v[1] = 0, v[2] = 0;
        } else {
            u[0] = a[2], u[1] = 0, u[2] = 0;
            v[0] = 0, v[1] = 1, v[2] = 0;
        }
        const int base = static_cast<int>(p.size());
        const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
        for (int k = 0; k < 4; ++k) {
            p.push_back({h * (a[0] + su[k] * u[0] + sv[k] * v[0]), h * (a[1] + su[k] * u[1] + sv[k] * v[1]),
                         h * (a[2] + su[k] * u[2] + sv[k] * v[2])});
            n.push_back({a[0], a[1], a[2]});
            codes.push_back(faceCodes[static_cast<std::size_t>(f)]);
        }
        tri.insert(tri.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
    return MakeMesh(p, n, tri, codes);
}

// An icosphere of the level (20 · 4^level triangles) and radius; codes
// alternate convex and concave by vertex index.
inline SurfaceMesh MakeIcosphere(int level, float radius)
{
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<std::array<float, 3>> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                           {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::int32_t> f = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4,
                                   11, 10, 2, 10, 7, 6, 7, 1, 8, 3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8,
                                   3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
    auto unit = [](std::array<float, 3> a) {
        const float l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        return std::array<float, 3>{a[0] / l, a[1] / l, a[2] / l};
    };
    for (auto& p : v)
        p = unit(p);
    for (int l = 0; l < level; ++l) {
        std::map<std::pair<int, int>, int> mid;
        auto middle = [&](int a, int b) {
            const auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end())
                return it->second;
            v.push_back(unit({(v[a][0] + v[b][0]) / 2, (v[a][1] + v[b][1]) / 2, (v[a][2] + v[b][2]) / 2}));
            return mid[key] = static_cast<int>(v.size()) - 1;
        };
        std::vector<std::int32_t> g;
        for (std::size_t i = 0; i < f.size(); i += 3) {
            const int a = f[i], b = f[i + 1], c = f[i + 2];
            const int ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
            g.insert(g.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        f = g;
    }
    // The base triangles are counter-clockwise seen from outside; the
    // program's front faces are clockwise.
    for (std::size_t i = 0; i < f.size(); i += 3)
        std::swap(f[i + 1], f[i + 2]);
    std::vector<std::array<float, 3>> p;
    std::vector<std::int32_t> codes;
    for (std::size_t i = 0; i < v.size(); ++i) {
        p.push_back({v[i][0] * radius, v[i][1] * radius, v[i][2] * radius});
        codes.push_back(static_cast<std::int32_t>(i % 2));
    }
    return MakeMesh(p, v, f, codes);
}

// The model of a test: black background, no axes, one light not following
// the camera, looking straight down -z from 500 units away, perspective.
inline void SetTestCamera(SurfaceModel& m)
{
    m.m_nAxesMode = 0;
    m.m_bPerspective = 1;
    m.m_bTrackball = 0;
    m.m_afTranslation[0] = m.m_afTranslation[1] = 0.0f;
    m.m_afTranslation[2] = -500.0f;
    m.m_afRotation[0] = m.m_afRotation[1] = m.m_afRotation[2] = 0.0f;
    m.m_bLightsFollowCamera = 0;
    m.m_bLight2On = 0;
}

// A drawing test: the settings at their defaults (no mirroring) and a context
// to draw in, or a failure when the display gives none.
class SurfaceGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSettingsToDefaults();
        g_nMeshMirrorPolicy = 0;
        if (!m_gl.Ok())
            FAIL() << "no OpenGL context on the display";
    }
    void TearDown() override { ResetSettingsToDefaults(); }

    SurfaceGL m_gl;
};

}  // namespace gytest
