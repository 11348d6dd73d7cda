// The motion fit on images whose intensity changes in a step: a block of
// tissue with a brighter core on a dark background (below the fit's
// intensity threshold), the last volumes of the run moved by a known part of
// a voxel. Where the edges are sharp, the voxels that show the motion are
// those the moved image leaves dark; the fit must still find the motion, in
// runs and in VTCs, with the trilinear and the windowed-sinc resampling.
//
// A sharp step is sampled at the voxel centres, so only whole-voxel moves of
// it are moves of the image (a fraction of a voxel moves none or some of its
// faces); a smoothed edge is sampled as a scanner records it (each voxel the
// mean of the image over its extent) and moves by any fraction.

#include "preprocessing/motion/MotionCorrection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kEdgeNx = 40, kEdgeNy = 36, kEdgeNz = 18;
constexpr float kEdgeSpacing[3] = {1.5f, 2.0f, 3.0f};

// Along one axis, what a voxel covering [a, b] records of the interval
// [lo, hi] of value 1 whose edges are smoothed by a Gaussian of deviation
// sigma (voxels); sigma 0: the value at the voxel's centre (a sharp step).
double EdgeProfile(double a, double b, double lo, double hi, double sigma)
{
    if (sigma <= 0.0) {
        const double c = 0.5 * (a + b);
        return c >= lo && c < hi ? 1.0 : 0.0;
    }
    // The integral up to t of the smoothed step rising at e.
    const auto rising = [sigma](double t, double e) {
        const double z = (t - e) / sigma;
        return (t - e) * 0.5 * std::erfc(-z / std::sqrt(2.0)) + sigma * std::exp(-0.5 * z * z) / std::sqrt(2.0 * M_PI);
    };
    return ((rising(b, lo) - rising(a, lo)) - (rising(b, hi) - rising(a, hi))) / (b - a);
}

// The block (900 over a background of 0) with a core 600 brighter, moved by
// `shift` voxels; [z][y][x].
std::vector<std::uint16_t> EdgeVolume(double sigma, const double shift[3])
{
    struct Box {
        double lo[3], hi[3], value;
    };
    static const Box boxes[] = {{{9.6, 8.3, 4.4}, {29.7, 26.6, 13.5}, 900.0},
                                {{15.4, 13.8, 6.7}, {23.2, 20.3, 10.6}, 600.0}};
    std::vector<std::uint16_t> v(static_cast<std::size_t>(kEdgeNx) * kEdgeNy * kEdgeNz);
    std::size_t i = 0;
    for (int z = 0; z < kEdgeNz; ++z)
        for (int y = 0; y < kEdgeNy; ++y)
            for (int x = 0; x < kEdgeNx; ++x) {
                const int at[3] = {x, y, z};
                double value = 0.0;
                for (const Box& b : boxes) {
                    double f = b.value;
                    for (int k = 0; k < 3; ++k)
                        f *= EdgeProfile(at[k] - 0.5, at[k] + 0.5, b.lo[k] + shift[k], b.hi[k] + shift[k], sigma);
                    value += f;
                }
                v[i++] = static_cast<std::uint16_t>(std::lround(value));
            }
    return v;
}

enum class EdgeForm { FmrTrilinear, FmrSinc, VtcTrilinear, VtcSinc };

const char* EdgeFormName(EdgeForm f)
{
    switch (f) {
    case EdgeForm::FmrTrilinear:
        return "run, trilinear";
    case EdgeForm::FmrSinc:
        return "run, sinc";
    case EdgeForm::VtcTrilinear:
        return "VTC, trilinear";
    case EdgeForm::VtcSinc:
        return "VTC, sinc";
    }
    return "";
}

// A volume in place, then two moved (the second fit starts near the first's
// result); the parameters of every volume (empty after a failed fit).
std::vector<gy::MotionParameters> FitEdgeRun(EdgeForm form, double sigma, const double shift[3])
{
    const double none[3] = {0, 0, 0};
    std::vector<std::vector<std::uint16_t>> run = {EdgeVolume(sigma, none), EdgeVolume(sigma, shift),
                                                   EdgeVolume(sigma, shift)};
    gy::MotionCorrectionResult r;
    if (form == EdgeForm::FmrTrilinear || form == EdgeForm::FmrSinc) {
        std::vector<std::uint16_t*> volumes;
        for (auto& v : run)
            volumes.push_back(v.data());
        gy::FmrMotionRun fmr;
        fmr.volumes = volumes.data();
        fmr.volumeCount = static_cast<int>(volumes.size());
        fmr.grid = {kEdgeNx, kEdgeNy, kEdgeNz, kEdgeSpacing[0], kEdgeSpacing[1], kEdgeSpacing[2]};
        gy::FmrMotionOptions options;
        options.sinc = form == EdgeForm::FmrSinc;
        options.threads = 2;
        r = gy::CorrectFmrRunMotion(fmr, options);
    } else {
        // Time fastest, as a VTC is held.
        const std::size_t voxels = run[0].size(), n = run.size();
        std::vector<std::uint16_t> data(voxels * n);
        for (std::size_t i = 0; i < voxels; ++i)
            for (std::size_t t = 0; t < n; ++t)
                data[i * n + t] = run[t][i];
        gy::VtcMotionData vtc{data.data(), kEdgeNx, kEdgeNy, kEdgeNz, static_cast<int>(n)};
        gy::VtcMotionOptions options;
        options.sampler = form == EdgeForm::VtcSinc ? gy::Sampler::Sinc : gy::Sampler::Trilinear;
        options.threads = 2;
        r = gy::CorrectVtcMotion(vtc, options);
    }
    if (r.aborted)
        return {};
    return r.parameters;
}

}  // namespace

TEST(MotionEdges, MotionFoundWhateverTheEdgeSharpness)
{
    struct Case {
        double sigma;     // voxels of smoothing; 0: a sharp step
        double shift[3];  // voxels
    };
    const Case cases[] = {
        // A sharp step moved by whole voxels.
        {0.0, {1, 0, 0}},
        {0.0, {-1, 0, 0}},
        {0.0, {0, 1, 0}},
        {0.0, {0, 0, -1}},
        {0.0, {1, -1, 0}},
        // Smoothed edges moved by fractions.
        {0.5, {0.25, 0, 0}},
        {0.5, {0.5, 0, 0}},
        {0.5, {1, 0, 0}},
        {0.5, {1.5, 0, 0}},
        {0.5, {-1, 0, 0}},
        {0.5, {0, 1, 0}},
        {0.5, {0, 0, 0.5}},
        {0.5, {0.5, -0.5, 0.25}},
        {1.0, {0.25, 0, 0}},
        {1.0, {0.5, 0, 0}},
        {1.0, {1, 0, 0}},
        {1.0, {1.5, 0, 0}},
        {1.0, {0.5, -0.5, 0.25}},
    };
    for (const EdgeForm form : {EdgeForm::FmrTrilinear, EdgeForm::FmrSinc, EdgeForm::VtcTrilinear, EdgeForm::VtcSinc})
        for (const Case& c : cases) {
            const bool vtc = form == EdgeForm::VtcTrilinear || form == EdgeForm::VtcSinc;
            const std::string what = std::string(EdgeFormName(form)) + ", edge " + std::to_string(c.sigma) +
                                     ", shift " + std::to_string(c.shift[0]) + " " + std::to_string(c.shift[1]) +
                                     " " + std::to_string(c.shift[2]);
            const std::vector<gy::MotionParameters> p = FitEdgeRun(form, c.sigma, c.shift);
            ASSERT_EQ(p.size(), 3u) << what << ": the fit failed";
            // The resampling takes each voxel from its position moved by the
            // translation: the image moved by +d comes back with -d (in
            // millimetres for a run, in voxels for a VTC).
            for (std::size_t v = 1; v < 3; ++v) {
                for (std::size_t j = 0; j < 3; ++j) {
                    const double truth = -c.shift[j] * (vtc ? 1.0 : kEdgeSpacing[j]);
                    const double tolerance = vtc ? 0.05 : 0.05 * kEdgeSpacing[j];
                    EXPECT_NEAR(p[v][j], truth, tolerance) << what << ", volume " << v << ", translation " << j + 1;
                }
                for (std::size_t j = 3; j < 6; ++j)
                    EXPECT_NEAR(p[v][j], 0.0, 0.1) << what << ", volume " << v << ", rotation " << j - 2;
            }
        }
}

namespace {

// A run of 64 x 64 x 24 voxels of 3 mm (the size the data-set options are
// made for): a sharp-edged block of tissue (900, a core 600 brighter) on a
// dark background, with noise of one fixed draw; volumes 3 to 5 moved by
// `shift` voxels, the others in place.
constexpr int kSharpNx = 64, kSharpNy = 64, kSharpNz = 24;
constexpr int kSharpVolumes = 8;

std::vector<std::uint16_t> SharpVolume(const double shift[3], unsigned seed)
{
    struct Box {
        double lo[3], hi[3], value;
    };
    static const Box boxes[] = {{{14.3, 12.6, 5.2}, {49.7, 47.4, 18.6}, 900.0},
                                {{24.2, 22.9, 8.7}, {38.6, 36.1, 14.3}, 600.0}};
    std::vector<std::uint16_t> v(static_cast<std::size_t>(kSharpNx) * kSharpNy * kSharpNz);
    std::uint32_t state = seed * 2654435761u + 12345u;
    const auto noise = [&state] {
        // The sum of four uniform draws: about normal, deviation 10.
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) {
            state = state * 1664525u + 1013904223u;
            sum += static_cast<double>(state >> 8) / 16777216.0 - 0.5;
        }
        return sum * 17.32;
    };
    std::size_t i = 0;
    for (int z = 0; z < kSharpNz; ++z)
        for (int y = 0; y < kSharpNy; ++y)
            for (int x = 0; x < kSharpNx; ++x) {
                const int at[3] = {x, y, z};
                double value = 40.0;
                for (const Box& b : boxes) {
                    double f = b.value;
                    for (int k = 0; k < 3; ++k)
                        f *= EdgeProfile(at[k] - 0.5, at[k] + 0.5, b.lo[k] + shift[k], b.hi[k] + shift[k], 0.0);
                    value += f;
                }
                v[i++] = static_cast<std::uint16_t>(std::lround(std::max(0.0, value + noise())));
            }
    return v;
}

}  // namespace

TEST(MotionEdges, EveryDataSetOptionFindsAKnownShiftAndNoMotionWhereThereIsNone)
{
    // Why: the reduced data set (the default of the scripts' MotionCorrection3D) must find a known whole-voxel
    // shift of a sharp-edged run to within 0.1 mm, and report no motion (within 0.1 mm and 0.1 degree) for the
    // volumes that did not move, as the full data set does.
    struct Case {
        const char* label;
        int steps[3];
        double shift[3];  // voxels of 3 mm
        bool vtc;         // a VTC (parameters in voxels, one step for all axes)
    };
    const Case cases[] = {
        {"run, reduced data (4 4 1), 3 mm along x", {4, 4, 1}, {1, 0, 0}, false},
        {"run, reduced data (4 4 1), 3 mm along y", {4, 4, 1}, {0, -1, 0}, false},
        {"run, reduced data (4 4 1), 3 mm along z", {4, 4, 1}, {0, 0, 1}, false},
        {"run, every second voxel (2 2 2), 3 mm along x", {2, 2, 2}, {1, 0, 0}, false},
        {"VTC, every second voxel, 1 voxel along x", {2, 2, 2}, {1, 0, 0}, true},
        {"VTC, every second voxel, 1 voxel along z", {2, 2, 2}, {0, 0, -1}, true},
    };
    const double none[3] = {0, 0, 0};
    for (const Case& c : cases) {
        std::vector<std::vector<std::uint16_t>> run;
        for (int v = 0; v < kSharpVolumes; ++v)
            run.push_back(SharpVolume(v >= 3 && v <= 5 ? c.shift : none, 100u + static_cast<unsigned>(v)));
        gy::MotionCorrectionResult r;
        if (c.vtc) {
            const std::size_t voxels = run[0].size(), n = run.size();
            std::vector<std::uint16_t> data(voxels * n);
            for (std::size_t i = 0; i < voxels; ++i)
                for (std::size_t t = 0; t < n; ++t)
                    data[i * n + t] = run[t][i];
            gy::VtcMotionOptions options;
            options.samplingStep = c.steps[0];
            options.threads = 2;
            r = gy::CorrectVtcMotion({data.data(), kSharpNx, kSharpNy, kSharpNz, kSharpVolumes}, options);
        } else {
            std::vector<std::uint16_t*> volumes;
            for (auto& v : run)
                volumes.push_back(v.data());
            gy::FmrMotionRun fmr;
            fmr.volumes = volumes.data();
            fmr.volumeCount = kSharpVolumes;
            fmr.grid = {kSharpNx, kSharpNy, kSharpNz, 3.0f, 3.0f, 3.0f};
            gy::FmrMotionOptions options;
            std::copy(c.steps, c.steps + 3, options.samplingStep);
            options.threads = 2;
            r = gy::CorrectFmrRunMotion(fmr, options);
        }
        ASSERT_FALSE(r.aborted) << c.label << ": " << r.message;
        ASSERT_EQ(r.parameters.size(), std::size_t(kSharpVolumes));
        std::string found;
        for (int v = 1; v < kSharpVolumes; ++v) {
            const bool moved = v >= 3 && v <= 5;
            char line[160];
            std::snprintf(line, sizeof line, " %d: %.2f %.2f %.2f mm %.2f %.2f %.2f deg;", v, r.parameters[v][0],
                          r.parameters[v][1], r.parameters[v][2], r.parameters[v][3], r.parameters[v][4],
                          r.parameters[v][5]);
            found += line;
            for (std::size_t j = 0; j < 3; ++j)
                EXPECT_NEAR(r.parameters[v][j], moved ? -(c.vtc ? 1.0 : 3.0) * c.shift[j] : 0.0, c.vtc ? 0.1 / 3.0 : 0.1)
                    << c.label << ", volume " << v << ", translation " << j + 1;
            for (std::size_t j = 3; j < 6; ++j)
                EXPECT_NEAR(r.parameters[v][j], 0.0, 0.1) << c.label << ", volume " << v << ", rotation " << j - 2;
        }
        std::printf("[          ] %s:%s\n", c.label, found.c_str());
    }
}
