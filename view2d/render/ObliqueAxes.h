#pragma once
// The geometry of the volume tools' oblique plane, shared by the reslicing of
// the fourth quadrant and the marks the 2D view draws for it (the slab's
// slices in the sagittal plane, the plane's traces in the other two), so that
// the marks and the plane agree on where each slice lies.
//
// M = Rotate(-TraSag, SagCor, ±TraCor) · Scale(fovY/w, fovZ/w, fovX/w), w the
// volume's first size, TraCor negated under the volume's sign convention. The
// plane's axes are M·(1, 0, 0) (its rows) and M·(0, 0, ±1) (its columns), its
// normal their normalised cross product ((0, 0, 0) when that has no length).
// Slice k (from 0) of n lies (k + 0.5 - n/2)·(thickness + gap) along the
// normal from the centre: with no angles the normal points to the top of the
// head (the second volume axis runs downwards), so slice 1 is the lowest.

#include "math/3dMath.h"
#include "math/3dMatrix.h"

namespace gy {

struct ObliqueAngles {
    float traCor = 0.0f, traSag = 0.0f, sagCor = 0.0f;  // degrees
    float fovX = 256.0f, fovY = 256.0f, fovZ = 256.0f;
};

struct ObliqueAxes {
    C3dMatrix matrix;  // rotation and scale (no translation)
    C3dVector rows, columns, normal;
};

ObliqueAxes MakeObliqueAxes(const ObliqueAngles& angles, int volumeWidth, bool signConvention);

}  // namespace gy
