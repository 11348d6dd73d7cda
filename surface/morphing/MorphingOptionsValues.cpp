/*
 * Carries the morphing and colouring settings between a surface window and a plain record, and
 * runs the sphere-mapping and cortex-mask work on the window's meshes. Initial fills the record
 * from the model and ApplyTo writes it back, forcing the iteration count and the patch index into
 * range. ApplyTo does not call Validate, so a caller that wants non-finite numbers kept out must
 * check first. Saving and loading a mapping both pass through HasTwoMappingMeshes before touching
 * a file.
 */
#include "surface/morphing/MorphingOptionsValues.h"

#include "platform/FileIdentity.h"
#include "surface/morphing/MeshColoring.h"
#include "surface/morphing/SmmFile.h"
#include "surface/window/SurfaceModel.h"

#include <algorithm>
#include <cmath>

const char* const kTwoSphereMeshesMessage = "You must have loaded exactly two spherical surface meshes !";

// The model's integer flags become bools through a test against 0, so a flag of 2 comes back from
// ApplyTo as 1.
MorphingOptionsValues MorphingOptionsValues::Initial(const SurfaceModel& model)
{
    MorphingOptionsValues v;
    v.funcDepthFrom = model.m_fFuncAccessDepthFrom;
    v.funcDepthTo = model.m_fFuncAccessDepthTo;
    v.nbrIterations = model.NbrIterations;
    v.convexConcaveBias = model.m_nConvexConcaveBias;
    v.smoothFuncBgndBorder = model.m_bSmoothFuncBgndBorder != 0;
    v.morphTowardsSphere = model.MorphTowardsSphere != 0;
    v.toSphereForce = model.ToSphereForce;
    v.keepVerticesOnSphere = model.KeepVerticesOnSphere != 0;
    v.sphereRadius = model.SphereRadius;
    v.align = model.Align != 0;
    v.alignForce = model.AlignForce;
    // Exclusive or of hemisphere and mirroring: LeftHemisphere 1 on a mirrored window gives left =
    // false. ApplyTo applies the same operation to undo it, which holds only while m_bMirrored is
    // unchanged in between.
    v.left = (model.LeftHemisphere != 0) != (model.m_bMirrored != 0);
    v.right = !v.left;
    for (int i = 0; i < 3; ++i)
        v.unfoldingCenter[i] = model.UnfoldingCenter[i];
    v.unfoldingSpeed = model.UnfoldingSpeed;
    v.colorIndexVectorsEnabled = model.ColorIndexVectorsEnabled != 0;
    v.showUnfoldingVectors = model.ShowUnfoldingVectors != 0;
    // The model counts patches from 0 and the record from 1. Index 0 becomes 1, and an
    // out-of-range index 12 becomes 13 and is clamped to 10.
    v.patchNumber = ClampPatchNumber(model.m_nCurrentPatch + 1);
    for (int k = 0; k < kUnfoldingPatches; ++k)
        for (int i = 0; i < 3; ++i)
            v.vectors[k][i] = model.ColorIndexVectors[k][i];
    v.restrictRegion = model.RestrictRegion != 0;
    v.excludeConvex = model.ExcludeConvex != 0;
    v.excludeConcave = model.ExcludeConcave != 0;
    v.distortionStopError = model.DistortionStopError;
    v.projectOnPlane = model.ProjectOnPlane != 0;
    v.patchToVoxels = model.m_bPatchToVoxels != 0;
    v.vertexToCluster = model.m_bVertexToCluster != 0;
    v.copyFromRefBGOnly = model.m_bCopyFromRefBGOnly != 0;
    v.restrictSelectionArea = model.m_bRestrictSelectionArea != 0;
    v.maxSelectionArea = model.m_fMaxSelectionArea;
    return v;
}

const char* MorphingOptionsValues::Validate() const
{
    // The list is kept by hand: a new float field that ApplyTo stores has to be added here, or NaN
    // and infinity pass unnoticed. Integers and bools cannot hold either.
    const float numbers[] = {funcDepthFrom, funcDepthTo,        toSphereForce,      sphereRadius,
                             alignForce,    unfoldingCenter[0], unfoldingCenter[1], unfoldingCenter[2],
                             unfoldingSpeed, distortionStopError, maxSelectionArea};
    for (float f : numbers)
        if (!std::isfinite(f))
            return "Please enter a number.";
    // The vectors of all patches are checked, not just the one patchNumber selects, because
    // ApplyVectorsTo stores them all.
    for (const auto& vector : vectors)
        for (float f : vector)
            if (!std::isfinite(f))
                return "Please enter a number.";
    return "";
}

int MorphingOptionsValues::ClampPatchNumber(int number)
{
    return std::clamp(number, 1, kUnfoldingPatches);
}

void MorphingOptionsValues::ApplyVectorsTo(SurfaceModel& model) const
{
    for (int k = 0; k < kUnfoldingPatches; ++k)
        for (int i = 0; i < 3; ++i)
            model.ColorIndexVectors[k][i] = vectors[k][i];
    model.ShowUnfoldingVectors = showUnfoldingVectors ? 1 : 0;
}

void MorphingOptionsValues::ApplyTo(SurfaceModel& model) const
{
    model.m_fFuncAccessDepthFrom = funcDepthFrom;
    model.m_fFuncAccessDepthTo = funcDepthTo;
    // A negative count is stored as 0, so -2 means no iterations rather than an error.
    model.NbrIterations = std::max(0, nbrIterations);
    model.m_nConvexConcaveBias = convexConcaveBias;
    model.m_bSmoothFuncBgndBorder = smoothFuncBgndBorder ? 1 : 0;
    model.MorphTowardsSphere = morphTowardsSphere ? 1 : 0;
    model.ToSphereForce = toSphereForce;
    model.KeepVerticesOnSphere = keepVerticesOnSphere ? 1 : 0;
    model.SphereRadius = sphereRadius;
    model.Align = align ? 1 : 0;
    model.AlignForce = alignForce;
    // Only left decides the hemisphere; right is not read. With left = false on a mirrored window
    // the result is 1, the value Initial started from.
    model.LeftHemisphere = (left != (model.m_bMirrored != 0)) ? 1 : 0;
    for (int i = 0; i < 3; ++i)
        model.UnfoldingCenter[i] = unfoldingCenter[i];
    model.UnfoldingSpeed = unfoldingSpeed;
    model.ColorIndexVectorsEnabled = colorIndexVectorsEnabled ? 1 : 0;
    // Number 1 becomes index 0 and 10 becomes 9; a number of 0 would give -1 and is raised to 0,
    // so the index stays within the vector table.
    model.m_nCurrentPatch = std::clamp(patchNumber - 1, 0, kUnfoldingPatches - 1);
    ApplyVectorsTo(model);
    model.RestrictRegion = restrictRegion ? 1 : 0;
    model.ExcludeConvex = excludeConvex ? 1 : 0;
    model.ExcludeConcave = excludeConcave ? 1 : 0;
    model.DistortionStopError = distortionStopError;
    model.ProjectOnPlane = projectOnPlane ? 1 : 0;
    model.m_bPatchToVoxels = patchToVoxels ? 1 : 0;
    model.m_bVertexToCluster = vertexToCluster ? 1 : 0;
    model.m_bCopyFromRefBGOnly = copyFromRefBGOnly ? 1 : 0;
    model.m_bRestrictSelectionArea = restrictSelectionArea ? 1 : 0;
    model.m_fMaxSelectionArea = maxSelectionArea;
}

bool HasTwoMappingMeshes(const SurfaceModel& model, std::string& message)
{
    message.clear();
    // Both the count field and the real vector size are tested, since the loader indexes meshes 0
    // and 1 directly.
    if (model.m_nMeshes != 2 || model.m_pMeshes.size() < 2) {
        message = kTwoSphereMeshesMessage;
        return false;
    }
    return true;
}

bool SaveSphereMappingOfModel(const SurfaceModel& model, const std::string& path, std::string& message)
{
    if (!HasTwoMappingMeshes(model, message))
        return false;
    return WriteSmmFile(path, model.SphereMapping, message);
}

bool LoadSphereMappingIntoModel(SurfaceModel& model, const std::string& path, std::string& message)
{
    if (!HasTwoMappingMeshes(model, message))
        return false;
    // Reading goes into a local vector so that a refused file cannot disturb the mapping the
    // window holds.
    std::vector<std::int32_t> mapping;
    switch (ReadSmmFile(path, model.m_pMeshes[0].NrOfVertices, model.m_pMeshes[1].NrOfVertices, mapping, message)) {
    case SmmReadResult::Ok:
        // Mapping and file path change together, and only after the whole file was accepted.
        model.SphereMapping.swap(mapping);
        model.m_strSphereMappingFile = HeldFilePath(path);
        return true;
    // An index outside the second mesh empties the window's mapping too, whereas a refusal leaves
    // it as it was. Both return false with the reader's message.
    case SmmReadResult::DroppedIndex:
        model.SphereMapping.clear();
        return false;
    case SmmReadResult::Refused:
        break;
    }
    return false;
}

std::vector<gy::MaskSurfaceMesh> CortexMaskMeshesOf(const SurfaceModel& model)
{
    std::vector<gy::MaskSurfaceMesh> meshes;
    // The smaller of the two counts bounds the loop, so a count field larger than the vector
    // cannot lead past its end, and a negative one gives no passes.
    const int n = std::min(model.m_nMeshes, static_cast<int>(model.m_pMeshes.size()));
    for (int m = 0; m < n; ++m) {
        const SurfaceMesh& mesh = model.m_pMeshes[static_cast<std::size_t>(m)];
        const std::size_t nv = static_cast<std::size_t>(std::max(mesh.NrOfVertices, 0));
        // A mesh is skipped, not reported, when it has no vertices or lacks exactly one colour
        // code per vertex. The result can therefore hold fewer meshes than the window, and its
        // positions need not match the window's mesh indices.
        if (nv == 0 || mesh.VertexColors.size() != nv || !mesh.ArraysMatchCounts())
            continue;
        const SurfaceSamplingGeometry g = ColoringGeometryOf(model, mesh);
        // The geometry may come from arrays other than the mesh's own, so each pointer and the
        // count are checked again before nv entries are read from them.
        if (!g.x || !g.y || !g.z || !g.nx || !g.ny || !g.nz || static_cast<std::size_t>(g.nVertices) != nv)
            continue;
        gy::MaskSurfaceMesh out;
        // Coordinates are stored as interleaved triples: vertex 2 occupies elements 6, 7 and 8 in
        // both arrays, while its colour code is element 2.
        out.vertices.reserve(3 * nv);
        out.normals.reserve(3 * nv);
        for (std::size_t v = 0; v < nv; ++v) {
            out.vertices.insert(out.vertices.end(), {g.x[v], g.y[v], g.z[v]});
            out.normals.insert(out.normals.end(), {g.nx[v], g.ny[v], g.nz[v]});
        }
        out.colourCodes.assign(mesh.VertexColors.begin(), mesh.VertexColors.end());
        meshes.push_back(std::move(out));
    }
    return meshes;
}
