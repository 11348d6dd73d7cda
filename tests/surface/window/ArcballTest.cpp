// The arcball's drags against scipy's rotations: the ball points lifted in
// numpy (sphere inside r/sqrt(2), hyperbolic sheet beyond), the step
// rotations composed with scipy.spatial.transform.Rotation; drags without
// motion, drags held to an axis, and the axis helpers by hand.

#include "surface/window/Arcball.h"

#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

struct ArcDragCase {
    float w, h, radius;
    float q0[4];                      // w, x, y, z of the start orientation
    std::vector<float> points;        // x, y pairs: the press, then the moves
};

const std::vector<ArcDragCase>& ArcDragCases()
{
    static const std::vector<ArcDragCase> cases = {
        {400, 300, 0.5f, {1, 0, 0, 0}, {200, 150, 260, 150}},                 // right from the centre
        {400, 300, 0.5f, {1, 0, 0, 0}, {200, 150, 200, 100}},                 // up from the centre
        {400, 300, 0.8f, {1, 0, 0, 0}, {150, 120, 230, 190, 300, 40}},        // two steps
        {640, 480, 0.5f, {0.8f, 0.6f, 0, 0}, {320, 240, 600, 30}},            // onto the sheet
        {200, 200, 0.3f, {0.5f, 0.5f, 0.5f, 0.5f}, {10, 10, 190, 180, 100, 5}}, // sheet to sheet
        {512, 256, 1.0f, {0.9238795f, 0, 0.3826834f, 0}, {256, 128, 250, 140, 240, 160}},
    };
    return cases;
}

// The expected orientations (w, x, y, z), one row per case.
std::vector<std::vector<double>> ArcExpected()
{
    std::ostringstream table;
    for (const ArcDragCase& c : ArcDragCases()) {
        table << c.w << " " << c.h << " " << c.radius;
        for (float q : c.q0)
            table << " " << q;
        for (float p : c.points)
            table << " " << p;
        table << "\n";
    }
    const auto in = gytest::TempPath("arcball_cases.txt");
    const auto out = gytest::TempPath("arcball_expected.txt");
    std::ofstream(in) << table.str();
    const char* script = R"PY(
import sys, numpy as np
from scipy.spatial.transform import Rotation as R
def lift(p, r):
    d2 = p[0]**2 + p[1]**2
    z = np.sqrt(r*r - d2) if d2 < r*r/2 else r*r/(2*np.sqrt(d2))
    return np.array([p[0], p[1], z])
rows = []
for line in open(sys.argv[1]):
    v = [float(t) for t in line.split()]
    W, H, r = v[0], v[1], v[2]
    q = v[3:7]
    rot = R.from_quat([q[1], q[2], q[3], q[0]])
    pts = np.array(v[7:]).reshape(-1, 2)
    norm = lambda p: np.array([(2*p[0]-W)/W, (H-2*p[1])/H])
    down = norm(pts[0])
    for p in pts[1:]:
        now = norm(p)
        p1, p2 = lift(down, r), lift(now, r)
        axis = np.cross(p2, p1)
        if np.all(np.abs(axis) < 1e-7):
            axis = np.array([1.0, 0, 0])
        phi = 2*np.arcsin(np.clip(np.linalg.norm(p1-p2)/(2*r), -1, 1))
        rot = rot * R.from_rotvec(axis/np.linalg.norm(axis)*phi)
        down = now
    x, y, z, w = rot.as_quat()
    rows.append('%.9f %.9f %.9f %.9f' % (w, x, y, z))
open(sys.argv[2], 'w').write('\n'.join(rows) + '\n')
)PY";
    std::vector<std::vector<double>> rows;
    if (!gytest::RunPython(script, {in.string(), out.string()}))
        return rows;
    std::ifstream f(out);
    std::vector<double> q(4);
    while (f >> q[0] >> q[1] >> q[2] >> q[3])
        rows.push_back(q);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    return rows;
}

CArcball ArcBall(float w, float h, float r, const C3dQuaternion& q)
{
    CArcball ball(r, q);
    ball.SetWindowSize(w, h);
    return ball;
}

}  // namespace

TEST(ArcballTest, DragsTurnAsScipyComposesTheStepRotations)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy and scipy";
    const auto expected = ArcExpected();
    const auto& cases = ArcDragCases();
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ArcDragCase& c = cases[i];
        CArcball ball = ArcBall(c.w, c.h, c.radius, C3dQuaternion(c.q0[0], C3dVector(c.q0[1], c.q0[2], c.q0[3])));
        ball.BeginDrag(c.points[0], c.points[1]);
        for (std::size_t k = 2; k < c.points.size(); k += 2)
            ball.Drag(c.points[k], c.points[k + 1]);
        const double got[4] = {ball.m_qNow.w, ball.m_qNow.v.x, ball.m_qNow.v.y, ball.m_qNow.v.z};
        // q and -q are the same rotation.
        const double sign = got[0] * expected[i][0] + got[1] * expected[i][1] + got[2] * expected[i][2] +
                                        got[3] * expected[i][3] < 0 ? -1.0 : 1.0;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(sign * got[k], expected[i][static_cast<std::size_t>(k)], 2e-5) << "case " << i << " k " << k;
    }
}

TEST(ArcballTest, DragWithoutMotionIsTheIdentityStep)
{
    for (float r : {0.1f, 0.5f, 1.0f}) {
        const C3dQuaternion start(0.6f, C3dVector(0.0f, 0.8f, 0.0f));
        CArcball ball = ArcBall(300, 200, r, start);
        ball.BeginDrag(150, 100);
        ball.Drag(150, 100);
        ball.Drag(150, 100);
        EXPECT_FLOAT_EQ(ball.m_qNow.w, start.w);
        EXPECT_FLOAT_EQ(ball.m_qNow.v.x, start.v.x);
        EXPECT_FLOAT_EQ(ball.m_qNow.v.y, start.v.y);
        EXPECT_FLOAT_EQ(ball.m_qNow.v.z, start.v.z);
    }
    // The step itself: axis replaced by (1, 0, 0), angle 0.
    CArcball ball = ArcBall(100, 100, 0.5f, C3dQuaternion());
    const C3dVector p = ball.ProjectToBall(C3dVector(0, 0, 0));
    const C3dQuaternion q = ball.RotationFromBallPoints(p, p);
    EXPECT_FLOAT_EQ(q.w, 1.0f);
    EXPECT_FLOAT_EQ(q.v.x, 0.0f);
}

TEST(ArcballTest, ConstrainedDragTurnsAboutItsAxisOnly)
{
    struct Axis {
        int set, index;
        C3dVector axis;
    };
    for (const Axis& a : {Axis{1, 0, C3dVector(1, 0, 0)}, Axis{1, 1, C3dVector(0, 1, 0)},
                          Axis{1, 2, C3dVector(0, 0, 1)}, Axis{2, 1, C3dVector(0, 1, 0)}}) {
        CArcball ball = ArcBall(400, 400, 0.5f, C3dQuaternion());
        ball.m_nAxisSet = a.set;
        ball.m_nAxisIndex = a.index;
        ball.BeginDrag(200, 200);
        ball.Drag(260, 150);
        ball.Drag(320, 170);
        const C3dQuaternion& q = ball.m_qNow;
        // The vector part lies along the axis, and something turned.
        const C3dVector c = CrossProduct(q.v, a.axis);
        EXPECT_NEAR(DotProduct(c, c), 0.0f, 1e-10f) << "axis set " << a.set << " index " << a.index;
        EXPECT_GT(std::fabs(DotProduct(q.v, a.axis)), 0.01f);
    }
}

TEST(ArcballTest, BallSheetAndConstraintHelpers)
{
    CArcball ball = ArcBall(200, 100, 0.5f, C3dQuaternion());
    // Normalised points: the centre, the corners.
    const C3dVector c = ball.NormalisedPoint(100, 50);
    EXPECT_FLOAT_EQ(c.x, 0.0f);
    EXPECT_FLOAT_EQ(c.y, 0.0f);
    const C3dVector tl = ball.NormalisedPoint(0, 0);
    EXPECT_FLOAT_EQ(tl.x, -1.0f);
    EXPECT_FLOAT_EQ(tl.y, 1.0f);
    // Inside r/sqrt(2) on the sphere, beyond on the sheet r^2 / (2d); both meet there.
    EXPECT_FLOAT_EQ(ball.ProjectToBall(C3dVector(0.3f, 0, 0)).z, 0.4f);
    EXPECT_FLOAT_EQ(ball.ProjectToBall(C3dVector(0.5f, 0, 0)).z, 0.25f);
    const float edge = 0.5f / std::sqrt(2.0f);
    EXPECT_NEAR(ball.ProjectToBall(C3dVector(edge * 0.99999f, 0, 0)).z, ball.ProjectToBall(C3dVector(edge, 0, 0)).z,
                1e-4f);
    // Constrained: perpendicular part scaled to length sqrt(n), on the viewer's side.
    const C3dVector q = CArcball::ConstrainToAxis(C3dVector(0.0f, 0.3f, -0.4f), C3dVector(1, 0, 0));
    EXPECT_NEAR(q.y, -0.3f / std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(q.z, 0.4f / std::sqrt(0.5f), 1e-6f);
    // A point on the axis: (1, 0, 0) for the z axis, else the perpendicular in the screen plane.
    const C3dVector onZ = CArcball::ConstrainToAxis(C3dVector(0, 0, 2), C3dVector(0, 0, 1));
    EXPECT_FLOAT_EQ(onZ.x, 1.0f);
    const C3dVector onX = CArcball::ConstrainToAxis(C3dVector(3, 0, 0), C3dVector(1, 0, 0));
    EXPECT_FLOAT_EQ(onX.x, 0.0f);
    EXPECT_FLOAT_EQ(onX.y, 1.0f);
    // Nearest axis of the camera set: a point high on the ball is nearest the x axis's circle.
    ball.m_nAxisSet = 1;
    EXPECT_EQ(ball.NearestAxis(ball.ProjectToBall(C3dVector(0, 0.45f, 0))), 0);
    EXPECT_EQ(ball.NearestAxis(ball.ProjectToBall(C3dVector(0.45f, 0, 0))), 1);
    int count = -1;
    ball.m_nAxisSet = 0;
    EXPECT_EQ(ball.GetAxisSet(count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(ArcballTest, EndDragRenewsMatrixAndBodyAxes)
{
    // A quarter turn about z.
    const float s = std::sqrt(0.5f);
    CArcball ball = ArcBall(100, 100, 0.5f, C3dQuaternion(s, C3dVector(0, 0, s)));
    ball.BeginDrag(50, 50);
    EXPECT_EQ(ball.m_bBallDragging, 1);
    ball.EndDrag(50, 50);
    EXPECT_EQ(ball.m_bBallDragging, 0);
    const CMatrix44 m = ball.m_qNow.ToMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(ball.m_mNow.m[i], m.m[i]);
    for (int r = 0; r < 3; ++r) {
        EXPECT_FLOAT_EQ(ball.m_avBodyAxes[r].x, m.m[4 * r]);
        EXPECT_FLOAT_EQ(ball.m_avBodyAxes[r].y, m.m[4 * r + 1]);
        EXPECT_FLOAT_EQ(ball.m_avBodyAxes[r].z, m.m[4 * r + 2]);
    }
    // The radius is clamped; Reset brings 0.6 back.
    EXPECT_FLOAT_EQ(CArcball(5.0f, C3dQuaternion()).m_fRadius, 1.0f);
    EXPECT_FLOAT_EQ(CArcball(0.0f, C3dQuaternion()).m_fRadius, 0.1f);
    ball.Reset();
    EXPECT_FLOAT_EQ(ball.m_fRadius, 0.6f);
}
