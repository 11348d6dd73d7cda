// The surface window's mesh commands: mesh files and viewing parameters, the
// boundary reconstruction, the sphere and grid meshes and the Create Mesh
// dialog (members of COpenGLView over the Qt-free operations of this folder).

#include "app/FileDialogEx.h"
#include "document/DocumentFiles.h"
#include "document/GyroluxDoc.h"
#include "document/KeyState.h"
#include "platform/FileIdentity.h"
#include "platform/StatusText.h"
#include "platform/WaitCursor.h"
#include "surface/meshes/CreateMeshDlg.h"
#include "surface/meshes/MeshFiles.h"
#include "surface/meshes/SrfFile.h"
#include "surface/window/OpenGLView.h"
#include "volume/segmentation/SegmentationDocument.h"

#include <GL/gl.h>

namespace {

const char* const kMcmMeshFilter = "Surface meshes (*.srf)|*.srf||";
const char* const kMcmViewpointFilter = "Viewpoint files (*.vwp)|*.vwp||";

// A file prompt run with the window's animation suspended: for opening an
// existing file or for saving (with the overwrite question). The chosen path,
// "" after Cancel.
std::string McmPrompt(COpenGLView& view, bool open, const char* ext, const std::string& name, const char* filter)
{
    const int animate = view.m_bAnimate;
    view.m_bAnimate = 0;
    const unsigned flags = OFN_HIDEREADONLY | (open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
    CFileDialogEx dlg(open, ext, name, flags, filter, &view);
    const int answer = dlg.DoModal();
    view.m_bAnimate = animate;
    return answer == IDOK ? dlg.GetPathName() : std::string();
}

}  // namespace

DisplayListDeleter COpenGLView::ListDeleter()
{
    return [this](std::uint32_t list) {
        if (!m_bGLReady)
            return;
        makeCurrent();
        glDeleteLists(list, 1);
        doneCurrent();
    };
}

void COpenGLView::ShowMeshFileTitle()
{
    // "[*]": the frame shows the document's unsaved work with "*".
    m_strTitle = MeshFileTitle(m_strMeshFile) + "[*]";
    if (QWidget* frame = parentWidget())
        frame->setWindowTitle(QString::fromStdString(m_strTitle));
}

bool COpenGLView::LoadMesh(const std::string& path)
{
    const int animate = m_bAnimate;
    m_bAnimate = 0;
    return ReadSrfFile(path, false, animate);
}

bool COpenGLView::AddMesh(const std::string& path)
{
    const int animate = m_bAnimate;
    m_bAnimate = 0;
    return ReadSrfFile(path, true, animate);
}

bool COpenGLView::ReadSrfFile(const std::string& path, bool adding, int animateAfter)
{
    // Loading replaces every mesh: their unsaved changes are asked about first.
    if (!adding && !MayReplaceMeshes()) {
        m_bAnimate = animateAfter;
        return false;
    }
    bool ok = false;
    {
        GyWaitCursor wait;
        ok = ReadSrfIntoModel(*this, path, adding, ListDeleter());
    }
    if (ok) {
        ShowMeshFileTitle();
        if (!adding)
            UpdateProjection();
        MeshesChanged();
    }
    m_bAnimate = animateAfter;
    repaint();
    return ok;
}

bool COpenGLView::SaveMesh(const std::string& path)
{
    // Neither the mesh nor its viewing file may replace a file the document
    // reads or holds; only the file the current mesh was read from may be
    // written over with it (not another mesh's, nor the linked mesh's).
    const SurfaceMesh* current = CurrentMesh();
    const bool ownFile = current && !current->SourceFile.empty() && SameFile(path, current->SourceFile);
    if (const CGyroluxDoc* doc = GetDocument())
        for (const std::string& out : {ownFile ? std::string() : path, SrfCompanionPath(path, ".vwp")})
            if (!out.empty() && !OutputKeepsInputs(*doc, out, "the mesh save"))
                return false;
    // Over its own file only while that is still the file read or saved.
    if (current && !current->SourceHeld.MayReplace(path, "the mesh " + path))
        return false;
    bool ok = false;
    {
        GyWaitCursor wait;
        ok = SaveModelMesh(*this, path);
    }
    if (ok) {
        ShowMeshFileTitle();
        MeshesChanged();
    }
    repaint();
    return ok;
}

bool COpenGLView::SaveMeshAt(int index)
{
    if (index < 0 || index >= m_nMeshes)
        return false;
    const int current = m_nCurrentMesh;
    m_nCurrentMesh = index;
    const SurfaceMesh& mesh = m_pMeshes[static_cast<std::size_t>(index)];
    std::string path = mesh.SourceFile;
    if (path.empty()) {
        CGyroluxDoc* doc = GetDocument();
        path = McmPrompt(*this, false, "srf", ProposedMeshFileName(*this, doc ? doc->m_strFMRPath : std::string()),
                         kMcmMeshFilter);
    }
    const bool saved = !path.empty() && SaveMesh(path);
    if (current >= 0 && current < m_nMeshes)
        m_nCurrentMesh = current;
    return saved;
}

bool COpenGLView::LoadViewingSettings(const std::string& path)
{
    return ReadViewingSettings(*this, path);
}

bool COpenGLView::SaveViewingSettings(const std::string& path)
{
    return WriteViewingSettings(*this, path);
}

void COpenGLView::ComputeVertexNormals()
{
    if (SurfaceMesh* mesh = CurrentMesh())
        ComputeMeshNormals(*mesh);
}

bool COpenGLView::ReconstructBoundary(int animateAfter)
{
    CGyroluxDoc* doc = GetDocument();
    if (!doc || !MayReplaceMeshes())
        return false;
    const gy::SegVolume v = WorkingVolume(*doc);
    const BoundaryVolume volume{v.data, v.dimX, v.dimY, v.dimZ};
    bool ok = false;
    {
        GyWaitCursor wait;
        ok = ReconstructBoundaryInModel(*this, volume, ListDeleter());
    }
    if (ok) {
        UpdateProjection();
        MeshesChanged();
    }
    m_bAnimate = animateAfter;
    repaint();
    return ok;
}

bool COpenGLView::CreateSphereMesh(int meshType, const std::string& nrOfTriangles, float radius, int animateAfter)
{
    CGyroluxDoc* doc = GetDocument();
    if (!doc || !MayReplaceMeshes())
        return false;
    const int dims[3] = {doc->m_nDimX, doc->m_nDimY, doc->m_nDimZ};
    const bool ok = CreateSphereMeshInModel(*this, meshType, nrOfTriangles, radius, dims, ListDeleter());
    if (ok && !m_bPerspective)
        UpdateProjection();
    if (ok)
        MeshesChanged();
    m_bAnimate = animateAfter;
    repaint();
    return ok;
}

bool COpenGLView::CreateMesh(const CreateMeshDialogValues& values, int animateAfter)
{
    values.ApplyTo(*this);
    if (values.reconstruct)
        return ReconstructBoundary(animateAfter);
    return CreateSphereMesh(values.meshType, values.nrOfTriangles, values.radius, animateAfter);
}

void COpenGLView::OnMeshesLoadMesh()
{
    const std::string path = McmPrompt(*this, true, "srf", std::string(), kMcmMeshFilter);
    if (path.empty()) {
        repaint();
        return;
    }
    if (LoadMesh(path))
        if (const SurfaceMesh* mesh = CurrentMesh())
            GySetStatusText(MeshLoadedStatusText(*mesh));
}

void COpenGLView::OnMeshesAddMesh()
{
    const std::string path = McmPrompt(*this, true, "srf", std::string(), kMcmMeshFilter);
    if (path.empty()) {
        repaint();
        return;
    }
    AddMesh(path);
}

void COpenGLView::OnMeshesSaveMesh()
{
    CGyroluxDoc* doc = GetDocument();
    if (!CurrentMesh() || !doc)
        return;
    const std::string path =
        McmPrompt(*this, false, "srf", ProposedMeshFileName(*this, doc->m_strFMRPath), kMcmMeshFilter);
    if (!path.empty())
        SaveMesh(path);
    repaint();
}

void COpenGLView::OnLoadViewingParameters()
{
    const std::string path = McmPrompt(*this, true, "vwp", std::string(), kMcmViewpointFilter);
    if (!path.empty() && LoadViewingSettings(path)) {
        ApplyViewpoint();
        Redraw();
    }
}

void COpenGLView::OnSaveViewingParameters()
{
    const std::string path = McmPrompt(*this, false, "vwp", std::string(), kMcmViewpointFilter);
    if (!path.empty())
        SaveViewingSettings(path);
}

void COpenGLView::OnCreateMesh()
{
    const int animate = m_bAnimate;
    m_bAnimate = 0;
    if (!GetDocument())
        return;
    CCreateMeshDlg dlg(CreateMeshDialogValues::Initial(*this), this);
    if (dlg.DoModal() != IDOK) {
        m_bAnimate = animate;
        Redraw();
        return;
    }
    CreateMesh(dlg.m_values, animate);
}

void COpenGLView::OnMeshboxSphere()
{
    if (IsShiftKeyDown()) {
        OnCreateMesh();
        return;
    }
    CreateSphereMesh(0, "20480", 140.0f, m_bAnimate);
}
