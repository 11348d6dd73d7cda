// Movies of the surface window:
// - writing 250 frames of 640 x 480 x 24 bits as an AVI file beside ffmpeg
//   writing the same frames (raw input) as an uncompressed AVI in the same
//   run (the anchor; skipped when ffmpeg is not installed);
// - recording a turning 200,000-vertex mesh at 640 x 480: each frame drawn,
//   read back and appended to the movie (frames per second);
// - activation movie playback on that mesh: each step recolours every vertex
//   from its cluster's time course and draws the frame (steps per second).
//
// The GL benchmarks need a display (run under xvfb-run); LP_NUM_THREADS is 2
// unless set.

#include "bench/BenchFiles.h"
#include "bench/BenchGL.h"
#include "bench/BenchTorus.h"
#include "platform/AviFile.h"
#include "surface/movies/FrameBitmap.h"
#include "surface/movies/SurfaceMovie.h"
#include "surface/window/SurfaceFrame.h"
#include "surface/window/SurfaceModel.h"
#include "surface/window/SurfaceScene.h"
#include "surface/window/SurfaceViewRules.h"

#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace bench_movies {

namespace {

constexpr int kMovieW = 640;
constexpr int kMovieH = 480;
constexpr int kMovieFrames = 250;

std::filesystem::path MovieBenchFolder()
{
    static const gybench::BenchFolder folder("gy-bench-movies");
    return folder.Path();
}

// 250 frames of a moving pattern, bottom-up rows of blue, green, red.
const std::vector<std::uint8_t>& MovieBenchPixels()
{
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> p(static_cast<std::size_t>(kMovieFrames) * kMovieW * kMovieH * 3);
        std::size_t i = 0;
        for (int f = 0; f < kMovieFrames; ++f)
            for (int y = 0; y < kMovieH; ++y)
                for (int x = 0; x < kMovieW; ++x) {
                    p[i++] = static_cast<std::uint8_t>(x + f);
                    p[i++] = static_cast<std::uint8_t>(y + 2 * f);
                    p[i++] = static_cast<std::uint8_t>(x ^ y);
                }
        return p;
    }();
    return pixels;
}

void BM_AviWriter250Frames(benchmark::State& state)
{
    const std::vector<std::uint8_t>& pixels = MovieBenchPixels();  // made before the timing
    const std::string path = (MovieBenchFolder() / "writer.avi").string();
    AviStreamFormat format;
    format.width = kMovieW;
    format.height = kMovieH;
    format.bitCount = 24;
    const std::size_t frameBytes = static_cast<std::size_t>(kMovieW) * kMovieH * 3;
    for (auto _ : state) {
        CAviWriter writer;
        std::string message;
        if (!writer.Open(path, format, message)) {
            state.SkipWithError(message.c_str());
            return;
        }
        for (int f = 0; f < kMovieFrames; ++f)
            writer.AddFrameRows(pixels.data() + static_cast<std::size_t>(f) * frameBytes, message);
        writer.Close(message);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kMovieFrames *
                            static_cast<std::int64_t>(frameBytes));
}

// The anchor: ffmpeg -f rawvideo ... -c:v rawvideo out.avi on the same frames.
void BM_FfmpegRawvideo250Frames(benchmark::State& state)
{
    if (::access("/usr/bin/ffmpeg", X_OK) != 0) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    const std::string raw = (MovieBenchFolder() / "frames.raw").string();
    const std::string out = (MovieBenchFolder() / "ffmpeg.avi").string();
    {
        const std::vector<std::uint8_t>& pixels = MovieBenchPixels();
        std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(pixels.data()),
                                                   static_cast<std::streamsize>(pixels.size()));
    }
    const std::string size = std::to_string(kMovieW) + "x" + std::to_string(kMovieH);
    const char* argv[] = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgr24",
                          "-s", size.c_str(), "-r", "25", "-i", raw.c_str(), "-c:v", "rawvideo", "-f", "avi",
                          out.c_str(), nullptr};
    for (auto _ : state) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execv(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kMovieFrames * kMovieW * kMovieH * 3);
}

struct MovieBenchGL {
    gybench::GLBenchContext gl;
    CSurfaceAccumulator accumulator;
    SurfaceModel model;
    bool ok = false;
};

MovieBenchGL* MovieGL()
{
    static MovieBenchGL* bench = [] {
        if (!gybench::HaveGLDisplay())
            return static_cast<MovieBenchGL*>(nullptr);
        auto* b = new MovieBenchGL;
        if (!b->gl.Create(kMovieW, kMovieH))
            return b;
        SurfaceModel& m = b->model;
        m.m_afTranslation[0] = m.m_afTranslation[1] = 0.0f;
        m.m_afTranslation[2] = -500.0f;
        m.AppendMesh();
        m.m_pMeshes[0] = gybench::BenchTorus();
        m.m_pMeshes[0].RenderMode = 1;
        m.m_nViewWidth = kMovieW;
        m.m_nViewHeight = kMovieH;
        m.m_dAspect = static_cast<double>(kMovieW) / kMovieH;
        b->gl.fbo->bind();
        glViewport(0, 0, kMovieW, kMovieH);
        DrawSurfaceFrame(m, b->gl.fbo->handle(), b->accumulator);
        glFinish();
        b->ok = true;
        return b;
    }();
    return bench;
}

// One frame of the window: the projection, the scene, finished.
void MovieBenchDraw(MovieBenchGL& b)
{
    glMatrixMode(GL_PROJECTION);
    LoadGlMatrix(SurfaceProjection(b.model, b.model.m_dAspect).data());
    glMatrixMode(GL_MODELVIEW);
    DrawSurfaceFrame(b.model, b.gl.fbo->handle(), b.accumulator);
    glFinish();
}

void BM_RecordTurningMesh(benchmark::State& state)
{
    MovieBenchGL* b = MovieGL();
    if (!b || !b->ok) {
        state.SkipWithError("no display or no OpenGL context");
        return;
    }
    b->gl.fbo->bind();
    glViewport(0, 0, kMovieW, kMovieH);
    b->model.m_afRotation[0] = 187.0f;
    b->model.m_afRotation[1] = -55.0f;
    const std::string path = (MovieBenchFolder() / "recorded.avi").string();
    CAviWriter writer;
    std::string message;
    AviStreamFormat format;
    format.width = kMovieW;
    format.height = kMovieH;
    format.bitCount = 24;
    format.rectLeft = format.rectTop = 1;
    writer.Open(path, format, message);
    std::vector<std::uint8_t> rows;
    for (auto _ : state) {
        b->model.m_afRotation[1] += 2.0f;
        MovieBenchDraw(*b);
        // What the window's draw cycle does while recording.
        rows.assign(FrameRowBytes(kMovieW) * kMovieH, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, kMovieW, kMovieH, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
        const FrameBitmap frame = FrameBitmapFromGlRows(kMovieW, kMovieH, std::move(rows));
        if (!writer.AddFrame(AviFrameViewOf(frame), message)) {
            writer.Abort();
            writer.Open(path, format, message);
        }
    }
    writer.Close(message);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ActivationMoviePlayback(benchmark::State& state)
{
    MovieBenchGL* b = MovieGL();
    if (!b || !b->ok) {
        state.SkipWithError("no display or no OpenGL context");
        return;
    }
    SurfaceMesh& mesh = b->model.m_pMeshes[0];
    // Every vertex in one of 100 clusters with rising and falling courses of 60 time points.
    SurfaceMovie movie;
    movie.minValue = 0.0f;
    movie.maxValue = 10.0f;
    movie.timePoints = 60;
    for (int k = 0; k < 100; ++k) {
        std::vector<float> c;
        for (int t = 0; t < 60; ++t)
            c.push_back(static_cast<float>((t * (k + 1)) % 17));
        movie.courses.push_back(c);
    }
    ComputeMovieCourseRanges(movie);
    for (int v = 0; v < mesh.NrOfVertices; ++v) {
        SurfaceMovieEntry e;
        e.vertex = v;
        e.cluster = v % 100;
        e.activation[0] = 255;
        e.base[0] = e.base[1] = e.base[2] = 128;
        movie.entries.push_back(e);
    }
    b->gl.fbo->bind();
    glViewport(0, 0, kMovieW, kMovieH);
    // The mesh turns as while recording, from the same start.
    b->model.m_afRotation[0] = 187.0f;
    b->model.m_afRotation[1] = -55.0f;
    int step = 0;
    for (auto _ : state) {
        ApplyMovieStep(movie, step % 59, static_cast<float>(step % 4) / 4.0f, true, mesh.VertexColors);
        ++step;
        b->model.m_afRotation[1] += 2.0f;
        MovieBenchDraw(*b);
    }
    RestoreMovieBaseColors(movie, mesh.VertexColors);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_AviWriter250Frames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FfmpegRawvideo250Frames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RecordTurningMesh)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_ActivationMoviePlayback)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace bench_movies
