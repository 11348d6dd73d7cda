#include "surface/meshes/BoundaryReconstruction.h"

#include "document/formats/LargeBuffer.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// The corners of a voxel by slot: 0 at -0.5 and 1 at +0.5 from its centre on x, y, z.
constexpr int kBrcSlotOffset[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                      {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};

// One face of a voxel: the neighbour across it, the slots of its corners V1 to
// V4, the pair each corner gets (corner after, corner before on the square's
// cycle, as indices 0..3 of V1..V4), the order the corners get their pairs,
// and the two triangles.
struct BrcFace {
    int dx, dy, dz;
    int slot[4];
    int pair[4][2];
    int order[4];
    int triangle[2][3];
};

// Pair patterns: A for faces 1, 4 and 5, B for faces 2, 3 and 6.
#define GY_BRC_PAIRS_A {{1, 2}, {3, 0}, {0, 3}, {2, 1}}
#define GY_BRC_PAIRS_B {{2, 1}, {0, 3}, {3, 0}, {1, 2}}
constexpr BrcFace kBrcFaces[6] = {
    {-1, 0, 0, {0, 3, 4, 6}, GY_BRC_PAIRS_A, {0, 2, 1, 3}, {{0, 1, 3}, {3, 2, 0}}},
    {+1, 0, 0, {1, 2, 5, 7}, GY_BRC_PAIRS_B, {0, 2, 1, 3}, {{0, 3, 1}, {3, 0, 2}}},
    {0, -1, 0, {0, 1, 4, 5}, GY_BRC_PAIRS_B, {0, 1, 2, 3}, {{0, 3, 1}, {3, 0, 2}}},
    {0, +1, 0, {3, 2, 6, 7}, GY_BRC_PAIRS_A, {0, 1, 2, 3}, {{0, 1, 2}, {1, 3, 2}}},
    {0, 0, -1, {0, 1, 3, 2}, GY_BRC_PAIRS_A, {0, 1, 2, 3}, {{0, 3, 2}, {3, 0, 1}}},
    {0, 0, +1, {4, 5, 6, 7}, GY_BRC_PAIRS_B, {0, 1, 2, 3}, {{1, 2, 3}, {2, 1, 0}}},
};
#undef GY_BRC_PAIRS_A
#undef GY_BRC_PAIRS_B

// The vertex of every corner point of two neighbouring corner planes: the
// plane at z - 0.5 of the voxel slice being built (shared with the slice
// before it) and the plane at z + 0.5. At most one vertex exists at a point,
// and only squares of the slices beside a plane reach its points, so the two
// planes are the whole map from corner points to vertices that a slice needs.
template <class Cell>
class BrcCornerPlanes {
public:
    BrcCornerPlanes(int dimX, int dimY, Cell empty)
        : m_stride(std::size_t(dimX) + 1), m_size(m_stride * (std::size_t(dimY) + 1)), m_empty(empty),
          m_cells(2 * m_size, empty)
    {
    }
    // The cell of corner (cx, cy) on the lower (dz 0) or upper (dz 1) plane.
    Cell& At(int cx, int cy, int dz) { return m_cells[(dz == 0 ? m_low : m_size - m_low) + std::size_t(cy) * m_stride + std::size_t(cx)]; }
    // The upper plane becomes the lower one; the new upper plane is empty.
    void Advance()
    {
        m_low = m_size - m_low;
        std::fill(m_cells.begin() + std::ptrdiff_t(m_size - m_low), m_cells.begin() + std::ptrdiff_t(2 * m_size - m_low),
                  m_empty);
    }

private:
    std::size_t m_stride, m_size;
    Cell m_empty;
    std::vector<Cell> m_cells;
    std::size_t m_low = 0;  // offset of the lower plane: 0 or m_size
};

// Visits the boundary voxels in scan order; f(x, y, z, voxel pointer) returns
// false to stop. Returns false when stopped.
template <class F>
bool BrcForEachBoundaryVoxel(const BoundaryVolume& v, F&& f)
{
    const std::size_t sy = std::size_t(v.dimX), sz = sy * std::size_t(v.dimY);
    for (int z = 1; z <= v.dimZ - 2; ++z) {
        for (int y = 1; y <= v.dimY - 2; ++y) {
            const std::uint8_t* row = v.data + std::size_t(z) * sz + std::size_t(y) * sy;
            for (int x = 1; x <= v.dimX - 2; ++x)
                if (row[x] == kBoundaryVoxelValue && !f(x, y, z, row + x))
                    return false;
        }
        f(-1, -1, z, nullptr);  // the end of slice z
    }
    return true;
}

inline std::ptrdiff_t BrcNeighbourOffset(const BoundaryVolume& v, const BrcFace& face)
{
    return std::ptrdiff_t(face.dx) + std::ptrdiff_t(face.dy) * v.dimX +
           std::ptrdiff_t(face.dz) * std::ptrdiff_t(v.dimX) * v.dimY;
}

}  // namespace

const char* BoundaryBuildMessage(BoundaryBuildStatus status)
{
    switch (status) {
    case BoundaryBuildStatus::TooManyVertices:
        return "Too many vertices!";
    case BoundaryBuildStatus::TooManyTriangles:
        return "Too many triangles!";
    case BoundaryBuildStatus::TooManyNeighbors:
        return "Too many vertex neighbors!";
    case BoundaryBuildStatus::Ok:
        break;
    }
    return "";
}

BoundaryCounts CountBoundary(const BoundaryVolume& volume)
{
    BoundaryCounts counts;
    if (!volume.Valid() || volume.dimX < 3 || volume.dimY < 3 || volume.dimZ < 3)
        return counts;
    std::ptrdiff_t offset[6];
    for (int f = 0; f < 6; ++f)
        offset[f] = BrcNeighbourOffset(volume, kBrcFaces[f]);
    BrcCornerPlanes<std::uint8_t> marks(volume.dimX, volume.dimY, 0);
    BrcForEachBoundaryVoxel(volume, [&](int x, int y, int, const std::uint8_t* p) {
        if (!p) {
            marks.Advance();
            return true;
        }
        // Before each voxel the build needs fewer than maxTriangles / 2 - 8
        // vertices and fewer than maxTriangles - 12 triangles made.
        counts.capacity = std::max({counts.capacity, 2 * (counts.corners + 9), 2 * counts.squares + 13});
        for (int f = 0; f < 6; ++f) {
            if (p[offset[f]] >= kOutsideBelow)
                continue;
            ++counts.squares;
            for (int slot : kBrcFaces[f].slot) {
                const int* o = kBrcSlotOffset[slot];
                std::uint8_t& m = marks.At(x + o[0], y + o[1], o[2]);
                counts.corners += m == 0;
                m = 1;
            }
        }
        return true;
    });
    return counts;
}

std::string BoundaryLimitMessage(BoundaryBuildStatus status, const BoundaryCounts& counts, int maxTriangles)
{
    if (status != BoundaryBuildStatus::TooManyVertices && status != BoundaryBuildStatus::TooManyTriangles)
        return BoundaryBuildMessage(status);
    return std::string(BoundaryBuildMessage(status)) + " The boundary of the segmented region has " +
           std::to_string(counts.corners) + " vertices and " + std::to_string(2 * counts.squares) +
           " triangles; the reconstruction has room for " + std::to_string(maxTriangles / 2) + " vertices and " +
           std::to_string(maxTriangles) + " triangles (MaxNrOfTriangles " + std::to_string(maxTriangles) +
           "). Reconstruct it with a MaxNrOfTriangles: of at least " + std::to_string(counts.capacity) +
           " in the Create Mesh dialog, or from a coarser volume or a smaller region. The meshes were left as they "
           "were.";
}

void OrderVertexRing(MeshVertexRing& ring)
{
    const int n = std::clamp(ring.count, 0, 12);
    if (n < 2) {
        ring.count = 0;
        return;
    }
    std::int32_t t[12];
    std::copy(ring.neighbour, ring.neighbour + n, t);
    std::int32_t out[12];
    int len = 0;
    out[len++] = t[0];
    out[len++] = t[1];
    for (int r = 0; r < n / 2 - 1; ++r)
        for (int j = 2; j < n; j += 2)
            if (t[j] == out[len - 1]) {
                out[len++] = t[j + 1];
                break;
            }
    if (len > 1 && out[len - 1] == out[0])
        --len;
    std::copy(out, out + len, ring.neighbour);
    std::fill(ring.neighbour + len, ring.neighbour + 12, 0);
    ring.count = len;
}

BoundaryBuildStatus BuildBoundaryMesh(const BoundaryVolume& volume, int maxTriangles, SurfaceMesh& mesh, int& over6)
{
    mesh = SurfaceMesh();
    over6 = 0;
    const std::int64_t cv = maxTriangles / 2, ct = maxTriangles;
    const BoundaryCounts counts = CountBoundary(volume);
    const auto vertices = static_cast<std::size_t>(std::clamp<std::int64_t>(counts.corners, 0, std::max<std::int64_t>(cv, 0)));
    const auto triangles = static_cast<std::size_t>(std::clamp<std::int64_t>(2 * counts.squares, 0, std::max<std::int64_t>(ct, 0)));
    // The arrays at their final sizes, on huge pages where they are large:
    // their first touch is most of the build's time otherwise.
    for (std::vector<float>* a : {&mesh.VertexX, &mesh.VertexY, &mesh.VertexZ}) {
        a->reserve(vertices);
        AdviseLargePages(a->data(), 4 * vertices);
    }
    mesh.Neighbors.reserve(vertices);
    AdviseLargePages(mesh.Neighbors.data(), sizeof(MeshVertexRing) * vertices);
    mesh.Triangles.reserve(3 * triangles);
    AdviseLargePages(mesh.Triangles.data(), 12 * triangles);

    BoundaryBuildStatus status = BoundaryBuildStatus::Ok;
    if (counts.squares > 0) {
        std::ptrdiff_t offset[6];
        for (int f = 0; f < 6; ++f)
            offset[f] = BrcNeighbourOffset(volume, kBrcFaces[f]);
        BrcCornerPlanes<std::int32_t> corners(volume.dimX, volume.dimY, -1);
        std::int64_t n = 0, t = 0;
        BrcForEachBoundaryVoxel(volume, [&](int x, int y, int z, const std::uint8_t* p) {
            if (!p) {
                corners.Advance();
                return true;
            }
            if (n >= cv - 8) {
                status = BoundaryBuildStatus::TooManyVertices;
                return false;
            }
            if (t >= ct - 12) {
                status = BoundaryBuildStatus::TooManyTriangles;
                return false;
            }
            for (int f = 0; f < 6; ++f) {
                if (p[offset[f]] >= kOutsideBelow)
                    continue;
                const BrcFace& face = kBrcFaces[f];
                std::int32_t v[4];
                for (int c = 0; c < 4; ++c) {
                    const int* o = kBrcSlotOffset[face.slot[c]];
                    std::int32_t& cell = corners.At(x + o[0], y + o[1], o[2]);
                    if (cell < 0) {
                        cell = static_cast<std::int32_t>(n++);
                        mesh.VertexX.push_back(static_cast<float>(x) - 0.5f + static_cast<float>(o[0]));
                        mesh.VertexY.push_back(static_cast<float>(y) - 0.5f + static_cast<float>(o[1]));
                        mesh.VertexZ.push_back(static_cast<float>(z) - 0.5f + static_cast<float>(o[2]));
                        mesh.Neighbors.emplace_back();
                    }
                    v[c] = cell;
                }
                for (int c : face.order) {
                    MeshVertexRing& ring = mesh.Neighbors[static_cast<std::size_t>(v[c])];
                    if (ring.count > 10) {
                        status = BoundaryBuildStatus::TooManyNeighbors;
                        return false;
                    }
                    ring.neighbour[ring.count] = v[face.pair[c][0]];
                    ring.neighbour[ring.count + 1] = v[face.pair[c][1]];
                    ring.count += 2;
                }
                for (const int* tri : face.triangle)
                    for (int k = 0; k < 3; ++k)
                        mesh.Triangles.push_back(v[tri[k]]);
                t += 2;
            }
            return true;
        });
    }
    if (status != BoundaryBuildStatus::Ok) {
        mesh = SurfaceMesh();
        return status;
    }

    const std::size_t nv = mesh.VertexX.size();
    for (MeshVertexRing& ring : mesh.Neighbors) {
        OrderVertexRing(ring);
        over6 += ring.count > 6;
    }
    mesh.NrOfVertices = static_cast<std::int32_t>(nv);
    mesh.NrOfTriangles = static_cast<std::int32_t>(mesh.Triangles.size() / 3);
    for (std::vector<float>* a : {&mesh.NormalX, &mesh.NormalY, &mesh.NormalZ}) {
        a->reserve(nv);
        AdviseLargePages(a->data(), 4 * nv);
        a->assign(nv, 0.0f);
    }
    mesh.VertexColors.reserve(nv);
    AdviseLargePages(mesh.VertexColors.data(), 4 * nv);
    mesh.VertexColors.assign(nv, 0);
    mesh.IndirectMesh = 0;
    return status;
}
