#pragma once
// Meshes and maps for the surface-map tests: a flat grid of vertices one
// millimetre apart (two triangles a cell, rings from the triangles) with
// normals along +z, and .smp bytes written here by hand, independently of
// the program's writer.

#include "platform/ByteReader.h"
#include "surface/maps/SurfaceMaps.h"
#include "surface/meshes/SurfaceMesh.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace gytest {

// A w x h grid in the plane z = z0, vertex (i, j) at (x0 + i·step, y0 + j·step).
inline SurfaceMesh FlatGridMesh(int w, int h, float step = 1.0f, float x0 = 0.0f, float y0 = 0.0f, float z0 = 0.0f)
{
    SurfaceMesh m;
    const int nv = w * h;
    m.NrOfVertices = nv;
    m.IndirectMesh = 0;
    m.HasGeometry = 1;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            m.VertexX.push_back(x0 + static_cast<float>(i) * step);
            m.VertexY.push_back(y0 + static_cast<float>(j) * step);
            m.VertexZ.push_back(z0);
        }
    m.NormalX.assign(static_cast<std::size_t>(nv), 0.0f);
    m.NormalY.assign(static_cast<std::size_t>(nv), 0.0f);
    m.NormalZ.assign(static_cast<std::size_t>(nv), 1.0f);
    m.VertexColors.assign(static_cast<std::size_t>(nv), 0);
    m.Neighbors.resize(static_cast<std::size_t>(nv));
    auto link = [&m](int a, int b) {
        MeshVertexRing& r = m.Neighbors[static_cast<std::size_t>(a)];
        if (std::find(r.neighbour, r.neighbour + r.count, b) == r.neighbour + r.count && r.count < 12)
            r.neighbour[r.count++] = b;
    };
    for (int j = 0; j + 1 < h; ++j)
        for (int i = 0; i + 1 < w; ++i) {
            const int a = j * w + i, b = a + 1, c = a + w, d = c + 1;
            for (int t : {a, b, d, a, d, c})
                m.Triangles.push_back(t);
            for (auto [p, q] : {std::pair{a, b}, {b, d}, {d, a}, {a, c}, {c, d}})
                link(p, q), link(q, p);
        }
    m.NrOfTriangles = static_cast<std::int32_t>(m.Triangles.size() / 3);
    return m;
}

// One map record as the test writes it into a file.
struct SmpTestMap {
    std::int32_t cluster = 50;
    std::uint8_t useCluster = 1;
    float tmin = 0.4f, tmax = 0.8f;
    std::int32_t df1 = 0, df2 = 0, reserved = 0;
    std::uint8_t colors[6] = {0, 0, 100, 0, 0, 255};
    std::uint8_t useColors = 1;
    float transp = 1.0f;
    std::string name = "<SMP>";
    std::vector<float> values;
};

// .smp bytes of a version, written field by field.
inline std::string SmpTestBytes(int version, std::int32_t nv, int type, int lags, const std::string& source,
                                const std::vector<SmpTestMap>& maps)
{
    ByteWriter w;
    w.U16(static_cast<std::uint16_t>(version));
    w.I32(nv);
    w.U16(static_cast<std::uint16_t>(maps.size()));
    w.U16(static_cast<std::uint16_t>(type));
    w.U16(static_cast<std::uint16_t>(lags));
    w.Text(source, true);
    for (const SmpTestMap& m : maps) {
        w.I32(m.cluster);
        if (version >= 2)
            w.U8(m.useCluster);
        w.F32(m.tmin);
        w.F32(m.tmax);
        w.I32(m.df1);
        w.I32(m.df2);
        w.I32(m.reserved);
        if (version >= 2) {
            w.Bytes(m.colors, 6);
            w.U8(m.useColors);
            w.F32(m.transp);
        }
        w.Text(m.name, true);
        for (float v : m.values)
            w.F32(v);
    }
    return w.Data();
}

}  // namespace gytest
