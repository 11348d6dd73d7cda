#pragma once
// Helpers of the motion-correction tests: the scipy references of
// reference/motion_reference.py, and runs of phantom volumes moved by known
// rigid parameters.

#include "PreprocessingTestSupport.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace pptest {

// Runs tests/preprocessing/reference/motion_reference.py with one job per
// line; false when python with numpy and scipy is missing or a job fails.
inline bool RunMotionReference(const TempFolder& folder, const std::vector<std::string>& jobs)
{
    const std::string manifest = folder.File("motion-manifest.txt");
    {
        std::ofstream out(manifest);
        for (const std::string& job : jobs)
            out << job << "\n";
    }
    std::string script = GY_SOURCE_DIR;
    script.append("/tests/preprocessing/reference/motion_reference.py");
    const char* const run =
        "import runpy, sys; sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')";
    return gytest::RunPython(run, {script, manifest});
}

// A phantom run: volume v is the smooth phantom moved by parameters[v]
// (volume 0 unmoved when its parameters are zero), [volume][z][y][x].
struct MotionPhantom {
    int nx = 0, ny = 0, nz = 0, volumes = 0;
    std::vector<std::uint16_t> values;

    std::size_t Voxels() const { return static_cast<std::size_t>(nx) * ny * nz; }
    std::uint16_t* Volume(int v) { return values.data() + static_cast<std::size_t>(v) * Voxels(); }
};

inline bool MakeMotionPhantom(const TempFolder& folder, int nx, int ny, int nz, const float spacing[3],
                              const std::vector<std::array<double, 6>>& parameters, MotionPhantom& out)
{
    const std::string params = folder.File("phantom-params.txt");
    {
        std::ofstream p(params);
        for (const auto& a : parameters)
            p << a[0] << ' ' << a[1] << ' ' << a[2] << ' ' << a[3] << ' ' << a[4] << ' ' << a[5] << '\n';
    }
    const std::string raw = folder.File("phantom.raw");
    if (!RunMotionReference(folder, {"phantom " + raw + " " + std::to_string(nx) + " " + std::to_string(ny) + " " +
                                     std::to_string(nz) + " " + std::to_string(spacing[0]) + " " +
                                     std::to_string(spacing[1]) + " " + std::to_string(spacing[2]) + " " + params}))
        return false;
    out.nx = nx;
    out.ny = ny;
    out.nz = nz;
    out.volumes = static_cast<int>(parameters.size());
    out.values = ReadRaw<std::uint16_t>(raw);
    return out.values.size() == out.Voxels() * parameters.size();
}

}  // namespace pptest
