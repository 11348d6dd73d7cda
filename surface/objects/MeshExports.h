#pragma once
// The current mesh written for other programs, Qt-free: a DXF file of 3D
// faces, an ASCII STL file and a VRML 1.0 scene with one colour, a colour per
// face or a colour per vertex. A triangle with a cut vertex (a negative
// colour code) is left out of the DXF and VRML faces and kept in the STL. A
// grid mesh gives no faces: DXF and STL without faces, VRML without point
// and index lists.

#include <cstdint>
#include <string>

class ReplacingFileWriter;
struct SurfaceMesh;
struct SurfaceColorTables;

namespace gy {

enum class VrmlColoring { OneColor, PerFace, PerVertex };

// Where the export text goes: into a string (tests, small meshes) or, in
// blocks, into a replacing writer.
class MeshExportSink {
public:
    explicit MeshExportSink(ReplacingFileWriter* writer = nullptr) : m_writer(writer) {}
    void Put(const char* text);
    void Put(const char* text, std::size_t size);
    [[gnu::format(printf, 2, 3)]] void Printf(const char* format, ...);
    // A number as "%<width>.<decimals>f" and as "%i" write it.
    void Fixed(double value, int width, int decimals);
    void Int(long long value);
    // Hands the rest to the writer; false when a write failed.
    bool Finish();
    const std::string& Text() const { return m_text; }

private:
    void FlushIfFull();
    ReplacingFileWriter* m_writer;
    std::string m_text;
    bool m_failed = false;
};

// sixDecimals: "%9.6f" instead of "%6.3f" for every number.
void WriteDxf(const SurfaceMesh& mesh, bool sixDecimals, MeshExportSink& out);
// mirrored: z mirrored about the centre, corners in the order a, c, b.
void WriteStl(const SurfaceMesh& mesh, bool sixDecimals, bool mirrored, MeshExportSink& out);
void WriteVrml(const SurfaceMesh& mesh, const SurfaceColorTables& tables, VrmlColoring coloring, bool mirrored,
               MeshExportSink& out);

std::string DxfText(const SurfaceMesh& mesh, bool sixDecimals);
std::string StlText(const SurfaceMesh& mesh, bool sixDecimals, bool mirrored);
std::string VrmlText(const SurfaceMesh& mesh, const SurfaceColorTables& tables, VrmlColoring coloring,
                     bool mirrored);

// The path an export writes: the chosen name when its extension is the
// export's in any case ("Brain.Dxf"), otherwise the name with ".<ext>" added.
std::string MeshExportPath(const std::string& chosen, const std::string& ext);

enum class MeshExportKind { Dxf, Stl, Vrml };
struct MeshExportRequest {
    MeshExportKind kind = MeshExportKind::Stl;
    bool sixDecimals = false;
    bool mirrored = false;
    VrmlColoring coloring = VrmlColoring::PerVertex;
};
// Writes the export through a replacing write. False with the export's
// message ("Can not open .dxf file !" and the like) when the file cannot be
// created or written; the old file is then untouched.
bool ExportMesh(const SurfaceMesh& mesh, const SurfaceColorTables& tables, const MeshExportRequest& request,
                const std::string& path, std::string& message);

}  // namespace gy
