#include "MeshFoldCounts.h"
#include "surface/meshes/SphereMeshGenerator.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/picking/ReferenceAreaTools.h"
#include "surface/window/SurfaceModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A model whose current mesh is a sphere of radius r about (128, 128, 128)
// linked to the same sphere of radius refR.
void RatSphereModel(SurfaceModel& model, float r, float refR)
{
    ASSERT_EQ(model.AppendMesh(), 0);
    const float centre[3] = {128, 128, 128};
    SurfaceMesh& m = model.m_pMeshes[0];
    ASSERT_TRUE(MakeSphereMesh(3, r, centre, m));
    m.IndirectMesh = 0;
    m.HasGeometry = 1;
    std::copy(centre, centre + 3, m.MeshCenter);
    model.UseInfoFromFile = 1;
    for (int v = 0; v < m.NrOfVertices; ++v) {
        const auto i = std::size_t(v);
        model.m_afRefX.push_back(128 + (m.VertexX[i] - 128) * refR / r);
        model.m_afRefY.push_back(128 + (m.VertexY[i] - 128) * refR / r);
        model.m_afRefZ.push_back(128 + (m.VertexZ[i] - 128) * refR / r);
    }
}

// The summed triangle area, computed here.
double RatTestArea(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& z,
                   const SurfaceMesh& m)
{
    double sum = 0;
    for (int t = 0; t < m.NrOfTriangles; ++t) {
        const auto a = std::size_t(m.Triangles[std::size_t(3 * t)]), b = std::size_t(m.Triangles[std::size_t(3 * t + 1)]),
                   c = std::size_t(m.Triangles[std::size_t(3 * t + 2)]);
        const double u[3] = {x[b] - x[a], y[b] - y[a], z[b] - z[a]}, v[3] = {x[c] - x[a], y[c] - y[a], z[c] - z[a]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        sum += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    return sum;
}

// A model whose current mesh is a flat strip of slivers in the plane z = 0,
// far from its centre (the origin): two rows of vertices along a line of
// slope 0.37 from (100, 100), the one a little below it and the other a
// little above, by 2/3 to 2 rounding steps of float at 100, varying from
// vertex to vertex. Every triangle faces the same way. Linked to the strip
// scaled by 1.25.
void RatSliverModel(SurfaceModel& model)
{
    ASSERT_EQ(model.AppendMesh(), 0);
    SurfaceMesh& m = model.m_pMeshes[0];
    const int columns = 400;
    const double step = 100.0 * std::numeric_limits<float>::epsilon();  // a rounding step at 100
    const double slope = 0.37, across[2] = {-slope / std::hypot(1.0, slope), 1.0 / std::hypot(1.0, slope)};
    std::vector<float> x, y, z;
    for (int i = 0; i < columns; ++i) {
        const double along[2] = {0.5 * i, 0.5 * i + 0.25};
        const double height[2] = {-2.0 * step * (1 + (i * 7) % 3) / 3.0, 2.0 * step * (1 + (i * 5) % 4) / 4.0};
        for (int k = 0; k < 2; ++k) {
            x.push_back(static_cast<float>(100.0 + along[k] + across[0] * height[k]));
            y.push_back(static_cast<float>(100.0 + slope * along[k] + across[1] * height[k]));
            z.push_back(0.0f);
        }
    }
    std::vector<std::int32_t> triangles;
    for (int i = 0; i + 1 < columns; ++i) {
        const int b = 2 * i, t = 2 * i + 1, b1 = 2 * i + 2, t1 = 2 * i + 3;
        triangles.insert(triangles.end(), {b, b1, t, b1, t1, t});
    }
    m.NrOfVertices = int(x.size());
    m.NrOfTriangles = int(triangles.size() / 3);
    m.VertexX = x;
    m.VertexY = y;
    m.VertexZ = z;
    m.NormalX.assign(x.size(), 0.0f);
    m.NormalY.assign(x.size(), 0.0f);
    m.NormalZ.assign(x.size(), 1.0f);
    m.VertexColors.assign(x.size(), 0);
    m.Triangles = triangles;
    m.IndirectMesh = 0;
    m.HasGeometry = 1;
    model.UseInfoFromFile = 1;
    for (std::size_t v = 0; v < x.size(); ++v) {
        model.m_afRefX.push_back(1.25f * x[v]);
        model.m_afRefY.push_back(1.25f * y[v]);
        model.m_afRefZ.push_back(0.0f);
    }
}

}  // namespace

TEST(ReferenceAreaTools, ScalingTurnsNoSliverOver)
{
    // Why: the ten passes round every coordinate to float, and a triangle
    // only a few rounding steps high turned over (on a real inflated
    // hemisphere at the repaint of step 480). A scaling keeps every angle.
    SurfaceModel model;
    ASSERT_NO_FATAL_FAILURE(RatSliverModel(model));
    const SurfaceMesh& m = model.m_pMeshes[0];
    const gytest::MeshFoldCounts before = gytest::CountMeshFolds(m);
    ASSERT_EQ(before.againstTwo + before.againstAllThree + before.zeroArea, 0);
    const std::vector<float> x0 = m.VertexX;
    const SurfaceAreaAdjustment r = AdjustSurfaceArea(model);
    ASSERT_TRUE(r.done);
    const gytest::MeshFoldCounts after = gytest::CountMeshFolds(m);
    EXPECT_EQ(after.againstTwo, 0);
    EXPECT_EQ(after.againstAllThree, 0);
    // Every vertex was scaled alike.
    EXPECT_GT(std::fabs(m.VertexX.back() / x0.back() - 1.0), 0.1);
    for (std::size_t v = 1; v < x0.size(); ++v)
        ASSERT_NEAR(m.VertexX[v] / x0[v], m.VertexX.back() / x0.back(), 1e-5) << v;
}

TEST(ReferenceAreaTools, AreaConvergesToTheReferenceArea)
{
    SurfaceModel model;
    RatSphereModel(model, 50.0f, 60.0f);
    const SurfaceMesh& m = model.m_pMeshes[0];
    const double reference = RatTestArea(model.m_afRefX, model.m_afRefY, model.m_afRefZ, m);
    const SurfaceAreaAdjustment r = AdjustSurfaceArea(model);
    ASSERT_TRUE(r.done);
    EXPECT_NEAR(RatTestArea(m.VertexX, m.VertexY, m.VertexZ, m) / reference, 1.0, 0.005);
    EXPECT_EQ(r.statusText.rfind("Initial mesh area: ", 0), 0u);
    // The centre stays where it is.
    double cx = 0;
    for (float x : m.VertexX)
        cx += x;
    EXPECT_NEAR(cx / m.NrOfVertices, 128.0, 1e-3);
}

TEST(ReferenceAreaTools, EqualAreasLeaveTheMeshAndNoLinkIsRefused)
{
    SurfaceModel model;
    RatSphereModel(model, 50.0f, 50.0f);
    const std::vector<float> before = model.m_pMeshes[0].VertexX;
    ASSERT_TRUE(AdjustSurfaceArea(model).done);
    EXPECT_EQ(model.m_pMeshes[0].VertexX, before);
    std::string message;
    const float radius = ComputeReferenceSphereRadius(model, message);
    const double area = RatTestArea(model.m_afRefX, model.m_afRefY, model.m_afRefZ, model.m_pMeshes[0]);
    EXPECT_NEAR(radius, std::sqrt(area / (4 * M_PI)), 1e-3);
    EXPECT_TRUE(message.empty());
    model.UseInfoFromFile = 0;
    const SurfaceAreaAdjustment r = AdjustSurfaceArea(model);
    EXPECT_FALSE(r.done);
    EXPECT_EQ(r.message, kNoReferenceLinkMessage);
    EXPECT_EQ(ComputeReferenceSphereRadius(model, message), -1.0f);
    EXPECT_EQ(message, kNoReferenceLinkMessage);
}

TEST(ReferenceAreaTools, UnfoldingVectorsOnePerPatchPresent)
{
    SurfaceModel model;
    RatSphereModel(model, 50.0f, 50.0f);
    SurfaceMesh& m = model.m_pMeshes[0];
    for (int v = 0; v < 30; ++v)
        m.VertexColors[std::size_t(v)] = 10000 + (v % 3) * 2 + (v % 2);
    model.ShowUnfoldingVectors = 1;
    BuildUnfoldingVectors(model);
    EXPECT_EQ(model.m_nDipoles, 3);
    for (int k = 0; k < 3; ++k) {
        const DipoleRecord& d = model.m_Dipoles[std::size_t(k)];
        EXPECT_EQ(d.name, "UnfoldVector");
        EXPECT_EQ(d.ox, model.ColorIndexVectors[k][1]);
        EXPECT_EQ(d.oy, -model.ColorIndexVectors[k][2]);
        EXPECT_EQ(d.size, 3.0f);
        double mx = 0;
        int n = 0;
        for (int v = k; v < 30; v += 3, ++n)
            mx += m.VertexX[std::size_t(v)];
        EXPECT_NEAR(d.x, mx / n - 128.0, 1e-3);
    }
    model.ShowUnfoldingVectors = 0;
    BuildUnfoldingVectors(model);
    EXPECT_EQ(model.m_nDipoles, 0);
}
