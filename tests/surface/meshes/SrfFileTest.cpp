// The .srf reader and writer: round trips byte for byte, the binary versions
// 0.5, 1.0 and 3.0 and the text variant (ordinary and grid meshes) read, and
// a table of bad files that are refused with a message naming the file and
// the field, never with a partly filled record.

#include "MeshTestData.h"

#include "platform/MessageBox.h"
#include "surface/meshes/MeshFiles.h"
#include "surface/meshes/SrfFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

void SrfExpectSameMesh(const SurfaceMesh& a, const SurfaceMesh& b)
{
    EXPECT_EQ(a.NrOfVertices, b.NrOfVertices);
    EXPECT_EQ(a.NrOfTriangles, b.NrOfTriangles);
    EXPECT_EQ(a.VertexX, b.VertexX);
    EXPECT_EQ(a.VertexY, b.VertexY);
    EXPECT_EQ(a.VertexZ, b.VertexZ);
    EXPECT_EQ(a.NormalX, b.NormalX);
    EXPECT_EQ(a.NormalZ, b.NormalZ);
    EXPECT_EQ(a.VertexColors, b.VertexColors);
    EXPECT_EQ(a.Triangles, b.Triangles);
    ASSERT_EQ(a.Neighbors.size(), b.Neighbors.size());
    for (std::size_t v = 0; v < a.Neighbors.size(); ++v) {
        ASSERT_EQ(a.Neighbors[v].count, b.Neighbors[v].count) << v;
        for (int k = 0; k < a.Neighbors[v].count; ++k)
            EXPECT_EQ(a.Neighbors[v].neighbour[k], b.Neighbors[v].neighbour[k]);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a.MeshCenter[i], b.MeshCenter[i]);
}

TEST(SrfFile, WrittenMeshReadsBackWithEveryArrayAndWritesTheSameBytes)
{
    SurfaceMesh m = gytest::Tetrahedron();
    m.TriangleStrips = {0, 1, 2, 3, -1, 1, 3, 2, -1};
    m.NrOfTriangleStripElements = 9;
    m.HasStrips = 1;
    const std::string bytes = FormatSrfBytes(m);
    // The layout, as an independent writer puts it down.
    EXPECT_EQ(bytes, gytest::SrfBytes(m, 3.0f, m.TriangleStrips));

    SurfaceMesh read;
    SrfFileInfo info;
    std::string message;
    ASSERT_TRUE(ParseSrfBytes(bytes, "tet.srf", read, info, message)) << message;
    EXPECT_FLOAT_EQ(info.version, 3.0f);
    EXPECT_FALSE(info.text);
    SrfExpectSameMesh(m, read);
    EXPECT_EQ(read.TriangleStrips, m.TriangleStrips);
    EXPECT_EQ(read.HasStrips, 1);
    EXPECT_EQ(read.HasGeometry, 1);
    EXPECT_EQ(read.IndirectMesh, 0);
    EXPECT_EQ(std::memcmp(read.Color2, m.Color2, sizeof m.Color2), 0);
    EXPECT_EQ(FormatSrfBytes(read), bytes);

    // Without strips: the count 0, read back as no strips.
    m.HasStrips = 0;
    const std::string plain = FormatSrfBytes(m);
    EXPECT_EQ(plain.size(), bytes.size() - 4 * 9);
    ASSERT_TRUE(ParseSrfBytes(plain, "tet.srf", read, info, message)) << message;
    EXPECT_EQ(read.HasStrips, 0);
    EXPECT_EQ(read.NrOfTriangleStripElements, 0);

    // Through a file: the same bytes again.
    gytest::MeshTestFolder folder("srf-file");
    const std::string path = folder.File("tet.srf");
    ASSERT_TRUE(WriteSrfFile(path, read, message)) << message;
    EXPECT_EQ(gytest::MeshTestFolder::Read(path), plain);
    SurfaceMesh fromFile;
    ASSERT_TRUE(ReadSrfFile(path, fromFile, info, message)) << message;
    SrfExpectSameMesh(m, fromFile);
}

TEST(SrfFile, OlderVersionsAndTheTextVariantAreRead)
{
    const SurfaceMesh m = gytest::Tetrahedron();
    const SurfaceMesh fresh;
    struct Case {
        const char* name;
        std::string bytes;
        float version;
        bool colours;
        bool text;
    };
    const Case cases[] = {
        {"binary 1.0", gytest::SrfBytes(m, 1.0f), 1.0f, true, false},
        {"binary 0.5", gytest::SrfBytes(m, 0.5f), 0.5f, false, false},
        {"text 1.0", gytest::SrfText(m, true), 1.0f, true, true},
        {"text 0.9", gytest::SrfText(m, false), 0.9f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceMesh read;
        SrfFileInfo info;
        std::string message;
        ASSERT_TRUE(ParseSrfBytes(c.bytes, "old.srf", read, info, message)) << message;
        EXPECT_FLOAT_EQ(info.version, c.version);
        EXPECT_EQ(info.text, c.text);
        EXPECT_FALSE(info.grid);
        SrfExpectSameMesh(m, read);
        EXPECT_EQ(read.HasStrips, 0);
        const float* expected = c.colours ? m.Color2 : fresh.Color2;
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(read.Color2[i], expected[i]);
        EXPECT_EQ(read.NoCutVertices, 1);
    }
}

TEST(SrfFile, GridMeshOfTheTextVariant)
{
    SurfaceMesh read;
    SrfFileInfo info;
    std::string message;
    ASSERT_TRUE(ParseSrfBytes(gytest::SrfGridText(12, 4, 3, 2.5f), "grid.srf", read, info, message)) << message;
    EXPECT_TRUE(info.grid);
    EXPECT_FLOAT_EQ(info.gridSpacing, 2.5f);
    EXPECT_EQ(read.IndirectMesh, 1);
    EXPECT_EQ(read.GridWidth, 4);
    EXPECT_EQ(read.GridHeight, 3);
    EXPECT_EQ(read.NrOfVertices, 12);
    EXPECT_EQ(read.NrOfTriangles, 0);
    EXPECT_TRUE(read.Neighbors.empty());
    EXPECT_FLOAT_EQ(read.VertexZ[11], 5.0f);
    // The binary layout has no place for a grid: the save is refused.
    gytest::MeshTestFolder folder("srf-grid");
    EXPECT_FALSE(WriteSrfFile(folder.File("grid.srf"), read, message));
    EXPECT_NE(message.find("grid mesh"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(folder.File("grid.srf")));
}

// A 4-byte little-endian value written at a byte offset.
template <class T>
std::string SrfPatched(std::string bytes, std::size_t at, T value)
{
    std::memcpy(&bytes[at], &value, 4);
    return bytes;
}

TEST(SrfFile, BadFilesAreRefusedWithTheirFieldNamed)
{
    const SurfaceMesh m = gytest::Tetrahedron();
    const std::string good = gytest::SrfBytes(m, 3.0f);
    // Offsets of the layout of the 4-vertex mesh.
    const std::size_t colours = 28 + 24 * 4;
    const std::size_t codes = colours + 32;
    const std::size_t neighbours = codes + 16;   // vertex 0: count, then 3 indices
    const std::size_t triangles = neighbours + 4 * 16;
    const std::string text = gytest::SrfText(m, true);
    struct Case {
        const char* name;
        std::string bytes;
        const char* expected;  // a part of the message
    };
    const Case cases[] = {
        {"empty", "", "ends before its header"},
        {"header cut", good.substr(0, 20), "ends before its header"},
        {"cut in the positions", good.substr(0, 60), "is shorter than its NrOfVertices"},
        {"cut in the neighbours", good.substr(0, neighbours + 8), "is shorter"},
        {"cut in the triangles", good.substr(0, triangles + 20), "ends before"},
        {"strip count missing", good.substr(0, good.size() - 4), "ends before"},
        {"version 4", SrfPatched(good, 0, 4.0f), "unknown version 4"},
        {"version NaN", SrfPatched(good, 0, std::numeric_limits<float>::quiet_NaN()), "unknown version"},
        {"version 0", SrfPatched(good, 0, 0.0f), "unknown version"},
        {"indirect with an unknown version", SrfPatched(SrfPatched(good, 4, 1), 0, 7.0f), "unknown version 7"},
        {"indirect cut in its flag", SrfPatched(good, 4, 1).substr(0, 6), "ends before its header"},
        {"negative vertices", SrfPatched(good, 8, -1), "negative NrOfVertices"},
        {"huge vertices", SrfPatched(good, 8, 2147483647), "NrOfVertices (2147483647)"},
        {"huge triangles", SrfPatched(good, 12, 1 << 30), "NrOfTriangles (1073741824)"},
        {"13 neighbours", SrfPatched(good, neighbours, 13), "13 neighbours for vertex 0"},
        {"negative neighbours", SrfPatched(good, neighbours, -2), "-2 neighbours"},
        {"neighbour beyond", SrfPatched(good, neighbours + 4, 4), "names vertex 4 as neighbour 0 of vertex 0"},
        {"neighbour negative", SrfPatched(good, neighbours + 8, -7), "names vertex -7"},
        {"triangle corner beyond", SrfPatched(good, triangles + 4, 9), "names vertex 9 in triangle 0"},
        {"hostile strip count", SrfPatched(good, good.size() - 4, 1 << 28), "strip elements"},
        {"strip element beyond", gytest::SrfBytes(m, 3.0f, {0, 1, 4}), "in strip element 2"},
        {"text cut", text.substr(0, text.size() / 2), "ends before"},
        {"text hostile count", "file-format-version-1.0 0\n2000000000 1\n", "shorter than its counts"},
        {"text 13 neighbours", [&] {
             std::string t = text;
             const std::size_t at = t.find("3 1 2 3");
             return t.replace(at, 1, "13");
         }(), "13 neighbours for vertex 0"},
        {"text neighbour beyond", [&] {
             std::string t = text;
             return t.replace(t.find("3 1 2 3"), 7, "3 1 2 4");
         }(), "names vertex 4 as neighbour 2 of vertex 0"},
        {"text no number", [&] {
             std::string t = text;
             return t.replace(t.find("4 4"), 3, "4 x");
         }(), "\"x\" for NrOfTriangles"},
        {"text infinite", [&] {
             std::string t = text;
             return t.replace(t.find("128 127"), 3, "1e999");
         }(), "no finite number"},
        {"grid larger than its vertices", gytest::SrfGridText(11, 4, 3, 1.0f), "more than its 11 vertices"},
        {"grid of width 0", [] {
             std::string t = gytest::SrfGridText(12, 4, 3, 1.0f);
             return t.replace(t.find("12 4 3"), 6, "12 0 3");
         }(), "holds no vertex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceMesh read = gytest::Tetrahedron();
        SrfFileInfo info;
        std::string message;
        ASSERT_FALSE(ParseSrfBytes(c.bytes, "/data/bad.srf", read, info, message));
        EXPECT_NE(message.find("> /data/bad.srf <"), std::string::npos) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        // Nothing half read is left behind.
        EXPECT_EQ(read.NrOfVertices, 0);
        EXPECT_EQ(read.HasGeometry, 0);
        EXPECT_TRUE(read.VertexX.empty());
    }
}

TEST(SrfFile, FilesThatCannotBeOpenedOrWritten)
{
    gytest::MeshTestFolder folder("srf-fail");
    SurfaceMesh read;
    SrfFileInfo info;
    std::string message;
    // The message names the file and why it could not be opened.
    EXPECT_FALSE(ReadSrfFile(folder.File("missing.srf"), read, info, message));
    EXPECT_EQ(message.rfind(std::string(kSrfCannotOpenMessage) + "\n> " + folder.File("missing.srf") + " <: ", 0), 0u)
        << message;
    EXPECT_TRUE(SrfFileNotOpened(message));
    EXPECT_FALSE(ReadSrfFile(folder.File(""), read, info, message));  // a folder
    EXPECT_EQ(message,
              std::string(kSrfCannotOpenMessage) + "\n> " + folder.File("") + " <: it is a folder, not a file.");

    const SurfaceMesh m = gytest::Tetrahedron();
    EXPECT_FALSE(WriteSrfFile(folder.File("no/such/folder/x.srf"), m, message));
    EXPECT_EQ(message, kSrfCannotCreateMessage);
    // A save that cannot replace its target says so and leaves the target.
    std::filesystem::create_directory(folder.File("taken.srf"));
    EXPECT_FALSE(WriteSrfFile(folder.File("taken.srf"), m, message));
    EXPECT_NE(message.find("could not be written"), std::string::npos) << message;
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("taken.srf")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("")), {}), 1);
}

TEST(SrfFile, CompanionPathsChangeOnlyTheFileNamesExtension)
{
    EXPECT_EQ(SrfCompanionPath("/data/brain.srf", ".vwp"), "/data/brain.vwp");
    EXPECT_EQ(SrfCompanionPath("C:\\data\\sub1.vmr", ".srf"), "C:\\data\\sub1.srf");
    EXPECT_EQ(SrfCompanionPath("brain.lh.srf", ".vwp"), "brain.lh.vwp");
    EXPECT_EQ(SrfCompanionPath("/data/v1.2/brain", ".vwp"), "");
    EXPECT_EQ(SrfCompanionPath("brain", ".vwp"), "");
}

}  // namespace

TEST(SrfFile, ABinaryFileWithTheIndirectFlagIsARecordWithoutGeometry)
{
    // Why: the binary layout has no place for a grid; a file whose indirect
    // flag is set is read no further and gives a record without geometry, as
    // files of this format are read elsewhere. It was refused with a message.
    const std::string good = gytest::SrfBytes(gytest::Tetrahedron(), 3.0f);
    for (const std::string& bytes : {SrfPatched(good, 4, 1), SrfPatched(good, 4, 1).substr(0, 8)}) {
        SCOPED_TRACE(bytes.size());
        SurfaceMesh read = gytest::Tetrahedron();
        SrfFileInfo info;
        std::string message;
        ASSERT_TRUE(ParseSrfBytes(bytes, "grid.srf", read, info, message)) << message;
        EXPECT_FLOAT_EQ(info.version, 3.0f);
        EXPECT_EQ(read.IndirectMesh, 1);
        EXPECT_EQ(read.HasGeometry, 0);
        EXPECT_EQ(read.NrOfVertices, 0);
        EXPECT_EQ(read.NrOfTriangles, 0);
        EXPECT_TRUE(read.VertexX.empty());
    }
    // Loaded into a window: the only mesh, without geometry; the file name is kept.
    gytest::MeshTestFolder folder("srf-indirect");
    const std::string path = folder.Write("grid.srf", SrfPatched(good, 4, 1));
    SurfaceModel model;
    MessageRecorder recorder;
    ASSERT_TRUE(ReadSrfIntoModel(model, path, false, {}));
    EXPECT_EQ(recorder.Count(), 0u) << recorder.LastText();
    ASSERT_EQ(model.m_nMeshes, 1);
    EXPECT_EQ(model.CurrentMesh()->IndirectMesh, 1);
    EXPECT_EQ(model.CurrentMesh()->HasGeometry, 0);
    EXPECT_EQ(model.m_strMeshFile, path);
}
