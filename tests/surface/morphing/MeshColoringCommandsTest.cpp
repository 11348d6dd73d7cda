// The surface window's colouring members: Shift chooses the curvature map,
// the two resets, "Read func" from the document's float map, the morphing
// run's curvature recolouring and the messages of refused filters.

#include "SurfaceWindowFixture.h"

#include "document/KeyState.h"
#include "platform/MessageBox.h"
#include "surface/morphing/ColorFilters.h"
#include "surface/window/OpenGLView.h"

#include <algorithm>
#include <vector>

namespace {

// Gives each test a surface window on a document of 64 voxels per axis with one sphere mesh,
// reached through m_view. Tests call the window's members directly and read the outcome from the
// mesh's vertex codes.
class MeshColoringCommands : public gytest::SurfaceWindowFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to run first because it provides m_doc.
        SurfaceWindowFixture::SetUp();
        m_doc->m_nDimX = m_doc->m_nDimY = m_doc->m_nDimZ = 64;
        m_view = SwitchToSurfaceModule(*m_doc);
        ASSERT_NE(m_view, nullptr);
        // This recorder ends with SetUp, so a test that checks messages creates its own and does
        // not find any from the mesh's creation in it.
        MessageRecorder quiet;
        ASSERT_TRUE(m_view->CreateSphereMesh(0, "1280", 20.0f, 0));
    }
    void TearDown() override
    {
        // The Shift state set by a test would otherwise carry over into the next one.
        ClearKeyStateOverride();
        // The volume and map belong to vectors inside a test body and are gone by now, so the
        // document must drop its pointers before the base fixture tears it down.
        m_doc->m_pMap3D = nullptr;
        m_doc->m_pVMRData = nullptr;
        SurfaceWindowFixture::TearDown();
    }
    // Looks up the current mesh on each call and returns its live codes, so writes through it
    // change the mesh.
    std::vector<std::int32_t>& Codes() { return m_view->CurrentMesh()->VertexColors; }
    int Count(std::int32_t code) { return static_cast<int>(std::count(Codes().begin(), Codes().end(), code)); }

    COpenGLView* m_view = nullptr;
};

}  // namespace

TEST_F(MeshColoringCommands, CurvatureAndItsShiftMap)
{
    // Starting from code 1 shows that the command did the work: a sphere is convex, so its
    // vertices must turn to 0.
    std::fill(Codes().begin(), Codes().end(), 1);
    SetKeyStateOverride(false, false);
    m_view->ColorByCurvature();
    EXPECT_EQ(Count(0), static_cast<int>(Codes().size()));
    // With Shift held, the same command adds a map named "Curvature" to the mesh.
    SetKeyStateOverride(true, false);
    m_view->ColorByCurvature();
    EXPECT_EQ(m_view->CurrentMesh()->Maps.NrOfMaps, 1);
    EXPECT_EQ(m_view->CurrentMesh()->Maps.Maps[0].MapName, "Curvature");
}

TEST_F(MeshColoringCommands, ResetsWithAndWithoutShift)
{
    // One hidden vertex and one patch vertex in its concave shade. Without Shift, the curvature
    // reset keeps the first and turns 10005 into the convex 10004.
    Codes()[0] = -1000;
    Codes()[1] = 10005;
    SetKeyStateOverride(false, false);
    m_view->ResetCurvatureColors();
    EXPECT_EQ(Codes()[0], -1000);
    EXPECT_EQ(Codes()[1], 10004);
    m_view->ResetMeshColors();
    // The full reset removes the patch colour too, which the curvature reset had kept.
    EXPECT_EQ(Codes()[1], 0);
    SetKeyStateOverride(true, false);
    m_view->ResetCurvatureColors();
    // The hidden vertex has survived both resets so far, and the reset with Shift is what brings
    // it back.
    EXPECT_EQ(Codes()[0], 0);
}

TEST_F(MeshColoringCommands, ReadFuncPaintsTheFloatMap)
{
    // Both arrays must hold 64 * 64 * 64 values to match the document's dimensions. They stay
    // owned by the test, and the document just borrows them.
    std::vector<unsigned char> anatomy(64 * 64 * 64, 100);
    std::vector<float> map(64 * 64 * 64, 0.8f);
    m_doc->m_pVMRData = anatomy.data();
    m_doc->m_pMap3D = map.data();
    m_doc->m_nMapXStart = m_doc->m_nMapYStart = m_doc->m_nMapZStart = 0;
    // The end index is inclusive: 0 to 63 covers the 64 voxels of an axis.
    m_doc->m_nMapXEnd = m_doc->m_nMapYEnd = m_doc->m_nMapZEnd = 63;
    m_doc->m_fMapThresholdMin = 0.4f;
    m_doc->m_fMapThresholdMax = 0.8f;
    m_doc->m_nMapType = 1;
    m_doc->m_nClusterSize = 1;
    SetKeyStateOverride(false, false);
    m_view->ProjectVolumeMapToMesh();
    // The map holds 0.8, which is the upper threshold, so a coloured vertex gets the top index 9
    // and code 1009.
    EXPECT_GT(Count(1009), static_cast<int>(Codes().size()) / 2);
}

TEST_F(MeshColoringCommands, MorphingRecoloursByCurvature)
{
    // Begins with the code opposite to the expected one, so the final 0 can come from nowhere but
    // the recolouring during the run.
    std::fill(Codes().begin(), Codes().end(), 1);
    m_view->CurvatureColoring = 1;
    // Two iterations with an update after each keep the run short while still passing through the
    // screen update.
    m_view->NrOfIterations = 2;
    m_view->ScreenUpdateIterations = 1;
    m_view->SmoothTau = 0.1f;
    m_view->MorphMesh();
    EXPECT_EQ(Count(0), static_cast<int>(Codes().size()));
}

TEST_F(MeshColoringCommands, RefusedFiltersShowTheirMessages)
{
    MessageRecorder messages;
    SetKeyStateOverride(false, false);
    m_view->UseReferencedMesh = 0;
    m_view->ColorByLengthDistortion();
    m_view->UseInfoFromFile = 0;
    m_view->CopyColorsFromReference();
    m_view->ComputeFieldSignMap();
    // Three calls must give three messages in call order. The size is asserted first because the
    // lines below index into the list.
    ASSERT_EQ(messages.Entries().size(), 3u);
    EXPECT_EQ(messages.Entries()[0].text, kNoReferenceForDistortionMessage);
    EXPECT_EQ(messages.Entries()[1].text, kNoMeshReferencedMessage);
    EXPECT_EQ(messages.Entries()[2].text, kNoPolarReferenceMessage);
}
