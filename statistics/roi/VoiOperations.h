#pragma once
// Operations on VOIs held as (x, y, z) triples in volume coordinates: the
// intersection and union of VOIs, VOI maps (every VOI with its own value in a
// 3D map box) and VOI labels painted into an 8-bit volume, and the base
// directory of a list of VTC paths with its relocation.

#include <cstdint>
#include <string>
#include <vector>

namespace gy {

// ---- "a AND b", "a OR b" -----------------------------------------------------------------

constexpr int kVoiCombineMaxVois = 254;
constexpr int kVoiCombineSide = 256;

enum class VoiCombineStatus { Done, TooFew, TooMany, OutOfMemory };

// Combines VOIs on the 256^3 grid: the intersection takes the voxels that lie
// in every VOI, the union those that lie in any. A voxel listed twice in one
// VOI counts once for it; voxels outside 0..255 on an axis are left out (their
// number goes to outside, once per listing). The result is in scan order: z
// outer, then y, then x inner.
VoiCombineStatus CombineVois(const std::vector<std::vector<int>>& vois, bool intersection, std::vector<int>& result,
                             long long* outside = nullptr);

// The messages of the statuses (empty for Done).
std::string VoiCombineMessage(VoiCombineStatus status);

// ---- VOI maps and labels -----------------------------------------------------------------

struct VoiBox {
    int xStart = 0, xEnd = 0, yStart = 0, yEnd = 0, zStart = 0, zEnd = 0;  // inclusive
    int Nx() const { return xEnd - xStart + 1; }
    int Ny() const { return yEnd - yStart + 1; }
    int Nz() const { return zEnd - zStart + 1; }
    bool Valid() const { return Nx() > 0 && Ny() > 0 && Nz() > 0; }
};

// Sets map[(z - zStart) nx ny + (y - yStart) nx + (x - xStart)] to value for
// every voxel inside the box (bounds inclusive). Returns the number of voxels
// left out because they lie outside it.
long long FillVoiMap(const std::vector<int>& voxels, const VoiBox& box, float value, float* map);

// Sets byte z dimX dimY + y dimX + x to label for every voxel inside the
// volume. Returns the number left out.
long long PaintVoiLabel(const std::vector<int>& voxels, int dimX, int dimY, int dimZ, std::uint8_t label,
                        std::uint8_t* volume);

// The labels of the VOI operations: "Segment" and the meshes paint VOI i
// (from 0) with 245 - (i mod 20); "Show time course" with 226 + (i mod 10).
inline int VoiSegmentLabel(int i) { return 245 - (i % 20); }
inline int VoiTimeCourseLabel(int i) { return 226 + (i % 10); }

// The message of a Talairach VOI on a volume that is not 256 voxels deep.
inline const char* VoiTalairachSizeMessage()
{
    return "ERROR: VOI was defined in TAL space requiring that VMR resolution is 256x256x256.";
}

// ---- The VTC files of the studies ----------------------------------------------------------

// A path's leading folders end at each separator ('\' or '/'); the base
// directory is the longest run of leading folders that all paths share,
// compared exactly (empty for one path or none). entries: the paths with the
// base removed from their front.
struct VtcPathList {
    std::string base;
    std::vector<std::string> entries;
};
VtcPathList SplitVtcBaseDirectory(const std::vector<std::string>& paths);
// The paths again: base followed directly by each entry.
std::vector<std::string> RelocateVtcPaths(const std::string& base, const std::vector<std::string>& entries);

}  // namespace gy
