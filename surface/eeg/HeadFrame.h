#pragma once
// The EEG/MEG head frame and the volume frame of the anatomy, Qt-free.
//
// Head (x, y, z) becomes volume (-y, -z, -x) (x through the nasion, y through
// the left preauricular point, z up), and the fitted frame refines the
// mapping: a rotation about x, then y, then z (degrees), a translation and a
// scale about the mesh centre. Every routine works on three-float arrays and
// tests its pointers; a missing one is reported through the routine set with
// SetHeadFrameErrorReport and leaves the output alone.

#include <functional>
#include <string>

namespace gy {

// Receives "CoordTransformMEGtoGY(1): pointer is NULL\n" and its kin; by
// default nothing is shown (the window sets it to its error box).
void SetHeadFrameErrorReport(std::function<void(const std::string& text)> report);

void MEGToGYAxes(const float* in, float* out);
void GYToMEGAxes(const float* in, float* out);
void AddVector3(const float* a, float* out, const float* b);
void SubtractVector3(const float* a, float* out, const float* b);
enum RotateMode { kRotateForward = 0, kRotateInverse = 1 };
void RotateXYZ(const float* in, float* out, const float* angles, int mode);
// axis 'x' or 1, 'y' or 2, 'z' or 3; other values change nothing.
void RotateAboutAxis(float* v, double degrees, int axis);
// out[i] = c[i] + (p[i] - c[i]) * factor[i] for i < count: factor f (mode 0),
// 1/f (mode 1) or 1 (other modes).
void ScaleAboutCentre(float* out, const float* p, const float* f, const float* c, int count, int mode);

// Head point to volume frame (useFrame 1: with the fitted frame t, r, s).
void CoordTransformMEGtoGY(const float* c, const float* t, const float* r, const float* s, const float* p,
                           float* out, int useFrame);
// Head direction to volume frame (axis change and rotation only).
void CoordRotateMEGtoGY(const float* r, const float* v, float* out, int useFrame);
// Volume point to head frame: the exact inverse of CoordTransformMEGtoGY.
void TransformGYtoMEGFormat(const float* c, const float* t, const float* r, const float* s, const float* p,
                            float* out, int useFrame);

}  // namespace gy
