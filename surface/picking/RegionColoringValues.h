#pragma once
// "Region Deletion and Coloring Options": the values of the region tools'
// dialog with the rules that tie them together. Qt-free.

#include <string>

class SurfaceModel;
struct BackgroundColors;

struct RegionColoringValues {
    bool deletionMode = true;        // "Deletion mode" (else "Coloring mode")
    bool showInDeletionMode = true;  // "Show deleted regions"
    bool showInColoringMode = false;
    bool showInStandardMode = false;
    bool fillThrough = true;         // "Fill through colors except region filling colors"
    bool useBackground = false;      // "Use bgnd color"
    int index = 1;                   // "Fill color index:" 1-10 (0 shown with the background colours)
    int table[10][6] = {};           // the dialog's patch colours, 0-255
    int meshColors[6] = {};          // the current mesh's Color1 and Color2 × 255 (shown, never stored)

    // The window's settings and colours (mesh colours from the current mesh).
    static RegionColoringValues FromModel(const SurfaceModel& model);
    // OK: the flags, the fill rule, the fill index and the patch colours.
    void ApplyTo(SurfaceModel& model) const;
    // The six values the edits show: the mesh colours with "Use bgnd color",
    // else the shown patch's.
    const int* Shown() const;
    // An edited value (0-255) into the shown patch's entry; ignored with
    // "Use bgnd color".
    void SetShownValue(int i, int value);
    // The index changed (clamped to 1-10).
    void SetIndex(int value);
    // A .bcl file read: its patch table and mesh colours shown.
    void TakeFile(const BackgroundColors& colors);
};
