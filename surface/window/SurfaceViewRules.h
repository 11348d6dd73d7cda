#pragma once
// The rules of the surface window that need no GL context: projection
// matrices, the trackball orientation, arrow keys and other keys, the mirror
// policy, partial drawing, the cut-away of sliced meshes, the strip choice,
// light positions and the motion step. Qt- and GL-free, so tests check them
// against independent references.

#include "surface/window/SurfaceModel.h"

#include <array>
#include <string>

// A 4 x 4 matrix in OpenGL's memory order (column by column).
using GlMatrix = std::array<double, 16>;

GlMatrix IdentityGlMatrix();
// The matrices gluPerspective, glFrustum and glOrtho multiply onto the current
// matrix. A degenerate ortho or frustum volume (left = right, bottom = top,
// near = far), which GL refuses, gives the identity.
GlMatrix PerspectiveGlMatrix(double fovy, double aspect, double zNear, double zFar);
GlMatrix FrustumGlMatrix(double left, double right, double bottom, double top, double zNear, double zFar);
GlMatrix OrthoGlMatrix(double left, double right, double bottom, double top, double zNear, double zFar);

// The window's projection for an aspect ratio: perspective, or the
// orthographic volume of half width -z·0.33333334 (at least 0), which is
// stored in m_fOrthoHalfWidth.
GlMatrix SurfaceProjection(SurfaceModel& model, double aspect);

// The eight sub-pixel offsets of the antialiasing passes.
extern const float kJitterOffsets[8][2];
// The jittered perspective of one antialiasing pass (pixel and eye offsets,
// focus distance) for a viewport of the given size; the model-view then gets
// a translation by (-eye dx, -eye dy, 0).
GlMatrix JitteredPerspectiveGlMatrix(double fovy, double aspect, double zNear, double zFar, double pixdx,
                                     double pixdy, double eyedx, double eyedy, double focus, int viewportWidth,
                                     int viewportHeight);

// The trackball orientation of three rotation angles (degrees): Qz·Qy·Qx of
// the rotations by the negated angles, normalised.
C3dQuaternion TrackballOrientation(const float rotation[3]);
// Sets the trackball's orientation from m_afRotation.
void ApplyTrackballOrientationRule(SurfaceModel& model);
// The angles (degrees) that follow the trackball: the rotation of its matrix,
// decomposed, times -57.29577951308232. False when the matrix does not
// decompose (the angles are then left alone).
bool RotationFromTrackball(const CArcball& trackball, float rotation[3]);

// An angle after an arrow key that adds delta (±15): wrapped into
// [-180, 180], then snapped to a multiple of 15 unless its rounded value is one.
float ArrowKeyAngle(float angle, float delta);
// The next axes mode of the A key (0 → 1 → 2 → 3 → 0).
int NextAxesMode(int mode);

// The left-right mirroring of the scene: MeshMirrorPolicy 1 always, 2 when
// LeftIsLeft is 0, otherwise never.
int MeshMirrorFlag(int policy, int leftIsLeft);
// 100 divided by the OpenGLPartialDrawing value (a value below 1 counts as 100).
int PartialDrawingStep(const std::string& partialDrawing);

// Mouse tool A or B is on (the picking pass names what it draws).
bool PickingToolOn(const SurfaceModel& model);
// Cut (negative-code) vertices may be shown in the current tool and mode.
bool CutVerticesShown(const SurfaceModel& model);
// The slicing cut-away applies to the mesh (technique 1, no transparency
// switch, the mesh sliced).
bool CutAwayApplies(const SurfaceModel& model, const SurfaceMesh& mesh);
enum class CutAwayResult { Drop, Draw };
// The cut-away of one triangle against the mesh's planes: Drop, or Draw with
// the corners beyond a plane moved onto it (corners[i] = x, y, z of corner i).
CutAwayResult CutAwayTriangle(const SurfaceMesh& mesh, float corners[3][3]);
// The mesh is drawn as triangle strips (else as single triangles).
bool DrawWithStrips(const SurfaceModel& model, const SurfaceMesh& mesh);
// The window's polygon mode and shade model for a mesh's render mode.
void ApplyRenderMode(SurfaceModel& model, const SurfaceMesh& mesh);

// The position (w = 0) of a light of direction dir: following the camera,
// (-z, -y, -x) rotated by Rotate(0, 0, rz)·Rotate(0, ry, 0)·Rotate(rx, 0, 0);
// otherwise (-z, y, x).
void LightPosition(const float dir[3], bool followCamera, const float rotation[3], float out[4]);

// 1000 / the milliseconds between two frames; 0 when they are equal.
int GetFrameRate(std::int64_t lastFrameTime, std::int64_t frameTime);
// One motion step over the time between m_dwLastFrameTime and m_dwFrameTime.
void IntegrateMotion(SurfaceModel& model);

// ---- keys ----------------------------------------------------------------------------

enum class SurfaceKey { Clear, PageUp, PageDown, Home, Left, Right, Up, Down, A, M, R, P, U, V, X, Y, Z, Other };

// What the window does after a key changed the model.
struct SurfaceKeyResult {
    bool invalidate = false;        // repaint at once
    bool redraw = false;            // Redraw (repaint and take the focus)
    bool applyViewpoint = false;    // ApplyViewpoint
    bool updateProjection = false;  // UpdateProjection
    int refreshMesh = 0;            // RefreshMesh this many times
    bool viewpointSettings = false; // OnViewpointSettings
    bool focusMarkedDipole = false; // bring the marked dipole into view
    std::string statusText;         // shown in the status bar when not empty
};
SurfaceKeyResult HandleSurfaceKey(SurfaceModel& model, SurfaceKey key, bool shift);

// The viewpoint readout of the arrow keys and the mouse.
std::string ViewpointStatusText(const SurfaceModel& model);

// The window's continuous rotation halts while an option dialog or an EEG/MEG
// command runs and comes back after it.
class SurfaceAnimationPause {
public:
    explicit SurfaceAnimationPause(SurfaceModel& model) : m_model(model), m_animate(model.m_bAnimate)
    {
        m_model.m_bAnimate = 0;
    }
    ~SurfaceAnimationPause() { m_model.m_bAnimate = m_animate; }
    SurfaceAnimationPause(const SurfaceAnimationPause&) = delete;
    SurfaceAnimationPause& operator=(const SurfaceAnimationPause&) = delete;

private:
    SurfaceModel& m_model;
    int m_animate;
};
