/*
 * Converts points and directions between the head frame of the EEG/MEG data and the volume frame
 * of the anatomy. A forward point goes through the axis change, the shift to the mesh centre and
 * then, with the fitted frame, rotation, translation and scale; the backward routine undoes the
 * same steps in reverse order. The small vector helpers tolerate the same array as input and
 * output, which the transforms rely on when they work in place on a local copy. The one piece of
 * shared state is the error report routine.
 */
#include "surface/eeg/HeadFrame.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace gy {

namespace {

std::function<void(const std::string&)>& HfReport()
{
    // A function-local static is constructed on first use, so a report can be set even while other
    // static objects are still being initialised.
    static std::function<void(const std::string&)> report;
    return report;
}

void HfNull(const char* text)
{
    // An empty std::function would throw when called, so without a report routine the text is
    // dropped.
    if (HfReport())
        HfReport()(text);
}

}  // namespace

void SetHeadFrameErrorReport(std::function<void(const std::string& text)> report) { HfReport() = std::move(report); }

void MEGToGYAxes(const float* in, float* out)
{
    // All three inputs are read before the first write, so in and out may be the same array. For
    // example (1, 2, 3) becomes (-2, -3, -1), and GYToMEGAxes turns that back into (1, 2, 3).
    const float x = in[0], y = in[1], z = in[2];
    out[0] = -y;
    out[1] = -z;
    out[2] = -x;
}

void GYToMEGAxes(const float* in, float* out)
{
    const float a = in[0], b = in[1], c = in[2];
    out[0] = -c;
    out[1] = -a;
    out[2] = -b;
}

void AddVector3(const float* a, float* out, const float* b)
{
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] + b[i];
}

void SubtractVector3(const float* a, float* out, const float* b)
{
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] - b[i];
}

void RotateAboutAxis(float* v, double degrees, int axis)
{
    const double theta = degrees * 0.017453292519943295;
    const double c = std::cos(theta), s = std::sin(theta);
    int i = 0, j = 0;  // the pair (i, j) turns: (i, j) <- (c·i - s·j, s·i + c·j)
    if (axis == 'x' || axis == 1) {
        i = 1;
        j = 2;
    } else if (axis == 'y' || axis == 2) {
        i = 2;
        j = 0;
    } else if (axis == 'z' || axis == 3) {
        i = 0;
        j = 1;
    } else {
        return;
    }
    // Both old values are needed for both results, hence the copies. With 90 degrees about z, (1,
    // 0, 0) becomes (0, 1, 0).
    const double a = v[i], b = v[j];
    v[i] = static_cast<float>(c * a - s * b);
    v[j] = static_cast<float>(s * a + c * b);
}

void RotateXYZ(const float* in, float* out, const float* angles, int mode)
{
    float v[3] = {in[0], in[1], in[2]};
    if (mode == kRotateForward) {
        RotateAboutAxis(v, angles[0], 'x');
        RotateAboutAxis(v, angles[1], 'y');
        RotateAboutAxis(v, angles[2], 'z');
    } else if (mode == kRotateInverse) {
        // The inverse needs the negated angles and also the opposite order, because rotations
        // about different axes do not commute.
        RotateAboutAxis(v, -angles[2], 'z');
        RotateAboutAxis(v, -angles[1], 'y');
        RotateAboutAxis(v, -angles[0], 'x');
    }
    std::copy(v, v + 3, out);
}

void ScaleAboutCentre(float* out, const float* p, const float* f, const float* c, int count, int mode)
{
    for (int i = 0; i < count; ++i) {
        const float factor = mode == 0 ? f[i] : mode == 1 ? 1.0f / f[i] : 1.0f;
        // With c = 100, p = 110 and f = 1.5, mode 0 gives 115, and mode 1 takes 115 back to 110.
        // Mode 1 needs factors other than zero.
        out[i] = c[i] + (p[i] - c[i]) * factor;
    }
}

void CoordTransformMEGtoGY(const float* c, const float* t, const float* r, const float* s, const float* p,
                           float* out, int useFrame)
{
    if (!p || !out || !c) {
        HfNull("CoordTransformMEGtoGY(1): pointer is NULL\n");
        return;
    }
    float q[3];
    MEGToGYAxes(p, q);
    AddVector3(q, q, c);
    if (useFrame != 1) {
        std::copy(q, q + 3, out);
        return;
    }
    if (!t || !r || !s) {
        HfNull("CoordTransformMEGtoGY(2): pointer is NULL\n");
        return;
    }
    // The centre is already in q, so the rotation turns about the volume origin and not about the
    // mesh centre. FrameFromSimilarity computes its translation for exactly this order.
    RotateXYZ(q, q, r, kRotateForward);
    AddVector3(q, q, t);
    ScaleAboutCentre(out, q, s, c, 3, 0);
}

void CoordRotateMEGtoGY(const float* r, const float* v, float* out, int useFrame)
{
    if (!v || !out) {
        HfNull("CoordRotateMEGtoGY(1): pointer is NULL\n");
        return;
    }
    float q[3];
    MEGToGYAxes(v, q);
    if (useFrame == 1) {
        if (!r) {
            HfNull("CoordRotateMEGtoGY(2): pointer is NULL\n");
            return;
        }
        // A direction has no position, so centre, translation and scale stay out and its length is
        // kept.
        RotateXYZ(q, out, r, kRotateForward);
    } else {
        std::copy(q, q + 3, out);
    }
}

void TransformGYtoMEGFormat(const float* c, const float* t, const float* r, const float* s, const float* p,
                            float* out, int useFrame)
{
    if (!p || !out || !c) {
        HfNull("TransformGYtoMEGFormat(1): pointer is NULL\n");
        return;
    }
    float q[3] = {p[0], p[1], p[2]};
    if (useFrame == 1) {
        if (!r || !s || !t) {
            HfNull("CoordTransformGYtoMEG(2): pointer is NULL\n");
            return;
        }
        // Scale, translation and rotation are undone last to first; the centre comes off
        // afterwards because the forward path added it before rotating.
        ScaleAboutCentre(q, p, s, c, 3, 1);
        SubtractVector3(q, q, t);
        RotateXYZ(q, q, r, kRotateInverse);
    }
    SubtractVector3(q, q, c);
    GYToMEGAxes(q, out);
}

}  // namespace gy
