#include "surface/objects/MeshExports.h"

#include "platform/ReplacingFile.h"
#include "surface/objects/FixedDecimals.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/meshes/VertexColors.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace gy {

namespace {

constexpr std::size_t kMexBlockBytes = 1u << 20;

bool MexIsTriangleMesh(const SurfaceMesh& mesh)
{
    return mesh.IndirectMesh == 0 && mesh.Triangles.size() >= 3 * static_cast<std::size_t>(mesh.NrOfTriangles);
}

int MexTriangles(const SurfaceMesh& mesh)
{
    return MexIsTriangleMesh(mesh) ? std::max(mesh.NrOfTriangles, 0) : 0;
}

// The three corners of triangle t when all lie within the vertex arrays.
bool MexCorners(const SurfaceMesh& mesh, int t, int v[3])
{
    const auto n = static_cast<std::int64_t>(
        std::min({mesh.VertexX.size(), mesh.VertexY.size(), mesh.VertexZ.size(), mesh.VertexColors.size()}));
    for (int k = 0; k < 3; ++k) {
        v[k] = mesh.Triangles[static_cast<std::size_t>(3 * t + k)];
        if (v[k] < 0 || v[k] >= n)
            return false;
    }
    return true;
}

std::int32_t MexCode(const SurfaceMesh& mesh, int v) { return mesh.VertexColors[static_cast<std::size_t>(v)]; }

bool MexIsCut(const SurfaceMesh& mesh, const int v[3])
{
    return MexCode(mesh, v[0]) < 0 || MexCode(mesh, v[1]) < 0 || MexCode(mesh, v[2]) < 0;
}

void MexDxfCorner(MeshExportSink& out, const SurfaceMesh& mesh, int v, int group, int width, int decimals)
{
    const std::size_t i = static_cast<std::size_t>(v);
    const double xyz[3] = {mesh.VertexX[i], mesh.VertexY[i], mesh.VertexZ[i]};
    for (int axis = 0; axis < 3; ++axis) {
        out.Int(group + 10 * axis);
        out.Put("\n", 1);
        out.Fixed(xyz[axis], width, decimals);
        out.Put("\n", 1);
    }
}

// prefix, three numbers separated by blanks, suffix.
void MexTriple(MeshExportSink& out, const char* prefix, double a, double b, double c, int width, int decimals,
               const char* suffix)
{
    out.Put(prefix);
    out.Fixed(a, width, decimals);
    out.Put(" ", 1);
    out.Fixed(b, width, decimals);
    out.Put(" ", 1);
    out.Fixed(c, width, decimals);
    out.Put(suffix);
}

// "            a, b, c, -1,\n" of an index list.
void MexIndexLine(MeshExportSink& out, int a, int b, int c)
{
    out.Put("            ", 12);
    out.Int(a);
    out.Put(", ", 2);
    out.Int(b);
    out.Put(", ", 2);
    out.Int(c);
    out.Put(", -1,\n", 6);
}

}  // namespace

void MeshExportSink::Put(const char* text) { Put(text, std::char_traits<char>::length(text)); }

void MeshExportSink::Put(const char* text, std::size_t size)
{
    m_text.append(text, size);
    FlushIfFull();
}

void MeshExportSink::Printf(const char* format, ...)
{
    char buf[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n > 0)
        Put(buf, std::min(static_cast<std::size_t>(n), sizeof buf - 1));
}

void MeshExportSink::Fixed(double value, int width, int decimals) { AppendFixed(m_text, value, width, decimals); }

void MeshExportSink::Int(long long value) { AppendInt(m_text, value); }

void MeshExportSink::FlushIfFull()
{
    if (m_writer && m_text.size() >= kMexBlockBytes) {
        m_failed = !m_writer->Write(m_text.data(), m_text.size()) || m_failed;
        m_text.clear();
    }
}

bool MeshExportSink::Finish()
{
    if (m_writer) {
        m_failed = !m_writer->Write(m_text.data(), m_text.size()) || m_failed;
        m_text.clear();
    }
    return !m_failed;
}

void WriteDxf(const SurfaceMesh& mesh, bool sixDecimals, MeshExportSink& out)
{
    const int width = sixDecimals ? 9 : 6, decimals = sixDecimals ? 6 : 3;
    out.Put("0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n");
    const int nt = MexTriangles(mesh);
    for (int t = 0; t < nt; ++t) {
        int v[3];
        if (!MexCorners(mesh, t, v) || MexIsCut(mesh, v))
            continue;
        out.Put("0\n3DFACE\n8\nGY\n62\n7\n");
        MexDxfCorner(out, mesh, v[0], 10, width, decimals);
        MexDxfCorner(out, mesh, v[1], 11, width, decimals);
        MexDxfCorner(out, mesh, v[2], 12, width, decimals);
        MexDxfCorner(out, mesh, v[2], 13, width, decimals);
    }
    out.Put("0\nENDSEC\n0\nEOF\n");
}

void WriteStl(const SurfaceMesh& mesh, bool sixDecimals, bool mirrored, MeshExportSink& out)
{
    const int width = sixDecimals ? 9 : 6, decimals = sixDecimals ? 6 : 3;
    const float* c = mesh.MeshCenter;
    out.Put("solid GYMESH\n");
    const int nt = MexTriangles(mesh);
    for (int t = 0; t < nt; ++t) {
        int v[3];
        if (!MexCorners(mesh, t, v))
            continue;
        double p[3][3];
        for (int k = 0; k < 3; ++k) {
            const std::size_t i = static_cast<std::size_t>(v[k]);
            p[k][0] = mesh.VertexX[i];
            p[k][1] = mesh.VertexY[i];
            p[k][2] = mesh.VertexZ[i];
        }
        const double u[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const double w[3] = {p[2][0] - p[1][0], p[2][1] - p[1][1], p[2][2] - p[1][2]};
        double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (double& x : n)
            x = len > 0.0 ? x / len : 0.0;
        if (mirrored)
            n[2] = -n[2];
        MexTriple(out, "  facet normal ", -n[0] + 0.0, -n[1] + 0.0, -n[2] + 0.0, width, decimals,
                  "\n    outer loop\n");
        const int order[3] = {0, mirrored ? 2 : 1, mirrored ? 1 : 2};
        for (int k : order) {
            const double z = mirrored ? c[2] - p[k][2] : p[k][2] - c[2];
            MexTriple(out, "      vertex ", p[k][0] - c[0], p[k][1] - c[1], z, width, decimals, "\n");
        }
        out.Put("    endloop\n  endfacet\n");
    }
    out.Put("endsolid\n");
}

void WriteVrml(const SurfaceMesh& mesh, const SurfaceColorTables& tables, VrmlColoring coloring, bool mirrored,
               MeshExportSink& out)
{
    out.Put("#VRML V1.0 ascii\n\n"
            "DEF scene Separator { # scene beginning\n"
            "    Info {\n"
            "        string \"Scene made by Gyrolux\"\n"
            "    }\n"
            "    DEF GYMESH Separator { # GYMESH beginning\n"
            "        WWWAnchor {\n"
            "            name \"GYMESH\"\n"
            "        }\n"
            "        ShapeHints {\n"
            "            creaseAngle 60\n"
            "            faceType UNKNOWN_FACE_TYPE\n"
            "        }\n");
    if (coloring == VrmlColoring::OneColor) {
        out.Put("        Material {\n");
        out.Printf("            diffuseColor %6.3f %6.3f %6.3f\n", double{mesh.Color1[0]}, double{mesh.Color1[1]},
                   double{mesh.Color1[2]});
        out.Put("            ambientColor 0.20 0.20 0.20\n            shininess 0.20\n        }\n");
    }
    if (MexIsTriangleMesh(mesh)) {
        const float* c = mesh.MeshCenter;
        const std::size_t nv = std::min(
            {mesh.VertexX.size(), mesh.VertexY.size(), mesh.VertexZ.size(),
             static_cast<std::size_t>(std::max(mesh.NrOfVertices, 0))});
        out.Put("        Coordinate3 {\n            point [\n");
        for (std::size_t i = 0; i < nv; ++i) {
            const double z = mirrored ? c[2] - mesh.VertexZ[i] : mesh.VertexZ[i] - c[2];
            MexTriple(out, "            ", (mesh.VertexX[i] - c[0]) * 0.2, (mesh.VertexY[i] - c[1]) * 0.2, z * 0.2, 6,
                      3, ",\n");
        }
        out.Put("            ]\n        }\n");
        std::vector<std::int32_t> codes;  // the per-face colour list
        if (coloring == VrmlColoring::PerVertex) {
            out.Put("        MaterialBinding {\n            value PER_VERTEX_INDEXED\n        }\n"
                    "        Material {\n            diffuseColor [\n");
            out.Printf("            %6.3f %6.3f %6.3f,\n", double{mesh.Color1[0]}, double{mesh.Color1[1]},
                       double{mesh.Color1[2]});
            out.Printf("            %6.3f %6.3f %6.3f\n", double{mesh.Color2[0]}, double{mesh.Color2[1]},
                       double{mesh.Color2[2]});
            out.Put("            ]\n        }\n");
        } else if (coloring == VrmlColoring::PerFace) {
            const std::size_t ncodes = std::min(nv, mesh.VertexColors.size());
            for (std::size_t i = 0; i < ncodes; ++i) {
                const std::int32_t code = mesh.VertexColors[i];
                if (code < 0 || std::find(codes.begin(), codes.end(), code) == codes.end())
                    codes.push_back(code);
            }
            out.Put("        MaterialBinding {\n            value PER_FACE_INDEXED\n        }\n"
                    "        Material {\n            diffuseColor [\n");
            for (std::size_t k = 0; k < codes.size(); ++k) {
                float rgb[3];
                GetVertexColor(codes[k], mesh, tables, rgb);
                out.Printf(k + 1 < codes.size() ? "            %6.3f %6.3f %6.3f,\n" : "            %6.3f %6.3f %6.3f\n",
                           double{rgb[0]}, double{rgb[1]}, double{rgb[2]});
            }
            out.Put("            ]\n        }\n");
        }
        const int nt = MexTriangles(mesh);
        out.Put("        IndexedFaceSet {\n            coordIndex [\n");
        for (int t = 0; t < nt; ++t) {
            int v[3];
            if (!MexCorners(mesh, t, v) || MexIsCut(mesh, v))
                continue;
            MexIndexLine(out, v[0], mirrored ? v[2] : v[1], mirrored ? v[1] : v[2]);
        }
        out.Put("            ]\n");
        if (coloring == VrmlColoring::PerVertex) {
            out.Put("            materialIndex [\n");
            for (int t = 0; t < nt; ++t) {
                int v[3];
                if (!MexCorners(mesh, t, v) || MexIsCut(mesh, v))
                    continue;
                const int m[3] = {MexCode(mesh, v[0]) == 0 ? 0 : 1, MexCode(mesh, v[1]) == 0 ? 0 : 1,
                                  MexCode(mesh, v[2]) == 0 ? 0 : 1};
                MexIndexLine(out, m[0], mirrored ? m[2] : m[1], mirrored ? m[1] : m[2]);
            }
            out.Put("            ]\n");
        } else if (coloring == VrmlColoring::PerFace) {
            out.Put("            materialIndex [\n");
            for (int t = 0; t < nt; ++t) {
                int v[3];
                if (!MexCorners(mesh, t, v) || MexIsCut(mesh, v))
                    continue;
                const std::int32_t a = MexCode(mesh, v[0]), b = MexCode(mesh, v[1]), cc = MexCode(mesh, v[2]);
                const std::int32_t code = (a == b || a == cc || b != cc) ? a : b;
                const auto it = std::find(codes.begin(), codes.end(), code);
                const int index = it == codes.end() ? 0 : static_cast<int>(it - codes.begin());
                out.Put("            ", 12);
                out.Int(index);
                out.Put(t + 1 == nt ? "\n" : ",\n");
            }
            out.Put("            ]\n");
        }
        out.Put("        }\n");
    }
    out.Put("    } # GYMESH end\n} # scene end\n");
}

std::string DxfText(const SurfaceMesh& mesh, bool sixDecimals)
{
    MeshExportSink out;
    WriteDxf(mesh, sixDecimals, out);
    return out.Text();
}

std::string StlText(const SurfaceMesh& mesh, bool sixDecimals, bool mirrored)
{
    MeshExportSink out;
    WriteStl(mesh, sixDecimals, mirrored, out);
    return out.Text();
}

std::string VrmlText(const SurfaceMesh& mesh, const SurfaceColorTables& tables, VrmlColoring coloring, bool mirrored)
{
    MeshExportSink out;
    WriteVrml(mesh, tables, coloring, mirrored, out);
    return out.Text();
}

std::string MeshExportPath(const std::string& chosen, const std::string& ext)
{
    std::string have = std::filesystem::path(chosen).extension().string();
    if (!have.empty())
        have.erase(0, 1);
    std::transform(have.begin(), have.end(), have.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return have == ext ? chosen : chosen + "." + ext;
}

bool ExportMesh(const SurfaceMesh& mesh, const SurfaceColorTables& tables, const MeshExportRequest& request,
                const std::string& path, std::string& message)
{
    const char* failure = request.kind == MeshExportKind::Dxf   ? "Can not open .dxf file !"
                          : request.kind == MeshExportKind::Stl ? "Can not open .stl file !"
                                                                : "Can not open .wrl file !";
    ReplacingFileWriter writer;
    if (!writer.Open(path)) {
        message = failure;
        return false;
    }
    MeshExportSink out(&writer);
    switch (request.kind) {
    case MeshExportKind::Dxf:
        WriteDxf(mesh, request.sixDecimals, out);
        break;
    case MeshExportKind::Stl:
        WriteStl(mesh, request.sixDecimals, request.mirrored, out);
        break;
    case MeshExportKind::Vrml:
        WriteVrml(mesh, tables, request.coloring, request.mirrored, out);
        break;
    }
    if (!out.Finish() || !writer.Commit()) {
        message = failure;
        return false;
    }
    return true;
}

}  // namespace gy
