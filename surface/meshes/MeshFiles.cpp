/*
 * Moves surface meshes between .srf files and the window's model, with the viewing parameters in a
 * .vwp file of the same name. A load fills a local mesh, recomputes its normals and only then
 * moves it into the model's list, so a refused file changes nothing. Loading and saving both end
 * by recording the held file and a digest of the mesh's file bytes. The check for unsaved changes
 * later formats the mesh again and compares against that digest.
 */
#include "surface/meshes/MeshFiles.h"

#include <functional>
#include <string_view>

#include "app/core/FileHelpers.h"
#include "platform/FileIdentity.h"
#include "platform/MessageBox.h"
#include "surface/meshes/SrfFile.h"
#include "surface/meshes/VwpFile.h"
#include "surface/picking/SurfacePatches.h"
#include "surface/window/SurfaceViewRules.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <utility>

bool ReadSrfIntoModel(SurfaceModel& model, const std::string& path, bool adding, const DisplayListDeleter& deleteList)
{
    // The new mesh goes into slot m_nMeshes, so a full list must be refused first: with capacity 8
    // and 8 meshes, slot 8 would lie past the end.
    if (adding && model.m_nMeshes >= model.m_nMeshCapacity) {
        GyMessageBox(kTooManyMeshesMessage, MB_OK | MB_ICONERROR);
        return false;
    }
    SurfaceMesh mesh;
    SrfFileInfo info;
    std::string message;
    try {
        if (!ReadSrfFile(path, mesh, info, message)) {
            GyMessageBox(message);
            return false;
        }
        ComputeMeshNormals(mesh);
    } catch (const std::bad_alloc&) {
        GyMessageBox("Insufficient memory!");
        return false;
    }
    mesh.SourceFile = HeldFilePath(path);
    // Must follow the normals, so that recomputing them never counts as an unsaved change, and
    // precede the moves below, which empty this local mesh.
    MeshIsItsFile(mesh, path);
    if (info.grid)
        model.StepSize = info.gridSpacing;
    // The patches' saved codes belong to the meshes the window held before
    // (replacing them frees them, and their patches with them).
    if (adding) {
        RemoveAllPatches(model);
        // The old count is the new slot: with 3 meshes held, the new one goes to index 3 and the
        // count becomes 4.
        const int index = model.m_nMeshes;
        model.m_pMeshes[static_cast<std::size_t>(index)] = std::move(mesh);
        model.m_nCurrentMesh = index;
        ++model.m_nMeshes;
    } else {
        model.FreeAllMeshes(deleteList);
        model.m_pMeshes[0] = std::move(mesh);
        model.m_nMeshes = 1;
        model.m_nCurrentMesh = 0;
    }
    model.m_strMeshFile = path;
    if (adding)
        return true;
    const std::string vwp = SrfCompanionPath(path, ".vwp");
    std::error_code ec;
    // A missing, unnamed or unreadable .vwp resets the viewpoint, and the load still succeeds;
    // ReadViewingSettings has then shown its own message.
    if (vwp.empty() || !std::filesystem::is_regular_file(vwp, ec) || !ReadViewingSettings(model, vwp))
        ResetViewpointForNewMesh(model);
    else if (model.m_bTrackball)
        ApplyTrackballOrientationRule(model);
    model.ShowUnfoldingVectors = 0;
    model.m_nDipoles = 0;
    return true;
}

const char* const kEmptyMeshNotSavedMessage = "ERROR: The current mesh has no vertices; no mesh file was written.";

bool SaveModelMesh(SurfaceModel& model, const std::string& path)
{
    SurfaceMesh* mesh = model.CurrentMesh();
    if (!mesh)
        return false;
    if (mesh->NrOfVertices <= 0) {
        GyErrorBox(kEmptyMeshNotSavedMessage);
        return false;
    }
    std::string message;
    if (!WriteSrfFile(path, *mesh, message)) {
        // The window keeps the name of the file it holds.
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    model.m_strMeshFile = path;
    // The window now holds the mesh of that file.
    mesh->SourceFile = HeldFilePath(path);
    MeshIsItsFile(*mesh, path);
    const std::string vwp = SrfCompanionPath(path, ".vwp");
    // The result is ignored: the mesh is already written, so a failed .vwp shows its message but
    // the save still returns true.
    if (!vwp.empty())
        WriteViewingSettings(model, vwp);
    return true;
}

namespace {
// Formats the whole file in memory, so the cost grows with the mesh. std::hash is only consistent
// within one run of the program, so the digest must not be stored on disk.
std::uint64_t MeshDigest(const SurfaceMesh& mesh)
{
    const std::string bytes = FormatSrfBytes(mesh);
    return std::hash<std::string_view>{}(std::string_view(bytes));
}
}  // namespace

void MeshIsItsFile(SurfaceMesh& mesh, const std::string& path)
{
    mesh.SourceHeld.Hold(path);
    mesh.SavedDigest = MeshDigest(mesh);
    mesh.HasSavedDigest = 1;
}

bool MeshHasUnsavedChanges(const SurfaceMesh& mesh)
{
    if (!mesh.HasGeometry || mesh.NrOfVertices <= 0)
        return false;
    // A mesh never tied to a file counts as unsaved, without being formatted.
    return !mesh.HasSavedDigest || MeshDigest(mesh) != mesh.SavedDigest;
}

bool ReadViewingSettings(SurfaceModel& model, const std::string& path)
{
    SurfaceViewingParameters values;
    std::string message;
    if (!ReadVwpFile(path, values, message)) {
        GyMessageBox(message);
        return false;
    }
    ApplyViewingParameters(model, values);
    return true;
}

bool WriteViewingSettings(const SurfaceModel& model, const std::string& path)
{
    std::string message;
    if (!WriteVwpFile(path, ViewingParametersOf(model), message)) {
        GyMessageBox(message);
        return false;
    }
    return true;
}

std::string MeshLoadedStatusText(const SurfaceMesh& mesh)
{
    // The fixed text takes 80 characters, two ints at most 11 each and "yes" 3: 105 plus the
    // terminator fits.
    char text[160];
    std::snprintf(text, sizeof text, " Mesh loaded successfully -> NrOfVertices: %i   NrOfTriangles: %i   TriangleStrips: %s",
                  mesh.NrOfVertices, mesh.NrOfTriangles, mesh.HasStrips ? "yes" : "no");
    return text;
}

std::string ProposedMeshFileName(const SurfaceModel& model, const std::string& documentPath)
{
    if (!model.m_strMeshFile.empty())
        return model.m_strMeshFile;
    const std::string srf = SrfCompanionPath(documentPath, ".srf");
    return srf.empty() ? std::string("untitled.srf") : srf;
}

std::string MeshFileTitle(const std::string& path)
{
    return StripCurrentDirectory(path);
}
