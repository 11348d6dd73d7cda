// Curvature classes and map, "Read func" and the colour resets.
#include "MeshTestData.h"
#include "VtkMeshScript.h"
#include "common/PythonScript.h"
#include "surface/morphing/MeshColoring.h"
#include "surface/window/SurfaceModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A model with a level-3 sphere (642 vertices) whose codes are all 0.
struct MclSphere {
    SurfaceModel model;
    // Points into model, so an MclSphere must not be copied: the copy's pointer would still lead
    // to the first one's mesh.
    SurfaceMesh* mesh = nullptr;
    MclSphere()
    {
        gytest::SphereModel(model);
        mesh = model.CurrentMesh();
        std::fill(mesh->VertexColors.begin(), mesh->VertexColors.end(), 0);
    }
};

// Counts exact codes, so the shades of a patch, such as 10004 and 10005, are counted apart.
int MclCount(const SurfaceMesh& mesh, std::int32_t code)
{
    return static_cast<int>(std::count(mesh.VertexColors.begin(), mesh.VertexColors.end(), code));
}

}  // namespace

TEST(MeshColoringCurvature, SphereIsConvexAndABiasAbove100MakesItConcave)
{
    MclSphere s;
    const int nv = s.mesh->NrOfVertices;
    // Vertex 0 starts out concave and must be reclassified, while the next three test codes that
    // need special handling. Patch codes change shade but keep their patch, and hidden and RGB
    // vertices keep their code, so nv - 3 vertices end at plain 0.
    s.mesh->VertexColors[0] = 1;
    s.mesh->VertexColors[1] = 10005;                // patch 2, concave shade
    s.mesh->VertexColors[2] = kDeletedVertexCode;   // hidden
    s.mesh->VertexColors[3] = PackedRGBCode(10, 20, 30);
    std::string message;
    ASSERT_TRUE(ColorByCurvatureInModel(s.model, false, message));
    EXPECT_EQ(MclCount(*s.mesh, 0), nv - 3);
    EXPECT_EQ(s.mesh->VertexColors[1], 10004);
    EXPECT_EQ(s.mesh->VertexColors[2], kDeletedVertexCode);
    EXPECT_EQ(s.mesh->VertexColors[3], PackedRGBCode(10, 20, 30));

    // At 101 even this convex sphere is classified as concave. The same three vertices stay out of
    // the count, and the patch vertex moves from 10004 to its odd partner 10005.
    s.model.m_nConvexConcaveBias = 101;
    ASSERT_TRUE(ColorByCurvatureInModel(s.model, false, message));
    EXPECT_EQ(MclCount(*s.mesh, 1), nv - 3);
    EXPECT_EQ(s.mesh->VertexColors[1], 10005);
    EXPECT_EQ(s.mesh->VertexColors[2], kDeletedVertexCode);
}

TEST(MeshColoringCurvature, LinkedReferenceGeometryIsUsed)
{
    MclSphere s;
    // The reference is the sphere with its normals turned outwards: concave.
    s.model.UseInfoFromFile = 1;
    // Positions are copied unchanged, so the flipped normals are the one difference between mesh
    // and reference. Classifying the mesh's own geometry would give 0, and the expected 1 shows
    // that the linked geometry was used.
    s.model.m_afRefX = s.mesh->VertexX;
    s.model.m_afRefY = s.mesh->VertexY;
    s.model.m_afRefZ = s.mesh->VertexZ;
    for (std::size_t i = 0; i < s.mesh->NormalX.size(); ++i) {
        s.model.m_afRefNX.push_back(-s.mesh->NormalX[i]);
        s.model.m_afRefNY.push_back(-s.mesh->NormalY[i]);
        s.model.m_afRefNZ.push_back(-s.mesh->NormalZ[i]);
    }
    std::string message;
    ASSERT_TRUE(ColorByCurvatureInModel(s.model, false, message));
    EXPECT_EQ(MclCount(*s.mesh, 1), s.mesh->NrOfVertices);
}

TEST(MeshColoringCurvature, TorusClassesAgreeWithTheSignOfTheMeanCurvature)
{
    // The shape and the comparison values come from Python, so without a suitable interpreter the
    // test is skipped, not failed.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy and scipy";
    // A torus (R 30, tube r 20: the inner side has negative mean curvature)
    // triangulated by marching cubes and evened out, with normals into the tube.
    const auto points = gytest::TempPath("mcl_torus_points"), normals = gytest::TempPath("mcl_torus_normals"),
               tris = gytest::TempPath("mcl_torus_tris"), codes = gytest::TempPath("mcl_torus_codes");
    // The grid spans 52 in x and y and 22 in z, just enough for the outer radius 30 + 20 = 50 and
    // the height 20. After smoothing, a vertex is put back at distance 20 from the nearest point
    // of the ring of radius 30, and its normal is the reversed direction. Mean curvature turns
    // negative inside where 30 + 40 cos(theta) is below 0, which needs a tube radius above half
    // the ring radius. The files hold little-endian 32-bit values.
    const char* makeTorus = R"PY(
import sys
import numpy as np
from skimage.measure import marching_cubes
from vtkmodules.vtkCommonCore import vtkPoints
from vtkmodules.vtkCommonDataModel import vtkCellArray, vtkPolyData
from vtkmodules.vtkFiltersCore import vtkWindowedSincPolyDataFilter
from vtkmodules.util.numpy_support import numpy_to_vtk, numpy_to_vtkIdTypeArray, vtk_to_numpy
R, r = 30.0, 20.0
x, y, z = np.mgrid[-52:53, -52:53, -22:23].astype(np.float64)
f = (np.sqrt(x * x + y * y) - R) ** 2 + z * z - r * r
v, t, _, _ = marching_cubes(f, 0.0)
v = v + np.array([-52.0, -52.0, -22.0])
# Even out the triangles, then put every vertex back onto the torus.
points = vtkPoints()
points.SetData(numpy_to_vtk(v, deep=True))
cells = vtkCellArray()
cells.SetCells(len(t), numpy_to_vtkIdTypeArray(np.hstack([np.full((len(t), 1), 3), t]).astype(np.int64).ravel(), deep=True))
poly = vtkPolyData()
poly.SetPoints(points)
poly.SetPolys(cells)
smooth = vtkWindowedSincPolyDataFilter()
smooth.SetInputData(poly)
smooth.SetNumberOfIterations(30)
smooth.SetPassBand(0.05)
smooth.NormalizeCoordinatesOn()
smooth.Update()
v = vtk_to_numpy(smooth.GetOutput().GetPoints().GetData()).astype(np.float64)
rho = np.sqrt(v[:, 0] ** 2 + v[:, 1] ** 2)
core = np.stack([R * v[:, 0] / rho, R * v[:, 1] / rho, np.zeros(len(v))], axis=1)
out = (v - core) / np.linalg.norm(v - core, axis=1)[:, None]
v = core + r * out
v.astype('<f4').tofile(sys.argv[1])
(-out).astype('<f4').tofile(sys.argv[2])
t.astype('<i4').tofile(sys.argv[3])
)PY";
    ASSERT_TRUE(gytest::RunPython(makeTorus, {points.string(), normals.string(), tris.string()}));
    const std::vector<float> p = gytest::ReadRaw<float>(points), n = gytest::ReadRaw<float>(normals);
    const std::vector<std::int32_t> t = gytest::ReadRaw<std::int32_t>(tris);
    // Positions and normals are read in one loop with the same index, so their lengths must agree.
    ASSERT_EQ(p.size(), n.size());
    SurfaceMesh mesh;
    mesh.IndirectMesh = 0;
    mesh.NrOfVertices = static_cast<int>(p.size() / 3);
    // The files store x, y, z in turn, while the mesh keeps one array per coordinate.
    for (std::size_t i = 0; i < p.size(); i += 3) {
        mesh.VertexX.push_back(p[i]);
        mesh.VertexY.push_back(p[i + 1]);
        mesh.VertexZ.push_back(p[i + 2]);
        mesh.NormalX.push_back(n[i]);
        mesh.NormalY.push_back(n[i + 1]);
        mesh.NormalZ.push_back(n[i + 2]);
    }
    mesh.Neighbors.resize(static_cast<std::size_t>(mesh.NrOfVertices));
    // Adds b to the ring of a unless it is already there. An edge shared by two triangles is
    // visited twice, so without the search its end would be listed twice. At 12 entries the ring
    // is full and further neighbours are dropped.
    auto link = [&mesh](int a, int b) {
        MeshVertexRing& ring = mesh.Neighbors[static_cast<std::size_t>(a)];
        if (std::find(ring.neighbour, ring.neighbour + ring.count, b) == ring.neighbour + ring.count && ring.count < 12)
            ring.neighbour[ring.count++] = b;
    };
    // A triangle's three edges are linked in both directions, since a ring lists the neighbours of
    // one vertex alone.
    for (std::size_t i = 0; i + 2 < t.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            link(t[i + k], t[i + (k + 1) % 3]);
            link(t[i + (k + 1) % 3], t[i + k]);
        }
    mesh.VertexColors.assign(static_cast<std::size_t>(mesh.NrOfVertices), 0);
    // Classifies with the mesh's own geometry and a bias of 0, so a code depends on the shape
    // alone.
    ClassifyMeshCurvature(mesh, SamplingGeometryOf(mesh), 0);
    const int concave = MclCount(mesh, 1);
    // The band of negative mean curvature, where cos(theta) is below -0.75, covers about 9 percent
    // of the torus area. Bounds of 5 and 50 percent leave room for the triangulation but catch a
    // result that is all of one class or inverted.
    EXPECT_GT(concave, mesh.NrOfVertices / 20);
    EXPECT_LT(concave, mesh.NrOfVertices / 2);
    gytest::WriteRaw(codes, mesh.VertexColors);
    // The sign of VTK's mean curvature is oriented by the outermost vertex,
    // which is convex.
    const std::string compare = gytest::VtkMeshScript(R"PY(
from vtkmodules.vtkFiltersGeneral import vtkCurvatures
p = np.fromfile(sys.argv[1], dtype='<f4').reshape(-1, 3).astype(np.float64)
t = np.fromfile(sys.argv[2], dtype='<i4').reshape(-1, 3).astype(np.int64)
c = np.fromfile(sys.argv[3], dtype='<i4')
poly = vtk_poly(p, t)
f = vtkCurvatures()
f.SetInputData(poly)
f.SetCurvatureTypeToMean()
f.Update()
h = vtk_to_numpy(f.GetOutput().GetPointData().GetArray('Mean_Curvature'))
outer = np.argmax(p[:, 0] ** 2 + p[:, 1] ** 2)
if h[outer] < 0:
    h = -h
agree = np.mean((h > 0) == (c == 0))
print('agreement', agree)
sys.exit(0 if agree >= 0.95 else 1)
)PY");
    // The script turns VTK's sign so that the outermost vertex is positive, then counts the
    // vertices where positive curvature meets code 0. It exits with 0 from 95 percent agreement
    // upwards, which leaves room for vertices near the change of sign.
    const bool ok = gytest::RunPython(compare, {points.string(), tris.string(), codes.string()});
    // The files are removed before the result is checked. The outcome is kept in ok for that
    // reason.
    for (const auto& f : {points, normals, tris, codes})
        std::filesystem::remove(f);
    EXPECT_TRUE(ok);
}

TEST(MeshColoringCurvature, CurvatureMapAndTypeMismatch)
{
    MclSphere s;
    std::string message;
    // With true as second argument the curvature goes into a new surface map, and the vertex codes
    // stay as they were.
    ASSERT_TRUE(ColorByCurvatureInModel(s.model, true, message));
    const SurfaceMapSet& maps = s.mesh->Maps;
    ASSERT_EQ(maps.NrOfMaps, 1);
    EXPECT_EQ(maps.MapType, kSmpTypeT);
    EXPECT_EQ(maps.NrOfMapVertices, s.mesh->NrOfVertices);
    EXPECT_EQ(maps.MapSourceSRF, "<noname>");
    EXPECT_EQ(maps.Maps[0].MapName, "Curvature");
    EXPECT_FLOAT_EQ(maps.Maps[0].ThreshMax, 0.3f);
    EXPECT_EQ(maps.Maps[0].ClusterSize, 0);
    for (float v : maps.Maps[0].MapValues)
        EXPECT_LT(v, 0.0f);  // the sphere shrinks everywhere along its normals
    EXPECT_EQ(MclCount(*s.mesh, 0), s.mesh->NrOfVertices);  // codes untouched

    // Changing the type by hand makes the existing set incompatible with a curvature map. The
    // second call must refuse and leave the one map in place.
    s.mesh->Maps.MapType = kSmpTypeCorrelation;
    EXPECT_FALSE(ColorByCurvatureInModel(s.model, true, message));
    EXPECT_EQ(message, "ERROR: Surface maps do not fit - different statistical type.");
    EXPECT_EQ(s.mesh->Maps.NrOfMaps, 1);
}

TEST(MeshColoringCurvature, WideRingsStayWithinTheNeighbourhoodRoom)
{
    // Thirteen vertices each linked to twelve others: 12 + 144 candidates.
    SurfaceMesh mesh;
    // Each vertex is linked to the 12 others, the largest ring used here. Direct neighbours and
    // neighbours of neighbours add up to 156 candidates, although just 12 different ones exist, so
    // gathering them has to cope with many duplicates.
    mesh.IndirectMesh = 0;
    mesh.NrOfVertices = 13;
    for (int i = 0; i < 13; ++i) {
        // 0.4833 is about 2 pi / 13, so the 13 vertices make one turn of a helix that rises by 1
        // per vertex and no two of them coincide.
        const double t = i * 0.4833;
        mesh.VertexX.push_back(static_cast<float>(10 * std::cos(t)));
        mesh.VertexY.push_back(static_cast<float>(10 * std::sin(t)));
        mesh.VertexZ.push_back(static_cast<float>(i));
        mesh.NormalX.push_back(0.0f);
        mesh.NormalY.push_back(0.0f);
        mesh.NormalZ.push_back(1.0f);
        MeshVertexRing ring;
        for (int k = 1; k <= 12; ++k)
            ring.neighbour[ring.count++] = (i + k) % 13;
        mesh.Neighbors.push_back(ring);
        // 5 is neither class, so a vertex left out by the classification would be noticed.
        mesh.VertexColors.push_back(5);
    }
    ClassifyMeshCurvature(mesh, SamplingGeometryOf(mesh), 0);
    // The shape has no obvious class, so the test accepts either and checks that a valid one was
    // written.
    for (int c : mesh.VertexColors)
        EXPECT_TRUE(c == 0 || c == 1);
}

TEST(MeshColoringResets, ResetsKeepOrShowHiddenVertices)
{
    SurfaceMesh mesh;
    mesh.IndirectMesh = 0;
    // One code of each kind: both curvature shades, patch codes in even and odd shade, an overlay
    // colour, a hidden vertex, an RGB colour and a code beyond the patches.
    mesh.VertexColors = {0, 1, 10004, 10019, 1005, -1000, PackedRGBCode(1, 2, 3), 10021};
    // Copied before the first reset, so that both functions start from the same codes.
    SurfaceMesh second = mesh;
    ResetMeshColors(mesh);
    EXPECT_EQ(mesh.VertexColors, (std::vector<std::int32_t>{0, 0, 0, 0, 0, -1000, 0, 0}));
    // Patch colours are kept but brought to their even shade, so 10019 becomes 10018. 10021 is not
    // taken for a patch and goes to 0, like the overlay and RGB colours.
    ResetCurvatureColors(second, false);
    EXPECT_EQ(second.VertexColors, (std::vector<std::int32_t>{0, 0, 10004, 10018, 0, -1000, 0, 0}));
    // With true, hidden vertices are shown again and patches are cleared as well, which leaves
    // plain 0 everywhere.
    ResetCurvatureColors(second, true);
    EXPECT_EQ(second.VertexColors, std::vector<std::int32_t>(8, 0));
}

// ---- Read func -------------------------------------------------------------------------

namespace {

// One vertex at (10, 10, 10) with its normal along +x: the depths d sample
// the voxels (10 - d, 10, 10).
struct MclReadFunc {
    SurfaceMesh mesh;
    std::vector<float> map = std::vector<float>(20 * 20 * 20, 0.0f);
    // Byte 118 stands for the value 0, and a byte b for (b - 118) / 117, so the volume starts out
    // empty.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(20 * 20 * 20, 118);
    // Holds raw pointers into the vectors above, so the struct must stay where it was built while
    // it is in use.
    VolumeMapColoringSource src;
    MclReadFunc()
    {
        mesh.IndirectMesh = 0;
        mesh.NrOfVertices = 1;
        mesh.VertexX = {10.0f};
        mesh.VertexY = {10.0f};
        mesh.VertexZ = {10.0f};
        mesh.NormalX = {1.0f};
        mesh.NormalY = {0.0f};
        mesh.NormalZ = {0.0f};
        mesh.VertexColors = {0};
        mesh.Neighbors.resize(1);
        src.floatMap.values = map.data();
        src.floatMap.xStart = src.floatMap.yStart = src.floatMap.zStart = 0;
        // Inclusive ends: 0 to 19 covers the 20 voxels of an axis.
        src.floatMap.xEnd = src.floatMap.yEnd = src.floatMap.zEnd = 19;
        src.dimX = src.dimY = src.dimZ = 20;
        src.threshMin = 0.2f;
        src.threshMax = 0.8f;
    }
    // Gives the float voxel (x, 10, 10). Depth d reads x = 10 - d, so At(8) is the sample at depth
    // 2, stored at 8 + 20 * 210 = 4208.
    float& At(int x) { return map[static_cast<std::size_t>(x + 20 * (10 + 20 * 10))]; }
    std::uint8_t& ByteAt(int x) { return bytes[static_cast<std::size_t>(x + 20 * (10 + 20 * 10))]; }
    // Projects once and returns the vertex's code. The code is not reset beforehand, so a run that
    // colours nothing returns what an earlier run left.
    std::int32_t Run(float from, float to)
    {
        ProjectVolumeMapToMesh(mesh, SamplingGeometryOf(mesh), src, from, to);
        return mesh.VertexColors[0];
    }
};

}  // namespace

TEST(MeshColoringReadFunc, DepthRangeCases)
{
    struct Case {
        // Depth 2 is voxel x = 8 and depth 0 is voxel x = 10. The voxel between them stays 0 and
        // still counts in the average.
        float from, to, atDepth2, atDepth0;
        std::int32_t expected;
    };
    const Case cases[] = {
        {0.0f, 2.0f, 0.9f, 0.0f, 1001},   // three depths: J = 0.3, index trunc(1.5)
        {2.0f, 0.0f, 0.9f, 0.9f, 0},      // no depth sampled: the code stays
        {0.0f, 0.0f, 0.9f, 0.0f, 0},      // depth 0 only: J = 0 is below the threshold
        {2.0f, 2.0f, 0.8f, 0.0f, 1009},   // J = the upper threshold
        {2.0f, 2.0f, 50.0f, 0.0f, 1009},  // far above it: still 1009
        {0.0f, 0.0f, 0.0f, -0.5f, 1014},  // negative: index trunc(4.5)
    };
    // In the first case J is (0.9 + 0 + 0) / 3 = 0.3, and (0.3 - 0.2) / 0.6 * 9 = 1.5 is cut to
    // index 1, code 1001. In the last, 0.5 gives 4.5 and index 4, and negative values count from
    // 1010, hence 1014.
    for (const Case& c : cases) {
        // A new object per case, since both the map and the vertex code keep their values between
        // runs.
        MclReadFunc r;
        r.At(8) = c.atDepth2;
        r.At(10) = c.atDepth0;
        EXPECT_EQ(r.Run(c.from, c.to), c.expected) << c.from << ".." << c.to << " " << c.atDepth2;
    }
}

TEST(MeshColoringReadFunc, HiddenVerticesClusterTestAndOutsideTheVolume)
{
    MclReadFunc r;
    // 0.9 lies above the upper threshold and would colour the vertex 1009, so an unchanged code
    // below has to come from the condition under test.
    r.At(10) = 0.9f;
    r.mesh.VertexColors[0] = -1000;
    EXPECT_EQ(r.Run(0.0f, 0.0f), -1000);
    r.mesh.VertexColors[0] = 0;
    // This cluster test rejects whatever it is asked about, and a rejected sample must leave the
    // code alone.
    r.src.clusterTest = [](int, int, int, int) { return false; };
    EXPECT_EQ(r.Run(0.0f, 0.0f), 0);
    // An empty function switches the cluster test off, so the last case depends on the position
    // alone.
    r.src.clusterTest = {};
    r.mesh.VertexX[0] = 500.0f;  // every sample outside the volume
    EXPECT_EQ(r.Run(0.0f, 2.0f), 0);
}

TEST(MeshColoringReadFunc, ByteMapsAndLags)
{
    MclReadFunc r;
    // Without float values the byte map is read instead, provided that its show flag is set.
    r.src.floatMap.values = nullptr;
    r.src.byteMap1 = r.bytes.data();
    r.src.showMap1 = true;
    r.ByteAt(10) = 118 + 117;  // 1.0: top colour
    EXPECT_EQ(r.Run(0.0f, 0.0f), 1009);
    // (11 - 118) / 117 is about -0.91, beyond the upper threshold in size, so the negative colours
    // give 1010 + 9 = 1019.
    r.ByteAt(10) = 11;  // about -0.91
    EXPECT_EQ(r.Run(0.0f, 0.0f), 1019);
    // Cleared by hand, because the next run is expected to write nothing and would otherwise
    // return 1019.
    r.mesh.VertexColors[0] = 0;
    r.ByteAt(10) = 10;  // below 11: not a negative value
    EXPECT_EQ(r.Run(0.0f, 0.0f), 0);
    // Lag colouring: lag 3 of 4 lags gives index 19 (positive) and 9 (negative, capped).
    std::vector<std::uint8_t> lags(r.bytes.size(), 10 + 3);
    r.src.lagVolume = lags.data();
    r.src.ccMapFormat = 1;
    r.src.mapLags = 4;
    // Lag 3 of 0 to 3 is the last one, index 19, so a positive value gets 1000 + 19 = 1019. The
    // negative value below starts at 1010 and is capped at 9, which happens to give the same code.
    r.ByteAt(10) = 118 + 117;
    EXPECT_EQ(r.Run(0.0f, 0.0f), 1019);
    r.ByteAt(10) = 11;
    EXPECT_EQ(r.Run(0.0f, 0.0f), 1019);
    // The byte is still the negative one, so index 0 gives 1010 here and not 1000.
    r.src.mapLags = 1;  // a single lag: index 0
    EXPECT_EQ(r.Run(0.0f, 0.0f), 1010);
    // No byte map flagged as shown: nothing is read.
    r.mesh.VertexColors[0] = 0;
    r.src.showMap1 = false;
    EXPECT_EQ(r.Run(0.0f, 0.0f), 0);
}

TEST(MeshColoringReadFunc, ColourAndLagIndexRules)
{
    EXPECT_EQ(OverlayColorIndex(0.4f, 0.4f, 0.8f), 0);
    EXPECT_EQ(OverlayColorIndex(0.8f, 0.4f, 0.8f), 9);
    // A huge value must be capped at 9 and not overflow when it is turned into an integer.
    EXPECT_EQ(OverlayColorIndex(1e30f, 0.4f, 0.8f), 9);
    // Equal thresholds leave no range to divide by, and a value above them gets the top index.
    EXPECT_EQ(OverlayColorIndex(0.5f, 0.4f, 0.4f), 9);
    EXPECT_EQ(LagColorIndex(0.0f, 5), 0);
    EXPECT_EQ(LagColorIndex(4.0f, 5), 19);
    // Lags 0 to 4 are spread over the indices 0 to 19, so lag 2 gives 2 / 4 * 19 = 9.5, cut to 9.
    // Lag 40 is capped at 19.
    EXPECT_EQ(LagColorIndex(2.0f, 5), 9);
    EXPECT_EQ(LagColorIndex(40.0f, 5), 19);
    // A single lag would mean a division by zero, so the index is fixed at 0.
    EXPECT_EQ(LagColorIndex(3.0f, 1), 0);
}
