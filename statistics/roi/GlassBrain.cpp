/*
 * Builds one surface file from the VOIs of a file and shows it, for the glass brain view together
 * with a transparent standard brain. Each VOI is painted alone into the secondary volume, turned
 * into a mesh by the steps in g_voiMeshSteps, and merged with the meshes already saved in
 * Clusters.srf. The steps are checked as a set before any work begins, because later code calls
 * them unconditionally. The secondary volume, the link direction and the document's VOI fields
 * serve as working state, so the order of calls matters.
 */
#include "statistics/roi/GlassBrain.h"

#include "app/core/Settings.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "document/formats/VoiFile.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/WaitCursor.h"
#include "statistics/roi/VoiDocument.h"
#include "statistics/roi/VoiOperations.h"
#include "volume/segmentation/ClusterCommands.h"
#include "volume/v16/SecondaryVolumeDocument.h"

#include <cstdio>
#include <filesystem>

// Shared by all documents. An entry left unset is reported by VOIMeshStepsMessage, which has to be
// asked before any step is called.
VOIMeshSteps g_voiMeshSteps;

namespace {

std::string GlassBrainDocumentFolder(const CGyroluxDoc& doc)
{
    // A document without a path falls back to the current directory; one at /data/a.vmr gives
    // /data.
    const std::string& own = doc.GetPathName();
    return own.empty() ? std::filesystem::current_path().string()
                       : std::filesystem::path(own).parent_path().string();
}

// Hands ok back unchanged, so calls can be chained with || and the chain stops at the first step
// that fails, with one message.
bool GlassBrainStep(bool ok, const char* what)
{
    if (!ok)
        GyErrorBox(std::string("ERROR: The surface step \"") + what + "\" failed; the VOI meshes are not complete.");
    return ok;
}

}  // namespace

std::vector<std::string> VOIMeshSteps::Missing() const
{
    std::vector<std::string> missing;
    // A step added to VOIMeshSteps needs a row here too, otherwise it could be unset and still
    // pass the check.
    const std::pair<bool, const char*> steps[] = {
        {static_cast<bool>(switchToSurfaceModule), "SwitchToSurfaceModule"},
        {static_cast<bool>(prepareSegmentationBoundary), "PrepareSegmentationBoundary"},
        {static_cast<bool>(reconstructBoundary), "ReconstructBoundary"},
        {static_cast<bool>(colorConnectedMeshRegion), "ColorConnectedMeshRegion"},
        {static_cast<bool>(morphMesh), "MorphMesh"},
        {static_cast<bool>(addMesh), "AddMesh"},
        {static_cast<bool>(mergeSurfaceMeshes), "MergeSurfaceMeshes"},
        {static_cast<bool>(saveMesh), "SaveMesh"},
        {static_cast<bool>(showAxesAndTalairachGrid), "ShowAxesAndTalairachGrid"},
        {static_cast<bool>(setSurfaceDisplayMode), "SetSurfaceDisplayMode"},
        {static_cast<bool>(refreshSurfaceWindow), "RefreshSurfaceWindow"},
        {static_cast<bool>(setCurrentMeshTransparent), "SetCurrentMeshTransparent"},
    };
    for (const auto& [there, name] : steps)
        if (!there)
            missing.push_back(name);
    return missing;
}

// An empty result means that all steps are present; callers treat any text as a refusal and show
// it.
std::string VOIMeshStepsMessage()
{
    const std::vector<std::string> missing = g_voiMeshSteps.Missing();
    if (missing.empty())
        return {};
    std::string names;
    for (const std::string& m : missing)
        names += (names.empty() ? "" : ", ") + m;
    return "ERROR: Meshes of VOIs need the surface module's operations, which are not available (" + names + ").";
}

std::string VOIMeshFile(const CGyroluxDoc& doc)
{
    return (std::filesystem::path(GlassBrainDocumentFolder(doc)) / "Clusters.srf").string();
}

// The file acts as the accumulator. With three VOIs of which the second lies outside, the first
// mesh is saved alone, the second is skipped, and the third is merged with the file and saved
// again. Since saved starts as false, a file left by an earlier run is not merged in. An empty
// list returns true without making a mesh.
bool BuildVOIMeshes(CGyroluxDoc& doc, const std::vector<std::vector<int>>& volumeVoxels)
{
    if (const std::string why = VOIMeshStepsMessage(); !why.empty()) {
        GyErrorBox(why);
        return false;
    }
    const VOIMeshSteps& s = g_voiMeshSteps;
    const std::string meshFile = VOIMeshFile(doc);
    const int savedTalairach = doc.m_bVOITalairach;
    bool saved = false;  // the meshes of the VOIs so far are in the file
    for (std::size_t i = 0; i < volumeVoxels.size(); ++i) {
        const int n = static_cast<int>(i);
        // Without clearing, the previous VOI would still be in the volume and its boundary would
        // be reconstructed again with this one.
        ClearSecondaryVolume(doc);
        // The voxels are in volume coordinates here.
        doc.m_aVOIVoxels = volumeVoxels[i];
        // The list is flat, with x, y, z for each voxel: 12 numbers are 4 voxels.
        doc.m_nVOIVoxels = static_cast<int>(volumeVoxels[i].size() / 3);
        // Switched off so that the painting does not treat the coordinates as Talairach ones. It
        // is restored before the result is tested, so a failed painting does not leave the
        // document changed in this respect.
        doc.m_bVOITalairach = 0;
        const bool painted = PaintVOIIntoSecondaryVolume(doc, gy::VoiSegmentLabel(n));
        doc.m_bVOITalairach = savedTalairach;
        if (!painted)
            return false;
        // A VOI wholly outside the volume (told about by the painting) has no
        // boundary to reconstruct: it gives no mesh.
        const std::vector<int>& voxels = volumeVoxels[i];
        // One voxel inside is enough, so the loop ends at the first. The bound k + 2 < size leaves
        // out an incomplete triple and copes with an empty list.
        bool inside = false;
        for (std::size_t k = 0; k + 2 < voxels.size() && !inside; k += 3)
            inside = voxels[k] >= 0 && voxels[k + 1] >= 0 && voxels[k + 2] >= 0 && voxels[k] < doc.m_nDimX &&
                     voxels[k + 1] < doc.m_nDimY && voxels[k + 2] < doc.m_nDimZ;
        if (!inside)
            continue;
        // Shown, the painted VOI is the volume the boundary steps work on,
        // never the anatomy.
        doc.m_nLinkDirection = 1;
        // Each step works on the result of the one before, so neither the order nor the stop at a
        // failure can change. The colour follows the VOI's place in the list, skipped ones
        // included, and repeats after ten: VOI 12 gets colour 2, as VOI 2 does.
        if (!GlassBrainStep(s.switchToSurfaceModule(doc), "SwitchToSurfaceModule") ||
            !GlassBrainStep(s.prepareSegmentationBoundary(doc, 100, 240, 3000000), "PrepareSegmentationBoundary") ||
            !GlassBrainStep(s.reconstructBoundary(doc, 0), "ReconstructBoundary") ||
            !GlassBrainStep(s.colorConnectedMeshRegion(doc, 0, n % 10), "ColorConnectedMeshRegion") ||
            !GlassBrainStep(s.morphMesh(doc, VOIMeshMorphing{}), "MorphMesh"))
            return false;
        // The first mesh has nothing to merge with. Later ones take in the file before it is
        // written again, or the save would lose the earlier VOIs.
        if (saved && (!GlassBrainStep(s.addMesh(doc, meshFile), "AddMesh") ||
                      !GlassBrainStep(s.mergeSurfaceMeshes(doc), "MergeSurfaceMeshes")))
            return false;
        if (!GlassBrainStep(s.saveMesh(doc, meshFile), "SaveMesh"))
            return false;
        saved = true;
    }
    if (!saved && !volumeVoxels.empty()) {
        GyErrorBox("ERROR: No VOI of the file has a voxel inside the volume; no mesh was made.");
        return false;
    }
    return true;
}

// Calls the steps without a check, so it must follow a successful VOIMeshStepsMessage test, as in
// CreateVOIMeshes.
void ShowVOIMeshes(CGyroluxDoc& doc)
{
    g_voiMeshSteps.showAxesAndTalairachGrid(doc);
    g_voiMeshSteps.setSurfaceDisplayMode(doc, 3);
    g_voiMeshSteps.refreshSurfaceWindow(doc);
}

bool CreateVOIMeshes(CGyroluxDoc& doc, const std::string& voiFile)
{
    if (const std::string why = VOIMeshStepsMessage(); !why.empty()) {
        GyErrorBox(why);
        return false;
    }
    gy::VoiFileData file;
    std::string message;
    if (!gy::ReadVoiFile(voiFile, file, message)) {
        GyErrorBox(message);
        return false;
    }
    // Converted here because BuildVOIMeshes expects volume coordinates. The conversion fills a
    // local list, so the size check below can still refuse the file with the document untouched.
    std::vector<std::vector<int>> voxels;
    for (const gy::VoiEntry& e : file.vois)
        voxels.push_back(gy::VoiVoxelsInVolume(e.voxels, file.talairach, doc.m_aLandmarks[0]));
    if (file.talairach && (doc.m_nDimX != 256 || doc.m_nDimY != 256 || doc.m_nDimZ != 256)) {
        GyErrorBox(gy::VoiTalairachSizeMessage());
        return false;
    }
    const bool built = BuildVOIMeshes(doc, voxels);
    if (built)
        ShowVOIMeshes(doc);
    // Building leaves the link direction at 1 once a VOI was processed, so it is reset after
    // success and failure alike.
    doc.m_nLinkDirection = 0;
    doc.UpdateTitle();
    return built;
}

// Either form of the map is enough, but the anatomical volume must be loaded.
bool CanShowGlassBrain(const CGyroluxDoc& doc)
{
    return doc.IsVMR() && doc.m_pVMRData && (doc.m_pMap3D || doc.m_pByteMap);
}

void OnAnalysisGlassBrainView(CGyroluxDoc& doc)
{
    IDocumentView* view = doc.GetView();
    if (!view || !CanShowGlassBrain(doc))
        return;
    // The standard brain and the surface operations are needed before any
    // file is written.
    const std::string folder = GetProgramFolder();
    // Both names are collected before the message, so the user learns of two absent files at once.
    std::vector<std::string> missing;
    for (const char* name : {"TalairachBrain.vmr", "GlassBrain.srf"})
        if (!std::filesystem::exists(std::filesystem::path(folder) / name))
            missing.push_back(name);
    if (!missing.empty()) {
        std::string names;
        for (const std::string& m : missing)
            names += (names.empty() ? "" : " and ") + m;
        GyErrorBox("ERROR: The glass brain view needs the standard brain files " + names +
                   ", which were not found in the program folder\n\n> " + folder + " <");
        return;
    }
    if (const std::string why = VOIMeshStepsMessage(); !why.empty()) {
        GyErrorBox(why);
        return;
    }
    // A size of 50 asks nothing, 49 does. Yes changes the document's setting for good, not just
    // for this view; No goes on with the small value.
    if (doc.m_nClusterSize < 50) {
        char question[400];
        std::snprintf(question, sizeof question,
                      "INFO: The cluster size for showing activated regions is set to a small value (%i), which "
                      "will\nlikely result in many small clusters.\n\nFor the creation of surface clusters, it is "
                      "recommended to use a larger cluster size.\nShall Gyrolux set the cluster size to 50 cubic "
                      "mm ?",
                      doc.m_nClusterSize);
        if (GyMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES)
            doc.m_nClusterSize = 50;
    }
    const std::string voiFile = (std::filesystem::path(GlassBrainDocumentFolder(doc)) / "Clusters.voi").string();
    // The clusters reach CreateVOIMeshes through this file, so nothing is built when it could not
    // be written.
    if (!SaveClusters3DTo(doc, voiFile))
        return;
    // Taken after the clusters are written, and put back on both ways out of the mesh building, so
    // reading and painting the VOIs cannot change the default file.
    const std::string savedDefault = g_strDefaultVOIFile;
    {
        // The inner block limits the wait cursor to the mesh building.
        GyWaitCursor wait;
        if (!CreateVOIMeshes(doc, voiFile)) {
            g_strDefaultVOIFile = savedDefault;
            return;
        }
    }
    g_strDefaultVOIFile = savedDefault;
    // Loaded after the meshes are done, because building them clears and paints the same secondary
    // volume.
    if (!LoadSecondaryVMR(doc, (std::filesystem::path(folder) / "TalairachBrain.vmr").string()))
        return;
    // Must come after CreateVOIMeshes, which sets the direction to 0; 1 shows the standard brain
    // just loaded.
    doc.m_nLinkDirection = 1;
    doc.UpdateTitle();
    view->RenderAndDraw();
    // The transparency applies to the current mesh, so it is set right after the brain is added
    // and only if that worked. A failure here leaves the VOI meshes as they are.
    if (g_voiMeshSteps.addMesh(doc, (std::filesystem::path(folder) / "GlassBrain.srf").string())) {
        g_voiMeshSteps.setCurrentMeshTransparent(doc, 0.4f);
        g_voiMeshSteps.refreshSurfaceWindow(doc);
    }
}
