// Frames per second of the surface window with texture slicing at 1024 x 768:
// a sphere of 20,480 triangles cut by three textured planes through a 256-cube
// volume whose 3D map is above the threshold everywhere (every texel asks the
// 2D view's cluster test, whose verdicts are kept between frames), drawn off
// screen into a framebuffer object by Mesa; beside the same frame without
// slicing.
//
// Needs a display (run under xvfb-run); without one every benchmark is
// skipped. LP_NUM_THREADS is 2 unless set.

#include "bench/BenchGL.h"
#include "document/maps/RegionGrowing3D.h"
#include "surface/maps/SurfaceMapCommands.h"
#include "surface/meshes/MeshBuilders.h"
#include "surface/window/SurfaceFrame.h"
#include "surface/window/SurfaceModel.h"
#include "surface/window/SurfaceScene.h"
#include "surface/window/SurfaceViewRules.h"


#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace bench_texture_slicing {

namespace {

constexpr int kTsW = 1024;
constexpr int kTsH = 768;
constexpr int kTsN = 256;

struct TsClusterTest : gy::IVoxelClusterTest {
    gy::CMap3DClusterSizes sizes;
    gy::Map3DSource source;
    bool Passes(int x, int y, int z, int) override { return sizes.Passes(source, x, y, z, 6); }
};

struct TsBench {
    gybench::GLBenchContext gl;
    CSurfaceAccumulator accumulator;
    SurfaceModel model;
    std::vector<std::uint8_t> anatomy;
    std::vector<float> map;
    TsClusterTest clusterTest;
    SliceTextureInput input;
    bool ok = false;
};

TsBench* TsSetUp()
{
    static TsBench* bench = [] {
        if (!gybench::HaveGLDisplay())
            return static_cast<TsBench*>(nullptr);
        auto* b = new TsBench;
        if (!b->gl.Create(kTsW, kTsH))
            return b;
        const std::size_t voxels = std::size_t(kTsN) * kTsN * kTsN;
        b->anatomy.resize(voxels);
        b->map.resize(voxels);
        for (std::size_t i = 0; i < voxels; ++i) {
            b->anatomy[i] = static_cast<std::uint8_t>(20 + i % 200);
            b->map[i] = 0.5f + static_cast<float>(i % 97) / 50.0f;
        }
        b->clusterTest.source.anatomy = b->anatomy.data();
        b->clusterTest.source.dimX = b->clusterTest.source.dimY = b->clusterTest.source.dimZ = kTsN;
        b->clusterTest.source.map3D = b->map.data();
        b->clusterTest.source.box = gy::MapBox{0, kTsN - 1, 0, kTsN - 1, 0, kTsN - 1};
        b->clusterTest.source.threshold = 0.4f;
        SliceTextureInput& in = b->input;
        in.volume = b->anatomy.data();
        in.dimX = in.dimY = in.sliceCount = kTsN;
        in.overlay = true;
        in.map3D = b->map.data();
        in.xEnd = in.yEnd = in.zEnd = kTsN - 1;
        in.threshMin = 0.4f;
        in.threshMax = 0.8f;
        in.clusterTest = &b->clusterTest;
        SurfaceModel& m = b->model;
        const int dims[3] = {kTsN, kTsN, kTsN};
        if (!CreateSphereMeshInModel(m, 0, "20480", 70.0f, dims, {}))
            return b;
        m.m_nAxesMode = 1;
        m.m_afTranslation[0] = m.m_afTranslation[1] = 0.0f;
        m.m_afTranslation[2] = -500.0f;
        m.m_nViewWidth = kTsW;
        m.m_nViewHeight = kTsH;
        m.m_dAspect = static_cast<double>(kTsW) / kTsH;
        SurfaceMesh& mesh = m.m_pMeshes[0];
        mesh.SagittalOn = mesh.CoronalOn = mesh.TransversalOn = 1;
        m.m_drawSlicingPlanes = [b](SurfaceModel& model, SurfaceMesh& sm) { DrawSliceTexturePlanes(model, sm, b->input); };
        // One frame first: the driver compiles its programs and the cluster
        // test labels the map then, not in a measured frame.
        mesh.SlicingOn = 1;
        b->gl.fbo->bind();
        glViewport(0, 0, kTsW, kTsH);
        DrawSurfaceFrame(m, b->gl.fbo->handle(), b->accumulator);
        glFinish();
        b->ok = true;
        return b;
    }();
    return bench;
}

void TsFrames(benchmark::State& state, bool slicing)
{
    TsBench* b = TsSetUp();
    if (!b || !b->ok) {
        state.SkipWithError("no display or no OpenGL context");
        return;
    }
    SurfaceModel& m = b->model;
    m.m_pMeshes[0].SlicingOn = slicing ? 1 : 0;
    b->gl.fbo->bind();
    glViewport(0, 0, kTsW, kTsH);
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

void BM_FrameWithoutSlicing(benchmark::State& state) { TsFrames(state, false); }
void BM_FrameThreeTexturePlanes(benchmark::State& state) { TsFrames(state, true); }

BENCHMARK(BM_FrameWithoutSlicing)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FrameThreeTexturePlanes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

} // namespace bench_texture_slicing
