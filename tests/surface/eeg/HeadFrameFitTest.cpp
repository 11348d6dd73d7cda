/*
 * Checks the fit that places head coordinates in the volume: a similarity from paired points, its
 * conversion to and from the numbers of a head frame, and the file-level fit by surface points or
 * by fiducials. The file tests pick points in the volume, take them back into head coordinates
 * with a known frame, write them as .sfh and let CallQuatFit find a frame for them. A successful
 * fit also writes its frame into the file, so the file is rewritten before a case that must start
 * without one.
 */
#include "surface/eeg/HeadFrameFit.h"

#include "common/PythonScript.h"
#include "surface/eeg/HeadFrame.h"
#include "surface/meshes/SphereMeshGenerator.h"
#include "surface/meshes/SurfaceMesh.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// The angles are in radians and act about x first, then y, then z. A point goes to scale x
// rotation x point + translation, the form in which the result is compared with Eigen's matrix.
gy::Similarity HftKnown()
{
    gy::Similarity s;
    s.rotation = (Eigen::AngleAxisd(0.09, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd(-0.05, Eigen::Vector3d::UnitY()) *
                  Eigen::AngleAxisd(0.07, Eigen::Vector3d::UnitX()))
                     .toRotationMatrix();
    s.scale = 1.04;
    s.translation = Eigen::Vector3d(131.0, 125.5, 130.0);
    return s;
}

// An egg-shaped closed mesh around (128, 128, 128): the sphere of the level
// stretched to radii 70, 90 and 80 with a bump on the front.
SurfaceMesh HftEggMesh(int level)
{
    CSphereMeshGenerator g;
    EXPECT_TRUE(g.Generate(level));
    SurfaceMesh m;
    m.NrOfVertices = g.VertexCount();
    m.NrOfTriangles = g.FaceCount();
    for (int i = 0; i < g.VertexCount(); ++i) {
        const double x = g.VertexX()[i], y = g.VertexY()[i], z = g.VertexZ()[i];
        // The bump makes the +x side differ from the -x side. Its weight depends on x and y only
        // and peaks at x = 0.8, y = 0 with a factor of 1.15; the vertex (1, 0, 0) gets 1 + 0.15 x
        // exp(-0.24) = 1.118 and lands at x = 206.3.
        const double bump = 1.0 + 0.15 * std::exp(-((x - 0.8) * (x - 0.8) + y * y) * 6.0);
        m.VertexX.push_back(static_cast<float>(128 + 70 * x * bump));
        m.VertexY.push_back(static_cast<float>(128 + 90 * y * bump));
        m.VertexZ.push_back(static_cast<float>(128 + 80 * z * bump));
    }
    for (int f = 0; f < g.FaceCount(); ++f)
        m.Triangles.insert(m.Triangles.end(), g.Face(f), g.Face(f) + 3);
    for (float& c : m.MeshCenter)
        c = 128.0f;
    return m;
}

// Points on the mesh's triangles (random corners' weights).
std::vector<Eigen::Vector3d> HftSurfaceSamples(const SurfaceMesh& m, int n, unsigned seed)
{
    // The seed is fixed so that runs repeat the same points. Triangles are picked by index and not
    // by area, so a small one gets as many points on average as a large one.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> tri(0, m.NrOfTriangles - 1);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Eigen::Vector3d> out;
    for (int i = 0; i < n; ++i) {
        const int t = tri(rng);
        double a = u(rng), b = u(rng);
        // Folds the half of the unit square outside the triangle back into it: a = 0.7, b = 0.6
        // becomes 0.3 and 0.4, leaving 0.3 for the first corner. The three weights stay at or
        // above 0 and add up to 1, so the point lies in the triangle.
        if (a + b > 1.0) {
            a = 1.0 - a;
            b = 1.0 - b;
        }
        const double w[3] = {1.0 - a - b, a, b};
        Eigen::Vector3d p = Eigen::Vector3d::Zero();
        for (int k = 0; k < 3; ++k) {
            const std::size_t v = static_cast<std::size_t>(m.Triangles[static_cast<std::size_t>(3 * t + k)]);
            p += w[k] * Eigen::Vector3d(m.VertexX[v], m.VertexY[v], m.VertexZ[v]);
        }
        out.push_back(p);
    }
    return out;
}

// Writes an .sfh of the volume points taken back into the head frame by the frame.
void HftWriteSfh(const std::string& path, const std::vector<Eigen::Vector3d>& volume, const gy::FittedFrame& f,
                 const float centre[3], const std::vector<std::string>& labels = {})
{
    // Opening the stream truncates the file, which also drops a frame that an earlier fit has
    // written into it.
    std::ofstream out(path);
    out << "SurfacePoints " << volume.size() << "\n";
    char line[200];
    for (std::size_t i = 0; i < volume.size(); ++i) {
        const float v[3] = {float(volume[i].x()), float(volume[i].y()), float(volume[i].z())};
        float h[3];
        // This is the inverse transform, so mapping the written point forward through f gives the
        // volume point again, apart from rounding.
        gy::TransformGYtoMEGFormat(centre, f.translation, f.rotation, f.scale, v, h, 1);
        std::snprintf(line, sizeof line, "%s %.7f %.7f %.7f 3 255 255 0\n",
                      i < labels.size() ? labels[i].c_str() : "P", h[0], h[1], h[2]);
        out << line;
    }
}

double HftAngleBetween(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b)
{
    // The angle of the rotation left over between a and b, in degrees (180 / pi = 57.2958). It is
    // not negative, so callers need just an upper bound.
    return Eigen::AngleAxisd(a.transpose() * b).angle() * 57.29577951308232;
}

}  // namespace

TEST(HeadFrameFit, SimilarityAgreesWithEigenAndNumpy)
{
    std::mt19937 rng(7);
    std::normal_distribution<double> g(0.0, 40.0), noise(0.0, 0.5);
    // Three and four points are mapped without noise, so the truth must come back. The 25 points
    // get noise, so that fit is compared with the other solvers instead.
    for (int n : {3, 4, 25}) {
        SCOPED_TRACE(n);
        Eigen::Matrix3Xd src(3, n), dst(3, n);
        const gy::Similarity truth = HftKnown();
        for (int i = 0; i < n; ++i) {
            src.col(i) = Eigen::Vector3d(g(rng), g(rng), g(rng));
            dst.col(i) = truth.Apply(src.col(i)) + (n > 4 ? Eigen::Vector3d(noise(rng), noise(rng), noise(rng))
                                                          : Eigen::Vector3d::Zero());
        }
        gy::Similarity fit;
        ASSERT_TRUE(gy::FitSimilarity(src, dst, fit));
        // The last argument asks Eigen for a scale as well, so its upper left block is scale x
        // rotation, and the same product is built from the fit.
        const Eigen::Matrix4d eigen = Eigen::umeyama(src, dst, true);
        EXPECT_LT((fit.scale * fit.rotation - eigen.topLeftCorner<3, 3>()).cwiseAbs().maxCoeff(), 1e-6);
        EXPECT_LT((fit.translation - eigen.topRightCorner<3, 1>()).cwiseAbs().maxCoeff(), 1e-6);
        if (n <= 4) {
            EXPECT_NEAR(fit.scale, truth.scale, 1e-9);
            EXPECT_LT((fit.translation - truth.translation).norm(), 1e-6);
        }

        // numpy's Umeyama on the same points (the noisy set).
        if (n < 25)
            continue;
        const std::filesystem::path in = gytest::TempPath("umeyama_in"), out = gytest::TempPath("umeyama_out");
        {
            // The inner block closes the file before Python reads it; 17 digits carry a double
            // through text unchanged.
            std::ofstream f(in);
            f.precision(17);
            for (int i = 0; i < n; ++i)
                f << src(0, i) << " " << src(1, i) << " " << src(2, i) << " " << dst(0, i) << " " << dst(1, i) << " "
                  << dst(2, i) << "\n";
        }
        // The script reads one row per point, source then target. E flips the last axis when the
        // SVD would give a reflection, so R is a proper rotation. Twelve numbers are saved: c x R
        // row by row, then t.
        const char* script = R"PY(
import sys, numpy as np
a = np.loadtxt(sys.argv[1]).reshape(-1, 6)
s, d = a[:, :3].T, a[:, 3:].T
ms, md = s.mean(1, keepdims=True), d.mean(1, keepdims=True)
sc, dc = s - ms, d - md
n = s.shape[1]
U, D, Vt = np.linalg.svd(dc @ sc.T / n)
E = np.eye(3)
if np.linalg.det(U) * np.linalg.det(Vt) < 0: E[2, 2] = -1
R = U @ E @ Vt
c = np.trace(np.diag(D) @ E) / ((sc ** 2).sum() / n)
t = md[:, 0] - c * R @ ms[:, 0]
np.savetxt(sys.argv[2], np.concatenate([(c * R).ravel(), t]), fmt='%.17g')
)PY";
        if (gytest::FindScientificPython().empty())
            GTEST_SKIP() << "python3 with numpy is missing";
        ASSERT_TRUE(gytest::RunPython(script, {in.string(), out.string()}));
        std::ifstream r(out);
        double v[12];
        for (double& x : v)
            ASSERT_TRUE(r >> x);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(fit.scale * fit.rotation(i / 3, i % 3), v[i], 1e-6);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(fit.translation(i), v[9 + i], 1e-6);
        std::filesystem::remove(in);
        std::filesystem::remove(out);
    }
}

TEST(HeadFrameFit, DegenerateSourcesAreRefused)
{
    Eigen::Matrix3Xd line(3, 4), two(3, 2);
    // The points are multiples of (1, 2, -1) and lie on one line, which leaves the turn about that
    // line open. Two points have the same problem.
    for (int i = 0; i < 4; ++i)
        line.col(i) = Eigen::Vector3d(i, 2.0 * i, -i);
    two.setRandom();
    gy::Similarity fit;
    EXPECT_FALSE(gy::FitSimilarity(line, line, fit));
    EXPECT_FALSE(gy::FitSimilarity(two, two, fit));
}

TEST(HeadFrameFit, FrameAndSimilarityDescribeTheSameMapping)
{
    const float c[3] = {127.5f, 131.0f, 126.0f};
    const gy::Similarity s = HftKnown();
    const gy::FittedFrame f = gy::FrameFromSimilarity(s, c);
    const float head[3] = {30.0f, -45.0f, 60.0f};
    float v[3];
    gy::CoordTransformMEGtoGY(c, f.translation, f.rotation, f.scale, head, v, 1);
    // The head point (30, -45, 60) becomes (45, -60, -30) by (-y, -z, -x). The similarity starts
    // from these changed axes, while the frame functions make the change themselves.
    const Eigen::Vector3d expected = s.Apply(Eigen::Vector3d(45.0, -60.0, -30.0));  // the axis change of head
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(v[i], expected(i), 2e-4);
    const gy::Similarity back = gy::SimilarityFromFrame(f, c);
    EXPECT_LT(HftAngleBetween(back.rotation, s.rotation), 1e-4);
    EXPECT_LT((back.translation - s.translation).norm(), 1e-3);
}

TEST(HeadFrameFit, SurfacePointsAreFittedToTheMesh)
{
    const SurfaceMesh mesh = HftEggMesh(5);
    const gy::Similarity truth = HftKnown();
    const gy::FittedFrame f = gy::FrameFromSimilarity(truth, mesh.MeshCenter);
    const std::vector<Eigen::Vector3d> volume = HftSurfaceSamples(mesh, 400, 3);
    const std::string path = gytest::TempPath("points.sfh").string();
    HftWriteSfh(path, volume, f, mesh.MeshCenter);

    gy::FittedFrame fitted;
    std::string message;
    // No point pairs are passed: the fit has the head points in the file and the mesh to work
    // from.
    ASSERT_TRUE(gy::CallQuatFit(mesh, path, nullptr, gy::kFitSurfacePoints, fitted, message)) << message;
    gy::SurfacePointsFile file;
    ASSERT_TRUE(gy::ReadSfhFile(path, file, message)) << message;
    ASSERT_TRUE(file.hasFrame);
    // Each point is compared with the place it was sampled from, not with the nearest surface, so
    // a fit that slid along the mesh would fail too.
    double worst = 0.0;
    for (std::size_t i = 0; i < volume.size(); ++i) {
        const float h[3] = {file.points[i].x, file.points[i].y, file.points[i].z};
        float v[3];
        gy::CoordTransformMEGtoGY(mesh.MeshCenter, file.frame.translation, file.frame.rotation, file.frame.scale, h, v, 1);
        worst = std::max(worst, (Eigen::Vector3d(v[0], v[1], v[2]) - volume[i]).norm());
    }
    EXPECT_LT(worst, 0.1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(file.frame.rotation[i], f.rotation[i], 0.1) << i;
    EXPECT_NEAR(file.frame.scale[0], 1.04, 1e-3);
    std::filesystem::remove(path);
}

TEST(HeadFrameFit, FiducialsByLabelOrByTheFrameTheyDefine)
{
    const SurfaceMesh mesh = HftEggMesh(2);
    const gy::Similarity truth = HftKnown();
    const gy::FittedFrame f = gy::FrameFromSimilarity(truth, mesh.MeshCenter);
    // Mesh fiducials: left, nasion, right (volume coordinates).
    const std::vector<Eigen::Vector3d> fid = {{198, 120, 130}, {128, 110, 45}, {58, 121, 131}};
    const float array[9] = {198, 120, 130, 128, 110, 45, 58, 121, 131};
    const std::string path = gytest::TempPath("fiducials.sfh").string();
    // The file runs nasion, left, right, but the array runs left, nasion, right, so the pairs must
    // come from the labels. Cz has no partner in the array.
    HftWriteSfh(path, {fid[1], fid[0], fid[2], {128, 40, 128}}, f, mesh.MeshCenter, {"FidNz", "FidT9", "FidT10", "Cz"});
    gy::FittedFrame fitted;
    std::string message;
    ASSERT_TRUE(gy::CallQuatFit(mesh, path, array, gy::kFitFiducials, fitted, message)) << message;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(fitted.rotation[i], f.rotation[i], 1e-3);
        EXPECT_NEAR(fitted.translation[i], f.translation[i], 1e-2);
        EXPECT_NEAR(fitted.scale[i], 1.04f, 1e-5);
    }

    // Without labels: the head frame of the fiducials themselves, in which
    // the nasion lies on x and the preauricular points on y.
    HftWriteSfh(path, {fid[1], fid[0], fid[2]}, f, mesh.MeshCenter);
    ASSERT_TRUE(gy::CallQuatFit(mesh, path, array, gy::kFitFiducials, fitted, message)) << message;
    // The frame is now defined by the mesh fiducials themselves, so the scale is 1 and not the
    // 1.04 the file was written with.
    EXPECT_NEAR(fitted.scale[0], 1.0f, 1e-5);
    float head[3];
    const float nasion[3] = {128, 110, 45}, left[3] = {198, 120, 130};
    gy::TransformGYtoMEGFormat(mesh.MeshCenter, fitted.translation, fitted.rotation, fitted.scale, nasion, head, 1);
    EXPECT_GT(head[0], 0.0f);
    EXPECT_NEAR(head[1], 0.0f, 1e-3);
    EXPECT_NEAR(head[2], 0.0f, 1e-3);
    gy::TransformGYtoMEGFormat(mesh.MeshCenter, fitted.translation, fitted.rotation, fitted.scale, left, head, 1);
    EXPECT_GT(head[1], 0.0f);
    EXPECT_NEAR(head[2], 0.0f, 1e-3);

    // Collinear fiducials: refused, and the file keeps no tail.
    HftWriteSfh(path, {fid[1], fid[0], fid[2]}, f, mesh.MeshCenter);
    // Three points on a line define no plane. The file was rewritten just before because the
    // previous fit left a frame in it, and hasFrame could then not show that a refused fit adds
    // none.
    const float inLine[9] = {10, 10, 10, 20, 20, 20, 30, 30, 30};
    EXPECT_FALSE(gy::CallQuatFit(mesh, path, inLine, gy::kFitFiducials, fitted, message));
    EXPECT_NE(message.find("one line"), std::string::npos);
    gy::SurfacePointsFile file;
    ASSERT_TRUE(gy::ReadSfhFile(path, file, message));
    EXPECT_FALSE(file.hasFrame);
    // Fewer than three surface points.
    HftWriteSfh(path, {fid[1], fid[0]}, f, mesh.MeshCenter);
    EXPECT_FALSE(gy::CallQuatFit(mesh, path, nullptr, gy::kFitSurfacePoints, fitted, message));
    EXPECT_NE(message.find("three"), std::string::npos);
    EXPECT_FALSE(gy::CallQuatFit(mesh, path, nullptr, 5, fitted, message));
    EXPECT_EQ(message, " Unknown case\n. Fiducial fitting not possible !");
    std::filesystem::remove(path);
}
