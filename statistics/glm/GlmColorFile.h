#pragma once
// The GLM colour file (.col): no header, one little-endian float32 per voxel
// of the VTC box at the VTC resolution (x fastest, then y, then z), each a
// relative contribution in -1 .. 1 that replaces the computed one of a
// two-set map.

#include <cstddef>
#include <string>
#include <vector>

namespace gy {

struct GlmColorBox {
    int xStart = 0, xEnd = 0, yStart = 0, yEnd = 0, zStart = 0, zEnd = 0;
    int resolution = 3;
    std::size_t Voxels() const;
};

// Parses the bytes of a colour file for the box: refused (false, message)
// unless it holds exactly one finite value per voxel.
bool ParseGlmColorFile(const std::string& bytes, const GlmColorBox& box, std::vector<float>& values,
                       std::string& message);
bool ReadGlmColorFile(const std::string& path, const GlmColorBox& box, std::vector<float>& values,
                      std::string& message);

}  // namespace gy
