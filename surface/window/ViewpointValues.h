#pragma once
// The rows, presets and edit rules of the Viewpoint Settings dialog (334):
// which window value each edit and slider shows, the six preset views, and
// how a typed text changes the window. Qt-free.

#include <string>

class SurfaceModel;

// One row of the dialog: its edit and slider, the slider's range and tick step.
struct ViewpointRow {
    int edit;
    int slider;
    int minimum;
    int maximum;
    int tickStep;
    const char* group;
    const char* label;
};
// Translation "x:", "y:", "z:", then rotation "x axis:", "y axis:", "z axis:".
inline constexpr int kViewpointRows = 6;
extern const ViewpointRow kViewpointRowTable[kViewpointRows];

// The value a row shows: -m_afTranslation[2], m_afTranslation[0],
// m_afTranslation[1], m_afRotation[2], m_afRotation[0], m_afRotation[1].
float ViewpointShownValue(const SurfaceModel& model, int row);
// Stores a shown value back into its window value.
void SetViewpointShownValue(SurfaceModel& model, int row, float shown);
// A slider's position of a value: value + 0.5, truncated toward zero.
int ViewpointSliderPosition(float value);
// The text of an edit ("%6.0f").
std::string ViewpointEditText(float value);

// What a text typed into a row's edit does: an empty text, a lone "-" or a
// text that is not one number ("abc", "2,5") changes nothing; a number equal
// to the shown value neither. True when the window value was changed.
bool ApplyViewpointEditText(SurfaceModel& model, int row, const std::string& text);

// The six preset views.
struct ViewpointPreset {
    int control;
    const char* label;
    const char* bitmap;
    float rotation0;
    float rotation1;
};
inline constexpr int kViewpointPresets = 6;
extern const ViewpointPreset kViewpointPresetTable[kViewpointPresets];
// The preset's rotation (its two angles and 0) and the translation (0, 0, -500).
void ApplyViewpointPreset(SurfaceModel& model, int preset);
