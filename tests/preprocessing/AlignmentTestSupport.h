#pragma once
// Helpers of the alignment tests: functional runs (header and slice files)
// and VTCs made from whole volumes, and reading them back.

#include "MotionTestSupport.h"

#include "document/formats/FmrHeader.h"
#include "document/formats/VtcFile.h"
#include "platform/ReplacingFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pptest {

// A run in a folder: header "<name>.fmr" and slices "<prefix>n.stc"; volumes
// in [volume][z][y][x] order, all of nx x ny x nz.
inline bool WriteAlignmentRun(const std::string& folder, const std::string& name, const std::string& prefix,
                              int nx, int ny, int nz, const float spacing[3],
                              const std::vector<const std::uint16_t*>& volumes)
{
    RunData run(nz, static_cast<int>(volumes.size()), ny, nx);
    for (int v = 0; v < run.volumes; ++v)
        for (int z = 0; z < nz; ++z)
            std::copy_n(volumes[static_cast<std::size_t>(v)] + std::size_t(z) * run.Pixels(), run.Pixels(),
                        run.Image(z, v));
    if (!WriteRun(folder, prefix, run))
        return false;
    FmrHeader h;
    h.nVolumes = run.volumes;
    h.nSlices = nz;
    h.nDimX = nx;
    h.nDimY = ny;
    h.strPrefix = prefix;
    h.fInplaneResolutionX = spacing[0];
    h.fInplaneResolutionY = spacing[1];
    h.fSliceThickness = spacing[2];
    h.fSliceGap = 0.0f;
    std::string error;
    return WriteFileReplacing(folder + name + ".fmr", FormatFmrHeader(h), error);
}

// Volume v of a run read back, [z][y][x].
inline std::vector<std::uint16_t> ReadAlignmentVolume(const std::string& folder, const std::string& prefix, int nx,
                                                      int ny, int nz, int volumes, int v)
{
    const RunData run = ReadRun(folder, prefix, nz, volumes, ny, nx);
    std::vector<std::uint16_t> out;
    if (run.values.empty())
        return out;
    for (int z = 0; z < nz; ++z)
        out.insert(out.end(), run.Image(z, v), run.Image(z, v) + run.Pixels());
    return out;
}

// A VTC of the volumes (time fastest in the file) with the box 0 .. n x res.
inline bool WriteAlignmentVtc(const std::string& path, int nx, int ny, int nz,
                              const std::vector<const std::uint16_t*>& volumes, int xStart = 0)
{
    gy::VtcHeader h;
    h.version = 2;
    h.sourceFMR = "run.fmr";
    h.volumes = static_cast<int>(volumes.size());
    h.resolution = 1;
    h.xStart = xStart;
    h.xEnd = xStart + nx;
    h.yStart = 0;
    h.yEnd = ny;
    h.zStart = 0;
    h.zEnd = nz;
    const std::size_t voxels = std::size_t(nx) * ny * nz;
    std::vector<std::uint16_t> data(voxels * volumes.size());
    for (std::size_t i = 0; i < voxels; ++i)
        for (std::size_t t = 0; t < volumes.size(); ++t)
            data[i * volumes.size() + t] = volumes[t][i];
    std::string message;
    return gy::WriteVtc(path, h, data.data(), nullptr, message);
}

// Time point t of a VTC, voxel order z, y, x.
inline std::vector<std::uint16_t> ReadAlignmentVtcVolume(const std::string& path, int t)
{
    gy::VtcHeader h;
    std::unique_ptr<std::uint16_t[]> data;
    std::string message;
    std::vector<std::uint16_t> out;
    if (gy::ReadVtcFile(path, h, data, message) != gy::VtcResult::Ok || t >= h.volumes)
        return out;
    for (std::uint64_t i = 0; i < h.Voxels(); ++i)
        out.push_back(data[i * static_cast<std::uint64_t>(h.volumes) + static_cast<std::uint64_t>(t)]);
    return out;
}

// The six numbers after "dx:" ... "rz:" of the first "-> volume:" line after
// `after` in a main log; empty when there is none.
inline std::vector<double> AlignmentLogParameters(const std::string& log, const std::string& after)
{
    std::vector<double> p;
    std::size_t at = log.find(after);
    if (at == std::string::npos)
        return p;
    at = log.find("-> volume:", at);
    if (at == std::string::npos)
        return p;
    for (const char* key : {"dx:", "dy:", "dz:", "rx:", "ry:", "rz:"}) {
        at = log.find(key, at);
        if (at == std::string::npos)
            return {};
        at += 3;
        p.push_back(std::strtod(log.c_str() + at, nullptr));
    }
    return p;
}

// The mean absolute difference of the voxels of a and b at least `margin`
// voxels from every border.
inline double InteriorDifference(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b, int nx,
                                 int ny, int nz, int margin)
{
    double sum = 0.0;
    long n = 0;
    for (int z = margin; z < nz - margin; ++z)
        for (int y = margin; y < ny - margin; ++y)
            for (int x = margin; x < nx - margin; ++x) {
                const std::size_t i = (std::size_t(z) * ny + y) * nx + x;
                sum += std::abs(double(a[i]) - double(b[i]));
                ++n;
            }
    return n ? sum / n : 0.0;
}

}  // namespace pptest
