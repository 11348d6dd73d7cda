/*
 * Turns a run of functional volumes into an 8-bit check movie and hands it to the AVI writer.
 * BuildMotionMovieFrames first settles, one frame after another, which volume and intensity window
 * each frame gets, then draws the frames in parallel and finally overwrites the third one with a
 * difference image. PrepareMotionMovie and WriteMotionMovie pass finished frames on as views into
 * the caller's pixels, so the frames must stay unchanged until the call returns.
 */
#include "preprocessing/motion/MotionMovie.h"

#include "app/core/WorkerPool.h"
#include "platform/ReplacingFile.h"

#include "platform/AviFile.h"
#include "platform/DIB.h"

#include <algorithm>
#include <cmath>

namespace gy {

int MotionMovieFrameCount(int volumes)
{
    // Ten volumes give 13 frames; a negative count is taken as 0 and gives 3.
    return std::min(std::max(0, volumes) + 3, kVtcMovieMaxFrames);
}

VtcWindow MotionMovieWindow(const std::uint16_t* volume, std::size_t count, const MotionMovieSettings& settings)
{
    // Starting n at 1 acts like one extra voxel of value 0 and avoids a division by zero. A single
    // voxel of 200 with the default settings gives mean 100 and sd 100, so c = 130, d = 200 and
    // the window runs from -70 to 330.
    double sum = 0.0, squares = 0.0, n = 1.0;
    for (std::size_t i = 0; i < count; ++i)
        if (volume[i] >= settings.threshold) {
            const double v = volume[i];
            sum += v;
            squares += v * v;
            n += 1.0;
        }
    const double mean = sum / n;
    // Rounding can push the variance slightly below 0; the limit keeps the root from becoming NaN,
    // which has no defined conversion to int.
    const double sd = std::sqrt(std::max(0.0, squares / n - mean * mean));
    const int c = static_cast<int>(static_cast<float>(mean) * settings.brightness);
    const int d = static_cast<int>(settings.deviation * static_cast<float>(sd));
    VtcWindow w;
    w.low = c - d;
    w.high = c + d;
    return w;
}

VtcMovieFrame MakeMotionMovieFrame(const std::uint16_t* volume, int dimX, int dimY, int slices,
                                   const VtcWindow& window)
{
    VtcMovieFrame f;
    const int m = std::max({dimX, dimY, slices, 0});
    f.width = 3 * m;
    f.height = m;
    // Filled with 0 before the size test, so an unusable volume size still returns a pixel array
    // that matches width and height.
    f.pixels.assign(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height), 0);
    if (m == 0 || dimX <= 0 || dimY <= 0 || slices <= 0)
        return f;
    const std::size_t plane = static_cast<std::size_t>(dimX) * static_cast<std::size_t>(dimY);
    auto value = [&](int x, int y, int z) {
        return window.Map(volume[static_cast<std::size_t>(z) * plane + static_cast<std::size_t>(y) * dimX + x]);
    };
    auto set = [&](int px, int py, int level) {
        if (px >= 0 && py >= 0 && px < f.width && py < f.height)
            f.pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(f.width) + static_cast<std::size_t>(px)] =
                static_cast<std::uint8_t>(level);
    };
    const int middleSlice = slices / 2, middleColumn = dimX / 2, middleRow = dimY / 2;
    for (int y = 0; y < dimY; ++y)
        for (int x = 0; x < dimX; ++x)
            set(x, y, value(x, y, middleSlice));
    // With 64 x 64 x 30 voxels m is 64 and oz is 17, so slices 0 to 29 land on rows 17 to 46.
    const int ox = (m - dimX) / 2, oz = (m - slices) / 2;
    for (int z = 0; z < slices; ++z)
        for (int r = 0; r < dimY; ++r)
            set(m + ox + r, z + oz, value(middleColumn, r, z));
    for (int z = 0; z < slices; ++z)
        for (int x = 0; x < dimX; ++x)
            set(2 * m + ox + x, z + oz, value(x, middleRow, z));
    return f;
}

std::vector<VtcMovieFrame> BuildMotionMovieFrames(const std::uint16_t* const* volumes, int volumeCount, int dimX,
                                                  int dimY, int slices, const MotionMovieSettings& settings,
                                                  bool before, const VtcMovieFrame* kept)
{
    std::vector<VtcMovieFrame> frames;
    if (volumeCount <= 0 || !volumes)
        return frames;
    const int count = MotionMovieFrameCount(volumeCount);
    const int last = count - 4;
    const std::size_t voxels =
        static_cast<std::size_t>(dimX) * static_cast<std::size_t>(dimY) * static_cast<std::size_t>(slices);
    // The window follows volumes 0, 1 and 2 in frame order; later volumes
    // keep the last one. The windows are had first, so that the frames can be
    // made on every core.
    std::vector<VtcWindow> windows(static_cast<std::size_t>(count));
    VtcWindow window;
    window.low = 0;
    window.high = 0;
    std::vector<int> sources(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // For 10 volumes last is 9 and the sources run 0, 9, 0, 0, 1, 2 and so on to 9. The third
        // entry only gives that frame its size, as its pixels are replaced below.
        const int volume = i == 1 ? last : (i < 3 ? 0 : i - 3);
        // This needs the serial order. With more than three volumes, the last volume at i = 1 is
        // drawn with the window of volume 0, so the two frames can be subtracted on one scale.
        if (volume <= 2)
            window = MotionMovieWindow(volumes[volume], voxels, settings);
        sources[static_cast<std::size_t>(i)] = volume;
        windows[static_cast<std::size_t>(i)] = window;
    }
    // Sized before the parallel part, so each range fills its own elements and nothing is
    // reallocated meanwhile.
    frames.resize(static_cast<std::size_t>(count));
    CWorkerPool& workers = CWorkerPool::Instance();
    workers.ParallelForChunks(static_cast<int>(std::max(1u, workers.Threads())), 0, count, 16, [&](int i0, int i1) {
        for (int i = i0; i < i1; ++i)
            frames[static_cast<std::size_t>(i)] = MakeMotionMovieFrame(volumes[sources[static_cast<std::size_t>(i)]], dimX,
                                                                       dimY, slices, windows[static_cast<std::size_t>(i)]);
    });
    // A kept frame of another size cannot be compared pixel by pixel; the last volume minus the
    // first is used then.
    const bool useKept = !before && kept && kept->width == frames[0].width && kept->height == frames[0].height;
    const std::vector<std::uint8_t>& a = useKept ? kept->pixels : frames[1].pixels;
    const std::vector<std::uint8_t>& b = useKept ? frames[1].pixels : frames[0].pixels;
    std::vector<std::uint8_t>& difference = frames[2].pixels;
    for (std::size_t p = 0; p < difference.size(); ++p) {
        const float d = static_cast<float>(static_cast<int>(a[p]) - static_cast<int>(b[p]));
        // Equal pixels give 128, 200 against 100 gives 178, and 215 against 0 gives 235.5, which
        // is limited to 215.
        const float level = std::clamp(0.5f * d + 128.0f, 0.0f, 215.0f);
        difference[p] = static_cast<std::uint8_t>(level);
    }
    return frames;
}

namespace {

// The frames as the movie writer takes them, with the colours of a new bitmap.
struct MovieViews {
    std::vector<RGBQuad> colors;
    std::vector<AviFrameView> views;
};

MovieViews ViewsOf(const std::vector<VtcMovieFrame>& frames)
{
    MovieViews m;
    const CDIB fresh;
    if (const BitmapInfo* info = fresh.GetBitmapInfo())
        m.colors.assign(info->bmiColors, info->bmiColors + std::min(256, std::max(0, fresh.GetNumColors())));
    m.views.reserve(frames.size());
    // The views borrow the pixel memory of the frames. Rows are packed without padding, so the row
    // length equals the width.
    for (const VtcMovieFrame& f : frames)
        m.views.push_back({f.width, f.height, f.pixels.data(), static_cast<std::size_t>(f.width)});
    return m;
}

}  // namespace

std::unique_ptr<ReplacingFileWriter> PrepareMotionMovie(const std::string& path,
                                                        const std::vector<VtcMovieFrame>& frames, std::string& message)
{
    const MovieViews m = ViewsOf(frames);
    return PrepareAviMovie(path, m.views, m.colors, message);
}

bool WriteMotionMovie(const std::string& path, const std::vector<VtcMovieFrame>& frames, std::string& message)
{
    const MovieViews m = ViewsOf(frames);
    return WriteAviMovie(path, m.views, m.colors, message);
}

}  // namespace gy
