#pragma once
// The bodies of the IDocument preprocessing members: slice scan time
// correction, motion correction of runs and VTCs, the Gaussian and
// frequency-domain smoothing, trend removal and high-pass filtering, VTC
// creation and linking, SetVoxelIntensity, and the property
// FileNameOfPreprocessdFMR. The short forms pass their fixed values to the
// document's methods (preprocessing/pipeline/DocumentPreprocessingMethods.h).
// A method that ran and failed (a refused check or a failed task, after its
// message) fails the call with E_FAIL, so that a script stops instead of
// going on with files that were never written; nothing is refreshed then.

// Binds the bodies above (called by RegisterDocumentMembers).
void RegisterPreprocessingMembers();
