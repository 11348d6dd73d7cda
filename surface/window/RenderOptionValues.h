#pragma once
// The values of the surface window's option dialogs and what their commands
// store: "Render Quality" (177), "Projection Type" (194), "Triangle strip
// options" (282), "Lighting Options" (192) and "Mesh Material Properties"
// (203). Qt-free: each dialog only binds its controls to its record, and
// tests and scripts fill the records and call the same routines.

#include <string>

class SurfaceModel;
struct SurfaceMesh;

// "Render Quality": how the current mesh and the scene are drawn.
struct RenderQualityValues {
    bool wireframe = false;             // 1011 "Wireframe"
    bool gouraud = false;               // 1015 "Gouraud"
    bool flat = false;                  // 1013 "Flat"
    bool points = false;                // 1021 "Points"
    bool cullBackFaces = false;         // 1529 "Back face culling"
    bool transparency = false;          // 1555 "Transparency"
    bool redGreenStereo = false;        // 1556 "Red-Green-Stereo"
    bool fog = false;                   // 1629 "Fog effect"
    float fogStart = 0.0f;              // 1630 "Start:"
    float fogEnd = 0.0f;                // 1631 "End:"
    bool destOne = false;               // 1114 "Dest: 1"
    bool destOneMinusSrcAlpha = false;  // 1632 "Dest: 1-SAlpha"
    float transparencyAlpha = 0.0f;     // 2622

    // The values of the window and of a mesh's RenderMode.
    static RenderQualityValues From(const SurfaceModel& model, const SurfaceMesh& mesh);
    // "" when the values can be drawn, else the message (fog that starts at
    // or after its end).
    std::string Validate() const;
    // RenderMode: 100 with transparency, plus 1 Gouraud, 2 wireframe, 3 flat,
    // 4 points (summed over the ticked boxes).
    int RenderMode() const;
    // The mesh's RenderMode, the window's polygon mode and shade model (left
    // alone when no quality box is ticked), the effects and the blending.
    void ApplyTo(SurfaceModel& model, SurfaceMesh& mesh) const;
};

// "Projection Type".
struct ProjectionTypeValues {
    int projection = 0;         // 0 "Perspective" (1219), 1 "Orthographic" (1545)
    float volumeSize = 0.0f;    // 1547 "Volume size:" (the orthographic half width)
    float fieldOfView = 0.0f;   // 1546 "Field of view:"
    float farPlane = 0.0f;      // 1549 "Far:"
    float nearPlane = 0.0f;     // 1548 "Near:"

    static ProjectionTypeValues From(const SurfaceModel& model);
    // "" when the projection can be drawn, else the message: a field of view
    // not between 0 and 180 degrees, a near plane (at least 1) not in front of
    // the far one (at least 2).
    std::string Validate() const;
    // The projection members; a near plane below 1 becomes 1, a far one below 2 becomes 2.
    void ApplyTo(SurfaceModel& model) const;
};

// "Triangle strip options": the current mesh is drawn with its strips.
struct TriangleStripValues {
    bool useStrips = false;  // 1104 "Use triangle strip"
    bool haveStrips = false; // the mesh has a strip array (the box is enabled)
};

// A light's direction as the lighting dialog shows it ("Position vector"):
// (x, y, z) = (-d0, d2, -d1), and back: (d0, d1, d2) = (-x, -z, y).
void LightDirectionToPosition(const float direction[3], float position[3]);
void LightPositionToDirection(const float position[3], float direction[3]);

// "Lighting Options".
struct LightingValues {
    bool light1On = false;              // 1538 "Light1"
    bool light2On = false;              // 1537 "Light2"
    bool followCamera = true;           // 1079 "Move lights with camera"
    float position1[3] = {0, 0, 0};     // 1525, 1527, 1526
    float position2[3] = {0, 0, 0};     // 1534, 1536, 1535
    float diffuse1[3] = {0, 0, 0};      // 1540, 1541, 1542
    float diffuse2[3] = {0, 0, 0};      // 1543, 1033, 1544

    static LightingValues From(const SurfaceModel& model);
    // All fifteen values as they stand, the positions as directions.
    void ApplyTo(SurfaceModel& model) const;
};

// "Mesh Material Properties": the mesh's two colours (red, green, blue).
struct MeshMaterialValues {
    float color1[3] = {0, 0, 0};  // 1586, 1587, 1588
    float color2[3] = {0, 0, 0};  // 1589, 1034, 1590

    static MeshMaterialValues From(const SurfaceMesh& mesh);
    // Color1 and Color2 without clamping; the alphas stay.
    void ApplyTo(SurfaceMesh& mesh) const;
};

// The byte a colour component opens the colour chooser with: clamped to
// [0, 1], times 255, truncated.
int ChooserByteOfComponent(float component);
// The component of a byte the chooser gave back: byte · 0.003921569.
float ComponentOfChooserByte(int byte);

// "Set light 1" and "Set light 2" at a client point of a w x h window: the
// point lifted onto a half sphere (a = (2x - w) / w, b = (h - 2y) / h,
// z = cos(min(|(a, b)|, 1) · pi / 2)), normalised, becomes the direction
// (-z, -b, -a): the light then shines from where the user clicked.
void LightDirectionFromPoint(int x, int y, int w, int h, float direction[3]);
