/*
 * Runs the surface stages as a chain of steps that each return false to end the run. All steps
 * share one document volume, which they reload, relabel and save in turn, so their order matters.
 * The white-matter stage builds a mesh from a hemisphere file, swaps the volume beneath it and
 * morphs the mesh against the new one. The pial stages first write a grey-matter volume per
 * hemisphere and then build and morph a mesh from each chosen one. File names pass between stages
 * through the run record.
 */
#include "surface/window/AutoSegmentationSurfaces.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "surface/window/DocumentSurfaceMethods.h"
#include "surface/window/OpenGLView.h"
#include "volume/segmentation/SegmentationCommands.h"
#include "volume/segmentation/SegmentationDocument.h"
#include "volume/tools/3DPropertyFrame.h"

namespace {

constexpr int kAssCapacity = 3000000;
// Both labels lie above 225, so clearing 1 to 225 leaves them standing, and outside 235 to 240, so
// relabelling the second merged hemisphere does not touch the first.
constexpr int kAssLeftLabel = 234;
constexpr int kAssRightLabel = 227;

bool AssFileExists(const std::string& path)
{
    // With the error code, a path that cannot be examined counts as missing instead of throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string AssNotFoundMessage(const std::string& name)
{
    return "ERROR: Needed file \"" + name + "\" not found !";
}

// What building a boundary mesh came to: a mesh, none for want of a surface
// window (reported; the hemisphere's meshes are skipped), or a failed step.
enum class AssMesh { Built, NoWindow, Failed };

// One run of the stages; every step works on the document's volume in place.
class AutoSurfaceStages {
public:
    // The arguments are kept as references and have to outlive this object; only the base name is
    // the object's own.
    AutoSurfaceStages(CGyroluxDoc& doc, const gy::AutoSegmentationValues& o, gy::SegmentationPageValues& page,
                      const AutoSegmentationServices& s, AutoSegmentationRun& run)
        : m_doc(doc), m_o(o), m_page(page), m_s(s), m_run(run),
          m_base(gy::AutoSegmentationBaseName(doc.m_strFMRPath))
    {
    }

    bool Run();
    // Whether a step that showed its own message stopped the run.
    bool StoppedAfterStep() const { return m_stoppedAfterStep; }

private:
    // The end of a run that a step stopped: false, after its message (an
    // empty one: the step has told the user what failed).
    bool Stop(const std::string& message)
    {
        // The result is false on both paths, so a caller can end with "return Stop(...)". Only the
        // empty message sets the flag, which later brings up the closing notice.
        if (!message.empty())
            GyMessageBox(message);
        else
            m_stoppedAfterStep = true;
        return false;
    }
    void Render()
    {
        if (m_s.rerender)
            m_s.rerender(m_doc);
    }
    void FullBox()
    {
        // The dimensions are taken from the document at each call, which is why the stages call
        // this again after a reload.
        gy::SegBox b;
        b.lo[0] = b.lo[1] = b.lo[2] = 0;
        b.hi[0] = m_doc.m_nDimX;
        b.hi[1] = m_doc.m_nDimY;
        b.hi[2] = m_doc.m_nDimZ;
        m_page.SetBox(b);
    }
    void SetRange(int lo, int hi, int value)
    {
        // These fields belong to the caller's page and keep their last values; the box is left as
        // FullBox set it. Equal bounds select a single label.
        m_page.nRangeMin = lo;
        m_page.nRangeMax = hi;
        m_page.nNewValue = value;
        SegmentationSetRange(m_page, m_doc);
    }
    // Reads a whole volume file into the document; false after a message.
    bool Reload(const std::string& path)
    {
        // Testing first lets the message name the missing file; a failure inside the read itself
        // goes to Stop with an empty text.
        if (!AssFileExists(path))
            return Stop(AssNotFoundMessage(path));
        return ReloadVMR(m_doc, path) || Stop(std::string());
    }
    bool Snapshot()
    {
        const gy::SegVolume v = PrimaryVolume(m_doc);
        try {
            // This second copy of the whole volume may not fit in memory; the exception is turned
            // into an ordinary stop.
            m_S.assign(v.data, v.data + v.Size());
        } catch (const std::bad_alloc&) {
            return Stop("Insufficient memory!");
        }
        return true;
    }
    void Restore()
    {
        const gy::SegVolume v = PrimaryVolume(m_doc);
        // A snapshot of another size is not copied, since it would run past the volume or fill it
        // only partly.
        if (m_S.size() == v.Size())
            std::memcpy(v.data, m_S.data(), m_S.size());
        VolumeEdited(m_doc);
        Render();
    }
    bool SaveVolume(const std::string& path)
    {
        if (!m_doc.SaveDocumentFile(path))
            return Stop(std::string());
        // The path is recorded only after a successful save, because AutoSegmentationTempFile
        // takes entries of this list as files to read.
        m_run.written.push_back(path);
        return true;
    }
    bool SaveMesh(const std::string& path)
    {
        if (!DocSaveMesh(m_doc, path))
            return Stop(std::string());
        m_run.written.push_back(path);
        return true;
    }
    // The window's morphing switches outside the set stay off.
    bool Morph(const AutoSegmentationMorphSet& m)
    {
        COpenGLView* view = SurfaceViewOf(m_doc);
        // Morphing moves the mesh that the window currently holds, so BoundaryMesh must have
        // succeeded before.
        if (!view || !view->CurrentMesh())
            return Stop("ERROR: The surface window holds no mesh to morph.");
        view->InflationMode = 0;
        view->UnfoldingMode = 0;
        // A run that Escape ended stops the segmentation, saying so.
        std::string cutShort;
        // A filled cutShort gives the user its reason and needs no closing notice; an empty one is
        // treated as a failure that the step has already reported.
        return DocMorphMesh(m_doc, m.nrOfIterations, m.screenUpdateIterations, m.smoothTau, m.findSurfTau,
                            m.findSurfValue, m.smoothingMode, &cutShort) ||
               Stop(cutShort.empty() ? std::string() : "INFO: The automatic segmentation stopped: " + cutShort);
    }
    // The hemisphere's white-matter file: this run's, or the one the user
    // picks; false on Cancel.
    bool HemisphereFile(bool left)
    {
        // The reference writes the user's choice into the run, so a later stage that needs the
        // same hemisphere does not ask again. Without a prompt service the name stays empty, which
        // counts as Cancel.
        std::string& name = left ? m_run.leftWM : m_run.rightWM;
        if (!name.empty())
            return true;
        name = m_s.askHemisphereFile ? m_s.askHemisphereFile(m_doc, left) : std::string();
        return !name.empty();
    }
    // The document's surface window, opened when needed; without one the
    // hemisphere's meshes are skipped, and the user is told.
    bool SurfaceWindow(bool left)
    {
        if (DocSwitchToSurfaceModule(m_doc))
            return true;
        GyMessageBox(std::string("INFO: No surface window could be opened for the document: the meshes of the ") +
                     (left ? "left" : "right") + " hemisphere are skipped.");
        return false;
    }
    // Reads the volume, opens the surface window and builds the boundary
    // mesh of the volume in it.
    AssMesh BoundaryMesh(const std::string& volume, bool left)
    {
        // The volume has to be in the document before the reconstruction, which works on whatever
        // volume is loaded.
        if (!Reload(volume))
            return AssMesh::Failed;
        Render();
        if (!SurfaceWindow(left))
            return AssMesh::NoWindow;
        if (!DocReconstructBoundary(m_doc, kAutoSegmentationTriangles)) {
            // Only Stop's side effect is wanted here; its false is replaced by the enum value.
            Stop(std::string());
            return AssMesh::Failed;
        }
        return AssMesh::Built;
    }
    std::string MeshName(bool left, const char* suffix) const
    {
        // A base of "data/s1" with the suffix "WM.srf" gives "data/s1_LH_WM.srf" for the left
        // hemisphere.
        return m_base + (left ? "_LH_" : "_RH_") + suffix;
    }
    template <class Body>
    bool Stage(const std::string& name, Body&& body)
    {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = body();
        // The time is recorded for a failed or cancelled stage as well, before its result is
        // passed on.
        m_run.stageSeconds.emplace_back(name,
                                        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        return ok;
    }

    bool WhiteMatterMeshes(bool left);
    bool GreyMatterVolumes();
    bool PialMesh(bool left);

    CGyroluxDoc& m_doc;
    const gy::AutoSegmentationValues& m_o;
    gy::SegmentationPageValues& m_page;
    const AutoSegmentationServices& m_s;
    AutoSegmentationRun& m_run;
    const std::string m_base;
    std::vector<std::uint8_t> m_S;
    bool m_stoppedAfterStep = false;
};

bool AutoSurfaceStages::WhiteMatterMeshes(bool left)
{
    if (!HemisphereFile(left))
        return false;  // Cancel
    const AssMesh mesh = BoundaryMesh(left ? m_run.leftWM : m_run.rightWM, left);
    // A missing window returns true, so the run goes on to the next stage; a failed step returns
    // false and ends it.
    if (mesh != AssMesh::Built)
        return mesh == AssMesh::NoWindow;
    if (!SaveMesh(MeshName(left, "RECO.srf")))
        return false;
    // Only the presence of this file is tested here; GreyMatterVolumes is the stage that reads it.
    const std::string sigmaMask = AutoSegmentationTempFile(m_doc, m_run, "TempSigmaMask.vmr");
    if (!AssFileExists(sigmaMask))
        return Stop(AssNotFoundMessage("TempSigmaMask.vmr"));
    const std::string whiteMatter = AutoSegmentationTempFile(m_doc, m_run, "TempWM.vmr");
    if (!AssFileExists(whiteMatter))
        return Stop(AssNotFoundMessage("TempWM.vmr"));
    // The mesh built from the hemisphere file stays in the window while the volume under it is
    // exchanged, so the morphing below follows the new volume.
    if (!Reload(whiteMatter))
        return false;
    FullBox();
    SetRange(1, 225, 0);
    Render();
    // The sets act one after another on the same mesh: RECOSM is saved after 80 iterations, WM
    // after 40 and 80 more. A failure skips the rest but leaves files already saved.
    return Morph(kAutoMorphSetA) && SaveMesh(MeshName(left, "RECOSM.srf")) && Morph(kAutoMorphSetB) &&
           Morph(kAutoMorphSetC) && SaveMesh(MeshName(left, "WM.srf"));
}

bool AutoSurfaceStages::GreyMatterVolumes()
{
    Show3DVolumeTools(m_doc);
    const std::string sigmaMask = AutoSegmentationTempFile(m_doc, m_run, "TempSigmaMask.vmr");
    if (!AssFileExists(sigmaMask))
        return Stop(AssNotFoundMessage("TempSigmaMask.vmr"));
    // Both hemispheres are needed even if just one is to be reconstructed, because each grows
    // against the other's label.
    if (!HemisphereFile(true) || !HemisphereFile(false))
        return false;  // Cancel
    for (const std::string* file : {&m_run.leftWM, &m_run.rightWM})
        if (!AssFileExists(*file))
            return Stop(AssNotFoundMessage(*file));
    if (!Reload(sigmaMask))
        return false;
    FullBox();
    // Each hemisphere's white matter enters the intensity volume with its label.
    if (!MergeVMR(m_doc, m_run.leftWM, 235, 240))
        return Stop(std::string());
    // The left voxels must leave the range 235 to 240 before the right hemisphere is merged with
    // the same range, or the next SetRange would label both as right.
    SetRange(235, 240, kAssLeftLabel);
    if (!MergeVMR(m_doc, m_run.rightWM, 235, 240))
        return Stop(std::string());
    SetRange(235, 240, kAssRightLabel);
    Render();
    // 80 % of the mean grey-matter intensity, to the nearest integer.
    const int grey = m_run.meanWM - int(std::trunc(m_run.difference + 0.5));
    // A white-matter mean of 160 and a difference of 40.6 give grey = 160 - 41 = 119, and t =
    // trunc(95.2 + 0.5) = 95.
    const int t = int(std::trunc(0.8 * grey + 0.5));
    // The labels take turns, right first, three passes each, so that neither hemisphere claims all
    // the shared border before the other has grown.
    for (int pass = 0; pass < 6; ++pass) {
        const int label = pass % 2 == 0 ? kAssRightLabel : kAssLeftLabel;
        if (!MarkRegionBoundary(m_doc, label, t, label, 1, 1, kAssCapacity))
            return Stop(std::string());
        Render();
    }
    // The intensities are cleared only now because the growing above still needed them; what
    // remains are the values above 225, among them the two labels.
    SetRange(1, 225, 0);
    if (!Snapshot())
        return false;
    const struct {
        int otherLabel;
        bool left;
    } hemispheres[] = {{kAssRightLabel, true}, {kAssLeftLabel, false}};
    for (const auto& h : hemispheres) {
        // Removing the other hemisphere's label leaves this one alone in the volume: the left file
        // is made by clearing 227, the right one by clearing 234.
        SetRange(h.otherLabel, h.otherLabel, 0);
        Render();
        SegmentationSmooth(m_page, m_doc);
        SegmentationClearForReconstruction(m_page, m_doc);
        if (!SaveVolume(MeshName(h.left, "GM.vmr")))
            return false;
        // Brings back both labels, unsmoothed; without it the second hemisphere would already have
        // been erased by the first round.
        Restore();
    }
    m_S.clear();
    return true;
}

bool AutoSurfaceStages::PialMesh(bool left)
{
    Show3DVolumeTools(m_doc);
    // The volume read here is the one GreyMatterVolumes saved under the same name, so that stage
    // must have run before.
    const AssMesh mesh = BoundaryMesh(MeshName(left, "GM.vmr"), left);
    if (mesh != AssMesh::Built)
        return mesh == AssMesh::NoWindow;
    return Morph(kAutoMorphSetA) && SaveMesh(MeshName(left, "GM.srf"));
}

bool AutoSurfaceStages::Run()
{
    FullBox();
    if (m_o.m_bWMSurfaces) {
        if (m_o.m_bReconstructLH && !Stage("LH white matter meshes", [this] { return WhiteMatterMeshes(true); }))
            return false;
        if (m_o.m_bReconstructRH && !Stage("RH white matter meshes", [this] { return WhiteMatterMeshes(false); }))
            return false;
    }
    if (m_o.m_bPialSurfaces) {
        // One run of this stage serves both hemispheres. If the white-matter stages were switched
        // off, it may be the first to ask for the hemisphere files.
        if (!Stage("grey matter volumes", [this] { return GreyMatterVolumes(); }))
            return false;
        if (m_o.m_bReconstructLH && !Stage("LH pial mesh", [this] { return PialMesh(true); }))
            return false;
        if (m_o.m_bReconstructRH && !Stage("RH pial mesh", [this] { return PialMesh(false); }))
            return false;
    }
    return true;
}

}  // namespace

std::string AutoSegmentationTempFile(const CGyroluxDoc& doc, const AutoSegmentationRun& run, const std::string& name)
{
    // The search runs backwards so that the latest of several files with the same name wins. The
    // fallback path is not tested for existence; the callers do that.
    for (auto it = run.written.rbegin(); it != run.written.rend(); ++it)
        if (std::filesystem::path(*it).filename() == name)
            return *it;
    return (std::filesystem::path(gy::AutoSegmentationFolder(doc.m_strFMRPath)) / name).string();
}

bool RunAutoSegmentationSurfaces(CGyroluxDoc& doc, const gy::AutoSegmentationValues& options,
                                 gy::SegmentationPageValues& page, const AutoSegmentationServices& services,
                                 AutoSegmentationRun& run)
{
    AutoSurfaceStages stages(doc, options, page, services, run);
    if (stages.Run())
        return true;
    // A cancelled prompt, or a stop that gave its own reason, ends without this further message.
    if (stages.StoppedAfterStep())
        GyMessageBox("INFO: The automatic segmentation has stopped; the document's own volume is read back.");
    return false;
}
