#pragma once
// The values of the "Global options" dialog (dialog 196): most of the
// program-wide settings (app/core/Settings.h) and the worker-thread count, as
// the dialog shows and edits them. The main frame's command "&Global Options..."
// fills the record from the settings (ReadGlobalOptions), lets the dialog edit
// it and, on OK, writes it back (ApplyGlobalOptions). Tests and scripts use the
// two routines without a window.

#include "app/core/Settings.h"

#include <string>

struct CGlobalOptions {
    // General
    std::string m_strWorkingDirectory;  // edit 1567 "Working directory:" (the frame's member)
    bool m_bSaveExitDirectory = true;   // check 1085 "Save exit directory"
    bool m_bBackgroundImage = true;     // check 2266 "Background image"
    std::string m_strStartUpScript;     // edit 2382 "Start-up script:"
    // Create project / load images
    bool m_bAutoThreshold = true;       // check 1110 "Auto threshold"
    bool m_bSetHighBitToZero = true;    // check 2020 "Set high bit to 0"
    float m_fFuncDevScale = 2.0f;       // edit 1592 functional "Standard dev scale:"
    float m_fFuncBrightnessScale = 1.3f;  // edit 1601 functional "Brightness scale:"
    float m_fFuncIntensityThreshold = 100.0f;  // edit 1600 functional "Intensity threshold:"
    float m_fAnatDevScale = 2.5f;       // edit 1932 anatomical "Standard dev scale:"
    float m_fAnatBrightnessScale = 1.3f;  // edit 1931 anatomical "Brightness scale:"
    float m_fAnatIntensityThreshold = 10.0f;   // edit 1591 anatomical "Intensity threshold:"
    // OpenGL / surface module
    bool m_bDoubleBuffering = true;     // check 1982 "Double buffering"
    std::string m_strPartialDrawing = "100";  // combo 1983 "Partial drawing:" (its text)
    bool m_bColorTracking = false;      // check 2285 "Color tracking"
    bool m_bFlipMeshLeftRight = false;  // check 2024 "Flip mesh left / right"
    bool m_bFlipMeshByDocument = true;  // check 2272 "Flip L / R based on Doc setting"
    bool m_bPerspectiveViewing = true;  // check 1054 "Perspective viewing as default"
    // Save position of time course windows
    bool m_bSaveROITCWindows = true;    // check 1050 "ROI TC windows"
    bool m_bSaveErAVGWindows = true;    // check 2000 "Event-related AVG windows"
    // Multi-threading options (one choice; none checked for any other count)
    bool m_b1Thread = true;             // check 2108 "1 thread"
    bool m_b2Threads = false;           // check 2109 "2 threads"
    bool m_b4Threads = false;           // check 2110 "4 threads"

    bool operator==(const CGlobalOptions&) const = default;
};

// The items of the partial-drawing combo, with their blanks.
inline constexpr const char* kPartialDrawingItems[6] = {"100", "50 ", "25", "10", "5 ", "1 "};

// The record as the dialog opens: every field from its setting, the
// working directory from the frame; the mesh-flip boxes from
// MeshMirrorPolicy (1 the first, 2 the second, else neither); the thread box
// that equals g_nWorkerThreads (none for another count); the partial-drawing
// text as PartialDrawingShownText gives it.
CGlobalOptions ReadGlobalOptions(const CFrameSettingMembers& frame);

// Writes the record back on OK, in the dialog's order: window-position flags,
// StartUpScript, SurfModuleColorTracking, MeshMirrorPolicy (1 when the first
// flip box is checked, else 2 when the second, else 0), g_nWorkerThreads (the
// checked boxes 1, 2, 4 applied in that order; unchanged when none is checked),
// the frame's working directory (the process's current directory stays),
// SaveExitDirectory, the four scales, the two intensity thresholds (truncated
// to integers within 0..65535), AutoThresholding, OpenGLDoubleBuffering,
// OpenGLPartialDrawing (the text unchanged), SetHighBitToZero,
// ShowGYBackgroundBmp with the frame's background mode (2 or 0) and
// PerspectiveViewingAsDefault.
void ApplyGlobalOptions(const CGlobalOptions& options, CFrameSettingMembers& frame);

// The text the partial-drawing combo shows for a stored setting: "10", "5" and
// "1" become "10 ", "5 " and "1 "; other forms of an item's number show as
// stored; a value of no item (which the surface window would not understand)
// shows as "100", the default.
std::string PartialDrawingShownText(const std::string& stored);

// The combo item of a stored setting ("100" 0, "50" 1, "25" 2, "10" 3, "5" 4,
// "1" 5; blanks do not count); 0 for any other value. Typing in the combo's
// edit field puts this item back, so only list choices take effect.
int PartialDrawingItemIndex(const std::string& stored);

// An intensity threshold as the settings keep it: the float truncated toward
// zero, within 0..65535 (0 for a value that is not a number).
int IntensityThresholdFromFloat(float value);

// "Reset positions": forgets the five ROI time-course window rectangles and
// the plot window rectangle (every coordinate -1). Acts at once, whether the
// dialog then ends with OK or Cancel.
void ResetWindowPositions();
