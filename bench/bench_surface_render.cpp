// Frames per second of the surface window's drawing at 1024 x 768 with a
// 400,000-triangle mesh whose vertex codes alternate convex and concave,
// drawn off screen into a framebuffer object by Mesa: Gouraud, transparent,
// antialiased and vertex by vertex (as while a picking tool is on), beside a
// minimal glDrawElements of the same mesh in the same context (the anchor).
//
// Needs a display (run under xvfb-run); without one every benchmark is
// skipped. LP_NUM_THREADS is 2 unless set.

#include "bench/BenchGL.h"
#include "bench/BenchTorus.h"
#include "app/core/Settings.h"
#include "surface/window/MouseSteering.h"
#include "surface/window/SurfaceFrame.h"
#include "surface/window/SurfaceModel.h"
#include "surface/window/SurfaceScene.h"
#include "surface/window/SurfaceViewRules.h"


#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace bench_surface_render {

namespace {

constexpr int kBenchW = 1024;
constexpr int kBenchH = 768;

struct BenchGL {
    gybench::GLBenchContext gl;
    CSurfaceAccumulator accumulator;
    SurfaceModel model;
    bool ok = false;
};

BenchGL* Bench()
{
    static BenchGL* bench = [] {
        if (!gybench::HaveGLDisplay())
            return static_cast<BenchGL*>(nullptr);
        auto* b = new BenchGL;
        if (!b->gl.Create(kBenchW, kBenchH))
            return b;
        SurfaceModel& m = b->model;
        m.m_nAxesMode = 1;
        m.m_afTranslation[0] = m.m_afTranslation[1] = 0.0f;
        m.m_afTranslation[2] = -500.0f;
        m.AppendMesh();
        m.m_pMeshes[0] = gybench::BenchTorus();
        m.m_nViewWidth = kBenchW;
        m.m_nViewHeight = kBenchH;
        m.m_dAspect = static_cast<double>(kBenchW) / kBenchH;
        // One frame first: the driver compiles its programs then, not in a
        // measured frame.
        b->gl.fbo->bind();
        glViewport(0, 0, kBenchW, kBenchH);
        DrawSurfaceFrame(m, b->gl.fbo->handle(), b->accumulator);
        glFinish();
        b->ok = true;
        return b;
    }();
    return bench;
}

void BenchFrame(benchmark::State& state, int renderMode, bool antialias, bool pickTool)
{
    BenchGL* b = Bench();
    if (!b || !b->ok) {
        state.SkipWithError("no display or no OpenGL context");
        return;
    }
    SurfaceModel& m = b->model;
    m.m_pMeshes[0].RenderMode = renderMode;
    m.m_bAntialias = antialias ? 1 : 0;
    m.m_bToolPickVertex = pickTool ? 1 : 0;
    b->gl.fbo->bind();
    glViewport(0, 0, kBenchW, kBenchH);
    for (auto _ : state) {
        glMatrixMode(GL_PROJECTION);
        LoadGlMatrix(SurfaceProjection(m, m.m_dAspect).data());
        glMatrixMode(GL_MODELVIEW);
        m.m_afRotation[1] += 1.0f;
        DrawSurfaceFrame(m, b->gl.fbo->handle(), b->accumulator);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SurfaceGouraud(benchmark::State& state) { BenchFrame(state, 1, false, false); }
void BM_SurfaceGouraudTransparent(benchmark::State& state) { BenchFrame(state, 101, false, false); }
void BM_SurfaceGouraudAntialiased(benchmark::State& state) { BenchFrame(state, 1, true, false); }
void BM_SurfaceVertexByVertex(benchmark::State& state) { BenchFrame(state, 1, false, true); }

// A Shift+drag of the mouse (one step of the steering per frame) with the
// window animating: the mesh is drawn partially at the setting's percentage
// ("100" draws it whole, as a still frame does).
void BenchDrag(benchmark::State& state, const char* partialDrawing)
{
    BenchGL* b = Bench();
    if (!b || !b->ok) {
        state.SkipWithError("no display or no OpenGL context");
        return;
    }
    SurfaceModel& m = b->model;
    m.m_pMeshes[0].RenderMode = 1;
    m.m_bAntialias = 0;
    m.m_bToolPickVertex = 0;
    const std::string previous = g_strOpenGLPartialDrawing;
    g_strOpenGLPartialDrawing = partialDrawing;
    b->gl.fbo->bind();
    glViewport(0, 0, kBenchW, kBenchH);
    SurfaceMouseEvent e{kBenchW / 2, kBenchH / 2, true, false, false};
    SurfaceLeftButtonDown(m, e, {});
    for (auto _ : state) {
        e.x += 2;
        SurfaceMouseMove(m, e, {});
        m.m_bAnimate = 1;  // the frame's own animation step must not end the drag
        glMatrixMode(GL_PROJECTION);
        LoadGlMatrix(SurfaceProjection(m, m.m_dAspect).data());
        glMatrixMode(GL_MODELVIEW);
        DrawSurfaceFrame(m, b->gl.fbo->handle(), b->accumulator);
        glFinish();
    }
    SurfaceButtonUp(m, e);
    g_strOpenGLPartialDrawing = previous;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SurfaceDragPartial50(benchmark::State& state) { BenchDrag(state, "50 "); }
void BM_SurfaceDragFull(benchmark::State& state) { BenchDrag(state, "100"); }

// The anchor: one glDrawElements of positions and normals, one material.
void BM_AnchorDrawElements(benchmark::State& state)
{
    BenchGL* b = Bench();
    if (!b || !b->ok) {
        state.SkipWithError("no display or no OpenGL context");
        return;
    }
    const SurfaceMesh& mesh = b->model.m_pMeshes[0];
    std::vector<float> p, n;
    for (int v = 0; v < mesh.NrOfVertices; ++v) {
        p.insert(p.end(), {mesh.VertexX[v], mesh.VertexY[v], mesh.VertexZ[v]});
        n.insert(n.end(), {-mesh.NormalX[v], -mesh.NormalY[v], -mesh.NormalZ[v]});
    }
    b->gl.fbo->bind();
    glViewport(0, 0, kBenchW, kBenchH);
    glMatrixMode(GL_PROJECTION);
    LoadGlMatrix(PerspectiveGlMatrix(30, static_cast<double>(kBenchW) / kBenchH, 1, 1200).data());
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    float angle = 0.0f;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        glTranslatef(0, 0, -500);
        glRotatef(angle += 1.0f, 0, 1, 0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, p.data());
        glNormalPointer(GL_FLOAT, 0, n.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.Triangles.size()), GL_UNSIGNED_INT,
                       mesh.Triangles.data());
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_AnchorDrawElements)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_SurfaceGouraud)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_SurfaceGouraudTransparent)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_SurfaceGouraudAntialiased)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SurfaceDragFull)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_SurfaceDragPartial50)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_SurfaceVertexByVertex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

} // namespace bench_surface_render
