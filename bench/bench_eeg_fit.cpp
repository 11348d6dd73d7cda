// The fit of the head frame to the mesh: 3000 digitised surface points to a
// closed 200 000-vertex head mesh, 20 passes of iterative closest points
// (the mesh's nearest-point structure built inside the timing), beside a
// numpy/scipy ICP on the same points and mesh with the same number of passes
// (a cKDTree of the vertices, the nearest vertex, Umeyama's similarity; its
// tree and passes timed inside the python process).

#include "surface/eeg/HeadFrameFit.h"

#include "bench/BenchFiles.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace bench_eeg_fit {

namespace {

// Times the fit of a rigid-plus-scale transform between a point cloud and a closed mesh, once with
// the gy library and once with a Python script. Both benchmarks take the same synthetic mesh and
// points, built on first use and then shared read-only. The points are samples of the mesh itself
// carried through the inverse of a known similarity, so a good fit has a small residual. The
// library runs in this process; the script gets its input through temporary files and reports its
// own time.
constexpr int kBenchFitRings = 399;
constexpr int kBenchFitSectors = 501;  // 399 x 501 + 2 poles = 199 901 vertices
constexpr int kBenchFitPoints = 3000;
constexpr int kBenchFitPasses = 20;

// Vertex i is (x[i], y[i], z[i]), and three consecutive entries of triangles are the vertex
// indices of one triangle.
struct BenchFitData {
    std::vector<float> x, y, z;
    std::vector<std::int32_t> triangles;
    Eigen::Matrix3Xd points;  // the head points after the axis change
    gy::Similarity start;
};

// An egg of radii 70, 90 and 80 around (128, 128, 128) as rings of a sphere.
const BenchFitData& BenchFitMesh()
{
    // A function-local static, so the mesh is built once, at the first call. Both benchmarks call
    // this before their timing loops, which keeps the building out of the measured time.
    static const BenchFitData data = [] {
        BenchFitData d;
        const auto add = [&d](double theta, double phi) {
            const double sx = std::sin(theta) * std::cos(phi), sy = std::sin(theta) * std::sin(phi),
                         sz = std::cos(theta);
            // The bump breaks the egg's mirror symmetry in x: at sx = 0.8, sy = 0 the factor is
            // 1.15, at sx = -0.8 it is practically 1. Without it, a half turn about y or z would
            // map the surface onto itself.
            const double bump = 1.0 + 0.15 * std::exp(-((sx - 0.8) * (sx - 0.8) + sy * sy) * 6.0);
            d.x.push_back(static_cast<float>(128 + 70 * sx * bump));
            d.y.push_back(static_cast<float>(128 + 90 * sy * bump));
            d.z.push_back(static_cast<float>(128 + 80 * sz * bump));
        };
        const double pi = 3.14159265358979323846;
        add(0.0, 0.0);
        // Dividing by rings + 1 keeps the rings off the poles: theta runs from pi/400 to 399
        // pi/400. The order of these calls fixes the vertex numbers that the index arithmetic
        // below relies on.
        for (int r = 0; r < kBenchFitRings; ++r)
            for (int s = 0; s < kBenchFitSectors; ++s)
                add(pi * (r + 1) / (kBenchFitRings + 1), 2.0 * pi * s / kBenchFitSectors);
        add(pi, 0.0);
        // The 1 skips the north pole, and the modulo closes each ring: at(0, 501) is at(0, 0),
        // vertex 1.
        const auto at = [](int r, int s) { return 1 + r * kBenchFitSectors + (s % kBenchFitSectors); };
        const int south = 1 + kBenchFitRings * kBenchFitSectors;
        for (int s = 0; s < kBenchFitSectors; ++s) {
            // A fan around the pole, wound counterclockwise seen from outside. The bands and the
            // south fan keep this winding, hence s + 1 before s at the south pole.
            d.triangles.insert(d.triangles.end(), {0, at(0, s), at(0, s + 1)});
            for (int r = 0; r + 1 < kBenchFitRings; ++r)
                d.triangles.insert(d.triangles.end(),
                                   {at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s), at(r + 1, s + 1), at(r, s + 1)});
            d.triangles.insert(d.triangles.end(), {south, at(kBenchFitRings - 1, s + 1), at(kBenchFitRings - 1, s)});
        }
        // Points on the triangles, moved by a known similarity into the head frame.
        std::mt19937 rng(11);
        // Both bounds are inclusive, hence the - 1. Triangles are drawn by index and not by area,
        // so the small ones near the poles get as many points as the large ones.
        std::uniform_int_distribution<std::size_t> tri(0, d.triangles.size() / 3 - 1);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        gy::Similarity truth;
        truth.rotation = (Eigen::AngleAxisd(0.09, Eigen::Vector3d::UnitZ()) *
                          Eigen::AngleAxisd(-0.05, Eigen::Vector3d::UnitY()) *
                          Eigen::AngleAxisd(0.07, Eigen::Vector3d::UnitX()))
                             .toRotationMatrix();
        truth.scale = 1.04;
        truth.translation = Eigen::Vector3d(131.0, 125.5, 130.0);
        d.points.resize(3, kBenchFitPoints);
        for (int i = 0; i < kBenchFitPoints; ++i) {
            const std::size_t t = tri(rng);
            double a = u(rng), b = u(rng);
            // Folds the unit square onto the triangle so that no weight is negative: a = 0.7, b =
            // 0.6 become 0.3 and 0.4, with weights 0.3, 0.3 and 0.4.
            if (a + b > 1.0) {
                a = 1.0 - a;
                b = 1.0 - b;
            }
            const double w[3] = {1.0 - a - b, a, b};
            Eigen::Vector3d p = Eigen::Vector3d::Zero();
            for (int k = 0; k < 3; ++k) {
                const auto v = static_cast<std::size_t>(d.triangles[3 * t + static_cast<std::size_t>(k)]);
                p += w[k] * Eigen::Vector3d(d.x[v], d.y[v], d.z[v]);
            }
            // The inverse of p = scale * rotation * x + translation; the transpose inverts a
            // rotation. The fit therefore has to find truth itself.
            d.points.col(i) = truth.rotation.transpose() * (p - truth.translation) / truth.scale;
        }
        // Off the true translation by 3, -2.5 and 2. The script starts from the same translation,
        // so change both together.
        d.start.translation = Eigen::Vector3d(128.0, 128.0, 128.0);
        return d;
    }();
    return data;
}

void BM_OwnIcp3000PointsTo200kVertices(benchmark::State& state)
{
    const BenchFitData& d = BenchFitMesh();
    double rms = 0.0;
    for (auto _ : state) {
        // Built anew in each iteration because the script's time includes building its tree too.
        const gy::MeshSurfaceLocator surface(d.x, d.y, d.z, d.triangles, static_cast<int>(d.triangles.size() / 3));
        const gy::IcpResult r = gy::FitToSurface(surface, d.points, d.start, kBenchFitPasses, true, 0.0);
        rms = r.rms;
        benchmark::DoNotOptimize(r.fit.scale);
    }
    state.counters["rms_mm"] = rms;
    state.counters["vertices"] = static_cast<double>(d.x.size());
}
BENCHMARK(BM_OwnIcp3000PointsTo200kVertices)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Each pass maps the original points with the current R, s and t, then solves for the whole
// transform anew, so nothing accumulates. E flips the last singular direction when the SVD would
// give a reflection. The closing rms is measured to the nearest vertices, so it keeps a remainder
// from the vertex spacing even at the true transform.
const char* const kBenchScipyIcp = R"(
import sys, time, numpy as np
from scipy.spatial import cKDTree
v = np.fromfile(sys.argv[1], dtype=np.float64).reshape(-1, 3)
p = np.fromfile(sys.argv[2], dtype=np.float64).reshape(-1, 3)
passes = int(sys.argv[3])
t0 = time.perf_counter()
tree = cKDTree(v)
R, s, t = np.eye(3), 1.0, np.array([128.0, 128.0, 128.0])
for _ in range(passes):
    x = s * p @ R.T + t
    _, idx = tree.query(x, workers=-1)
    q = v[idx]
    ms, mq = p.mean(0), q.mean(0)
    a, b = p - ms, q - mq
    U, D, Vt = np.linalg.svd(b.T @ a / len(p))
    E = np.eye(3)
    if np.linalg.det(U) * np.linalg.det(Vt) < 0: E[2, 2] = -1
    R = U @ E @ Vt
    s = np.trace(np.diag(D) @ E) / ((a ** 2).sum() / len(p))
    t = mq - s * R @ ms
x = s * p @ R.T + t
rms = np.sqrt(((x - v[tree.query(x, workers=-1)[1]]) ** 2).sum(1).mean())
print(time.perf_counter() - t0, rms)
)";

void BM_ScipyIcp3000PointsTo200kVertices(benchmark::State& state)
{
    const BenchFitData& d = BenchFitMesh();
    const std::string tag = std::to_string(::getpid());
    const std::filesystem::path vfile = std::filesystem::temp_directory_path() / ("bench_icp_v_" + tag + ".f64");
    const std::filesystem::path pfile = std::filesystem::temp_directory_path() / ("bench_icp_p_" + tag + ".f64");
    {
        // The inner block closes both streams, so the files are complete before Python opens them.
        std::ofstream v(vfile, std::ios::binary), p(pfile, std::ios::binary);
        for (std::size_t i = 0; i < d.x.size(); ++i) {
            // Widened to double because the script reads both files as float64 triples.
            const double xyz[3] = {d.x[i], d.y[i], d.z[i]};
            v.write(reinterpret_cast<const char*>(xyz), sizeof xyz);
        }
        const Eigen::Matrix3Xd& pts = d.points;  // column-major: x, y, z of each point in turn
        p.write(reinterpret_cast<const char*>(pts.data()), std::streamsize(pts.size() * sizeof(double)));
    }
    const std::string vpath = vfile.string(), ppath = pfile.string(), passes = std::to_string(kBenchFitPasses);
    double rms = 0.0;
    for (auto _ : state) {
        double seconds = 0.0;
        // The script prints its seconds first and the rms second, matching the last two arguments.
        if (!gybench::PythonNumbers(kBenchScipyIcp, {vpath, ppath, passes}, seconds, rms)) {
            state.SkipWithError("python3 with numpy and scipy not available");
            break;
        }
        // Only the script's own measurement counts; starting the interpreter and loading the files
        // stay out.
        state.SetIterationTime(seconds);
    }
    // Reached after a failed run as well, since the loop is left with break and not return.
    std::filesystem::remove(vfile);
    std::filesystem::remove(pfile);
    state.counters["rms_mm"] = rms;
}
BENCHMARK(BM_ScipyIcp3000PointsTo200kVertices)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

} // namespace bench_eeg_fit
