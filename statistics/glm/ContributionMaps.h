#pragma once
// The document's map of a component map stack (ICA results, or a GLM file of
// that kind): ComputeGLMMaps hands such stacks here through its hook.

class CGyroluxDoc;

namespace gy {

// Makes the map "<GLM>" of the current contrast from the document's
// component stack: a 3D map over the VTC box for a volume, the first 2D map
// of every slice for a functional project; raises the document's largest
// absolute component value in ICA mode and ends with ApplyMapThresholds.
// False after a message, the previous map and the stack kept.
bool ComputeGLMContributionMaps(CGyroluxDoc& doc);

}  // namespace gy
