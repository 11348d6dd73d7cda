#include "volume/tools/VolumeToolsValues.h"

#include "platform/FormatText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace gy {

// ---- "3D Coords" ----------------------------------------------------------------------

float ClampCursorCoordinate(float value, int dim)
{
    if (dim < 1 || value < 0.0f)
        return 0.0f;
    const float last = static_cast<float>(dim - 1);
    if (value >= last)
        return last;
    return value;
}

void ClampCursorFields(CoordsPageValues& page, int dimX, int dimY, int dimZ)
{
    page.fCursor[0] = ClampCursorCoordinate(page.fCursor[0], dimX);
    page.fCursor[1] = ClampCursorCoordinate(page.fCursor[1], dimY);
    page.fCursor[2] = ClampCursorCoordinate(page.fCursor[2], dimZ);
}

void TalairachFromCursor(const int ac[3], const float cursor[3], float* talX, float* talY, float* talZ)
{
    *talX = TalairachOfAxis(2, ac, cursor[2]);
    *talY = TalairachOfAxis(0, ac, cursor[0]);
    *talZ = TalairachOfAxis(1, ac, cursor[1]);
}

float TalairachOfAxis(int axis, const int ac[3], float cursorValue)
{
    return static_cast<float>(ac[std::clamp(axis, 0, 2)]) - cursorValue;
}

float CursorOfAxis(int axis, const int ac[3], float talairachValue)
{
    return static_cast<float>(ac[std::clamp(axis, 0, 2)]) - talairachValue;
}

float ParseFloatText(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(v) || std::fabs(v) > 3.0e38)
        return 0.0f;
    return static_cast<float>(v);
}

int ParseIntText(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(begin, &end, 10);
    if (end == begin)
        return 0;
    if (errno == ERANGE || v > 2147483647L || v < -2147483647L - 1)
        return v < 0 ? -2147483647 - 1 : 2147483647;
    return static_cast<int>(v);
}

std::string TruncatedText(float value)
{
    const double t = std::trunc(static_cast<double>(value));
    if (!std::isfinite(t))
        return "0";
    const double limited = std::clamp(t, -2147483648.0, 2147483647.0);
    return std::to_string(static_cast<long long>(limited));
}

int RoundHalfUp(float value)
{
    const double r = std::floor(static_cast<double>(value) + 0.5);
    if (!std::isfinite(r))
        return 0;
    return static_cast<int>(std::clamp(r, -2147483648.0, 2147483647.0));
}

std::string FloatText(float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // A value of -0 (an angle turned back to zero) shows as 0.
    return WithoutNegativeZero(std::string(buffer, result.ptr));
}

int CrossLengthFromText(const std::string& text)
{
    const int v = ParseIntText(text);
    return v == 0 ? 1 : v;
}

BitmapBand ArrangementBand(int zoom, int dimX, int dimY)
{
    BitmapBand band;
    zoom = std::max(1, zoom);
    const int m = std::max(dimX, dimY);
    band.x = 0;
    band.width = std::max(0, 2 * zoom * dimX);
    band.y = zoom * m;
    band.height = std::max(0, zoom * dimY);
    return band;
}

// ---- "Reslicing" ----------------------------------------------------------------------

void ReslicingPageValues::SetTrilinear(bool on)
{
    bTrilinear = on ? 1 : 0;
    if (on)
        bSinc = 0;
}

void ReslicingPageValues::SetSinc(bool on)
{
    bSinc = on ? 1 : 0;
    if (on)
        bTrilinear = 0;
}

int SlabSlicesFromText(const std::string& text)
{
    const int v = ParseIntText(text);
    return v <= 0 ? 1 : v;
}

float SlabThicknessFromText(const std::string& text)
{
    const float v = ParseFloatText(text);
    return v < 0.05f ? 0.05f : v;
}

float SlabGapFromText(const std::string& text)
{
    const float v = ParseFloatText(text);
    return v < 0.0f ? 0.0f : v;
}

bool ShownSliceFromText(const std::string& text, int slabSlices, int* shownSlice, bool* showInEdit)
{
    *showInEdit = false;
    if (text.empty())
        return false;
    int v = ParseIntText(text);
    if (v > slabSlices) {
        v = slabSlices;
        *showInEdit = true;
    }
    if (v <= 0) {
        v = 1;
        *showInEdit = false;
    }
    *shownSlice = v;
    return true;
}

bool SincRadiusFromText(const std::string& text, bool sincOn, int* radius, bool* showOne)
{
    *showOne = false;
    if (text.empty() || !sincOn)
        return false;
    int v = ParseIntText(text);
    if (v < 1) {
        v = 1;
        *showOne = true;
    }
    *radius = v;
    return true;
}

const char* const kReslicingRangeMessage = "Please enter an integer between 1 and 300.";

std::string ReslicingExchangeError(int slabSlices, int shownSlice)
{
    if (slabSlices < 1 || slabSlices > 300 || shownSlice < 1 || shownSlice > 300)
        return kReslicingRangeMessage;
    return {};
}

// ---- "Spatial Transf" ------------------------------------------------------------------

void OnShow3DMapBox(SpatialTransfPageValues& page, bool haveMap)
{
    if (!haveMap) {
        page.bShow3DMap = 0;
        return;
    }
    if (page.bShow3DMap) {
        page.bOverlay3DMap = 0;
        page.bShow3DRef = 0;
    }
}

void OnOverlay3DMapBox(SpatialTransfPageValues& page, bool haveMap)
{
    if (!haveMap) {
        page.bOverlay3DMap = 0;
        return;
    }
    if (page.bOverlay3DMap)
        page.bShow3DMap = 0;
}

bool OnMapIntersectionBox(SpatialTransfPageValues& page, bool bothByteMapsShown, bool shiftHeld,
                          int* documentIntersection)
{
    if (!bothByteMapsShown) {
        page.bMapIntersection = 0;
        return false;
    }
    if (shiftHeld) {
        if (page.bMapIntersection)
            *documentIntersection = 1;
    } else {
        *documentIntersection = 0;
    }
    // The box shows the mode, so that applying the sheet keeps it.
    page.bMapIntersection = *documentIntersection ? 1 : 0;
    page.bOverlay3DMap = 1;
    page.bShow3DMap = 0;
    return true;
}

void OnShow3DRefBox(SpatialTransfPageValues& page, bool haveSecondary)
{
    if (!haveSecondary) {
        page.bShow3DRef = 0;
        return;
    }
    if (page.bShow3DRef) {
        page.bOverlay3DMap = 0;
        page.bShow3DMap = 0;
    }
}

void ChooseSliceOrientation(SpatialTransfPageValues& page, int which)
{
    page.bSag = which == 0 ? 1 : 0;
    page.bTra = which == 1 ? 1 : 0;
    page.bCor = which == 2 ? 1 : 0;
}

// ---- the sheet --------------------------------------------------------------------------

const char* VolumeToolsTabTitle(int tab)
{
    switch (tab) {
    case kTabCoords: return "3D Coords";
    case kTabReslicing: return "Reslicing";
    case kTabSpatialTransf: return "Spatial Transf";
    case kTabVolRend: return "Vol Rend";
    case kTabTalairach: return "Talairach";
    case kTabSegmentation: return "Segmentation";
    default: return "";
    }
}

int NextF2Tab(int tab)
{
    if (tab < 1 || tab >= 6)
        return 1;
    return tab + 1;
}

const unsigned kKeysForwardedToView[23] = {16, 17, 33, 34, 37, 38, 39, 40, 65, 79, 82, 83,
                                           97, 107, 109, 111, 114, 115, 118, 119, 120, 122, 123};

bool IsKeyForwardedToView(unsigned virtualKey)
{
    return std::find(std::begin(kKeysForwardedToView), std::end(kKeysForwardedToView), virtualKey) !=
           std::end(kKeysForwardedToView);
}

}  // namespace gy
