/*
 * Finds the rotation, uniform scale and translation that lay the digitised head onto the mesh, and
 * stores them as a fitted frame. CallQuatFit reads the point file, changes the points to volume
 * axes and gets a Similarity either from FitSimilarity on three fiducial pairs or from
 * FitToSurface, which repeatedly asks a MeshSurfaceLocator for nearest surface points.
 * FrameFromSimilarity then rewrites the result as the angles, translation and scale that
 * CoordTransformMEGtoGY applies. The frame is checked before it is written, and the caller's copy
 * is set last.
 */
#include "surface/eeg/HeadFrameFit.h"

#include "app/core/WorkerPool.h"
#include "platform/AsciiCase.h"
#include "surface/meshes/SurfaceMesh.h"

#include <Eigen/Geometry>
#include <Eigen/Cholesky>
#include <Eigen/SVD>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace gy {

namespace {

constexpr double kHffDegrees = 57.29577951308232;

// Must stay the same axis change as MEGToGYAxes: the fit is made on points changed here, but its
// frame is later applied to points changed there.
Eigen::Vector3d HffAxes(const Eigen::Vector3d& head) { return {-head.y(), -head.z(), -head.x()}; }

// The closest point of triangle (a, b, c) to p.
Eigen::Vector3d HffClosestOnTriangle(const Eigen::Vector3d& p, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                     const Eigen::Vector3d& c)
{
    // The dot products tell which region of the triangle's plane p projects into: corners and
    // edges are ruled out one after another, and each early return relies on the tests before it
    // having failed.
    const Eigen::Vector3d ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const Eigen::Vector3d bp = p - b;
    const double d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    const double vc = d1 * d4 - d3 * d2;
    // p projects beyond edge ab but between its ends. For an edge of length 4 with p one unit
    // along it, d1 = 4 and d3 = -12, so the fraction is 4 / 16 = 0.25.
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    const Eigen::Vector3d cp = p - c;
    const double d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const double denom = va + vb + vc;
    // A triangle without area has no weights to divide by; a corner is still a point on it.
    if (denom == 0.0)
        return a;
    // The projection lies inside the triangle, and va, vb and vc are the unnormalised weights of
    // a, b and c.
    return a + ab * (vb / denom) + ac * (vc / denom);
}

bool HffLabelIs(const std::string& label, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return gy::AsciiEqualsNoCase(label, n); });
}

}  // namespace

// ---- similarity ------------------------------------------------------------------------

bool FitSimilarity(const Eigen::Matrix3Xd& src, const Eigen::Matrix3Xd& dst, Similarity& fit, bool withScale)
{
    const Eigen::Index n = src.cols();
    // Column k of src is paired with column k of dst, so the counts must agree; a single NaN or
    // infinity would spoil the means and everything derived from them.
    if (n < 3 || dst.cols() != n || !src.allFinite() || !dst.allFinite())
        return false;
    const Eigen::Vector3d ms = src.rowwise().mean(), md = dst.rowwise().mean();
    const Eigen::Matrix3Xd s = src.colwise() - ms, d = dst.colwise() - md;
    // Mean squared distance of the source points from their centroid, the divisor that turns the
    // matched spread into a scale.
    const double varSrc = s.squaredNorm() / static_cast<double>(n);
    // The spread of the source points must span a plane.
    const Eigen::JacobiSVD<Eigen::Matrix3d> spread(s * s.transpose() / static_cast<double>(n));
    // Singular values come in descending order. Three points leave the third at zero, which is
    // fine, but a second one near zero means a line, about which the rotation would be
    // undetermined. The negated comparison also rejects coinciding points and NaN.
    const Eigen::Vector3d sv = spread.singularValues();
    if (!(sv(0) > 0.0) || sv(1) <= 1e-10 * sv(0))
        return false;
    const Eigen::Matrix3d sigma = d * s.transpose() / static_cast<double>(n);
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(sigma, Eigen::ComputeFullU | Eigen::ComputeFullV);
    // When U and V differ in handedness, their plain product would be a reflection. Flipping the
    // direction of the smallest singular value gives a proper rotation at the least cost in fit.
    Eigen::Vector3d e(1.0, 1.0, 1.0);
    if (svd.matrixU().determinant() * svd.matrixV().determinant() < 0.0)
        e(2) = -1.0;
    fit.rotation = svd.matrixU() * e.asDiagonal() * svd.matrixV().transpose();
    // If dst is src doubled in size, the singular values sum to twice varSrc and the scale comes
    // out as 2.
    fit.scale = withScale ? svd.singularValues().dot(e) / varSrc : 1.0;
    // Makes the centroid of the source land exactly on the centroid of the target.
    fit.translation = md - fit.scale * (fit.rotation * ms);
    // By now fit has been overwritten, so a caller must go by the return value and not by the
    // contents of fit.
    return std::isfinite(fit.scale) && fit.scale > 0.0;
}

FittedFrame FrameFromSimilarity(const Similarity& s, const float centre[3])
{
    const Eigen::Matrix3d& r = s.rotation;
    FittedFrame f;
    // The matrix is read as Rz * Ry * Rx, the order of RotateXYZ in forward mode: its lower left
    // element is -sin(y), and the two atan2 calls recover x and z from elements that share the
    // factor cos(y).
    f.rotation[0] = static_cast<float>(std::atan2(r(2, 1), r(2, 2)) * kHffDegrees);
    // Rounding can push the element slightly past 1, where asin would return NaN; the clamp
    // prevents that.
    f.rotation[1] = static_cast<float>(std::asin(std::clamp(-r(2, 0), -1.0, 1.0)) * kHffDegrees);
    f.rotation[2] = static_cast<float>(std::atan2(r(1, 0), r(0, 0)) * kHffDegrees);
    const Eigen::Vector3d c(centre[0], centre[1], centre[2]);
    // The frame maps an axis-changed point a to c + s * (R * (a + c) + t - c). Setting its
    // constant part equal to the similarity's translation and solving for t gives this line. With
    // R the identity, s = 2, c = 100 and a translation of 110, t is 10 / 2 - 100 + 100 = 5.
    const Eigen::Vector3d t = (s.translation - c) / s.scale - r * c + c;
    for (int i = 0; i < 3; ++i) {
        f.translation[i] = static_cast<float>(t(i));
        f.scale[i] = static_cast<float>(s.scale);
    }
    return f;
}

Similarity SimilarityFromFrame(const FittedFrame& frame, const float centre[3])
{
    Similarity s;
    // The rightmost factor acts first, so this turns about x, then y, then z, as RotateXYZ does.
    s.rotation = (Eigen::AngleAxisd(frame.rotation[2] / kHffDegrees, Eigen::Vector3d::UnitZ()) *
                  Eigen::AngleAxisd(frame.rotation[1] / kHffDegrees, Eigen::Vector3d::UnitY()) *
                  Eigen::AngleAxisd(frame.rotation[0] / kHffDegrees, Eigen::Vector3d::UnitX()))
                     .toRotationMatrix();
    // A Similarity holds one uniform scale, so the first factor stands for all three;
    // FrameFromSimilarity writes them equal.
    s.scale = frame.scale[0];
    const Eigen::Vector3d c(centre[0], centre[1], centre[2]);
    const Eigen::Vector3d t(frame.translation[0], frame.translation[1], frame.translation[2]);
    // The same relation as in FrameFromSimilarity, solved for the similarity's translation
    // instead; the two lines must change together.
    s.translation = c + s.scale * (s.rotation * c + t - c);
    return s;
}

// ---- nearest surface points -------------------------------------------------------------

struct MeshSurfaceLocator::Impl {
    std::vector<Eigen::Vector3d> vertices;
    std::vector<std::int32_t> order;  // the k-d tree: median of [lo, hi) at (lo + hi) / 2
    // Holds the accepted triangles only, three vertex indices each, so its numbering can differ
    // from that of the caller's list.
    std::vector<std::int32_t> triangles;
    // One entry more than there are vertices: the triangles of vertex i are
    // around[firstTriangle[i]] up to, but not including, around[firstTriangle[i + 1]].
    std::vector<std::int32_t> firstTriangle;  // vertex -> its triangles in `around`
    std::vector<std::int32_t> around;

    // Sorts a range of order just enough that its median on the current axis sits in the middle,
    // with no larger values before it and no smaller ones after. The range [0, 7) puts its node at
    // 3 and goes on with [0, 3) and [4, 7). Search repeats the same midpoints and axis cycle, so
    // neither can change alone.
    void Build(int lo, int hi, int depth)
    {
        if (hi - lo <= 1)
            return;
        const int mid = (lo + hi) / 2;
        const int axis = depth % 3;
        std::nth_element(order.begin() + lo, order.begin() + mid, order.begin() + hi,
                         [&](std::int32_t a, std::int32_t b) { return vertices[a](axis) < vertices[b](axis); });
        Build(lo, mid, depth + 1);
        Build(mid + 1, hi, depth + 1);
    }

    // Descends first into the half that contains p, because a small bestDist found early lets more
    // of the tree be skipped. Distances are squared throughout.
    void Search(const Eigen::Vector3d& p, int lo, int hi, int depth, int& best, double& bestDist) const
    {
        if (lo >= hi)
            return;
        const int mid = (lo + hi) / 2;
        const int axis = depth % 3;
        const Eigen::Vector3d& v = vertices[order[mid]];
        const double d = (v - p).squaredNorm();
        if (d < bestDist) {
            bestDist = d;
            best = order[mid];
        }
        const double diff = p(axis) - v(axis);
        const bool left = diff < 0;
        Search(p, left ? lo : mid + 1, left ? mid : hi, depth + 1, best, bestDist);
        // The other half can hold something nearer only if the splitting plane itself is nearer
        // than the best so far. With bestDist 4 and diff 3, 9 is not below 4 and that half is
        // skipped.
        if (diff * diff < bestDist)
            Search(p, left ? mid + 1 : lo, left ? hi : mid, depth + 1, best, bestDist);
    }
};

MeshSurfaceLocator::MeshSurfaceLocator(const std::vector<float>& x, const std::vector<float>& y,
                                       const std::vector<float>& z, const std::vector<std::int32_t>& triangles,
                                       int nTriangles)
    : m(std::make_unique<Impl>())
{
    // Coordinate arrays of different lengths are cut to the shortest, so each vertex has all three
    // values.
    const std::size_t nv = std::min({x.size(), y.size(), z.size()});
    m->vertices.resize(nv);
    for (std::size_t i = 0; i < nv; ++i)
        m->vertices[i] = Eigen::Vector3d(x[i], y[i], z[i]);
    m->order.resize(nv);
    std::iota(m->order.begin(), m->order.end(), 0);
    m->Build(0, static_cast<int>(nv), 0);
    // The triangles around each vertex (those with an index out of range are left out).
    const std::size_t nt = std::min(static_cast<std::size_t>(std::max(0, nTriangles)), triangles.size() / 3);
    // Each count goes one slot above its vertex, so that the running sum below turns counts into
    // start positions. Counts of 2, 0 and 1 give 0, 2, 2, 3.
    m->firstTriangle.assign(nv + 1, 0);
    for (std::size_t t = 0; t < nt; ++t) {
        const std::int32_t* c = &triangles[3 * t];
        if (c[0] < 0 || c[1] < 0 || c[2] < 0 || static_cast<std::size_t>(std::max({c[0], c[1], c[2]})) >= nv)
            continue;
        m->triangles.insert(m->triangles.end(), c, c + 3);
        for (int k = 0; k < 3; ++k)
            ++m->firstTriangle[static_cast<std::size_t>(c[k]) + 1];
    }
    for (std::size_t i = 0; i < nv; ++i)
        m->firstTriangle[i + 1] += m->firstTriangle[i];
    m->around.resize(static_cast<std::size_t>(m->firstTriangle[nv]));
    // A moving write position per vertex; firstTriangle itself has to keep the starts for Nearest.
    std::vector<std::int32_t> fill(m->firstTriangle.begin(), m->firstTriangle.end() - 1);
    for (std::size_t t = 0; t < m->triangles.size() / 3; ++t)
        for (int k = 0; k < 3; ++k)
            m->around[static_cast<std::size_t>(fill[static_cast<std::size_t>(m->triangles[3 * t + k])]++)] =
                static_cast<std::int32_t>(t);
}

// Defined here because unique_ptr can only destroy Impl where its definition is complete.
MeshSurfaceLocator::~MeshSurfaceLocator() = default;

bool MeshSurfaceLocator::Empty() const { return m->vertices.empty(); }

// Finds the nearest vertex through the tree, then improves on it with the triangles that share
// this vertex; other triangles are not examined. With no vertices it returns p itself and leaves
// normal unset.
Eigen::Vector3d MeshSurfaceLocator::Nearest(const Eigen::Vector3d& p, Eigen::Vector3d* normal) const
{
    int best = -1;
    double bestDist = std::numeric_limits<double>::infinity();
    m->Search(p, 0, static_cast<int>(m->vertices.size()), 0, best, bestDist);
    if (best < 0)
        return p;
    Eigen::Vector3d nearest = m->vertices[static_cast<std::size_t>(best)];
    // Zero tells the caller that no triangle supplied a plane; FitToSurface tests for it.
    if (normal)
        normal->setZero();
    for (std::int32_t k = m->firstTriangle[static_cast<std::size_t>(best)];
         k < m->firstTriangle[static_cast<std::size_t>(best) + 1]; ++k) {
        const std::int32_t* c = &m->triangles[3 * static_cast<std::size_t>(m->around[static_cast<std::size_t>(k)])];
        const Eigen::Vector3d q = HffClosestOnTriangle(p, m->vertices[static_cast<std::size_t>(c[0])],
                                                       m->vertices[static_cast<std::size_t>(c[1])],
                                                       m->vertices[static_cast<std::size_t>(c[2])]);
        const double d = (q - p).squaredNorm();
        // Equality counts too: when the closest point is the vertex itself, the distance does not
        // shrink, yet the triangle must still supply its normal. Among equals the last triangle
        // wins.
        if (d <= bestDist) {
            bestDist = d;
            nearest = q;
            if (normal) {
                const Eigen::Vector3d& a = m->vertices[static_cast<std::size_t>(c[0])];
                *normal = (m->vertices[static_cast<std::size_t>(c[1])] - a)
                              .cross(m->vertices[static_cast<std::size_t>(c[2])] - a)
                              .normalized();
            }
        }
    }
    return nearest;
}

// Each pass matches all points, solves one small linear system for a correction and composes it
// with the current similarity. With fewer than three points or an empty surface the start comes
// back unchanged, with zero iterations.
IcpResult FitToSurface(const MeshSurfaceLocator& surface, const Eigen::Matrix3Xd& points, const Similarity& start,
                       int maxIterations, bool withScale, double tolerance)
{
    IcpResult r;
    r.fit = start;
    const int n = static_cast<int>(points.cols());
    if (n < 3 || surface.Empty())
        return r;
    Eigen::Matrix3Xd moved(3, n), matched(3, n), normals(3, n);
    CWorkerPool& pool = CWorkerPool::Instance();
    // At least 64 points go to each part on average, so small sets are not split needlessly: 200
    // points make at most 3 parts.
    const int parts = std::max(1, std::min(static_cast<int>(pool.Threads()) + 1, n / 64));
    const int unknowns = withScale ? 7 : 6;
    for (int it = 0; it < maxIterations; ++it) {
        const Similarity current = r.fit;
        // Each index writes only its own columns and the locator is only read, so the parts need
        // no locking. Nearest sets normal on each call, since an empty surface has already
        // returned.
        pool.ParallelFor(parts, 0, n, [&](int first, int end) {
            for (int i = first; i < end; ++i) {
                moved.col(i) = current.Apply(points.col(i));
                Eigen::Vector3d normal;
                matched.col(i) = surface.Nearest(moved.col(i), &normal);
                normals.col(i) = normal;
            }
        });
        r.iterations = it + 1;
        // Measured before this pass moves anything, so it belongs to the similarity the pass
        // started from, not to the one it produces.
        r.rms = std::sqrt((moved - matched).squaredNorm() / n);
        // A small turn w, shift u and growth g about the centroid m that
        // bring the points onto the tangent planes of their matches
        // (point to plane; a match without a plane pulls along its offset).
        const Eigen::Vector3d m = moved.rowwise().mean();
        Eigen::Matrix<double, 7, 7> ata = Eigen::Matrix<double, 7, 7>::Zero();
        Eigen::Matrix<double, 7, 1> atb = Eigen::Matrix<double, 7, 1>::Zero();
        const auto addRow = [&](const Eigen::Vector3d& dir, const Eigen::Vector3d& x, double residual) {
            Eigen::Matrix<double, 7, 1> row;
            // The unknowns are ordered turn, shift, growth. A small turn w moves x by w × (x - m),
            // whose part along dir equals w · ((x - m) × dir), hence the cross product in this
            // order.
            row << (x - m).cross(dir), dir, dir.dot(x - m);
            ata += row * row.transpose();
            atb += row * residual;
        };
        for (int i = 0; i < n; ++i) {
            const Eigen::Vector3d x = moved.col(i), q = matched.col(i), nn = normals.col(i);
            // A normal has length one or zero, so 0.5 separates the two without depending on
            // rounding.
            if (nn.squaredNorm() > 0.5) {
                addRow(nn, x, nn.dot(q - x));
            } else {
                // Without a plane, three rows along the coordinate axes ask for the full offset
                // instead of its part along a normal.
                for (int k = 0; k < 3; ++k)
                    addRow(Eigen::Vector3d::Unit(k), x, q(k) - x(k));
            }
        }
        // A flat or round surface lets points slide or spin without any residual, which would
        // leave the system singular. The tiny diagonal term, relative to the matrix's own size,
        // keeps such motions near zero.
        const double damping = 1e-12 * ata.trace();
        for (int k = 0; k < 7; ++k)
            ata(k, k) += damping;
        Eigen::Matrix<double, 7, 1> delta = Eigen::Matrix<double, 7, 1>::Zero();
        // Without scaling only the first six unknowns are solved; delta(6) stays zero and g below
        // is exactly 1.
        delta.head(unknowns) = ata.topLeftCorner(unknowns, unknowns).ldlt().solve(atb.head(unknowns));
        if (!delta.allFinite())
            break;
        const Eigen::Vector3d w = delta.head<3>(), u = delta.segment<3>(3);
        const double g = 1.0 + delta(6);
        // A growth of zero or less would collapse or mirror the points; the loop ends with the
        // last good similarity in r.fit.
        if (!(g > 0.0))
            break;
        // The direction of w is the axis and its length the angle in radians; a zero w has no axis
        // to normalise.
        const Eigen::Matrix3d turn =
            w.norm() > 0.0 ? Eigen::AngleAxisd(w.norm(), w.normalized()).toRotationMatrix() : Eigen::Matrix3d::Identity();
        Similarity next;
        next.rotation = turn * current.rotation;
        next.scale = g * current.scale;
        // The correction maps x to g * turn * (x - m) + m + u. Putting the current similarity in
        // for x leaves this as the constant part.
        next.translation = g * (turn * (current.translation - m)) + m + u;
        r.fit = next;
        // The largest movement of a single point decides about stopping, because a mean could hide
        // a few points that still travel.
        double change = 0.0;
        for (int i = 0; i < n; ++i)
            change = std::max(change, (next.Apply(points.col(i)) - moved.col(i)).norm());
        if (change < tolerance)
            break;
    }
    return r;
}

// ---- the fitter --------------------------------------------------------------------------

bool FindSfhFiducial(const SurfacePointsFile& file, int which, Eigen::Vector3d& head)
{
    // The first point with a matching label wins, and head keeps the file's axes; it is not
    // touched when nothing matches. Any value of which other than 0 and 1 means the right side.
    for (const SurfacePoint& p : file.points) {
        const bool is = which == 0   ? HffLabelIs(p.label, {"fidt9", "lpa"})
                        : which == 1 ? HffLabelIs(p.label, {"fidnz", "nasion", "nas", "nz"})
                                     : HffLabelIs(p.label, {"fidt10", "rpa"});
        if (is) {
            head = Eigen::Vector3d(p.x, p.y, p.z);
            return true;
        }
    }
    return false;
}

bool CallQuatFit(const SurfaceMesh& mesh, const std::string& sfhPath, const float* fiducials, int fitCase,
                 FittedFrame& frame, std::string& message)
{
    SurfacePointsFile file;
    if (!ReadSfhFile(sfhPath, file, message))
        return false;
    Similarity fit;
    if (fitCase == kFitSurfacePoints) {
        const int n = static_cast<int>(file.points.size());
        if (n < 3) {
            message = "The surface points file holds fewer than three points: the fit is not possible.";
            return false;
        }
        Eigen::Matrix3Xd u(3, n);
        for (int i = 0; i < n; ++i) {
            const SurfacePoint& p = file.points[static_cast<std::size_t>(i)];
            u.col(i) = HffAxes(Eigen::Vector3d(p.x, p.y, p.z));
        }
        const MeshSurfaceLocator surface(mesh.VertexX, mesh.VertexY, mesh.VertexZ, mesh.Triangles,
                                         mesh.NrOfTriangles);
        if (surface.Empty()) {
            message = "The mesh has no vertices: the fit is not possible.";
            return false;
        }
        Similarity start;
        // Closest-point matching only settles into a solution near its start, so the head origin
        // is first put on the mesh centre, unturned and unscaled.
        start.translation = Eigen::Vector3d(mesh.MeshCenter[0], mesh.MeshCenter[1], mesh.MeshCenter[2]);
        const Eigen::JacobiSVD<Eigen::Matrix3d> spread((u.colwise() - u.rowwise().mean()) *
                                                       (u.colwise() - u.rowwise().mean()).transpose());
        // The comparison includes equality, so points that all coincide, with both values zero,
        // are turned away too.
        if (spread.singularValues()(1) <= 1e-10 * spread.singularValues()(0)) {
            message = "The surface points lie on one line: the fit is not possible.";
            return false;
        }
        fit = FitToSurface(surface, u, start, 50).fit;
    } else if (fitCase == kFitFiducials) {
        if (!fiducials) {
            message = " Something wrong in 'case FIT_ONLY_FIDUCIALS'\n. Fiducial fitting not possible !";
            return false;
        }
        Eigen::Matrix3Xd v(3, 3), u(3, 3);
        // Column order is left, nasion, right, the same numbering that FindSfhFiducial takes, so
        // that the columns of u and v pair up.
        for (int k = 0; k < 3; ++k)
            v.col(k) = Eigen::Vector3d(fiducials[3 * k], fiducials[3 * k + 1], fiducials[3 * k + 2]);
        const Eigen::Vector3d left = v.col(0), nasion = v.col(1), right = v.col(2);
        const double span = std::max({(nasion - left).norm(), (right - left).norm(), (right - nasion).norm()});
        // The cross product is twice the triangle's area. Comparing it with the square of the
        // longest side makes the test independent of units: a span of 100 gives a limit of 0.01.
        if (!v.allFinite() || (nasion - left).cross(right - left).norm() <= 1e-6 * span * span) {
            message = "The three fiducials lie on one line: the fit is not possible.";
            return false;
        }
        Eigen::Vector3d head[3];
        bool named = true;
        // All three labels are required; if one is missing, the positions found so far are
        // replaced as well, so labelled and constructed points never mix.
        for (int k = 0; k < 3; ++k)
            named = named && FindSfhFiducial(file, k, head[k]);
        if (!named) {
            // The head frame the fiducials define: origin between the
            // preauricular points, x through the nasion, y towards the left
            // point; z = x × y, which the axis change turns into the volume's
            // handedness.
            const Eigen::Vector3d origin = 0.5 * (left + right);
            const Eigen::Vector3d ex = (nasion - origin).normalized();
            // The line between the ears need not be square to ex, so its part along ex is removed
            // before normalising.
            const Eigen::Vector3d ey = ((left - right) - (left - right).dot(ex) * ex).normalized();
            // The axis change reverses handedness, so in mesh coordinates the head's z is ey × ex;
            // the opposite order would point it downwards.
            const Eigen::Vector3d ez = ey.cross(ex);
            for (int k = 0; k < 3; ++k) {
                const Eigen::Vector3d d = v.col(k) - origin;
                // Projection onto unit axes keeps distances, so for constructed fiducials the
                // fitted scale comes out as 1 apart from rounding.
                head[k] = Eigen::Vector3d(ex.dot(d), ey.dot(d), ez.dot(d));
            }
        }
        for (int k = 0; k < 3; ++k)
            u.col(k) = HffAxes(head[k]);
        if (!FitSimilarity(u, v, fit)) {
            message = "The fiducials of the surface points file lie on one line: the fit is not possible.";
            return false;
        }
    } else {
        message = " Unknown case\n. Fiducial fitting not possible !";
        return false;
    }
    const FittedFrame result = FrameFromSimilarity(fit, mesh.MeshCenter);
    // Checked after the conversion to float, where a large double may have become infinite; the
    // negated comparison rejects a NaN scale too.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(result.translation[i]) || !std::isfinite(result.rotation[i]) ||
            !(result.scale[i] > 0.0f) || !std::isfinite(result.scale[i])) {
            message = "The fit did not converge: no fitted frame was written.";
            return false;
        }
    if (!WriteSfhFrame(sfhPath, result, message))
        return false;
    // Set only after the file was written, so a failed call leaves the caller's frame as it was.
    frame = result;
    return true;
}

}  // namespace gy
