#pragma once
// Functional data sets for the statistics tests: an FMR project whose slice
// files are written from courses made by code, and a volume with a VTC in
// memory or linked from a file.

#include "document/GyroluxDoc.h"
#include "document/formats/STCFile.h"
#include "document/formats/VtcFile.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace stattest {

class StatTempFolder {
public:
    StatTempFolder()
    {
        std::random_device rd;
        m_path = std::filesystem::temp_directory_path() /
                 ("gy-stat-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(m_path);
    }
    ~StatTempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    StatTempFolder(const StatTempFolder&) = delete;
    StatTempFolder& operator=(const StatTempFolder&) = delete;
    std::string Folder() const { return m_path.string() + "/"; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// value(slice 0-based, row, column, volume 0-based)
using StatCourseValue = std::function<std::uint16_t(int slice, int row, int column, int volume)>;

// The FMR project "run" of the folder with courses from the function.
inline bool MakeStatFmr(CGyroluxDoc& doc, const StatTempFolder& dir, int slices, int rows, int columns, int volumes,
                        const StatCourseValue& value)
{
    const std::size_t pixels = static_cast<std::size_t>(rows) * columns;
    for (int s = 0; s < slices; ++s) {
        std::vector<std::vector<std::uint16_t>> images(static_cast<std::size_t>(volumes), std::vector<std::uint16_t>(pixels));
        std::vector<const std::uint16_t*> pointers;
        for (int v = 0; v < volumes; ++v) {
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < columns; ++x)
                    images[v][static_cast<std::size_t>(y) * columns + x] = value(s, y, x, v);
            pointers.push_back(images[v].data());
        }
        if (WriteSTCFile(STCSliceFileName(dir.Folder(), "run", s + 1), rows, columns, static_cast<std::size_t>(volumes),
                         pointers.data()) != STCError::None)
            return false;
    }
    doc.m_strDataType = ".fmr";
    doc.m_bFMRLoaded = 1;
    doc.m_strProjectFolder = dir.Folder();
    doc.m_strFMRPath = dir.File("run.fmr");
    doc.m_strPrefix = "run";
    doc.m_nSlices = slices;
    doc.m_nDimY = rows;
    doc.m_nDimX = columns;
    doc.m_nVolumes = volumes;
    return true;
}

// A VTC of nx x ny x nz voxels at resolution 3 from (60, 60, 60), courses
// from the function (slice = z, row = y, column = x), written to "run.vtc";
// the volume document links it (inMemory: and loads it).
inline bool MakeStatVtc(CGyroluxDoc& doc, const StatTempFolder& dir, int nx, int ny, int nz, int volumes,
                        const StatCourseValue& value, bool inMemory, std::vector<std::uint16_t>* pData = nullptr)
{
    gy::VtcHeader h;
    h.volumes = volumes;
    h.resolution = 3;
    h.xStart = 60, h.xEnd = 60 + 3 * nx;
    h.yStart = 60, h.yEnd = 60 + 3 * ny;
    h.zStart = 60, h.zEnd = 60 + 3 * nz;
    std::vector<std::uint16_t> data(static_cast<std::size_t>(nx) * ny * nz * volumes);
    std::size_t i = 0;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                for (int v = 0; v < volumes; ++v)
                    data[i++] = value(z, y, x, v);
    std::string message;
    if (!gy::WriteVtc(dir.File("run.vtc"), h, data.data(), nullptr, message))
        return false;
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    if (!doc.LoadVTC(dir.File("run.vtc")))
        return false;
    if (inMemory && !doc.LoadDataOfReferencedVTC())
        return false;
    if (pData)
        *pData = std::move(data);
    return true;
}

}  // namespace stattest
