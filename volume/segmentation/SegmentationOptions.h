#pragma once
// The values and tools of the "Segmentation Options" dialog (266) and the
// values of the "Specify Calcarine Cut" dialog (293): counting labelled
// voxels, the mask volume and the two mask operations, finding and tracing an
// iso-surface layer, and the box presets of the Segmentation page. Qt-free.

#include "volume/cortex/AutoSegmentationValues.h"
#include "volume/segmentation/SegmentationVolume.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gy {

namespace SegmentationOptionsId {
constexpr int kDialog = 266;
constexpr int kVoxelListSize = 2070;       // "N:"
constexpr int kCountMarked = 2072;         // "Count marked"
constexpr int kMarkedCount = 2073;
constexpr int kInPlane = 1057;             // " In-plane"
constexpr int kSmoothR = 2279;             // "Smooth r's"
constexpr int kSmoothLags = 2010;          // "Smooth lags"
constexpr int kSmoothLagsCircular = 2278;  // "Smooth lags circular"
constexpr int kMaskFile = 2076;            // "Mask file:"
constexpr int kBrowseMask = 2074;          // "Browse..."
constexpr int kMaskMerge = 2082;           // "Mask merge"
constexpr int kMask = 2075;                // "Mask &&"
constexpr int kMaskMin = 2095;             // "Crit. min value:"
constexpr int kMaskMax = 2166;             // "Crit. max value:"
constexpr int kTalSubspace = 2181;         // "Tal subspace"
constexpr int kDisconnectHemispheres = 2184;  // "Discon. Hemis"
constexpr int kFullSpace = 2182;           // "Full space"
constexpr int kBorderForeground = 2344;    // "Border as foreground"
constexpr int kSegmentForeground = 2343;   // "Segment as foreground"
constexpr int kFindIsoSurface = 2077;      // "Find"
constexpr int kIsoNeighbourhood = 2078;    // "Nbrh size:"
constexpr int kIsoNeighbours = 2079;       // "N nbrs:"
constexpr int kTraceAndMark = 2080;        // "Trace && mark"
constexpr int kTraceValue = 2081;          // "New val.:"
constexpr int kAutomaticSegmentation = 2185;  // "Automatic segmentation.."
constexpr int kDefineVOI = 2399;           // "Def VOI"
constexpr int kRemoveBridges = 2351;       // "Rmv bridges.."
}  // namespace SegmentationOptionsId

// The largest half-width of the iso-surface neighbourhood.
constexpr int kMaxIsoNeighbourhood = 10;

struct SegmentationOptionsValues {
    int nVoxelListSize = 3000000;  // "N:" 2070 (the page's list capacity)
    int nMarkedCount = 0;          // 2073
    int bInPlane = 0;              // " In-plane" 1057
    int bSmoothR = 1;              // "Smooth r's" 2279
    int bSmoothLags = 1;           // "Smooth lags" 2010
    int bSmoothLagsCircular = 0;   // "Smooth lags circular" 2278
    std::string strMaskFile;       // "Mask file:" 2076
    int nMaskMin = 226;            // "Crit. min value:" 2095
    int nMaskMax = 245;            // "Crit. max value:" 2166
    int bBorderForeground = 0;     // 2344
    int bSegmentForeground = 0;    // 2343
    int nIsoNeighbourhood = 1;     // "Nbrh size:" 2078
    int nIsoNeighbours = 4;        // "N nbrs:" 2079
    int nTraceValue = 233;         // "New val.:" 2081

    // The page's "New val:", "Min:" and "Max:" when the dialog opened.
    int nLabel = 240, nRangeMin = 100, nRangeMax = 225;

    // Requests carried out after the dialog closed with OK.
    bool bTalairachBoxRequest = false;
    bool bFullBoxRequest = false;
    bool bMidsagittalBoxRequest = false;
    bool bAutomaticSegmentationRequest = false;
    bool bBridgeRemovalRequest = false;

    // The results of the grey/white peak analysis.
    int nCutValue = 0, nMeanGM = 0, nMeanWM = 0, nGMWMDifference = 30;

    // The settings "Automatic segmentation.." took from its dialog for the
    // run after the dialog closed.
    AutoSegmentationValues autoSegmentation = AutoSegmentationValues::Launcher();
    // What "Rmv bridges.." took from its dialog for the route after the
    // dialog closed (with nMeanGM and nMeanWM): the threshold and the paths.
    int nBridgeThreshold = 0;
    std::string strBridgeSourceFile, strBridgeSegmentedFile;

    // Fills the values shown from the document's settings.
    void FromDocument(int lagSmoothing, int lagKeepR, int segCheckMode, int inPlane, int listCapacity);
    // The document settings the values give: 0/1/2 as the boxes say.
    int LagSmoothing() const { return bSmoothLagsCircular ? 2 : bSmoothLags ? 1 : 0; }
    int LagKeepR() const { return bSmoothR ? 0 : 1; }
    int SegCheckMode() const { return bBorderForeground ? 2 : bSegmentForeground ? 1 : 0; }

    // The boxes that exclude each other: ticking one clears the other.
    void ClickSmoothLags(bool checked);
    void ClickSmoothLagsCircular(bool checked);
    void ClickBorderForeground(bool checked);
    void ClickSegmentForeground(bool checked);

    // "" when the values can be used, else the message naming the field.
    std::string Validate() const;
};

// The values of "Specify Calcarine Cut" (dialog 293).
namespace CalcarineCutId {
constexpr int kDialog = 293;
constexpr int kUseVertices = 1060;  // "Use specified calcarine vertices"
constexpr int kVertices[5] = {2254, 2255, 2257, 2644, 2645};  // "Vertex 1:" .. "Vertex 5:"
}  // namespace CalcarineCutId

struct CalcarineCutValues {
    int bUseCalcarineVertices = 0;
    int anCalcarineVertices[5] = {-1, -1, -1, -1, -1};  // values < 0 are not used
};
// What the opener keeps after OK: the use flag, and the indices when it is on.
void TakeCalcarineCut(const CalcarineCutValues& dialog, CalcarineCutValues& opener);

// ---- The tools ---------------------------------------------------------------------------

// The voxels equal to label in the box (minima raised to 0, maxima lowered to
// size - 1; i below its maximum, j and k up to theirs).
int CountMarkedVoxels(const SegVolume& v, const SegBox& box, int label);

// The mask volume: a .vmr (three little-endian 16-bit sizes and the voxel
// bytes, or one of the other layouts), read by the first acceptable reading
// of document/formats/VmrFile.h with the document's sizes.
enum class MaskStatus { Done, CannotOpen, WrongDimensions, Truncated, OutOfMemory };
MaskStatus ReadMaskVolume(const std::string& path, int dimX, int dimY, int dimZ, std::vector<std::uint8_t>& mask);
// "Error: Can not open mask .vmr file!" or "ERROR: Dimensions of mask file do
// not fit with project .vmr file!", each followed by a line with the path (when
// one is given), an "ERROR:" naming a short file, or "Insufficient memory!".
std::string MaskMessage(MaskStatus status, const std::string& path);
// Voxels whose mask value is below maskMin become 0.
void ApplyMask(const SegVolume& v, const std::uint8_t* mask, int maskMin);
// Voxels whose mask value m has maskMin <= m <= maskMax become m.
void MergeMask(const SegVolume& v, const std::uint8_t* mask, int maskMin, int maskMax);

// Find: the voxels of the box (scanned as in CountMarkedVoxels) whose value
// lies in rangeMin..rangeMax and which have more than `neighbours` voxels out
// of that range in the cube of half-width t around them (inside the volume)
// are listed (at most listSize; listFull when the list fills) and then set to
// label. count: voxels set.
SegResult FindIsoSurface(const SegVolume& v, const SegBox& box, int rangeMin, int rangeMax, int t, int neighbours,
                         std::uint8_t label, int listSize);
// Trace && mark: from the start voxel, every 26-neighbour strictly inside the
// box (beyond the minima raised to 0, below the maxima lowered to size - 1)
// that holds label gets traceValue and is traced further; the stack holds
// listSize entries and the trace ends when it holds listSize - 6 or more
// (listFull). Nothing happens when traceValue equals label or the start lies
// outside the volume. count: voxels set.
SegResult TraceAndMark(const SegVolume& v, const SegBox& box, const int start[3], std::uint8_t label,
                       std::uint8_t traceValue, int listSize);

// The box presets of the Segmentation page (index order; inclusive values as
// the page shows them). landmarks: the document's slots (AC, PC, AP, PP, SP,
// IP, LP, RP).
SegBox TalairachPresetBox(const int landmarks[8][3]);
SegBox FullPresetBox(int dimX, int dimY, int dimZ);
SegBox MidsagittalPresetBox();
SegBox WideMidsagittalPresetBox();
SegBox FullMidsagittalPresetBox();

}  // namespace gy
