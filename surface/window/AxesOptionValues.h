#pragma once
// The "3D Axes Options" values (dialog 242) and the Talairach grid of the
// surface window: 33 thin tubes outlining the brain's box and its landmark
// planes, built from the document's eight Talairach landmarks. Qt-free.

#include "surface/window/SurfaceModel.h"

#include <string>
#include <vector>

struct AxesOptionsValues {
    bool showOpenGLAxes = false;  // 1068 "Show OpenGL axes" (the gizmo)
    bool showTalAxes = false;     // 1497 "Show TAL axes"
    bool showTalGrid = false;     // 1050 "Show TAL grid"
    int length = 0;               // 1999 "Length:"
    bool useDisplayLists = false; // 1093, hidden: carries the window's option unchanged

    static AxesOptionsValues From(const SurfaceModel& model);
    // "" when the length lies in 1 .. 1000, else the message.
    std::string ValidateLength() const;
    // 1 both axes, 2 the TAL axes alone, 3 the gizmo alone, 0 neither.
    int AxesMode() const;
    // The grid switch, the axes mode (also into ShowAxesAsDefault) and the
    // length clamped to 1 .. 1000. The grid itself is the caller's.
    void ApplyTo(SurfaceModel& model) const;
};

// The landmarks in the document's order.
enum TalairachLandmarkIndex : int { kLmAC = 0, kLmPC, kLmAP, kLmPP, kLmSP, kLmIP, kLmLP, kLmRP };

// "" when a grid can be built from the landmarks, else the message: the
// landmarks were never set, or two of them coincide.
std::string TalairachGridRefusal(const int landmarks[8][3], bool landmarksSet);
// The 33 grid lines of the landmarks (each coordinate 128 - value).
std::vector<GridLineRecord> BuildTalairachGridLines(const int landmarks[8][3]);
