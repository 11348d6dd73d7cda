#pragma once
// The bodies of the IDocument members: the properties with their put rules,
// Save, SaveAs and Close, the voxel and cursor members, and the script
// methods of the 2D view, the 3D volume tools and the surface window. Each
// method tests the document kind it works on and, where it needs one, the
// surface window, and returns without a message when they do not fit. A
// surface operation that runs and fails (after its own message) is a failure
// of the call, so that a script stops instead of going on with a missing mesh.
//
// The rows of the other script methods are bound by their own groups, each
// registered from RegisterDocumentMembers: the GLM, design and slice-order
// rows with the GLM-kept properties (GlmDesignMembers.h), the preprocessing
// rows with FileNameOfPreprocessdFMR (PreprocessingMembers.h), and the layout,
// link, movie and plot rows (DocumentLayoutMembers.h). A row without a body
// answers "not available".

// Binds the bodies above (called by RegisterScripting).
void RegisterDocumentMembers();
