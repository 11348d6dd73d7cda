#pragma once
// The fitting of the EEG/MEG head frame to the anatomy, Qt-free: a similarity
// fit (rotation, uniform scale, translation) of the three fiducials, or of
// the digitised surface points of the head to the nearest points of the mesh
// (iterative closest points), turned into the fitted frame of the .sfh tail
// (translation, rotation angles, scale) and written into the .sfh file.

#include "surface/eeg/EegFiles.h"

#include <Eigen/Core>

#include <memory>
#include <string>
#include <vector>

struct SurfaceMesh;

namespace gy {

// dst ≈ scale · R · src + t in the least-squares sense (Umeyama 1991),
// for n >= 3 columns. False when the source points are (nearly) collinear.
struct Similarity {
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
    double scale = 1.0;
    Eigen::Vector3d translation = Eigen::Vector3d::Zero();
    Eigen::Vector3d Apply(const Eigen::Vector3d& p) const { return scale * (rotation * p) + translation; }
};
bool FitSimilarity(const Eigen::Matrix3Xd& src, const Eigen::Matrix3Xd& dst, Similarity& fit, bool withScale = true);

// The fitted frame whose mapping of head points (CoordTransformMEGtoGY with
// centre c) equals the similarity applied to the axis-changed head point,
// and back.
FittedFrame FrameFromSimilarity(const Similarity& s, const float centre[3]);
Similarity SimilarityFromFrame(const FittedFrame& frame, const float centre[3]);

// The nearest points of a triangle mesh: a k-d tree over the vertices finds
// the nearest vertex, and the triangles around it give the nearest point on
// the surface.
class MeshSurfaceLocator {
public:
    MeshSurfaceLocator(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& z,
                       const std::vector<std::int32_t>& triangles, int nTriangles);
    ~MeshSurfaceLocator();
    MeshSurfaceLocator(const MeshSurfaceLocator&) = delete;
    MeshSurfaceLocator& operator=(const MeshSurfaceLocator&) = delete;
    bool Empty() const;
    // The nearest surface point; `normal` receives the unit normal of its
    // triangle (zero for a mesh without triangles).
    Eigen::Vector3d Nearest(const Eigen::Vector3d& p, Eigen::Vector3d* normal = nullptr) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

struct IcpResult {
    Similarity fit;
    int iterations = 0;
    double rms = 0.0;  // of the last matching
};
// Iterative closest points of `points` (columns) to the surface, starting
// from `start`: each pass matches every point to its nearest surface point
// and moves the similarity so that the points come onto the tangent planes
// there (point to plane, linearised about the points' centroid); stops after
// `maxIterations` passes or when no point moves by `tolerance` any more. `rms` is
// the distance of the last matching.
IcpResult FitToSurface(const MeshSurfaceLocator& surface, const Eigen::Matrix3Xd& points, const Similarity& start,
                       int maxIterations, bool withScale = true, double tolerance = 1e-6);

// The cases of CallQuatFit.
enum QuatFitCase { kFitSurfacePoints = 0, kFitFiducials = 1 };

// The fitter: case 0 fits the .sfh's surface points to the mesh, case 1 the
// fiducials (nine floats: left preauricular, nasion, right preauricular, in
// mesh coordinates) to those of the .sfh (points labelled as fiducials) or,
// when it names none, to the head frame they define (origin between the
// preauricular points, x through the nasion, y towards the left one). On
// success the fitted frame is written as the .sfh's tail and returned; on
// failure `message` says why and the file is left alone.
bool CallQuatFit(const SurfaceMesh& mesh, const std::string& sfhPath,
                 const float* fiducials, int fitCase, FittedFrame& frame, std::string& message);

// The position of the fiducial of the .sfh (0 left, 1 nasion, 2 right)
// found by its label, or false.
bool FindSfhFiducial(const SurfacePointsFile& file, int which, Eigen::Vector3d& head);

}  // namespace gy
