/*
 * Fills the sphere map grids from a generated sphere whose vertex values follow a known formula,
 * then checks the grids, the surface maps made back from them, the direction arithmetic, the .shm
 * bytes and the coordinate line fibres. ShmtSphereWithCosMap supplies the mesh for the fill and
 * the way back, where FillSphereMaps has to run before CreateSMPsFromSphereMaps can read its
 * grids. The .shm tests need no mesh: ShmtGrids makes their numbers and ShmtTemp their paths.
 * Failed calls are checked for their message and, when reading, for leaving the caller's grids as
 * they were.
 */
#include "common/FileBytes.h"
#include "surface/maps/SurfaceMaps.h"
#include "surface/morphing/SphereMaps.h"
#include "surface/window/SurfaceModel.h"

#include "MorphTestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

// The process id keeps test programs running at the same time apart. Within one process the names
// must differ, and a test that leaves a file there removes it itself.
std::filesystem::path ShmtTemp(const std::string& name)
{
    return std::filesystem::temp_directory_path() / ("shmt_" + std::to_string(::getpid()) + "_" + name);
}

// A sphere of radius 60 about (100, 120, 90) with one map: cos theta of each
// vertex's direction (and a second map: 2).
void ShmtSphereWithCosMap(SurfaceModel& model, int level)
{
    model.m_pMeshes[0] = gytest::GeneratorSphere(level, 60.0f, 100, 120, 90);
    model.m_nMeshes = 1;
    model.m_nCurrentMesh = 0;
    SurfaceMesh& m = model.m_pMeshes[0];
    // The value arrays must exist before the loop below writes into them, one value per vertex for
    // both maps.
    AllocateSurfaceMaps(m, 2);
    m.Maps.NrOfMaps = 2;
    for (std::size_t v = 0; v < m.VertexZ.size(); ++v) {
        // The height above the centre divided by the radius is cos theta: a vertex at z = 150
        // gives 1, one at z = 90 gives 0 and one at z = 30 gives -1.
        m.Maps.Maps[0].MapValues[v] = (m.VertexZ[v] - 90.0f) / 60.0f;
        m.Maps.Maps[1].MapValues[v] = 2.0f;
    }
}

// The values are multiples of one half, which a float holds exactly at this size, so grids can be
// compared with ==. The offset of 1000 per grid shows up swapped grids: value 3 is 1.5 in grid 0
// and 1001.5 in grid 1.
std::vector<std::vector<float>> ShmtGrids(int n)
{
    auto g = std::vector<std::vector<float>>(static_cast<std::size_t>(n), std::vector<float>(kSphereMapValues));
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < kSphereMapValues; ++i)
            g[std::size_t(k)][std::size_t(i)] = float(k) * 1000.0f + float(i) * 0.5f;
    return g;
}

}  // namespace

TEST(SphereMaps, FillReproducesAnAnalyticMap)
{
    SurfaceModel model;
    ShmtSphereWithCosMap(model, 5);
    ASSERT_TRUE(FillSphereMaps(model));
    ASSERT_EQ(model.m_nSphereMaps, 2);
    // The sphere was built about x = 100, yet the centre belonging to the sphere maps is 128.
    EXPECT_EQ(model.SphereCenter[0], 128.0f);
    EXPECT_NEAR(model.SphereMapRadius, 60.0f, 0.01f);
    double worst = 0.0;
    for (int t = 0; t < kSphereMapRows; ++t)
        for (int p = 0; p < kSphereMapColumns; ++p) {
            // A grid is stored row by row, one row per degree of theta. Row 60 should hold about
            // cos 60 = 0.5 in all its columns, whatever phi is.
            const float got = model.m_SphereMaps.grids[0][std::size_t(t * kSphereMapColumns + p)];
            worst = std::max(worst, std::fabs(got - std::cos(t * 0.017453292)));
            // A constant map must stay constant: any averaging whose weights do not add up to 1
            // would show here.
            ASSERT_FLOAT_EQ(model.m_SphereMaps.grids[1][std::size_t(t * kSphereMapColumns + p)], 2.0f);
        }
    // Level 5 vertices lie about 4 degrees apart: cos changes by at most 0.07 there.
    EXPECT_LT(worst, 0.05);
    // A mesh without maps has nothing to fill from, so the call must return false.
    SurfaceModel noMaps;
    noMaps.m_pMeshes[0] = gytest::GeneratorSphere(2, 10.0f);
    noMaps.m_nMeshes = 1;
    noMaps.m_nCurrentMesh = 0;
    EXPECT_FALSE(FillSphereMaps(noMaps));
}

TEST(SphereMaps, ShmToSmpReadsEachVertexDirection)
{
    SurfaceModel model;
    ShmtSphereWithCosMap(model, 4);
    ASSERT_TRUE(FillSphereMaps(model));
    // A mesh with two t maps gets the sphere maps after them.
    std::string message;
    // The two grids are appended to the two maps already there, which makes four; map 2 therefore
    // comes from grid 0, the cosine.
    ASSERT_TRUE(CreateSMPsFromSphereMaps(model, message)) << message;
    const SurfaceMesh& m = model.m_pMeshes[0];
    ASSERT_EQ(m.Maps.NrOfMaps, 4);
    EXPECT_EQ(m.Maps.Maps[2].MapName, "<SMPfromSphereMap>");
    EXPECT_EQ(m.Maps.Maps[2].ThreshMax, 0.5f);
    EXPECT_EQ(m.Maps.MapSourceSRF, "<noname>");
    // The grid's last row is theta 179: beyond it the reading wraps to row 0.
    for (std::size_t v = 0; v < m.VertexZ.size(); ++v)
        if (m.Maps.Maps[0].MapValues[v] > std::cos(179.0 * 0.017453292)) {
            // The value went from vertices to the grid and back to a vertex, so it is compared
            // with a tolerance and not exactly.
            EXPECT_NEAR(m.Maps.Maps[2].MapValues[v], m.Maps.Maps[0].MapValues[v], 0.05f) << v;
        }
    // Maps of another type refuse.
    model.m_pMeshes[0].Maps.MapType = kSmpTypeF;
    EXPECT_FALSE(CreateSMPsFromSphereMaps(model, message));
    EXPECT_EQ(message, kSmpTypeMismatchMessage);
}

TEST(SphereMaps, DirectionsAndPoints)
{
    const float c[3] = {128, 128, 128};
    double theta = 0, phi = 0;
    // Straight up from the centre theta is 0. Phi has no meaning at the pole and is not checked.
    SphereMapDirection(c, 50, 128, 128, 178, theta, phi);
    EXPECT_DOUBLE_EQ(theta, 0.0);
    // The point lies 50 below the centre in y, a direction of -90 degrees; phi is expected as 270,
    // so negative angles are turned into the range up to 360.
    SphereMapDirection(c, 50, 128, 78, 128, theta, phi);
    EXPECT_NEAR(theta, 90.0, 1e-4);
    EXPECT_NEAR(phi, 270.0, 1e-4);
    float q[3];
    // The way back: theta 90 stays in the plane of the centre and phi 90 points along y, so y is
    // 128 + 50 = 178 and the others stay 128.
    SpherePoint(c, 50, 90, 90, q);
    EXPECT_NEAR(q[0], 128, 1e-4);
    EXPECT_NEAR(q[1], 178, 1e-4);
    EXPECT_NEAR(q[2], 128, 1e-4);
}

TEST(ShmFile, RoundTripIsByteIdentical)
{
    const auto grids = ShmtGrids(2);
    const auto path = ShmtTemp("a.shm");
    std::string message;
    ASSERT_TRUE(WriteShmFile(path.string(), grids, message)) << message;
    EXPECT_EQ(std::filesystem::file_size(path), 4 + 2 * kSphereMapBytes);
    std::vector<std::vector<float>> back;
    ASSERT_TRUE(ReadShmFile(path.string(), back, message)) << message;
    EXPECT_EQ(back, grids);
    EXPECT_EQ(FormatShm(back), FormatShm(grids));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes = gytest::StreamBytes(in);
    EXPECT_EQ(bytes, FormatShm(grids));
    // The header is two 16-bit numbers, low byte first: version 1, then 2 maps. The length 4 must
    // be given, or the string would end at the first zero byte.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x01\x00\x02\x00", 4));
    std::filesystem::remove(path);
}

TEST(ShmFile, BadInputsKeepTheMaps)
{
    // One intact map; substr(4) below takes off its header so that a case can put another one
    // before the same grid.
    const std::string good = FormatShm(ShmtGrids(1));
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"half a header", std::string("\x01", 1)},
        {"version 2", std::string("\x02\x00\x01\x00", 4) + good.substr(4)},
        {"version 65535", std::string("\xff\xff\x00\x00", 4)},
        {"count beyond the file", std::string("\x01\x00\xff\xff", 4) + good.substr(4)},
        {"truncated grid", good.substr(0, good.size() - 1)},
        {"count 2, one grid", std::string("\x01\x00\x02\x00", 4) + good.substr(4)},
    };
    for (const Case& c : cases) {
        // Three maps, a number that none of the inputs holds, so a partly taken file would change
        // the size.
        std::vector<std::vector<float>> kept = ShmtGrids(3);
        std::string message;
        EXPECT_FALSE(ParseShm(c.bytes, kept, message)) << c.name;
        EXPECT_FALSE(message.empty()) << c.name;
        EXPECT_EQ(kept.size(), 3u) << c.name;
    }
    std::vector<std::vector<float>> kept = ShmtGrids(1);
    std::string message;
    // Index 2 is the "version 2" case; reordering the table would break this check.
    EXPECT_FALSE(ParseShm(cases[2].bytes, kept, message));
    EXPECT_EQ(message, kShmVersionMessage);
    EXPECT_FALSE(ReadShmFile(ShmtTemp("missing.shm").string(), kept, message));
    EXPECT_EQ(message, kShmOpenMessage);
    // An empty file of maps is valid.
    EXPECT_TRUE(ParseShm(std::string("\x01\x00\x00\x00", 4), kept, message));
    // A count of 0 succeeds and replaces the one map held until now.
    EXPECT_TRUE(kept.empty());
}

// A file beyond the largest read (4,096 maps) opens but is not read: the
// message says so and the maps stay.
TEST(ShmFile, AFileBeyondTheLargestReadSaysSo)
{
    const auto path = ShmtTemp("large.shm");
    {
        std::ofstream(path, std::ios::binary) << FormatShm(ShmtGrids(1));
    }
    // One map more than the limit of 4096. Only the length grows; the header still says one map.
    std::filesystem::resize_file(path, 4 + 4097ull * kSphereMapBytes);
    std::vector<std::vector<float>> kept = ShmtGrids(2);
    std::string message;
    EXPECT_FALSE(ReadShmFile(path.string(), kept, message));
    EXPECT_EQ(message, "ERROR: The sphere maps file is larger than 4096 maps; it is not read.");
    EXPECT_EQ(kept.size(), 2u);
    std::filesystem::remove(path);
}

TEST(ShmFile, UnwritableFileIsReportedAndExtensionsAnyCase)
{
    std::string message;
    EXPECT_FALSE(WriteShmFile("/nonexistent-dir/x.shm", ShmtGrids(1), message));
    EXPECT_NE(message.find("Can not write"), std::string::npos);
    // The folder can be written here; it is the grid of 5 values instead of kSphereMapValues that
    // is refused.
    EXPECT_FALSE(WriteShmFile(ShmtTemp("bad.shm").string(), {std::vector<float>(5)}, message));
    EXPECT_TRUE(HasShmExtension("a.shm"));
    EXPECT_TRUE(HasShmExtension("/x/a.SHM"));
    EXPECT_TRUE(HasShmExtension("a.Shm"));
    EXPECT_FALSE(HasShmExtension("a.smp"));
    // Only the end of the name counts, not a folder called .shm.
    EXPECT_FALSE(HasShmExtension("dir.shm/a"));
}

TEST(SphereCoordinateLines, SeventeenFibresOnTheSphere)
{
    SurfaceModel model;
    model.m_pMeshes[0] = gytest::GeneratorSphere(3, 40.0f, 100, 100, 100);
    model.m_nMeshes = 1;
    model.m_nCurrentMesh = 0;
    // Both fields start with values other than those expected afterwards, so the checks below
    // prove that the call sets them.
    model.m_bMEGFrameValid = 1;
    model.m_nFiberFileVersion = 1;
    ASSERT_TRUE(CreateSphereCoordinateLines(model));
    // Five circles of theta (30 to 150) and twelve half circles of phi (0 to 330), both 30 degrees
    // apart. Steps of 5 degrees give 360 / 5 + 1 = 73 points, the first one repeated to close the
    // circle, and 180 / 5 + 1 = 37 from pole to pole.
    ASSERT_EQ(model.m_nFibers, 17);
    EXPECT_EQ(model.m_bShowFibers, 1);
    EXPECT_EQ(model.m_bMEGFrameValid, 0);
    EXPECT_EQ(model.m_nFiberFileVersion, 2);
    EXPECT_EQ(model.m_pFibers[0].name, "Theta 30");
    EXPECT_EQ(model.m_pFibers[0].nPoints, 73);
    EXPECT_EQ(model.m_pFibers[16].name, "Phi 330");
    EXPECT_EQ(model.m_pFibers[16].nPoints, 37);
    for (const FiberRecord& f : model.m_pFibers)
        for (int i = 0; i < f.nPoints; ++i) {
            // The length is taken without subtracting a centre: the fibre points lie about the
            // origin, not about the mesh at 100.
            const float r = std::sqrt(f.X[std::size_t(i)] * f.X[std::size_t(i)] + f.Y[std::size_t(i)] * f.Y[std::size_t(i)] +
                                      f.Z[std::size_t(i)] * f.Z[std::size_t(i)]);
            EXPECT_NEAR(r, model.SphereMapRadius, 1e-3f);
        }
}
