// The exports read by other programs: the STL of a closed sphere accepted by
// admesh (one closed part of the sphere's volume, every edge matched, no
// facet to turn round, no normal to fix) and read by VTK's vtkSTLReader with
// the mesh's triangle count, cut triangles included; the DXF parsed by ezdxf
// with one 3DFACE per triangle that is not cut, on layer "GY" in colour 7,
// with the stored corners.

#include "MeshTestData.h"

#include "common/FileBytes.h"
#include "common/MediaTools.h"
#include "common/PythonScript.h"
#include "surface/objects/MeshExports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

// A level-3 sphere whose first vertices are cut (negative code); the count of
// triangles that keep all their corners.
struct MxoSphere {
    SurfaceModel model;
    int visibleTriangles = 0;
};

void MxoMakeSphere(MxoSphere& s)
{
    gytest::SphereModel(s.model);
    SurfaceMesh& m = s.model.m_pMeshes[0];
    for (int v = 0; v < 40; ++v)
        m.VertexColors[static_cast<std::size_t>(v)] = -1;
    for (int t = 0; t < m.NrOfTriangles; ++t) {
        bool cut = false;
        for (int c = 0; c < 3; ++c)
            cut = cut || m.VertexColors[static_cast<std::size_t>(m.Triangles[static_cast<std::size_t>(3 * t + c)])] < 0;
        s.visibleTriangles += cut ? 0 : 1;
    }
}

std::string MxoExport(const MxoSphere& s, gy::MeshExportKind kind, const std::string& name)
{
    gy::MeshExportRequest request;
    request.kind = kind;
    request.sixDecimals = kind == gy::MeshExportKind::Dxf;
    const std::string path = gytest::TempPath(name).string();
    std::string message;
    EXPECT_TRUE(gy::ExportMesh(s.model.m_pMeshes[0], s.model, request, path, message)) << message;
    return path;
}

// The number after "<label> :" in admesh's report (its "Original" column).
int MxoAdmeshValue(const std::string& report, const std::string& label)
{
    std::smatch m;
    if (!std::regex_search(report, m, std::regex(label + R"(\s*:\s*(-?\d+))")))
        return -1;
    return std::stoi(m[1]);
}

std::string MxoReadAll(const std::string& path)
{
    std::ifstream in(path);
    return gytest::StreamBytes(in);
}

}  // namespace

TEST(MeshExportsOutside, StlAcceptedByAdmeshAndReadByVtk)
{
    MxoSphere s;
    MxoMakeSphere(s);
    const int triangles = s.model.m_pMeshes[0].NrOfTriangles;
    ASSERT_LT(s.visibleTriangles, triangles);
    const std::string stl = MxoExport(s, gy::MeshExportKind::Stl, "outside.stl");

    ASSERT_EQ(::access("/usr/bin/admesh", X_OK), 0) << "admesh is missing (scripts/install-deps.sh installs it)";
    std::string report;
    ASSERT_TRUE(gytest::RunMediaTool({"/usr/bin/admesh", stl}, report)) << report;
    EXPECT_NE(report.find("File type          : ASCII STL file"), std::string::npos) << report;
    EXPECT_NE(report.find("Header             : solid GYMESH"), std::string::npos) << report;
    EXPECT_EQ(MxoAdmeshValue(report, "Number of facets"), triangles) << report;
    EXPECT_EQ(MxoAdmeshValue(report, "Number of parts"), 1) << report;
    EXPECT_EQ(MxoAdmeshValue(report, "Total disconnected facets"), 0) << report;
    EXPECT_EQ(MxoAdmeshValue(report, "Degenerate facets"), 0) << report;
    // Facets counter-clockwise seen from outside, each normal as its corners give it.
    EXPECT_EQ(MxoAdmeshValue(report, "Facets reversed"), 0) << report;
    EXPECT_EQ(MxoAdmeshValue(report, "Backwards edges"), 0) << report;
    EXPECT_EQ(MxoAdmeshValue(report, "Normals fixed"), 0) << report;
    std::smatch volume;
    ASSERT_TRUE(std::regex_search(report, volume, std::regex(R"(Volume\s*:\s*(-?[0-9.]+))"))) << report;
    EXPECT_NEAR(std::stod(volume[1]), 4.0 / 3.0 * 3.14159265 * 50.0 * 50.0 * 50.0, 0.05 * 523599.0);

    const std::string out = gytest::TempPath("outside_vtk.txt").string();
    ASSERT_TRUE(gytest::RunPython(R"PY(
import sys
from vtkmodules.vtkIOGeometry import vtkSTLReader
r = vtkSTLReader()
r.SetFileName(sys.argv[1])
r.MergingOff()
r.Update()
p = r.GetOutput()
b = p.GetBounds()
with open(sys.argv[2], 'w') as fh:
    fh.write('%d %d %.3f %.3f\n' % (p.GetNumberOfPolys(), r.GetErrorCode(), b[1] - b[0], (b[0] + b[1]) / 2))
)PY",
                                  {stl, out}));
    std::istringstream vtk(MxoReadAll(out));
    int polys = 0, error = -1;
    double width = 0, middle = 1e9;
    vtk >> polys >> error >> width >> middle;
    EXPECT_EQ(polys, triangles);
    EXPECT_EQ(error, 0);
    EXPECT_NEAR(width, 100.0, 1.0);  // the sphere of radius 50, centred on its mesh centre
    EXPECT_NEAR(middle, 0.0, 1.0);
    std::filesystem::remove(stl);
    std::filesystem::remove(out);
}

TEST(MeshExportsOutside, DxfParsedByEzdxfWithOneFacePerVisibleTriangle)
{
    MxoSphere s;
    MxoMakeSphere(s);
    const std::string dxf = MxoExport(s, gy::MeshExportKind::Dxf, "outside.dxf");
    const std::string out = gytest::TempPath("outside_ezdxf.txt").string();
    ASSERT_TRUE(gytest::RunPython(R"PY(
import sys
import ezdxf
doc = ezdxf.readfile(sys.argv[1])
faces = [e for e in doc.modelspace() if e.dxftype() == '3DFACE']
others = [e for e in doc.modelspace() if e.dxftype() != '3DFACE']
layers = set(e.dxf.layer for e in faces)
colours = set(e.dxf.color for e in faces)
f = faces[0]
with open(sys.argv[2], 'w') as fh:
    fh.write('%d %d %s %s\n' % (len(faces), len(others), ','.join(sorted(layers)),
                                ','.join(str(c) for c in sorted(colours))))
    for k in range(4):
        fh.write('%.6f %.6f %.6f\n' % tuple(f[k]))
)PY",
                                  {dxf, out}))
        << "python3-ezdxf reads the DXF (scripts/install-deps.sh installs it)";
    std::istringstream in(MxoReadAll(out));
    int faces = 0, others = -1;
    std::string layers, colours;
    in >> faces >> others >> layers >> colours;
    EXPECT_EQ(faces, s.visibleTriangles);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(layers, "GY");
    EXPECT_EQ(colours, "7");

    // The first face is the first triangle that is not cut: a, b, c, c.
    const SurfaceMesh& m = s.model.m_pMeshes[0];
    int t = 0;
    while (m.VertexColors[static_cast<std::size_t>(m.Triangles[3 * t])] < 0 ||
           m.VertexColors[static_cast<std::size_t>(m.Triangles[3 * t + 1])] < 0 ||
           m.VertexColors[static_cast<std::size_t>(m.Triangles[3 * t + 2])] < 0)
        ++t;
    const int corners[4] = {m.Triangles[3 * t], m.Triangles[3 * t + 1], m.Triangles[3 * t + 2], m.Triangles[3 * t + 2]};
    for (int v : corners) {
        double x = 0, y = 0, z = 0;
        in >> x >> y >> z;
        EXPECT_NEAR(x, m.VertexX[static_cast<std::size_t>(v)], 1e-5);
        EXPECT_NEAR(y, m.VertexY[static_cast<std::size_t>(v)], 1e-5);
        EXPECT_NEAR(z, m.VertexZ[static_cast<std::size_t>(v)], 1e-5);
    }
    std::filesystem::remove(dxf);
    std::filesystem::remove(out);
}
