#pragma once
// Measures of a mesh's folds, written here from their definitions for the
// morphing tests and benchmark: triangles that face against their edge
// neighbours (normals more than 90 degrees apart), pairs of edge neighbours
// whose normals lie more than 120 degrees apart, triangles without area and
// edges without length. No gtest: the benchmarks include it too.

#include "surface/meshes/SurfaceMesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace gytest {

struct MeshFoldCounts {
    int againstAllThree = 0;  // triangles facing against each of their three edge neighbours
    int againstTwo = 0;       // ... against exactly two of them
    int pairsOver120 = 0;     // neighbouring pairs with normals more than 120 degrees apart
    int zeroArea = 0;         // triangles of (practically) no area
    int zeroEdges = 0;        // edges of (practically) no length
};

// The unit normal and twice the area of every triangle, in double.
inline std::vector<std::array<double, 4>> TriangleNormalsAndAreas(const SurfaceMesh& m)
{
    std::vector<std::array<double, 4>> out(std::size_t(m.NrOfTriangles));
    for (int t = 0; t < m.NrOfTriangles; ++t) {
        const std::int32_t* c = &m.Triangles[3 * std::size_t(t)];
        const auto p = [&](int k, int axis) {
            const std::vector<float>& a = axis == 0 ? m.VertexX : axis == 1 ? m.VertexY : m.VertexZ;
            return double(a[std::size_t(c[k])]);
        };
        const double u[3] = {p(1, 0) - p(0, 0), p(1, 1) - p(0, 1), p(1, 2) - p(0, 2)};
        const double w[3] = {p(2, 0) - p(0, 0), p(2, 1) - p(0, 1), p(2, 2) - p(0, 2)};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        out[std::size_t(t)] = {len > 0 ? n[0] / len : 0, len > 0 ? n[1] / len : 0, len > 0 ? n[2] / len : 0, len};
    }
    return out;
}

// The neighbour of each triangle across each of its edges (corner k to
// corner k + 1), -1 where none runs the other way along it, in a mesh whose
// triangles are consistently oriented (each inner edge met once in each
// direction).
inline std::vector<std::array<int, 3>> EdgeNeighbours(const SurfaceMesh& m)
{
    const auto key = [&m](std::int32_t a, std::int32_t b) {
        return std::uint64_t(std::uint32_t(a)) * std::uint64_t(std::uint32_t(m.NrOfVertices)) + std::uint32_t(b);
    };
    std::unordered_map<std::uint64_t, int> edgeOf;  // directed edge -> its triangle
    edgeOf.reserve(3 * std::size_t(m.NrOfTriangles));
    for (int t = 0; t < m.NrOfTriangles; ++t) {
        const std::int32_t* c = &m.Triangles[3 * std::size_t(t)];
        for (int k = 0; k < 3; ++k)
            edgeOf[key(c[k], c[(k + 1) % 3])] = t;
    }
    std::vector<std::array<int, 3>> across(std::size_t(m.NrOfTriangles), {-1, -1, -1});
    for (int t = 0; t < m.NrOfTriangles; ++t) {
        const std::int32_t* c = &m.Triangles[3 * std::size_t(t)];
        for (int k = 0; k < 3; ++k)
            if (const auto other = edgeOf.find(key(c[(k + 1) % 3], c[k])); other != edgeOf.end())
                across[std::size_t(t)][std::size_t(k)] = other->second;
    }
    return across;
}

// The counts of a mesh whose triangles are consistently oriented (each inner
// edge met once in each direction). An area below 1e-6 square voxels and a
// length below 1e-6 voxels count as none.
inline MeshFoldCounts CountMeshFolds(const SurfaceMesh& m)
{
    MeshFoldCounts counts;
    const std::vector<std::array<double, 4>> n = TriangleNormalsAndAreas(m);
    const std::vector<std::array<int, 3>> across = EdgeNeighbours(m);
    const auto dot = [&n](int a, int b) {
        const auto& p = n[std::size_t(a)];
        const auto& q = n[std::size_t(b)];
        return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
    };
    const auto coord = [&m](std::int32_t v, int axis) {
        const std::vector<float>& a = axis == 0 ? m.VertexX : axis == 1 ? m.VertexY : m.VertexZ;
        return double(a[std::size_t(v)]);
    };
    for (int t = 0; t < m.NrOfTriangles; ++t) {
        const std::int32_t* c = &m.Triangles[3 * std::size_t(t)];
        counts.zeroArea += 0.5 * n[std::size_t(t)][3] < 1e-6;
        int against = 0;
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = c[k], b = c[(k + 1) % 3];
            const int other = across[std::size_t(t)][std::size_t(k)];
            if (other < 0)
                continue;
            const double d = dot(t, other);
            against += d < 0.0;
            if (t < other)
                counts.pairsOver120 += d < -0.5;
            if (a < b) {
                const double dx = coord(a, 0) - coord(b, 0), dy = coord(a, 1) - coord(b, 1),
                             dz = coord(a, 2) - coord(b, 2);
                counts.zeroEdges += std::sqrt(dx * dx + dy * dy + dz * dz) < 1e-6;
            }
        }
        counts.againstAllThree += against == 3;
        counts.againstTwo += against == 2;
    }
    return counts;
}

// How smooth a mesh is: its median and longest edge (over its neighbour
// rings) and the largest distance of a vertex from its neighbours' mean. A
// smooth surface keeps the last near the median edge's scale or below; a
// spike or a torn-out tatter lies several median edges from its ring.
struct MeshSmoothness {
    double medianEdge = 0.0;
    double longestEdge = 0.0;
    double largestOffset = 0.0;
    int beyondOneEdge = 0;   // vertices more than one median edge from their neighbours' mean
    int beyondTwoEdges = 0;  // ... more than two
};

inline MeshSmoothness MeasureMeshSmoothness(const SurfaceMesh& m)
{
    MeshSmoothness s;
    std::vector<double> edges, offsets;
    for (int v = 0; v < m.NrOfVertices; ++v) {
        const auto i = std::size_t(v);
        const MeshVertexRing& r = m.Neighbors[i];
        double c[3] = {0.0, 0.0, 0.0};
        for (int k = 0; k < r.count; ++k) {
            const auto l = std::size_t(r.neighbour[k]);
            const double d[3] = {double(m.VertexX[l]) - m.VertexX[i], double(m.VertexY[l]) - m.VertexY[i],
                                 double(m.VertexZ[l]) - m.VertexZ[i]};
            for (int a = 0; a < 3; ++a)
                c[a] += d[a];
            if (r.neighbour[k] > v)
                edges.push_back(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
        }
        if (r.count > 0)
            offsets.push_back(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / r.count);
    }
    if (edges.empty())
        return s;
    std::nth_element(edges.begin(), edges.begin() + std::ptrdiff_t(edges.size() / 2), edges.end());
    s.medianEdge = edges[edges.size() / 2];
    s.longestEdge = *std::max_element(edges.begin(), edges.end());
    for (const double o : offsets) {
        s.largestOffset = std::max(s.largestOffset, o);
        s.beyondOneEdge += o > s.medianEdge;
        s.beyondTwoEdges += o > 2.0 * s.medianEdge;
    }
    return s;
}

// The largest move of a vertex in `steps` more plain smoothing steps (every
// vertex half the way to its neighbours' mean, all at once). A tail, a thin
// strand hanging from the surface, shrinks back towards its root; a smooth
// surface hardly moves.
inline double LargestSettlingMove(const SurfaceMesh& m, int steps = 20)
{
    const auto nv = std::size_t(m.NrOfVertices);
    std::vector<double> p(3 * nv), q(3 * nv);
    for (std::size_t v = 0; v < nv; ++v) {
        p[3 * v] = m.VertexX[v];
        p[3 * v + 1] = m.VertexY[v];
        p[3 * v + 2] = m.VertexZ[v];
    }
    for (int step = 0; step < steps; ++step) {
        for (std::size_t v = 0; v < nv; ++v) {
            const MeshVertexRing& r = m.Neighbors[v];
            for (int a = 0; a < 3; ++a) {
                double c = 0.0;
                for (int k = 0; k < r.count; ++k)
                    c += p[3 * std::size_t(r.neighbour[k]) + std::size_t(a)];
                q[3 * v + std::size_t(a)] = r.count > 0 ? 0.5 * (p[3 * v + std::size_t(a)] + c / r.count)
                                                        : p[3 * v + std::size_t(a)];
            }
        }
        p.swap(q);
    }
    double largest = 0.0;
    for (std::size_t v = 0; v < nv; ++v)
        largest = std::max(largest, std::hypot(p[3 * v] - m.VertexX[v], p[3 * v + 1] - m.VertexY[v],
                                               p[3 * v + 2] - m.VertexZ[v]));
    return largest;
}

}  // namespace gytest
