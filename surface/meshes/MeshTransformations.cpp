/*
 * Moves, projects and rasterises mesh vertices from plain value records and converts the display
 * record to and from text. Records hold the dialog columns, so the transformation first reorders
 * them into mesh order, then works on the vertex arrays in place. The Talairach mappings share one
 * loop that checks the landmarks before touching a vertex. The volume routine only reads the mesh
 * and writes into the caller's buffer. Validate is not called from here: callers run it before
 * applying values, since a backward run divides by the scales.
 */
#include "surface/meshes/MeshTransformations.h"

#include "math/3dMatrix.h"
#include "platform/ByteReader.h"
#include "platform/ReplacingFile.h"
#include "platform/TextTokens.h"
#include "surface/meshes/MeshBuilders.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/window/SurfaceModel.h"

#include <cmath>
#include <cstdio>

namespace {

// Column X, Y, Z of a dialog row into mesh order (first, second, third).
void MtrMeshOrder(const float column[3], float out[3])
{
    // The first mesh coordinate is dialog column Y, the second Z and the third X, so columns {10,
    // 20, 30} come out as {20, 30, 10}. The two arrays must not overlap, because out[0] is written
    // before column[0] is read.
    out[0] = column[1];
    out[1] = column[2];
    out[2] = column[0];
}

bool MtrFinite(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Shared loop of both Talairach directions; map takes the landmarks, one position and three output
// references.
template <class Map>
bool MtrMapVertices(SurfaceMesh& mesh, const gy::TalLandmarks& landmarks, std::string& message, Map map)
{
    // Checked before the loop, so landmarks that fail leave every vertex as it was.
    if (!gy::CheckTalairachSegments(landmarks, message))
        return false;
    // Clamping at 0 keeps a negative count from turning into a huge unsigned size.
    const auto n = static_cast<std::size_t>(std::max(mesh.NrOfVertices, 0));
    if (mesh.VertexX.size() < n || mesh.VertexY.size() < n || mesh.VertexZ.size() < n)
        return false;
    for (std::size_t v = 0; v < n; ++v) {
        // The results go into locals first, so no coordinate is overwritten before map has
        // finished with all three. Normals are not recomputed here.
        float a = 0, b = 0, c = 0;
        map(landmarks, mesh.VertexX[v], mesh.VertexY[v], mesh.VertexZ[v], a, b, c);
        mesh.VertexX[v] = a;
        mesh.VertexY[v] = b;
        mesh.VertexZ[v] = c;
    }
    return true;
}

}  // namespace

bool MeshTransformationValues::IsIdentity() const
{
    // The comparison is exact: a rotation of 360 still counts as a transformation, and so does a
    // NaN, which differs from everything.
    for (int i = 0; i < 3; ++i)
        if (translation[i] != 0.0f || rotation[i] != 0.0f || scale[i] != 1.0f)
            return false;
    return true;
}

bool MeshTransformationValues::Validate(std::string& message) const
{
    if (!MtrFinite(translation, 3) || !MtrFinite(rotation, 3) || !MtrFinite(scale, 3) || !std::isfinite(axisCoord)) {
        message = "Please enter a number.";
        return false;
    }
    // Only a backward run rejects a scale of 0; forwards it is allowed and flattens the mesh to
    // the centre along that coordinate.
    if (applyBackward && (scale[0] == 0.0f || scale[1] == 0.0f || scale[2] == 0.0f)) {
        message = "A backward transformation divides by the scales: please enter scales other than 0.";
        return false;
    }
    return true;
}

bool ApplyMeshTransformation(SurfaceMesh& mesh, const MeshTransformationValues& values)
{
    // Visibility is set ahead of the size check, so it changes even when the coordinates are left
    // alone and false is returned.
    mesh.HasGeometry = values.showCurrentMesh ? 1 : 0;
    const auto n = static_cast<std::size_t>(std::max(mesh.NrOfVertices, 0));
    if (mesh.VertexX.size() < n || mesh.VertexY.size() < n || mesh.VertexZ.size() < n)
        return false;
    bool transformed = false;
    if (!values.IsIdentity()) {
        float t[3], r[3], s[3];
        MtrMeshOrder(values.translation, t);
        MtrMeshOrder(values.rotation, r);
        MtrMeshOrder(values.scale, s);
        const float* c = mesh.MeshCenter;
        C3dMatrix m;
        // Forwards, the rotation is built in three calls in the order third, second, first axis.
        // Rotations do not commute, so reordering these calls changes the result.
        if (!values.applyBackward) {
            m.Rotate(0.0f, 0.0f, r[2]);
            m.Rotate(0.0f, r[1], 0.0f);
            m.Rotate(r[0], 0.0f, 0.0f);
        } else {
            m.Rotate(-r[0], -r[1], -r[2]);
        }
        for (std::size_t v = 0; v < n; ++v) {
            float p[3] = {mesh.VertexX[v], mesh.VertexY[v], mesh.VertexZ[v]};
            // Forwards, the translation comes before rotation and scaling, so the shift itself is
            // rotated and scaled about the centre. With centre 128, translation 10, scale 2 and no
            // rotation, 130 becomes 140 and then (140 - 128) * 2 + 128 = 152.
            if (!values.applyBackward)
                for (int i = 0; i < 3; ++i)
                    p[i] += t[i];
            const C3dPoint q = m.Transform(p[0] - c[0], p[1] - c[1], p[2] - c[2]);
            p[0] = static_cast<float>(q.x) + c[0];
            p[1] = static_cast<float>(q.y) + c[1];
            p[2] = static_cast<float>(q.z) + c[2];
            for (int i = 0; i < 3; ++i) {
                if (values.applyBackward)
                    p[i] = (p[i] - t[i] - c[i]) / s[i] + c[i];
                else
                    p[i] = (p[i] - c[i]) * s[i] + c[i];
            }
            mesh.VertexX[v] = p[0];
            mesh.VertexY[v] = p[1];
            mesh.VertexZ[v] = p[2];
        }
        // Has to follow the loop, as the normals depend on the final position of every vertex.
        ComputeMeshNormals(mesh);
        transformed = true;
    }
    // Runs on the already transformed coordinates and also for an identity transformation. Flags
    // combine: two of them flatten the mesh to a line, all three to a single point at axisCoord.
    if (values.projectXZ || values.projectXY || values.projectYZ)
        for (std::size_t v = 0; v < n; ++v) {
            if (values.projectXZ)
                mesh.VertexX[v] = values.axisCoord;
            if (values.projectXY)
                mesh.VertexY[v] = values.axisCoord;
            if (values.projectYZ)
                mesh.VertexZ[v] = values.axisCoord;
        }
    return transformed;
}

void TrfIntoMeshTransformation(const gy::TrfRecord& record, int dimX, int dimY, MeshTransformationValues& values)
{
    // The record holds the position along the first, second and third index
    // whatever the file's version.
    values.translation[1] = static_cast<float>(dimX / 2) - record.position[0];
    // The offset is measured from the middle of the volume: dimY 256 and a position of 120 give
    // 128 - 120 = 8. The halving is an integer division, so an odd size rounds down. The third
    // coordinate uses a fixed 128, as no third size is passed in.
    values.translation[2] = static_cast<float>(dimY / 2) - record.position[1];
    values.translation[0] = 128.0f - record.position[2];
    values.rotation[0] = -record.angleTraCor;
    values.rotation[1] = record.angleTraSag;
    values.rotation[2] = -record.angleSagCor;
    // A field of view of 256 means scale 1, and 128 gives 0.5. The backward flag, the projections
    // and axisCoord keep their previous values.
    values.scale[1] = record.fovX / 256.0f;
    values.scale[2] = record.fovY / 256.0f;
    values.scale[0] = record.fovZ / 256.0f;
}

bool MeshAcpcToTalairach(SurfaceMesh& mesh, const gy::TalLandmarks& landmarks, std::string& message)
{
    return MtrMapVertices(mesh, landmarks, message, &gy::LandmarkSpaceToTalairach);
}

bool MeshTalairachToAcpc(SurfaceMesh& mesh, const gy::TalLandmarks& landmarks, std::string& message)
{
    return MtrMapVertices(mesh, landmarks, message, &gy::TalairachToLandmarkSpace);
}

// The volume must hold dimX * dimY * dimZ bytes. The result counts marked points, not distinct
// voxels, so a corner shared by several triangles is counted once for each.
int ProjectMeshIntoVolume(const SurfaceModel& model, std::uint8_t* volume, int dimX, int dimY, int dimZ)
{
    const SurfaceMesh* mesh = model.CurrentMesh();
    if (!mesh || mesh->IndirectMesh != 0 || !volume || dimX <= 0 || dimY <= 0 || dimZ <= 0 ||
        !mesh->ArraysMatchCounts())
        return 0;
    const int nv = mesh->NrOfVertices;
    const auto n = static_cast<std::size_t>(nv);
    // The linked positions replace the mesh's own only if all three arrays cover every vertex;
    // triangles and colours still come from the mesh.
    const bool linked = model.UseInfoFromFile && model.m_afRefX.size() >= n && model.m_afRefY.size() >= n &&
                        model.m_afRefZ.size() >= n;
    const float* px = linked ? model.m_afRefX.data() : mesh->VertexX.data();
    const float* py = linked ? model.m_afRefY.data() : mesh->VertexY.data();
    const float* pz = linked ? model.m_afRefZ.data() : mesh->VertexZ.data();
    int marked = 0;
    auto mark = [&](const double p[3]) {
        // Adding 0.5 makes the later truncation round to the nearest voxel, so -0.5 still lands in
        // voxel 0, while 255.5 falls outside a size of 256.
        const double x = p[0] + 0.5, y = p[1] + 0.5, z = p[2] + 0.5;
        // Written as a negated test so that NaN is rejected too. It must precede the casts,
        // because converting an out-of-range double to int is undefined.
        if (!(x >= 0.0 && y >= 0.0 && z >= 0.0 && x < dimX && y < dimY && z < dimZ))
            return;
        // For sizes 256 x 256, voxel (1, 2, 3) has index 1 + 512 + 196608 = 197121. The factors
        // are widened before multiplying so that large volumes do not overflow int.
        const auto i = static_cast<std::size_t>(static_cast<int>(x)) +
                       static_cast<std::size_t>(static_cast<int>(y)) * static_cast<std::size_t>(dimX) +
                       static_cast<std::size_t>(static_cast<int>(z)) * static_cast<std::size_t>(dimX) *
                           static_cast<std::size_t>(dimY);
        volume[i] = kBurntMeshLabel;
        ++marked;
    };
    for (std::size_t t = 0; t < static_cast<std::size_t>(mesh->NrOfTriangles); ++t) {
        const std::int32_t* corner = &mesh->Triangles[3 * t];
        bool visible = true;
        // The index range is tested before the colour lookup, so a bad corner is never used as an
        // index. A negative colour marks a hidden vertex, and one such corner drops the whole
        // triangle.
        for (int k = 0; k < 3; ++k)
            visible = visible && corner[k] >= 0 && corner[k] < nv &&
                      mesh->VertexColors[static_cast<std::size_t>(corner[k])] >= 0;
        if (!visible)
            continue;
        double c[3][3], g[3];
        for (int k = 0; k < 3; ++k) {
            const auto v = static_cast<std::size_t>(corner[k]);
            c[k][0] = px[v];
            c[k][1] = py[v];
            c[k][2] = pz[v];
        }
        for (int i = 0; i < 3; ++i)
            g[i] = (c[0][i] + c[1][i] + c[2][i]) / 3.0;
        mark(c[0]);
        mark(c[1]);
        mark(c[2]);
        mark(g);
        // Each edge forms a smaller triangle with the centroid. For corners (0,0,0), (9,0,0) and
        // (0,9,0) the centroid is (3,3,0), and the first edge yields (4,1,0).
        const int pairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
        for (const auto& pr : pairs) {
            double q[3];
            for (int i = 0; i < 3; ++i)
                q[i] = (c[pr[0]][i] + c[pr[1]][i] + g[i]) / 3.0;
            mark(q);
        }
    }
    return marked;
}

std::string FormatStr(const SurfaceTransformValues& values)
{
    // Values up to 1e30, the limit ParseStr accepts, take at most 39 characters each, so six with
    // separators need 240 and fit; longer output would be cut off by snprintf. Six decimals are
    // kept, so smaller fractions are lost.
    char text[256];
    std::snprintf(text, sizeof text, "%f %f %f\n%f %f %f\n", static_cast<double>(values.center[0]),
                  static_cast<double>(values.center[1]), static_cast<double>(values.center[2]),
                  static_cast<double>(values.rotation[0]), static_cast<double>(values.rotation[1]),
                  static_cast<double>(values.rotation[2]));
    return text;
}

bool ParseStr(const std::string& text, SurfaceTransformValues& values, std::string& message)
{
    gy::TextTokens tokens(text);
    // Numbers are collected here first, so a failure part way leaves the caller's values
    // unchanged. Text after the sixth number is not looked at.
    float read[6];
    for (float& f : read) {
        double d = 0.0;
        // The bound lies below the largest float, so the narrowing cast below cannot overflow.
        if (!tokens.Real(d) || !std::isfinite(d) || std::fabs(d) > 1e30) {
            message = "ERROR: The surface transformation file does not hold six numbers.";
            return false;
        }
        f = static_cast<float>(d);
    }
    std::copy(read, read + 3, values.center);
    std::copy(read + 3, read + 6, values.rotation);
    return true;
}

bool ReadStrFile(const std::string& path, SurfaceTransformValues& values, std::string& message)
{
    std::string text, error;
    if (!ReadWholeFile(path, text, 1 << 20, error)) {
        // The reader's own error text is dropped for the fixed message; a file that opens but does
        // not parse reports ParseStr's message instead.
        message = kStrOpenMessage;
        return false;
    }
    return ParseStr(text, values, message);
}

bool WriteStrFile(const std::string& path, const SurfaceTransformValues& values, std::string& message)
{
    std::string error;
    if (!WriteFileReplacing(path, FormatStr(values), error)) {
        message = kStrOpenMessage;
        return false;
    }
    return true;
}
