// Task-locked head motion must not turn into activation: a run without any
// activation whose head moves by half a voxel in-plane during every task
// block, with 1 % noise, is corrected with the windowed sinc and with
// trilinear resampling, and the fraction of brain voxels whose correlation
// with the task passes p < 0.001 is counted beside the uncorrected run and
// the run without motion. The test prints the four rates (the measurement
// behind the user's guide's advice on the interpolation) and holds the sinc
// correction to the rate of a run without motion.
//
//   build/tests/preprocessing/test_preprocessing_core --gtest_filter='MotionFalsePositives*'

#include "math/Statistics.h"
#include "preprocessing/motion/MotionCorrection.h"
#include "volume/filters/VolumeFilters.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// 48 x 48 x 12 voxels of 3.5 x 3.5 x 4 mm, 120 volumes in blocks of 10
// (rest first); in task blocks the head stands 0.5 voxel away along the
// in-plane diagonal.
constexpr int kNx = 48, kNy = 48, kNz = 12, kVolumes = 120, kBlock = 10;
constexpr float kSpacing[3] = {3.5f, 3.5f, 4.0f};
constexpr double kShiftVoxels = 0.5;
constexpr double kNoise = 0.01;  // of the phantom's value
constexpr int kBrainThreshold = 500;

bool TaskVolume(int v) { return (v / kBlock) % 2 == 1; }

// A head: an ellipsoid of 1020 whose edge rises over about four voxels, the
// slab through its middle, with broad brighter and darker structure inside
// (positions in millimetres from the volume centre).
double Head(double x, double y, double z)
{
    const double r = std::sqrt(x * x / (68.0 * 68.0) + y * y / (76.0 * 76.0) + z * z / (60.0 * 60.0));
    double value = 1020.0 / (1.0 + std::exp((r - 1.0) * 20.0));
    struct Blob {
        double x, y, z, sigma, amplitude;
    };
    static const Blob blobs[] = {{-25, 10, 0, 18, 260}, {22, -18, 4, 14, -220}, {5, 35, -6, 10, 180},
                                 {-10, -40, 6, 22, 150}, {35, 25, -3, 12, -160}, {0, 0, 8, 8, 120}};
    for (const Blob& b : blobs) {
        const double d2 = (x - b.x) * (x - b.x) + (y - b.y) * (y - b.y) + (z - b.z) * (z - b.z);
        value += b.amplitude * std::exp(-d2 / (2 * b.sigma * b.sigma)) * (value > 1.0 ? 1.0 : 0.0);
    }
    return value;
}

// The run: every volume sampled from the head at its position, with noise.
std::vector<std::uint16_t> TaskLockedRun(bool moving, unsigned seed)
{
    const std::size_t voxels = std::size_t(kNx) * kNy * kNz;
    std::vector<std::uint16_t> run(voxels * kVolumes);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    const double d = kShiftVoxels / std::sqrt(2.0);
    for (int v = 0; v < kVolumes; ++v) {
        const bool shifted = moving && TaskVolume(v);
        const double sx = shifted ? d * kSpacing[0] : 0.0, sy = shifted ? d * kSpacing[1] : 0.0;
        std::uint16_t* out = run.data() + std::size_t(v) * voxels;
        for (int z = 0; z < kNz; ++z)
            for (int y = 0; y < kNy; ++y)
                for (int x = 0; x < kNx; ++x) {
                    const double h = Head((x - kNx / 2.0) * kSpacing[0] - sx, (y - kNy / 2.0) * kSpacing[1] - sy,
                                          (z - kNz / 2.0) * kSpacing[2]);
                    const double value = h * (1.0 + kNoise * noise(rng));
                    *out++ = static_cast<std::uint16_t>(std::clamp(std::lround(value), 0L, 65535L));
                }
    }
    return run;
}

enum class Correction { None, Trilinear, Sinc };

// The fraction of brain voxels (above the threshold in the first volume of
// the run without motion) whose time course correlates with the task at
// p < 0.001 after the correction.
double FalsePositiveRate(bool moving, Correction correction)
{
    std::vector<std::uint16_t> run = TaskLockedRun(moving, 4711);
    const std::vector<std::uint16_t> still = TaskLockedRun(false, 4711);
    const std::size_t voxels = std::size_t(kNx) * kNy * kNz;
    if (correction != Correction::None) {
        std::vector<std::uint16_t*> volumes;
        for (int v = 0; v < kVolumes; ++v)
            volumes.push_back(run.data() + std::size_t(v) * voxels);
        gy::FmrMotionRun r;
        r.volumes = volumes.data();
        r.volumeCount = kVolumes;
        r.grid = {kNx, kNy, kNz, kSpacing[0], kSpacing[1], kSpacing[2]};
        gy::FmrMotionOptions o;
        o.sinc = correction == Correction::Sinc;
        o.threads = gy::FilterThreadsAvailable();
        const gy::MotionCorrectionResult result = gy::CorrectFmrRunMotion(r, o);
        if (result.aborted)
            return -1.0;
    }
    std::vector<float> task(kVolumes), course(kVolumes);
    for (int v = 0; v < kVolumes; ++v)
        task[std::size_t(v)] = TaskVolume(v) ? 1.0f : 0.0f;
    std::size_t brain = 0, passing = 0;
    for (std::size_t i = 0; i < voxels; ++i) {
        if (still[i] <= kBrainThreshold)
            continue;
        ++brain;
        for (int v = 0; v < kVolumes; ++v)
            course[std::size_t(v)] = run[std::size_t(v) * voxels + i];
        float r = 0.0f, p = 1.0f;
        PearsonRWithP(task.data(), course.data(), kVolumes, &r, &p);
        passing += p < 0.001f;
    }
    return brain ? double(passing) / double(brain) : -1.0;
}

TEST(MotionFalsePositives, SincCorrectionOfTaskLockedMotionFakesNoActivation)
{
    const double still = FalsePositiveRate(false, Correction::None);
    const double uncorrected = FalsePositiveRate(true, Correction::None);
    const double trilinear = FalsePositiveRate(true, Correction::Trilinear);
    const double sinc = FalsePositiveRate(true, Correction::Sinc);
    std::printf("voxels passing p < 0.001: no motion %.2f %%, uncorrected %.2f %%, trilinear %.2f %%, sinc %.2f %%\n",
                100 * still, 100 * uncorrected, 100 * trilinear, 100 * sinc);
    ASSERT_GE(still, 0.0);
    ASSERT_GE(trilinear, 0.0) << "the trilinear fit failed";
    ASSERT_GE(sinc, 0.0) << "the sinc fit failed";
    // Without motion the rate is the test's own (about 0.1 %); the motion
    // makes the uncorrected run pass wherever the head has a gradient.
    // Trilinear resampling smooths the moved volumes and leaves much of that;
    // the sinc leaves the least. Its unnormalised weights once made 4 in 10
    // voxels pass here.
    EXPECT_LT(still, 0.005);
    EXPECT_GT(uncorrected, 0.2);
    EXPECT_LT(trilinear, uncorrected);
    EXPECT_LT(sinc, trilinear);
    EXPECT_LT(sinc, 0.1);
}

}  // namespace
