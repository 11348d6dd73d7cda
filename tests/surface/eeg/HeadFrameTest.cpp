/*
 * Checks the conversions between head and volume coordinates, with and without a fitted frame,
 * together with the rotation and scaling helpers. Expected values are either small numbers worked
 * out by hand or the input itself after a round trip. The last test installs its own error report,
 * a setting that outlives the test and is therefore reset.
 */
#include "surface/eeg/HeadFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void ExpectNear3(const float* a, const float* b, float tol)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << "component " << i;
}

}  // namespace

TEST(HeadFrame, AxisChangeWithoutFrameAndBack)
{
    // Flag 0 means no frame, so translation, rotation and scale may be null. The point becomes
    // centre + (-y, -z, -x): (128 - 20, 128 - 30, 128 - 10) = (108, 98, 118).
    const float c[3] = {128, 128, 128}, p[3] = {10, 20, 30};
    float v[3], h[3];
    gy::CoordTransformMEGtoGY(c, nullptr, nullptr, nullptr, p, v, 0);
    const float expected[3] = {108, 98, 118};
    ExpectNear3(v, expected, 0.0f);
    gy::TransformGYtoMEGFormat(c, nullptr, nullptr, nullptr, v, h, 0);
    ExpectNear3(h, p, 0.0f);
}

TEST(HeadFrame, FittedFrameAndItsInverse)
{
    struct Case {
        float t[3], r[3], s[3];
    };
    // The second case scales each axis differently and turns about all three, so the inverse has
    // to undo the steps in reverse order to return to the start.
    const Case cases[] = {{{1, 2, 3}, {0, 0, 90}, {2, 2, 2}},
                          {{-4.5f, 0.25f, 7}, {12, -33, 170}, {0.9f, 1.1f, 1.0f}},
                          {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}}};
    const float c[3] = {120.5f, 131, 127};
    const float points[][3] = {{10, 20, 30}, {-55, 3.5f, 80}, {0, 0, 0}};
    for (const Case& k : cases)
        for (const auto& p : points) {
            float v[3], h[3];
            gy::CoordTransformMEGtoGY(c, k.t, k.r, k.s, p, v, 1);
            gy::TransformGYtoMEGFormat(c, k.t, k.r, k.s, v, h, 1);
            ExpectNear3(h, p, 2e-4f);
        }
    // Rotation (0, 0, 90), no translation, unit scale: the axis-changed point
    // turned about z by 90 degrees.
    const float t0[3] = {0, 0, 0}, r[3] = {0, 0, 90}, s1[3] = {1, 1, 1}, zero[3] = {0, 0, 0}, p[3] = {1, 2, 3};
    float v[3];
    gy::CoordTransformMEGtoGY(zero, t0, r, s1, p, v, 1);
    const float expected[3] = {3, -2, -1};  // axes (-2, -3, -1), then (x, y) -> (-y, x)
    ExpectNear3(v, expected, 1e-5f);
}

TEST(HeadFrame, RotationsAndScaling)
{
    float v[3] = {1, 0, 0};
    gy::RotateAboutAxis(v, 90, 'z');
    const float y[3] = {0, 1, 0};
    ExpectNear3(v, y, 1e-7f);
    float w[3] = {0, 1, 0};
    gy::RotateAboutAxis(w, 90, 1);  // about x: y goes to z
    const float z[3] = {0, 0, 1};
    ExpectNear3(w, z, 1e-7f);
    float u[3] = {0, 0, 1};
    gy::RotateAboutAxis(u, 90, 'y');  // about y: z goes to x
    const float x[3] = {1, 0, 0};
    ExpectNear3(u, x, 1e-7f);
    float same[3] = {1, 2, 3};
    gy::RotateAboutAxis(same, 90, 'q');
    const float unchanged[3] = {1, 2, 3};
    ExpectNear3(same, unchanged, 0.0f);

    const float angles[3] = {10, 20, 30}, p[3] = {3, -1, 2};
    float f[3], back[3];
    // Rotations about different axes do not commute, so the inverse must take the axes in reverse
    // order. An unknown mode, like 7 below, copies the input.
    gy::RotateXYZ(p, f, angles, gy::kRotateForward);
    gy::RotateXYZ(f, back, angles, gy::kRotateInverse);
    ExpectNear3(back, p, 1e-5f);
    gy::RotateXYZ(p, f, angles, 7);
    ExpectNear3(f, p, 0.0f);

    // Mode 0 multiplies the offset from the centre: (5 - 1) x 0.5 + 1 = 3. Mode 1 divides it: 4 /
    // 0.5 + 1 = 9. Mode 2 copies the point.
    const float factors[3] = {2, 4, 0.5f}, centre[3] = {1, 1, 1}, q[3] = {2, 3, 5};
    float out[3];
    gy::ScaleAboutCentre(out, q, factors, centre, 3, 0);
    const float scaled[3] = {3, 9, 3};
    ExpectNear3(out, scaled, 0.0f);
    gy::ScaleAboutCentre(out, q, factors, centre, 3, 1);
    const float divided[3] = {1.5f, 1.5f, 9};
    ExpectNear3(out, divided, 0.0f);
    gy::ScaleAboutCentre(out, q, factors, centre, 3, 2);
    ExpectNear3(out, q, 0.0f);
}

TEST(HeadFrame, MissingPointersAreReportedAndLeaveTheOutputAlone)
{
    std::vector<std::string> reports;
    // The lambda refers to the local vector, so the report has to be reset before the test ends; a
    // later report would otherwise write to a destroyed object.
    gy::SetHeadFrameErrorReport([&](const std::string& text) { reports.push_back(text); });
    const float c[3] = {0, 0, 0}, p[3] = {1, 2, 3};
    float out[3] = {7, 7, 7};
    gy::CoordTransformMEGtoGY(nullptr, nullptr, nullptr, nullptr, p, out, 0);
    gy::CoordTransformMEGtoGY(c, nullptr, nullptr, nullptr, p, out, 1);
    gy::CoordRotateMEGtoGY(nullptr, p, out, 1);
    gy::CoordRotateMEGtoGY(nullptr, nullptr, out, 0);
    gy::TransformGYtoMEGFormat(c, nullptr, nullptr, nullptr, nullptr, out, 0);
    gy::TransformGYtoMEGFormat(c, nullptr, nullptr, nullptr, p, out, 1);
    gy::SetHeadFrameErrorReport({});
    // The number (1) goes with a missing centre or point, (2) with missing frame values while the
    // flag is 1. The texts are compared exactly and in call order.
    const std::vector<std::string> expected = {
        "CoordTransformMEGtoGY(1): pointer is NULL\n", "CoordTransformMEGtoGY(2): pointer is NULL\n",
        "CoordRotateMEGtoGY(2): pointer is NULL\n",    "CoordRotateMEGtoGY(1): pointer is NULL\n",
        "TransformGYtoMEGFormat(1): pointer is NULL\n", "CoordTransformGYtoMEG(2): pointer is NULL\n"};
    EXPECT_EQ(reports, expected);
    const float seven[3] = {7, 7, 7};
    ExpectNear3(out, seven, 0.0f);
}
