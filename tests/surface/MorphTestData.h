#pragma once
// Test meshes of the morphing and refinement: the octahedron, spheres of the
// generator, the 3 x 3 grid and noisy spheres; checks of the mesh's
// structure (cyclic rings that match the triangles, a closed and
// consistently oriented 2-manifold) written here from the definitions.

#include "surface/meshes/SphereMeshGenerator.h"
#include "surface/meshes/SurfaceMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace gytest {

// Whether b follows a in v's ring for every triangle (v, a, b) (else a follows b).
inline bool RingFollowsCornerOrder(const SurfaceMesh& m)
{
    const std::int32_t* t = m.Triangles.data();
    const MeshVertexRing& r = m.Neighbors[std::size_t(t[0])];
    for (int k = 0; k < r.count; ++k)
        if (r.neighbour[k] == t[1])
            return r.neighbour[(k + 1) % r.count] == t[2];
    return true;
}

// Rings from the triangles of a closed mesh: with `forward` b follows a for
// every triangle (v, a, b), else a follows b.
inline void RingsFromTriangles(SurfaceMesh& m, bool forward)
{
    std::vector<std::map<int, int>> next(std::size_t(m.NrOfVertices));
    for (int t = 0; t < m.NrOfTriangles; ++t) {
        const std::int32_t* c = &m.Triangles[3 * std::size_t(t)];
        for (int k = 0; k < 3; ++k) {
            const int v = c[k], a = c[(k + 1) % 3], b = c[(k + 2) % 3];
            if (forward)
                next[std::size_t(v)][a] = b;
            else
                next[std::size_t(v)][b] = a;
        }
    }
    m.Neighbors.assign(std::size_t(m.NrOfVertices), MeshVertexRing());
    for (int v = 0; v < m.NrOfVertices; ++v) {
        MeshVertexRing& r = m.Neighbors[std::size_t(v)];
        int n = next[std::size_t(v)].begin()->first;
        for (std::size_t k = 0; k < next[std::size_t(v)].size(); ++k) {
            r.neighbour[r.count++] = n;
            n = next[std::size_t(v)][n];
        }
    }
}

// The generator's sphere of a level (radius r around c).
inline SurfaceMesh GeneratorSphere(int level, float r, float cx = 128, float cy = 128, float cz = 128)
{
    SurfaceMesh m;
    const float c[3] = {cx, cy, cz};
    EXPECT_TRUE(MakeSphereMesh(level, r, c, m));
    m.IndirectMesh = 0;
    return m;
}

// The octahedron of radius r around c, ringed as the generator rings its spheres.
inline SurfaceMesh Octahedron(float r = 10, float cx = 100, float cy = 100, float cz = 100)
{
    SurfaceMesh m;
    m.NrOfVertices = 6;
    m.NrOfTriangles = 8;
    const float p[6][3] = {{r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, r}, {0, 0, -r}};
    for (const auto& q : p) {
        m.VertexX.push_back(cx + q[0]);
        m.VertexY.push_back(cy + q[1]);
        m.VertexZ.push_back(cz + q[2]);
        const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        // Inward, as the program's meshes face.
        m.NormalX.push_back(-q[0] / len);
        m.NormalY.push_back(-q[1] / len);
        m.NormalZ.push_back(-q[2] / len);
    }
    m.VertexColors.assign(6, 0);
    // Faces ordered as the generator's sphere orders its faces (checked by the
    // sign of the triple product against the sphere of level 1).
    m.Triangles = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
    const SurfaceMesh ref = GeneratorSphere(1, 10);
    auto outward = [](const SurfaceMesh& s, int t, const double centre[3]) {
        const std::int32_t* c = &s.Triangles[3 * std::size_t(t)];
        double P[3][3];
        for (int k = 0; k < 3; ++k) {
            P[k][0] = s.VertexX[std::size_t(c[k])] - centre[0];
            P[k][1] = s.VertexY[std::size_t(c[k])] - centre[1];
            P[k][2] = s.VertexZ[std::size_t(c[k])] - centre[2];
        }
        const double u[3] = {P[1][0] - P[0][0], P[1][1] - P[0][1], P[1][2] - P[0][2]};
        const double w[3] = {P[2][0] - P[0][0], P[2][1] - P[0][1], P[2][2] - P[0][2]};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        return n[0] * P[0][0] + n[1] * P[0][1] + n[2] * P[0][2] > 0;
    };
    const double own[3] = {cx, cy, cz}, refCentre[3] = {128, 128, 128};
    if (outward(m, 0, own) != outward(ref, 0, refCentre))
        for (int t = 0; t < 8; ++t)
            std::swap(m.Triangles[3 * std::size_t(t) + 1], m.Triangles[3 * std::size_t(t) + 2]);
    RingsFromTriangles(m, RingFollowsCornerOrder(ref));
    m.IndirectMesh = 0;
    m.HasGeometry = 1;
    return m;
}

// The generator's sphere with every position moved by a reproducible noise.
inline SurfaceMesh NoisySphere(int level, float r, float noise, unsigned seed = 7, float centre = 128)
{
    SurfaceMesh m = GeneratorSphere(level, r, centre, centre, centre);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-noise, noise);
    for (auto* a : {&m.VertexX, &m.VertexY, &m.VertexZ})
        for (float& v : *a)
            v += u(gen);
    return m;
}

// The grid of w x h vertices in the plane z = c with spacing s (a grid mesh:
// IndirectMesh 1, rows of w vertices).
inline SurfaceMesh FlatGrid(int w, int h, float s, float c = 50)
{
    SurfaceMesh m;
    m.NrOfVertices = w * h;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            m.VertexX.push_back(40 + i * s + 0.3f * float((i * 7 + j * 3) % 5));
            m.VertexY.push_back(40 + j * s + 0.2f * float((i * 5 + j) % 3));
            m.VertexZ.push_back(c + 0.5f * float((i + 2 * j) % 3));
            m.NormalX.push_back(0);
            m.NormalY.push_back(0);
            m.NormalZ.push_back(1);
        }
    m.VertexColors.assign(std::size_t(m.NrOfVertices), 0);
    m.IndirectMesh = 1;
    m.GridWidth = w;
    m.GridHeight = h;
    m.HasGeometry = 1;
    return m;
}

// Every ring holds distinct, valid neighbours; consecutive neighbours
// (cyclically) form a triangle with the vertex; the rings and the edges agree.
inline std::string RingProblem(const SurfaceMesh& m)
{
    std::set<std::array<int, 3>> triangles;
    for (int t = 0; t < m.NrOfTriangles; ++t) {
        std::array<int, 3> c = {m.Triangles[3 * std::size_t(t)], m.Triangles[3 * std::size_t(t) + 1],
                                m.Triangles[3 * std::size_t(t) + 2]};
        std::sort(c.begin(), c.end());
        triangles.insert(c);
    }
    for (int v = 0; v < m.NrOfVertices; ++v) {
        const MeshVertexRing& r = m.Neighbors[std::size_t(v)];
        if (r.count < 3 || r.count > 12)
            return "vertex " + std::to_string(v) + " has " + std::to_string(r.count) + " neighbours";
        for (int k = 0; k < r.count; ++k) {
            const int a = r.neighbour[k], b = r.neighbour[(k + 1) % r.count];
            if (a < 0 || a >= m.NrOfVertices || a == v)
                return "vertex " + std::to_string(v) + " has an invalid neighbour";
            std::array<int, 3> c = {v, a, b};
            std::sort(c.begin(), c.end());
            if (!triangles.count(c))
                return "ring of " + std::to_string(v) + ": " + std::to_string(a) + ", " + std::to_string(b) +
                       " form no triangle with it";
            const MeshVertexRing& ra = m.Neighbors[std::size_t(a)];
            if (std::find(ra.neighbour, ra.neighbour + ra.count, v) == ra.neighbour + ra.count)
                return "neighbour " + std::to_string(a) + " of " + std::to_string(v) + " does not list it";
        }
    }
    return {};
}

// A closed, consistently oriented 2-manifold: every directed edge exactly
// once, its reverse exactly once; Euler characteristic 2 for a sphere.
inline std::string ManifoldProblem(const SurfaceMesh& m)
{
    std::map<std::pair<int, int>, int> directed;
    for (int t = 0; t < m.NrOfTriangles; ++t)
        for (int k = 0; k < 3; ++k)
            ++directed[{m.Triangles[3 * std::size_t(t) + std::size_t(k)],
                        m.Triangles[3 * std::size_t(t) + std::size_t((k + 1) % 3)]}];
    for (const auto& [e, n] : directed) {
        if (n != 1)
            return "edge used twice in one direction";
        if (!directed.count({e.second, e.first}))
            return "open or inconsistently oriented edge";
    }
    const long long edges = static_cast<long long>(directed.size()) / 2;
    if (m.NrOfVertices - edges + m.NrOfTriangles != 2)
        return "Euler characteristic " + std::to_string(m.NrOfVertices - edges + m.NrOfTriangles);
    return {};
}

}  // namespace gytest
