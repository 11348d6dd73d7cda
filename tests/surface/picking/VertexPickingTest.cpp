/*
 * Tests what a click on the surface does: the ray pick, the mesh selection tool, flood fill, path
 * painting and the status text of a vertex. The pick tests place a mesh in front of a camera,
 * project a known point to a pixel by an independent calculation and expect PickOnModel to find
 * the way back. The painting tests use flat grids, where vertex numbers follow from row and
 * column, and read the result from VertexColors.
 */
#include "PickTestData.h"
#include "MeshTestData.h"

#include "math/3dMatrix.h"
#include "surface/meshes/SphereMeshGenerator.h"
#include "surface/meshes/VertexColors.h"
#include "surface/picking/VertexPicking.h"
#include "surface/window/SurfaceModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The window point (y from the bottom) of a mesh point as the drawing places
// it: R·(p - c), depth negated when mirrored, then the camera and projection.
bool VptProject(const SurfaceModel& model, const SurfaceMesh& mesh, const GlMatrix& proj, int w, int h,
                const double p[3], double& wx, double& wy)
{
    C3dMatrix r;
    r.Rotate(mesh.MeshRotation[0], mesh.MeshRotation[1], mesh.MeshRotation[2]);
    const C3dPoint q = r.Transform(static_cast<float>(p[0] - mesh.MeshCenter[0]),
                                   static_cast<float>(p[1] - mesh.MeshCenter[1]),
                                   static_cast<float>(p[2] - mesh.MeshCenter[2]));
    double s[4] = {q.x, q.y, model.m_bMirrored ? -q.z : q.z, 1.0};
    const GlMatrix view = SurfaceViewMatrix(model);
    double e[4] = {0, 0, 0, 0}, c[4] = {0, 0, 0, 0};
    // The matrices are in OpenGL's column-major order: row i of column k is element k * 4 + i.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            e[i] += view[static_cast<std::size_t>(k * 4 + i)] * s[k];
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            c[i] += proj[static_cast<std::size_t>(k * 4 + i)] * e[k];
    // With a perspective projection, w is not positive for a point at or behind the eye, and
    // dividing by it would give a meaningless window position.
    if (c[3] <= 0)
        return false;
    // Maps -1..1 to the window: with w = 640, -1 gives 0, 0 gives 320 and 1 gives 640.
    wx = (c[0] / c[3] + 1.0) * 0.5 * w;
    wy = (c[1] / c[3] + 1.0) * 0.5 * h;
    return true;
}

// One placement for the pick test. The rotation is applied to the mesh, not to the camera.
struct VptCamera {
    const char* name;
    float rotation[3];
    bool mirrored;
    bool trackball;
};

}  // namespace

// For each placement, the pixel under the centroid of the sphere triangle
// nearest to the camera picks that triangle.
TEST(VertexPicking, PixelUnderATriangleCentrePicksIt)
{
    const VptCamera cameras[] = {
        {"plain", {0, 0, 0}, false, false},
        {"rotated mesh", {20, -35, 10}, false, false},
        {"mirrored", {0, 0, 0}, true, false},
        {"trackball", {5, 5, 0}, false, true},
    };
    for (const VptCamera& cam : cameras) {
        SCOPED_TRACE(cam.name);
        SurfaceModel model;
        gytest::SphereModel(model);
        SurfaceMesh& mesh = *model.CurrentMesh();
        std::copy(cam.rotation, cam.rotation + 3, mesh.MeshRotation);
        model.m_bMirrored = cam.mirrored ? 1 : 0;
        model.m_bTrackball = cam.trackball ? 1 : 0;
        model.m_afTranslation[0] = 0;
        model.m_afTranslation[1] = 0;
        model.m_afTranslation[2] = -300;
        model.m_bToolPickVertex = 1;
        const int w = 640, h = 480;
        const GlMatrix proj = PerspectiveGlMatrix(30.0, double(w) / h, 1.0, 1200.0);
        // The triangle whose centroid lies nearest to the eye.
        const GlMatrix view = SurfaceViewMatrix(model);
        // The nearest centroid is used because nothing on a sphere seen from outside can hide that
        // triangle, so the expected hit is unambiguous.
        int target = -1;
        double best = 1e30, tx = 0, ty = 0;
        for (int t = 0; t < mesh.NrOfTriangles; ++t) {
            double p[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                const auto v = static_cast<std::size_t>(mesh.Triangles[std::size_t(3 * t + k)]);
                p[0] += mesh.VertexX[v] / 3.0;
                p[1] += mesh.VertexY[v] / 3.0;
                p[2] += mesh.VertexZ[v] / 3.0;
            }
            double wx, wy;
            if (!VptProject(model, mesh, proj, w, h, p, wx, wy))
                continue;
            // Eye distance: the camera sits at the origin of eye space.
            C3dMatrix r;
            r.Rotate(mesh.MeshRotation[0], mesh.MeshRotation[1], mesh.MeshRotation[2]);
            const C3dPoint q = r.Transform(float(p[0] - mesh.MeshCenter[0]), float(p[1] - mesh.MeshCenter[1]),
                                           float(p[2] - mesh.MeshCenter[2]));
            const double s[3] = {q.x, q.y, cam.mirrored ? -q.z : q.z};
            // Start from the translation column, since the point's fourth coordinate is 1, then
            // add the rotated part.
            double e[3] = {view[12], view[13], view[14]};
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k)
                    e[i] += view[std::size_t(k * 4 + i)] * s[k];
            // The squared distance is enough for finding the smallest.
            const double d = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
            if (d < best) {
                best = d;
                target = t;
                tx = wx;
                ty = wy;
            }
        }
        ASSERT_GE(target, 0);
        // Picking takes whole pixels, so the projected centroid is rounded to the nearest one. The
        // triangle must be large enough on screen for that pixel still to fall inside it.
        const int px = static_cast<int>(std::lround(tx)), py = static_cast<int>(std::lround(ty));
        const SurfacePickOutcome out = PickOnModel(model, proj, w, h, px, py, false, false);
        ASSERT_EQ(out.kind, SurfacePickOutcome::Kind::Vertex);
        EXPECT_EQ(out.triangle, target);
        // The vertex reported is the first corner of the triangle that was hit, not the corner
        // closest to the click.
        EXPECT_EQ(out.vertex, mesh.Triangles[std::size_t(3 * target)]);
        // The vertex just picked is found in slot 4 of the recent list; the next test shows that
        // the slot stays -1 when nothing is hit.
        EXPECT_EQ(model.m_anRecentVertices[4], out.vertex);
    }
}

TEST(VertexPicking, EmptySpaceAndMeshWithoutGeometryDoNothing)
{
    SurfaceModel model;
    gytest::SphereModel(model);
    model.m_afTranslation[2] = -300;
    model.m_bToolPickVertex = 1;
    const GlMatrix proj = PerspectiveGlMatrix(30.0, 1.0, 1.0, 1200.0);
    const std::vector<std::int32_t> before = model.CurrentMesh()->VertexColors;
    // Pixel (2, 2) is in the corner of the 400 x 400 window, beside the sphere.
    SurfacePickOutcome out = PickOnModel(model, proj, 400, 400, 2, 2, false, false);
    EXPECT_EQ(out.kind, SurfacePickOutcome::Kind::NoHit);
    EXPECT_EQ(out.statusText, kNoSurfaceHitText);
    EXPECT_EQ(model.m_anRecentVertices[4], -1);
    // The window centre, where the sphere is drawn, must now miss too: a mesh without geometry
    // takes no part in picking.
    model.CurrentMesh()->HasGeometry = 0;
    out = PickOnModel(model, proj, 400, 400, 200, 200, false, false);
    EXPECT_EQ(out.kind, SurfacePickOutcome::Kind::NoHit);
    EXPECT_EQ(model.CurrentMesh()->VertexColors, before);
    // An empty window never casts a ray.
    SurfaceRay ray;
    EXPECT_FALSE(RayThroughWindowPoint(proj, SurfaceViewMatrix(model), 0, 400, 1, 1, ray));
}

TEST(VertexPicking, ToolBSelectsTheNearerMeshAndSwitchesItselfOff)
{
    SurfaceModel model;
    gytest::SphereModel(model);
    // A second, smaller sphere in front of the first (towards the camera).
    ASSERT_EQ(model.AppendMesh(), 1);
    SurfaceMesh& front = model.m_pMeshes[1];
    const float centre[3] = {0, 0, 0};
    ASSERT_TRUE(MakeSphereMesh(1, 10.0f, centre, front));
    front.IndirectMesh = 0;
    front.HasGeometry = 1;
    front.MeshCenter[0] = 0;
    front.MeshCenter[1] = 0;
    // The drawing subtracts the centre, so vertices around the origin move to 0 - (-70) = 70. With
    // the camera 300 away, this sphere is about 230 from the eye.
    front.MeshCenter[2] = -70;  // drawn at z = +70
    // Start on the farther mesh, so that the pick has to change the current mesh.
    model.m_nCurrentMesh = 0;
    std::fill(model.m_afRotation, model.m_afRotation + 3, 0.0f);
    model.m_afTranslation[0] = model.m_afTranslation[1] = 0;
    model.m_afTranslation[2] = -300;
    model.m_bToolSelectMesh = 1;
    const GlMatrix proj = PerspectiveGlMatrix(30.0, 1.0, 1.0, 1200.0);
    const SurfacePickOutcome out = PickOnModel(model, proj, 400, 400, 200, 200, false, false);
    ASSERT_EQ(out.kind, SurfacePickOutcome::Kind::MeshSelected);
    EXPECT_EQ(out.mesh, 1);
    // Meshes are counted from 0 in the model and from 1 in the text.
    EXPECT_EQ(out.statusText, " Selected mesh: 2.");
    EXPECT_EQ(model.m_nCurrentMesh, 1);
    EXPECT_EQ(model.m_bToolSelectMesh, 0);
}

// Codes of a 6 x 6 grid in three columns of two: x < 2, 2 <= x < 4, x >= 4.
TEST(FloodFill, RulesAndModesTakeTheRightCodes)
{
    struct Case {
        const char* name;
        int rule;
        int deletion;
        int fillIndex;
        std::int32_t left, middle, right;  // codes of the three bands
        int start;                         // x of the start vertex (row 2)
        std::int32_t wantLeft, wantMiddle, wantRight;
    };
    const Case cases[] = {
        {"rule 1 within the concave patch pair", 1, 0, 4, 10003, 10002, 500, 0, 10008, 10008, 500},
        {"rule 2 from 0 takes 0 and 1 only", 2, 0, 4, 0, 1, 500, 0, 10008, 10008, 500},
        {"rule 2 from a patch crosses non-patch codes", 2, 0, 4, 10002, 500, 10006, 0, 10008, 10008, 10006},
        {"rule 2 never takes 0 or 1 from a patch", 2, 0, 4, 10002, 1, 500, 0, 10008, 1, 500},
        {"base equals the paint code", 2, 0, -1, 1, 1, 1, 0, 1, 1, 1},
        {"deletion", 2, 1, 0, 0, 1, 10004, 0, -1000, -1000, 10004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceModel model;
        ASSERT_EQ(model.AppendMesh(), 0);
        SurfaceMesh& mesh = model.m_pMeshes[0] = gytest::PlanarGridMesh(6, 1.0f);
        for (int v = 0; v < mesh.NrOfVertices; ++v) {
            const int x = v % 6;
            mesh.VertexColors[std::size_t(v)] = x < 2 ? c.left : x < 4 ? c.middle : c.right;
        }
        model.m_nFillRule = c.rule;
        model.m_bDeletionMode = c.deletion;
        model.m_nFillColorIndex = c.fillIndex;
        model.m_bToolFillRegion = 1;
        // Vertices are numbered row by row, so row 2 of the six-wide grid starts at vertex 12.
        FloodFillMeshRegion(model, 2 * 6 + c.start);
        for (int v = 0; v < mesh.NrOfVertices; ++v) {
            const int x = v % 6;
            // The start vertex itself is painted only when a neighbour takes it back.
            EXPECT_EQ(mesh.VertexColors[std::size_t(v)], x < 2 ? c.wantLeft : x < 4 ? c.wantMiddle : c.wantRight)
                << "vertex " << v;
        }
        if (c.deletion) {
            // The fill has cut vertices out, so the flag saying that there are none must be
            // cleared.
            EXPECT_EQ(mesh.NoCutVertices, 0);
        }
    }
}

// Follows one path through three clicks. The first has no earlier end, so it paints the triangle's
// corners and remembers the vertex. Later clicks paint from the remembered vertex to the new one,
// and Shift decides whether the new one is remembered in turn.
TEST(PathPainting, FirstClickPaintsCornersThenPathsWithAndWithoutShift)
{
    SurfaceModel model;
    ASSERT_EQ(model.AppendMesh(), 0);
    SurfaceMesh& mesh = model.m_pMeshes[0] = gytest::PlanarGridMesh(10, 1.0f);
    model.m_bDeletionMode = 0;
    model.m_nFillColorIndex = 2;  // code 10004
    model.m_bToolDrawPath = 1;
    // Triangle 0 is (0, 1, 10).
    EXPECT_EQ(PaintPathTo(model, 0, 0, false), 3);
    EXPECT_EQ(model.m_nPathVertex, 0);
    for (int v : {0, 1, 10})
        EXPECT_EQ(mesh.VertexColors[std::size_t(v)], 10004);
    // To vertex 5 along the bottom row: 1 (again), 2, 3, 4, 5; the end forgotten.
    const int t5 = 2 * 5;  // a triangle whose first corner is vertex 5
    // Each grid square has two triangles, so triangle 2 * s is the first of square s. In the
    // bottom row, square 5 starts at vertex 5.
    ASSERT_EQ(mesh.Triangles[std::size_t(3 * t5)], 5);
    EXPECT_EQ(PaintPathTo(model, t5, 5, false), 5);
    // Without Shift the path ends here, and the next click would start afresh.
    EXPECT_EQ(model.m_nPathVertex, -1);
    for (int v = 0; v <= 5; ++v)
        EXPECT_EQ(mesh.VertexColors[std::size_t(v)], 10004);
    EXPECT_EQ(mesh.VertexColors[6], 0);
    // With Shift the end starts the next path and is painted.
    model.m_nPathVertex = 50;
    // Nine squares make a row, so square 5 * 9 + 5 = 50 lies in row 5, column 5, and its first
    // corner is vertex 55. The five vertices counted are 51 to 55; the start, 50, is not among
    // them.
    EXPECT_EQ(PaintPathTo(model, 2 * (5 * 9 + 5), 55, true), 5);
    EXPECT_EQ(model.m_nPathVertex, 55);
    for (int v = 51; v <= 55; ++v)
        EXPECT_EQ(mesh.VertexColors[std::size_t(v)], 10004);
}

TEST(PathPainting, PastTheExclusionLimitThePathStops)
{
    SurfaceModel model;
    ASSERT_EQ(model.AppendMesh(), 0);
    // Three rows: the middle row's vertices have six neighbours each, so a
    // path along it passes the list's 10,000 entries after 1,666 steps.
    SurfaceMesh& mesh = model.m_pMeshes[0] = gytest::PlanarGridMesh(3000, 1.0f, 3);
    model.m_bDeletionMode = 1;
    // The middle row runs from vertex 3000 to 5999, so the full path would take 2999 steps, well
    // past the limit.
    model.m_nPathVertex = 3000;
    const int end = 5999;
    // A row has 2999 squares, so square 2999 + 2998 is the last of the second row, and its first
    // triangle has the end vertex as a corner.
    const int length = PaintPathTo(model, 2 * (2999 + 2998), end, false);
    // 10,000 entries at six per step last for about 1,666 steps; the range leaves room for the
    // shorter neighbour lists at the row's start.
    EXPECT_GT(length, 1600);
    EXPECT_LT(length, 1700);
    // The end keeps its code because the path stops before reaching it, yet the part already
    // walked is cut, as the flag below shows.
    EXPECT_EQ(mesh.VertexColors[std::size_t(end)], 0);
    EXPECT_EQ(mesh.NoCutVertices, 0);
}

// Checks the status text for each class of colour code. The coordinates appear in another order
// than they are passed: X shows xyz[2], Y shows xyz[0] and Z shows xyz[1], so 1, 2, 3 reads as 3,
// 1, 2.
TEST(VertexStatus, ReadoutByCodeClass)
{
    SurfaceModel model;
    ASSERT_EQ(model.AppendMesh(), 0);
    SurfaceMesh& mesh = model.m_pMeshes[0] = gytest::PlanarGridMesh(2, 1.0f);
    const float xyz[3] = {1.0f, 2.0f, 3.0f};
    const std::string prefix = " Vertex: 0    X:   3.0  Y:   1.0  Z:   2.0     ";
    struct Case {
        std::int32_t code;
        std::string text;
    };
    // Patch codes come in pairs from 10000, even for convex and odd for concave: 10003 is (10003 -
    // 10000) / 2 + 1 = 2. LUT codes count from 1000, so 1005 is index 6. Code 500 belongs to no
    // class and gives no text.
    const Case cases[] = {
        {0, prefix + "Basic convex color -> R:  255  G:  178  B:   77"},
        {1, prefix + "Basic concave color -> R:   77  G:   77  B:   77"},
        {-1000, prefix + "Cut color -> R:  204  G:   26  B:   26"},
        {500, ""},
        {10003, prefix + "Fill color index (concave): 2 -> R: "},
        {10000, prefix + "Fill color index (convex): 1 -> R: "},
        {1005, prefix + "Func LUT color index: 6 -> R: "},
        {PackedRGBCode(1, 2, 3), prefix + "R:    1  G:    2  B:    3"},
    };
    for (const Case& c : cases) {
        mesh.VertexColors[0] = c.code;
        const std::string got = VertexStatusText(model, mesh, 0, xyz);
        // Only the start is compared, so a case may stop before colour values that come from the
        // model's tables. An empty expectation would match any text this way, hence the separate
        // check below.
        EXPECT_EQ(got.substr(0, c.text.size()), c.text) << c.code;
        if (c.text.empty()) {
            EXPECT_TRUE(got.empty());
        }
    }
}
