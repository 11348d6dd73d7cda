#pragma once
// Folders of DICOM series for the project creation tests: one file is made by
// DCMTK's dump2dcm, the others are copies of it with their own pixels and
// image position (both of fixed length, so the element lengths stay right).
//
// Functional series: "func-VVVV-IIII.dcm" (volume number from 1, image number
// running over the whole series from 1: volume v, slice k is image
// v x slices + k + 1). Anatomical series: "anat-IIII.dcm".
// Slice k lies at z = -20 + 5 k mm (4 mm thick, 5 mm apart), 3.125 mm pixels.

#include "document/DicomFixtures.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace creationtest {

struct DicomSeries {
    std::vector<std::string> paths;                 // in image order
    std::vector<std::vector<std::uint16_t>> pixels;  // rows x columns each
    int rows = 0;
    int columns = 0;
};

inline std::string PositionText(int slice)
{
    char b[64];
    std::snprintf(b, sizeof b, "%+08.3f\\%+08.3f\\%+08.3f", -100.0, -100.0, -20.0 + 5.0 * slice);
    return b;
}

inline dcmtest::FixtureGeometry SeriesGeometry()
{
    dcmtest::FixtureGeometry g;
    g.spacing = "3.125\\3.125";
    g.thickness = "4";
    g.spacingBetween = "5";
    g.position = PositionText(0);
    g.orientation = "1\\0\\0\\0\\1\\0";
    return g;
}

// The template file of a series of rows x columns images (16-bit, explicit
// little-endian with a meta header); "" with the tool's complaint in error.
// extraLines: further or replaced elements, as MakeDumpFixture takes them.
inline std::string SeriesTemplate(const dcmtest::TempDir& scratch, int rows, int columns, std::string& error,
                                  const std::vector<std::string>& extraLines = {})
{
    const dcmtest::DumpFixture f{"template", "+te", true, 16, rows, columns, "OW"};
    const std::vector<std::uint16_t> zeros(static_cast<std::size_t>(rows) * columns, 0);
    const std::string path = dcmtest::MakeDumpFixture(scratch, f, zeros, SeriesGeometry(), error, extraLines);
    return path.empty() ? std::string() : dcmtest::ReadFile(path);
}

// A copy of the template with the pixels and the position of a slice.
inline bool CloneImage(const std::string& bytes, const std::string& path, const std::vector<std::uint16_t>& pixels,
                       int slice)
{
    std::string out = bytes;
    const std::size_t at = out.find(PositionText(0));
    const std::size_t pixelBytes = pixels.size() * 2;
    if (at == std::string::npos || out.size() < pixelBytes)
        return false;
    out.replace(at, PositionText(0).size(), PositionText(slice));
    std::string raw;
    raw.reserve(pixelBytes);
    for (std::uint16_t v : pixels) {
        raw += static_cast<char>(v & 0xFF);
        raw += static_cast<char>(v >> 8);
    }
    out.replace(out.size() - pixelBytes, pixelBytes, raw);
    dcmtest::WriteFile(path, out);
    return true;
}

inline std::vector<std::uint16_t> RandomImage(int rows, int columns, std::mt19937& rng)
{
    std::uniform_int_distribution<int> noise(0, 60);
    std::uniform_int_distribution<int> bright(300, 3000);
    std::vector<std::uint16_t> p(static_cast<std::size_t>(rows) * columns);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const bool inside = y > rows / 5 && y < 4 * rows / 5 && x > columns / 5 && x < 4 * columns / 5;
            p[static_cast<std::size_t>(y) * columns + x] = static_cast<std::uint16_t>(inside ? bright(rng) : noise(rng));
        }
    return p;
}

// volumes x slices images "func-VVVV-IIII.dcm" in folder.
inline bool WriteFunctionalSeries(const std::string& folder, const dcmtest::TempDir& scratch, int volumes, int slices,
                                  int rows, int columns, DicomSeries& series, std::string& error, unsigned seed = 1,
                                  const std::vector<std::string>& extraLines = {})
{
    const std::string bytes = SeriesTemplate(scratch, rows, columns, error, extraLines);
    if (bytes.empty())
        return false;
    std::mt19937 rng(seed);
    series = DicomSeries{};
    series.rows = rows;
    series.columns = columns;
    for (int v = 0; v < volumes; ++v)
        for (int k = 0; k < slices; ++k) {
            char name[64];
            std::snprintf(name, sizeof name, "func-%04d-%04d.dcm", v + 1, v * slices + k + 1);
            const std::string path = folder + "/" + name;
            series.pixels.push_back(RandomImage(rows, columns, rng));
            if (!CloneImage(bytes, path, series.pixels.back(), k)) {
                error = "the template has no position text";
                return false;
            }
            series.paths.push_back(path);
        }
    return true;
}

// slices images "anat-IIII.dcm" in folder.
inline bool WriteAnatomicalSeries(const std::string& folder, const dcmtest::TempDir& scratch, int slices, int rows,
                                  int columns, DicomSeries& series, std::string& error, unsigned seed = 2,
                                  const std::vector<std::string>& extraLines = {})
{
    const std::string bytes = SeriesTemplate(scratch, rows, columns, error, extraLines);
    if (bytes.empty())
        return false;
    std::mt19937 rng(seed);
    series = DicomSeries{};
    series.rows = rows;
    series.columns = columns;
    for (int k = 0; k < slices; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "anat-%04d.dcm", k + 1);
        const std::string path = folder + "/" + name;
        series.pixels.push_back(RandomImage(rows, columns, rng));
        if (!CloneImage(bytes, path, series.pixels.back(), k)) {
            error = "the template has no position text";
            return false;
        }
        series.paths.push_back(path);
    }
    return true;
}

}  // namespace creationtest
