#include "surface/picking/PickCommands.h"

#include "document/GyroluxDoc.h"
#include "document/KeyState.h"
#include "platform/StatusText.h"
#include "platform/WaitCursor.h"
#include "surface/SurfaceHooks.h"
#include "surface/picking/VertexPicking.h"
#include "surface/window/OpenGLView.h"

#include <algorithm>

namespace {

// The document's cursor on the vertex: each coordinate plus 0.5, truncated
// and kept within the volume.
void PkcMoveCursor(CGyroluxDoc& doc, const float xyz[3])
{
    const int dims[3] = {doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ};
    float* cursor[3] = {&doc.m_fCursorX, &doc.m_fCursorY, &doc.m_fCursorZ};
    for (int i = 0; i < 3; ++i) {
        const int v = static_cast<int>(xyz[i] + 0.5f);
        *cursor[i] = static_cast<float>(std::clamp(v, 0, std::max(dims[i] - 1, 0)));
    }
}

}  // namespace

void PickAt(COpenGLView& view, int x, int y, bool shift, bool ctrl)
{
    SurfacePickOutcome out;
    {
        GyWaitCursor wait;
        out = PickOnModel(view, view.Projection(), view.m_nViewWidth, view.m_nViewHeight, x, y, shift, ctrl);
    }
    switch (out.kind) {
    case SurfacePickOutcome::Kind::NoHit:
        GySetStatusText(out.statusText);
        return;
    case SurfacePickOutcome::Kind::MeshSelected:
        GySetStatusText(out.statusText);
        view.Redraw();
        return;
    case SurfacePickOutcome::Kind::Painted:
    case SurfacePickOutcome::Kind::Filled:
        view.RefreshMesh();
        return;
    case SurfacePickOutcome::Kind::Vertex:
        break;
    }
    const SurfaceMesh* mesh = view.CurrentMesh();
    if (!mesh || out.vertex < 0 || out.vertex >= mesh->NrOfVertices)
        return;
    const auto v = static_cast<std::size_t>(out.vertex);
    const float xyz[3] = {mesh->VertexX[v], mesh->VertexY[v], mesh->VertexZ[v]};
    GySetStatusText(VertexStatusText(view, *mesh, out.vertex, xyz));
    if (CGyroluxDoc* doc = view.GetDocument(); doc && view.m_bHasDocument) {
        PkcMoveCursor(*doc, xyz);
        doc->RefreshView();
    }
}

void RegisterSurfacePicking()
{
    g_hookSurfacePickAt.Set(
        [](COpenGLView& view, int x, int y) { PickAt(view, x, y, IsShiftKeyDown(), IsControlKeyDown()); });
}
