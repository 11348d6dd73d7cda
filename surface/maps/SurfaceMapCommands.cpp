/*
 * Ties the surface window to the map operations: gathers values from the view, its current mesh
 * and its document into plain structs, hands them to the mesh routines, and shows a returned
 * message in an error box. Reading or creating maps here ends without a repaint; the colours
 * follow when UpdateMeshColorsFromMaps(view) runs. Dialogs and slice drawing set m_bAnimate to 0
 * and put the former value back afterwards. Slice planes go from SliceTextureInputOf, which
 * borrows the document's volumes, to DrawSliceTexturePlanes, which builds and draws one texture
 * after another.
 */
#include "surface/maps/SurfaceMapCommands.h"

#include "app/FileDialogEx.h"
#include "document/DocumentFiles.h"
#include "document/GyroluxDoc.h"
#include "math/3dMatrix.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "platform/WaitCursor.h"
#include "surface/maps/SmpFile.h"
#include "surface/maps/SurfaceMapsDlg.h"
#include "surface/maps/TextureSlicingDlg.h"
#include "surface/window/OpenGLView.h"
#include "view2d/GyroluxView.h"
#include "view2d/display/ContrastBrightness.h"

#include <GL/gl.h>

#include <algorithm>

namespace {

const char* const kSmcFilter = "Surface statistical maps (*.smp)|*.smp||";

void SmcShowSource(const std::string& source)
{
    GySetStatusText("Original SRF file: " + source);
}

// The 2D view's cluster-size test of the document's map.
struct SmcViewClusterTest : gy::IVoxelClusterTest {
    CGyroluxView* view = nullptr;
    // view must be set before the first call, so DrawTextureSlicingPlanes passes this object on
    // only when a 2D view exists.
    bool Passes(int x, int y, int z, int) override { return view->GrowRegion3D(x, y, z, false, false, false); }
};

CGyroluxView* SmcView2D(CGyroluxDoc* doc)
{
    return doc ? dynamic_cast<CGyroluxView*>(doc->GetView()) : nullptr;
}

}  // namespace

// Regroups the separate red, green and blue arrays of gy::OverlayColors into one triple per entry.
// Without a document the twenty entries stay black.
std::array<std::array<std::uint8_t, 3>, 20> DocumentOverlayColors(const CGyroluxDoc* doc)
{
    std::array<std::array<std::uint8_t, 3>, 20> lut{};
    if (!doc)
        return lut;
    gy::OverlayColors colors;
    gy::OverlayColorsFromDisplayLUT(doc->m_OverlayLUT, colors);
    for (std::size_t i = 0; i < 20; ++i)
        lut[i] = {colors.r[i], colors.g[i], colors.b[i]};
    return lut;
}

// Without a document, the fields read from it keep the defaults of SurfaceMapPaintOptions:
// positive values shown, no correlation display, format 0 and black overlay colours.
SurfaceMapPaintOptions SurfaceMapPaintOptionsOf(const COpenGLView& view)
{
    SurfaceMapPaintOptions o;
    o.showNegative = view.m_bShowNegativeSMPValues != 0;
    o.overdraw = view.m_bOverdrawSMPMode != 0;
    o.useSphereMaps = view.m_bUseSphereMapsForSMPs != 0;
    o.blendSphereMaps = view.m_bBlendSphereMapsWithSMPs != 0;
    o.bilinearSphereMaps = view.m_bBilinearSphereMaps != 0;
    if (const CGyroluxDoc* doc = view.GetDocument()) {
        o.positive = doc->m_bShowPositive != 0;
        o.showCCCorrelation = doc->m_bLagShowCorrelation != 0;
        o.ccMapFormat = doc->m_nByteMapMode;
        o.lut = DocumentOverlayColors(doc);
    }
    return o;
}

void UpdateMeshColorsFromMaps(COpenGLView& view)
{
    SurfaceMesh* mesh = view.CurrentMesh();
    if (!mesh)
        return;
    std::string message;
    // The sphere maps are read about the sphere's centre with its radius.
    SurfaceSphereMaps& spheres = view.m_SphereMaps;
    std::copy(view.SphereCenter, view.SphereCenter + 3, spheres.center);
    // A radius of zero or less cannot give a direction about the centre, so 1 takes its place.
    spheres.radius = view.SphereMapRadius > 0.0f ? view.SphereMapRadius : 1.0f;
    if (!UpdateMeshColorsFromMaps(*mesh, SamplingGeometryOf(*mesh), view.m_VertexTriangles,
                                  SurfaceMapPaintOptionsOf(view), view.m_nSphereMaps > 0 ? &spheres : nullptr,
                                  message))
        GyErrorBox(message);
    // Runs after a refusal as well, because the base colours may have been put back before the
    // painting failed.
    view.RefreshMesh();
}

// Animation stands still while the modal dialog is open and gets its former value back after
// either answer. Only a save proposes a name, the one the current maps carry.
std::string PromptSurfaceMapsFile(COpenGLView& view, bool open)
{
    const int animate = view.m_bAnimate;
    view.m_bAnimate = 0;
    const unsigned flags = OFN_HIDEREADONLY | (open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
    std::string name;
    if (const SurfaceMesh* mesh = view.CurrentMesh(); mesh && !open)
        name = mesh->Maps.MapFileName;
    CFileDialogEx dlg(open, "smp", name, flags, kSmcFilter, &view);
    const int answer = dlg.DoModal();
    view.m_bAnimate = animate;
    return answer == IDOK ? dlg.GetPathName() : std::string();
}

namespace {

// Load or Add with the wait cursor, the message of a refusal and the source
// mesh's name in the status bar.
bool SmcReadMaps(COpenGLView& view, const std::string& path,
                 bool (*read)(SurfaceMesh&, const std::string&, std::string&, std::string&))
{
    SurfaceMesh* mesh = view.CurrentMesh();
    // The empty path that PromptSurfaceMapsFile gives after Cancel ends here without a message, so
    // its result can be passed straight in.
    if (!mesh || path.empty())
        return false;
    std::string source, message;
    bool ok = false;
    {
        // The inner block ends the wait cursor before a message box can open.
        GyWaitCursor wait;
        ok = read(*mesh, path, source, message);
    }
    if (!ok) {
        GyErrorBox(message);
        return false;
    }
    SmcShowSource(source);
    return true;
}

}  // namespace

bool LoadSurfaceMapsFile(COpenGLView& view, const std::string& path)
{
    return SmcReadMaps(view, path, &LoadSurfaceMaps);
}

bool AddSurfaceMapsFile(COpenGLView& view, const std::string& path)
{
    return SmcReadMaps(view, path, &AddSurfaceMaps);
}

bool SaveSurfaceMapsFile(COpenGLView& view, const std::string& path)
{
    SurfaceMesh* mesh = view.CurrentMesh();
    if (!mesh || path.empty() || mesh->Maps.NrOfMaps <= 0)
        return false;
    // Not over a mesh or another file the document reads or holds; a map
    // file the maps were read from it may replace.
    if (const CGyroluxDoc* doc = view.GetDocument();
        doc && !OutputKeepsInputs(*doc, path, "the save of the surface maps", {}, kDocSurfaceMaps))
        return false;
    std::string message;
    bool ok = false;
    {
        GyWaitCursor wait;
        ok = SaveSurfaceMaps(*mesh, path, message);
    }
    if (!ok)
        GyErrorBox(message);
    return ok;
}

// Describes the document's 3D map in a SurfaceMapVolume and samples it over the window's access
// depths. The volume is borrowed, not copied, so m_pMap3D must stay in place during the call.
bool CreateSMPFrom3DMap(COpenGLView& view)
{
    SurfaceMesh* mesh = view.CurrentMesh();
    const CGyroluxDoc* doc = view.GetDocument();
    if (!mesh || !doc || !doc->m_pMap3D)
        return false;
    SurfaceMapVolume map;
    map.values = doc->m_pMap3D;
    map.xStart = doc->m_nMapXStart;
    map.xEnd = doc->m_nMapXEnd;
    map.yStart = doc->m_nMapYStart;
    map.yEnd = doc->m_nMapYEnd;
    map.zStart = doc->m_nMapZStart;
    map.zEnd = doc->m_nMapZEnd;
    map.mapType = doc->m_nMapType;
    map.lags = doc->m_nLags;
    map.threshMin = doc->m_fMapThresholdMin;
    map.threshMax = doc->m_fMapThresholdMax;
    map.df1 = doc->m_nMapDF1;
    map.df2 = doc->m_nMapDF2;
    std::string message;
    GyWaitCursor wait;
    const bool ok = CreateSMPFrom3DMap(*mesh, map, SamplingGeometryOf(*mesh), view.m_fFuncAccessDepthFrom,
                                       view.m_fFuncAccessDepthTo, view.m_strMeshFile, message);
    // The message decides, not ok: the routine also returns false with an empty message, for
    // instance when an end lies before its start.
    if (!message.empty())
        GyErrorBox(message);
    return ok;
}

bool CreateSMPFromMeshColors(COpenGLView& view)
{
    SurfaceMesh* mesh = view.CurrentMesh();
    if (!mesh)
        return false;
    std::string message;
    const bool ok = CreateSMPFromMeshColors(*mesh, view.m_strMeshFile, message);
    if (!message.empty())
        GyErrorBox(message);
    return ok;
}

void ProjectMarkedVoxelsToMesh(COpenGLView& view, int index)
{
    SurfaceMesh* mesh = view.CurrentMesh();
    CGyroluxDoc* doc = view.GetDocument();
    if (!mesh || !doc || !doc->m_pSecondaryVMR || !doc->GetView())
        return;
    ProjectMarkedVoxelsToMesh(*mesh, SamplingGeometryOf(*mesh), doc->m_pSecondaryVMR, doc->m_nDimX, doc->m_nDimY,
                              doc->m_nDimZ, view.m_fFuncAccessDepthFrom, view.m_fFuncAccessDepthTo, index);
    view.Redraw();
}

void DeleteAllSurfaceMaps(COpenGLView& view)
{
    SurfaceMesh* mesh = view.CurrentMesh();
    if (!mesh)
        return;
    // The colours must be put back explicitly: once the maps are freed, the painting chain leaves
    // the mesh as it is and would no longer remove their colours.
    SaveOrRestoreBaseColors(*mesh);
    FreeSurfaceMaps(*mesh);
    view.RefreshMesh();
}

// Without a main volume the input stays at its defaults, even when a secondary volume exists. Its
// pointers belong to the document, so it must be used before the document frees or replaces them.
SliceTextureInput SliceTextureInputOf(const COpenGLView& view, gy::IVoxelClusterTest* clusterTest)
{
    SliceTextureInput in;
    const CGyroluxDoc* doc = view.GetDocument();
    if (!doc || !doc->m_pVMRData)
        return in;
    in.dimX = doc->m_nDimX;
    in.dimY = doc->m_nDimY;
    in.volume = doc->m_pVMRData;
    in.sliceCount = doc->m_nDimZ;
    // The planes of the 2D view and the texture show the same volume.
    if (doc->ShowsSecondaryVolume()) {
        in.volume = doc->m_pSecondaryVMR;
        // A missing secondary count falls back to the main one, and the result never exceeds the
        // main count: with 120 main slices, 0 gives 120, 100 gives 100 and 150 gives 120.
        in.sliceCount = std::min(doc->m_nSecondaryDimZ > 0 ? doc->m_nSecondaryDimZ : doc->m_nDimZ, doc->m_nDimZ);
    }
    in.overlay = (doc->m_pMap3D || doc->m_pByteMap) && doc->m_bShowPositive;
    in.map3D = doc->m_pMap3D;
    in.xStart = doc->m_nMapXStart;
    in.xEnd = doc->m_nMapXEnd;
    in.yStart = doc->m_nMapYStart;
    in.yEnd = doc->m_nMapYEnd;
    in.zStart = doc->m_nMapZStart;
    in.zEnd = doc->m_nMapZEnd;
    in.byteMap = doc->m_pByteMap;
    in.mapType = doc->m_nMapType;
    in.lags = doc->m_nLags;
    in.ccMapFormat = doc->m_nByteMapMode;
    in.threshMin = doc->m_fMapThresholdMin;
    in.threshMax = doc->m_fMapThresholdMax;
    in.clusterTest = clusterTest;
    in.lut = DocumentOverlayColors(doc);
    return in;
}

void DrawTextureSlicingPlanes(COpenGLView& view, SurfaceMesh& mesh)
{
    CGyroluxDoc* doc = view.GetDocument();
    if (!doc || !doc->m_pVMRData)
        return;
    SmcViewClusterTest clusterTest;
    clusterTest.view = SmcView2D(doc);
    DrawSliceTexturePlanes(view, mesh, SliceTextureInputOf(view, clusterTest.view ? &clusterTest : nullptr));
}

void DrawSliceTexturePlanes(SurfaceModel& model, SurfaceMesh& mesh, SliceTextureInput in)
{
    if (!in.volume)
        return;
    const int animate = model.m_bAnimate;
    model.m_bAnimate = 0;
    // Render modes above 100 count as transparent. The input is taken by value, so the caller's
    // flag does not change.
    in.transparentMesh = mesh.RenderMode > 100;
    // One buffer serves the planes in turn and stays allocated between frames. Calls share it, so
    // they must not overlap.
    static std::vector<std::uint8_t> image(kSliceTextureBytes);

    const bool rotate = !(mesh.MeshRotation[0] == 0.0f && mesh.MeshRotation[1] == 0.0f && mesh.MeshRotation[2] == 0.0f);
    C3dMatrix m;
    if (rotate)
        m.Rotate(mesh.MeshRotation[0], mesh.MeshRotation[1], mesh.MeshRotation[2]);
    // Rotates first and mirrors z afterwards; the other order would give another position. Corners
    // and normals both pass through it so that the lighting fits the drawn plane. Unrotated but
    // mirrored, (10, 20, 30) becomes (10, 20, -30).
    auto place = [&](const float p[3], float out[3]) {
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
        if (rotate) {
            const C3dPoint q = m.Transform(p[0], p[1], p[2]);
            out[0] = q.x, out[1] = q.y, out[2] = q.z;
        }
        if (model.m_bMirrored)
            out[2] = -out[2];
    };

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Needed because only level 0 is uploaded: OpenGL's default minification filter expects
    // mipmaps, and without them the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Modulation multiplies the texture by the fragment's colour, which is why white is set before
    // each quad.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // position is a pointer because the clamped value goes back into the mesh, where the next
    // drawing starts from it.
    const struct {
        int plane;
        std::int32_t on;
        std::int32_t* position;
        std::int32_t side;
    } planes[3] = {{1, mesh.SagittalOn, &mesh.SagittalPosition, mesh.SagittalSide},
                   {2, mesh.CoronalOn, &mesh.CoronalPosition, mesh.CoronalSide},
                   {3, mesh.TransversalOn, &mesh.TransversalPosition, mesh.TransversalSide}};
    const float texCoord[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& p : planes) {
        if (!p.on)
            continue;
        *p.position = ClampSlicePosition(in, p.plane, *p.position);
        // A movie frame replaces only the transversal image, and only at exactly the buffer's
        // size, so the copy cannot run past the end.
        if (p.plane == 3 && model.m_bSliceMovie && model.m_SliceMovieTexture.size() == kSliceTextureBytes)
            std::copy(model.m_SliceMovieTexture.begin(), model.m_SliceMovieTexture.end(), image.begin());
        else
            BuildSliceTextureImage(in, p.plane, *p.position, image.data());
        // Replaces the former plane's image in the same texture object. The earlier quad is
        // unaffected, because it was issued before and OpenGL carries out commands in order.
        glTexImage2D(GL_TEXTURE_2D, 0, 4, kSliceTextureSide, kSliceTextureSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.data());
        const SlicePlaneQuad q = SlicePlaneCorners(p.plane, *p.position, mesh.MeshCenter, p.side);
        float normal[3];
        place(q.normal, normal);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glBegin(GL_QUADS);
        for (int k = 0; k < 4; ++k) {
            float corner[3];
            place(q.corner[k], corner);
            glNormal3fv(normal);
            glTexCoord2fv(texCoord[k]);
            glVertex3fv(corner);
        }
        glEnd();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    glDisable(GL_TEXTURE_2D);
    model.m_bAnimate = animate;
}

void OnSurfaceMaps(COpenGLView& view)
{
    if (!view.CurrentMesh())
        return;
    const int animate = view.m_bAnimate;
    view.m_bAnimate = 0;
    CSurfaceMapsDlg dlg(view, &view);
    dlg.DoModal();
    view.m_bAnimate = animate;
}

void OnTextureSlicing(COpenGLView& view)
{
    SurfaceMesh* mesh = view.CurrentMesh();
    if (!mesh)
        return;
    const int animate = view.m_bAnimate;
    view.m_bAnimate = 0;
    CTextureSlicingDlg dlg(TextureSlicingValuesOf(*mesh, view.m_nSlicingTechnique), &view);
    const int answer = dlg.DoModal();
    view.m_bAnimate = animate;
    // Fetched again because the current mesh may have changed while the dialog ran; the pointer
    // taken before it must not be used from here on.
    mesh = view.CurrentMesh();
    if (answer != IDOK || !mesh) {
        view.Redraw();
        return;
    }
    ApplyTextureSlicingValues(dlg.m_values, *mesh, view.m_nSlicingTechnique);
    if (dlg.m_values.enabled)
        view.RefreshMesh();
}
