#pragma once
// The bodies of the IDocument members: the properties with their put rules,
// Save, SaveAs and Close, the voxel and cursor members, and the script
// methods of the 2D view, the 3D volume tools and the surface window. A
// member called on a kind of document it does not work on (the member table
// declares the kinds, MemberTable.h) is refused before its body runs, naming
// the kind it needs. A member of the surface window called without the
// window (or, where it works on the current mesh, without one) fails with
// that reason, except the three that have nothing to do there
// (RefreshSurfaceWindow, MeshSlicesOff, EndRecordingSurfaceWindowMovie); a
// surface operation that runs and fails (after its own message) is a failure
// of the call, so that a script stops instead of going on with a missing mesh.
//
// The rows of the other script methods are bound by their own groups, each
// registered from RegisterDocumentMembers: the GLM, design and slice-order
// rows with the GLM-kept properties (GlmDesignMembers.h), the preprocessing
// rows with FileNameOfPreprocessdFMR (PreprocessingMembers.h), and the layout,
// link, movie and plot rows (DocumentLayoutMembers.h). A row without a body
// answers "not available".

// Why a member of the surface window did not run: the document has none.
inline constexpr const char* kNoSurfaceWindowReason =
    "the document has no surface window; open it with SwitchToSurfaceModule first.";

// Binds the bodies above (called by RegisterScripting).
void RegisterDocumentMembers();
