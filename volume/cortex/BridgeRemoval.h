#pragma once
// Bridge removal on a white-matter segmentation: the segmentation (voxels
// valued 226..255) is made topologically a ball by the minimal-cut
// correction of volume/cortex/TopologyCorrection.h: thin bridges and handles
// are cut where they are thinnest and darkest, narrow tunnels and cavities
// are filled, each defect the cheaper way, and stray pieces that are cheaper
// to drop than to join are dropped. Cut voxels are flagged with 236 for the
// caller to remove; filled voxels get 240. The result has no edge-only or
// corner-only contacts, so "Clear for rec." leaves it as it is.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "volume/cortex/VoxelTopology.h"

namespace gy {

constexpr std::uint8_t kBridgeFlagLabel = 236;

struct BridgeRemovalParams {
    float white = 0.0F;      // white-matter intensity of the cost function
    float threshold = 0.0F;  // grey/white decision intensity (used when white <= grey)
    float grey = 0.0F;       // grey-matter intensity
    int mode = 2;            // accepted values: 2 (the only mode)
    int flag = 1;            // accepted values: 0, 1
    int threads = 0;         // worker threads, 0: one per processor
};

struct BridgeRemovalStats {
    int components = 0;      // 26-connected pieces of the segmentation
    int cavities = 0;        // cavities filled
    int cuts = 0;            // cut decisions
    int fills = 0;           // fill decisions
    long long flagged = 0;   // voxels flagged 236
    long long added = 0;     // voxels added with 240 (fills and cavities)
};

// Progress in percent (0..100); may be empty.
using BridgeProgress = std::function<void(int)>;

// The corrected segmentation of `segmentation` (dimX x dimY x dimZ bytes, i
// fastest) using `intensity` (same size): kept segmentation voxels keep their
// value (a 236 becomes 240), removed ones are 236, added ones 240, all others
// 0. False with a message for bad sizes or parameters.
bool RemoveBridges(const std::uint8_t* segmentation, const std::uint8_t* intensity, int dimX, int dimY, int dimZ,
                   const BridgeRemovalParams& params, std::vector<std::uint8_t>& out, BridgeRemovalStats* stats,
                   const BridgeProgress& progress, std::string& message);

// The output file of a segmentation file: the file-name part cut at its last
// "." (the folder is never cut) followed by "_BL2.vmr".
std::string BridgeRemovalOutputPath(const std::string& segmentedPath);

// The file call: reads the segmentation and the source (intensity) .vmr,
// each by its full path (they may lie in different folders), checks that
// their sizes agree, and writes the corrected segmentation as a plain .vmr to
// outputPath ("": BridgeRemovalOutputPath(segmentedPath)) through the
// replacing writer. False with an "ERROR:" message naming the file on any
// failure (nothing written).
bool RemoveBridgesFiles(const std::string& segmentedPath, const std::string& sourcePath,
                        const BridgeRemovalParams& params, const BridgeProgress& progress, std::string& message,
                        BridgeRemovalStats* stats = nullptr, const std::string& outputPath = std::string());

}  // namespace gy
