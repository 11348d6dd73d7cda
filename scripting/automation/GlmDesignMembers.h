#pragma once
// The bodies of the IDocument members of the GLM, the stimulation protocol,
// the single-study design matrix, the multi-study definition and the slice
// order, and of the properties kept by the GLM definitions
// (TwoSetContributionMaps and the three multi-study settings).
//
// A method whose document kind does not fit returns without a message. A
// refusal or a failure (after its message box) fails the call with the
// message, so that a script stops instead of going on with a design or a
// GLM it does not have; a condition name that the protocol does not hold is
// such a failure too.

// Binds the bodies above (called by RegisterDocumentMembers).
void RegisterGlmDesignMembers();
