/*
 * Converts between the surface model's axes settings and the dialog's switches, and builds the
 * Talairach grid as line records. From splits the single mode number into two switches and
 * AxesMode joins them again, so the two mappings must stay inverse. TalairachGridRefusal belongs
 * before BuildTalairachGridLines, which does not check its landmarks.
 */
#include "surface/window/AxesOptionValues.h"

#include "app/core/Settings.h"

#include <algorithm>

AxesOptionsValues AxesOptionsValues::From(const SurfaceModel& model)
{
    AxesOptionsValues v;
    // Mode 1 sets both switches, 2 this one alone and 3 the OpenGL one alone.
    v.showTalAxes = model.m_nAxesMode == 1 || model.m_nAxesMode == 2;
    v.showOpenGLAxes = model.m_nAxesMode == 1 || model.m_nAxesMode == 3;
    // The fraction is dropped: a length of 12.7 appears as 12 and is written back as 12.
    v.length = static_cast<int>(model.m_fAxesLength);
    v.showTalGrid = model.m_bShowTalairachGrid != 0;
    v.useDisplayLists = model.m_bUseDisplayLists != 0;
    return v;
}

std::string AxesOptionsValues::ValidateLength() const
{
    if (length < 1 || length > 1000)
        return "Please enter an axes length from 1 to 1000.";
    return {};
}

int AxesOptionsValues::AxesMode() const
{
    if (showTalAxes && showOpenGLAxes)
        return 1;
    if (showTalAxes)
        return 2;
    if (showOpenGLAxes)
        return 3;
    return 0;
}

void AxesOptionsValues::ApplyTo(SurfaceModel& model) const
{
    model.m_bShowTalairachGrid = showTalGrid ? 1 : 0;
    model.m_nAxesMode = AxesMode();
    g_nShowAxesAsDefault = model.m_nAxesMode;
    // The clamp holds even if the caller skipped ValidateLength: 0 becomes 1 and 5000 becomes
    // 1000. The display list option is not written back.
    model.m_fAxesLength = static_cast<float>(std::clamp(length, 1, 1000));
}

std::string TalairachGridRefusal(const int landmarks[8][3], bool landmarksSet)
{
    if (!landmarksSet)
        return "The Talairach landmarks are not set: please set them (or load a .tal file) before showing the TAL "
               "grid.";
    for (int a = 0; a < 8; ++a)
        for (int b = a + 1; b < 8; ++b)
            if (std::equal(landmarks[a], landmarks[a] + 3, landmarks[b]))
                return "Two Talairach landmarks lie at the same point: the TAL grid cannot be built.";
    return {};
}

namespace {

// One line of the grid between two points.
GridLineRecord AogLine(float x0, float x1, float y0, float y1, float z0, float z1)
{
    GridLineRecord r;
    r.visible = 1;
    r.animate = -1;
    r.nPoints = 2;
    r.X = {x0, x1};
    r.Y = {y0, y1};
    r.Z = {z0, z1};
    r.thickness = 0.4f;
    r.red = 200;
    r.green = 200;
    r.blue = 220;
    r.name = "XX";
    return r;
}

}  // namespace

std::vector<GridLineRecord> BuildTalairachGridLines(const int landmarks[8][3])
{
    // L.1, L.2, L.3 of landmark L as 128 - value.
    auto c = [landmarks](int l, int k) { return 128.0f - static_cast<float>(landmarks[l][k - 1]); };
    // The helper counts coordinates from 1, so k = 3 reads element 2; a stored 100 becomes 28 and
    // a stored 150 becomes -22.
    const float left = c(kLmLP, 3), right = c(kLmRP, 3), front = c(kLmAP, 3), middle = c(kLmAC, 3);
    const float yAP = c(kLmAP, 1), yPP = c(kLmPP, 1), yAC = c(kLmAC, 1), yPC = c(kLmPC, 1);
    const float top = c(kLmSP, 2), bottom = c(kLmIP, 2);
    std::vector<GridLineRecord> g;
    // The count is made up of 7 lines for the AC-PC level, 7 for each of the two outer levels and
    // 12 verticals: 7 + 14 + 12 = 33.
    g.reserve(kGridLines);
    // The AC-PC level: the midline, four left-right lines, two side lines.
    g.push_back(AogLine(front, middle, yAP, yPP, c(kLmAP, 2), c(kLmPP, 2)));
    // Each of these lines takes the height of its own landmark, so this level may be tilted, while
    // the two outer levels are flat.
    for (int l : {kLmAC, kLmPC, kLmAP, kLmPP})
        g.push_back(AogLine(left, right, c(l, 1), c(l, 1), c(l, 2), c(l, 2)));
    g.push_back(AogLine(left, left, yAP, yPP, c(kLmAP, 2), c(kLmPP, 2)));
    g.push_back(AogLine(right, right, yAP, yPP, c(kLmAP, 2), c(kLmPP, 2)));
    // The superior and the inferior level.
    for (float z : {top, bottom}) {
        g.push_back(AogLine(front, middle, yAP, yPP, z, z));
        for (float y : {yAC, yPC, yAP, yPP})
            g.push_back(AogLine(left, right, y, y, z, z));
        g.push_back(AogLine(left, left, yAP, yPP, z, z));
        g.push_back(AogLine(right, right, yAP, yPP, z, z));
    }
    // Twelve vertical lines: left, middle and right through AP, AC, PC, PP.
    for (float y : {yAP, yAC, yPC, yPP})
        for (float x : {left, middle, right})
            g.push_back(AogLine(x, x, y, y, top, bottom));
    return g;
}
