#pragma once
// Intra-session alignment (Qt-free): whole runs moved onto one target run.
// The first volume of each source is fitted to the first volume of the target
// with the rigid-body model of the motion correction, and every volume of the
// source is then resampled with that one transformation.
//
//  - FMR runs: trilinear resampling, at most 100 iterations, fit steps of a
//    sixteenth of the target's sizes (at least 1); the geometry is the
//    target's (sizes, voxel sizes and slice distance). Each source gets a new
//    slice set under its Prefix without its last character followed by
//    "_ISA-" and a new header "<source without its last four characters>_ISA.fmr",
//    both beside the source.
//  - VTCs: trilinear resampling, every second voxel in the fit, the caller's
//    iteration limit; each source is written as "<source without its last four
//    characters>_ISA.vtc" beside it.
//
// Everything is checked before any work: the target and every source header
// must be readable, sources must have the target's geometry (FMR: sizes, slice
// count, voxel sizes and slice distance; VTC: box and resolution), and every
// source's slice files must be there. A refused request writes nothing. The
// two logs are named after the target and stand beside it; they are written
// also after a failed fit. A failed fit writes no output for that source or
// any later one; the result names the sources aligned before it.

#include "preprocessing/motion/RigidMotion.h"

#include <functional>
#include <string>
#include <vector>

namespace gy {

struct IntraSessionRequest {
    std::string target;                // full path of the target .fmr or .vtc
    std::vector<std::string> sources;  // full paths, in the order they were added
    int intensityThreshold = 100;      // the fit's intensity threshold
    int maxIterations = 100;           // VTC only: the iteration limit (FMR runs always use 100)
    int threads = 1;
};

// One aligned source.
struct IntraSessionOutput {
    std::string source;
    std::string output;  // the new .fmr or .vtc
    int iterations = 0;
    MotionParameters parameters{};
};

struct IntraSessionResult {
    bool ok = false;
    std::string message;  // why it stopped (empty when every source was aligned)
    std::vector<IntraSessionOutput> aligned;
    std::string longLogPath, mainLogPath;
    std::string longLog, mainLog;  // the texts written
    // FMR: the fit steps used (x, y, slices); VTC: {2, 2, 2}.
    int samplingStep[3] = {1, 1, 1};
};

// The log names: beside the target, after its file name without its last four
// characters ("<T>_ISA_long.log" and "<T>_ISA.log"; "inter_vtc_<T>_long.log"
// and "inter_vtc_<T>.log").
void FmrAlignmentLogNames(const std::string& targetPath, std::string& longLog, std::string& mainLog);
void VtcAlignmentLogNames(const std::string& targetPath, std::string& longLog, std::string& mainLog);
// The output names of a source.
std::string AlignedSlicePrefix(const std::string& prefix);  // last character dropped, then "_ISA-"
std::string AlignedFmrPath(const std::string& fmrPath);     // last four characters dropped, then "_ISA.fmr"
std::string AlignedVtcPath(const std::string& vtcPath);     // last four characters dropped, then "_ISA.vtc"

// The main log's line of an aligned VTC (the parameters in their own order).
std::string VtcAlignmentLogLine(int volume, int iterations, const MotionParameters& p);

// progress(done, total) after each source started.
using AlignmentProgress = std::function<void(int done, int total)>;

// The FMR alignment. Clears g_bPreprocessingAbort first.
IntraSessionResult AlignFmrRuns(const IntraSessionRequest& request, const AlignmentProgress& progress = {});
// The VTC alignment.
IntraSessionResult AlignVtcFiles(const IntraSessionRequest& request, const AlignmentProgress& progress = {});

}  // namespace gy

namespace gy {

// The values of the alignment dialog: the mode, the target and the sources.
struct IntraSessionAlignmentValues {
    bool fmrMode = true;
    std::string target;
    std::vector<std::string> sources;

    // Whether GO starts the alignment: a target and at least one source.
    bool Ready() const { return !target.empty() && !sources.empty(); }
};

}  // namespace gy
