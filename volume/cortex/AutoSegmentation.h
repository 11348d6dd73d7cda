#pragma once
// The volume stages of the automatic cortex segmentation on a volume
// document: sigma filtering in Talairach space, ventricle filling, the brain
// mask, the grey/white peaks, white-matter growth, dilation and smoothing,
// the split into hemispheres and the bridge removal, giving one white-matter
// volume per hemisphere (B_LH_WM.vmr and B_RH_WM.vmr, B the document's path
// without its extension). The run works on the document's volume in place
// with the Segmentation page's commands and the page values it is given.
//
// Unlike a run that trusts its input, the pipeline refuses volumes that are
// not 256 x 256 x 256 (its seeds and boxes are fixed positions), needs the
// peak stage whenever a stage uses the cut value or the white-matter mean,
// stops with a message when the peak analysis has no sound result, and
// writes its intermediate volumes (TempSigmaMask.vmr, TempWM.vmr) beside the
// document, not into whatever the current folder is.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Hook.h"
#include "volume/cortex/AutoSegmentationValues.h"
#include "volume/tools/VolumeToolsValues.h"

class CGyroluxDoc;

// The operations the pipeline calls that belong to other tools; each may be
// replaced (tests, scripts). DefaultAutoSegmentationServices() fills them.
struct AutoSegmentationServices {
    // One pass of the page's sigma filter in the page's box.
    std::function<bool(CGyroluxDoc&, gy::SegmentationPageValues&)> sigmaFilter;
    // Apply the brain mask file (voxels whose mask value is below 226 become
    // 0), then merge its 245 voxels.
    std::function<bool(CGyroluxDoc&, const std::string& maskFile)> applyBrainMask;
    // The grey/white peak analysis: cut value c, mean white matter W and the
    // grey/white difference D; false after a message.
    std::function<bool(CGyroluxDoc&, gy::SegmentationPageValues&, const gy::AutoSegmentationValues&, int& c, int& w,
                       int& d)>
        findPeaks;
    // "Accept or adjust white/grey matter cut value": false on Cancel.
    std::function<bool(int& cut)> askCutValue;
    // The bridge removal task behind its progress dialog; whether it succeeded.
    std::function<bool(CGyroluxDoc&, const std::string& caption)> removeBridges;
    // Shows progress: re-render and repaint the 2D view.
    std::function<void(CGyroluxDoc&)> rerender;
    // The surface stages' prompt for a hemisphere's white-matter volume when
    // this run wrote none: the chosen file, "" on Cancel.
    std::function<std::string(CGyroluxDoc&, bool left)> askHemisphereFile;
};

AutoSegmentationServices DefaultAutoSegmentationServices();

struct AutoSegmentationRun {
    bool completed = false;      // every stage asked for has run
    bool volumeChanged = false;  // a stage has worked on the document's volume
    std::string leftWM, rightWM;  // the hemisphere files written (empty when not)
    std::vector<std::string> written;  // every file written, in order
    int cutValue = 0, meanWM = 0, difference = 30;
    // Seconds each stage took, in the order they ran.
    std::vector<std::pair<std::string, double>> stageSeconds;
    // The volume as the user saw it when the run began, and whether it had
    // unsaved changes then: the stages read it where they need the anatomy
    // (the voxels the ventricles and the mask marked, the bridge removal's
    // intensities), and the end of the run puts it back.
    std::vector<std::uint8_t> startVolume;
    bool startModified = false;
    bool startIsItsFile = false;
};

// The surface stages (meshes of the white/grey matter boundary and the pial
// boundary), which the surface module fills. They run after completed volume
// stages when "Create surfaces of white/grey matter boundary" or "Create
// surfaces of outer grey matter (pial) boundary" is ticked; false when they
// stopped early (after a message, or Cancel of a prompt). Their stage
// timings go into run.stageSeconds.
extern GyHook<bool(CGyroluxDoc& doc, const gy::AutoSegmentationValues& options, gy::SegmentationPageValues& page,
                   const AutoSegmentationServices& services, AutoSegmentationRun& run)>
    g_hookAutoSegmentationSurfaces;

// The stages in their order, the surface stages after them, and at the end
// the volume the user saw when the run began put back, with its unsaved
// changes and their state (also when a stage stopped the run after the
// volume had been changed, so that a later Save cannot write an
// intermediate volume over the anatomy). A run with no volume stage ticked
// writes no intermediate volume. maskFile: the brain mask (by default
// "BrainTalMask.vmr" in the program folder). False when the run stopped
// early (after a message, or Cancel of a prompt).
bool RunAutoSegmentation(CGyroluxDoc& doc, const gy::AutoSegmentationValues& options,
                         gy::SegmentationPageValues& page, const std::string& maskFile,
                         const AutoSegmentationServices& services, AutoSegmentationRun* run = nullptr);

// The end of a run whose volume stages have run (volumeStagesDone: they
// completed): the surface stages when asked for, then, when a stage changed
// the volume, the volume of the run's start put back (without one, the
// document's own file read back). RunAutoSegmentation ends with it.
bool FinishAutoSegmentation(CGyroluxDoc& doc, const gy::AutoSegmentationValues& options,
                            gy::SegmentationPageValues& page, const AutoSegmentationServices& services,
                            AutoSegmentationRun& run, bool volumeStagesDone);

// Dialog 286 and the run with the volume tools' Segmentation page values.
void OnAutomaticSegmentation(CGyroluxDoc& doc);
// The default brain mask: "BrainTalMask.vmr" in the program folder.
std::string DefaultBrainMaskFile();
