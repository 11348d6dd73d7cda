#pragma once
// CArcball: the virtual trackball of the surface window. It holds the
// orientation quaternion that the window's viewpoint multiplies onto the
// model-view matrix when trackball navigation is on, and turns it by mouse
// drags: points on the window are lifted onto a ball of radius m_fRadius that
// continues beyond r/sqrt(2) as a hyperbolic sheet (Bell's trackball), and a
// drag may be held to one axis of a set (the camera's or the body's axes, as
// in Shoemake's arcball). Qt-free.

#include "math/3dMath.h"

#include <cstdint>

class CArcball {
public:
    CArcball() { Reset(); }
    // Reset, then the radius (clamped to 0.1 .. 1) and the orientation.
    CArcball(float radius, const C3dQuaternion& orientation);

    // Identity orientations, window size and constraint set 0, radius 0.6,
    // identity matrix, the camera axes as both axis sets.
    void Reset();
    void SetWindowSize(float width, float height)
    {
        m_fWidth = width;
        m_fHeight = height;
    }
    // The sixteen elements that the viewpoint hands to glMultMatrixf: the
    // rotation matrix of m_qNow in row order (GL reads them column by column,
    // so the model-view is multiplied by the inverse rotation).
    CMatrix44 RotationElements() const { return m_qNow.ToMatrix(); }

    // A drag begins at a client point (x right, y down).
    void BeginDrag(float x, float y);
    // One incremental step of the drag to a client point; outside a drag, with
    // a constraint set chosen, only the nearest axis is remembered.
    void Drag(float x, float y);
    // The drag ends: the matrix and the body axes follow the orientation.
    void EndDrag(float x, float y);

    // ((2x - W) / W, (H - 2y) / H) as the x and y of a vector (z 0); a window
    // of no size counts as one pixel.
    C3dVector NormalisedPoint(float x, float y) const;
    // A normalised point lifted onto the ball (or the hyperbolic sheet).
    C3dVector ProjectToBall(const C3dVector& point) const;
    // The rotation that takes the ball point p1 (previous) to p2 (current).
    C3dQuaternion RotationFromBallPoints(const C3dVector& p1, const C3dVector& p2) const;
    // The ball point p moved into the plane perpendicular to the axis (its
    // length is the square root of the distance from the axis, as the
    // rotation step expects), on the viewer's side.
    static C3dVector ConstrainToAxis(const C3dVector& p, const C3dVector& axis);
    // The index of the axis of the current set whose constrained point lies
    // closest to p (the first wins ties); 0 without axes.
    int NearestAxis(const C3dVector& p) const;
    // The axes of the current set and their count (null and 0 for set 0).
    const C3dVector* GetAxisSet(int& count) const;

    C3dQuaternion m_qNow;
    C3dQuaternion m_qDown;
    std::int32_t m_nAxisSet = 0;  // 0 none, 1 camera axes, 2 body axes, 3 m_pOtherAxes
    std::int32_t m_nAxisIndex = 0;
    CMatrix44 m_mNow;
    float m_fRadius = 0.6f;
    float m_fWidth = 0.0f;
    float m_fHeight = 0.0f;
    float m_vDown[2] = {0.0f, 0.0f};
    std::uint8_t m_bBallDragging = 0;
    C3dVector m_avCameraAxes[3];
    C3dVector m_avBodyAxes[3];
    const C3dVector* m_pOtherAxes = nullptr;
    int m_nOtherAxes = 0;
};
