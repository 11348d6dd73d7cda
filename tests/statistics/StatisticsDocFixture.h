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

// The courses of MakeStatFmr's project, pixel after pixel (slice, row,
// column), each with its volumes one after the other.
inline std::vector<std::uint16_t> StatFmrCourses(int slices, int rows, int columns, int volumes,
                                                 const StatCourseValue& value)
{
    std::vector<std::uint16_t> courses;
    for (int s = 0; s < slices; ++s)
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                for (int v = 0; v < volumes; ++v)
                    courses.push_back(value(s, y, x, v));
    return courses;
}

// A VTC of nx x ny x nz voxels at resolution 3 from (origin, origin,
// origin), courses from the function (slice = z, row = y, column = x),
// written to "run.vtc"; the path.
inline std::string WriteStatVtc(const StatTempFolder& dir, int nx, int ny, int nz, int volumes,
                                const StatCourseValue& value, std::vector<std::uint16_t>* pData = nullptr,
                                int origin = 60)
{
    gy::VtcHeader h;
    h.volumes = volumes;
    h.resolution = 3;
    h.xStart = origin, h.xEnd = origin + 3 * nx;
    h.yStart = origin, h.yEnd = origin + 3 * ny;
    h.zStart = origin, h.zEnd = origin + 3 * nz;
    std::vector<std::uint16_t> data(static_cast<std::size_t>(nx) * ny * nz * volumes);
    std::size_t i = 0;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                for (int v = 0; v < volumes; ++v)
                    data[i++] = value(z, y, x, v);
    std::string message;
    if (!gy::WriteVtc(dir.File("run.vtc"), h, data.data(), nullptr, message))
        return std::string();
    if (pData)
        *pData = std::move(data);
    return dir.File("run.vtc");
}

// The same VTC linked to a volume document of 256^3 (inMemory: and loaded).
inline bool MakeStatVtc(CGyroluxDoc& doc, const StatTempFolder& dir, int nx, int ny, int nz, int volumes,
                        const StatCourseValue& value, bool inMemory, std::vector<std::uint16_t>* pData = nullptr)
{
    const std::string path = WriteStatVtc(dir, nx, ny, nz, volumes, value, pData);
    if (path.empty())
        return false;
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    if (!doc.LoadVTC(path))
        return false;
    return !inMemory || doc.LoadDataOfReferencedVTC();
}

// The planted block response of the map tests: blocks of 8 volumes off and
// on, 40 units strong in slice 1, rows 2-4, columns 3-6, over noise of 10
// around 1000 seeded per point.
constexpr int kPlantVolumes = 96;

inline float PlantBlock(int v) { return (v / 8) % 2 ? 1.0f : 0.0f; }

inline bool InPlantedRegion(int slice, int row, int column)
{
    return slice == 1 && row >= 2 && row < 5 && column >= 3 && column < 7;
}

inline StatCourseValue PlantedCourses()
{
    return [](int s, int y, int x, int v) {
        std::mt19937 rng(static_cast<unsigned>(((s * 97 + y) * 89 + x) * 1000 + v));
        std::normal_distribution<double> noise(0.0, 10.0);
        const double value = 1000.0 + noise(rng) + (InPlantedRegion(s, y, x) ? 40.0 * PlantBlock(v) : 0.0);
        return static_cast<std::uint16_t>(value);
    };
}

inline std::vector<float> PlantReference()
{
    std::vector<float> ref(kPlantVolumes);
    for (int v = 0; v < kPlantVolumes; ++v)
        ref[v] = PlantBlock(v);
    return ref;
}

// The same as a reference time course: every volume with its value.
inline gy::ReferenceCourse PlantReferenceCourse()
{
    return gy::ReferenceOfValues(PlantReference());
}

}  // namespace stattest
