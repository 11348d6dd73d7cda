// The surface window's mesh colouring commands: curvature classes and the
// curvature map, "Read func" from the document's 3D maps, the colour resets
// and the colour measures and filters (members of COpenGLView over the
// Qt-free operations of this folder).

#include "document/GyroluxDoc.h"
#include "document/KeyState.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "surface/morphing/ColorFilters.h"
#include "surface/morphing/MeshColoring.h"
#include "surface/window/OpenGLView.h"
#include "view2d/GyroluxView.h"

#include <optional>

namespace {

// Shows the message of a refused command.
void MccReport(const std::string& message)
{
    // An empty message means there is nothing to tell, so callers pass their string on without
    // testing it first.
    if (!message.empty())
        GyErrorBox(message);
}

}  // namespace

void COpenGLView::ColorByCurvature()
{
    if (!CurrentMesh())
        return;
    std::string message;
    ColorByCurvatureInModel(*this, IsShiftKeyDown(), message);
    MccReport(message);
}

// Returns false both without a current mesh, where nothing is shown, and when the operation fails,
// where its message has already been reported.
bool COpenGLView::PrepareCurvatureMap()
{
    SurfaceMesh* mesh = CurrentMesh();
    if (!mesh)
        return false;
    std::string message;
    // The leading :: is needed: inside the class the member of the same name hides the free
    // function, and it takes no arguments.
    const bool ok = ::PrepareCurvatureMap(*mesh, m_strMeshFile, message);
    MccReport(message);
    return ok;
}

void COpenGLView::ProjectVolumeMapToMesh()
{
    SurfaceMesh* mesh = CurrentMesh();
    CGyroluxDoc* doc = GetDocument();
    // Either the first byte map or the float map is enough to go on; a second byte map alone is
    // not. Meshes with a nonzero IndirectMesh are left untouched.
    if (!mesh || !doc || (!doc->m_pByteMap && !doc->m_pMap3D) || mesh->IndirectMesh != 0)
        return;
    VolumeMapColoringSource src;
    src.floatMap.values = doc->m_pMap3D;
    src.floatMap.xStart = doc->m_nMapXStart;
    src.floatMap.xEnd = doc->m_nMapXEnd;
    src.floatMap.yStart = doc->m_nMapYStart;
    src.floatMap.yEnd = doc->m_nMapYEnd;
    src.floatMap.zStart = doc->m_nMapZStart;
    src.floatMap.zEnd = doc->m_nMapZEnd;
    src.floatMap.mapType = doc->m_nMapType;
    src.byteMap1 = doc->m_pByteMap;
    src.byteMap2 = doc->m_pByteMap2;
    src.lagVolume = doc->m_pByteMapLags;
    // Without VMR data the dimensions go in as 0, whatever the document's own fields still hold.
    src.dimX = doc->m_pVMRData ? doc->m_nDimX : 0;
    src.dimY = doc->m_pVMRData ? doc->m_nDimY : 0;
    src.dimZ = doc->m_pVMRData ? doc->m_nDimZ : 0;
    src.showMap1 = doc->m_bShowMap1 != 0;
    src.showMap2 = doc->m_bShowMap2 != 0;
    src.minOfTwo = doc->m_bByteMapsByMinimum != 0;
    src.overlap = doc->m_bMapIntersection != 0;
    src.mapType = doc->m_nMapType;
    src.mapLags = doc->m_nLags;
    // Only byte map mode 2 gives format 1; every other mode gives 0.
    src.ccMapFormat = doc->m_nByteMapMode == 2 ? 1 : 0;
    src.showCCCorrelationValues = doc->m_bLagShowCorrelation != 0;
    src.threshMin = doc->m_fMapThresholdMin;
    src.threshMax = doc->m_fMapThresholdMax;
    src.positive = doc->m_bShowPositive != 0;
    src.negative = doc->m_bShowNegative != 0;
    // The cast yields null when the document has no view or one of another class; the cluster test
    // then lets every voxel pass.
    CGyroluxView* view2d = dynamic_cast<CGyroluxView*>(doc->GetView());
    src.clusterTest = [doc, view2d](int x, int y, int z, int only) {
        if (!view2d)
            return true;
        // With only == 0 the region is grown under the document's show flags as they stand.
        if (only == 0)
            return view2d->GrowRegion3D(x, y, z, false, false, false);
        // One byte map shown at a time, both shown again afterwards.
        const int show1 = doc->m_bShowMap1, show2 = doc->m_bShowMap2;
        // GrowRegion3D is not told which map to use, so the choice is made through the document's
        // flags. With both maps shown and only == 2, they read 0 and 1 during the call and 1 and 1
        // after it. The copies in src were taken earlier and do not change.
        doc->m_bShowMap1 = only == 1 ? 1 : 0;
        doc->m_bShowMap2 = only == 2 ? 1 : 0;
        const bool passes = view2d->GrowRegion3D(x, y, z, false, false, false);
        doc->m_bShowMap1 = show1;
        doc->m_bShowMap2 = show2;
        return passes;
    };
    GyWaitCursor wait;
    ::ProjectVolumeMapToMesh(*mesh, ColoringGeometryOf(*this, *mesh), src, m_fFuncAccessDepthFrom,
                             m_fFuncAccessDepthTo);
}

void COpenGLView::ResetMeshColors()
{
    SurfaceMesh* mesh = CurrentMesh();
    if (!mesh)
        return;
    ::ResetMeshColors(*mesh);
    // The reset is handed the mesh alone, not the window, so the refresh has to be asked for here.
    RefreshMesh();
}

void COpenGLView::ResetCurvatureColors()
{
    SurfaceMesh* mesh = CurrentMesh();
    if (!mesh)
        return;
    ::ResetCurvatureColors(*mesh, IsShiftKeyDown());
    RefreshMesh();
}

void COpenGLView::ColorByLengthDistortion()
{
    if (SurfaceMesh* mesh = CurrentMesh()) {
        std::string message;
        ::ColorByLengthDistortion(*mesh, *this, message);
        MccReport(message);
    }
}

void COpenGLView::CopyColorsFromReference()
{
    if (SurfaceMesh* mesh = CurrentMesh()) {
        std::string message;
        ::CopyColorsFromReference(*mesh, *this, m_bCopyFromRefBGOnly != 0, IsShiftKeyDown(), message);
        MccReport(message);
    }
}

void COpenGLView::RemoveConcave()
{
    if (SurfaceMesh* mesh = CurrentMesh())
        ::RemoveConcave(*mesh);
}

void COpenGLView::RemoveConvex()
{
    if (SurfaceMesh* mesh = CurrentMesh())
        ::RemoveConvex(*mesh);
}

void COpenGLView::SmoothCurvatureClasses()
{
    if (SurfaceMesh* mesh = CurrentMesh())
        ::SmoothCurvatureClasses(*mesh);
}

void COpenGLView::SmoothFunctionClasses()
{
    // Shift diverts the command to the field sign labels, which are smoothed with the same
    // NbrIterations.
    if (IsShiftKeyDown()) {
        SmoothFieldSignLabels();
        return;
    }
    if (SurfaceMesh* mesh = CurrentMesh())
        ::SmoothFunctionClasses(*mesh, NbrIterations);
}

void COpenGLView::SmoothFieldSignLabels()
{
    if (SurfaceMesh* mesh = CurrentMesh())
        ::SmoothFieldSignLabels(*mesh, NbrIterations);
}

void COpenGLView::SmoothDirectColors()
{
    if (SurfaceMesh* mesh = CurrentMesh())
        ::SmoothDirectColors(*mesh, *this, NbrIterations, m_bSmoothFuncBgndBorder != 0);
}

void COpenGLView::ComputeFieldSignMap()
{
    if (IsShiftKeyDown()) {
        ComputeGradientDirectionMap();
        return;
    }
    if (SurfaceMesh* mesh = CurrentMesh()) {
        std::string message;
        // Declared outside the inner block so that the result outlives the wait cursor, which is
        // gone before a message box can open.
        bool ok = false;
        {
            GyWaitCursor wait;
            ok = ::ComputeFieldSignMap(*mesh, *this, NbrIterations, message);
        }
        // Text left by a successful run is not shown, unlike in the commands above that report
        // whatever message they get.
        if (!ok)
            MccReport(message);
    }
}

void COpenGLView::ComputeGradientDirectionMap()
{
    if (SurfaceMesh* mesh = CurrentMesh()) {
        GyWaitCursor wait;
        ::ComputeGradientDirectionMap(*mesh, NbrIterations);
    }
}

// Keeps one level of undo: each call overwrites the previous copy, and only the colours are saved,
// not the positions. A morphing run with growth or decimation switched on empties the copy.
void COpenGLView::SaveMeshColorsForUndo()
{
    if (SurfaceMesh* mesh = CurrentMesh())
        mesh->ColorUndo = mesh->VertexColors;
}

void COpenGLView::RestoreMeshColors(bool redraw)
{
    SurfaceMesh* mesh = CurrentMesh();
    // A copy of another vertex count (the mesh was refined since) is not used.
    if (!mesh || mesh->ColorUndo.empty() || mesh->ColorUndo.size() != mesh->VertexColors.size())
        return;
    {
        // Optional, because the cursor is wanted only with a redraw; the block ends its life
        // before RefreshMesh runs.
        std::optional<GyWaitCursor> wait;
        if (redraw)
            wait.emplace();
        // Copied rather than moved, so the same saved colours can be restored again.
        mesh->VertexColors = mesh->ColorUndo;
        // Comes after the assignment so that the flag is worked out from the restored mesh, not
        // from the colours just replaced.
        mesh->NoCutVertices = HasNoCutVertices(*mesh) ? 1 : 0;
    }
    if (redraw)
        RefreshMesh();
}
