#include "volume/cortex/BridgeRemoval.h"

#include "document/formats/VmrFile.h"
#include "platform/ReplacingFile.h"
#include "volume/cortex/TopologyCorrection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace gy {

namespace {

std::string Dims(int x, int y, int z)
{
    return std::to_string(x) + " x " + std::to_string(y) + " x " + std::to_string(z);
}

}  // namespace

bool RemoveBridges(const std::uint8_t* segmentation, const std::uint8_t* intensity, int dimX, int dimY, int dimZ,
                   const BridgeRemovalParams& params, std::vector<std::uint8_t>& out, BridgeRemovalStats* stats,
                   const BridgeProgress& progress, std::string& message)
{
    if (!segmentation || !intensity || dimX <= 0 || dimY <= 0 || dimZ <= 0 ||
        std::uint64_t(dimX) * std::uint64_t(dimY) * std::uint64_t(dimZ) > kVmrMaxVoxels) {
        message = "ERROR: Bridge removal needs two volumes of the same size (got " + Dims(dimX, dimY, dimZ) + ").";
        return false;
    }
    if (params.mode != 2 || (params.flag != 0 && params.flag != 1) || params.threads < 0) {
        message = "ERROR: Bridge removal: unsupported mode, flag or thread count.";
        return false;
    }
    if (!std::isfinite(params.white) || !std::isfinite(params.grey) || !std::isfinite(params.threshold)) {
        message = "ERROR: Bridge removal: the grey, white and threshold intensities must be numbers.";
        return false;
    }
    const std::size_t n = std::size_t(dimX) * std::size_t(dimY) * std::size_t(dimZ);
    std::vector<std::uint8_t> mask(n);
    for (std::size_t v = 0; v < n; ++v)
        mask[v] = segmentation[v] > 225 ? 1 : 0;
    TopologyCorrectionParams tp;
    tp.grey = params.grey;
    tp.white = params.white;
    tp.threshold = params.threshold;
    tp.threads = params.threads;
    std::vector<std::uint8_t> kept;
    TopologyCorrectionStats ts;
    if (!CorrectTopology(mask.data(), intensity, dimX, dimY, dimZ, tp, kept, &ts, progress)) {
        message = "ERROR: Bridge removal: the segmentation spans too many voxels (" + Dims(dimX, dimY, dimZ) +
                  ").";
        return false;
    }

    out.assign(n, 0);
    BridgeRemovalStats local;
    local.components = ts.components;
    local.cavities = ts.cavities;
    local.cuts = ts.cuts;
    local.fills = ts.fills;
    for (std::size_t v = 0; v < n; ++v) {
        if (kept[v]) {
            if (!mask[v]) {
                out[v] = 240;
                ++local.added;
            } else {
                out[v] = segmentation[v] == kBridgeFlagLabel ? 240 : segmentation[v];
            }
        } else if (mask[v]) {
            out[v] = kBridgeFlagLabel;
            ++local.flagged;
        }
    }
    if (stats)
        *stats = local;
    return true;
}

std::string BridgeRemovalOutputPath(const std::string& segmentedPath)
{
    const std::size_t slash = segmentedPath.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = segmentedPath.find_last_of('.');
    const std::string stem =
        (dot != std::string::npos && dot >= nameStart) ? segmentedPath.substr(0, dot) : segmentedPath;
    return stem + "_BL2.vmr";
}

bool RemoveBridgesFiles(const std::string& segmentedPath, const std::string& sourcePath,
                        const BridgeRemovalParams& params, const BridgeProgress& progress, std::string& message,
                        BridgeRemovalStats* stats, const std::string& outputPath)
{
    VmrVolume seg, src;
    if (!ReadVmrFile(segmentedPath, seg, message))
        return false;
    if (!ReadVmrFile(sourcePath, src, message))
        return false;
    if (seg.nDimX != src.nDimX || seg.nDimY != src.nDimY || seg.nDimZ != src.nDimZ) {
        message = "ERROR: The sizes of the source file \"" + sourcePath + "\" (" + Dims(src.nDimX, src.nDimY, src.nDimZ) +
                  ") differ from those of the segmented file \"" + segmentedPath + "\" (" +
                  Dims(seg.nDimX, seg.nDimY, seg.nDimZ) + ").";
        return false;
    }
    std::vector<std::uint8_t> out;
    if (!RemoveBridges(seg.voxels.data(), src.voxels.data(), seg.nDimX, seg.nDimY, seg.nDimZ, params, out, stats,
                       progress, message))
        return false;
    std::string bytes;
    const std::uint32_t header[17] = {};
    if (!FormatVmr(out.data(), nullptr, seg.nDimX, seg.nDimY, seg.nDimZ, 1, 0, 1, header, bytes, message))
        return false;
    const std::string outPath = outputPath.empty() ? BridgeRemovalOutputPath(segmentedPath) : outputPath;
    std::string error;
    if (!WriteFileReplacing(outPath, bytes, error)) {
        message = "ERROR: Can not write the bridge removal result \"" + outPath + "\": " + error;
        return false;
    }
    return true;
}

}  // namespace gy
