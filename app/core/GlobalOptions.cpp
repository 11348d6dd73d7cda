/*
 * Moves the settings behind an options dialog between the global variables, the main frame's
 * members and one plain record, and brings odd stored values into a form the dialog can show.
 * Reading turns integer flags into bools and widens the integer thresholds to float; applying does
 * the reverse and narrows the thresholds again. The two directions must stay in step: a field
 * added to one needs its counterpart in the other, or an edit is lost on OK. Clearing the
 * remembered window rectangles stands apart and touches no record.
 */
#include "app/core/GlobalOptions.h"

#include <cmath>

namespace {

// Drops the space character alone; tabs and other whitespace stay, so a text holding them matches
// no item.
std::string WithoutBlanks(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

} // namespace

std::string PartialDrawingShownText(const std::string& stored)
{
    if (stored == "10" || stored == "5" || stored == "1")
        return stored + " ";
    // Any form of an item's number shows as it is stored (OK stores the text
    // unchanged); a value of no item shows the default.
    const std::string bare = WithoutBlanks(stored);
    // Both sides are compared without blanks because some items carry a trailing one: " 50"
    // matches "50 " and comes back as " 50", while "30" matches nothing and falls through to
    // "100".
    for (const char* item : kPartialDrawingItems)
        if (bare == WithoutBlanks(item))
            return stored;
    return kPartialDrawingItems[0];
}

int PartialDrawingItemIndex(const std::string& stored)
{
    // Uses the same blank-free comparison as PartialDrawingShownText, so the two agree: "30" shows
    // "100" there and gives index 0 here.
    const std::string bare = WithoutBlanks(stored);
    for (int i = 0; i < 6; ++i)
        if (bare == WithoutBlanks(kPartialDrawingItems[i]))
            return i;
    return 0;
}

// The negated test also catches a NaN, for which each comparison is false. The range checks come
// before the cast, so 99.9 gives 99, -3 gives 0 and 70000 gives 65535.
int IntensityThresholdFromFloat(float value)
{
    // Converting a float outside the range of int is undefined; the settings
    // keep the threshold as an unsigned 16-bit value anyway.
    if (!(value > 0.0f))
        return 0;
    if (value >= 65535.0f)
        return 65535;
    return static_cast<int>(std::trunc(value));
}

CGlobalOptions ReadGlobalOptions(const CFrameSettingMembers& frame)
{
    CGlobalOptions o;
    o.m_strWorkingDirectory = frame.m_strWorkingDirectory;
    o.m_bSaveExitDirectory = frame.m_bSaveExitDirectory != 0;
    o.m_bBackgroundImage = g_bShowBackgroundBmp != 0;
    o.m_strStartUpScript = g_strStartUpScript;
    o.m_bAutoThreshold = g_bAutoThresholding != 0;
    o.m_bSetHighBitToZero = g_bSetHighBitToZero != 0;
    o.m_fFuncDevScale = g_fFuncDevScale;
    o.m_fFuncBrightnessScale = g_fFuncBrightnessScale;
    o.m_fFuncIntensityThreshold = static_cast<float>(g_nFuncIntensityThreshold);
    o.m_fAnatDevScale = g_fAnatDevScale;
    o.m_fAnatBrightnessScale = g_fAnatBrightnessScale;
    o.m_fAnatIntensityThreshold = static_cast<float>(g_nAnatIntensityThreshold);
    o.m_bDoubleBuffering = g_bOpenGLDoubleBuffering != 0;
    o.m_strPartialDrawing = PartialDrawingShownText(g_strOpenGLPartialDrawing);
    o.m_bColorTracking = g_bSurfModuleColorTracking != 0;
    o.m_bFlipMeshLeftRight = g_nMeshMirrorPolicy == 1;
    o.m_bFlipMeshByDocument = g_nMeshMirrorPolicy == 2;
    o.m_bPerspectiveViewing = g_bPerspectiveViewingAsDefault != 0;
    o.m_bSaveROITCWindows = g_bSaveTimeCourseWindowPositions != 0;
    o.m_bSaveErAVGWindows = g_bSaveErAVGWindowPositions != 0;
    // A count such as 8 leaves the three boxes clear, and ApplyGlobalOptions then leaves the 8 as
    // it was.
    o.m_b1Thread = g_nWorkerThreads == 1;
    o.m_b2Threads = g_nWorkerThreads == 2;
    o.m_b4Threads = g_nWorkerThreads == 4;
    return o;
}

void ApplyGlobalOptions(const CGlobalOptions& o, CFrameSettingMembers& frame)
{
    g_bSaveTimeCourseWindowPositions = o.m_bSaveROITCWindows ? 1 : 0;
    g_bSaveErAVGWindowPositions = o.m_bSaveErAVGWindows ? 1 : 0;
    g_strStartUpScript = o.m_strStartUpScript;
    g_bSurfModuleColorTracking = o.m_bColorTracking ? 1 : 0;
    // The first flip box wins when both are set, so the policy stays one of 0, 1 and 2.
    g_nMeshMirrorPolicy = o.m_bFlipMeshLeftRight ? 1 : (o.m_bFlipMeshByDocument ? 2 : 0);
    // Separate tests rather than an else chain: with several boxes set, the largest count is
    // written last and stays.
    if (o.m_b1Thread)
        g_nWorkerThreads = 1;
    if (o.m_b2Threads)
        g_nWorkerThreads = 2;
    if (o.m_b4Threads)
        g_nWorkerThreads = 4;
    frame.m_strWorkingDirectory = o.m_strWorkingDirectory;
    frame.m_bSaveExitDirectory = o.m_bSaveExitDirectory ? 1 : 0;
    g_fFuncDevScale = o.m_fFuncDevScale;
    g_fFuncBrightnessScale = o.m_fFuncBrightnessScale;
    g_fAnatDevScale = o.m_fAnatDevScale;
    g_fAnatBrightnessScale = o.m_fAnatBrightnessScale;
    g_nFuncIntensityThreshold = IntensityThresholdFromFloat(o.m_fFuncIntensityThreshold);
    g_nAnatIntensityThreshold = IntensityThresholdFromFloat(o.m_fAnatIntensityThreshold);
    g_bAutoThresholding = o.m_bAutoThreshold ? 1 : 0;
    g_bOpenGLDoubleBuffering = o.m_bDoubleBuffering ? 1 : 0;
    g_strOpenGLPartialDrawing = o.m_strPartialDrawing;
    g_bSetHighBitToZero = o.m_bSetHighBitToZero ? 1 : 0;
    g_bShowBackgroundBmp = o.m_bBackgroundImage ? 1 : 0;
    // The frame keeps its own background mode beside the global flag, so both are set from the
    // same box here.
    frame.m_nBackgroundMode = o.m_bBackgroundImage ? 2 : 0;
    g_bPerspectiveViewingAsDefault = o.m_bPerspectiveViewing ? 1 : 0;
}

void ResetWindowPositions()
{
    for (GyWindowRect& r : g_TimeCourseWindowRect)
        r = GyWindowRect{};
    g_PlotWindowRect = GyWindowRect{};
}
