#include "surface/meshes/MeshBuilders.h"

#include "app/core/Settings.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "surface/meshes/SphereMeshGenerator.h"
#include "surface/window/SurfaceViewRules.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

const char* const kNoVolumeToReconstructMessage = "ERROR: The document holds no anatomical volume to reconstruct.";
const char* const kNoBoundaryToReconstructMessage =
    "ERROR: The volume holds no boundary to reconstruct: no voxel has the value 235 of a segmented region. "
    "Segment the volume (or grow a region) first; the meshes were left as they were.";
const char* const kBadGridMessage =
    "ERROR: The grid needs at least one vertex per row and column, at most 16777216 vertices and a positive step.";

namespace {

// The fields of a new record that every builder sets: centre, grid size,
// slicing off with planes at 128, no display list, nothing cut.
void MbdNewRecordFields(const SurfaceModel& model, const float center[3], SurfaceMesh& mesh)
{
    std::copy(center, center + 3, mesh.MeshCenter);
    mesh.GridWidth = model.XDim;
    mesh.GridHeight = model.YDim;
    mesh.SlicingOn = 0;
    mesh.KeyboardPlane = kPlaneNone;
    mesh.SagittalOn = mesh.CoronalOn = mesh.TransversalOn = 0;
    mesh.SagittalPosition = mesh.CoronalPosition = mesh.TransversalPosition = 128;
    mesh.SagittalSide = mesh.CoronalSide = mesh.TransversalSide = 1;
    mesh.DisplayListCompiled = mesh.DisplayListExists = 0;
    mesh.NoCutVertices = 1;
    mesh.IndirectMesh = 0;
    mesh.HasGeometry = 1;
    mesh.HasStrips = 0;
    mesh.NrOfTriangleStripElements = 0;
    mesh.TriangleStrips.clear();
}

// The complete mesh becomes the window's only mesh.
void MbdReplaceMeshes(SurfaceModel& model, SurfaceMesh&& mesh, const DisplayListDeleter& deleteList)
{
    model.FreeAllMeshes(deleteList);
    model.m_pMeshes[0] = std::move(mesh);
    model.m_nMeshes = 1;
    model.m_nCurrentMesh = 0;
}

}  // namespace

void ComputeMeshNormals(SurfaceMesh& mesh)
{
    if (mesh.NrOfVertices <= 0 || !mesh.ArraysMatchCounts())
        return;
    if (mesh.IndirectMesh <= 0 && mesh.Neighbors.size() != static_cast<std::size_t>(mesh.NrOfVertices))
        return;
    MorphMeshView view = mesh.MorphView();
    RunVertexNormals(g_nWorkerThreads, view);
}

void ResetViewpointForNewMesh(SurfaceModel& model)
{
    model.m_afRotation[0] = 180.0f;
    model.m_afRotation[1] = 0.0f;
    model.m_afRotation[2] = 0.0f;
    model.m_afTranslation[0] = 0.0f;
    model.m_afTranslation[1] = 0.0f;
    model.m_afTranslation[2] = model.m_fDefaultDepth;
    model.m_fOrthoHalfWidth = 400.0f;
    if (model.m_bTrackball)
        ApplyTrackballOrientationRule(model);
}

void ResetAfterReconstruction(SurfaceModel& model)
{
    model.m_bPerspective = 0;
    ResetViewpointForNewMesh(model);
    const float light1[3] = {-0.693978f, -0.20139f, 0.691257f};
    const float light2[3] = {-0.688649f, -0.170137f, -0.704852f};
    for (int i = 0; i < 3; ++i) {
        model.m_afLight1Direction[i] = light1[i];
        model.m_afLight2Direction[i] = light2[i];
        model.m_afLight1Diffuse[i] = 0.7f;
        model.m_afLight2Diffuse[i] = 0.7f;
    }
    model.NrOfIterations = 150;
    model.SmoothTau = 0.07f;
    model.VMRFindSurfTau = 0.0f;
    model.VMRFindSurfValue = 100.0f;
    model.ScreenUpdateIterations = 30;
    model.SmoothingMode = 1;
    model.StepSizeStopEnabled = 0;
    model.ToSphereForce = 0.0f;
    model.MorphTowardsSphere = 0;
    model.KeepVerticesOnSphere = 0;
    model.Align = 0;
    model.CurvatureColoring = 0;
}

bool ReconstructBoundaryInModel(SurfaceModel& model, const BoundaryVolume& volume, const DisplayListDeleter& deleteList)
{
    if (!volume.Valid()) {
        GyMessageBox(kNoVolumeToReconstructMessage);
        return false;
    }
    SurfaceMesh mesh;
    int over6 = 0;
    try {
        const BoundaryBuildStatus status = BuildBoundaryMesh(volume, model.m_nMaxTriangles, mesh, over6);
        if (status != BoundaryBuildStatus::Ok) {
            GyErrorBox(BoundaryLimitMessage(status, CountBoundary(volume), model.m_nMaxTriangles));
            return false;
        }
        ComputeMeshNormals(mesh);
    } catch (const std::bad_alloc&) {
        GyErrorBox("Insufficient memory!");
        return false;
    }
    // No boundary voxel: an empty mesh is no result; the meshes stay.
    if (mesh.NrOfVertices == 0) {
        GyErrorBox(kNoBoundaryToReconstructMessage);
        return false;
    }
    const float center[3] = {static_cast<float>(volume.dimX / 2), static_cast<float>(volume.dimY / 2),
                             static_cast<float>(volume.dimZ / 2)};
    MbdNewRecordFields(model, center, mesh);
    // The colours of the reconstruction's pair; the alphas stay as they were.
    const SurfaceMesh& before = model.m_pMeshes[0];
    for (int i = 0; i < 3; ++i) {
        mesh.Color1[i] = model.m_afDefaultColors[2][i];
        mesh.Color2[i] = model.m_afDefaultColors[3][i];
    }
    mesh.Color1[3] = before.Color1[3];
    mesh.Color2[3] = before.Color2[3];
    MbdReplaceMeshes(model, std::move(mesh), deleteList);
    char text[96];
    std::snprintf(text, sizeof text, "Number of Vertices with more than 6 neighbors: %i", over6);
    GySetStatusText(text);
    ResetAfterReconstruction(model);
    return true;
}

bool GridSettingsUsable(int width, int height, float step)
{
    return width >= 1 && height >= 1 && std::int64_t(width) * std::int64_t(height) <= kMaxGridVertices &&
           std::isfinite(step) && step > 0.0f;
}

bool CreateSphereMeshInModel(SurfaceModel& model, int meshType, const std::string& nrOfTriangles, float radius,
                             const int volumeDims[3], const DisplayListDeleter& deleteList)
{
    const float center[3] = {static_cast<float>(volumeDims[0] / 2), static_cast<float>(volumeDims[1] / 2),
                             static_cast<float>(volumeDims[2] / 2)};
    SurfaceMesh mesh;
    try {
        if (meshType == 0) {
            const int level = SphereLevelOfText(nrOfTriangles);
            if (level < 0) {
                GyMessageBox(kSphereSizeMessage);
                return false;
            }
            if (!std::isfinite(radius)) {
                GyMessageBox("ERROR: The radius must be a finite number.");
                return false;
            }
            if (!MakeSphereMesh(level, radius, center, mesh))
                return false;
        } else {
            const GridMeshSettings grid{model.XDim, model.YDim, model.StepSize, model.XStart, model.YStart};
            if (!GridSettingsUsable(grid.width, grid.height, grid.step) || !std::isfinite(grid.xStart) ||
                !std::isfinite(grid.yStart)) {
                GyMessageBox(kBadGridMessage);
                return false;
            }
            GyMessageBox(GridMeshInfoText(grid, center), MB_OK | MB_ICONINFORMATION);
            MakeGridMesh(grid, center, mesh);
        }
        ComputeMeshNormals(mesh);
    } catch (const std::bad_alloc&) {
        GyMessageBox("Insufficient memory!");
        return false;
    }
    // No boundary voxel: an empty mesh is no result; the meshes stay.
    if (mesh.NrOfVertices == 0) {
        GyErrorBox(kNoBoundaryToReconstructMessage);
        return false;
    }
    MbdNewRecordFields(model, center, mesh);
    const SurfaceMesh& before = model.m_pMeshes[0];
    std::copy(before.Color1, before.Color1 + 4, mesh.Color1);
    std::copy(before.Color2, before.Color2 + 4, mesh.Color2);
    MbdReplaceMeshes(model, std::move(mesh), deleteList);
    ResetViewpointForNewMesh(model);
    return true;
}
