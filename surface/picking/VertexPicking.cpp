/*
 * Finds the triangle under a window point and applies the active mouse tool to it. PickOnModel
 * drives the work: it turns the point into a scene ray by inverting projection times view, moves
 * that ray into each candidate mesh's coordinates, keeps the nearest hit and then selects a mesh,
 * paints a path, fills a region or just records the vertex. Painting means writing codes into the
 * current mesh's VertexColors, where a negative code marks a cut vertex. Path painting spans
 * several clicks and keeps its last vertex in m_nPathVertex, with a value outside the mesh meaning
 * that no path is open.
 */
#include "surface/picking/VertexPicking.h"

#include "math/3dMatrix.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/meshes/VertexColors.h"
#include "surface/window/SurfaceModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// c = a·b, both in GL (column) order.
GlMatrix VpkMultiply(const GlMatrix& a, const GlMatrix& b)
{
    // Element (row, col) lies at col * 4 + row. Applied to a point, the product lets b act first
    // and a second.
    GlMatrix c{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += a[static_cast<std::size_t>(k * 4 + row)] * b[static_cast<std::size_t>(col * 4 + k)];
            c[static_cast<std::size_t>(col * 4 + row)] = s;
        }
    return c;
}

GlMatrix VpkTranslation(double x, double y, double z)
{
    GlMatrix m = IdentityGlMatrix();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// glRotate's matrix about a coordinate axis (0 x, 1 y, 2 z), degrees.
GlMatrix VpkAxisRotation(double degrees, int axis)
{
    const double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
    GlMatrix m = IdentityGlMatrix();
    // i and j are the two axes being turned, in cyclic order, which gives a right-handed rotation:
    // for axis 2 they are x and y, and 90 degrees takes x to y.
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m[static_cast<std::size_t>(i * 4 + i)] = c;
    m[static_cast<std::size_t>(j * 4 + j)] = c;
    m[static_cast<std::size_t>(i * 4 + j)] = s;   // column i, row j
    m[static_cast<std::size_t>(j * 4 + i)] = -s;  // column j, row i
    return m;
}

// Gauss-Jordan with partial pivoting; false for a singular matrix.
bool VpkInvert(const GlMatrix& in, GlMatrix& out)
{
    // The left half starts as the input and the right half as the identity; the row steps that
    // reduce the left half to the identity turn the right half into the inverse. out is written
    // only on success.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = in[static_cast<std::size_t>(c * 4 + r)];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        if (std::fabs(a[p][c]) < 1e-300)
            return false;
        if (p != c)
            for (int k = 0; k < 8; ++k)
                std::swap(a[p][k], a[c][k]);
        const double d = a[c][c];
        for (int k = 0; k < 8; ++k)
            a[c][k] /= d;
        // Clearing the column above the pivot as well as below it makes a back substitution
        // unnecessary. The factor f is saved first because the loop overwrites a[r][c].
        for (int r = 0; r < 4; ++r)
            if (r != c && a[r][c] != 0.0) {
                const double f = a[r][c];
                for (int k = 0; k < 8; ++k)
                    a[r][k] -= f * a[c][k];
            }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[static_cast<std::size_t>(c * 4 + r)] = a[r][c + 4];
    return true;
}

bool VpkUnproject(const GlMatrix& inverse, int width, int height, double x, double y, double z, double out[3])
{
    // Window coordinates go to the -1 to 1 cube before the inverse is applied: in a window 800
    // wide, x = 400 becomes 0 and x = 800 becomes 1. Depth 0 is the near plane and depth 1 the far
    // plane.
    const double n[4] = {2.0 * x / width - 1.0, 2.0 * y / height - 1.0, 2.0 * z - 1.0, 1.0};
    double p[4] = {0, 0, 0, 0};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            p[r] += inverse[static_cast<std::size_t>(k * 4 + r)] * n[k];
    // A zero fourth component is a point at infinity, for which the division below has no result.
    if (p[3] == 0.0)
        return false;
    for (int i = 0; i < 3; ++i)
        out[i] = p[i] / p[3];
    return true;
}

bool VpkDrawable(const SurfaceMesh& mesh)
{
    return mesh.HasGeometry && mesh.IndirectMesh <= 0 && mesh.ArraysMatchCounts();
}

// Möller–Trumbore, two-sided; the ray parameter of the hit or a negative value.
double VpkIntersect(const double o[3], const double d[3], const float c[3][3])
{
    const double e1[3] = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
    const double e2[3] = {c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
    const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
    const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    // Only the size of det is tested, not its sign, so both faces of a triangle can be hit. A tiny
    // value means a ray parallel to the plane or a triangle without area.
    if (std::fabs(det) < 1e-12)
        return -1.0;
    const double inv = 1.0 / det;
    const double s[3] = {o[0] - c[0][0], o[1] - c[0][1], o[2] - c[0][2]};
    const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inv;
    if (u < 0.0 || u > 1.0)
        return -1.0;
    const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inv;
    if (v < 0.0 || u + v > 1.0)
        return -1.0;
    // The result is negative as well when the triangle lies behind the ray's origin, so callers
    // need just one test, hit >= 0.
    return (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
}

bool VpkCutCorner(const SurfaceMesh& mesh, std::size_t t)
{
    for (int c = 0; c < 3; ++c)
        if (mesh.VertexColors[static_cast<std::size_t>(mesh.Triangles[3 * t + static_cast<std::size_t>(c)])] < 0)
            return true;
    return false;
}

// Writes one vertex code and keeps NoCutVertices in step when the write deletes a vertex. The flag
// is only ever cleared here; setting it again takes a scan of the mesh, as FloodFillMeshRegion
// does.
void VpkPaint(SurfaceModel& model, SurfaceMesh& mesh, int v, std::int32_t code)
{
    mesh.VertexColors[static_cast<std::size_t>(v)] = code;
    if (code == kDeletedVertexCode && model.m_bDeletionMode)
        mesh.NoCutVertices = 0;
}

double VpkDistance2(const SurfaceMesh& mesh, int a, int b)
{
    const auto i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
    const double dx = mesh.VertexX[i] - mesh.VertexX[j], dy = mesh.VertexY[i] - mesh.VertexY[j],
                 dz = mesh.VertexZ[i] - mesh.VertexZ[j];
    return dx * dx + dy * dy + dz * dz;
}

// Decides whether a fill that started on the code pair base, base + 1 may take a vertex of code e.
// Rule 1 takes that pair alone. The other rule also keeps to the pair 0, 1 when it started there;
// from any other start it takes codes from 2 up, except patch codes of a different pair.
bool VpkFillTakes(int rule, std::int32_t base, std::int32_t e)
{
    if (rule == 1)
        return e == base || e == base + 1;
    if (base == 0)
        return e == 0 || e == 1;
    return e >= 2 && (e == base || e == base + 1 || e < kPatchCodeBase || e > kPatchCodeBase + 20);
}

}  // namespace

GlMatrix SurfaceViewMatrix(const SurfaceModel& model)
{
    GlMatrix m = VpkTranslation(model.m_afTranslation[0], model.m_afTranslation[1], model.m_afTranslation[2]);
    if (model.m_bTrackball) {
        const CMatrix44 r = model.m_Trackball.RotationElements();
        GlMatrix g{};
        for (std::size_t i = 0; i < 16; ++i)
            g[i] = r.m[i];
        return VpkMultiply(m, g);
    }
    // Each factor is appended on the right, giving T·Rx·Ry·Rz, so a point is turned about z first
    // and moved last. Changing the order would make picks disagree with a view built in this
    // order.
    for (int axis = 0; axis < 3; ++axis)
        m = VpkMultiply(m, VpkAxisRotation(model.m_afRotation[axis], axis));
    return m;
}

bool RayThroughWindowPoint(const GlMatrix& projection, const GlMatrix& view, int width, int height, double x, double y,
                           SurfaceRay& ray)
{
    if (width <= 0 || height <= 0)
        return false;
    GlMatrix inverse{};
    if (!VpkInvert(VpkMultiply(projection, view), inverse))
        return false;
    // The ray starts on the near plane, so whatever lies between the camera and that plane gets a
    // negative parameter and is not picked.
    double nearPoint[3], farPoint[3];
    // Through the point itself, the centre of a 1 x 1 pick box there.
    if (!VpkUnproject(inverse, width, height, x, y, 0.0, nearPoint) ||
        !VpkUnproject(inverse, width, height, x, y, 1.0, farPoint))
        return false;
    double len = 0.0;
    for (int i = 0; i < 3; ++i) {
        ray.origin[i] = nearPoint[i];
        ray.direction[i] = farPoint[i] - nearPoint[i];
        len += ray.direction[i] * ray.direction[i];
    }
    len = std::sqrt(len);
    // Written as a negated comparison so that a NaN length is refused too. By now the ray has been
    // filled in, so its contents mean nothing when the result is false.
    if (!(len > 0.0))
        return false;
    for (double& d : ray.direction)
        d /= len;
    return true;
}

SurfaceTriangleHit PickMeshTriangle(const SurfaceModel& model, const SurfaceMesh& mesh, const SurfaceRay& ray)
{
    SurfaceTriangleHit best;
    if (!VpkDrawable(mesh))
        return best;
    // The ray into the mesh's own coordinates: the drawing moves a vertex p
    // to R·(p - c), the depth negated when mirrored.
    double o[3] = {ray.origin[0], ray.origin[1], ray.origin[2]};
    double d[3] = {ray.direction[0], ray.direction[1], ray.direction[2]};
    // The drawing steps are undone in reverse order: mirroring, rotation, centre. The direction
    // skips the centre because a shift does not change it. Mirroring and rotation keep lengths, so
    // t remains a distance in the scene and can be compared between meshes.
    if (model.m_bMirrored) {
        o[2] = -o[2];
        d[2] = -d[2];
    }
    const bool rotate =
        !(mesh.MeshRotation[0] == 0.0f && mesh.MeshRotation[1] == 0.0f && mesh.MeshRotation[2] == 0.0f);
    if (rotate) {
        C3dMatrix r;
        r.Rotate(mesh.MeshRotation[0], mesh.MeshRotation[1], mesh.MeshRotation[2]);
        double ro[3] = {0, 0, 0}, rd[3] = {0, 0, 0};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                ro[j] += r.m[i * 4 + j] * o[i];
                rd[j] += r.m[i * 4 + j] * d[i];
            }
        // The turned ray is built in ro and rd because each output component needs all three old
        // inputs.
        std::copy(ro, ro + 3, o);
        std::copy(rd, rd + 3, d);
    }
    for (int i = 0; i < 3; ++i)
        o[i] += mesh.MeshCenter[i];
    const bool cutShown = CutVerticesShown(model);
    const bool cutAway = CutAwayApplies(model, mesh);
    const auto nt = static_cast<std::size_t>(mesh.NrOfTriangles);
    const auto nv = mesh.NrOfVertices;
    double bestT = std::numeric_limits<double>::infinity();
    for (std::size_t t = 0; t < nt; ++t) {
        const std::int32_t* corner = &mesh.Triangles[3 * t];
        if (corner[0] < 0 || corner[1] < 0 || corner[2] < 0 || corner[0] >= nv || corner[1] >= nv || corner[2] >= nv)
            continue;
        // Triangles that are not shown are skipped before the intersection, so the pick reaches
        // the visible surface behind them.
        if (!cutShown && VpkCutCorner(mesh, t))
            continue;
        float c[3][3];
        for (int k = 0; k < 3; ++k) {
            const auto v = static_cast<std::size_t>(corner[k]);
            c[k][0] = mesh.VertexX[v];
            c[k][1] = mesh.VertexY[v];
            c[k][2] = mesh.VertexZ[v];
        }
        if (cutAway && CutAwayTriangle(mesh, c) == CutAwayResult::Drop)
            continue;
        const double hit = VpkIntersect(o, d, c);
        // The strict comparison lets the lower triangle index win when two hits are equally near.
        if (hit >= 0.0 && hit < bestT) {
            bestT = hit;
            best.triangle = static_cast<int>(t);
            best.t = hit;
        }
    }
    return best;
}

std::int32_t PaintCodeOf(const SurfaceModel& model)
{
    // Deletion mode outranks the fill colour. Colour codes come in pairs, so index 3 gives
    // kPatchCodeBase + 6; indices outside the table are clamped to its ends.
    if (model.m_bDeletionMode)
        return kDeletedVertexCode;
    if (model.m_nFillColorIndex == -1)
        return 0;
    return kPatchCodeBase + 2 * std::clamp(model.m_nFillColorIndex, 0, kPatchColors - 1);
}

int FloodFillMeshRegion(SurfaceModel& model, int startVertex)
{
    SurfaceMesh* mesh = model.CurrentMesh();
    if (!mesh || !mesh->HasGeometry || !mesh->ArraysMatchCounts() || startVertex < 0 ||
        startVertex >= mesh->NrOfVertices || mesh->Neighbors.size() < static_cast<std::size_t>(mesh->NrOfVertices))
        return 0;
    const std::int32_t c = mesh->VertexColors[static_cast<std::size_t>(startVertex)];
    // Rounds the start code to the even member of its pair, so a fill started on code 7 works with
    // base 6 and covers both shades.
    const std::int32_t base = c - c % 2;
    const std::int32_t paint = PaintCodeOf(model);
    const bool paintTool = model.m_bToolDrawPath || model.m_bToolFillRegion;
    // Cut vertices stop the fill unless a paint tool is active and the option to show deleted
    // vertices is on for the present mode.
    const bool pass = paintTool && ((model.m_bDeletionMode && model.m_bShowDeletedInDeletionMode) ||
                                    (!model.m_bDeletionMode && model.m_bShowDeletedInColoringMode));
    // If the region already had the paint code, freshly painted vertices would still match the
    // rule and could be stacked again without end.
    if (base == paint)
        return 0;
    const int rule = model.m_nFillRule == 1 ? 1 : 2;
    std::vector<std::int32_t> stack;
    stack.reserve(1024);
    stack.push_back(startVertex);
    int painted = 0;
    const auto nv = mesh->NrOfVertices;
    while (!stack.empty()) {
        const std::int32_t v = stack.back();
        stack.pop_back();
        const MeshVertexRing& ring = mesh->Neighbors[static_cast<std::size_t>(v)];
        const int count = std::clamp(ring.count, 0, 12);
        for (int i = 0; i < count; ++i) {
            const std::int32_t u = ring.neighbour[i];
            if (u < 0 || u >= nv)
                continue;
            const std::int32_t e = mesh->VertexColors[static_cast<std::size_t>(u)];
            if ((e >= 0 || pass) && VpkFillTakes(rule, base, e)) {
                // Painting before stacking serves as the visited mark. The start vertex is not
                // painted up front; it gets its code when a neighbour reaches back to it.
                VpkPaint(model, *mesh, u, paint);
                stack.push_back(u);
                ++painted;
            }
        }
    }
    // Code 0 may have replaced negative codes, so whether any cut vertex is left has to be
    // determined anew.
    if (!model.m_bDeletionMode && model.m_nFillColorIndex == -1)
        mesh->NoCutVertices = HasNoCutVertices(*mesh) ? 1 : 0;
    return painted;
}

int PaintPathTo(SurfaceModel& model, int triangle, int r, bool shift)
{
    SurfaceMesh* mesh = model.CurrentMesh();
    if (!mesh || !mesh->ArraysMatchCounts() || triangle < 0 || triangle >= mesh->NrOfTriangles || r < 0 ||
        r >= mesh->NrOfVertices || mesh->Neighbors.size() < static_cast<std::size_t>(mesh->NrOfVertices))
        return 0;
    const std::int32_t paint = PaintCodeOf(model);
    const auto nv = mesh->NrOfVertices;
    // No path is open, so this click begins one and r becomes its start whether or not Shift is
    // held. The triangle's corners are used as indices unchecked and must be valid vertices, as
    // they are in a hit from PickMeshTriangle.
    if (model.m_nPathVertex < 0 || model.m_nPathVertex >= nv) {
        for (int c = 0; c < 3; ++c)
            VpkPaint(model, *mesh, mesh->Triangles[3 * static_cast<std::size_t>(triangle) + static_cast<std::size_t>(c)],
                     paint);
        model.m_nPathVertex = r;
        return 3;
    }
    int length = 0;
    std::vector<std::uint8_t> excluded(static_cast<std::size_t>(nv), 0);
    int nExcluded = 0;
    int v = model.m_nPathVertex;
    for (;;) {
        const MeshVertexRing& ring = mesh->Neighbors[static_cast<std::size_t>(v)];
        const int count = std::clamp(ring.count, 0, 12);
        int next = -1;
        double nearest = std::numeric_limits<double>::infinity();
        for (int i = 0; i < count; ++i) {
            const std::int32_t u = ring.neighbour[i];
            if (u < 0 || u >= nv || excluded[static_cast<std::size_t>(u)])
                continue;
            const double d2 = VpkDistance2(*mesh, u, r);
            // Greedy step to the neighbour closest to r; on equal distances the later one in the
            // ring wins. When r itself is in the ring its distance is 0, which ends the path
            // unless a later neighbour has the same position.
            if (d2 <= nearest) {
                nearest = d2;
                next = u;
            }
        }
        if (next < 0)
            break;
        VpkPaint(model, *mesh, next, paint);
        ++length;
        if (next == r)
            break;
        // The exclusion list is bounded: a path that would pass it stops here.
        if (nExcluded + count > kMaxPathExclusions)
            break;
        // The whole ring of v is barred, including the vertex just chosen, which pushes the path
        // onward instead of letting it run around v.
        for (int i = 0; i < count; ++i) {
            const std::int32_t u = ring.neighbour[i];
            if (u >= 0 && u < nv)
                excluded[static_cast<std::size_t>(u)] = 1;
        }
        // Counts ring entries, repeats included. With six neighbours per vertex the sum is 9996
        // after 1666 steps, so the path stops once its 1667th vertex is painted.
        nExcluded += count;
        v = next;
    }
    // Shift keeps the path open at r for the next click and paints r even if the walk stopped
    // short of it; that extra vertex is not in the returned length. Without Shift the next click
    // starts a new path.
    if (shift) {
        model.m_nPathVertex = r;
        VpkPaint(model, *mesh, r, paint);
    } else {
        model.m_nPathVertex = -1;
    }
    return length;
}

std::string VertexStatusText(const SurfaceModel& model, const SurfaceMesh& mesh, int vertex, const float xyz[3])
{
    char buf[256];
    // The axes are permuted for display: X shows xyz[2], Y shows xyz[0] and Z shows xyz[1].
    std::snprintf(buf, sizeof buf, " Vertex: %i    X: %5.1f  Y: %5.1f  Z: %5.1f     ", vertex,
                  static_cast<double>(xyz[2]), static_cast<double>(xyz[0]), static_cast<double>(xyz[1]));
    std::string text = buf;
    if (vertex < 0 || static_cast<std::size_t>(vertex) >= mesh.VertexColors.size())
        return text;
    const std::int32_t c = mesh.VertexColors[static_cast<std::size_t>(vertex)];
    float rgba[4] = {0, 0, 0, 1};
    DecodeVertexColor(c, mesh, model, rgba);
    const double r = rgba[0] * 255.0, g = rgba[1] * 255.0, b = rgba[2] * 255.0;
    // Codes in this range yield an empty result, dropping the coordinates already formatted.
    if (c >= 2 && c <= 999)
        return "";
    // The tests run through the code ranges in ascending order and each relies on the ones before
    // it. Indices are shown counting from 1: code 1000 reads as LUT index 1, and kPatchCodeBase +
    // 4 as fill colour 3.
    if (c == 0)
        std::snprintf(buf, sizeof buf, "Basic convex color -> R: %4.0f  G: %4.0f  B: %4.0f", r, g, b);
    else if (c == 1)
        std::snprintf(buf, sizeof buf, "Basic concave color -> R: %4.0f  G: %4.0f  B: %4.0f", r, g, b);
    else if (c < 0)
        std::snprintf(buf, sizeof buf, "Cut color -> R: %4.0f  G: %4.0f  B: %4.0f", r, g, b);
    else if (c < kPatchCodeBase)
        // Codes past the overlay table's 20 entries decode to the cut colour.
        std::snprintf(buf, sizeof buf, "Func LUT color index: %i -> R: %4.0f  G: %4.0f  B: %4.0f", c - 999, r, g, b);
    else if (c < kPackedRGBBase)
        std::snprintf(buf, sizeof buf, "Fill color index (%s): %i -> R: %4.0f  G: %4.0f  B: %4.0f",
                      c % 2 == 0 ? "convex" : "concave", (c - kPatchCodeBase) / 2 + 1, r, g, b);
    else
        std::snprintf(buf, sizeof buf, "R: %4.0f  G: %4.0f  B: %4.0f", r, g, b);
    return text + buf;
}

SurfacePickOutcome PickOnModel(SurfaceModel& model, const GlMatrix& projection, int width, int height, int x, int y,
                               bool shift, bool ctrl)
{
    SurfacePickOutcome out;
    // Preset so that each early return without a hit already carries the right message.
    out.statusText = kNoSurfaceHitText;
    SurfaceRay ray;
    if (!RayThroughWindowPoint(projection, SurfaceViewMatrix(model), width, height, x, y, ray))
        return out;
    if (model.m_bToolSelectMesh) {
        double bestT = std::numeric_limits<double>::infinity();
        const int n = std::min(model.m_nMeshes, static_cast<int>(model.m_pMeshes.size()));
        for (int i = 0; i < n; ++i) {
            const SurfaceTriangleHit hit = PickMeshTriangle(model, model.m_pMeshes[static_cast<std::size_t>(i)], ray);
            if (hit.triangle >= 0 && hit.t < bestT) {
                bestT = hit.t;
                out.mesh = i;
                out.triangle = hit.triangle;
            }
        }
        if (out.mesh < 0)
            return out;
        // Must happen before m_nCurrentMesh changes: the patches' saved codes are put back onto
        // the current mesh, which still has to be the one they were grown on.
        RemoveAllPatches(model);
        char buf[64];
        std::snprintf(buf, sizeof buf, " Selected mesh: %i.", out.mesh + 1);
        out.statusText = buf;
        out.kind = SurfacePickOutcome::Kind::MeshSelected;
        model.m_nCurrentMesh = out.mesh;
        // The selection tool works for one successful pick; a miss returned earlier and leaves it
        // switched on.
        model.m_bToolSelectMesh = 0;
        return out;
    }
    SurfaceMesh* mesh = model.CurrentMesh();
    if (!mesh)
        return out;
    const SurfaceTriangleHit hit = PickMeshTriangle(model, *mesh, ray);
    if (hit.triangle < 0)
        return out;
    out.statusText.clear();
    out.mesh = model.m_nCurrentMesh;
    out.triangle = hit.triangle;
    // The triangle's first corner represents the hit, not the corner nearest to the point.
    out.vertex = mesh->Triangles[3 * static_cast<std::size_t>(hit.triangle)];
    // Drops the oldest of the five recent vertices and moves the rest down, leaving entry 4 for
    // the newest. A forward copy is correct for this overlap because the target begins before the
    // source.
    std::copy(model.m_anRecentVertices + 1, model.m_anRecentVertices + 5, model.m_anRecentVertices);
    model.m_anRecentVertices[4] = out.vertex;
    if (model.m_bToolDrawPath && !ctrl) {
        PaintPathTo(model, hit.triangle, out.vertex, shift);
        out.kind = SurfacePickOutcome::Kind::Painted;
    } else if (model.m_bToolFillRegion || model.m_bToolDrawPath) {
        // Ctrl turns the path tool into a fill and abandons an open path, so the next plain click
        // begins a new one.
        if (ctrl)
            model.m_nPathVertex = -1;
        FloodFillMeshRegion(model, out.vertex);
        out.kind = SurfacePickOutcome::Kind::Filled;
    } else {
        out.kind = SurfacePickOutcome::Kind::Vertex;
    }
    return out;
}
