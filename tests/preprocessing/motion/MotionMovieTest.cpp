// The check movies of the motion correction: frame geometry, the frame order
// and its cap of 500, frames against numpy slices of the volume, the
// difference frame, a volume with nothing above the threshold, and a movie
// that meets the file-size limit of the process.

#include "MotionTestSupport.h"

#include "preprocessing/motion/MotionMovie.h"
#include "platform/ReplacingFile.h"

#include "common/LoweredLimit.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct MovieRun {
    int nx, ny, nz;
    std::vector<std::vector<std::uint16_t>> volumes;
    std::vector<const std::uint16_t*> pointers;

    MovieRun(int x, int y, int z, int n, unsigned seed) : nx(x), ny(y), nz(z)
    {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> d(0, 2000);
        volumes.assign(static_cast<std::size_t>(n), std::vector<std::uint16_t>(std::size_t(x) * y * z));
        for (auto& v : volumes)
            for (auto& value : v)
                value = static_cast<std::uint16_t>(d(rng));
        for (auto& v : volumes)
            pointers.push_back(v.data());
    }
};

}  // namespace

TEST(MotionMovie, FrameGeometry)
{
    struct Case {
        int nx, ny, nz, width, height, top;
    };
    const Case cases[] = {{64, 64, 25, 192, 64, 19}, {40, 48, 20, 144, 48, 14}, {16, 8, 30, 90, 30, 0}};
    for (const Case& c : cases) {
        std::vector<std::uint16_t> v(std::size_t(c.nx) * c.ny * c.nz, 1000);
        gy::VtcWindow w;
        w.low = 0;
        w.high = 2000;
        const gy::VtcMovieFrame f = gy::MakeMotionMovieFrame(v.data(), c.nx, c.ny, c.nz, w);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        // Panel 3 starts `top` rows from the top.
        const int m = c.height;
        const int x3 = 2 * m + (m - c.nx) / 2;
        EXPECT_EQ(f.pixels[std::size_t(c.top) * f.width + x3], 107) << c.nx;
        if (c.top > 0) {
            EXPECT_EQ(f.pixels[std::size_t(c.top - 1) * f.width + x3], 0) << c.nx;
        }
    }
}

TEST(MotionMovie, FrameOrderAndCap)
{
    const MovieRun run(4, 4, 3, 600, 5);
    const gy::MotionMovieSettings s;
    const std::vector<gy::VtcMovieFrame> frames =
        gy::BuildMotionMovieFrames(run.pointers.data(), 600, 4, 4, 3, s, true, nullptr);
    ASSERT_EQ(frames.size(), 500u);
    // Frame 2 shows volume 496 (with the window of volume 0); frames 4 .. show volumes 0 ...
    const gy::VtcWindow w0 = gy::MotionMovieWindow(run.pointers[0], 48, s);
    EXPECT_EQ(frames[1].pixels, gy::MakeMotionMovieFrame(run.pointers[496], 4, 4, 3, w0).pixels);
    EXPECT_EQ(frames[3].pixels, frames[0].pixels);
    const gy::VtcWindow w2 = gy::MotionMovieWindow(run.pointers[2], 48, s);
    EXPECT_EQ(frames[499].pixels, gy::MakeMotionMovieFrame(run.pointers[496], 4, 4, 3, w2).pixels);
    EXPECT_EQ(gy::MotionMovieFrameCount(1), 4);
    EXPECT_EQ(gy::MotionMovieFrameCount(497), 500);
}

TEST(MotionMovie, DifferenceFrames)
{
    const MovieRun one(6, 5, 4, 1, 9);
    const gy::MotionMovieSettings s;
    const auto single = gy::BuildMotionMovieFrames(one.pointers.data(), 1, 6, 5, 4, s, true, nullptr);
    ASSERT_EQ(single.size(), 4u);
    for (std::uint8_t level : single[2].pixels)
        ASSERT_EQ(level, 128);
    // After: the kept frame against frame 2; equal levels give 128.
    const MovieRun run(6, 5, 4, 3, 10);
    const auto before = gy::BuildMotionMovieFrames(run.pointers.data(), 3, 6, 5, 4, s, true, nullptr);
    const auto after = gy::BuildMotionMovieFrames(run.pointers.data(), 3, 6, 5, 4, s, false, &before.back());
    for (std::size_t p = 0; p < after[2].pixels.size(); ++p) {
        const int d = int(before.back().pixels[p]) - int(after[1].pixels[p]);
        ASSERT_EQ(after[2].pixels[p], std::clamp(static_cast<int>(0.5f * d + 128.0f), 0, 215));
    }
    for (std::size_t p = 0; p < before[2].pixels.size(); ++p) {
        const int d = int(before[1].pixels[p]) - int(before[0].pixels[p]);
        ASSERT_EQ(before[2].pixels[p], std::clamp(static_cast<int>(0.5f * d + 128.0f), 0, 215));
    }
}

TEST(MotionMovie, NothingAboveTheThresholdStillDraws)
{
    std::vector<std::uint16_t> v(8 * 8 * 4, 50);
    v[2 * 64 + 3] = 0;  // the middle slice
    gy::MotionMovieSettings s;
    s.threshold = 1000;
    const gy::VtcWindow w = gy::MotionMovieWindow(v.data(), v.size(), s);
    EXPECT_EQ(w.low, 0);
    EXPECT_EQ(w.high, 0);
    const gy::VtcMovieFrame f = gy::MakeMotionMovieFrame(v.data(), 8, 8, 4, w);
    EXPECT_EQ(f.pixels[0], 215);
    EXPECT_EQ(f.pixels[3], 0);
}

TEST(MotionMovie, FramesEqualNumpySlices)
{
    pptest::TempFolder dir;
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    struct Case {
        int nx, ny, nz;
    };
    const Case cases[] = {{20, 16, 9}, {12, 18, 22}};
    int n = 0;
    for (const Case& c : cases) {
        const MovieRun run(c.nx, c.ny, c.nz, 1, 20 + n);
        const std::string in = dir.File("frame-in" + std::to_string(n)), out = dir.File("frame-out" + std::to_string(n));
        pptest::WriteRaw(in, run.volumes[0]);
        const gy::MotionMovieSettings s;
        ASSERT_TRUE(pptest::RunMotionReference(
            dir, {"frame " + in + " " + out + " " + std::to_string(c.nx) + " " + std::to_string(c.ny) + " " +
                  std::to_string(c.nz) + " 100 1.3 2.0"}));
        const std::vector<std::uint8_t> expected = pptest::ReadRaw<std::uint8_t>(out);
        const gy::VtcMovieFrame f = gy::MakeMotionMovieFrame(
            run.pointers[0], c.nx, c.ny, c.nz, gy::MotionMovieWindow(run.pointers[0], run.volumes[0].size(), s));
        EXPECT_EQ(f.pixels, expected) << c.nx;
        ++n;
    }
}

// Why: a check movie that met the file-size limit of the process (ulimit -f)
// said only "Can not write the movie file", so the user looked for a full
// disk or a folder without permission. The message now names the limit, in
// both forms the movie is written (at once, and prepared to go in place with
// the corrected run); no file is left.
TEST(MotionMovie, AMovieThatMeetsTheFileSizeLimitNamesIt)
{
    const MovieRun run(16, 16, 8, 20, 3);
    const std::vector<gy::VtcMovieFrame> frames =
        gy::BuildMotionMovieFrames(run.pointers.data(), 20, 16, 16, 8, gy::MotionMovieSettings(), true, nullptr);
    ASSERT_EQ(frames.size(), 23u);  // 23 frames of 48 x 16: far more than 4096 bytes
    pptest::TempFolder dir;
    const std::string path = dir.File("pre.avi");
    std::string written, prepared;
    {
        const gytest::LoweredLimit limit(RLIMIT_FSIZE, 4096);
        ASSERT_TRUE(limit.Set());
        EXPECT_FALSE(gy::WriteMotionMovie(path, frames, written));
        EXPECT_EQ(gy::PrepareMotionMovie(path, frames, prepared), nullptr);
    }
    for (const std::string& message : {written, prepared}) {
        EXPECT_EQ(message.rfind("ERROR: Can not write the movie file \"" + path + "\"", 0), 0u) << message;
        EXPECT_NE(message.find("the file-size limit of the process (ulimit -f)"), std::string::npos) << message;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    // Without the limit the same movie is written.
    std::string message;
    EXPECT_TRUE(gy::WriteMotionMovie(path, frames, message)) << message;
}
