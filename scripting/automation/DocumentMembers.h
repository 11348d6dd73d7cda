#pragma once
// The bodies of the IDocument members: the properties with their put rules,
// Save, SaveAs and Close, the voxel and cursor members, and the script
// methods of the 2D view, the 3D volume tools and the surface window. Each
// method tests the document kind it works on and, where it needs one, the
// surface window, and returns without a message when they do not fit. A
// surface operation that runs and fails (after its own message) is a failure
// of the call, so that a script stops instead of going on with a missing mesh.
//
// The preprocessing rows and FileNameOfPreprocessdFMR are bound by
// RegisterPreprocessingMembers (PreprocessingMembers.h). The rows of the GLM,
// layout, design and file-removal methods, and the properties kept by the GLM
// definitions (TwoSetContributionMaps and the three multi-study settings),
// stay unbound here; they answer "not available" until their bodies exist.

// Binds the bodies above (called by RegisterScripting).
void RegisterDocumentMembers();
