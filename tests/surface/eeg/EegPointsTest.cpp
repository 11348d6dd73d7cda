/*
 * Checks how point and dipole files fill a surface model's dipole table, and how that table is
 * then focused on, turned into voxel balls and handed to the slice views; display options and EEG
 * waveforms are covered as well. The file tests write a small text file to a temporary path, load
 * it and compare the table with known numbers. Table positions are relative to the centre of the
 * current mesh, and voxel lists have to be built before the slices can receive balls.
 */
#include "surface/eeg/EegPoints.h"

#include "common/PythonScript.h"
#include "surface/eeg/EegFiles.h"
#include "surface/eeg/HeadFrame.h"
#include "surface/window/SurfaceModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// A model with one mesh centred at (128, 120, 110).
void EgpOneMesh(SurfaceModel& m)
{
    m.AppendMesh();
    SurfaceMesh* mesh = m.CurrentMesh();
    mesh->MeshCenter[0] = 128;
    mesh->MeshCenter[1] = 120;
    mesh->MeshCenter[2] = 110;
}

std::string EgpWrite(const std::string& name, const std::string& text)
{
    const std::string path = gytest::TempPath(name).string();
    std::ofstream(path) << text;
    return path;
}

}  // namespace

TEST(EegPoints, SurfacePointsWithTheIdentityFrameOrNone)
{
    // A row holds label, position, size and colour. Even with the identity frame an axis change
    // remains: (x, y, z) becomes (-y, -z, -x), so A at (10, 20, 30) is stored as (-20, -30, -10)
    // and B's x is 2.
    const std::string points = "SFH 2\nA 10 20 30 4 255 0 0\nB -1 -2 -3 2 0 255 0\n";
    for (bool tail : {true, false}) {
        SCOPED_TRACE(tail);
        SurfaceModel m;
        EgpOneMesh(m);
        // The nine numbers after # are the identity frame: six zeros for translation and rotation,
        // three ones for scale. Both files must give the same positions, with m_bMEGFrameValid
        // telling them apart.
        const std::string path =
            EgpWrite("identity.sfh", points + (tail ? "#\n0 0 0 0 0 0 1 1 1\n" : std::string()));
        std::string message;
        ASSERT_TRUE(gy::LoadSurfacePoints(m, path, 1, message)) << message;
        EXPECT_EQ(m.m_nDipoles, 2);
        EXPECT_EQ(m.m_bMEGFrameValid, tail ? 1 : 0);
        EXPECT_FLOAT_EQ(m.m_Dipoles[0].x, -20.0f);
        EXPECT_FLOAT_EQ(m.m_Dipoles[0].y, -30.0f);
        EXPECT_FLOAT_EQ(m.m_Dipoles[0].z, -10.0f);
        EXPECT_FLOAT_EQ(m.m_Dipoles[1].x, 2.0f);
        EXPECT_EQ(m.m_Dipoles[1].green, 255);
        EXPECT_FLOAT_EQ(m.m_Dipoles[0].size, 4.0f);
        // applyFrame 0: the positions stay as read, no frame.
        ASSERT_TRUE(gy::LoadSurfacePoints(m, path, 0, message));
        EXPECT_FLOAT_EQ(m.m_Dipoles[0].x, 10.0f);
        EXPECT_EQ(m.m_bMEGFrameValid, 0);
        std::filesystem::remove(path);
    }
    // A refused file leaves the table as it was.
    SurfaceModel m;
    EgpOneMesh(m);
    m.m_nDipoles = 1;
    m.m_Dipoles[0].x = 5;
    const std::string bad = EgpWrite("bad.sfh", "SFH 4000\n");
    std::string message;
    EXPECT_FALSE(gy::LoadSurfacePoints(m, bad, 1, message));
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(m.m_nDipoles, 1);
    EXPECT_FLOAT_EQ(m.m_Dipoles[0].x, 5.0f);
    EXPECT_FALSE(gy::LoadSurfacePoints(m, "/nonexistent.sfh", 1, message));
    EXPECT_EQ(message, "Can not open file !");
    std::filesystem::remove(bad);
}

TEST(EegPoints, DipolesAreMappedFocusedAndTurnedIntoVoxelBalls)
{
    SurfaceModel m;
    EgpOneMesh(m);
    m.m_bMEGFrameValid = 1;
    const float t[3] = {1, -2, 3}, r[3] = {5, -10, 20}, s[3] = {1.1f, 1.1f, 1.1f};
    std::copy(t, t + 3, m.m_afMEGTranslation);
    std::copy(r, r + 3, m.m_afMEGRotation);
    std::copy(s, s + 3, m.m_afMEGScale);
    // Three header lines come before the dipole rows. A row holds name, position, orientation,
    // packed colour, flags and size; 65280 is 0x00FF00 and gives green 255, 16711680 is 0xFF0000
    // and gives blue 255.
    const std::string path = EgpWrite("model.fsa", "FSA_1.10\nheader\n====\n"
                                                   "SngDip 10 20 30 1 0 0 65280 0 1.5\n"
                                                   "SngDip -5 4 2 0 0 1 16711680 2 2\n");
    std::string message;
    ASSERT_TRUE(gy::LoadDipoleModels(m, path, message)) << message;
    ASSERT_EQ(m.m_nDipoles, 2);
    const float* c = m.CurrentMesh()->MeshCenter;
    const float p[3] = {10, 20, 30}, o[3] = {1, 0, 0};
    float v[3], ov[3];
    // The orientation is a direction, so it is rotated without translation or scale. The position
    // gets the whole frame, and the table stores it with the mesh centre subtracted.
    gy::CoordTransformMEGtoGY(c, t, r, s, p, v, 1);
    gy::CoordRotateMEGtoGY(r, o, ov, 1);
    EXPECT_NEAR(m.m_Dipoles[0].x, v[0] - c[0], 1e-4);
    EXPECT_NEAR(m.m_Dipoles[0].z, v[2] - c[2], 1e-4);
    EXPECT_NEAR(m.m_Dipoles[0].oy, ov[1], 1e-6);
    EXPECT_EQ(m.m_Dipoles[0].green, 255);
    EXPECT_EQ(m.m_Dipoles[1].blue, 255);
    EXPECT_EQ(m.m_Dipoles[1].flags, 2);
    EXPECT_EQ(m.m_Dipoles[1].name, "SngDip");

    // The voxel balls: size 1.5 gives the voxel itself, size 2 its 27.
    ASSERT_TRUE(gy::BuildDipoleVoxelLists(m));
    EXPECT_EQ(m.m_bDipolesInVMR, 1);
    EXPECT_EQ(m.m_anDipoleVoxelCount[0], 1);
    EXPECT_EQ(m.m_anDipoleVoxelCount[1], 27);
    // List entries are whole voxels relative to the mesh centre, cut toward zero by the cast.
    EXPECT_EQ(m.m_aDipoleVoxels[0][0], static_cast<int>(m.m_Dipoles[0].x));
    // Just the count is raised here; the build refuses 2000 dipoles and clears the switch that was
    // 1 before.
    m.m_nDipoles = 2000;
    EXPECT_FALSE(gy::BuildDipoleVoxelLists(m));
    EXPECT_EQ(m.m_bDipolesInVMR, 0);

    // A header-only file empties the table; a missing one keeps it.
    const std::string empty = EgpWrite("empty.fsa", "a\nb\nc\n");
    m.m_nDipoles = 2;
    EXPECT_FALSE(gy::LoadDipoleModels(m, "/nonexistent/CURR_SA.FSA", message));
    EXPECT_EQ(message, "Can not open BSA file !");
    EXPECT_EQ(m.m_nDipoles, 2);
    ASSERT_TRUE(gy::LoadDipoleModels(m, empty, message));
    EXPECT_EQ(m.m_nDipoles, 0);
    std::filesystem::remove(path);
    std::filesystem::remove(empty);
}

TEST(EegPoints, FocusOnTheMarkedDipole)
{
    SurfaceModel m;
    EgpOneMesh(m);
    SurfaceMesh& mesh = *m.CurrentMesh();
    mesh.SagittalOn = 1;
    m.m_nDipoles = 2;
    // The dipole is found by its flag and not by its index: entry 0 is in use too but carries no
    // mark.
    m.m_Dipoles[1].flags = kMarkedDipoleFlag;
    // With the centre (128, 120, 110) the volume position is (131.2, 113, 100.4), and the cursor
    // gets the whole numbers 131, 113 and 100.
    m.m_Dipoles[1].x = 3.2f;
    m.m_Dipoles[1].y = -7.0f;
    m.m_Dipoles[1].z = 100.4f - 110.0f;
    float cursor[3];
    ASSERT_TRUE(gy::FocusMarkedDipole(m, cursor));
    // Sagittal slices are stacked along z, so the plane takes the dipole's z, 100.
    EXPECT_EQ(mesh.SagittalPosition, 100);
    EXPECT_EQ(mesh.SagittalSide, 1);
    EXPECT_EQ(mesh.SlicingOn, 1);
    EXPECT_FLOAT_EQ(m.m_afRotation[0], 180.0f);
    EXPECT_FLOAT_EQ(m.m_afRotation[1], 180.0f);
    EXPECT_FLOAT_EQ(m.m_afRotation[2], 0.0f);
    EXPECT_FLOAT_EQ(m.m_afTranslation[2], -500.0f);
    EXPECT_FLOAT_EQ(cursor[0], 131.0f);
    EXPECT_FLOAT_EQ(cursor[1], 113.0f);
    EXPECT_FLOAT_EQ(cursor[2], 100.0f);
    // No plane on: the axial plane is switched on.
    mesh.SagittalOn = 0;
    ASSERT_TRUE(gy::FocusMarkedDipole(m, cursor));
    EXPECT_EQ(mesh.TransversalOn, 1);
    EXPECT_EQ(mesh.TransversalPosition, 113);
    EXPECT_FLOAT_EQ(m.m_afRotation[0], -90.0f);
    m.m_Dipoles[1].flags = 0;
    EXPECT_FALSE(gy::FocusMarkedDipole(m, cursor));
}

TEST(EegPoints, GlyphAndDisplayOptions)
{
    SurfaceModel m;
    // The counts follow 20 x 4^level, from 80 at level 1 to 20480 at level 5.
    const int triangles[] = {80, 320, 1280, 5120, 20480};
    for (int level = 1; level <= 5; ++level) {
        ASSERT_TRUE(gy::BuildPointGlyph(m, level));
        EXPECT_EQ(m.m_PointGlyph.nTriangles, triangles[level - 1]);
        EXPECT_EQ(m.m_PointGlyph.NX, m.m_PointGlyph.X);
    }
    // 0 becomes 1, while the negative level goes to the upper bound 5, like one that is too large.
    const std::pair<int, int> clamps[] = {{0, 1}, {1, 1}, {4, 4}, {5, 5}, {9, 5}, {-3, 5}};
    for (auto [in, out] : clamps)
        EXPECT_EQ(gy::ClampGlyphResolution(in), out) << in;

    gy::EegDisplayValues v = gy::EegDisplayValuesOf(m);
    EXPECT_FALSE(v.showDipolesFilled);
    EXPECT_FALSE(v.showDipoleOutlines);
    // Applying the values clamps the resolution to 1 and rebuilds the glyph, hence the 80
    // triangles below.
    v.resolution = 0;
    v.showDipolesFilled = true;
    v.boardSize = 35.5f;
    v.boards = false;
    gy::ApplyEegDisplayValues(m, v);
    EXPECT_EQ(m.m_nGlyphResolution, 1);
    EXPECT_EQ(m.m_PointGlyph.nTriangles, 80);
    EXPECT_EQ(m.m_bDipolesInVMR, 1);
    EXPECT_EQ(m.m_bDipolesInVMRFilled, 1);
    EXPECT_EQ(m.m_bShowBoards, 0);
    EXPECT_FLOAT_EQ(m.m_fBoardSize, 35.5f);
    // Two options share two model flags: m_bDipolesInVMR is 1 for filled balls and for outlines,
    // and m_bDipolesInVMRFilled tells which.
    v.showDipolesFilled = false;
    v.showDipoleOutlines = true;
    gy::ApplyEegDisplayValues(m, v);
    EXPECT_EQ(m.m_bDipolesInVMR, 1);
    EXPECT_EQ(m.m_bDipolesInVMRFilled, 0);
    EXPECT_TRUE(gy::EegDisplayValuesOf(m).showDipoleOutlines);
}

TEST(EegPoints, BallsForTheSlicesFollowTheSwitchAndTheMeshCentre)
{
    // Why: the 2D view draws only while the switch is on and a mesh gives the
    // centre the relative triples are placed about; the outline choice goes with them.
    SurfaceModel m;
    EXPECT_TRUE(gy::DipoleBallsForSlices(m).balls.empty());
    EgpOneMesh(m);
    m.m_Dipoles.resize(2);
    m.m_Dipoles[0].size = 2.0f;
    m.m_Dipoles[1].x = -3.2f;
    m.m_Dipoles[1].size = 1.0f;
    m.m_nDipoles = 2;
    // Size 2 gives 27 voxels with three coordinates each, 81 numbers. Size 1 gives the one voxel,
    // where -3.2 becomes -3 and not -4.
    ASSERT_TRUE(gy::BuildDipoleVoxelLists(m));
    gy::DipoleBallSet set = gy::DipoleBallsForSlices(m);
    ASSERT_EQ(set.balls.size(), 2u);
    EXPECT_EQ(set.balls[0].size(), 27u * 3);
    EXPECT_EQ(set.balls[1], (std::vector<std::int32_t>{-3, 0, 0}));
    // The mesh centre travels separately as the offset; the triples stay relative to it.
    EXPECT_FLOAT_EQ(set.offset[0], 128.0f);
    EXPECT_FLOAT_EQ(set.offset[2], 110.0f);
    EXPECT_TRUE(set.filled);
    m.m_bDipolesInVMRFilled = 0;
    EXPECT_FALSE(gy::DipoleBallsForSlices(m).filled);
    m.m_bDipolesInVMR = 0;
    EXPECT_TRUE(gy::DipoleBallsForSlices(m).balls.empty());
}

TEST(EegPoints, WaveformDataWithAndWithoutSensorPositions)
{
    // Why: without positions the data stay loaded but no board is drawn; an
    // added set needs shown channels and moves the state to 2.
    SurfaceModel m;
    gy::EegWaveforms data;
    data.points = 4;
    data.prestimulusPoints = 1;
    data.scale = 10.0f;
    data.rows.assign(gy::kEegChannels, std::vector<float>{1, 2, 3, 4});
    // With null positions the points are loaded but the channel count stays 0, so AddEegData
    // refuses the second set and the state remains 0.
    gy::SetEegData(m, data, nullptr);
    EXPECT_EQ(m.m_nEEGChannels, 0);
    EXPECT_EQ(m.m_nEEGPoints, 4);
    EXPECT_FALSE(gy::AddEegData(m, data.rows));
    EXPECT_EQ(m.m_nEEGState, 0);

    std::vector<std::array<float, 9>> positions(gy::kEegChannels);
    positions[3][0] = 42.0f;
    gy::SetEegData(m, data, &positions);
    EXPECT_EQ(m.m_nEEGChannels, gy::kEegChannels);
    EXPECT_EQ(m.m_nEEGState, 1);
    EXPECT_EQ(m.m_nEEGPrestimulusPoints, 1);
    EXPECT_FLOAT_EQ(m.m_fEEGScale, 10.0f);
    EXPECT_FLOAT_EQ(m.m_afSensorPositions[3][0], 42.0f);
    ASSERT_TRUE(gy::AddEegData(m, data.rows));
    EXPECT_EQ(m.m_nEEGState, 2);
    EXPECT_EQ(m.m_afEEGData2.size(), static_cast<std::size_t>(gy::kEegChannels));
}
