#pragma once
// Helpers of the statistics tests: seeded time courses and a Python reference
// run over raw files.

#include "common/PythonScript.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace stattest {

// `points` courses of `volumes` 16-bit values around `level` with noise of
// the given standard deviation (time fastest).
inline std::vector<std::uint16_t> NoisyCourses(int points, int volumes, double level, double sd, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, sd);
    std::vector<std::uint16_t> v(static_cast<std::size_t>(points) * volumes);
    for (auto& x : v)
        x = static_cast<std::uint16_t>(std::clamp(level + noise(rng), 0.0, 65535.0));
    return v;
}

// Writes the inputs, runs the script with the folder as its first argument
// and the extra arguments after it, and reads "out.f64" back (empty when
// Python is missing or failed).
inline std::vector<double> RunReference(const std::string& script, const std::string& tag,
                                        const std::vector<std::uint16_t>& courses, const std::vector<float>& extra,
                                        const std::vector<std::string>& args)
{
    const std::filesystem::path dir = gytest::TempPath("gy_stat_" + tag);
    std::filesystem::create_directories(dir);
    gytest::WriteRaw(dir / "courses.u16", courses);
    gytest::WriteRaw(dir / "extra.f32", extra);
    std::vector<std::string> all{dir.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<double> out;
    if (gytest::RunPython(script, all))
        out = gytest::ReadRaw<double>(dir / "out.f64");
    std::filesystem::remove_all(dir);
    return out;
}

// |a - b| within rel x |b| or abs.
inline bool NearStat(double a, double b, double rel = 1e-5, double abs = 2e-6)
{
    return std::fabs(a - b) <= std::max(rel * std::fabs(b), abs);
}

}  // namespace stattest
