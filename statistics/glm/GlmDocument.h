#pragma once
// The document's general linear model: the single-study fit into the GLM map
// stack, the maps made from it and its current contrast, the contrast file,
// the GLM colour file, saving the current 3D maps and the reset of the GLM.
// Routines that tests and scripts call with no window; each shows its own
// messages.

#include "document/GlmState.h"
#include "platform/Hook.h"

#include <string>

class CGyroluxDoc;

namespace gy {

// Fits the design in doc.m_GLMDesign to every voxel of the FMR project or
// the linked VTC, fills the GLM state and map stack, sets the display
// defaults and makes the map of the all-ones contrast. False after a message
// (the previous GLM kept), e.g. for fewer than two time points.
bool ComputeSingleStudyGLM(CGyroluxDoc& doc);

// The map of the current contrast and overlay options (nothing without a map
// stack; a component stack goes to g_hookComputeGLMContributionMaps). False
// after a message, the previous map kept.
bool ComputeGLMMaps(CGyroluxDoc& doc);

// The contribution maps of a component map stack (filled by the ICA overlay).
extern GyHook<void(CGyroluxDoc&)> g_hookComputeGLMContributionMaps;

// Empties the GLM state and the contrast table (releaseMaps: the stack too).
void ClearGLM(CGyroluxDoc& doc, bool releaseMaps);

// The contrast table to or from a .ctr file; false after a message (a read
// that fails leaves the table as it was).
bool WriteContrastFile(CGyroluxDoc& doc, const std::string& path);
bool ReadContrastFile(CGyroluxDoc& doc, const std::string& path);
// The same for a table of a GLM of n predictors that the document does not hold.
bool WriteContrastFile(const ContrastTable& table, const std::string& path);
bool ReadContrastFile(ContrastTable& table, int n, const std::string& path);

// Reads a GLM colour file (.col) over the VTC box; false after a message,
// the previous colour values kept. The prompt form asks for the file.
bool LoadGLMColorFile(CGyroluxDoc& doc, const std::string& path);
void LoadGLMColorFile(CGyroluxDoc& doc);

// Writes the document's current 3D maps as a .vmp file; false after a message.
bool SaveMapsAsVMP(CGyroluxDoc& doc, const std::string& path);

}  // namespace gy
