/*
 * Works on plain lists of VOI voxels and on lists of VTC paths, without any document. CombineVois
 * counts on a grid of bytes how many VOIs hold each voxel and reads the intersection or union from
 * the counts. FillVoiMap and PaintVoiLabel write one VOI into a buffer the caller owns and return
 * how many voxels did not fit. SplitVtcBaseDirectory and RelocateVtcPaths take a shared folder off
 * a path list and put a base back.
 */
#include "statistics/roi/VoiOperations.h"

#include <algorithm>
#include <new>

namespace gy {

VoiCombineStatus CombineVois(const std::vector<std::vector<int>>& vois, bool intersection, std::vector<int>& result,
                             long long* outside)
{
    result.clear();
    if (outside)
        *outside = 0;
    if (vois.size() < 2)
        return VoiCombineStatus::TooFew;
    if (vois.size() > static_cast<std::size_t>(kVoiCombineMaxVois))
        return VoiCombineStatus::TooMany;
    // 256 cubed is 16,777,216 cells, so the two byte arrays below take about 32 MB together.
    constexpr std::size_t cells = static_cast<std::size_t>(kVoiCombineSide) * kVoiCombineSide * kVoiCombineSide;
    // Per cell: how many VOIs hold it, and the last VOI (from 1) that counted
    // it, so that a voxel listed twice in one VOI counts once.
    std::vector<std::uint8_t> count, last;
    try {
        count.assign(cells, 0);
        last.assign(cells, 0);
    } catch (const std::bad_alloc&) {
        return VoiCombineStatus::OutOfMemory;
    }
    long long left = 0;
    // The box of the voxels counted: the scan below need not leave it.
    int lo[3] = {kVoiCombineSide, kVoiCombineSide, kVoiCombineSide}, hi[3] = {-1, -1, -1};
    for (std::size_t v = 0; v < vois.size(); ++v) {
        // Marks start at 1 because 0 in last means that no VOI has counted the cell. At most 254
        // VOIs are let in, so both the mark and the count fit a byte.
        const std::uint8_t mark = static_cast<std::uint8_t>(v + 1);
        const std::vector<int>& voxels = vois[v];
        // An incomplete triple at the end of a list is ignored.
        for (std::size_t i = 0; i + 2 < voxels.size(); i += 3) {
            const int x = voxels[i], y = voxels[i + 1], z = voxels[i + 2];
            if (x < 0 || y < 0 || z < 0 || x >= kVoiCombineSide || y >= kVoiCombineSide || z >= kVoiCombineSide) {
                ++left;
                continue;
            }
            // Voxel (1, 2, 3) has cell 1 + 256 * (2 + 256 * 3) = 197121.
            const std::size_t c = static_cast<std::size_t>(x) + static_cast<std::size_t>(kVoiCombineSide) *
                                      (static_cast<std::size_t>(y) + static_cast<std::size_t>(kVoiCombineSide) * z);
            // One mark per cell is enough because the VOIs are taken one after the other.
            if (last[c] == mark)
                continue;
            last[c] = mark;
            ++count[c];
            const int p[3] = {x, y, z};
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
        }
    }
    const std::uint8_t all = static_cast<std::uint8_t>(vois.size());
    // If no voxel was counted, lo is still 256 and hi still -1, so the loops do not run and the
    // result stays empty with status Done.
    for (int z = lo[2]; z <= hi[2]; ++z)
        for (int y = lo[1]; y <= hi[1]; ++y) {
            std::size_t c = static_cast<std::size_t>(kVoiCombineSide) *
                            (static_cast<std::size_t>(y) + static_cast<std::size_t>(kVoiCombineSide) * z);
            // For three VOIs the intersection wants a count of exactly 3, the union any count but
            // 0.
            for (int x = lo[0]; x <= hi[0]; ++x)
                if (intersection ? count[c + static_cast<std::size_t>(x)] == all : count[c + static_cast<std::size_t>(x)] != 0)
                    result.insert(result.end(), {x, y, z});
        }
    if (outside)
        *outside = left;
    return VoiCombineStatus::Done;
}

std::string VoiCombineMessage(VoiCombineStatus status)
{
    switch (status) {
    case VoiCombineStatus::TooFew:
        return "INFO: You must select at least two ROIs to compute intersection!";
    case VoiCombineStatus::TooMany:
        return "INFO: Too many ROIs, maximum number is 254 !";
    case VoiCombineStatus::OutOfMemory:
        return "ERROR: Not enough memory !";
    case VoiCombineStatus::Done:
        break;
    }
    return {};
}

long long FillVoiMap(const std::vector<int>& voxels, const VoiBox& box, float value, float* map)
{
    long long left = 0;
    // Without a usable box or map, all the voxels count as left out.
    if (!box.Valid() || !map)
        return static_cast<long long>(voxels.size() / 3);
    const long long nx = box.Nx(), ny = box.Ny();
    for (std::size_t i = 0; i + 2 < voxels.size(); i += 3) {
        const int x = voxels[i], y = voxels[i + 1], z = voxels[i + 2];
        if (x < box.xStart || x > box.xEnd || y < box.yStart || y > box.yEnd || z < box.zStart || z > box.zEnd) {
            ++left;
            continue;
        }
        // With a box of x 10 to 19, y 20 to 24 and z from 5, voxel (12, 21, 6) goes to 1 * 10 * 5
        // + 1 * 10 + 2 = 62. A value already there is overwritten.
        map[(z - box.zStart) * nx * ny + (y - box.yStart) * nx + (x - box.xStart)] = value;
    }
    return left;
}

long long PaintVoiLabel(const std::vector<int>& voxels, int dimX, int dimY, int dimZ, std::uint8_t label,
                        std::uint8_t* volume)
{
    long long left = 0;
    for (std::size_t i = 0; i + 2 < voxels.size(); i += 3) {
        const int x = voxels[i], y = voxels[i + 1], z = voxels[i + 2];
        // A null volume is never written to; each voxel is then counted as left out.
        if (!volume || x < 0 || y < 0 || z < 0 || x >= dimX || y >= dimY || z >= dimZ) {
            ++left;
            continue;
        }
        // The cast makes the whole index 64-bit, so large volumes do not overflow int.
        volume[(static_cast<long long>(z) * dimY + y) * dimX + x] = label;
    }
    return left;
}

namespace {

// The lengths of the leading folders of a path: the prefix up to and
// including each separator.
std::vector<std::size_t> VtcFolderEnds(const std::string& path)
{
    // "/data/s1/a.vtc" gives 1, 6 and 9; the file name after the last separator is no folder.
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (path[i] == '\\' || path[i] == '/')
            ends.push_back(i + 1);
    return ends;
}

}  // namespace

VtcPathList SplitVtcBaseDirectory(const std::vector<std::string>& paths)
{
    VtcPathList list;
    std::size_t baseLength = 0;
    if (paths.size() > 1) {
        // The longest folder prefix of the first path that every path starts with.
        for (std::size_t end : VtcFolderEnds(paths[0])) {
            bool shared = true;
            for (std::size_t p = 1; p < paths.size() && shared; ++p)
                shared = paths[p].size() >= end && paths[p].compare(0, end, paths[0], 0, end) == 0;
            // The prefixes grow, so once one is not shared no longer one can be. "/data/s1/a.vtc"
            // and "/data/s2/b.vtc" share "/data/", leaving "s1/a.vtc" and "s2/b.vtc".
            if (!shared)
                break;
            baseLength = end;
        }
    }
    list.base = paths.empty() ? std::string() : paths[0].substr(0, baseLength);
    // Each path has at least baseLength characters, which substr needs in order not to throw.
    for (const std::string& p : paths)
        list.entries.push_back(p.substr(baseLength));
    return list;
}

std::vector<std::string> RelocateVtcPaths(const std::string& base, const std::vector<std::string>& entries)
{
    std::vector<std::string> paths;
    paths.reserve(entries.size());
    // No separator is added, so a new base has to end with one: "/new" and "s1/a.vtc" would give
    // "/news1/a.vtc".
    for (const std::string& e : entries)
        paths.push_back(base + e);
    return paths;
}

}  // namespace gy
