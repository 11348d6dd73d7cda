#pragma once
// Test data of the mesh builders and mesh files: byte volumes with voxels
// set by hand, a small closed mesh (a tetrahedron with its rings), and .srf
// files written here independently of the program's writer (binary layouts
// of any version, the text variant).

#include "platform/MessageBox.h"
#include "surface/meshes/BoundaryReconstruction.h"
#include "surface/meshes/MeshBuilders.h"
#include "surface/meshes/SurfaceMesh.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace gytest {

// A byte volume, 0 everywhere until set.
struct ByteVolume {
    int dimX, dimY, dimZ;
    std::vector<std::uint8_t> data;

    ByteVolume(int x, int y, int z, std::uint8_t fill = 0)
        : dimX(x), dimY(y), dimZ(z), data(std::size_t(x) * std::size_t(y) * std::size_t(z), fill)
    {
    }
    std::uint8_t& At(int x, int y, int z)
    {
        return data[(std::size_t(z) * std::size_t(dimY) + std::size_t(y)) * std::size_t(dimX) + std::size_t(x)];
    }
    BoundaryVolume View() const { return BoundaryVolume{data.data(), dimX, dimY, dimZ}; }
};

// A model holding one sphere of level 3 (642 vertices) as its mesh.
inline void SphereModel(SurfaceModel& model)
{
    const int dims[3] = {256, 256, 256};
    MessageRecorder quiet;
    ASSERT_TRUE(CreateSphereMeshInModel(model, 0, "1280", 50.0f, dims, {}));
    ASSERT_EQ(model.m_nMeshes, 1);
}

// Four boundary voxels alternating in the 2 x 2 x 2 block at (2, 2, 2) of a
// 6-cube: twelve squares meet at the block's centre point.
inline ByteVolume CornerOnlyVolume()
{
    ByteVolume v(6, 6, 6, 0);
    for (int k : {0, 1})
        for (int j : {0, 1})
            for (int i : {0, 1})
                if ((i + j + k) % 2 == 0)
                    v.At(2 + i, 2 + j, 2 + k) = 235;
    return v;
}

// A tetrahedron with inward-facing triangles, its rings, distinct codes and
// colours.
inline SurfaceMesh Tetrahedron()
{
    SurfaceMesh m;
    m.NrOfVertices = 4;
    m.NrOfTriangles = 4;
    m.VertexX = {0, 10, 0, 0};
    m.VertexY = {0, 0, 10, 0};
    m.VertexZ = {0, 0, 0, 10};
    m.NormalX = {0.5f, -1, 0, 0};
    m.NormalY = {0.5f, 0, -1, 0};
    m.NormalZ = {0.5f, 0, 0, -1};
    m.VertexColors = {0, 1, 1005, 10002};
    // Inward: (B - A) x (C - A) points to the centroid.
    m.Triangles = {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2};
    m.Neighbors.resize(4);
    const std::int32_t rings[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}};
    for (int v = 0; v < 4; ++v) {
        m.Neighbors[std::size_t(v)].count = 3;
        for (int k = 0; k < 3; ++k)
            m.Neighbors[std::size_t(v)].neighbour[k] = rings[v][k];
    }
    m.MeshCenter[0] = 128;
    m.MeshCenter[1] = 127;
    m.MeshCenter[2] = 126;
    const float c1[4] = {0.1f, 0.2f, 0.3f, 1.0f}, c2[4] = {0.4f, 0.5f, 0.6f, 0.5f};
    std::memcpy(m.Color1, c1, sizeof c1);
    std::memcpy(m.Color2, c2, sizeof c2);
    m.IndirectMesh = 0;
    m.HasGeometry = 1;
    return m;
}

// The binary layout of the mesh in a version, written value by value: colours
// from 1.0, the strip count and strips from 3.0.
inline std::string SrfBytes(const SurfaceMesh& m, float version, const std::vector<std::int32_t>& strips = {})
{
    std::string out;
    auto put = [&out](const void* p) { out.append(static_cast<const char*>(p), 4); };
    auto f = [&put](float v) { put(&v); };
    auto i = [&put](std::int32_t v) { put(&v); };
    f(version);
    i(0);
    i(m.NrOfVertices);
    i(m.NrOfTriangles);
    for (float c : m.MeshCenter)
        f(c);
    for (const auto* a : {&m.VertexX, &m.VertexY, &m.VertexZ, &m.NormalX, &m.NormalY, &m.NormalZ})
        for (float v : *a)
            f(v);
    if (version >= 1.0f) {
        for (float c : m.Color1)
            f(c);
        for (float c : m.Color2)
            f(c);
    }
    for (std::int32_t c : m.VertexColors)
        i(c);
    for (const MeshVertexRing& r : m.Neighbors) {
        i(r.count);
        for (int k = 0; k < r.count; ++k)
            i(r.neighbour[k]);
    }
    for (std::int32_t t : m.Triangles)
        i(t);
    if (version >= 3.0f) {
        i(static_cast<std::int32_t>(strips.size()));
        for (std::int32_t s : strips)
            i(s);
    }
    return out;
}

// The text variant of an ordinary mesh: "file-format-version-1.0 0" with
// colours, or the older "f0" without.
inline std::string SrfText(const SurfaceMesh& m, bool version1)
{
    std::ostringstream s;
    s << (version1 ? "file-format-version-1.0 0\n" : "f0\n");
    s << m.NrOfVertices << " " << m.NrOfTriangles << "\n";
    s << m.MeshCenter[0] << " " << m.MeshCenter[1] << " " << m.MeshCenter[2] << "\n";
    for (int v = 0; v < m.NrOfVertices; ++v)
        s << m.VertexX[std::size_t(v)] << " " << m.VertexY[std::size_t(v)] << " " << m.VertexZ[std::size_t(v)] << "\n";
    for (int v = 0; v < m.NrOfVertices; ++v)
        s << m.NormalX[std::size_t(v)] << " " << m.NormalY[std::size_t(v)] << " " << m.NormalZ[std::size_t(v)] << "\n";
    if (version1)
        for (const float* c : {m.Color1, m.Color2})
            s << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << "\n";
    for (std::int32_t c : m.VertexColors)
        s << c << "\n";
    for (const MeshVertexRing& r : m.Neighbors) {
        s << r.count;
        for (int k = 0; k < r.count; ++k)
            s << " " << r.neighbour[k];
        s << "\n";
    }
    for (int t = 0; t < m.NrOfTriangles; ++t)
        s << m.Triangles[3 * std::size_t(t)] << " " << m.Triangles[3 * std::size_t(t) + 1] << " "
          << m.Triangles[3 * std::size_t(t) + 2] << "\n";
    return s.str();
}

// The text variant of a grid mesh of w x h vertices in the plane y = 0.
inline std::string SrfGridText(int nv, int w, int h, float spacing)
{
    std::ostringstream s;
    s << "file-format-version-1.0 1\n" << nv << " " << w << " " << h << " " << spacing << "\n64 0 64\n";
    for (int v = 0; v < nv; ++v)
        s << (v % w) * spacing << " 0 " << (v / w) * spacing << "\n";
    for (int v = 0; v < nv; ++v)
        s << "0 1 0\n";
    s << "1 0.7 0.3 1\n0.3 0.3 0.3 1\n";
    for (int v = 0; v < nv; ++v)
        s << "0\n";
    return s.str();
}

// A folder of its own below the temporary folder, removed with its files.
class MeshTestFolder {
public:
    explicit MeshTestFolder(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~MeshTestFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(File(name), std::ios::binary) << bytes;
        return File(name);
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path m_path;
};

}  // namespace gytest
