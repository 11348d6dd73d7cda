#include "surface/meshes/MeshTransformations.h"
#include "surface/meshes/VertexColors.h"
#include "surface/window/SurfaceModel.h"

#include "MorphTestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

SurfaceMesh MtrtMesh()
{
    SurfaceMesh m = gytest::NoisySphere(2, 30.0f, 2.0f, 5, 0);
    for (std::size_t v = 0; v < m.VertexX.size(); ++v) {
        m.VertexX[v] += 120;
        m.VertexY[v] += 100;
        m.VertexZ[v] += 140;
    }
    m.MeshCenter[0] = 128;
    m.MeshCenter[1] = 110;
    m.MeshCenter[2] = 130;
    return m;
}

std::filesystem::path MtrtTemp(const std::string& name)
{
    return std::filesystem::temp_directory_path() / ("mtrt_" + std::to_string(::getpid()) + "_" + name);
}

}  // namespace

TEST(MeshTransformation, TranslationColumnsMapToMeshCoordinates)
{
    struct Case {
        int column;
        int meshAxis;
    } cases[] = {{0, 2}, {1, 0}, {2, 1}};
    for (const Case& c : cases) {
        SurfaceMesh m = MtrtMesh();
        const SurfaceMesh before = m;
        MeshTransformationValues v;
        v.translation[c.column] = 10;
        EXPECT_TRUE(ApplyMeshTransformation(m, v));
        const std::vector<float>* arrays[3] = {&m.VertexX, &m.VertexY, &m.VertexZ};
        const std::vector<float>* old[3] = {&before.VertexX, &before.VertexY, &before.VertexZ};
        for (int a = 0; a < 3; ++a)
            for (std::size_t i = 0; i < m.VertexX.size(); ++i)
                EXPECT_NEAR((*arrays[a])[i] - (*old[a])[i], a == c.meshAxis ? 10.0f : 0.0f, 1e-4f);
    }
}

TEST(MeshTransformation, ForwardThenBackwardRestoresTheCoordinates)
{
    SurfaceMesh m = MtrtMesh();
    const SurfaceMesh before = m;
    MeshTransformationValues v;
    v.translation[0] = 4;
    v.translation[1] = -7.5f;
    v.translation[2] = 12;
    v.rotation[0] = 20;
    v.rotation[1] = -35;
    v.rotation[2] = 50;
    ASSERT_TRUE(ApplyMeshTransformation(m, v));
    EXPECT_GT(std::fabs(m.VertexX[3] - before.VertexX[3]), 0.5f);
    v.applyBackward = true;
    ASSERT_TRUE(ApplyMeshTransformation(m, v));
    for (std::size_t i = 0; i < m.VertexX.size(); ++i) {
        EXPECT_NEAR(m.VertexX[i], before.VertexX[i], 1e-4f);
        EXPECT_NEAR(m.VertexY[i], before.VertexY[i], 1e-4f);
        EXPECT_NEAR(m.VertexZ[i], before.VertexZ[i], 1e-4f);
    }
}

TEST(MeshTransformation, RotationOrderAndScaleAboutTheCentre)
{
    SurfaceMesh m = MtrtMesh();
    m.NrOfVertices = 1;
    m.VertexX = {m.MeshCenter[0] + 10};
    m.VertexY = {m.MeshCenter[1]};
    m.VertexZ = {m.MeshCenter[2]};
    m.NormalX = m.NormalY = m.NormalZ = {0};
    m.VertexColors = {0};
    m.NrOfTriangles = 0;
    m.Triangles.clear();
    m.Neighbors.assign(1, MeshVertexRing{});  // a lone vertex has no ring
    // Rotation Z (about the second axis) by 90 degrees turns the first axis
    // into the third; the scale then acts about the centre.
    MeshTransformationValues v;
    v.rotation[2] = 90;
    v.scale[0] = 2;
    ApplyMeshTransformation(m, v);
    EXPECT_NEAR(m.VertexX[0], m.MeshCenter[0], 1e-4f);
    EXPECT_NEAR(std::fabs(m.VertexZ[0] - m.MeshCenter[2]), 20.0f, 1e-4f);
}

TEST(MeshTransformation, IdentityKeepsCoordinatesButProjectsAndHides)
{
    SurfaceMesh m = MtrtMesh();
    const SurfaceMesh before = m;
    MeshTransformationValues v;
    v.showCurrentMesh = false;
    v.projectXY = true;
    v.axisCoord = 77;
    EXPECT_FALSE(ApplyMeshTransformation(m, v));
    EXPECT_EQ(m.HasGeometry, 0);
    EXPECT_EQ(m.VertexX, before.VertexX);
    EXPECT_EQ(m.VertexZ, before.VertexZ);
    EXPECT_EQ(m.NormalX, before.NormalX);
    for (float y : m.VertexY)
        EXPECT_EQ(y, 77.0f);
    std::string message;
    EXPECT_TRUE(v.Validate(message));
    v.applyBackward = true;
    v.scale[1] = 0;
    EXPECT_FALSE(v.Validate(message));
    v.scale[1] = NAN;
    v.applyBackward = false;
    EXPECT_FALSE(v.Validate(message));
}

TEST(MeshTransformation, AcpcToTalairachAndBack)
{
    gy::TalLandmarks l;
    SurfaceMesh m = MtrtMesh();
    m.VertexX[0] = 93;
    m.VertexY[0] = 128;
    m.VertexZ[0] = 128;
    const SurfaceMesh before = m;
    std::string message;
    ASSERT_TRUE(MeshAcpcToTalairach(m, l, message)) << message;
    EXPECT_FLOAT_EQ(m.VertexX[0], 93.0f);  // 128 - 70 * 35 / 70
    // Landmarks of another brain: AP at 48 stretches the front.
    l.point[gy::TalAP][0] = 48;
    l.point[gy::TalLP][2] = 200;
    SurfaceMesh w = before;
    ASSERT_TRUE(MeshAcpcToTalairach(w, l, message));
    EXPECT_NEAR(w.VertexX[0], 128.0f - 70.0f * 35.0f / 80.0f, 1e-4f);
    ASSERT_TRUE(MeshTalairachToAcpc(w, l, message));
    for (std::size_t i = 0; i < w.VertexX.size(); ++i) {
        EXPECT_NEAR(w.VertexX[i], before.VertexX[i], 1e-3f);
        EXPECT_NEAR(w.VertexY[i], before.VertexY[i], 1e-3f);
        EXPECT_NEAR(w.VertexZ[i], before.VertexZ[i], 1e-3f);
    }
    // Coinciding landmarks are refused instead of dividing by zero.
    l.point[gy::TalAP][0] = l.point[gy::TalAC][0];
    SurfaceMesh kept = before;
    EXPECT_FALSE(MeshAcpcToTalairach(kept, l, message));
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(kept.VertexX, before.VertexX);
    EXPECT_FALSE(MeshTalairachToAcpc(kept, l, message));
}

TEST(MeshTransformation, TrfValuesIntoTheDialog)
{
    gy::TrfRecord r;
    r.position[0] = 100;
    r.position[1] = 90;
    r.position[2] = 120;
    r.angleTraCor = 5;
    r.angleTraSag = 6;
    r.angleSagCor = 7;
    r.fovX = 128;
    r.fovY = 512;
    r.fovZ = 256;
    MeshTransformationValues v;
    TrfIntoMeshTransformation(r, 256, 200, v);
    EXPECT_EQ(v.translation[1], 28.0f);
    EXPECT_EQ(v.translation[2], 10.0f);
    EXPECT_EQ(v.translation[0], 8.0f);
    EXPECT_EQ(v.rotation[0], -5.0f);
    EXPECT_EQ(v.rotation[1], 6.0f);
    EXPECT_EQ(v.rotation[2], -7.0f);
    EXPECT_EQ(v.scale[1], 0.5f);
    EXPECT_EQ(v.scale[2], 2.0f);
    EXPECT_EQ(v.scale[0], 1.0f);
    // A file without a version line: the first three values in index order.
    gy::TrfRecord read;
    std::string message;
    int version = 0;
    ASSERT_TRUE(gy::ParseTrf("a: 100 b: 90 c: 120 TraCor: 5 TraSag: 6 SagCor: 7 xFoV: 128 yFoV: 512 zFoV: 256 "
                             "n_slices: 1 sl_thick: 1 sl_gap: 0",
                             read, "t.trf", message, &version))
        << message;
    EXPECT_EQ(version, 1);
    EXPECT_EQ(read.coordinateSystem, 2);
    MeshTransformationValues w;
    TrfIntoMeshTransformation(read, 256, 200, w);
    EXPECT_EQ(w.translation[0], v.translation[0]);
    EXPECT_EQ(w.translation[1], v.translation[1]);
}

TEST(ProjectMeshIntoVolume, SphereLabelsItsShell)
{
    // A closed sphere of radius r burnt into an empty volume and filled from
    // outside: the voxels not reached from the border count 4/3 pi r^3.
    const float r = 30.0f;
    SurfaceModel model;
    model.m_pMeshes[0] = gytest::GeneratorSphere(6, r, 64, 64, 64);
    model.m_nMeshes = 1;
    model.m_nCurrentMesh = 0;
    const int n = 128;
    std::vector<std::uint8_t> vol(std::size_t(n) * n * n, 0);
    ASSERT_GT(ProjectMeshIntoVolume(model, vol.data(), n, n, n), 0);
    // Flood the outside from a corner through unlabelled voxels.
    std::vector<std::uint8_t> outside(vol.size(), 0);
    std::vector<std::size_t> stack{0};
    outside[0] = 1;
    while (!stack.empty()) {
        const std::size_t i = stack.back();
        stack.pop_back();
        const int x = int(i % n), y = int(i / n % n), z = int(i / n / n);
        const int d[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (const auto& s : d) {
            const int a = x + s[0], b = y + s[1], c = z + s[2];
            if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n)
                continue;
            const std::size_t j = std::size_t(a) + std::size_t(b) * n + std::size_t(c) * n * n;
            if (!outside[j] && vol[j] != kBurntMeshLabel) {
                outside[j] = 1;
                stack.push_back(j);
            }
        }
    }
    // Half the shell lies inside the radius: count the inside and half the shell.
    double inside = 0, shell = 0;
    for (std::size_t i = 0; i < vol.size(); ++i) {
        if (vol[i] == kBurntMeshLabel)
            ++shell;
        else if (!outside[i])
            ++inside;
    }
    const double expected = 4.0 / 3.0 * 3.14159265358979 * r * r * r;
    EXPECT_NEAR(inside + shell / 2, expected, 0.03 * expected);
    EXPECT_GT(inside, 0.8 * expected);
    // Hidden vertices drop the triangles that touch them; grid meshes are left out.
    std::vector<std::uint8_t> none(vol.size(), 0);
    for (auto& c : model.m_pMeshes[0].VertexColors)
        c = kDeletedVertexCode;
    EXPECT_EQ(ProjectMeshIntoVolume(model, none.data(), n, n, n), 0);
    model.m_pMeshes[0].IndirectMesh = 1;
    EXPECT_EQ(ProjectMeshIntoVolume(model, none.data(), n, n, n), 0);
    EXPECT_EQ(ProjectMeshIntoVolume(model, nullptr, n, n, n), 0);
}

TEST(StrFile, RoundTripAndBadInputs)
{
    SurfaceTransformValues v;
    v.center[0] = 128.5f;
    v.center[1] = -3;
    v.center[2] = 100;
    v.rotation[0] = 90;
    v.rotation[1] = 0.25f;
    v.rotation[2] = -45;
    EXPECT_EQ(FormatStr(v), "128.500000 -3.000000 100.000000\n90.000000 0.250000 -45.000000\n");
    const auto path = MtrtTemp("a.str");
    std::string message;
    ASSERT_TRUE(WriteStrFile(path.string(), v, message));
    SurfaceTransformValues back;
    ASSERT_TRUE(ReadStrFile(path.string(), back, message)) << message;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.center[i], v.center[i]);
        EXPECT_EQ(back.rotation[i], v.rotation[i]);
    }
    std::filesystem::remove(path);
    // Any white space separates the values.
    ASSERT_TRUE(ParseStr("1\t2   3 4\n\n5 6", back, message));
    EXPECT_EQ(back.rotation[2], 6.0f);
    const std::string longToken(100000, '7');
    const char* bad[] = {"", "1 2 3\n4 5", "1 2 3 x 5 6", "nan 1 2 3 4 5", "1e999 1 2 3 4 5"};
    for (const char* text : bad) {
        SurfaceTransformValues kept = v;
        EXPECT_FALSE(ParseStr(text, kept, message)) << text;
        EXPECT_EQ(kept.center[0], v.center[0]);
    }
    EXPECT_FALSE(ParseStr(longToken, back, message));
    EXPECT_FALSE(ReadStrFile(MtrtTemp("missing.str").string(), back, message));
    EXPECT_EQ(message, kStrOpenMessage);
    EXPECT_FALSE(WriteStrFile("/nonexistent-dir/a.str", v, message));
    EXPECT_EQ(message, kStrOpenMessage);
}
