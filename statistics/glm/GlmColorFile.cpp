/*
 * Loads one float per voxel of a box from a headerless file. ReadGlmColorFile compares the file's
 * size with the box before reading, then ParseGlmColorFile checks the bytes and decodes them. The
 * caller's values are replaced only when the whole file has passed; otherwise they stay and a
 * message is set.
 */
#include "statistics/glm/GlmColorFile.h"

#include "platform/ByteReader.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace gy {

namespace {

std::string SizeMessage(std::uintmax_t size, const GlmColorBox& box)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "ERROR: The GLM colour file holds %llu bytes, not the %llu bytes of the VTC box (%llu voxels).",
                  static_cast<unsigned long long>(size), 4ull * box.Voxels(),
                  static_cast<unsigned long long>(box.Voxels()));
    return text;
}

}  // namespace

std::size_t GlmColorBox::Voxels() const
{
    if (resolution <= 0)
        return 0;
    // Whole steps count, a remainder is cut off. Sides of 120, 90 and 60 at resolution 3 give 40 x
    // 30 x 20 = 24000 voxels, so the file must hold 96000 bytes.
    const int nx = (xEnd - xStart) / resolution, ny = (yEnd - yStart) / resolution, nz = (zEnd - zStart) / resolution;
    if (nx <= 0 || ny <= 0 || nz <= 0)
        return 0;
    return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz);
}

bool ParseGlmColorFile(const std::string& bytes, const GlmColorBox& box, std::vector<float>& values,
                       std::string& message)
{
    const std::size_t voxels = box.Voxels();
    if (voxels == 0) {
        message = "ERROR: There is no VTC box for GLM colour values.";
        return false;
    }
    if (bytes.size() != 4 * voxels) {
        message = SizeMessage(bytes.size(), box);
        return false;
    }
    ByteReader reader(bytes);
    // Decoded into a local vector, so that a bad value late in the file leaves the caller's values
    // untouched.
    std::vector<float> read(voxels);
    for (float& v : read) {
        if (!reader.F32(v) || !std::isfinite(v)) {
            message = "ERROR: The GLM colour file holds a value that is not a number.";
            return false;
        }
    }
    values = std::move(read);
    return true;
}

bool ReadGlmColorFile(const std::string& path, const GlmColorBox& box, std::vector<float>& values,
                      std::string& message)
{
    std::error_code ec;
    // The overload with ec reports a missing file through it instead of throwing.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        message = "ERROR: Can not open the GLM colour file " + path + "!";
        return false;
    }
    // A file of another size is refused before it is read.
    if (box.Voxels() == 0)
        return ParseGlmColorFile(std::string(), box, values, message);
    if (size != 4ull * box.Voxels()) {
        message = SizeMessage(size, box);
        return false;
    }
    std::string bytes, error;
    if (!ReadWholeFile(path, bytes, size, error)) {
        message = "ERROR: Can not read the GLM colour file " + path + "!";
        return false;
    }
    // The length is compared again there, as the file can change between the size query and the
    // read.
    return ParseGlmColorFile(bytes, box, values, message);
}

}  // namespace gy
