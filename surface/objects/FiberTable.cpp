/*
 * Changes fibre records in place and turns the text of edit fields into values fit for them. Edits
 * of a selection hand a small lambda to one helper, which applies it to each valid index, while
 * edits of the whole store loop over it directly. Numbers are clamped when parsed and again when
 * stored, so a caller may also pass raw ones.
 */
#include "surface/objects/FiberTable.h"

#include "platform/TextTokens.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace gy {

namespace {

// An index given twice just runs the edit again, which is harmless because the edits here assign
// fixed values.
template <class Edit>
void FtbForSelected(std::vector<FiberRecord>& fibers, std::span<const int> selected, Edit edit)
{
    for (int i : selected)
        if (i >= 0 && static_cast<std::size_t>(i) < fibers.size())
            edit(fibers[static_cast<std::size_t>(i)]);
}

}  // namespace

void SetFibersVisible(std::vector<FiberRecord>& fibers, std::span<const int> selected, bool visible)
{
    FtbForSelected(fibers, selected, [visible](FiberRecord& f) {
        f.visible = visible ? 1 : 0;
        f.animate = -1;
    });
}

void SetFibersAnimated(std::vector<FiberRecord>& fibers, std::span<const int> selected, bool animate)
{
    FtbForSelected(fibers, selected, [animate](FiberRecord& f) {
        if (animate) {
            f.animate = 0;
            f.visible = 1;
        } else {
            f.animate = -1;
        }
    });
}

void SetAllFibersVisible(std::vector<FiberRecord>& fibers)
{
    // animate is left alone, so a fibre keeps its animation state.
    for (FiberRecord& f : fibers)
        f.visible = 1;
}

void SetAllFibersUnvisible(std::vector<FiberRecord>& fibers)
{
    for (FiberRecord& f : fibers) {
        f.visible = 0;
        f.animate = -1;
    }
}

void ColorVisibleFibers(std::vector<FiberRecord>& fibers, int red, int green, int blue)
{
    for (FiberRecord& f : fibers)
        if (f.visible > 0) {
            f.red = std::clamp(red, 0, 255);
            f.green = std::clamp(green, 0, 255);
            f.blue = std::clamp(blue, 0, 255);
        }
}

std::optional<int> FiberColorOfText(const std::string& text)
{
    const std::string t = TrimmedText(text);
    if (t.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    // Text without digits or with anything after the number gives none, as "12a" does; "300" gives
    // 255 and "-5" gives 0.
    if (end == t.c_str() || *end != '\0')
        return std::nullopt;
    // Out of range of long long: strtoll gives its limit, which clamps the same way.
    return static_cast<int>(std::clamp<long long>(v, 0, 255));
}

std::optional<float> FiberThicknessOfText(const std::string& text)
{
    const std::string t = TrimmedText(text);
    if (t.empty())
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // strtod also reads "nan", which std::clamp would pass through unchanged, so it is refused
    // here; "inf" becomes 100.
    if (end == t.c_str() || *end != '\0' || std::isnan(v))
        return std::nullopt;
    // Clamped while still a double, so that 1e300 is 100 before it is narrowed to float.
    return static_cast<float>(std::clamp(v, static_cast<double>(kMinFiberThickness),
                                         static_cast<double>(kMaxFiberThickness)));
}

void SetFibersColorComponent(std::vector<FiberRecord>& fibers, std::span<const int> selected,
                             FiberColorComponent component, int value)
{
    const int v = std::clamp(value, 0, 255);
    // The conditional yields the member itself, so one assignment serves all three components.
    FtbForSelected(fibers, selected, [component, v](FiberRecord& f) {
        (component == FiberColorComponent::Red ? f.red : component == FiberColorComponent::Green ? f.green : f.blue) = v;
    });
}

void SetFibersThickness(std::vector<FiberRecord>& fibers, std::span<const int> selected, float thickness)
{
    const float t = std::clamp(thickness, kMinFiberThickness, kMaxFiberThickness);
    FtbForSelected(fibers, selected, [t](FiberRecord& f) { f.thickness = t; });
}

}  // namespace gy
