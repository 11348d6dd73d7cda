#pragma once
// The edits of the "Fibers table" dialog on the surface window's fibre
// store, Qt-free: showing, hiding, colouring, thickening and animating single
// fibres. Every edit changes the store at once (the dialog has no Cancel).
// `selected` holds indices into the store; indices outside it are passed over.

#include "surface/window/SurfaceModel.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gy {

inline constexpr float kMinFiberThickness = 0.001f;
inline constexpr float kMaxFiberThickness = 100.0f;

// "Visible": each selected fibre's visible flag = the box; its animation stops.
void SetFibersVisible(std::vector<FiberRecord>& fibers, std::span<const int> selected, bool visible);
// "Animate": ticked, each selected fibre is shown and animated from its first
// point (animate 0); cleared, its animation stops (animate -1).
void SetFibersAnimated(std::vector<FiberRecord>& fibers, std::span<const int> selected, bool animate);
// "Set all visible" / "Set all unvisible" (the latter also stops every animation).
void SetAllFibersVisible(std::vector<FiberRecord>& fibers);
void SetAllFibersUnvisible(std::vector<FiberRecord>& fibers);
// "Set color of visibles": every fibre shown takes the colour.
void ColorVisibleFibers(std::vector<FiberRecord>& fibers, int red, int green, int blue);

// The colour component of an "R:", "G:" or "B:" text, clamped to 0..255;
// none when the text is no whole number (an empty field while typing).
std::optional<int> FiberColorOfText(const std::string& text);
// The thickness of a "Thick.:" text, clamped to 0.001..100; none when the
// text is no number.
std::optional<float> FiberThicknessOfText(const std::string& text);

enum class FiberColorComponent { Red, Green, Blue };
void SetFibersColorComponent(std::vector<FiberRecord>& fibers, std::span<const int> selected,
                             FiberColorComponent component, int value);
void SetFibersThickness(std::vector<FiberRecord>& fibers, std::span<const int> selected, float thickness);

}  // namespace gy
