#pragma once
// The current mesh written for other programs, Qt-free: a DXF file of 3D
// faces, an ASCII STL file and a VRML 1.0 scene with one colour, a colour per
// face or a colour per vertex. A triangle with a cut vertex (a negative
// colour code) is left out of the DXF and VRML faces and kept in the STL. A
// grid mesh gives no faces: DXF and STL without faces, VRML without point
// and index lists.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ReplacingFileWriter;
struct SurfaceMesh;
struct SurfaceColorTables;

namespace gy {

enum class VrmlColoring { OneColor, PerFace, PerVertex };

// A growing block of text that numbers are formatted into directly.
class ExportText {
public:
    // A place for `bytes` more characters; Advance to the end of what was
    // written there.
    char* Room(std::size_t bytes)
    {
        if (m_capacity - m_size < bytes)
            Grow(bytes);
        return m_data.get() + m_size;
    }
    void Advance(char* end) { m_size = static_cast<std::size_t>(end - m_data.get()); }
    void Append(const char* text, std::size_t size);
    // Room for this many more characters.
    void Reserve(std::size_t bytes);
    void Clear() { m_size = 0; }
    const char* Data() const { return m_data.get(); }
    std::size_t Size() const { return m_size; }

private:
    void Grow(std::size_t bytes);
    void Resize(std::size_t capacity);
    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// Where the export text goes: into a string (tests, small meshes) or, in
// blocks, into a replacing writer. The long lists of an export (faces,
// vertices, indices) are formatted in pieces; with `parallel`, the pieces
// are formatted on the program's worker pool and written in their order, so
// the text is the same either way.
class MeshExportSink {
public:
    explicit MeshExportSink(ReplacingFileWriter* writer = nullptr, bool parallel = false)
        : m_writer(writer), m_parallel(parallel)
    {
    }
    void Put(const char* text);
    void Put(const char* text, std::size_t size);
    [[gnu::format(printf, 2, 3)]] void Printf(const char* format, ...);
    // The text of the items [0, count): body(first, end, text) appends the
    // text of the items first .. end - 1, for pieces of pieceItems items
    // (0: the mesh lists' 8192).
    using ItemsBody = std::function<void(int first, int end, ExportText& text)>;
    void Items(int count, const ItemsBody& body, int pieceItems = 0);
    // Several lists one after the other, each after its lead text; on the
    // pool their pieces are formatted as one run, without a pause between
    // the lists.
    struct ItemList {
        std::string lead;
        int count = 0;
        ItemsBody body;
    };
    void Items(const std::vector<ItemList>& lists, int pieceItems = 0);
    bool Parallel() const { return m_parallel; }
    // Hands the rest to the writer; false when a write failed.
    bool Finish();
    // The text written so far (without a writer).
    std::string Text() const;

private:
    void FlushIfFull();
    void Emit(const ExportText& piece);
    ReplacingFileWriter* m_writer;
    bool m_parallel;
    ExportText m_text;  // without a writer, the whole text
    std::vector<ExportText> m_pieces;  // the texts of the pieces being formatted
    bool m_failed = false;
};

// sixDecimals: "%9.6f" instead of "%6.3f" for every number.
void WriteDxf(const SurfaceMesh& mesh, bool sixDecimals, MeshExportSink& out);
// Facets counter-clockwise seen from outside (corners a, c, b of the mesh's
// clockwise triangles), the normal pointing out. mirrored: z mirrored about
// the centre, corners in the order a, b, c.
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
