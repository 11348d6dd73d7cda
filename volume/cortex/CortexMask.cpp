#include "volume/cortex/CortexMask.h"

#include "platform/ByteReader.h"
#include "platform/ReplacingFile.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace gy {

namespace {

constexpr std::uint64_t kHeaderBytes = 14;

}  // namespace

CortexMaskStatus ParseHeader(const std::string& bytes, const std::string& path, MaskGrid& grid, std::string& message,
                             const MaskGrid* expected);

namespace {

const char* const kFieldNames[7] = {"resolution", "XStart", "XEnd", "YStart", "YEnd", "ZStart", "ZEnd"};

CortexMaskStatus ReadHeader(const std::string& path, std::string& bytes, MaskGrid& grid, std::string& message,
                      const MaskGrid* expected = nullptr)
{
    std::string error;
    const std::int64_t length = FileLength(path);
    if (length < 0)
        return CortexMaskStatus::CannotOpen;
    if (std::uint64_t(length) > kHeaderBytes + kMaxMaskCells) {
        message = "ERROR: Mask file \"" + path + "\" is too large.";
        return CortexMaskStatus::Malformed;
    }
    if (!ReadWholeFile(path, bytes, kHeaderBytes + kMaxMaskCells, error))
        return CortexMaskStatus::CannotOpen;
    return ParseHeader(bytes, path, grid, message, expected);
}

}  // namespace

CortexMaskStatus ParseHeader(const std::string& bytes, const std::string& path, MaskGrid& grid, std::string& message,
                             const MaskGrid* expected)
{
    ByteReader r(bytes);
    std::uint16_t v[7] = {};
    for (int f = 0; f < 7; ++f)
        if (!r.U16(v[f])) {
            message = "ERROR: Mask file \"" + path + "\" is too short for its header (field " + kFieldNames[f] + ").";
            return CortexMaskStatus::Malformed;
        }
    grid = MaskGrid{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
    if (expected && !(grid == *expected))
        return CortexMaskStatus::Mismatch;
    if (grid.resolution == 0) {
        message = "ERROR: Mask file \"" + path + "\": the field resolution is 0.";
        return CortexMaskStatus::Malformed;
    }
    const int ends[3][2] = {{grid.xStart, grid.xEnd}, {grid.yStart, grid.yEnd}, {grid.zStart, grid.zEnd}};
    for (int a = 0; a < 3; ++a)
        if (ends[a][1] < ends[a][0]) {
            message = "ERROR: Mask file \"" + path + "\": the field " + kFieldNames[2 + 2 * a] + " (" +
                      std::to_string(ends[a][1]) + ") lies before " + kFieldNames[1 + 2 * a] + " (" +
                      std::to_string(ends[a][0]) + ").";
            return CortexMaskStatus::Malformed;
        }
    if (bytes.size() - kHeaderBytes < grid.Cells()) {
        message = "ERROR: Mask file \"" + path + "\" holds " + std::to_string(bytes.size() - kHeaderBytes) +
                  " voxel bytes; its header needs " + std::to_string(grid.Cells()) + ".";
        return CortexMaskStatus::Malformed;
    }
    return CortexMaskStatus::Done;
}

CortexMaskStatus ParseMaskBytes(const std::string& bytes, const std::string& pathForMessages,
                                const MaskGrid* expected, MaskGrid& grid, std::vector<std::uint16_t>& cells,
                                int& nonZero, std::string& message)
{
    nonZero = 0;
    MaskGrid header;
    // A header that does not fit is refused before anything is allocated.
    const CortexMaskStatus st = ParseHeader(bytes, pathForMessages, header, message, expected);
    if (st != CortexMaskStatus::Done)
        return st;
    try {
        cells.assign(std::size_t(header.Cells()), 0);
    } catch (const std::bad_alloc&) {
        return CortexMaskStatus::OutOfMemory;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + kHeaderBytes;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        cells[i] = std::uint16_t(p[i] * kMaskVoxelValue);
        nonZero += p[i] != 0;
    }
    grid = header;
    return CortexMaskStatus::Done;
}

CortexMaskStatus ReadMaskFile(const std::string& path, const MaskGrid* expected, MaskGrid& grid,
                              std::vector<std::uint16_t>& cells, int& nonZero, std::string& message)
{
    nonZero = 0;
    std::string bytes;
    MaskGrid header;
    const CortexMaskStatus st = ReadHeader(path, bytes, header, message, expected);
    if (st != CortexMaskStatus::Done)
        return st;
    return ParseMaskBytes(bytes, path, expected, grid, cells, nonZero, message);
}

CortexMaskStatus MergeMaskFile(const std::string& path, const MaskGrid& grid, std::vector<std::uint16_t>& cells,
                         std::string& message)
{
    std::string bytes;
    MaskGrid header;
    if (cells.size() != grid.Cells())
        return CortexMaskStatus::Mismatch;
    const CortexMaskStatus st = ReadHeader(path, bytes, header, message, &grid);
    if (st != CortexMaskStatus::Done)
        return st;
    if (!(header == grid))
        return CortexMaskStatus::Mismatch;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + kHeaderBytes;
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (p[i])
            cells[i] = std::uint16_t(p[i] * kMaskVoxelValue);
    return CortexMaskStatus::Done;
}

bool FormatMaskFile(const MaskGrid& grid, const std::vector<std::uint16_t>& cells, std::string& bytes)
{
    if (!grid.Valid() || cells.size() != grid.Cells())
        return false;
    const int v[7] = {grid.resolution, grid.xStart, grid.xEnd, grid.yStart, grid.yEnd, grid.zStart, grid.zEnd};
    ByteWriter w;
    for (int x : v) {
        if (x < 0 || x > 0xFFFF)
            return false;
        w.U16(std::uint16_t(x));
    }
    bytes = std::move(w.Data());
    bytes.reserve(bytes.size() + cells.size());
    for (std::uint16_t c : cells)
        bytes.push_back(c == kMaskVoxelValue ? '\1' : '\0');
    return true;
}

bool WriteMaskFile(const std::string& path, const MaskGrid& grid, const std::vector<std::uint16_t>& cells,
                   std::string& message)
{
    std::string bytes, error;
    if (!FormatMaskFile(grid, cells, bytes) || !WriteFileReplacing(path, bytes, error)) {
        message = "Can not open file !";
        return false;
    }
    return true;
}

bool CombineMaskFiles(const std::vector<std::string>& files, const std::string& outPath, std::string& message)
{
    if (files.size() < 2) {
        message = "INFO: You must specify at least two mask files!";
        return false;
    }
    MaskGrid grid;
    std::vector<std::uint16_t> cells;
    int count = 0;
    switch (ReadMaskFile(files.front(), nullptr, grid, cells, count, message)) {
    case CortexMaskStatus::Done:
        break;
    case CortexMaskStatus::OutOfMemory:
        message = "ERROR: Insufficient memory for creating VTC mask volume!";
        return false;
    case CortexMaskStatus::Malformed:
        return false;
    default:
        message = "Can not open mask file, cortex-based statistics turned off !\n" + files.front();
        return false;
    }
    for (std::size_t f = 1; f < files.size(); ++f) {
        switch (MergeMaskFile(files[f], grid, cells, message)) {
        case CortexMaskStatus::Done:
            continue;
        case CortexMaskStatus::Mismatch:
            message = "ERROR: Mask files do not have the same resolution or dimensions !";
            return false;
        case CortexMaskStatus::Malformed:
            return false;
        default:
            message = "Can not open mask file!\n" + files[f];
            return false;
        }
    }
    return WriteMaskFile(outPath, grid, cells, message);
}

bool BuildCortexMask(const MaskGrid& grid, const std::function<std::uint16_t(std::uint64_t)>& firstVolume,
                     int intensityThreshold, float brightness, float devScale,
                     const std::vector<MaskSurfaceMesh>& meshes, float depthStart, float depthEnd,
                     CortexMaskBuild& out)
{
    if (!grid.Valid() || grid.Cells() > kMaxMaskCells || !firstVolume)
        return false;
    for (const MaskSurfaceMesh& m : meshes)
        if (m.vertices.size() % 3 != 0 || m.normals.size() != m.vertices.size() ||
            m.colourCodes.size() != m.vertices.size() / 3)
            return false;
    const std::uint64_t n = grid.Cells();
    out = CortexMaskBuild{};
    out.cells.assign(std::size_t(n), 0);
    double sum = 0.0, sumSq = 0.0, count = 1.0;
    for (std::uint64_t i = 0; i < n; ++i) {
        std::uint16_t v = firstVolume(i);
        if (v == kMaskVoxelValue)
            v = kMaskVoxelValue - 1;
        out.cells[std::size_t(i)] = v;
        if (int(v) >= intensityThreshold) {
            sum += v;
            sumSq += double(v) * v;
            count += 1.0;
        }
    }
    const double mean = sum / count;
    const double var = sumSq / count - mean * mean;
    const double sd = var > 0.0 ? std::sqrt(var) : 0.0;
    const int centre = int(mean * brightness);
    const int spread = int(sd * devScale);
    out.low = centre - spread;
    out.high = centre + spread;

    const int nx = grid.Nx(), ny = grid.Ny(), nz = grid.Nz();
    const double r = grid.resolution;
    for (const MaskSurfaceMesh& m : meshes) {
        const std::size_t nv = m.colourCodes.size();
        for (std::size_t v = 0; v < nv; ++v) {
            if (m.colourCodes[v] < 0)
                continue;
            // A bounded step count: a huge depth range cannot run forever.
            for (double t = depthStart; t <= depthEnd && t - depthStart <= 10000.0; t += 1.0) {
                const double p[3] = {m.vertices[3 * v] - t * m.normals[3 * v],
                                     m.vertices[3 * v + 1] - t * m.normals[3 * v + 1],
                                     m.vertices[3 * v + 2] - t * m.normals[3 * v + 2]};
                const double gx = (p[0] - grid.xStart - 1) / r + 0.5;
                const double gy = (p[1] - grid.yStart - 1) / r + 0.5;
                const double gz = (p[2] - grid.zStart - 1) / r + 0.5;
                if (!(gx > -1.0 && gy > -1.0 && gz > -1.0 && gx < nx && gy < ny && gz < nz))
                    continue;
                const int ix = int(gx), iy = int(gy), iz = int(gz);  // truncation toward zero
                if (ix < 0 || iy < 0 || iz < 0 || ix >= nx || iy >= ny || iz >= nz)
                    continue;
                out.cells[(std::size_t(iz) * std::size_t(ny) + std::size_t(iy)) * std::size_t(nx) + std::size_t(ix)] =
                    kMaskVoxelValue;
            }
        }
    }
    out.surfaceVoxels = int(std::count(out.cells.begin(), out.cells.end(), kMaskVoxelValue));
    return true;
}

void FillMaskOverlay(const MaskGrid& grid, const CortexMaskBuild& build, int dimX, int dimY, int dimZ,
                     std::uint8_t* overlay)
{
    if (!overlay || dimX <= 0 || dimY <= 0 || dimZ <= 0)
        return;
    std::fill(overlay, overlay + std::size_t(dimX) * std::size_t(dimY) * std::size_t(dimZ), std::uint8_t(0));
    if (!grid.Valid() || build.cells.size() != grid.Cells())
        return;
    const int nx = grid.Nx(), ny = grid.Ny(), nz = grid.Nz();
    const double r = grid.resolution;
    const double range = double(build.high) - double(build.low);
    for (int z = std::max(grid.zStart + 1, 0); z <= std::min(grid.zEnd - 3, dimZ - 1); ++z)
        for (int y = std::max(grid.yStart + 1, 0); y <= std::min(grid.yEnd - 3, dimY - 1); ++y)
            for (int x = std::max(grid.xStart + 1, 0); x <= std::min(grid.xEnd - 3, dimX - 1); ++x) {
                const int gx = int((x - grid.xStart - 1) / r + 0.5);
                const int gy = int((y - grid.yStart - 1) / r + 0.5);
                const int gz = int((z - grid.zStart - 1) / r + 0.5);
                if (gx >= nx || gy >= ny || gz >= nz)
                    continue;
                const std::uint16_t v =
                    build.cells[(std::size_t(gz) * std::size_t(ny) + std::size_t(gy)) * std::size_t(nx) + std::size_t(gx)];
                std::uint8_t b;
                if (v == kMaskVoxelValue) {
                    b = 235;
                } else {
                    const double s = range != 0.0 ? (double(v) - build.low) / range * 215.0 : 0.0;
                    b = std::uint8_t(10 + int(std::clamp(s, 0.0, 215.0)));
                }
                overlay[(std::size_t(z) * std::size_t(dimY) + std::size_t(y)) * std::size_t(dimX) + std::size_t(x)] = b;
            }
}

}  // namespace gy
