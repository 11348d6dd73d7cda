#include "surface/window/ViewpointValues.h"

#include "surface/window/SurfaceModel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

const ViewpointRow kViewpointRowTable[kViewpointRows] = {
    {2332, 2326, 0, 1300, 100, "Translation", "x:"},   {1005, 2330, -300, 300, 100, "Translation", "y:"},
    {1007, 2331, -300, 300, 100, "Translation", "z:"}, {2336, 2333, -360, 360, 30, "Rotation", "x axis:"},
    {2337, 2334, -360, 360, 30, "Rotation", "y axis:"}, {2338, 2335, -360, 360, 30, "Rotation", "z axis:"},
};

const ViewpointPreset kViewpointPresetTable[kViewpointPresets] = {
    {2322, "Left", "LEFTVIEWPU", 180.0f, 0.0f},     {2323, "Right", "RIGHTVIEWPU", 180.0f, 180.0f},
    {2324, "Top", "TOPVIEWPU", -90.0f, 90.0f},      {2327, "Bottom", "BOTTOMVIEWPU", 90.0f, -90.0f},
    {2328, "Front", "FRONTVIEWPU", -180.0f, -90.0f}, {2329, "Back", "BACKVIEWPU", -180.0f, 90.0f},
};

namespace {

// The window value behind a row (the first row shows it negated).
template <class Model>
auto& VpvValue(Model& model, int row)
{
    switch (row) {
    case 0:
        return model.m_afTranslation[2];
    case 1:
        return model.m_afTranslation[0];
    case 2:
        return model.m_afTranslation[1];
    case 3:
        return model.m_afRotation[2];
    case 4:
        return model.m_afRotation[0];
    default:
        return model.m_afRotation[1];
    }
}

}  // namespace

float ViewpointShownValue(const SurfaceModel& model, int row)
{
    const float v = VpvValue(model, row);
    return row == 0 ? -v : v;
}

void SetViewpointShownValue(SurfaceModel& model, int row, float shown)
{
    VpvValue(model, row) = row == 0 ? -shown : shown;
}

int ViewpointSliderPosition(float value)
{
    const double p = static_cast<double>(value) + 0.5;
    if (!(std::fabs(p) < 2.0e9))
        return p > 0 ? 2000000000 : -2000000000;
    return static_cast<int>(p);
}

std::string ViewpointEditText(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%6.0f", static_cast<double>(value));
    return text;
}

bool ApplyViewpointEditText(SurfaceModel& model, int row, const std::string& text)
{
    if (text.empty() || text == "-")
        return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    const double number = std::strtod(begin, &end);
    while (*end == ' ' || *end == '\t')
        ++end;
    // The whole text is the number: "2,5" is none (neither 2 nor 2.5).
    if (end == begin || *end != '\0' || !std::isfinite(number))
        return false;
    const float value = static_cast<float>(number);
    if (value == ViewpointShownValue(model, row))
        return false;
    SetViewpointShownValue(model, row, value);
    return true;
}

void ApplyViewpointPreset(SurfaceModel& model, int preset)
{
    if (preset < 0 || preset >= kViewpointPresets)
        return;
    model.m_afRotation[0] = kViewpointPresetTable[preset].rotation0;
    model.m_afRotation[1] = kViewpointPresetTable[preset].rotation1;
    model.m_afRotation[2] = 0.0f;
    model.m_afTranslation[0] = 0.0f;
    model.m_afTranslation[1] = 0.0f;
    model.m_afTranslation[2] = -500.0f;
}
