#include "surface/morphing/MeshMorphing.h"

#include "app/core/Settings.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "surface/morphing/MeshRefinement.h"
#include "surface/morphing/ReferenceMesh.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>

GyHook<void(SurfaceModel& model, SurfaceMesh& mesh)> g_hookColorMeshByCurvature;
GyHook<void(SurfaceModel& model, SurfaceMesh& mesh)> g_hookUpdateMeshColorsFromMaps;
GyHook<void(SurfaceModel& model, SurfaceMesh& mesh)> g_hookAdjustSurfaceArea;
GyHook<const float*(SurfaceModel& model)> g_hookFirstSphereMap;
GyHook<const float*(SurfaceMesh& mesh, int nVertices)> g_hookFirstSurfaceMap;

MorphBox MorphRunBox(bool restrict, const int start[3], const int end[3], const int dims[3])
{
    MorphBox box;
    if (!restrict)
        return box;
    int* lower[3] = {&box.xStart, &box.yStart, &box.zStart};
    int* upper[3] = {&box.xEnd, &box.yEnd, &box.zEnd};
    for (int a = 0; a < 3; ++a) {
        if (start[a] != 0)
            *lower[a] = std::max(start[a], 0);
        if (end[a] != 256)
            *upper[a] = std::min(end[a], dims[a] - 1);
    }
    return box;
}

namespace {

// Edge (i, l) of length d as a candidate for the longest and the shortest edge.
inline void MmgNoteEdge(MeshEdgeExtremes& extremes, float d, int i, int l)
{
    if (d > extremes.longest) {
        extremes.longest = d;
        extremes.p = i;
        extremes.q = l;
    }
    if (d < extremes.shortest) {
        extremes.shortest = d;
        extremes.f = i;
        extremes.o = l;
    }
}

// The same over the packed vertices (the same operations).
void MmgEdgesOfRangePacked(const MorphMeshView& mesh, const MeshPackedVertex* packed, const MorphBox& box, int first,
                           int end, MeshEdgeLengthPart& part)
{
    part = MeshEdgeLengthPart();
    double sum = 0.0;
    long long count = 0;
    MeshEdgeExtremes& extremes = part.extremes;
    for (int i = first; i < end; ++i) {
        const MeshPackedVertex P = packed[i];
        if (P.state < 0)
            continue;
        const MeshVertexRing& ring = mesh.rings[i];
        const int n = std::clamp<int>(ring.count, 0, 12);
        bool eligible = n < 10 && VertexInMorphBox(box, P.x, P.y, P.z);
        for (int k = 0; k < n; ++k) {
            const int l = ring.neighbour[k];
            const MeshPackedVertex L = packed[l];
            if (L.state < 0)
                continue;
            const float dx = L.x - P.x, dy = L.y - P.y, dz = L.z - P.z;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            sum += d;
            ++count;
            if (eligible && L.state == 1)
                eligible = false;
            if (eligible)
                MmgNoteEdge(extremes, d, i, l);
        }
    }
    part.sum = sum;
    part.count = count;
}

void MmgEdgesOfRange(const MorphMeshView& mesh, const MorphBox& box, int first, int end, MeshEdgeLengthPart& part)
{
    part = MeshEdgeLengthPart();
    double sum = 0.0;
    long long count = 0;
    MeshEdgeExtremes& extremes = part.extremes;
    for (int i = first; i < end; ++i) {
        if (mesh.codes[i] < 0)
            continue;
        const MeshVertexRing& ring = mesh.rings[i];
        const int n = std::clamp<int>(ring.count, 0, 12);
        const float X = mesh.x[i], Y = mesh.y[i], Z = mesh.z[i];
        bool eligible = n < 10 && VertexInMorphBox(box, X, Y, Z);
        for (int k = 0; k < n; ++k) {
            const int l = ring.neighbour[k];
            if (mesh.codes[l] < 0)
                continue;
            const float dx = mesh.x[l] - X, dy = mesh.y[l] - Y, dz = mesh.z[l] - Z;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            sum += d;
            ++count;
            if (eligible && mesh.rings[l].count >= 10)
                eligible = false;
            if (eligible)
                MmgNoteEdge(extremes, d, i, l);
        }
    }
    part.sum = sum;
    part.count = count;
}

}  // namespace

float ComputeMeanEdgeLength(const MorphMeshView& mesh, const MorphBox& box, MeshEdgeExtremes& extremes)
{
    std::vector<MeshEdgeLengthPart> parts;
    return ComputeMeanEdgeLength(mesh, box, extremes, parts, nullptr, g_nWorkerThreads);
}

float ComputeMeanEdgeLength(const MorphMeshView& mesh, const MorphBox& box, MeshEdgeExtremes& extremes,
                            std::vector<MeshEdgeLengthPart>& parts, const MeshPackedVertex* packed,
                            int nWorkerThreads)
{
    extremes = MeshEdgeExtremes();
    if (mesh.indirectMesh != 0 || !mesh.rings)
        return 0.0f;
    parts.resize(std::size_t(MeshBlockCount(mesh.nVertices)));
    ForMeshBlocks(nWorkerThreads, mesh.nVertices, [&](int block, int first, int end) {
        // Found on this thread's stack: the blocks' entries share cache lines.
        MeshEdgeLengthPart part;
        if (packed)
            MmgEdgesOfRangePacked(mesh, packed, box, first, end, part);
        else
            MmgEdgesOfRange(mesh, box, first, end, part);
        parts[std::size_t(block)] = part;
    });
    // In block order, as one pass over the vertices would meet them: the
    // first strictly longest and strictly shortest edges win.
    double sum = 0.0;
    long long count = 0;
    for (const MeshEdgeLengthPart& part : parts) {
        sum += part.sum;
        count += part.count;
        const MeshEdgeExtremes& e = part.extremes;
        if (e.p >= 0 && e.longest > extremes.longest) {
            extremes.longest = e.longest;
            extremes.p = e.p;
            extremes.q = e.q;
        }
        if (e.f >= 0 && e.shortest < extremes.shortest) {
            extremes.shortest = e.shortest;
            extremes.f = e.f;
            extremes.o = e.o;
        }
    }
    // No edge qualifies: no mean length (the forces that use it then pull to 0).
    return count > 0 ? static_cast<float>(sum / double(count)) : 0.0f;
}

MeshMorphSettings MorphSettingsFromModel(const SurfaceModel& m)
{
    MeshMorphSettings s;
    s.nrOfIterations = m.NrOfIterations;
    s.smoothTau = m.SmoothTau;
    s.findSurfTau = m.VMRFindSurfTau;
    s.findSurfValue = m.VMRFindSurfValue;
    s.lengthTau = m.LengthTau;
    s.useAvgLength = m.UseAvgLength != 0;
    s.trilinearInterpolation = m.TrilinearInterpolation != 0;
    s.safeLengthChange = m.SafeLengthChange != 0;
    s.borderControl = m.BorderControl;
    s.smoothingMode = m.SmoothingMode != 0;
    s.inflationMode = m.InflationMode != 0;
    s.unfoldingMode = m.UnfoldingMode != 0;
    s.distortionCorrection = m.DistortionCorrection != 0;
    s.morphTowardsSphere = m.MorphTowardsSphere != 0;
    s.toSphereForce = m.ToSphereForce;
    s.keepVerticesOnSphere = m.KeepVerticesOnSphere != 0;
    s.sphereRadius = m.SphereRadius;
    std::copy(m.SphereCenter, m.SphereCenter + 3, s.sphereCenter);
    s.sphereMapRadius = m.SphereMapRadius;
    s.align = m.Align != 0;
    s.alignForce = m.AlignForce;
    s.excludeConvex = m.ExcludeConvex != 0;
    s.excludeConcave = m.ExcludeConcave != 0;
    s.unfoldingSpeed = m.UnfoldingSpeed;
    std::copy(m.UnfoldingCenter, m.UnfoldingCenter + 3, s.unfoldingCenter);
    s.leftHemisphere = m.LeftHemisphere != 0;
    s.colorIndexVectorsEnabled = m.ColorIndexVectorsEnabled != 0;
    for (int j = 0; j < 10; ++j)
        std::copy(m.ColorIndexVectors[j], m.ColorIndexVectors[j] + 3, s.colorIndexVectors[j]);
    s.meanEdgeLength = m.MeanEdgeLength;
    return s;
}

std::string MorphStatusText(int iteration, int nrOfIterations, int nWorkerThreads, const std::string& first,
                            const std::string& second)
{
    char buffer[512];
    if (nWorkerThreads >= 2)
        std::snprintf(buffer, sizeof buffer, "Iteration: %i / %i  (%i worker threads)   %s    %s", iteration,
                      nrOfIterations, nWorkerThreads, first.c_str(), second.c_str());
    else
        std::snprintf(buffer, sizeof buffer, "Iteration: %i / %i    %s    %s", iteration, nrOfIterations,
                      first.c_str(), second.c_str());
    return buffer;
}

namespace {

// A mesh the morphing can work on: arrays as long as the counts claim, rings
// for an ordinary mesh, every neighbour index within the mesh.
bool MmgUsable(const SurfaceMesh& mesh)
{
    if (mesh.NrOfVertices <= 0 || !mesh.ArraysMatchCounts())
        return false;
    if (mesh.IndirectMesh > 0)
        return true;
    if (mesh.Neighbors.size() != static_cast<std::size_t>(mesh.NrOfVertices))
        return false;
    for (const MeshVertexRing& r : mesh.Neighbors) {
        if (r.count < 0 || r.count > 12)
            return false;
        for (int k = 0; k < r.count; ++k)
            if (r.neighbour[k] < 0 || r.neighbour[k] >= mesh.NrOfVertices)
                return false;
    }
    return true;
}

std::string MmgFormat(const char* format, double value)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The mesh's arrays for the step, with the reference lengths and the first
// surface map only when they have one entry per vertex of the mesh as it is.
MorphMeshView MmgView(SurfaceModel& model, SurfaceMesh& mesh)
{
    MorphMeshView view = mesh.MorphView();
    const auto nv = static_cast<std::size_t>(mesh.NrOfVertices);
    view.refEdgeLengths = model.m_pRefEdgeLengths.size() == nv * 12 ? model.m_pRefEdgeLengths.data() : nullptr;
    view.mapValues = g_hookFirstSurfaceMap(mesh, mesh.NrOfVertices);
    return view;
}

}  // namespace

MeshMorphRunResult MorphMeshInModel(SurfaceModel& model, const MeshMorphRunContext& context)
{
    MeshMorphRunResult result;
    SurfaceMesh* mesh = model.CurrentMesh();
    if (!mesh || !MmgUsable(*mesh))
        return result;
    const bool refine = model.MeshGrowth || model.MeshDecimation;
    if (refine)
        std::vector<std::int32_t>().swap(mesh->ColorUndo);  // the vertex count may change
    const int nThreads = context.nWorkerThreads;
    const MorphBox& box = context.box;

    // The work data of the run, kept between its iterations: the positions a
    // step writes (which then change places with the mesh's), the blocks'
    // measures and lists.
    std::vector<float> newX, newY, newZ;
    // The mesh's vertices packed as they stand (ordinary meshes), and the
    // second copy the step writes; repacked after anything but the step and
    // the normals changed the mesh (refinement, repaints).
    std::vector<MeshPackedVertex> packed, newPacked;
    bool repack = true;
    std::vector<MeshMorphSums> blockSums;
    std::vector<MeshEdgeLengthPart> edgeParts;
    MeshNormalsWork normalsWork;
    if (model.MorphTowardsSphere) {
        double c[3] = {0.0, 0.0, 0.0};
        for (int v = 0; v < mesh->NrOfVertices; ++v) {
            c[0] += mesh->VertexX[std::size_t(v)];
            c[1] += mesh->VertexY[std::size_t(v)];
            c[2] += mesh->VertexZ[std::size_t(v)];
        }
        for (int a = 0; a < 3; ++a)
            model.SphereCenter[a] = static_cast<float>(c[a] / double(mesh->NrOfVertices));
    }
    if (model.AdjustSurfArea && model.UseInfoFromFile)
        g_hookAdjustSurfaceArea(model, *mesh);
    if (!g_hookFirstSphereMap(model) || !g_hookFirstSurfaceMap(*mesh, mesh->NrOfVertices))
        model.Align = 0;
    GySetStatusText(MorphStatusText(1, model.NrOfIterations, nThreads, "", ""));

    // The repaint after `done` iterations; the last one at the end of the run.
    auto repaint = [&](int done, bool last) {
        std::string first, second;
        const bool grid = mesh->IndirectMesh == 1;
        if (!grid) {
            if (model.CurvatureColoring)
                g_hookColorMeshByCurvature(model, *mesh);
            if (mesh->DisplayListExists) {
                if (context.deleteList)
                    context.deleteList(mesh->DisplayList);
                mesh->DisplayListExists = 0;
                mesh->DisplayListCompiled = 0;
            }
            if (model.UseReferencedMesh && model.LengthTau != 0.0f && !model.SmoothingMode)
                first = MmgFormat("Linear distortion: %5.2f", model.m_dLinearDistortion);
            if ((model.Align && model.AlignForce != 0.0f && !model.SmoothingMode) || (last && model.Align)) {
                second = MmgFormat("Alignment Error: %8.6f", model.m_fAlignmentError);
                g_hookUpdateMeshColorsFromMaps(model, *mesh);
            }
        }
        if (!last && model.AdjustSurfArea && model.UseInfoFromFile)
            g_hookAdjustSurfaceArea(model, *mesh);
        GySetStatusText(MorphStatusText(done, model.NrOfIterations, nThreads, first, second));
        result.repaintsAfter.push_back(done);
        if (context.repaint)
            context.repaint();
    };

    MeshMorphStop stop = MeshMorphStop::Completed;
    int done = 0;
    bool growing = model.MeshGrowth != 0, decimating = model.MeshDecimation != 0;
    MeshTriangleIndex triangleIndex;

    // Work nobody sees is left out. The normals of an iteration are read only
    // by the next step's surface-finding, unfolding and distortion terms, by
    // the refinement, by repaints and at the end; the step of a run without
    // these terms moves every vertex the same whatever the normals hold. A
    // normals pass also hides the vertices left without a triangle, which
    // depends only on the codes and rings: once a pass hid none and nothing
    // else changed them, the next would hide none either. Likewise the mean
    // edge length (and the extreme edges) is read only by the smoothing of a
    // vertex beside a hidden one, the distortion term, the refinement, the
    // stop criteria, repaints and at the end. Skipped work is done as soon as
    // it could be seen (the last iteration, a repaint, a stop), from the same
    // positions and codes, so the run ends with the same mesh and measures.
    const bool findSurface = model.VMRFindSurfTau != 0.0f && !model.InflationMode && !model.MorphTowardsSphere &&
                             !model.Align && !model.SmoothingMode && !model.UnfoldingMode &&
                             !model.DistortionCorrection;
    const bool distortion = model.LengthTau != 0.0f && !model.SmoothingMode;
    const bool refining = growing || decimating;
    const bool ordinary = mesh->IndirectMesh <= 0;
    const bool normalsEveryIteration = !ordinary || refining || findSurface || distortion || model.UnfoldingMode;
    const bool meanEveryIteration =
        !ordinary || refining || distortion || model.StepSizeStopEnabled || model.DistortionCorrection;
    bool codesSettled = false;   // the last normals pass hid none, and nothing changed codes or rings since
    bool hiddenVertices = true;  // some vertex is hidden (known after packing)
    bool normalsPending = false; // the normals of the positions as they stand were left out
    bool meanPending = false;    // the mean edge length of the last iteration's start was left out
    // The mean edge length of the last iteration's start, from the positions
    // the step left behind (the second buffers).
    const auto catchUpMean = [&] {
        if (!meanPending)
            return;
        meanPending = false;
        MorphMeshView before = MmgView(model, *mesh);
        before.x = newX.data();
        before.y = newY.data();
        before.z = newZ.data();
        model.MeanEdgeLength = ComputeMeanEdgeLength(before, box, model.m_EdgeExtremes, edgeParts, newPacked.data(),
                                                     nThreads);
    };
    for (int i = 0; i < model.NrOfIterations; ++i) {
        if (context.escapePressed && context.escapePressed()) {
            stop = MeshMorphStop::Escape;
            break;
        }
        if (model.DistortionCorrection && i > 0 && model.DistortionStopError > model.m_dLinearDistortion) {
            stop = MeshMorphStop::DistortionTarget;
            break;
        }
        const int k = i + 1;
        const bool repaintAfter = model.ScreenUpdateIterations > 0 && k % model.ScreenUpdateIterations == 0;
        const bool lastIteration = k >= model.NrOfIterations;
        MorphMeshView view = MmgView(model, *mesh);
        const bool usePacked = view.indirectMesh == 0 && view.rings;
        const auto nv = static_cast<std::size_t>(mesh->NrOfVertices);
        try {
            if (usePacked && repack) {
                PackMeshOnPool(nThreads, view, packed);
                repack = false;
                hiddenVertices = std::any_of(mesh->VertexColors.begin(), mesh->VertexColors.end(),
                                             [](std::int32_t c) { return c < 0; });
            }
            newPacked.resize(usePacked ? nv : 0);
            newX.resize(nv);
            newY.resize(nv);
            newZ.resize(nv);
        } catch (const std::bad_alloc&) {
            GyMessageBox("Insufficient memory!");
            stop = MeshMorphStop::Escape;
            break;
        }
        if (meanEveryIteration || !usePacked || hiddenVertices || !codesSettled || repaintAfter || lastIteration) {
            model.MeanEdgeLength = ComputeMeanEdgeLength(view, box, model.m_EdgeExtremes, edgeParts,
                                                         usePacked ? packed.data() : nullptr, nThreads);
            meanPending = false;
        } else {
            meanPending = true;
        }
        MeshMorphSettings settings = MorphSettingsFromModel(model);
        // The alignment force reads the window's first sphere map.
        settings.sphereMap = model.Align ? g_hookFirstSphereMap(model) : nullptr;
        // Every vertex reads the positions from the start of the iteration
        // (the mesh's) and its new one goes to the second buffer, which then
        // becomes the mesh's.
        const MeshMorphSums sums = RunMeshMorphStepOnPool(
            nThreads, settings, view, context.volume, box, i, newX.data(), newY.data(), newZ.data(), blockSums,
            usePacked ? packed.data() : nullptr, usePacked ? newPacked.data() : nullptr);
        mesh->VertexX.swap(newX);
        mesh->VertexY.swap(newY);
        mesh->VertexZ.swap(newZ);
        packed.swap(newPacked);
        view = MmgView(model, *mesh);
        MeshPackedVertex* const packedNow = usePacked ? packed.data() : nullptr;
        normalsPending = false;

        if (model.StepSizeStopEnabled && sums.largestStep < model.StepSizeStop) {
            RunVertexNormalsOnPool(nThreads, view, normalsWork, packedNow);
            done = i + 1;
            stop = MeshMorphStop::StepSize;
            break;
        }
        if ((growing || decimating) && model.DynamicMeshUpdate > 0 && k % model.DynamicMeshUpdate == 0) {
            const auto refineStart = std::chrono::steady_clock::now();
            const MeshRefinementOutcome outcome = RefineMesh(*mesh, triangleIndex, model, model.m_EdgeExtremes,
                                                             model.MeanEdgeLength, growing, decimating);
            if (!outcome.message.empty()) {
                // A refused split or collapse leaves the mesh as it was; the
                // run goes on, without the kind of change that failed.
                GyMessageBox(outcome.message);
                result.refinementMessage = outcome.message;
                growing = growing && !outcome.stopGrowth;
                decimating = decimating && !outcome.stopDecimation;
            }
            view = MmgView(model, *mesh);
            repack = true;
            result.refinementSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - refineStart).count();
        }
        if (normalsEveryIteration || repack || !codesSettled || repaintAfter || lastIteration) {
            const int hidden = RunVertexNormalsOnPool(nThreads, view, normalsWork, repack ? nullptr : packedNow);
            codesSettled = hidden == 0 && !repack;
            hiddenVertices = hiddenVertices || hidden > 0;
        } else {
            normalsPending = true;
        }
        model.m_nDistortionEdges = sums.edgeCount;
        model.m_dLinearDistortion = sums.edgeCount > 0 ? sums.distortionSum / double(sums.edgeCount) * 100.0 : 0.0;
        model.m_fAlignmentError = sums.alignErrorSum / float(mesh->NrOfVertices);
        done = k;
        if (repaintAfter) {
            repaint(k, false);
            repack = true;  // the repaint's recolouring or area adjustment may have changed the mesh
            codesSettled = false;
        }
    }
    // A run that stopped before its last iteration: what was left out of the
    // iteration before.
    catchUpMean();
    if (normalsPending) {
        MorphMeshView view = MmgView(model, *mesh);
        RunVertexNormalsOnPool(nThreads, view, normalsWork);
    }
    const bool onMultiple = model.ScreenUpdateIterations > 0 && done > 0 && done % model.ScreenUpdateIterations == 0;
    if (stop != MeshMorphStop::Completed || !onMultiple)
        repaint(done, true);
    result.stop = stop;
    result.iterationsDone = done;
    return result;
}

void SetUpMorphMesh(SurfaceModel& model, int nrOfIterations, int screenUpdateIterations, float smoothTau,
                    float findSurfTau, int findSurfValue, int smoothingMode)
{
    model.NrOfIterations = nrOfIterations;
    model.ScreenUpdateIterations = screenUpdateIterations;
    model.SmoothTau = smoothTau;
    model.VMRFindSurfTau = findSurfTau;
    model.VMRFindSurfValue = static_cast<float>(findSurfValue);
    model.SmoothingMode = smoothingMode;
}

bool SetUpInflateMesh(SurfaceModel& model, int nrOfIterations, int screenUpdateIterations, float smoothTau,
                      const std::string& refMesh)
{
    model.NrOfIterations = nrOfIterations;
    model.ScreenUpdateIterations = screenUpdateIterations;
    model.SmoothTau = smoothTau;
    model.VMRFindSurfTau = 0.0f;
    model.LengthTau = 0.0f;
    model.SmoothingMode = 0;
    model.UnfoldingMode = 0;
    model.DistortionCorrection = 0;
    model.InflationMode = 1;
    std::error_code ec;
    if (refMesh.empty() || !std::filesystem::is_regular_file(refMesh, ec))
        return false;
    model.m_strLinkedMeshFile = LoadReferenceMeshInModel(model, refMesh);
    model.UseInfoFromFile = 1;
    model.AdjustSurfArea = 1;
    if (!LoadLinkedMeshInModel(model, model.m_strLinkedMeshFile)) {
        // Without its reference the link is off again.
        model.UseInfoFromFile = 0;
        return false;
    }
    model.UseAvgLength = 0;
    model.UseReferencedMesh = 1;
    return true;
}
