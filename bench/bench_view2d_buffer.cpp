// The 2D view's per-repaint work: turning the 8-bit buffer into the image the
// window shows, and reading a slice bitmap from its .bmp bytes.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <sstream>

#include "platform/DIB.h"
#include "platform/DIBDraw.h"

namespace bench_view2d_buffer {

// Times drawing an 8-bit image into a 32-bit one and parsing a bitmap from memory. Both benchmarks
// fill a square image through FillBuffer before the loop, so neither the pattern nor the encoding
// of the bitmap is timed.
static void FillBuffer(CDIB& dib)
{
    // The remainder keeps the values within 10 to 225: x = 300, y = 0 gives 10 + 300 % 216 = 94.
    for (int y = 0; y < dib.GetHeight(); ++y)
        for (int x = 0; x < dib.GetWidth(); ++x)
            *dib.GetPixelAddress(x, y) = static_cast<uint8_t>(10 + (x ^ y) % 216);
}

static void BM_BufferToScreenImage(benchmark::State& state)
{
    CDIB dib;
    dib.CreateImage(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)));
    FillBuffer(dib);
    QImage target(dib.GetWidth(), dib.GetHeight(), QImage::Format_RGB32);
    for (auto _ : state) {
        // The painter lives for one iteration, so its set-up and end are part of the time, as in a
        // repaint.
        QPainter painter(&target);
        dib.Draw(&painter, 0, 0);
        benchmark::DoNotOptimize(target.constBits());
    }
    // Counts one byte per source pixel, 262,144 for side 512, not the four bytes of each target
    // pixel.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * state.range(0));
}
BENCHMARK(BM_BufferToScreenImage)->Arg(512)->Arg(1024);

static void BM_ReadBitmap(benchmark::State& state)
{
    CDIB dib;
    dib.CreateImage(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)));
    FillBuffer(dib);
    std::ostringstream out(std::ios::binary);
    dib.Write(out);
    const std::string bytes = out.str();
    // One object takes every read, so each iteration after the first reads into an image that is
    // already filled.
    CDIB back;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            back.ReadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadBitmap)->Arg(256)->Arg(512);

} // namespace bench_view2d_buffer
