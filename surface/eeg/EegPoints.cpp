/*
 * Moves parsed EEG/MEG data into the SurfaceModel and derives from it what the views show. Surface
 * points and dipole models share the table m_Dipoles, of which the first m_nDipoles records count,
 * so loading one kind replaces the other. Mapped positions are stored relative to the mesh centre,
 * and code that needs volume coordinates adds it back. Order matters: a points load sets or clears
 * the fitted frame that a later dipole load uses, the voxel lists must be rebuilt after a load to
 * follow the new positions, and a second waveform set needs a first one with sensor positions.
 */
#include "surface/eeg/EegPoints.h"

#include "platform/FileIdentity.h"
#include "surface/eeg/EegFiles.h"
#include "surface/eeg/HeadFrame.h"
#include "surface/meshes/SphereMeshGenerator.h"
#include "surface/window/SurfaceModel.h"
#include "surface/window/SurfaceViewRules.h"

#include <algorithm>
#include <cmath>

namespace gy {

namespace {

// Serves both as the limit on the dipole count and as the number of lists allocated. The parsers
// let up to 3000 entries through, so a file can load and still be too large for the voxel display.
constexpr int kEgpMaxVoxelLists = 2000;

int EgpNear(float v) { return static_cast<int>(v + 0.5f); }

}  // namespace

bool LoadSurfacePoints(SurfaceModel& model, const std::string& path, int applyFrame, std::string& message)
{
    SurfacePointsFile file;
    if (!ReadSfhFile(path, file, message))
        return false;
    model.m_strPointTableFile = HeldFilePath(path);
    const int n = static_cast<int>(file.points.size());
    // The table only grows, and records behind the new count keep their old contents. The loop
    // below does not check its index, so kMaxDipoles must not fall below kEegMaxPoints, the most
    // the parser lets through.
    if (model.m_Dipoles.size() < static_cast<std::size_t>(kMaxDipoles))
        model.m_Dipoles.resize(kMaxDipoles);
    for (int k = 0; k < n; ++k) {
        const SurfacePoint& p = file.points[static_cast<std::size_t>(k)];
        DipoleRecord& d = model.m_Dipoles[static_cast<std::size_t>(k)];
        d.x = p.x;
        d.y = p.y;
        d.z = p.z;
        d.ox = d.oy = d.oz = 0.0f;
        d.size = p.size;
        // The parser accepts any integer as a colour, so the range is enforced here: 300 becomes
        // 255 and -5 becomes 0.
        d.red = std::clamp(p.red, 0, 255);
        d.green = std::clamp(p.green, 0, 255);
        d.blue = std::clamp(p.blue, 0, 255);
    }
    model.m_nDipoles = n;
    // Cleared before the early return, so an earlier frame ends with every accepted points file. A
    // dipole file loaded next is mapped only if this load sets a frame again.
    model.m_bMEGFrameValid = 0;
    const SurfaceMesh* mesh = model.CurrentMesh();
    if (!mesh || applyFrame == 0)
        return true;
    const float* c = mesh->MeshCenter;
    int useFrame = 0;
    // Without a tail the points still go through the transform below, but with useFrame 0, and
    // m_bMEGFrameValid stays 0.
    if (file.hasFrame) {
        std::copy(file.frame.translation, file.frame.translation + 3, model.m_afMEGTranslation);
        std::copy(file.frame.rotation, file.frame.rotation + 3, model.m_afMEGRotation);
        std::copy(file.frame.scale, file.frame.scale + 3, model.m_afMEGScale);
        model.m_bMEGFrameValid = 1;
        useFrame = 1;
    }
    for (int k = 0; k < n; ++k) {
        DipoleRecord& d = model.m_Dipoles[static_cast<std::size_t>(k)];
        const float p[3] = {d.x, d.y, d.z};
        float q[3];
        CoordTransformMEGtoGY(c, model.m_afMEGTranslation, model.m_afMEGRotation, model.m_afMEGScale, p, q, useFrame);
        // Makes the position relative to the mesh centre: a mapped x of 140 with a centre of 128
        // is stored as 12, and FocusMarkedDipole adds the 128 back.
        d.x = q[0] - c[0];
        d.y = q[1] - c[1];
        d.z = q[2] - c[2];
    }
    return true;
}

// Only the count, the frame's valid flag and the path are cleared; records, voxel lists and frame
// numbers stay in memory. FocusMarkedDipole and DipoleBallsForSlices bound their loops by
// m_nDipoles, so they no longer reach the old entries.
void DeleteDipolesAndPoints(SurfaceModel& model)
{
    model.m_nDipoles = 0;
    model.m_bMEGFrameValid = 0;
    model.m_strPointTableFile.clear();
}

bool LoadDipoleModels(SurfaceModel& model, const std::string& path, std::string& message)
{
    std::vector<DipoleLine> lines;
    if (!ReadDipoleFile(path, lines, message))
        return false;
    model.m_strPointTableFile = HeldFilePath(path);
    if (model.m_Dipoles.size() < static_cast<std::size_t>(kMaxDipoles))
        model.m_Dipoles.resize(kMaxDipoles);
    const int n = static_cast<int>(lines.size());
    for (int k = 0; k < n; ++k) {
        const DipoleLine& l = lines[static_cast<std::size_t>(k)];
        DipoleRecord& d = model.m_Dipoles[static_cast<std::size_t>(k)];
        d.x = l.x;
        d.y = l.y;
        d.z = l.z;
        d.ox = l.ox;
        d.oy = l.oy;
        d.oz = l.oz;
        d.size = l.size;
        d.flags = l.stat;
        // Each of these masks one byte out of the packed color, so no clamp is needed: 33023 is
        // 128 * 256 + 255 and gives red 255, green 128, blue 0.
        d.red = l.Red();
        d.green = l.Green();
        d.blue = l.Blue();
        d.name = l.type;
    }
    model.m_nDipoles = n;
    const SurfaceMesh* mesh = model.CurrentMesh();
    // The frame is the one left by the last points load; this function never sets or clears it.
    // Without a frame or a mesh, positions and orientations stay as the file gives them.
    if (!mesh || !model.m_bMEGFrameValid)
        return true;
    const float* c = mesh->MeshCenter;
    for (int k = 0; k < n; ++k) {
        DipoleRecord& d = model.m_Dipoles[static_cast<std::size_t>(k)];
        const float p[3] = {d.x, d.y, d.z}, o[3] = {d.ox, d.oy, d.oz};
        float q[3], r[3];
        CoordTransformMEGtoGY(c, model.m_afMEGTranslation, model.m_afMEGRotation, model.m_afMEGScale, p, q, 1);
        // An orientation is a direction, so it is only rotated. Shifting it or subtracting the
        // centre, as done for the position, would change where it points.
        CoordRotateMEGtoGY(model.m_afMEGRotation, o, r, 1);
        d.x = q[0] - c[0];
        d.y = q[1] - c[1];
        d.z = q[2] - c[2];
        d.ox = r[0];
        d.oy = r[1];
        d.oz = r[2];
    }
    return true;
}

bool FocusMarkedDipole(SurfaceModel& model, float cursor[3])
{
    SurfaceMesh* m = model.CurrentMesh();
    if (!m)
        return false;
    const int n = std::min(model.m_nDipoles, static_cast<int>(model.m_Dipoles.size()));
    const DipoleRecord* marked = nullptr;
    // The first marked record in table order wins. flags is tested as a bit mask, so other bits
    // may be set beside the mark.
    for (int i = 0; i < n && !marked; ++i)
        if (model.m_Dipoles[static_cast<std::size_t>(i)].flags & kMarkedDipoleFlag)
            marked = &model.m_Dipoles[static_cast<std::size_t>(i)];
    if (!marked)
        return false;
    const DipoleRecord& d = *marked;
    const float* c = m->MeshCenter;
    // Chooses the plane to move. Sagittal is moved only while transversal is off, coronal only
    // while both others are off; in the remaining cases the transversal plane is used and switched
    // on if needed. The sagittal position is taken from z, the coronal one from x and the
    // transversal one from y.
    if (!m->TransversalOn && m->SagittalOn) {
        const int s = EgpNear(d.z + c[2]);
        m->SagittalPosition = s;
        m->KeyboardPlane = kPlaneSagittal;
        // Positions below 128 are viewed from the other side: a stored z of 30 with a centre of
        // 70.2 gives s = 100, so SagittalSide is 1 and the second angle 180.
        m->SagittalSide = s < 128 ? 1 : 0;
        model.m_afRotation[0] = 180.0f;
        model.m_afRotation[1] = s < 128 ? 180.0f : 0.0f;
    } else if (!m->TransversalOn && m->CoronalOn) {
        const int s = EgpNear(d.x + c[0]);
        m->CoronalPosition = s;
        m->KeyboardPlane = kPlaneCoronal;
        m->CoronalSide = s < 128 ? 1 : 0;
        model.m_afRotation[0] = -180.0f;
        model.m_afRotation[1] = s < 128 ? -90.0f : 90.0f;
    } else {
        m->TransversalOn = 1;
        m->TransversalPosition = EgpNear(d.y + c[1]);
        m->KeyboardPlane = kPlaneTransversal;
        model.m_afRotation[0] = -90.0f;
        model.m_afRotation[1] = 90.0f;
    }
    model.m_afRotation[2] = 0.0f;
    model.m_afTranslation[0] = 0.0f;
    model.m_afTranslation[1] = 0.0f;
    model.m_afTranslation[2] = -500.0f;
    if (model.m_bTrackball)
        ApplyTrackballOrientationRule(model);
    // Follows from the distance just set: -500 * -0.33333334 gives a half width of about 166.7.
    if (!model.m_bPerspective)
        model.m_fOrthoHalfWidth = std::max(0.0f, model.m_afTranslation[2] * -0.33333334f);
    m->SlicingOn = 1;
    // Rounded the same way as the slice position, so the cursor lies on the chosen slice. When the
    // function returns false, `cursor` is not written.
    cursor[0] = static_cast<float>(EgpNear(d.x + c[0]));
    cursor[1] = static_cast<float>(EgpNear(d.y + c[1]));
    cursor[2] = static_cast<float>(EgpNear(d.z + c[2]));
    return true;
}

void DipoleBallVoxels(float x, float y, float z, float size, std::vector<int>& voxels)
{
    voxels.clear();
    // A ball wider than the volume is cut to its size.
    const int r = static_cast<int>(std::clamp(size, 0.0f, 256.0f));
    for (int dz = -r; dz <= r; ++dz)
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (dx * dx + dy * dy + dz * dz < r * r) {
                    // The fraction is cut after the addition: offset 1 from 10.7 gives 11.
                    voxels.push_back(static_cast<int>(static_cast<float>(dx) + x));
                    voxels.push_back(static_cast<int>(static_cast<float>(dy) + y));
                    voxels.push_back(static_cast<int>(static_cast<float>(dz) + z));
                }
}

bool BuildDipoleVoxelLists(SurfaceModel& model)
{
    // The previous lists stay in the model here, but DipoleBallsForSlices returns nothing while
    // the switch is off.
    if (model.m_nDipoles >= kEgpMaxVoxelLists) {
        model.m_bDipolesInVMR = 0;
        return false;
    }
    const int n = std::max(0, std::min(model.m_nDipoles, static_cast<int>(model.m_Dipoles.size())));
    // Assigning the full length empties the entries of an earlier, longer table as well.
    model.m_aDipoleVoxels.assign(kEgpMaxVoxelLists, {});
    model.m_anDipoleVoxelCount.assign(kEgpMaxVoxelLists, 0);
    for (int i = 0; i < n; ++i) {
        const DipoleRecord& d = model.m_Dipoles[static_cast<std::size_t>(i)];
        std::vector<int>& list = model.m_aDipoleVoxels[static_cast<std::size_t>(i)];
        DipoleBallVoxels(d.x, d.y, d.z, d.size, list);
        model.m_anDipoleVoxelCount[static_cast<std::size_t>(i)] = static_cast<int>(list.size() / 3);
    }
    model.m_bDipolesInVMR = 1;
    return true;
}

DipoleBallSet DipoleBallsForSlices(const SurfaceModel& model)
{
    DipoleBallSet set;
    const SurfaceMesh* mesh = model.CurrentMesh();
    if (!model.m_bDipolesInVMR || !mesh)
        return set;
    // Bounded by both vectors too, because ApplyEegDisplayValues can turn the switch on before any
    // list has been built.
    const int n = std::min({model.m_nDipoles, static_cast<int>(model.m_aDipoleVoxels.size()),
                            static_cast<int>(model.m_anDipoleVoxelCount.size())});
    for (int i = 0; i < n; ++i) {
        const std::vector<std::int32_t>& list = model.m_aDipoleVoxels[static_cast<std::size_t>(i)];
        const std::size_t count = static_cast<std::size_t>(
            std::max(0, model.m_anDipoleVoxelCount[static_cast<std::size_t>(i)]));
        // Copies up to the stored count of triples but never past the end of the list. An empty
        // list still adds an empty ball, which keeps ball i in step with dipole i.
        set.balls.emplace_back(list.begin(), list.begin() + static_cast<long>(std::min(list.size(), 3 * count)));
    }
    std::copy(mesh->MeshCenter, mesh->MeshCenter + 3, set.offset);
    set.filled = model.m_bDipolesInVMRFilled != 0;
    return set;
}

void SetEegData(SurfaceModel& model, const EegWaveforms& data, const std::vector<std::array<float, 9>>* positions)
{
    model.m_nEEGPoints = std::clamp(data.points, 0, kEegMaxSamples);
    model.m_nEEGPrestimulusPoints = data.prestimulusPoints;
    model.m_fEEGScale = data.scale;
    model.m_afEEGData = data.rows;
    // Pads with empty rows, or cuts, to one row per channel.
    model.m_afEEGData.resize(kEegChannels);
    // A channel count of 0 also makes AddEegData refuse. m_nEEGState and earlier sensor positions
    // are left as they were.
    if (!positions) {
        model.m_nEEGChannels = 0;
        return;
    }
    model.m_afSensorPositions = *positions;
    model.m_afSensorPositions.resize(kEegChannels);
    model.m_nEEGChannels = kEegChannels;
    model.m_nEEGState = 1;
}

bool AddEegData(SurfaceModel& model, const std::vector<std::vector<float>>& rows)
{
    if (model.m_nEEGChannels == 0)
        return false;
    // m_nEEGPoints is not adjusted, so the rows need the length of the loaded set;
    // ParseAddedEegText produces it when given that length as `points`.
    model.m_afEEGData2 = rows;
    model.m_afEEGData2.resize(kEegChannels);
    model.m_nEEGState = 2;
    return true;
}

// The glyph is put together in a local object and moved in last, so a failed Generate keeps the
// model's previous glyph. The arrays are copied because the generator ends with this function.
bool BuildPointGlyph(SurfaceModel& model, int level)
{
    CSphereMeshGenerator sphere;
    if (!sphere.Generate(std::clamp(level, 1, 5)))
        return false;
    PointGlyph g;
    g.nVertices = sphere.VertexCount();
    g.nTriangles = sphere.FaceCount();
    g.X.assign(sphere.VertexX(), sphere.VertexX() + g.nVertices);
    g.Y.assign(sphere.VertexY(), sphere.VertexY() + g.nVertices);
    g.Z.assign(sphere.VertexZ(), sphere.VertexZ() + g.nVertices);
    // The vertex coordinates serve as normals: on a sphere around the origin, the direction from
    // the centre to a vertex is the normal there.
    g.NX = g.X;
    g.NY = g.Y;
    g.NZ = g.Z;
    g.Triangles.reserve(static_cast<std::size_t>(3 * g.nTriangles));
    for (int f = 0; f < g.nTriangles; ++f)
        g.Triangles.insert(g.Triangles.end(), sphere.Face(f), sphere.Face(f) + 3);
    model.m_PointGlyph = std::move(g);
    return true;
}

// The result lies in the range BuildPointGlyph takes unchanged: 3 stays 3, while -1 and 7 both
// give 5.
int ClampGlyphResolution(int resolution)
{
    if (resolution == 0)
        return 1;
    if (resolution < 0 || resolution >= 5)
        return 5;
    return resolution;
}

EegDisplayValues EegDisplayValuesOf(const SurfaceModel& model)
{
    EegDisplayValues v;
    v.resolution = model.m_nGlyphResolution;
    // Two model flags become two options of which at most one is true. With the switch off both
    // are false, even if the filled flag is still set.
    v.showDipolesFilled = model.m_bDipolesInVMR && model.m_bDipolesInVMRFilled;
    v.showDipoleOutlines = model.m_bDipolesInVMR && !model.m_bDipolesInVMRFilled;
    v.electrodeWaveforms = model.m_bShowElectrodeWaveforms != 0;
    v.boards = model.m_bShowBoards != 0;
    v.boardSize = model.m_fBoardSize;
    v.channelLabels = model.m_bShowChannelLabels != 0;
    return v;
}

void ApplyEegDisplayValues(SurfaceModel& model, const EegDisplayValues& values)
{
    model.m_nGlyphResolution = ClampGlyphResolution(values.resolution);
    BuildPointGlyph(model, model.m_nGlyphResolution);
    // Outlines win when both options are true. Only the flags change here; the voxel lists remain
    // those of the last BuildDipoleVoxelLists.
    if (values.showDipoleOutlines) {
        model.m_bDipolesInVMR = 1;
        model.m_bDipolesInVMRFilled = 0;
    } else if (values.showDipolesFilled) {
        model.m_bDipolesInVMR = 1;
        model.m_bDipolesInVMRFilled = 1;
    } else {
        model.m_bDipolesInVMR = 0;
        model.m_bDipolesInVMRFilled = 0;
    }
    model.m_bShowElectrodeWaveforms = values.electrodeWaveforms ? 1 : 0;
    model.m_bShowBoards = values.boards ? 1 : 0;
    model.m_fBoardSize = values.boardSize;
    model.m_bShowChannelLabels = values.channelLabels ? 1 : 0;
}

}  // namespace gy

namespace gy {

// The flat arrays run left, right, nasion with three coordinates each, so the nasion sits at index
// 6 to 8 and its flag at set[2], although the struct declares it before the other two.
FiducialValues FiducialValues::FromModel(const float fiducials[9], const int set[3], const float vertex[3])
{
    FiducialValues v;
    std::copy(vertex, vertex + 3, v.selected);
    std::copy(fiducials, fiducials + 3, v.left);
    std::copy(fiducials + 3, fiducials + 6, v.right);
    std::copy(fiducials + 6, fiducials + 9, v.nasion);
    v.leftSet = set[0] != 0;
    v.rightSet = set[1] != 0;
    v.nasionSet = set[2] != 0;
    return v;
}

// Writes the order FromModel reads. `selected` has no place in these arrays and is not written
// back, and the flags come out as exactly 0 or 1.
void FiducialValues::ToModel(float fiducials[9], int set[3]) const
{
    std::copy(left, left + 3, fiducials);
    std::copy(right, right + 3, fiducials + 3);
    std::copy(nasion, nasion + 3, fiducials + 6);
    set[0] = leftSet ? 1 : 0;
    set[1] = rightSet ? 1 : 0;
    set[2] = nasionSet ? 1 : 0;
}

}  // namespace gy
