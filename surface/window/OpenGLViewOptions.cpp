// The rendering, lighting, projection, material and axes options of the
// surface window, and its Talairach grid.

#include "surface/window/OpenGLView.h"

#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "surface/window/AxesOptionsDlg.h"
#include "surface/window/LightingMaterialDlgs.h"
#include "surface/window/RenderOptionDlgs.h"

namespace {

// Carries out the surface window's option commands and builds its Talairach grid lines.
// RegisterSteeringCommands ties command ids to the On... handlers. A dialog handler fills a value
// record from the view or the current mesh, shows it, and on OK hands it to the matching Apply...
// method, which also works without a dialog. Records that can be refused are checked before they
// are stored, and SvoRefused shows the reason. The handlers end with a redraw, so code that calls
// an Apply... method directly has to see to the repaint itself where that method does none.
bool SvoRefused(const std::string& message)
{
    // An empty text means no objection, so false lets the caller go on; true means the user has
    // already seen the reason.
    if (message.empty())
        return false;
    GyMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

}  // namespace

void COpenGLView::RegisterSteeringCommands()
{
    // The right button belongs to the steering (its own menu or a drag);
    // no context-menu event goes on to the frame.
    setContextMenuPolicy(Qt::PreventContextMenu);
    OnCommand(ID_SURFACE_RENDER_QUALITY, [this] { OnRenderQuality(); });
    OnCommand(ID_SURFACE_LIGHTING, [this] { OnLighting(); });
    OnCommand(ID_SURFACE_PROJECTION, [this] { OnProjection(); });
    OnCommand(ID_MESHES_MATERIAL, [this] { OnMeshMaterial(); });
    OnCommand(ID_SURFACE_AXES_OPTIONS, [this] { OnAxesOptions(); });
    OnCommand(ID_SURFACE_SET_LIGHT1, [this] { OnSetLight1(); });
    OnCommand(ID_SURFACE_SET_LIGHT2, [this] { OnSetLight2(); });
    OnCommand(ID_SURFACE_LIGHT1, [this] { OnLight1(); });
    OnCommand(ID_SURFACE_LIGHT2, [this] { OnLight2(); });
    // The flag is read at each update and not captured, so the check mark also follows a light
    // switched outside the menu.
    OnUpdate(ID_SURFACE_LIGHT1, [this](CCmdUI& ui) { ui.SetCheck(m_bLight1On ? 1 : 0); });
    OnUpdate(ID_SURFACE_LIGHT2, [this](CCmdUI& ui) { ui.SetCheck(m_bLight2On ? 1 : 0); });
}

void COpenGLView::OnSetLight1()
{
    // The point is the last right click, the one that opened the context menu, measured against
    // the view's size. The light's on/off flag is left alone: a direction set while the light is
    // off is kept until it is switched on.
    LightDirectionFromPoint(m_ptLastRightClick[0], m_ptLastRightClick[1], m_nViewWidth, m_nViewHeight,
                            m_afLight1Direction);
    Redraw();
}

void COpenGLView::OnSetLight2()
{
    LightDirectionFromPoint(m_ptLastRightClick[0], m_ptLastRightClick[1], m_nViewWidth, m_nViewHeight,
                            m_afLight2Direction);
    Redraw();
}

void COpenGLView::OnLight1()
{
    m_bLight1On = m_bLight1On ? 0 : 1;
    Redraw();
}

void COpenGLView::OnLight2()
{
    m_bLight2On = m_bLight2On ? 0 : 1;
    Redraw();
}

bool COpenGLView::ApplyRenderQuality(const RenderQualityValues& values)
{
    SurfaceMesh* mesh = CurrentMesh();
    // The order matters: with no mesh the test stops here and returns false silently, while a
    // record that fails Validate returns false after a message. Neither case has changed the view
    // or the mesh.
    if (!mesh || SvoRefused(values.Validate()))
        return false;
    values.ApplyTo(*this, *mesh);
    return true;
}

void COpenGLView::OnRenderQuality()
{
    // Without a mesh nothing shows and the animation stays off.
    const int animate = m_bAnimate;
    m_bAnimate = 0;
    SurfaceMesh* mesh = CurrentMesh();
    if (!mesh)
        return;
    CRenderQualityDlg dlg(RenderQualityValues::From(*this, *mesh), this);
    // ApplyRenderQuality looks up the current mesh again, so the pointer taken before the modal
    // dialog is not used after it.
    if (dlg.DoModal() == IDOK)
        ApplyRenderQuality(dlg.m_values);
    // Put back after OK and Cancel alike, and before Redraw, so that the redraw already sees the
    // animation flag as it was.
    m_bAnimate = animate;
    Redraw();
}

void COpenGLView::ApplyLighting(const LightingValues& values)
{
    values.ApplyTo(*this);
}

void COpenGLView::OnLighting()
{
    {
        // The inner block ends the pause before Redraw runs; without the braces the redraw would
        // still happen under the pause.
        const SurfaceAnimationPause pause(*this);
        CLightingOptionsDlg dlg(LightingValues::From(*this), this);
        if (dlg.DoModal() == IDOK)
            ApplyLighting(dlg.m_values);
    }
    Redraw();
}

bool COpenGLView::ApplyProjection(const ProjectionTypeValues& values)
{
    if (SvoRefused(values.Validate()))
        return false;
    values.ApplyTo(*this);
    // Must follow ApplyTo, because UpdateProjection computes from the options stored in the view.
    UpdateProjection();
    return true;
}

void COpenGLView::OnProjection()
{
    {
        const SurfaceAnimationPause pause(*this);
        CProjectionTypeDlg dlg(ProjectionTypeValues::From(*this), this);
        if (dlg.DoModal() == IDOK)
            ApplyProjection(dlg.m_values);
    }
    Redraw();
}

bool COpenGLView::ApplyMeshMaterial(const MeshMaterialValues& values)
{
    SurfaceMesh* mesh = CurrentMesh();
    if (!mesh)
        return false;
    values.ApplyTo(*mesh);
    // A compiled list still holds the old colours.
    RefreshMesh();
    return true;
}

void COpenGLView::OnMeshMaterial()
{
    if (m_nCurrentMesh < 0 || !CurrentMesh())
        return;
    {
        const SurfaceAnimationPause pause(*this);
        CMeshMaterialDlg dlg(MeshMaterialValues::From(*CurrentMesh()), this);
        // The mesh is asked for a second time because the modal dialog runs an event loop, in
        // which the current mesh may go away.
        if (dlg.DoModal() == IDOK && CurrentMesh())
            ApplyMeshMaterial(dlg.m_values);
    }
    Redraw();
}

std::string COpenGLView::TalairachGridRefusal() const
{
    const CGyroluxDoc* doc = GetDocument();
    if (!doc)
        return "The surface window shows no document: the TAL grid needs its Talairach landmarks.";
    // The leading :: picks the free function; without it the name would find this member, which
    // takes no arguments.
    return ::TalairachGridRefusal(doc->m_aLandmarks, doc->m_bTalLandmarksSet != 0);
}

bool COpenGLView::BuildTalairachGrid()
{
    if (SvoRefused(TalairachGridRefusal()))
        return false;
    // GetDocument() needs no null test here: a missing document already gave a refusal text above.
    // The new lines replace the old ones as a whole.
    m_pGridLines = BuildTalairachGridLines(GetDocument()->m_aLandmarks);
    return true;
}

bool COpenGLView::ApplyAxesOptions(const AxesOptionsValues& values)
{
    // Everything is checked before anything changes.
    if (values.showTalGrid && SvoRefused(TalairachGridRefusal()))
        return false;
    values.ApplyTo(*this);
    // Turning the grid off empties its lines, and turning it on builds them anew, so landmarks
    // changed since the last time are picked up.
    if (m_bShowTalairachGrid)
        BuildTalairachGrid();
    else
        m_pGridLines.clear();
    return true;
}

void COpenGLView::OnAxesOptions()
{
    CAxesOptionsDlg dlg(AxesOptionsValues::From(*this), this);
    // Gives the dialog the same test that ApplyAxesOptions makes, as a text: empty when the grid
    // is not wanted or can be built, else the reason.
    dlg.m_check = [this](const AxesOptionsValues& v) { return v.showTalGrid ? TalairachGridRefusal() : std::string(); };
    if (dlg.DoModal() != IDOK)
        return;
    ApplyAxesOptions(dlg.m_values);
    Redraw();
}
