#pragma once
// The values of the "Morphing and Coloring Options" dialog (246) and what
// its OK stores into the surface window; the sphere-mesh mapping files of
// its "Save mapping" and "Load mapping" buttons; the meshes that its
// "Surf stat" button samples into a cortex mask. Qt-free: the dialog only
// binds its controls to this record.

#include "volume/cortex/CortexMask.h"

#include <string>
#include <vector>

class SurfaceModel;

inline constexpr int kUnfoldingPatches = 10;

struct MorphingOptionsValues {
    float funcDepthFrom = 0.0f;       // "Read func depth start:"
    float funcDepthTo = 2.0f;         // "Read func depth end:"
    int nbrIterations = 3;            // "Nr of nbr iterations:"
    int convexConcaveBias = 0;        // "Convex-concave bias:"
    bool smoothFuncBgndBorder = false;
    bool morphTowardsSphere = false;
    float toSphereForce = 0.0f;
    bool keepVerticesOnSphere = false;
    float sphereRadius = 75.0f;
    bool align = false;
    float alignForce = 0.1f;
    // The hemisphere as shown: "Left" is LeftHemisphere, inverted on a
    // mirrored window; "Right" is its opposite.
    bool left = true;
    bool right = false;
    float unfoldingCenter[3] = {0.0f, 144.0f, 110.0f};
    float unfoldingSpeed = 0.3f;
    bool colorIndexVectorsEnabled = false;
    bool showUnfoldingVectors = false;
    int patchNumber = 1;  // 1 .. 10: the patch whose vector x, y, z show
    float vectors[kUnfoldingPatches][3] = {};
    bool restrictRegion = false;
    bool excludeConvex = false;
    bool excludeConcave = false;
    float distortionStopError = 13.0f;  // percent
    bool projectOnPlane = true;
    bool patchToVoxels = true;    // "Surface patch > voxels access"
    bool vertexToCluster = false; // "Vertex > voxel > cluster  access"
    bool copyFromRefBGOnly = false;
    bool restrictSelectionArea = true;
    float maxSelectionArea = 150.0f;

    // The window's settings as the dialog shows them on opening.
    static MorphingOptionsValues Initial(const SurfaceModel& model);
    // "" when the values can be stored, else the message.
    const char* Validate() const;
    // OK: every value back to the window; LeftHemisphere = "Left" xor
    // mirrored, the patch index = number - 1 within 0 .. 9, the
    // neighbourhood passes at least 0.
    void ApplyTo(SurfaceModel& model) const;
    // "Update": the ten vectors and "Show vectors" only.
    void ApplyVectorsTo(SurfaceModel& model) const;
    // The patch number within 1 .. 10.
    static int ClampPatchNumber(int number);
};

// "Save mapping" and "Load mapping" on the window's two meshes; false with
// the message (also "" when nothing needed saying). A load whose count does
// not fit keeps the current mapping; one with an index outside the second
// mesh drops it.
bool SaveSphereMappingOfModel(const SurfaceModel& model, const std::string& path, std::string& message);
bool LoadSphereMappingIntoModel(SurfaceModel& model, const std::string& path, std::string& message);
// Whether the window holds the two meshes a mapping links (else the message).
bool HasTwoMappingMeshes(const SurfaceModel& model, std::string& message);

// The meshes of the window as a cortex mask samples them: per mesh with
// its own vertices the positions and normals (those of the reference mesh
// while the window reads it, as the colouring does) and its colour codes.
std::vector<gy::MaskSurfaceMesh> CortexMaskMeshesOf(const SurfaceModel& model);

extern const char* const kTwoSphereMeshesMessage;
