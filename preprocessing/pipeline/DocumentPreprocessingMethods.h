#pragma once
// The document's preprocessing methods that scripts call: one step each, run
// as its background task through the preprocessing commands' runner
// (RunPipelineTask) with a caption that begins with " SCRIPT: ".
//
// Each method first tests the document kind (".fmr" for the run methods,
// ".vmr" for the VTC, voxel and VTC-creation methods) and returns true at once,
// doing nothing, for any other kind (a script never gets there: its member
// refuses another kind first, naming the kind it needs, MemberTable.h). It
// returns false after a message when
// one of its checks refuses the call or a task fails; a failed task stops
// the method: no header, save, movie or further task follows. Every number,
// unit word and sampling type is checked first, by the check of its step
// that the preprocessing dialogs share (StepValues.h): a value the step
// cannot honour is refused, with a message that names it and what the step
// takes, before any file is touched.
//
// The run methods name the project they write as ScriptOutputNames says
// (preprocessing/pipeline/ScriptStepNames.h): the file name is kept in
// m_strPreprocessedFMRFile, the slice prefix in m_strNewPrefix, and after the
// task the new project's header is written into the project folder (a name
// with a folder, relative to the project folder, or an absolute one, puts
// the header there); the new slice files lie beside the header, where its
// Prefix names them. The document itself stays on its own project; a script
// goes on by opening the project that m_strPreprocessedFMRFile names.
//
// File names that these methods complete (the FMR of CreateVTC, a VTC to link
// or to correct): a name without a folder is taken in the current folder;
// the folder of a name with one becomes the current folder.

#include <string>

class CGyroluxDoc;

// Slice scan time correction with TR and inter-slice time (ms) and the
// sampling type (0..2 ascending, 10..12 descending; 1, 11 interleaved, 2, 12
// the second interleaving scheme; any other type is refused). Slices that do
// not fit into the TR are refused ("ERROR: NrOfSlices * InterSliceTime > TR
// !"), as the FMR preprocessing command refuses them; TR and inter-slice time
// are then kept as they were.
bool DocSliceTimeCorrection(CGyroluxDoc& doc, int tr, int interSliceTime, int samplingType, int sinc,
                            const std::string& newFMRFile, const std::string& newPrefix);

// Frequency-domain smoothing of the run's time courses or images. Without
// both names the run's own slice files are rewritten and no header is
// written. The cut-offs must be at least 0 and the low-pass above the
// high-pass; the temporal high-pass below half the number of volumes.
bool DocTemporalSmoothingFD2D(CGyroluxDoc& doc, int highPass, int lowPass, const std::string& newFMRFile,
                              const std::string& newPrefix);
bool DocSpatialSmoothingFD2D(CGyroluxDoc& doc, int highPass, int lowPass, const std::string& newFMRFile,
                             const std::string& newPrefix);

// 3D motion correction of the run, with the parameter plot open meanwhile.
bool DocMotionCorrection3D(CGyroluxDoc& doc, const std::string& newFMRFile, const std::string& newPrefix, int sinc,
                           int reducedData, int maxIterations, int movies, int extendedLog);

// 3D motion correction of the document's VTC (of `loadVTC` when given), saved
// as `newVTC` (default: the VTC's name with "_3DMC"), with the check movies
// "_Pre3DMC.avi" and "_Post3DMC.avi" when asked for.
bool DocMotionCorrection3DVTC(CGyroluxDoc& doc, const std::string& loadVTC, const std::string& newVTC, int sinc,
                              int reducedData, int maxIterations, int movies, int extendedLog);

// Gaussian smoothing of the run's images (space domain or frequency domain)
// and of its time courses (time domain only). FWHM units: "mm" or pixels
// ("px", "pixel", "pixels"); seconds ("s", "sec", "secs"), milliseconds
// ("ms", "msec") or volumes ("dp", "volumes", "data points").
bool DocSpatialGaussianSmoothing(CGyroluxDoc& doc, float fwhm, const std::string& units, int inSpaceDomain, int in3D,
                                 const std::string& newFMRFile, const std::string& newPrefix);
bool DocTemporalGaussianSmoothing(CGyroluxDoc& doc, float fwhm, const std::string& units, int inTimeDomain,
                                  const std::string& newFMRFile, const std::string& newPrefix);

// Linear trend removal, and the temporal high-pass filter (with trend
// removal). Units of the cut-off: "cycles" (per time course), "Hz" or
// "cycles/point" ("cp"); a cut-off of half the number of volumes or more is
// refused.
bool DocLinearTrendRemoval(CGyroluxDoc& doc, const std::string& newFMRFile, const std::string& newPrefix);
bool DocTemporalHighPassFilter(CGyroluxDoc& doc, float value, const std::string& units, const std::string& newFMRFile,
                               const std::string& newPrefix);

// Frequency-domain smoothing of the document's VTC (of `vtcIn` when given),
// saved as `vtcOut` (default: "_FSS-<high>-<low>.vtc" or
// "_FTS-<high>-<low>.vtc" added to the VTC's name). The cut-offs as for the
// run's forms, the temporal ones against the VTC's volumes.
bool DocSpatialSmoothingFD3D(CGyroluxDoc& doc, int highPass, int lowPass, const std::string& vtcIn,
                             const std::string& vtcOut);
bool DocTemporalSmoothingFD3D(CGyroluxDoc& doc, int highPass, int lowPass, const std::string& vtcIn,
                              const std::string& vtcOut);

// Links the VTC (header read) and, with loadInMemory, reads its data at once.
bool DocLinkVTC(CGyroluxDoc& doc, const std::string& vtcFile, int loadInMemory);

// Writes one voxel of the anatomical volume: script x is the slice, y the
// column, z the row, each clamped to the volume; the value clamped to 0..255
// (the script member refuses a voxel outside the volume and a value outside
// 0..255 before it calls this).
void DocSetVoxelIntensity(CGyroluxDoc& doc, int x, int y, int z, int value);

// A VTC from an FMR project: the alignment file is needed, the AC-PC file
// makes it mode 2, a Talairach file mode 3; resolution 3, no threshold, the
// box found from the data. The new VTC is linked to the document.
bool DocCreateVTC(CGyroluxDoc& doc, const std::string& fmrFile, const std::string& trfFile,
                  const std::string& acpcTrfFile, const std::string& talFile, const std::string& vtcFile);
