#include "view2d/render/TalairachGrid.h"

#include <algorithm>
#include <cmath>

namespace gy {

namespace {

// A float position as a pixel: truncated toward zero, kept within int range.
int Pixel(double v)
{
    if (!std::isfinite(v))
        return 0;
    const double limit = 1e9;
    return static_cast<int>(std::clamp(v, -limit, limit));
}

class GridBuilder {
public:
    GridBuilder(const TalairachGridInput& in, std::vector<GridStroke>& out) : m_in(in), m_out(out)
    {
        m_o = TalairachGridZoom(in.layoutZoom, in.enlargedQuadrant);
        const int w = std::max(in.dimX, in.dimY);
        m_q = static_cast<double>(m_o) * w;
        m_pad = in.dimZ < w ? (w - in.dimZ) / 2 : 0;
        m_h = in.textHeight;
        m_w = in.smallAWidth;
    }

    // Scaled coordinates of landmark l along the first, second and third index.
    double F(int l) const { return static_cast<double>(m_o) * m_in.landmarks[l][0]; }
    double S(int l) const { return static_cast<double>(m_o) * m_in.landmarks[l][1]; }
    double T(int l) const { return static_cast<double>(m_o) * (m_in.landmarks[l][2] + m_pad); }

    void Sagittal()
    {
        m_x0 = m_y0 = 0;
        // Frame.
        Line(F(GridAP), S(GridAC), F(GridPP), S(GridAC), 2);
        Rect(F(GridAP), S(GridSP), F(GridPP), S(GridIP), 2);
        Line(F(GridAC), S(GridIP), F(GridAC), S(GridSP), 2);
        Line(F(GridPC), S(GridIP), F(GridPC), S(GridSP), 2);
        if (!m_in.full)
            return;
        const double sp = S(GridSP), ac2 = S(GridAC), ip = S(GridIP), pc2 = S(GridPC);
        const double ap = F(GridAP), ac1 = F(GridAC), pc1 = F(GridPC), pp = F(GridPP);
        for (int i = 1; i <= 7; ++i)
            Line(ap, sp + i * (ac2 - sp) / 8, pp, sp + i * (ac2 - sp) / 8, 1);
        for (int i = 1; i <= 3; ++i)
            Line(ap, ac2 + i * (ip - ac2) / 4, pp, ac2 + i * (ip - ac2) / 4, 1);
        for (int i = 1; i <= 3; ++i)
            Line(ap + i * (ac1 - ap) / 4, sp, ap + i * (ac1 - ap) / 4, ip, 1);
        for (int i = 1; i <= 3; ++i)
            Line(pc1 + i * (pp - pc1) / 4, sp, pc1 + i * (pp - pc1) / 4, ip, 1);
        // Row labels right of the grid, column labels above it.
        for (int k = 0; k < 8; ++k)
            Text(std::to_string(k + 1), pp + 5, sp + (k + 0.5) * (ac2 - sp) / 8 - m_h / 2.0);
        for (int k = 0; k < 4; ++k)
            Text(std::to_string(k + 9), pp + 5, pc2 + (k + 0.5) * (ip - ac2) / 4 - m_h / 2.0);
        const double top = sp - m_h - m_o;
        for (int k = 0; k < 4; ++k)
            Text(std::string(1, static_cast<char>('A' + k)), ap + (k + 0.5) * (ac1 - ap) / 4, top);
        Text("E", ac1 + (pc1 - ac1) / 2, top);
        for (int k = 0; k < 4; ++k)
            Text(std::string(1, static_cast<char>('F' + k)), pc1 + (k + 0.5) * (pp - pc1) / 4, top);
    }

    void Transversal(bool enlarged)
    {
        m_x0 = m_y0 = enlarged ? 0.0 : m_q;
        const double ap = F(GridAP), ac1 = F(GridAC), pc1 = F(GridPC), pp = F(GridPP);
        const double lp = T(GridLP), rp = T(GridRP), ac3 = T(GridAC);
        Line(lp, ap, rp, ap, 2);
        Line(lp, pp, rp, pp, 2);
        Line(lp, ap, lp, pp, 2);
        Line(rp, ap, rp, pp, 2);
        Line(lp, ac1, rp, ac1, 2);
        Line(lp, pc1, rp, pc1, 2);
        Line(ac3, ap, ac3, pp, 2);
        if (!m_in.full)
            return;
        for (int i = 1; i <= 7; ++i)
            Line(rp + i * (lp - rp) / 8, ap, rp + i * (lp - rp) / 8, pp, 1);
        for (int i = 1; i <= 3; ++i)
            Line(lp, ap + i * (ac1 - ap) / 4, rp, ap + i * (ac1 - ap) / 4, 1);
        for (int i = 1; i <= 3; ++i)
            Line(lp, pc1 + i * (pp - pc1) / 4, rp, pc1 + i * (pp - pc1) / 4, 1);
        SideLetters(rp, lp, ap - m_h - m_o);
        for (int k = 0; k < 4; ++k)
            Text(std::string(1, static_cast<char>('A' + k)), lp + 5, ap + (k + 0.5) * (ac1 - ap) / 4 - m_h / 2.0);
        Text("E", lp + 5, ac1 + (pc1 - ac1) / 2 - m_h / 2.0);
        for (int k = 0; k < 4; ++k)
            Text(std::string(1, static_cast<char>('F' + k)), lp + 5, pc1 + (k + 0.5) * (pp - pc1) / 4 - m_h / 2.0);
    }

    void Coronal(bool enlarged)
    {
        m_x0 = enlarged ? 0.0 : m_q;
        m_y0 = 0;
        const double sp = S(GridSP), ac2 = S(GridAC), ip = S(GridIP), pc2 = S(GridPC);
        const double lp = T(GridLP), rp = T(GridRP), ac3 = T(GridAC);
        Line(lp, sp, rp, sp, 2);
        Line(lp, ip, rp, ip, 2);
        Line(lp, sp, lp, ip, 2);
        Line(rp, sp, rp, ip, 2);
        Line(lp, ac2, rp, ac2, 2);
        Line(ac3, sp, ac3, ip, 2);
        if (!m_in.full)
            return;
        for (int i = 1; i <= 7; ++i)
            Line(rp + i * (lp - rp) / 8, sp, rp + i * (lp - rp) / 8, ip, 1);
        for (int i = 1; i <= 7; ++i)
            Line(rp, sp + i * (ac2 - sp) / 8, lp, sp + i * (ac2 - sp) / 8, 1);
        for (int i = 1; i <= 3; ++i)
            Line(rp, ac2 + i * (ip - ac2) / 4, lp, ac2 + i * (ip - ac2) / 4, 1);
        SideLetters(rp, lp, sp - m_h - m_o);
        for (int k = 0; k < 8; ++k)
            Text(std::to_string(k + 1), lp + 5, sp + (k + 0.5) * (ac2 - sp) / 8 - m_h / 2.0);
        for (int k = 0; k < 4; ++k)
            Text(std::to_string(k + 9), lp + 5, pc2 + (k + 0.5) * (ip - ac2) / 4 - m_h / 2.0);
    }

private:
    // "d", "c", "b", "a", "a", "b", "c", "d" over the eight columns from the RP side.
    void SideLetters(double rp, double lp, double y)
    {
        static const char kLetters[8] = {'d', 'c', 'b', 'a', 'a', 'b', 'c', 'd'};
        for (int k = 0; k < 8; ++k)
            Text(std::string(1, kLetters[k]), rp + (k + 0.5) * (lp - rp) / 8 - m_w / 2.0, y);
    }

    void Line(double x1, double y1, double x2, double y2, int width)
    {
        GridStroke s;
        s.x1 = Pixel(m_x0 + x1);
        s.y1 = Pixel(m_y0 + y1);
        s.x2 = Pixel(m_x0 + x2);
        s.y2 = Pixel(m_y0 + y2);
        s.width = width;
        m_out.push_back(std::move(s));
    }
    void Rect(double x1, double y1, double x2, double y2, int width)
    {
        Line(x1, y1, x2, y1, width);
        Line(x2, y1, x2, y2, width);
        Line(x2, y2, x1, y2, width);
        Line(x1, y2, x1, y1, width);
    }
    void Text(std::string text, double x, double y)
    {
        GridStroke s;
        s.x1 = s.x2 = Pixel(m_x0 + x);
        s.y1 = s.y2 = Pixel(m_y0 + y);
        s.text = std::move(text);
        m_out.push_back(std::move(s));
    }

    const TalairachGridInput& m_in;
    std::vector<GridStroke>& m_out;
    int m_o = 1;
    double m_q = 0;
    int m_pad = 0;
    int m_h = 0, m_w = 0;
    double m_x0 = 0, m_y0 = 0;
};

}  // namespace

int TalairachGridZoom(int layoutZoom, int enlargedQuadrant)
{
    const int o = std::max(1, layoutZoom);
    return enlargedQuadrant != 0 ? 2 * o : o;
}

int TalairachGridCharHeight(int zoom)
{
    switch (zoom) {
    case 1: return 14;
    case 2: return 18;
    case 3: return 22;
    default: return zoom < 1 ? 14 : 26;
    }
}

std::vector<GridStroke> BuildTalairachGrid(const TalairachGridInput& in)
{
    std::vector<GridStroke> out;
    if (in.dimX <= 0 || in.dimY <= 0)
        return out;
    GridBuilder b(in, out);
    const int e = in.enlargedQuadrant;
    if (e == 0 || e == 1)
        b.Sagittal();
    if ((e == 0 || e == 3) && in.tarvixArrangement)
        b.Transversal(e == 3);
    if (e == 0 || e == 2)
        b.Coronal(e == 2);
    return out;
}

// ---- surface patches ------------------------------------------------------------

std::uint8_t PatchColorIndex(int patch)
{
    return patch >= 0 && patch < 10 ? static_cast<std::uint8_t>(236 + patch) : static_cast<std::uint8_t>(255);
}

namespace {

// The voxel of a point given by its coordinates plus the offset plus 0.5,
// truncated; false outside the volume.
template <typename Coordinate>
bool OverlayVoxel(const Coordinate* p, const float offset[3], const VolumeRenderInput& v, int voxel[3])
{
    const int dims[3] = {v.dimX, v.dimY, v.dimZ};
    for (int a = 0; a < 3; ++a) {
        const double c = static_cast<double>(p[a]) + offset[a] + 0.5;
        if (!(c >= 0.0) || c >= dims[a])
            return false;
        voxel[a] = static_cast<int>(c);
    }
    return true;
}

// The plane-local position (u, v) of a voxel lying in the plane through the
// cursor, as the renderer lays the plane out; false when it does not lie in it.
bool PlaneLocal(int planeKind, const VolumeRenderInput& in, const int voxel[3], int* u, int* v)
{
    const int W = in.QuadrantSide();
    const int c = in.ZOffset();
    switch (planeKind) {
    case 1:
        if (voxel[2] != in.cursorZ)
            return false;
        *u = voxel[0];
        *v = voxel[1];
        break;
    case 2:
        if (voxel[0] != in.cursorX)
            return false;
        *u = c + voxel[2];
        *v = voxel[1];
        break;
    case 3:
        if (voxel[1] != in.cursorY)
            return false;
        if (in.tarvixArrangement) {
            *u = c + voxel[2];
            *v = voxel[0];
        } else {
            *u = voxel[0];
            *v = W - 1 - c - voxel[2];
        }
        break;
    default:
        return false;
    }
    return *u >= 0 && *v >= 0 && *u < W && *v < W;
}

// Draws groups of points (x, y, z triples) cut by the plane, group g in
// colour(g): every point, or in outline mode only the points with an
// unmarked left, right, upper or lower neighbour (points of all groups mark;
// positions beyond the square count as unmarked).
template <typename Coordinate, typename ColorOf>
void DrawPointGroups(int planeKind, PixelTarget& picture, std::vector<std::uint8_t>& mask,
                     const std::vector<std::vector<Coordinate>>& groups, const float offset[3], bool outline,
                     const VolumeRenderInput& layout, ColorOf colour)
{
    const int W = layout.QuadrantSide();
    if (W <= 0 || planeKind < 1 || planeKind > 3 || groups.empty())
        return;
    int ox = 0, oy = 0;
    QuadrantOrigin(planeKind, W, layout.tarvixArrangement, &ox, &oy);

    // Calls f(group, u, v) for every point of every group cut by the plane.
    auto forEachCut = [&](auto&& f) {
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const std::vector<Coordinate>& points = groups[g];
            for (std::size_t i = 0; i + 3 <= points.size(); i += 3) {
                int voxel[3], u, v;
                if (OverlayVoxel(&points[i], offset, layout, voxel) && PlaneLocal(planeKind, layout, voxel, &u, &v))
                    f(static_cast<int>(g), u, v);
            }
        }
    };

    if (!outline) {
        forEachCut([&](int g, int u, int v) { picture.Set(ox + u, oy + v, colour(g)); });
        return;
    }
    const std::size_t side = static_cast<std::size_t>(W);
    mask.assign(side * side, 0);
    forEachCut([&](int, int u, int v) { mask[static_cast<std::size_t>(v) * side + u] = 1; });
    auto marked = [&](int u, int v) {
        return u >= 0 && v >= 0 && u < W && v < W && mask[static_cast<std::size_t>(v) * side + u] != 0;
    };
    forEachCut([&](int g, int u, int v) {
        if (!marked(u - 1, v) || !marked(u + 1, v) || !marked(u, v - 1) || !marked(u, v + 1))
            picture.Set(ox + u, oy + v, colour(g));
    });
}

}  // namespace

void DrawPatchOutlines(int planeKind, PixelTarget& picture, std::vector<std::uint8_t>& mask,
                       const SurfacePatchSet& set, const VolumeRenderInput& layout)
{
    DrawPointGroups(planeKind, picture, mask, set.patches, set.offset, set.outline, layout, &PatchColorIndex);
}

void DrawDipoleBalls(int planeKind, PixelTarget& picture, std::vector<std::uint8_t>& mask,
                     const DipoleBallSet& dipoles, const VolumeRenderInput& layout)
{
    // The dipoles take the negative map colours, as the patches do.
    DrawPointGroups(planeKind, picture, mask, dipoles.balls, dipoles.offset, !dipoles.filled, layout,
                    &PatchColorIndex);
}

}  // namespace gy
