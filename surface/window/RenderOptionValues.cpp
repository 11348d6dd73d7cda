/*
 * Converts between the settings stored in the surface model or mesh and the plain records that
 * option dialogs edit. Each From takes a snapshot and each ApplyTo writes a record back, so
 * nothing changes in the model until ApplyTo runs. Validate, where a record has one, returns an
 * empty string for acceptable values and otherwise the message to show; ApplyTo does not call it,
 * so the caller has to. The free functions at the end convert light directions and colour
 * components for the controls.
 */
#include "surface/window/RenderOptionValues.h"

#include "surface/window/SurfaceModel.h"

#include <algorithm>
#include <cmath>

RenderQualityValues RenderQualityValues::From(const SurfaceModel& model, const SurfaceMesh& mesh)
{
    RenderQualityValues v;
    // The last two decimal digits hold the surface mode and anything above 100 means transparent:
    // 102 is read as mode 2 with transparency.
    const int m = mesh.RenderMode;
    v.gouraud = m % 100 == kRenderGouraud;
    v.wireframe = m % 100 == kRenderWireframe;
    v.flat = m % 100 == kRenderFlat;
    v.points = m % 100 == kRenderPoints;
    v.transparency = m > 100;
    v.cullBackFaces = model.m_bCullBackFaces != 0;
    v.fog = model.m_bFog != 0;
    v.fogStart = model.m_fFogStart;
    v.fogEnd = model.m_fFogEnd;
    v.redGreenStereo = model.m_bRedGreenStereo != 0;
    v.destOneMinusSrcAlpha = model.m_nBlendDestination == kGlOneMinusSrcAlpha;
    // Any stored destination other than one-minus-source-alpha is shown as "one", so exactly one
    // of the two is set.
    v.destOne = !v.destOneMinusSrcAlpha;
    v.transparencyAlpha = model.m_fTransparencyAlpha;
    return v;
}

std::string RenderQualityValues::Validate() const
{
    // The fog range matters only with fog on. The negated comparison also refuses equal values and
    // NaN.
    if (fog && !(fogStart < fogEnd))
        return "The fog must start before it ends: please enter a start below the end.";
    return {};
}

// Adds up the parts that From takes apart. The sum is a valid mode only while at most one of the
// four quality flags is set.
int RenderQualityValues::RenderMode() const
{
    return (transparency ? kRenderTransparent : 0) + (gouraud ? kRenderGouraud : 0) +
           (wireframe ? kRenderWireframe : 0) + (flat ? kRenderFlat : 0) + (points ? kRenderPoints : 0);
}

void RenderQualityValues::ApplyTo(SurfaceModel& model, SurfaceMesh& mesh) const
{
    mesh.RenderMode = RenderMode();
    // If several flags were set, the first match here would win. Wireframe and points leave the
    // shade model as it was, and with no flag set the polygon mode stays too.
    if (flat) {
        model.m_nPolygonMode = kGlFill;
        model.m_nShadeModel = kGlFlat;
    } else if (gouraud) {
        model.m_nPolygonMode = kGlFill;
        model.m_nShadeModel = kGlSmooth;
    } else if (wireframe) {
        model.m_nPolygonMode = kGlLine;
    } else if (points) {
        model.m_nPolygonMode = kGlPoint;
    }
    model.m_fTransparencyAlpha = transparencyAlpha;
    model.m_bTransparent = transparency ? 1 : 0;
    model.m_fFogStart = fogStart;
    model.m_fFogEnd = fogEnd;
    model.m_bFog = fog ? 1 : 0;
    model.m_bCullBackFaces = cullBackFaces ? 1 : 0;
    model.m_bRedGreenStereo = redGreenStereo ? 1 : 0;
    model.m_nBlendDestination = destOneMinusSrcAlpha ? kGlOneMinusSrcAlpha : kGlOne;
}

ProjectionTypeValues ProjectionTypeValues::From(const SurfaceModel& model)
{
    ProjectionTypeValues v;
    v.projection = model.m_bPerspective ? 0 : 1;
    v.volumeSize = model.m_fOrthoHalfWidth;
    v.fieldOfView = model.m_fFieldOfView;
    v.farPlane = model.m_fFarPlane;
    v.nearPlane = model.m_fNearPlane;
    return v;
}

std::string ProjectionTypeValues::Validate() const
{
    if (!(fieldOfView > 0.0f && fieldOfView < 180.0f))
        return "Please enter a field of view above 0 and below 180 degrees.";
    // Compares the planes as ApplyTo will store them, so both must use the same lower limits. Near
    // 0.5 and far 1.5 become 1 and 2 and pass; near 3 and far 1 become 3 and 2 and are refused.
    const float nearStored = nearPlane < 1.0f ? 1.0f : nearPlane;
    const float farStored = farPlane < 2.0f ? 2.0f : farPlane;
    if (!(nearStored < farStored))
        return "The near plane must lie in front of the far plane: please enter a near value below the far value.";
    return {};
}

void ProjectionTypeValues::ApplyTo(SurfaceModel& model) const
{
    model.m_bPerspective = projection == 0 ? 1 : 0;
    model.m_fOrthoHalfWidth = volumeSize;
    model.m_fFieldOfView = fieldOfView;
    model.m_fNearPlane = nearPlane < 1.0f ? 1.0f : nearPlane;
    model.m_fFarPlane = farPlane < 2.0f ? 2.0f : farPlane;
}

// Reverses the direction and swaps two axes: (1, 2, 3) gives (-1, 3, -2). The arrays must be
// different, since direction[1] is read after position[1] is written.
void LightDirectionToPosition(const float direction[3], float position[3])
{
    position[0] = -direction[0];
    position[1] = direction[2];
    position[2] = -direction[1];
}

// Exact inverse of LightDirectionToPosition: (-1, 3, -2) gives (1, 2, 3) again. Here too the
// arrays must not be the same.
void LightPositionToDirection(const float position[3], float direction[3])
{
    direction[0] = -position[0];
    direction[1] = -position[2];
    direction[2] = position[1];
}

LightingValues LightingValues::From(const SurfaceModel& model)
{
    LightingValues v;
    v.light1On = model.m_bLight1On != 0;
    v.light2On = model.m_bLight2On != 0;
    v.followCamera = model.m_bLightsFollowCamera != 0;
    LightDirectionToPosition(model.m_afLight1Direction, v.position1);
    LightDirectionToPosition(model.m_afLight2Direction, v.position2);
    // Just the first three components of a colour are copied, here and in ApplyTo.
    std::copy(model.m_afLight1Diffuse, model.m_afLight1Diffuse + 3, v.diffuse1);
    std::copy(model.m_afLight2Diffuse, model.m_afLight2Diffuse + 3, v.diffuse2);
    return v;
}

void LightingValues::ApplyTo(SurfaceModel& model) const
{
    model.m_bLight1On = light1On ? 1 : 0;
    model.m_bLight2On = light2On ? 1 : 0;
    model.m_bLightsFollowCamera = followCamera ? 1 : 0;
    LightPositionToDirection(position1, model.m_afLight1Direction);
    LightPositionToDirection(position2, model.m_afLight2Direction);
    std::copy(diffuse1, diffuse1 + 3, model.m_afLight1Diffuse);
    std::copy(diffuse2, diffuse2 + 3, model.m_afLight2Diffuse);
}

MeshMaterialValues MeshMaterialValues::From(const SurfaceMesh& mesh)
{
    MeshMaterialValues v;
    std::copy(mesh.Color1, mesh.Color1 + 3, v.color1);
    std::copy(mesh.Color2, mesh.Color2 + 3, v.color2);
    return v;
}

void MeshMaterialValues::ApplyTo(SurfaceMesh& mesh) const
{
    std::copy(color1, color1 + 3, mesh.Color1);
    std::copy(color2, color2 + 3, mesh.Color2);
}

int ChooserByteOfComponent(float component)
{
    // Below 0 (and a number that is none) gives 0, above 1 gives 1.
    const float c = component > 0.0f ? (component < 1.0f ? component : 1.0f) : 0.0f;
    // Truncates instead of rounding: 0.5 gives 127, and only a full 1 gives 255.
    return static_cast<int>(c * 255.0f);
}

// The factor is about 1/255, so 51 gives roughly 0.2. The byte is not clamped.
float ComponentOfChooserByte(int byte)
{
    return static_cast<float>(byte) * 0.003921569f;
}

// Treats the w by h area as a dome seen from above. In a 200 by 200 area the centre (100, 100)
// gives (-1, 0, 0), and the middle of the right edge gives about (0, 0, -1).
void LightDirectionFromPoint(int x, int y, int w, int h, float direction[3])
{
    const double width = w > 0 ? w : 1, height = h > 0 ? h : 1;
    double a = (2.0 * x - width) / width, b = (height - 2.0 * y) / height;
    // The radius stops at 1, so points beyond the circle, such as the corners, get a height of
    // about 0 rather than a negative one.
    const double r = std::min(std::sqrt(a * a + b * b), 1.0);
    double z = std::cos(r * 3.14159265358979323846 / 2.0);
    const double length = std::sqrt(a * a + b * b + z * z);
    if (length > 0.0) {
        a /= length;
        b /= length;
        z /= length;
    }
    direction[0] = static_cast<float>(-z);
    direction[1] = static_cast<float>(-b);
    direction[2] = static_cast<float>(-a);
}
