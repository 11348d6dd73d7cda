#pragma once
// Transformations of the current mesh's coordinates: translation, rotation
// and scaling about the mesh centre (forwards or backwards), projection onto
// a coordinate plane, the mapping between AC-PC space and Talairach space
// with the document's landmarks, and the mesh burnt into the anatomical volume
// as label 235; the values of a .trf file as a transformation, and the .str
// file that keeps a mesh's display centre and rotation. Qt-free.
//
// The dialogs show three columns X, Y and Z, which are the mesh's third,
// first and second coordinate; the records keep the columns' order.

#include "volume/talairach/TalairachTransform.h"
#include "volume/transforms/TrfFile.h"

#include <cstdint>
#include <string>

class SurfaceModel;
struct SurfaceMesh;

// The values of the Mesh Transformation Options dialog (columns X, Y, Z).
struct MeshTransformationValues {
    bool showCurrentMesh = true;
    float translation[3] = {0.0f, 0.0f, 0.0f};
    float rotation[3] = {0.0f, 0.0f, 0.0f};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    bool applyBackward = false;
    bool projectXZ = false;  // the first coordinate set to axisCoord
    bool projectXY = false;  // the second
    bool projectYZ = false;  // the third
    float axisCoord = 128.0f;

    // All translations and rotations 0 and all scales 1.
    bool IsIdentity() const;
    // Finite numbers, and no scale of 0 for a backward run (it divides).
    bool Validate(std::string& message) const;
};

// Translation, rotation and scaling (unless IsIdentity), then the plane
// projection; HasGeometry from "Show current mesh". Normals are recomputed
// after a transformation, not after a projection alone. Returns whether the
// coordinates were transformed.
bool ApplyMeshTransformation(SurfaceMesh& mesh, const MeshTransformationValues& values);

// The .trf values as the dialog's translation, rotation and scale, for an
// anatomical volume of sizes dimX and dimY.
void TrfIntoMeshTransformation(const gy::TrfRecord& record, int dimX, int dimY, MeshTransformationValues& values);

// Every vertex from AC-PC space into Talairach space, and back; false with a
// message (nothing changed) when two landmarks of a segment coincide.
bool MeshAcpcToTalairach(SurfaceMesh& mesh, const gy::TalLandmarks& landmarks, std::string& message);
bool MeshTalairachToAcpc(SurfaceMesh& mesh, const gy::TalLandmarks& landmarks, std::string& message);

// The label the mesh is burnt into the volume with.
inline constexpr std::uint8_t kBurntMeshLabel = 235;
// Seven points of every triangle of visible vertices (the corners, the
// centroid and the centroids of its three corner-centroid triangles) mark
// their voxels in the volume (x fastest); the linked folded positions are
// used when a mesh is linked. Nothing for a grid mesh. The points marked.
int ProjectMeshIntoVolume(const SurfaceModel& model, std::uint8_t* volume, int dimX, int dimY, int dimZ);

// The .str file: the mesh's display centre and rotation, each as three
// floats in mesh order on a line.
struct SurfaceTransformValues {
    float center[3] = {0.0f, 0.0f, 0.0f};
    float rotation[3] = {0.0f, 0.0f, 0.0f};
};
std::string FormatStr(const SurfaceTransformValues& values);
// False with a message when the text holds fewer than six finite numbers.
bool ParseStr(const std::string& text, SurfaceTransformValues& values, std::string& message);
// "Can not open file !" when the file cannot be read or written.
bool ReadStrFile(const std::string& path, SurfaceTransformValues& values, std::string& message);
bool WriteStrFile(const std::string& path, const SurfaceTransformValues& values, std::string& message);
inline constexpr const char* kStrOpenMessage = "Can not open file !";
