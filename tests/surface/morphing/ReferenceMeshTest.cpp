// The reference mesh and its edge lengths: taken only from files with the
// current mesh's vertex count, read whole before anything is kept, edge
// lengths measured on the reference positions.
#include "surface/morphing/ReferenceMesh.h"

#include "MeshTestData.h"
#include "surface/window/SurfaceModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A model whose current mesh is the tetrahedron moved by (dx, 0, 0) and
// scaled by s (an "inflated" copy of the folded tetrahedron).
void RfmModel(SurfaceModel& model, float s = 1.0f)
{
    SurfaceMesh m = gytest::Tetrahedron();
    // Only x changes, scaled first and then shifted: with s = 3, x = 2 becomes 11. Even at s = 1
    // the current mesh differs from the folded one by 5 in x, so a test can tell reference
    // positions from current ones.
    for (float& x : m.VertexX)
        x = x * s + 5.0f;
    model.m_pMeshes[0] = m;
    model.m_nMeshes = 1;
    model.m_nCurrentMesh = 0;
}

// All the arrays per vertex grow together with the count, so that the file is consistent in itself
// and the only thing wrong with it is that it has five vertices where the model has four.
SurfaceMesh RfmWithExtraVertex()
{
    SurfaceMesh m = gytest::Tetrahedron();
    m.NrOfVertices = 5;
    for (auto* a : {&m.VertexX, &m.VertexY, &m.VertexZ, &m.NormalX, &m.NormalY, &m.NormalZ})
        a->push_back(1.0f);
    m.VertexColors.push_back(0);
    m.Neighbors.push_back(MeshVertexRing());
    return m;
}

TEST(ReferenceMesh, TakesPositionsNormalsCodesAndBinaryColours)
{
    gytest::MeshTestFolder folder("rfm-take");
    SurfaceModel model;
    RfmModel(model);
    const SurfaceMesh folded = gytest::Tetrahedron();
    // Created before the loads so that it sees their messages; the count of 0 at the end covers
    // both passes.
    MessageRecorder quiet;
    for (bool text : {false, true}) {
        SCOPED_TRACE(text ? "text" : "binary");
        // Marker values set anew in each pass: the binary file must overwrite them, the text file
        // must leave them as they are.
        model.m_afRefColor1[0] = 128.0f;
        model.m_afRefColor2[2] = 64.0f;
        const std::string path =
            folder.Write(text ? "ref.txt.srf" : "ref.srf", text ? gytest::SrfText(folded, true) : gytest::SrfBytes(folded, 3.0f));
        // A load that succeeds returns the path it took; the refusals in the tests below return an
        // empty string.
        EXPECT_EQ(LoadReferenceMeshInModel(model, path), path);
        EXPECT_EQ(model.m_nRefVertices, 4);
        EXPECT_EQ(model.m_nRefTriangles, 4);
        // Compared with the folded mesh, whose x lies 5 below the current mesh's, so positions
        // copied from the wrong mesh would fail here.
        EXPECT_EQ(model.m_afRefX, folded.VertexX);
        EXPECT_EQ(model.m_afRefNZ, folded.NormalZ);
        EXPECT_EQ(model.m_anRefColors, folded.VertexColors);
        // The binary layout keeps the file's colours, the text variant drops them.
        EXPECT_FLOAT_EQ(model.m_afRefColor1[0], text ? 128.0f : folded.Color1[0]);
        EXPECT_FLOAT_EQ(model.m_afRefColor2[2], text ? 64.0f : folded.Color2[2]);
    }
    EXPECT_EQ(quiet.Count(), 0u);
}

TEST(ReferenceMesh, RefusedFilesLeaveNoReferenceAndTheMeshUnchanged)
{
    gytest::MeshTestFolder folder("rfm-refuse");
    const std::string good = gytest::SrfBytes(gytest::Tetrahedron(), 3.0f);
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // A good file whose count alone is overwritten with the largest 32-bit integer: the data
    // behind it is far too short for that many vertices.
    std::string hostile = good;
    const std::int32_t huge = 0x7fffffff;
    std::memcpy(&hostile[8], &huge, 4);  // the vertex count
    // An empty message means that some message must come but its text is not compared.
    const Case cases[] = {
        {"one vertex more", gytest::SrfBytes(RfmWithExtraVertex(), 3.0f), kRefMeshVertexCountMessage},
        {"truncated", good.substr(0, good.size() / 2), ""},
        {"hostile count", hostile, ""},
        {"empty", "", ""},
        {"grid", gytest::SrfGridText(4, 2, 2, 1.0f), kRefMeshGridMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceModel model;
        RfmModel(model);
        MessageRecorder recorder;
        // A good reference is loaded first, so the empty arrays checked below prove that a refused
        // file clears an earlier reference, not merely that it sets none.
        ASSERT_FALSE(LoadReferenceMeshInModel(model, folder.Write("good.srf", good)).empty());
        const SurfaceMesh before = *model.CurrentMesh();
        EXPECT_EQ(LoadReferenceMeshInModel(model, folder.Write("bad.srf", c.bytes)), "");
        // The recorder was already there for the good load, so a count of 1 also shows that this
        // load was silent.
        EXPECT_EQ(recorder.Count(), 1u);
        if (*c.message) {
            EXPECT_EQ(recorder.LastText(), c.message);
        }
        EXPECT_TRUE(model.m_afRefX.empty());
        EXPECT_TRUE(model.m_anRefColors.empty());
        EXPECT_EQ(model.m_nRefVertices, 0);
        EXPECT_EQ(model.CurrentMesh()->VertexX, before.VertexX);
        EXPECT_EQ(model.CurrentMesh()->NrOfVertices, 4);
    }
}

TEST(ReferenceMesh, MissingFileAndNoMeshChangeNothing)
{
    SurfaceModel empty;
    MessageRecorder recorder;
    // With no mesh in the model both loads give up without a message; the same missing file is
    // reported once there is a mesh.
    EXPECT_EQ(LoadReferenceMeshInModel(empty, "/nonexistent/x.srf"), "");
    EXPECT_FALSE(LoadLinkedMeshInModel(empty, "/nonexistent/x.srf"));
    EXPECT_EQ(recorder.Count(), 0u);
    SurfaceModel model;
    RfmModel(model);
    EXPECT_EQ(LoadReferenceMeshInModel(model, "/nonexistent/x.srf"), "");
    // (Then the file and why it could not be opened.)
    EXPECT_EQ(recorder.LastText().rfind(std::string(kRefMeshCannotOpenMessage) + "\n> /nonexistent/x.srf <: ", 0), 0u)
        << recorder.LastText();
}

TEST(LinkedMesh, EdgeLengthsComeFromTheReferencePositions)
{
    gytest::MeshTestFolder folder("rfm-linked");
    SurfaceModel model;
    // The differences in x are three times the folded ones, so lengths measured on the current
    // mesh or on the linked file would miss the tolerance below.
    RfmModel(model, 3.0f);  // the current mesh: inflated
    MessageRecorder recorder;
    const SurfaceMesh folded = gytest::Tetrahedron();
    ASSERT_FALSE(LoadReferenceMeshInModel(model, folder.Write("ref.srf", gytest::SrfBytes(folded, 3.0f))).empty());
    // The linked file is the inflated mesh itself: its lengths are not used.
    SurfaceMesh inflated = *model.CurrentMesh();
    // The ring of vertex 3 is emptied in the linked file only, to check a row of the table with no
    // lengths in it.
    inflated.Neighbors[3].count = 0;  // a vertex without neighbours
    // Set beforehand to show that loading the linked mesh leaves the flag as it was.
    model.m_bAnimate = 1;
    // The reference must be loaded before this call; without one the linked mesh is refused.
    ASSERT_TRUE(LoadLinkedMeshInModel(model, folder.Write("linked.srf", gytest::SrfBytes(inflated, 3.0f))));
    EXPECT_EQ(model.m_bAnimate, 1);
    // Each vertex has a row of 12 slots, used or not, so neighbour k of vertex j is at j * 12 + k:
    // the third neighbour of vertex 2 is at 26.
    ASSERT_EQ(model.m_pRefEdgeLengths.size(), 4u * 12);
    for (int j = 0; j < 4; ++j) {
        const MeshVertexRing& ring = inflated.Neighbors[std::size_t(j)];
        // The counts follow the rings of the linked file, so vertex 3 has 0 here although the
        // folded mesh was the reference.
        EXPECT_EQ(model.m_anRefEdgeCounts[std::size_t(j)], ring.count);
        for (int k = 0; k < ring.count; ++k) {
            const int i = ring.neighbour[k];
            const double dx = folded.VertexX[std::size_t(j)] - folded.VertexX[std::size_t(i)];
            const double dy = folded.VertexY[std::size_t(j)] - folded.VertexY[std::size_t(i)];
            const double dz = folded.VertexZ[std::size_t(j)] - folded.VertexZ[std::size_t(i)];
            EXPECT_NEAR(model.m_pRefEdgeLengths[std::size_t(j) * 12 + std::size_t(k)], std::sqrt(dx * dx + dy * dy + dz * dz), 1e-5);
        }
    }
    EXPECT_EQ(recorder.Count(), 0u);
}

// A mesh without vertices taken as its own reference and linked mesh: both
// are taken, with an empty table and no message (the linked mesh used to be
// refused as "reference lost").
TEST(LinkedMesh, AnEmptyMeshLinksToItsEmptyReference)
{
    gytest::MeshTestFolder folder("rfm-linked-empty");
    SurfaceModel model;
    model.m_nMeshes = 1;
    model.m_nCurrentMesh = 0;
    MessageRecorder recorder;
    const std::string empty = gytest::SrfBytes(SurfaceMesh(), 3.0f);
    // Success shows in the returned path, since a reference with no vertices leaves nothing else
    // to tell it from no reference.
    EXPECT_FALSE(LoadReferenceMeshInModel(model, folder.Write("ref.srf", empty)).empty());
    EXPECT_TRUE(LoadLinkedMeshInModel(model, folder.Write("linked.srf", empty)));
    EXPECT_TRUE(model.m_pRefEdgeLengths.empty());
    EXPECT_EQ(recorder.Count(), 0u);
}

TEST(LinkedMesh, RefusalsKeepTheEarlierTable)
{
    gytest::MeshTestFolder folder("rfm-linked-refuse");
    const std::string good = gytest::SrfBytes(gytest::Tetrahedron(), 3.0f);
    SurfaceModel model;
    RfmModel(model);
    MessageRecorder recorder;
    // Before any reference mesh.
    EXPECT_FALSE(LoadLinkedMeshInModel(model, folder.Write("linked.srf", good)));
    EXPECT_EQ(recorder.LastText(), kReferenceLostMessage);
    ASSERT_FALSE(LoadReferenceMeshInModel(model, folder.Write("ref.srf", good)).empty());
    ASSERT_TRUE(LoadLinkedMeshInModel(model, folder.File("linked.srf")));
    // A copy, to be compared after every refusal. Unlike a refused reference file, which clears
    // the reference, a refused linked file must leave the table as it was.
    const std::vector<float> table = model.m_pRefEdgeLengths;
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {"", kNoLinkedMeshFileMessage},
        {folder.File("missing.srf"), kLinkedMeshCannotOpenMessage},
        {folder.Write("more.srf", gytest::SrfBytes(RfmWithExtraVertex(), 3.0f)), kRefMeshVertexCountMessage},
        {folder.Write("cut.srf", good.substr(0, 40)), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Messages of earlier cases are dropped, so that the count of 1 belongs to this case
        // alone.
        recorder.Clear();
        EXPECT_FALSE(LoadLinkedMeshInModel(model, c.path));
        EXPECT_EQ(recorder.Count(), 1u);
        // (A file that can not be opened: then the file and why.)
        if (c.message == kLinkedMeshCannotOpenMessage) {
            // rfind from position 0 can only match at the start, so this checks the beginning of
            // the text; the reason after it comes from the system and is left open.
            EXPECT_EQ(recorder.LastText().rfind(std::string(c.message) + "\n> " + c.path + " <: ", 0), 0u)
                << recorder.LastText();
        } else if (c.message) {
            EXPECT_EQ(recorder.LastText(), c.message);
        }
        EXPECT_EQ(model.m_pRefEdgeLengths, table);
    }
}

}  // namespace
