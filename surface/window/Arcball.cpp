/*
 * Turns mouse positions into a growing rotation. BeginDrag stores the normalised start point; each
 * Drag lifts the stored and the new point onto the ball, multiplies the small rotation between
 * them onto m_qNow and stores the new point for the next step. EndDrag derives the matrix and the
 * body axes from the result. SetWindowSize has to come before the first drag, and again after
 * Reset, which zeroes the size.
 */
#include "surface/window/Arcball.h"

#include <algorithm>
#include <cmath>

CArcball::CArcball(float radius, const C3dQuaternion& orientation)
{
    // Reset comes first because it writes its own radius and orientation over the members; the two
    // arguments would be lost if it ran last.
    Reset();
    m_fRadius = std::clamp(radius, 0.1f, 1.0f);
    m_qNow = orientation;
}

void CArcball::Reset()
{
    m_qNow = C3dQuaternion();
    m_qDown = C3dQuaternion();
    m_fWidth = 0.0f;
    m_fHeight = 0.0f;
    m_vDown[0] = m_vDown[1] = 0.0f;
    m_nAxisSet = 0;
    m_nAxisIndex = 0;
    m_fRadius = 0.6f;
    m_mNow.SetIdentity();
    m_bBallDragging = 0;
    const C3dVector axes[3] = {C3dVector(1, 0, 0), C3dVector(0, 1, 0), C3dVector(0, 0, 1)};
    for (int i = 0; i < 3; ++i) {
        m_avCameraAxes[i] = axes[i];
        m_avBodyAxes[i] = axes[i];
    }
    m_pOtherAxes = nullptr;
    m_nOtherAxes = 0;
}

C3dVector CArcball::NormalisedPoint(float x, float y) const
{
    const float w = m_fWidth > 0.0f ? m_fWidth : 1.0f;
    const float h = m_fHeight > 0.0f ? m_fHeight : 1.0f;
    // At width 400, x = 300 gives (600 - 400) / 400 = 0.5; y = 0, the top edge, gives +1, so y
    // points up from here on.
    return C3dVector((2.0f * x - w) / w, (h - 2.0f * y) / h, 0.0f);
}

C3dVector CArcball::ProjectToBall(const C3dVector& point) const
{
    const double r2 = static_cast<double>(m_fRadius) * m_fRadius;
    const double d2 = static_cast<double>(point.x) * point.x + static_cast<double>(point.y) * point.y;
    double z;
    // Ball and sheet meet here without a step: with radius 0.6 the limit is d2 = 0.18, where both
    // formulas give z = 0.424.
    if (d2 < r2 / 2.0)
        z = std::sqrt(r2 - d2);
    else
        z = r2 / (2.0 * std::sqrt(d2));
    return C3dVector(point.x, point.y, static_cast<float>(z));
}

C3dQuaternion CArcball::RotationFromBallPoints(const C3dVector& p1, const C3dVector& p2) const
{
    C3dVector axis = CrossProduct(p2, p1);
    axis.SetIfZeroVector(C3dVector(1, 0, 0));
    const C3dVector d = SubtractVectors(p1, p2);
    const double length = std::sqrt(static_cast<double>(DotProduct(d, d)));
    // Points on the sheet can lie further apart than the ball's diameter, and asin would then
    // return NaN. Within range, a chord of 0.6 on radius 0.6 gives t = 0.5 and a turn of 60
    // degrees.
    const double t = std::clamp(length / (2.0 * m_fRadius), -1.0, 1.0);
    const double phi = 2.0 * std::asin(t);
    const C3dVector unit = axis.UnitVector();
    const float s = static_cast<float>(std::sin(phi / 2.0));
    return C3dQuaternion(static_cast<float>(std::cos(phi / 2.0)), C3dVector(unit.x * s, unit.y * s, unit.z * s));
}

C3dVector CArcball::ConstrainToAxis(const C3dVector& p, const C3dVector& axis)
{
    C3dVector q = SubtractVectors(p, ScaleVector(axis, DotProduct(axis, p)));
    const double n = std::sqrt(static_cast<double>(DotProduct(q, q)));
    if (n > 0.0) {
        if (q.z < 0.0f)
            q = NegateVector(q);
        return ScaleVector(q, static_cast<float>(1.0 / std::sqrt(n)));
    }
    // The point lies on the axis itself, so any perpendicular serves. The z axis needs its own
    // answer because (-y, x, 0) would be zero for it.
    if (axis.z == 1.0f)
        return C3dVector(1, 0, 0);
    C3dVector u(-axis.y, axis.x, 0.0f);
    if (DotProduct(u, u) > 0.0f)
        u.NormalizeVector();
    return u;
}

const C3dVector* CArcball::GetAxisSet(int& count) const
{
    switch (m_nAxisSet) {
    case 1:
        count = 3;
        return m_avCameraAxes;
    case 2:
        count = 3;
        return m_avBodyAxes;
    case 3:
        count = m_pOtherAxes ? m_nOtherAxes : 0;
        return m_pOtherAxes;
    default:
        count = 0;
        return nullptr;
    }
}

int CArcball::NearestAxis(const C3dVector& p) const
{
    int count = 0;
    const C3dVector* axes = GetAxisSet(count);
    int nearest = 0;
    float best = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float dot = DotProduct(ConstrainToAxis(p, axes[i]), p);
        // The first axis is taken whatever its value, so negative products are ranked properly
        // too.
        if (i == 0 || dot > best) {
            best = dot;
            nearest = i;
        }
    }
    return nearest;
}

void CArcball::BeginDrag(float x, float y)
{
    const C3dVector p = NormalisedPoint(x, y);
    m_vDown[0] = p.x;
    m_vDown[1] = p.y;
    m_qDown = m_qNow;
    m_bBallDragging = 1;
}

void CArcball::Drag(float x, float y)
{
    const C3dVector now = NormalisedPoint(x, y);
    if (!m_bBallDragging) {
        if (m_nAxisSet != 0)
            m_nAxisIndex = NearestAxis(ProjectToBall(now));
        return;
    }
    C3dVector p1 = ProjectToBall(C3dVector(m_vDown[0], m_vDown[1], 0.0f));
    C3dVector p2 = ProjectToBall(now);
    if (m_nAxisSet != 0) {
        int count = 0;
        const C3dVector* axes = GetAxisSet(count);
        // The index was chosen while hovering and the set may have changed since; an index that no
        // longer fits leaves the drag unconstrained.
        if (axes && m_nAxisIndex >= 0 && m_nAxisIndex < count) {
            p1 = ConstrainToAxis(p1, axes[m_nAxisIndex]);
            p2 = ConstrainToAxis(p2, axes[m_nAxisIndex]);
        }
    }
    m_qNow = C3dQuaternion::Multiply(m_qNow, RotationFromBallPoints(p1, p2));
    m_vDown[0] = now.x;
    m_vDown[1] = now.y;
}

void CArcball::EndDrag(float /*x*/, float /*y*/)
{
    m_bBallDragging = 0;
    m_vDown[0] = m_vDown[1] = 0.0f;
    m_mNow = m_qNow.ToMatrix();
    // Rows 0 to 2 of the matrix become the body axes. They stay fixed during a drag, so the
    // constraint axis does not turn along with the ball.
    for (int i = 0; i < 3; ++i)
        m_avBodyAxes[i] = C3dVector(m_mNow.m[4 * i], m_mNow.m[4 * i + 1], m_mNow.m[4 * i + 2]);
}
