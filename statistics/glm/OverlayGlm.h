#pragma once
// "Analysis > Overlay General Linear Model..." (32914): the overlay dialog
// over the document's GLM, then the map of the chosen contrast. The routine
// that takes the dialog's values runs without a window (tests, scripts).

#include "statistics/glm/OverlayGlmValues.h"

class CGyroluxDoc;

namespace gy {

// Whether the command is on: an FMR project or a volume.
bool CanOverlayGLM(const CGyroluxDoc& doc);

// The dialog's values from the document's overlay options.
OverlayGlmValues OverlayGlmValuesOfDocument(const CGyroluxDoc& doc);

// What OK does: the options into the document (negative betas also into the
// program-wide setting, the extreme-values threshold clamped to 0..1), the
// shown contrast made current, empty contrasts removed; with none left
// nothing more, with one conjunction off; then the map. False when no map
// was made.
bool ApplyOverlayGLM(CGyroluxDoc& doc, const OverlayGlmValues& values);

// The command: an ICA stack is dropped first; the dialog; on OK ApplyOverlayGLM.
void OnAnalysisOverlayGeneralLinearModel(CGyroluxDoc& doc);

}  // namespace gy
