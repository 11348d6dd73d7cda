#include "surface/objects/MeshExports.h"

#include "common/PythonScript.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/meshes/VertexColors.h"
#include "platform/ReplacingFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Two triangles about the centre (10, 20, 30): (a, b, c) = (0, 1, 2) and
// (1, 3, 2); the codes of the four vertices are given.
SurfaceMesh MxtMesh(std::int32_t c0 = 0, std::int32_t c1 = 0, std::int32_t c2 = 0, std::int32_t c3 = 0)
{
    SurfaceMesh m;
    m.IndirectMesh = 0;
    m.NrOfVertices = 4;
    m.VertexX = {11, 10, 10, 11};
    m.VertexY = {20, 21, 20, 21};
    m.VertexZ = {30, 30, 30, 32};
    m.VertexColors = {c0, c1, c2, c3};
    m.NrOfTriangles = 2;
    m.Triangles = {0, 1, 2, 1, 3, 2};
    m.MeshCenter[0] = 10;
    m.MeshCenter[1] = 20;
    m.MeshCenter[2] = 30;
    return m;
}

std::string MxtRead(const std::string& path)
{
    // Copied by the stream buffer whole, not character by character.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines between "<key> [" and the next "]" of a VRML text.
std::vector<std::string> MxtVrmlList(const std::string& text, const std::string& key)
{
    std::vector<std::string> lines;
    const std::size_t start = text.find(key + " [\n");
    if (start == std::string::npos)
        return lines;
    std::istringstream in(text.substr(start + key.size() + 3));
    std::string line;
    while (std::getline(in, line) && line.find(']') == std::string::npos)
        lines.push_back(line);
    return lines;
}

int MxtCount(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

}  // namespace

TEST(MeshExports, StlOfAHandComputedTriangle)
{
    SurfaceMesh m = MxtMesh();
    m.NrOfTriangles = 1;
    // u = c - a = (-1, 0, 0), v = c - b = (0, -1, 0), n = u x v = (0, 0, 1); written negated, the
    // normal of the corners a, c, b: (c - a) x (b - a) = (0, 0, -1), as STL readers take it.
    EXPECT_EQ(gy::StlText(m, false, false), "solid GYMESH\n"
                                             "  facet normal  0.000  0.000 -1.000\n"
                                             "    outer loop\n"
                                             "      vertex  1.000  0.000  0.000\n"
                                             "      vertex  0.000  0.000  0.000\n"
                                             "      vertex  0.000  1.000  0.000\n"
                                             "    endloop\n"
                                             "  endfacet\n"
                                             "endsolid\n");
    // Mirrored: z about the centre, the normal's z negated, corners a, b, c (the mirror turns the
    // triangle round): (b - a) x (c - a) = (1, 0, 1); six decimals.
    m.VertexZ = {31, 30, 30, 30};
    EXPECT_EQ(gy::StlText(m, true, true), "solid GYMESH\n"
                                           "  facet normal  0.707107  0.000000  0.707107\n"
                                           "    outer loop\n"
                                           "      vertex  1.000000  0.000000 -1.000000\n"
                                           "      vertex  0.000000  1.000000  0.000000\n"
                                           "      vertex  0.000000  0.000000  0.000000\n"
                                           "    endloop\n"
                                           "  endfacet\n"
                                           "endsolid\n");
}

TEST(MeshExports, DxfLeavesCutTrianglesOutAndStlKeepsThem)
{
    const SurfaceMesh m = MxtMesh(0, 0, 0, -1);  // the second triangle is cut
    const std::string dxf = gy::DxfText(m, false);
    EXPECT_EQ(dxf, "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
                   "0\n3DFACE\n8\nGY\n62\n7\n"
                   "10\n11.000\n20\n20.000\n30\n30.000\n"
                   "11\n10.000\n21\n21.000\n31\n30.000\n"
                   "12\n10.000\n22\n20.000\n32\n30.000\n"
                   "13\n10.000\n23\n20.000\n33\n30.000\n"
                   "0\nENDSEC\n0\nEOF\n");
    EXPECT_EQ(MxtCount(gy::StlText(m, false, false), "facet normal"), 2);

    // Every triangle cut: empty ENTITIES and coordIndex, every STL facet.
    const SurfaceMesh all = MxtMesh(-1, -1, -1, -1);
    EXPECT_EQ(MxtCount(gy::DxfText(all, true), "3DFACE"), 0);
    EXPECT_EQ(MxtCount(gy::StlText(all, true, false), "endfacet"), 2);
    SurfaceColorTables tables;
    EXPECT_TRUE(MxtVrmlList(gy::VrmlText(all, tables, gy::VrmlColoring::PerVertex, false), "coordIndex").empty());
}

TEST(MeshExports, VrmlInEachColouring)
{
    SurfaceColorTables tables;
    const SurfaceMesh m = MxtMesh(0, 5, 0, 7);
    const std::string one = gy::VrmlText(m, tables, gy::VrmlColoring::OneColor, false);
    EXPECT_EQ(one.rfind("#VRML V1.0 ascii\n\nDEF scene Separator { # scene beginning\n", 0), 0u);
    EXPECT_NE(one.find("        Material {\n            diffuseColor  1.000  0.700  0.300\n"
                       "            ambientColor 0.20 0.20 0.20\n            shininess 0.20\n        }\n"
                       "        Coordinate3 {\n"),
              std::string::npos)
        << one;
    // Coordinates about the centre, scaled by 0.2.
    EXPECT_EQ(MxtVrmlList(one, "point"),
              (std::vector<std::string>{"             0.200  0.000  0.000,", "             0.000  0.200  0.000,",
                                        "             0.000  0.000  0.000,", "             0.200  0.200  0.400,"}));
    EXPECT_EQ(MxtVrmlList(one, "coordIndex"),
              (std::vector<std::string>{"            0, 1, 2, -1,", "            1, 3, 2, -1,"}));
    EXPECT_TRUE(MxtVrmlList(one, "materialIndex").empty());
    EXPECT_EQ(one.substr(one.size() - 57), "            ]\n        }\n    } # GYMESH end\n} # scene end\n");

    const std::string vertex = gy::VrmlText(m, tables, gy::VrmlColoring::PerVertex, true);
    EXPECT_NE(vertex.find("value PER_VERTEX_INDEXED"), std::string::npos);
    EXPECT_EQ(MxtVrmlList(vertex, "diffuseColor"),
              (std::vector<std::string>{"             1.000  0.700  0.300,", "             0.300  0.300  0.300"}));
    // Mirrored: a, c, b, and z about the centre.
    EXPECT_EQ(MxtVrmlList(vertex, "coordIndex"),
              (std::vector<std::string>{"            0, 2, 1, -1,", "            1, 2, 3, -1,"}));
    EXPECT_EQ(MxtVrmlList(vertex, "materialIndex"),
              (std::vector<std::string>{"            0, 0, 1, -1,", "            1, 0, 1, -1,"}));
    EXPECT_EQ(MxtVrmlList(vertex, "point")[3], "             0.200  0.200 -0.400,");

    const std::string face = gy::VrmlText(m, tables, gy::VrmlColoring::PerFace, false);
    EXPECT_NE(face.find("value PER_FACE_INDEXED"), std::string::npos);
    // Codes in order of first appearance: 0, 5, 7.
    EXPECT_EQ(MxtVrmlList(face, "diffuseColor"),
              (std::vector<std::string>{"             1.000  0.700  0.300,", "             0.300  0.300  0.300,",
                                        "             0.300  0.300  0.300"}));
    // (0, 5, 0): a and c agree, code 0; (5, 7, 0): b and c differ, code 5.
    EXPECT_EQ(MxtVrmlList(face, "materialIndex"), (std::vector<std::string>{"            0,", "            1"}));
}

TEST(MeshExports, PerFaceCodeOfATriangle)
{
    SurfaceColorTables tables;
    const struct {
        std::int32_t a, b, c;
        const char* index;
    } cases[] = {
        {5, 7, 7, "            2"},  // b and c agree, a differs: code 7
        {5, 7, 9, "            1"},  // all differ: code 5
        {5, 5, 9, "            1"},  // a and b agree: code 5
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.index);
        SurfaceMesh m = MxtMesh(0, k.a, k.b, k.c);
        m.Triangles = {0, 0, 0, 1, 2, 3};  // the first triangle keeps code 0 first in the list
        const std::vector<std::string> index =
            MxtVrmlList(gy::VrmlText(m, tables, gy::VrmlColoring::PerFace, false), "materialIndex");
        ASSERT_EQ(index.size(), 2u);
        EXPECT_EQ(index[1], k.index);
    }
}

TEST(MeshExports, GridMeshesGiveNoFaces)
{
    SurfaceMesh m = MxtMesh();
    m.IndirectMesh = 1;
    SurfaceColorTables tables;
    EXPECT_EQ(MxtCount(gy::DxfText(m, false), "3DFACE"), 0);
    EXPECT_EQ(gy::StlText(m, false, false), "solid GYMESH\nendsolid\n");
    const std::string vrml = gy::VrmlText(m, tables, gy::VrmlColoring::PerVertex, false);
    EXPECT_EQ(vrml.find("Coordinate3"), std::string::npos);
    EXPECT_EQ(vrml.find("IndexedFaceSet"), std::string::npos);
}

TEST(MeshExports, PathsAndWritesThroughTheReplacingWriter)
{
    EXPECT_EQ(gy::MeshExportPath("/d/Brain.Dxf", "dxf"), "/d/Brain.Dxf");
    EXPECT_EQ(gy::MeshExportPath("/d/brain.STL", "stl"), "/d/brain.STL");
    EXPECT_EQ(gy::MeshExportPath("/d/brain", "wrl"), "/d/brain.wrl");
    EXPECT_EQ(gy::MeshExportPath("/d.x/brain.txt", "stl"), "/d.x/brain.txt.stl");

    const SurfaceMesh m = MxtMesh();
    SurfaceColorTables tables;
    std::string message;
    const struct {
        gy::MeshExportKind kind;
        const char* name;
        const char* failure;
    } kinds[] = {{gy::MeshExportKind::Dxf, "m.dxf", "Can not open .dxf file !"},
                 {gy::MeshExportKind::Stl, "m.stl", "Can not open .stl file !"},
                 {gy::MeshExportKind::Vrml, "m.wrl", "Can not open .wrl file !"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        gy::MeshExportRequest request;
        request.kind = k.kind;
        const std::string path = gytest::TempPath(k.name).string();
        ASSERT_TRUE(gy::ExportMesh(m, tables, request, path, message)) << message;
        const std::string expected = k.kind == gy::MeshExportKind::Dxf   ? gy::DxfText(m, false)
                                     : k.kind == gy::MeshExportKind::Stl ? gy::StlText(m, false, false)
                                                                         : gy::VrmlText(m, tables, request.coloring, false);
        EXPECT_EQ(MxtRead(path), expected);
        EXPECT_FALSE(gy::ExportMesh(m, tables, request, gytest::TempPath("none/x").string(), message));
        EXPECT_EQ(message, k.failure);
    }
}

TEST(MeshExports, LargeMeshesAreWrittenInBlocks)
{
    // More than one block of the sink: the file equals the text.
    SurfaceMesh m = MxtMesh();
    const int copies = 6000;
    m.NrOfTriangles = 2 * copies;
    m.Triangles.clear();
    for (int i = 0; i < copies; ++i)
        m.Triangles.insert(m.Triangles.end(), {0, 1, 2, 1, 3, 2});
    SurfaceColorTables tables;
    gy::MeshExportRequest request;
    std::string message;
    const std::string path = gytest::TempPath("big.stl").string();
    ASSERT_TRUE(gy::ExportMesh(m, tables, request, path, message)) << message;
    const std::string text = gy::StlText(m, false, false);
    EXPECT_GT(text.size(), 1u << 20);
    EXPECT_EQ(MxtRead(path), text);
}

TEST(MeshExports, PiecesFormattedOnTheWorkerPoolGiveTheSerialText)
{
    // A strip of 40,000 triangles (several pieces) with cut vertices, small
    // negatives and values whose rounding printf decides; with one vertex far
    // out (the vertices' texts formatted once do not hold it) and without.
    for (bool far : {false, true}) {
    SCOPED_TRACE(far ? "a vertex far out" : "all vertices near");
    SurfaceMesh m;
    m.IndirectMesh = 0;
    const int columns = 20001;
    for (int i = 0; i < columns; ++i)
        for (int row = 0; row < 2; ++row) {
            m.VertexX.push_back(0.0005f * static_cast<float>(i % 7) - 0.001f + static_cast<float>(i) * 0.0137f);
            m.VertexY.push_back(row == 0 ? -0.0004f : 127.9995f);
            m.VertexZ.push_back(far && i == 777 ? 1e20f : 2.5f * static_cast<float>(i % 13) - 9.0f);
            m.VertexColors.push_back(i % 97 == 5 ? -1 : (i + row) % 3);
        }
    m.NrOfVertices = 2 * columns;
    for (int i = 0; i + 1 < columns; ++i)
        m.Triangles.insert(m.Triangles.end(), {2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 1, 2 * i + 3, 2 * i + 2});
    // Corners beyond the vertices, in the middle of a piece and at the end:
    // left out by every export.
    m.Triangles.insert(m.Triangles.begin() + 3 * 9000, {0, -1, 2});
    m.Triangles.insert(m.Triangles.end(), {0, 1, 2 * columns});
    m.NrOfTriangles = static_cast<int>(m.Triangles.size() / 3);
    m.MeshCenter[0] = 137.0f;
    m.MeshCenter[2] = -1.5f;
    SurfaceColorTables tables;
    std::string message;
    const std::string path = gytest::TempPath("pieces.out").string();
    for (bool six : {false, true})
        for (bool mirrored : {false, true}) {
            SCOPED_TRACE(std::string(six ? "six decimals" : "three decimals") + (mirrored ? ", mirrored" : ""));
            gy::MeshExportRequest request;
            request.sixDecimals = six;
            request.mirrored = mirrored;
            request.kind = gy::MeshExportKind::Dxf;
            ASSERT_TRUE(gy::ExportMesh(m, tables, request, path, message)) << message;
            EXPECT_TRUE(MxtRead(path) == gy::DxfText(m, six));
            request.kind = gy::MeshExportKind::Stl;
            ASSERT_TRUE(gy::ExportMesh(m, tables, request, path, message)) << message;
            EXPECT_TRUE(MxtRead(path) == gy::StlText(m, six, mirrored));
            request.kind = gy::MeshExportKind::Vrml;
            for (auto coloring : {gy::VrmlColoring::OneColor, gy::VrmlColoring::PerFace, gy::VrmlColoring::PerVertex}) {
                request.coloring = coloring;
                ASSERT_TRUE(gy::ExportMesh(m, tables, request, path, message)) << message;
                EXPECT_TRUE(MxtRead(path) == gy::VrmlText(m, tables, coloring, mirrored));
            }
        }
    // Into a string on the pool as well.
    gy::MeshExportSink parallel(nullptr, true);
    gy::WriteStl(m, false, false, parallel);
    EXPECT_TRUE(parallel.Text() == gy::StlText(m, false, false));
    // The far vertex goes through printf's own formatting.
    EXPECT_EQ(gy::DxfText(m, false).find("\n100000002004087734272.000\n") != std::string::npos, far);
    }
}

namespace {

// A list whose item i is written as "<name><i>\n".
gy::MeshExportSink::ItemList MxtList(const std::string& lead, int count, const std::string& name)
{
    return {lead, count, [name](int first, int end, gy::ExportText& text) {
                for (int i = first; i < end; ++i) {
                    const std::string line = name + std::to_string(i) + "\n";
                    text.Append(line.data(), line.size());
                }
            }};
}

}  // namespace

// Lists one after the other, each after its lead: on the pool (into a string
// and through a writer, pieces of a few items, several lists in flight at
// once) the text is the serial one, empty lists and leads included.
TEST(MeshExports, ListsOnThePoolKeepTheirOrderAndLeads)
{
    const std::vector<std::vector<int>> tables = {{0}, {5}, {1000}, {0, 0, 7}, {999, 0, 1, 2500}, {3000, 3000, 0}};
    for (const auto& counts : tables) {
        std::vector<gy::MeshExportSink::ItemList> lists;
        std::string expected;
        for (std::size_t l = 0; l < counts.size(); ++l) {
            const std::string lead = "lead " + std::to_string(l) + "\n", name = "L" + std::to_string(l) + ":";
            lists.push_back(MxtList(lead, counts[l], name));
            expected += lead;
            for (int i = 0; i < counts[l]; ++i)
                expected += name + std::to_string(i) + "\n";
        }
        expected += "end\n";
        for (const int pieceItems : {0, 3, 64}) {
            SCOPED_TRACE(std::to_string(counts.size()) + " lists, pieces of " + std::to_string(pieceItems));
            gy::MeshExportSink serial;
            serial.Items(lists, pieceItems);
            serial.Put("end\n");
            EXPECT_TRUE(serial.Text() == expected);
            gy::MeshExportSink pooled(nullptr, true);
            pooled.Items(lists, pieceItems);
            pooled.Put("end\n");
            EXPECT_TRUE(pooled.Text() == expected);
            ReplacingFileWriter writer;
            const std::string path = gytest::TempPath("lists.txt").string();
            ASSERT_TRUE(writer.Open(path));
            gy::MeshExportSink written(&writer, true);
            written.Put("");
            written.Items(lists, pieceItems);
            written.Put("end\n");
            ASSERT_TRUE(written.Finish());
            ASSERT_TRUE(writer.Commit());
            EXPECT_TRUE(MxtRead(path) == expected);
        }
    }
}

// A piece that fails ends the lists with its error, in whichever list and
// piece it lies, once every piece in flight has ended; the sink is then
// left as it is.
TEST(MeshExports, AFailingPieceEndsTheListsWithItsError)
{
    for (const int failAt : {0, 5, 700, 2999}) {
        for (const bool pooled : {false, true}) {
            SCOPED_TRACE(std::to_string(failAt) + (pooled ? " on the pool" : " serial"));
            std::vector<gy::MeshExportSink::ItemList> lists = {MxtList("a\n", 1000, "A")};
            lists.push_back({"b\n", 3000, [failAt](int first, int end, gy::ExportText& text) {
                                 for (int i = first; i < end; ++i) {
                                     if (i == failAt)
                                         throw std::runtime_error("item " + std::to_string(i));
                                     text.Append("b\n", 2);
                                 }
                             }});
            gy::MeshExportSink sink(nullptr, pooled);
            try {
                sink.Items(lists, 16);
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "item " + std::to_string(failAt));
            }
        }
    }
}
