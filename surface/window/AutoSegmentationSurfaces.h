#pragma once
// The surface stages of the automatic cortex segmentation, run on the
// document after its volume stages: per chosen hemisphere the boundary mesh
// of its white-matter volume (B_LH_RECO.srf), morphed against the grown
// white matter of TempWM.vmr (B_LH_RECOSM.srf, B_LH_WM.srf); with the pial
// option the hemispheres grown outward into grey matter (B_LH_GM.vmr,
// B_RH_GM.vmr) and their morphed boundary meshes (B_LH_GM.srf). B is the
// document's path without its extension; "_RH_" names the right hemisphere.
//
// The intermediate volumes are read where the volume stages wrote them (the
// files of run.written, otherwise beside the document), never from the
// current folder. A missing file, a cancelled prompt or a failed step ends
// the stages (the caller then reads the document's own volume back); a
// hemisphere whose meshes cannot be built for want of a surface window is
// reported and the run goes on.

#include <string>

#include "volume/cortex/AutoSegmentation.h"

class CGyroluxDoc;

// One fixed morphing set of the stages.
struct AutoSegmentationMorphSet {
    int nrOfIterations;
    float smoothTau;
    float findSurfTau;
    int findSurfValue;
    int smoothingMode;
    int screenUpdateIterations;
};

inline constexpr AutoSegmentationMorphSet kAutoMorphSetA{80, 0.1F, 0.0F, 100, 1, 10};
inline constexpr AutoSegmentationMorphSet kAutoMorphSetB{40, 0.1F, 0.1F, 200, 0, 10};
inline constexpr AutoSegmentationMorphSet kAutoMorphSetC{80, 0.07F, 0.0F, 100, 1, 10};

// The triangle capacity of the stages' boundary reconstructions.
inline constexpr int kAutoSegmentationTriangles = 400000;

// The stages on the document after completed volume stages (run holds the
// hemisphere files, the files written, W and D). False when they stopped
// early; their timings are appended to run.stageSeconds.
bool RunAutoSegmentationSurfaces(CGyroluxDoc& doc, const gy::AutoSegmentationValues& options,
                                 gy::SegmentationPageValues& page, const AutoSegmentationServices& services,
                                 AutoSegmentationRun& run);

// The intermediate volume `name` ("TempSigmaMask.vmr", "TempWM.vmr") of the
// run: the file of that name in run.written, otherwise the one beside the
// document.
std::string AutoSegmentationTempFile(const CGyroluxDoc& doc, const AutoSegmentationRun& run, const std::string& name);
