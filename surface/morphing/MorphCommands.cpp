// The surface window's morphing commands: the run itself with its Escape
// key, the reference and linked mesh files, the script set-ups, the Morph
// button and the "Dynamic Mesh" dialog (members of COpenGLView over the
// Qt-free operations of this folder).

#include "app/FileDialogEx.h"
#include "app/RunInputBlocker.h"
#include "app/core/Settings.h"
#include "document/GyroluxDoc.h"
#include "document/KeyState.h"
#include "platform/WaitCursor.h"
#include "surface/SurfaceHooks.h"
#include "surface/morphing/DynamicMeshDlg.h"
#include "surface/morphing/MeshMorphingDlg.h"
#include "surface/morphing/ReferenceMesh.h"
#include "surface/window/OpenGLView.h"
#include "volume/tools/3DPropertySheet.h"

#include <QCoreApplication>

#include <atomic>

void COpenGLView::MorphMesh()
{
    SurfaceMesh* mesh = CurrentMesh();
    if (!mesh || mesh->NrOfVertices <= 0)
        return;
    CGyroluxDoc* doc = GetDocument();
    if (!doc)
        return;
    MeshMorphRunContext context;
    context.nWorkerThreads = g_nWorkerThreads;
    const int dims[3] = {doc->m_nDimX, doc->m_nDimY, doc->m_nDimZ};
    // Without volume data, or with a dimension of zero or less, the context keeps its default
    // volume.
    if (doc->m_pVMRData && dims[0] > 0 && dims[1] > 0 && dims[2] > 0)
        context.volume = MorphVolumeView{doc->m_pVMRData, dims[0], dims[1], dims[2]};
    // The box limits come from the tools sheet's current values; if there is no sheet, the context
    // keeps its default box even though RestrictRegion is set.
    if (RestrictRegion) {
        if (C3DPropertySheet* tools = VolumeToolsSheet(*doc)) {
            const gy::SegmentationPageValues& seg = tools->m_values.segmentation;
            const int start[3] = {seg.nBoxXMin, seg.nBoxYMin, seg.nBoxZMin};
            const int end[3] = {seg.nBoxXMax, seg.nBoxYMax, seg.nBoxZMax};
            context.box = MorphRunBox(true, start, end, dims);
        }
    }
    // Escape ends the run; no other input reaches the windows meanwhile.
    std::atomic<bool> escape{false};
    // Declared after the flag it refers to, so it is destroyed first. It stays in place until this
    // method returns, MeshesChanged included.
    CRunInputBlocker blocker(escape);
    // Captures a local by reference, so the callback must not be kept beyond this call. Events are
    // pumped before the flag is read, so an Escape already waiting counts in the same poll.
    context.escapePressed = [&escape] {
        // Input waiting for the windows reaches the blocker here; outside
        // (script) calls wait for the run's end.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
        return escape.load();
    };
    context.repaint = [this] { repaint(); };
    context.deleteList = ListDeleter();
    GyWaitCursor wait;
    // The outcome is kept in the view, and MeshesChanged follows whatever it was, a run ended by
    // Escape included.
    m_LastMorphRun = MorphMeshInModel(*this, context);
    MeshesChanged();
}

std::string COpenGLView::LoadReferenceMesh(const std::string& path)
{
    std::string taken;
    {
        // The inner block ends the wait cursor before any repaint.
        GyWaitCursor wait;
        taken = LoadReferenceMeshInModel(*this, path);
    }
    if (taken.empty())
        repaint();
    return taken;
}

std::string COpenGLView::BrowseReferenceMesh()
{
    if (!CurrentMesh())
        return {};
    // The old value is saved rather than assumed, so an animation that was off stays off. It is
    // restored before the answer is tested, which covers OK and cancel alike.
    const int animate = m_bAnimate;
    m_bAnimate = 0;
    CFileDialogEx dlg(true, "srf", "", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, "Surface meshes (*.srf)|*.srf||", this);
    const int answer = dlg.DoModal();
    m_bAnimate = animate;
    if (answer != IDOK) {
        repaint();
        return {};
    }
    return LoadReferenceMesh(dlg.GetPathName());
}

bool COpenGLView::LoadLinkedMesh(const std::string& path)
{
    bool ok = false;
    {
        GyWaitCursor wait;
        ok = LoadLinkedMeshInModel(*this, path);
    }
    if (!ok)
        repaint();
    return ok;
}

void COpenGLView::ScriptMorphMesh(int nrOfIterations, int screenUpdateIterations, float smoothTau, float findSurfTau,
                                  int findSurfValue, int smoothingMode)
{
    // MorphMesh takes no arguments, so the set-up has to come first and hand the values over
    // through the view.
    SetUpMorphMesh(*this, nrOfIterations, screenUpdateIterations, smoothTau, findSurfTau, findSurfValue, smoothingMode);
    MorphMesh();
}

bool COpenGLView::ScriptInflateMesh(int nrOfIterations, int screenUpdateIterations, float smoothTau,
                                    const std::string& refMesh)
{
    if (!SetUpInflateMesh(*this, nrOfIterations, screenUpdateIterations, smoothTau, refMesh))
        return false;
    MorphMesh();
    // True means that the set-up succeeded; MorphMesh reports nothing back, so a run cut short by
    // Escape also gives true.
    return true;
}

void COpenGLView::OnMeshboxMorph()
{
    if (IsShiftKeyDown()) {
        g_hookRunMeshMorphingDialog(*this);
        return;
    }
    MorphMesh();
}

void COpenGLView::OnMeshGrowthShrinkage()
{
    if (!CurrentMesh())
        return;
    const int animate = m_bAnimate;
    m_bAnimate = 0;
    CDynamicMeshDlg dlg(DynamicMeshDialogValues::Initial(*this), this);
    // The dialog edits its own set of values, so cancelling leaves the settings as they were; the
    // repaint below happens either way.
    if (dlg.DoModal() == IDOK)
        dlg.m_values.ApplyTo(*this);
    m_bAnimate = animate;
    repaint();
}

void COpenGLView::OnMeshMorphingAndColoring()
{
    RunMeshMorphingDialog(*this);
}
