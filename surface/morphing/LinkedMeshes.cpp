/*
 * Maps one sphere mesh onto another, cuts and paints a cortex mesh along landmarks, and blends a
 * mesh towards its reference. MapSphereToSphere fills SphereMapping, which SetSphereToHemisphere
 * then uses to move the first mesh onto the second. AutoCut and AutoUnfoldCuts look up landmark
 * vertices, draw lines with CutPath and flood the areas between them with FillRegionFrom; both
 * painters take their code from the model's deletion mode and fill index, so these must be set
 * first. BeginMorphToLinkedMesh checks the sizes and copies the start state that
 * MorphToLinkedFrame relies on.
 */
#include "surface/morphing/LinkedMeshes.h"

#include "surface/meshes/MeshBuilders.h"
#include "surface/meshes/MeshMerging.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/meshes/VertexColors.h"
#include "surface/morphing/NearestVertices.h"
#include "surface/window/SurfaceModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

const char* const kNeedTwoSpheresMessage = "You must have loaded exactly two spherical surface meshes !";
const char* const kNeedTwoMeshesMessage = "You must have loaded exactly two surface meshes !";
const char* const kMappedVertexMissingMessage = "ERROR: Referenced vertex does not exist in mesh 2 !";
const char* const kNoLinkedMorphMessage =
    "INFO: You must reference a linked mesh with identical number of vertices for morphing.";
const char* const kLinkedVertexCountMessage = "ERROR: Referenced mesh file does not have the same number of vertices!";

// clang-format off
const CutLandmarkRow kCutLandmarks[kCutLandmarkRows] = {
    {{130, 163, 108}, {129, 150, 105}, true},  {{129, 150, 105}, {129, 136, 102}, true},
    {{129, 136, 102}, {130, 117, 106}, true},  {{130, 117, 106}, {129, 104, 114}, true},
    {{129, 104, 114}, {129, 102, 119}, true},  {{129, 102, 119}, {129, 107, 126}, true},
    {{129, 107, 126}, {129, 116, 127}, true},  {{129, 116, 127}, {130, 117, 132}, true},
    {{130, 117, 132}, {145, 122, 137}, true},  {{145, 122, 137}, {150, 130, 135}, true},
    {{150, 130, 135}, {151, 144, 135}, true},  {{151, 144, 135}, {142, 160, 126}, true},
    {{142, 160, 126}, {133, 164, 120}, true},  {{133, 164, 120}, {130, 163, 108}, true},
    {{142, 229, 133}, {136, 222, 127}, true},  {{136, 222, 127}, {133, 164, 120}, true},
    {{151, 187, 71}, {133, 178, 73}, true},    {{133, 178, 73}, {129, 150, 105}, true},
    {{146, 97, 89}, {133, 102, 87}, true},     {{133, 102, 87}, {130, 117, 106}, true},
    {{149, 75, 129}, {133, 72, 131}, true},    {{133, 72, 131}, {130, 117, 132}, true},
    {{179, 134, 157}, {153, 135, 155}, true},  {{153, 135, 155}, {151, 144, 135}, true},
    {{161, 146, 109}, {0, 0, 0}, false},       {{160, 218, 124}, {0, 0, 0}, false},
};
// clang-format on

namespace {

// The ring array is checked apart from the other arrays because the walks below index Neighbors by
// vertex without a further test.
bool LkmUsable(const SurfaceMesh& mesh)
{
    return mesh.NrOfVertices > 0 && mesh.ArraysMatchCounts() &&
           mesh.Neighbors.size() >= static_cast<std::size_t>(mesh.NrOfVertices);
}

// The caller must have checked v. A negative code hides the vertex, so the mesh can no longer
// count as having no cut vertices.
void LkmPaint(SurfaceMesh& mesh, int v, std::int32_t code)
{
    mesh.VertexColors[static_cast<std::size_t>(v)] = code;
    if (code < 0)
        mesh.NoCutVertices = 0;
}

// The landmark mirrored for the hemisphere: z' = (z - 128) * m + 128.
struct LkmSearch {
    SurfaceModel& model;
    float m;
    std::string& message;
    int Nearest(const float p[3]) const { return Nearest(p[0], p[1], p[2]); }
    // Takes z first: the landmark {130, 163, 108} is z 130, x 163, y 108. With m = -1 its z
    // becomes (130 - 128) * -1 + 128 = 126, while x and y stay.
    int Nearest(float z, float x, float y) const
    {
        return FindNearestVertex(model, (z - 128.0f) * m + 128.0f, x, y, true, message);
    }
};

void LkmCutIfFound(SurfaceModel& model, int s, int t)
{
    if (s >= 0 && t >= 0)
        CutPath(model, s, t);
}

// Guards the calcarine vertices, which may be unset (negative) or too large for the current mesh.
bool LkmValidVertex(const SurfaceModel& model, int v)
{
    const SurfaceMesh* mesh = model.CurrentMesh();
    return mesh && v >= 0 && v < mesh->NrOfVertices;
}

// A packed code carries its own colour: an offset of 0xFF8000 gives 255, 128, 0. Of the other
// codes 0 takes color1 and all the rest color2, so patch and hidden codes are drawn as color2
// here.
std::array<int, 3> LkmDrawnColor(std::int32_t code, const float* color1, const float* color2)
{
    if (code >= kPackedRGBBase) {
        const std::int32_t c = code - kPackedRGBBase;
        return {(c >> 16) & 255, (c >> 8) & 255, c & 255};
    }
    const float* f = code == 0 ? color1 : color2;
    std::array<int, 3> rgb{};
    for (int i = 0; i < 3; ++i)
        rgb[static_cast<std::size_t>(i)] = std::clamp(ColorComponentTimes255(f[i]), 0, 255);
    return rgb;
}

}  // namespace

// Decides by the mean z: up to and including 128 is left. Without a mesh, or with too few z
// values, the answer is false, the same as for a right hemisphere.
bool IsLeftHemisphere(const SurfaceModel& model)
{
    const SurfaceMesh* mesh = model.CurrentMesh();
    if (!mesh || mesh->NrOfVertices <= 0 || mesh->VertexZ.size() < static_cast<std::size_t>(mesh->NrOfVertices))
        return false;
    double sum = 0.0;
    for (int v = 0; v < mesh->NrOfVertices; ++v)
        sum += mesh->VertexZ[static_cast<std::size_t>(v)];
    return sum / mesh->NrOfVertices <= 128.0;
}

// Moves the centroid to (128, 128, 128) and takes the mean distance from there as the sphere
// radius. A mean x of 120 gives a shift of 8 for every vertex. Shifting does not change normals,
// so they are not recomputed.
bool CenterMesh(SurfaceModel& model)
{
    SurfaceMesh* mesh = model.CurrentMesh();
    if (!mesh || mesh->NrOfVertices <= 0 || !mesh->ArraysMatchCounts())
        return false;
    const auto n = static_cast<std::size_t>(mesh->NrOfVertices);
    double sum[3] = {0, 0, 0};
    for (std::size_t v = 0; v < n; ++v) {
        sum[0] += mesh->VertexX[v];
        sum[1] += mesh->VertexY[v];
        sum[2] += mesh->VertexZ[v];
    }
    const float shift[3] = {static_cast<float>(128.0 - sum[0] / static_cast<double>(n)),
                            static_cast<float>(128.0 - sum[1] / static_cast<double>(n)),
                            static_cast<float>(128.0 - sum[2] / static_cast<double>(n))};
    double radius = 0.0;
    for (std::size_t v = 0; v < n; ++v) {
        mesh->VertexX[v] += shift[0];
        mesh->VertexY[v] += shift[1];
        mesh->VertexZ[v] += shift[2];
        // Uses the shifted position, so the radius refers to the new centre that SphereCenter is
        // set to below.
        const double dx = mesh->VertexX[v] - 128.0, dy = mesh->VertexY[v] - 128.0, dz = mesh->VertexZ[v] - 128.0;
        radius += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    for (float& c : model.SphereCenter)
        c = 128.0f;
    model.SphereMapRadius = model.SphereRadius = static_cast<float>(radius / static_cast<double>(n));
    return true;
}

// Walks the first mesh breadth first from vertex 0, so that each vertex can start its search at
// the match of the neighbour it was reached from, instead of searching the whole second mesh.
bool MapSphereToSphere(SurfaceModel& model, std::string& message)
{
    if (model.m_nMeshes != 2 || model.m_pMeshes.size() < 2) {
        message = kNeedTwoSpheresMessage;
        return false;
    }
    const SurfaceMesh& first = model.m_pMeshes[0];
    const SurfaceMesh& second = model.m_pMeshes[1];
    const int n = first.NrOfVertices;
    // -1 means no match. The old mapping and its file name are dropped before the meshes are
    // checked, so unusable meshes leave a mapping of -1 entries and still return true.
    model.SphereMapping.assign(static_cast<std::size_t>(std::max(n, 0)), -1);
    model.m_strSphereMappingFile.clear();
    if (!LkmUsable(first) || !LkmUsable(second))
        return true;
    const VertexPositions target = VertexPositions::Of(second);
    std::vector<std::int32_t>& mapping = model.SphereMapping;
    // The one search over the whole second mesh; the local searches that follow all build on this
    // result.
    mapping[0] = FindNearestVertexInMesh(target, first.VertexX[0], first.VertexY[0], first.VertexZ[0]);
    std::vector<std::uint8_t> enqueued(static_cast<std::size_t>(n), 0);
    std::vector<std::int32_t> queue;
    queue.reserve(static_cast<std::size_t>(n));
    queue.push_back(0);
    enqueued[0] = 1;
    LocalVertexRegion region;
    // Vertices are mapped when they are queued, not when they are taken out, so the walk can stop
    // once all n are in the queue. Parts of the mesh not connected to vertex 0 are not reached and
    // keep -1.
    for (std::size_t head = 0; head < queue.size() && queue.size() < static_cast<std::size_t>(n); ++head) {
        const std::int32_t u = queue[head];
        const std::int32_t start = mapping[static_cast<std::size_t>(u)];
        const MeshVertexRing& ring = first.Neighbors[static_cast<std::size_t>(u)];
        const int count = std::clamp(ring.count, 0, 12);
        for (int i = 0; i < count; ++i) {
            const std::int32_t w = ring.neighbour[i];
            if (w < 0 || w >= n || enqueued[static_cast<std::size_t>(w)])
                continue;
            const auto wi = static_cast<std::size_t>(w);
            // Without a match at u there is no place to start from: w keeps -1 but is still
            // queued, so the walk goes on.
            if (start >= 0)
                mapping[wi] = FindNearestVertexLocal(second, target, first.VertexX[wi], first.VertexY[wi],
                                                     first.VertexZ[wi], start, kSphereMappingRegion, region);
            enqueued[wi] = 1;
            queue.push_back(w);
        }
    }
    return true;
}

// Gives each mapped vertex of the first mesh the position of its match in the second, keeping the
// first mesh's own connections. An empty mapping returns false without a message.
bool SetSphereToHemisphere(SurfaceModel& model, std::string& message)
{
    if (model.m_nMeshes != 2 || model.m_pMeshes.size() < 2) {
        message = kNeedTwoMeshesMessage;
        return false;
    }
    SurfaceMesh& first = model.m_pMeshes[0];
    SurfaceMesh& second = model.m_pMeshes[1];
    if (model.SphereMapping.empty())
        return false;
    // The mapping may be longer or shorter than the present mesh, for it can come from another
    // state of the model; the shorter length bounds the loop.
    const std::size_t n = std::min(model.SphereMapping.size(), static_cast<std::size_t>(std::max(first.NrOfVertices, 0)));
    if (!first.ArraysMatchCounts() || !second.ArraysMatchCounts())
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t m = model.SphereMapping[i];
        if (m < 0)
            continue;
        // Stops at the first index beyond the second mesh. Vertices before i have already moved,
        // and the normals are not recomputed on this path.
        if (m >= second.NrOfVertices) {
            message = kMappedVertexMissingMessage;
            return false;
        }
        const auto mi = static_cast<std::size_t>(m);
        first.VertexX[i] = second.VertexX[mi];
        first.VertexY[i] = second.VertexY[mi];
        first.VertexZ[i] = second.VertexZ[mi];
    }
    // The first mesh holds the result, so it becomes the current one, and its normals must follow
    // the new positions.
    model.m_nCurrentMesh = 0;
    ComputeMeshNormals(first);
    second.HasGeometry = 0;
    return true;
}

bool MergeMeshes(SurfaceModel& model, const std::function<void(std::uint32_t list)>& deleteList, std::string& message)
{
    SurfaceMesh merged;
    // Built completely before the old meshes are freed, so a failed merge leaves the model's
    // meshes in place.
    if (!BuildMergedMesh(model, merged, message))
        return false;
    model.FreeAllMeshes(deleteList);
    InstallMergedMesh(model, std::move(merged));
    return true;
}

// Deletion mode wins over the fill index, and index -1 paints the plain background code 0. Patch
// codes go up in twos: index 3 gives kPatchCodeBase + 6, leaving the odd code after it to the same
// patch, as FillRegionFrom also treats such a pair as one class.
std::int32_t CutPaintCode(const SurfaceModel& model)
{
    if (model.m_bDeletionMode)
        return kDeletedVertexCode;
    if (model.m_nFillColorIndex == -1)
        return 0;
    return kPatchCodeBase + 2 * model.m_nFillColorIndex;
}

// Goes from s to the ring neighbour nearest to t in a straight line, again and again, painting
// each vertex it enters. Returns the last painted vertex: t when the line is complete, another one
// when it got stuck, -1 when nothing could be painted. This is a greedy walk, not a shortest path.
int CutPath(SurfaceModel& model, int s, int t)
{
    SurfaceMesh* mesh = model.CurrentMesh();
    if (!mesh || !LkmUsable(*mesh) || s < 0 || s >= mesh->NrOfVertices || t < 0 || t >= mesh->NrOfVertices)
        return -1;
    const std::int32_t paint = CutPaintCode(model);
    const int nv = mesh->NrOfVertices;
    LkmPaint(*mesh, s, paint);
    int last = s;
    // The excluded vertices: every neighbour of each vertex left behind.
    std::vector<std::uint8_t> excluded(static_cast<std::size_t>(nv), 0);
    const auto tx = mesh->VertexX[static_cast<std::size_t>(t)], ty = mesh->VertexY[static_cast<std::size_t>(t)],
               tz = mesh->VertexZ[static_cast<std::size_t>(t)];
    int v = s;
    while (v != t) {
        const MeshVertexRing& ring = mesh->Neighbors[static_cast<std::size_t>(v)];
        const int count = std::clamp(ring.count, 0, 12);
        int next = -1;
        float nearest = std::numeric_limits<float>::infinity();
        for (int i = 0; i < count; ++i) {
            const std::int32_t u = ring.neighbour[i];
            if (u < 0 || u >= nv || excluded[static_cast<std::size_t>(u)])
                continue;
            const auto ui = static_cast<std::size_t>(u);
            const float dx = mesh->VertexX[ui] - tx, dy = mesh->VertexY[ui] - ty, dz = mesh->VertexZ[ui] - tz;
            const float d2 = dx * dx + dy * dy + dz * dz;
            // With equal distances the later ring entry wins.
            if (d2 <= nearest) {
                nearest = d2;
                next = u;
            }
        }
        if (next < 0)
            break;
        LkmPaint(*mesh, next, paint);
        last = next;
        if (next == t)
            break;
        // Closes the whole ring of the vertex being left, so the line cannot run back alongside
        // itself. The ring contains next, which was still open, so every step closes at least one
        // more vertex and the loop must end.
        for (int i = 0; i < count; ++i) {
            const std::int32_t u = ring.neighbour[i];
            if (u >= 0 && u < nv)
                excluded[static_cast<std::size_t>(u)] = 1;
        }
        v = next;
    }
    return last;
}

// Floods outwards from s over vertices of its class and returns how many were painted. The start
// is not painted at once but when a neighbour's ring leads back to it, so a vertex without
// matching neighbours stays as it is and gives 0.
int FillRegionFrom(SurfaceModel& model, int s)
{
    SurfaceMesh* mesh = model.CurrentMesh();
    if (!mesh || !LkmUsable(*mesh) || s < 0 || s >= mesh->NrOfVertices)
        return 0;
    // Dropping bit 0 joins a pair of codes: a start of code 1 gives k = 0, and the fill then takes
    // both 0 and 1.
    const std::int32_t k = mesh->VertexColors[static_cast<std::size_t>(s)] & ~std::int32_t{1};
    const std::int32_t paint = CutPaintCode(model);
    // Needed for the fill to end: if the paint belonged to the class being filled, painted
    // vertices would match again and be stacked without end.
    if (k == paint)
        return 0;
    const int nv = mesh->NrOfVertices;
    std::vector<std::int32_t> stack{s};
    int painted = 0;
    while (!stack.empty()) {
        const std::int32_t v = stack.back();
        stack.pop_back();
        const MeshVertexRing& ring = mesh->Neighbors[static_cast<std::size_t>(v)];
        const int count = std::clamp(ring.count, 0, 12);
        for (int i = 0; i < count; ++i) {
            const std::int32_t u = ring.neighbour[i];
            if (u < 0 || u >= nv)
                continue;
            const std::int32_t e = mesh->VertexColors[static_cast<std::size_t>(u)];
            // Hidden vertices and lines in other codes stop the fill, which is why the outlines
            // are cut first. Painting before stacking keeps a vertex from matching a second time.
            if (e >= 0 && (e == k || e == k + 1)) {
                LkmPaint(*mesh, u, paint);
                stack.push_back(u);
                ++painted;
            }
        }
    }
    return painted;
}

bool AutoCut(SurfaceModel& model, std::string& message)
{
    if (!model.CurrentMesh())
        return false;
    if (!model.UseInfoFromFile) {
        message = kNoLinkedMeshMessage;
        return false;
    }
    const LkmSearch find{model, IsLeftHemisphere(model) ? -1.0f : 1.0f, message};
    // Makes CutPaintCode return the deleted code, so the lines and the fill below hide vertices
    // instead of colouring them. It stays set afterwards.
    model.m_bDeletionMode = 1;
    // Rows 0 to 13 form a closed loop: each starts where the one before ends, and row 13 ends at
    // the start of row 0.
    for (int r = 0; r < 14; ++r) {
        const int s = find.Nearest(kCutLandmarks[r].a), t = find.Nearest(kCutLandmarks[r].b);
        if (s < 0 || t < 0)
            return message.empty();
        CutPath(model, s, t);
    }
    // Removes the area inside the loop, so it must follow the loop's cuts. A z of 128 is its own
    // mirror image, so the seed is the same for both hemispheres.
    FillRegionFrom(model, find.Nearest(128.0f, 128.0f, 115.0f));
    int from = -1;
    if (model.UseCalcarineVertices) {
        const int* c = model.CalcarineVertices;
        // At least the first two vertices must exist in this mesh; otherwise the option is turned
        // off in the model and the landmarks are used.
        if (!LkmValidVertex(model, c[0]) || !LkmValidVertex(model, c[1])) {
            model.UseCalcarineVertices = 0;
        } else {
            from = c[0];
            // Stops at the first invalid entry: {10, 20, 30, -1, 40} cuts 10 to 20 and 20 to 30,
            // leaves from at 30 and does not reach 40.
            for (int i = 1; i < 5 && LkmValidVertex(model, c[i]); ++i) {
                CutPath(model, from, c[i]);
                from = c[i];
            }
        }
    }
    // A second test rather than an else, because the flag may just have been cleared above.
    if (!model.UseCalcarineVertices) {
        LkmCutIfFound(model, find.Nearest(kCutLandmarks[14].a), find.Nearest(kCutLandmarks[14].b));
        from = find.Nearest(kCutLandmarks[15].a);
    }
    // Both ways end with this stretch: the end of row 15 is also the start of row 13, so the cut
    // joins the loop.
    LkmCutIfFound(model, from, find.Nearest(kCutLandmarks[15].b));
    // Four more cuts of two rows each; the second row of each pair ends on a point of the loop.
    for (int r = 16; r < 24; ++r)
        LkmCutIfFound(model, find.Nearest(kCutLandmarks[r].a), find.Nearest(kCutLandmarks[r].b));
    return true;
}

// Paints five patches with the fill indices 0 to 4, each time drawing its line first and then
// flooding from a seed point, and afterwards sets the model up for unfolding. A landmark that is
// not found just leaves out its lines or its fill.
bool AutoUnfoldCuts(SurfaceModel& model, std::string& message)
{
    if (!model.CurrentMesh())
        return false;
    if (!model.UseInfoFromFile) {
        message = kNoLinkedMeshMessage;
        return false;
    }
    const float m = IsLeftHemisphere(model) ? -1.0f : 1.0f;
    const LkmSearch find{model, m, message};
    auto landmark = [&find](int row) { return find.Nearest(kCutLandmarks[row].a); };
    model.m_bDeletionMode = 0;
    model.m_nFillColorIndex = 0;
    // Takes the first calcarine vertex alone, as the place where the outline starts and closes;
    // row 14 stands in when it is unset or invalid.
    const int c = model.UseCalcarineVertices && LkmValidVertex(model, model.CalcarineVertices[0])
                      ? model.CalcarineVertices[0]
                      : landmark(14);
    // Looked up once and kept, so that lines of neighbouring patches meet in the same vertex. The
    // outline runs c, a25, a16, a18, a20, a24, a22 and back to c.
    const int a16 = landmark(16), a18 = landmark(18), a20 = landmark(20), a22 = landmark(22), a24 = landmark(24),
              a25 = landmark(25);
    LkmCutIfFound(model, c, a25);
    LkmCutIfFound(model, a25, a16);
    FillRegionFrom(model, find.Nearest(6.0f * m + 128.0f, 188.0f, 107.0f));
    model.m_nFillColorIndex = 1;
    LkmCutIfFound(model, a16, a18);
    FillRegionFrom(model, find.Nearest(4.0f * m + 128.0f, 134.0f, 89.0f));
    model.m_nFillColorIndex = 2;
    LkmCutIfFound(model, a18, a20);
    FillRegionFrom(model, find.Nearest(5.0f * m + 128.0f, 87.0f, 114.0f));
    model.m_nFillColorIndex = 3;
    LkmCutIfFound(model, a20, a24);
    LkmCutIfFound(model, a24, a22);
    FillRegionFrom(model, find.Nearest(32.0f * m + 128.0f, 130.0f, 145.0f));
    model.m_nFillColorIndex = 4;
    LkmCutIfFound(model, a22, c);
    FillRegionFrom(model, find.Nearest(18.0f * m + 128.0f, 160.0f, 136.0f));
    // Flattening has to wait until here, because the landmark searches and CutPath measure with
    // the z values it overwrites.
    if (model.ProjectOnPlane)
        if (SurfaceMesh* mesh = model.CurrentMesh())
            std::fill(mesh->VertexZ.begin(), mesh->VertexZ.end(), 128.0f);
    // Settings for a later morphing run; nothing is iterated here. The early returns above leave
    // the user's settings unchanged.
    model.NrOfIterations = 400;
    model.StepSizeStopEnabled = 0;
    model.SmoothTau = 0.5f;
    model.VMRFindSurfTau = 0.0f;
    model.ToSphereForce = 0.0f;
    model.ScreenUpdateIterations = 30;
    model.CurvatureColoring = 0;
    model.InflationMode = 0;
    model.SmoothingMode = 0;
    model.DistortionCorrection = 0;
    model.AdjustSurfArea = 1;
    model.UnfoldingMode = 1;
    model.ColorIndexVectorsEnabled = 1;
    model.ShowUnfoldingVectors = 1;
    model.MorphTowardsSphere = 0;
    model.KeepVerticesOnSphere = 0;
    model.Align = 0;
    return true;
}

bool BeginMorphToLinkedMesh(const SurfaceModel& model, LinkedMorph& morph, std::string& message)
{
    const SurfaceMesh* mesh = model.CurrentMesh();
    if (!mesh || !mesh->ArraysMatchCounts())
        return false;
    if (!model.UseInfoFromFile) {
        message = kNoLinkedMorphMessage;
        return false;
    }
    const auto n = static_cast<std::size_t>(mesh->NrOfVertices);
    // The arrays are checked as well as the count, because MorphToLinkedFrame reads the reference
    // coordinates by vertex without checking their size.
    if (model.m_nRefVertices != mesh->NrOfVertices || model.m_afRefX.size() < n || model.m_afRefY.size() < n ||
        model.m_afRefZ.size() < n) {
        message = kLinkedVertexCountMessage;
        return false;
    }
    morph.x = mesh->VertexX;
    morph.y = mesh->VertexY;
    morph.z = mesh->VertexZ;
    morph.codes = model.m_anRefColors;
    // Vertices without a reference code get 0, the background drawn in the first colour.
    morph.codes.resize(n, 0);
    return true;
}

void MorphToLinkedFrame(SurfaceModel& model, const LinkedMorph& morph, float t)
{
    SurfaceMesh* mesh = model.CurrentMesh();
    if (!mesh || morph.x.size() != static_cast<std::size_t>(mesh->NrOfVertices) || !mesh->ArraysMatchCounts())
        return;
    // The share of the reference rises and falls again: t = 0.5 gives 0.5, t = 1 gives 1, t = 1.25
    // gives 0.75 and t = 2 gives 0.
    const float c = t <= 1.0f ? t : 2.0f - t;
    const float keep = 1.0f - c;
    for (std::size_t v = 0; v < morph.x.size(); ++v) {
        // Blends from the saved start and not from the present position, so rounding does not
        // build up over the frames and c = 0 gives the start exactly.
        mesh->VertexX[v] = c * model.m_afRefX[v] + keep * morph.x[v];
        mesh->VertexY[v] = c * model.m_afRefY[v] + keep * morph.y[v];
        mesh->VertexZ[v] = c * model.m_afRefZ[v] + keep * morph.z[v];
        const std::int32_t code = morph.codes[v];
        // Both colours come from the same reference code, drawn once with the mesh's colour pair
        // and once with the reference's. A packed code therefore keeps its colour throughout,
        // while a class code fades: 100 and 200 with c = 0.25 give 125.
        const std::array<int, 3> a = LkmDrawnColor(code, mesh->Color1, mesh->Color2);
        const std::array<int, 3> b = LkmDrawnColor(code, model.m_afRefColor1, model.m_afRefColor2);
        int rgb[3];
        for (std::size_t i = 0; i < 3; ++i)
            rgb[i] = std::clamp(static_cast<int>(keep * static_cast<float>(a[i]) + c * static_cast<float>(b[i])), 0, 255);
        // Packs the bytes as LkmDrawnColor unpacks them: 255, 128, 0 becomes kPackedRGBBase +
        // 16744448. This replaces the mesh's own codes, which is why the frames read their codes
        // from morph.
        mesh->VertexColors[v] = kPackedRGBBase + rgb[0] * 65536 + rgb[1] * 256 + rgb[2];
    }
}
