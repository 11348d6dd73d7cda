#include "surface/meshes/MeshJobs.h"

#include "app/core/WorkerPool.h"
#include "platform/Processors.h"
#include "volume/vtc/IdlePriority.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr float kRadToDeg = 57.29578f;
constexpr float kDegToRad = 0.017453292f;

inline bool Visible(const MorphMeshView& mesh, int v)
{
    return mesh.codes[v] >= 0;
}

inline bool TruncatedInVolume(float v, int dim, int& index)
{
    if (!(v > -1.0f && v < float(dim)))
        return false;
    index = static_cast<int>(v);
    return index >= 0 && index < dim;
}

// The intensity of the volume at a point (0 outside).
float SampleVolume(const MorphVolumeView& vol, bool trilinear, float X, float Y, float Z)
{
    if (!vol.data)
        return 0.0f;
    const std::size_t sx = 1, sy = std::size_t(vol.dimX), sz = std::size_t(vol.dimX) * vol.dimY;
    if (trilinear) {
        if (!(X > -1.0f && X < float(vol.dimX) && Y > -1.0f && Y < float(vol.dimY) && Z > -1.0f &&
              Z < float(vol.dimZ)))
            return 0.0f;
        const int ix = static_cast<int>(X), iy = static_cast<int>(Y), iz = static_cast<int>(Z);
        if (!(ix >= 0 && ix + 1 < vol.dimX && iy >= 0 && iy + 1 < vol.dimY && iz >= 0 && iz + 1 < vol.dimZ))
            return 0.0f;
        const float fx = X - float(ix), fy = Y - float(iy), fz = Z - float(iz);
        const std::uint8_t* p = vol.data + (std::size_t(ix) * sx + std::size_t(iy) * sy + std::size_t(iz) * sz);
        const float gx = 1.0f - fx, gy = 1.0f - fy, gz = 1.0f - fz;
        const float r0 = (p[0] * gx + p[sx] * fx) * gy + (p[sy] * gx + p[sy + sx] * fx) * fy;
        const float r1 = (p[sz] * gx + p[sz + sx] * fx) * gy + (p[sz + sy] * gx + p[sz + sy + sx] * fx) * fy;
        return r0 * gz + r1 * fz;
    }
    int ix, iy, iz;
    if (!TruncatedInVolume(X + 0.5f, vol.dimX, ix) || !TruncatedInVolume(Y + 0.5f, vol.dimY, iy) ||
        !TruncatedInVolume(Z + 0.5f, vol.dimZ, iz))
        return 0.0f;
    return vol.data[std::size_t(ix) + std::size_t(iy) * sy + std::size_t(iz) * sz];
}

// The first sphere map read bilinearly at polar angle theta and azimuth phi
// (degrees); the whole-degree parts wrap around the table.
float SphereMapAt(const float* map, float theta, float phi)
{
    const int i = static_cast<int>(theta);
    const int j = static_cast<int>(phi);
    const float fi = theta - float(i), fj = phi - float(j);
    auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
    const int i0 = wrap(i, 180), i1 = wrap(i + 1, 180);
    const int j0 = wrap(j, 360), j1 = wrap(j + 1, 360);
    const float a = map[i0 * 360 + j0] * (1.0f - fj) + map[i0 * 360 + j1] * fj;
    const float b = map[i1 * 360 + j0] * (1.0f - fj) + map[i1 * 360 + j1] * fj;
    return a * (1.0f - fi) + b * fi;
}

// A job that runs on a thread of its own works at the background priority
// (the creator's thread, the user interface's, keeps its own). A job whose
// creator is not named stays at its thread's priority.
void LowerJobThreadToBackground(std::thread::id creator)
{
    if (g_bMeshJobsAtBackgroundPriority && creator != std::thread::id() && std::this_thread::get_id() != creator)
        gy::LowerCurrentThreadToBackground();
}

} // namespace

bool g_bMeshJobsAtBackgroundPriority = true;
bool g_bMeshMorphLeanStep = true;

namespace {

// VertexInMorphBox, inlined into the step's loop.
inline bool MjbInBox(const MorphBox& box, float X, float Y, float Z)
{
    // Coordinates far outside any box are outside (and safe to convert).
    if (!(std::fabs(X) < 1.0e6f && std::fabs(Y) < 1.0e6f && std::fabs(Z) < 1.0e6f))
        return false;
    const int ix = static_cast<int>(X), iy = static_cast<int>(Y), iz = static_cast<int>(Z);
    return ix >= box.xStart && ix < box.xEnd && iy >= box.yStart && iy < box.yEnd && iz >= box.zStart &&
           iz < box.zEnd;
}

// The border-controlled smoothing's pull of one visible neighbour at (dx, dy,
// dz) from the vertex, added to out; a neighbour on the vertex itself has no
// direction to the border term.
inline void MjbAddBorderPull(float out[3], float dx, float dy, float dz, float beta, float meanEdgeLength)
{
    const float dn = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float pull = dn > 0.0f ? beta * (dn - meanEdgeLength) / dn : 0.0f;
    out[0] += pull * dx + (1.0f - beta) * dx;
    out[1] += pull * dy + (1.0f - beta) * dy;
    out[2] += pull * dz + (1.0f - beta) * dz;
}

// out divided by the number of neighbours that added to it; false for none.
inline bool MjbMeanOver(float out[3], int used)
{
    if (used == 0)
        return false;
    out[0] /= float(used);
    out[1] /= float(used);
    out[2] /= float(used);
    return true;
}

} // namespace

bool VertexInMorphBox(const MorphBox& box, float X, float Y, float Z)
{
    return MjbInBox(box, X, Y, Z);
}

void MeshMorphSums::Add(const MeshMorphSums& other)
{
    largestStep = std::max(largestStep, other.largestStep);
    distortionSum += other.distortionSum;
    edgeCount += other.edgeCount;
    alignErrorSum += other.alignErrorSum;
}

bool ComputeSmoothingForce(const MeshMorphSettings& settings, const MorphMeshView& mesh,
                           const MorphStepPositions& positions, int v, float out[3])
{
    out[0] = out[1] = out[2] = 0.0f;
    const MorphOldPositions& old = positions.start;
    const float px = old.x[v], py = old.y[v], pz = old.z[v];
    if (mesh.indirectMesh != 0) {
        // A grid: the left, right, upper and lower neighbours that exist.
        if (mesh.gridXDim <= 0 || mesh.gridWidth <= 0)
            return false;
        const int column = v % mesh.gridXDim;
        int horizontal = 0, vertical = 0;
        auto add = [&](int n) {
            float x, y, z;
            positions.At(n, v, x, y, z);
            out[0] += x - px;
            out[1] += y - py;
            out[2] += z - pz;
        };
        if (column > 0) {
            add(v - 1);
            ++horizontal;
        }
        if (column + 1 < mesh.gridXDim && v + 1 < mesh.nVertices) {
            add(v + 1);
            ++horizontal;
        }
        if (v - mesh.gridWidth >= 0) {
            add(v - mesh.gridWidth);
            ++vertical;
        }
        if (v + mesh.gridWidth < mesh.nVertices) {
            add(v + mesh.gridWidth);
            ++vertical;
        }
        if (horizontal == 0 || vertical == 0) {
            out[0] = out[1] = out[2] = 0.0f;
            return false;
        }
        out[0] *= 0.25f;
        out[1] *= 0.25f;
        out[2] *= 0.25f;
        return true;
    }

    const MeshVertexRing& ring = mesh.rings[v];
    const int count = std::clamp<int>(ring.count, 0, 12);
    if (count == 0)
        return false;
    bool anyHidden = false;
    for (int k = 0; k < count; ++k)
        if (!Visible(mesh, ring.neighbour[k]))
            anyHidden = true;
    int used = 0;
    const float beta = settings.borderControl;
    for (int k = 0; k < count; ++k) {
        const int n = ring.neighbour[k];
        float nx, ny, nz;
        positions.At(n, v, nx, ny, nz);
        const float dx = nx - px, dy = ny - py, dz = nz - pz;
        if (!anyHidden) {
            out[0] += dx;
            out[1] += dy;
            out[2] += dz;
            ++used;
            continue;
        }
        if (!Visible(mesh, n))
            continue;
        MjbAddBorderPull(out, dx, dy, dz, beta, settings.meanEdgeLength);
        ++used;
    }
    return MjbMeanOver(out, used);
}

void ComputeDistortionForce(const MeshMorphSettings& settings, const MorphMeshView& mesh,
                            const MorphStepPositions& positions, int v, float& measure, float out[3],
                            MeshMorphSums& sums)
{
    const MorphOldPositions& old = positions.start;
    out[0] = out[1] = out[2] = 0.0f;
    measure = 0.0f;
    if (mesh.indirectMesh != 0)
        return;
    const MeshVertexRing& ring = mesh.rings[v];
    const int count = std::clamp<int>(ring.count, 0, 12);
    const float px = old.x[v], py = old.y[v], pz = old.z[v];
    int visible = 0;
    for (int k = 0; k < count; ++k) {
        const int n = ring.neighbour[k];
        if (!Visible(mesh, n))
            continue;
        ++visible;
        float nx, ny, nz;
        positions.At(n, v, nx, ny, nz);
        const float dx = px - nx, dy = py - ny, dz = pz - nz;
        const float dn = std::sqrt(dx * dx + dy * dy + dz * dz);
        measure += dn;
        if (!settings.useAvgLength) {
            if (dn > 0.001f) {
                const float L = mesh.refEdgeLengths ? mesh.refEdgeLengths[std::size_t(v) * 12 + k] : dn;
                const float f = (L - dn) / dn;
                out[0] += f * dx;
                out[1] += f * dy;
                out[2] += f * dz;
                if (v < n) {
                    sums.distortionSum += std::fabs(L - dn) / dn;
                    ++sums.edgeCount;
                }
            }
        } else if (dn != 0.0f) {
            const float f = (settings.meanEdgeLength - dn) / dn;
            out[0] += f * dx;
            out[1] += f * dy;
            out[2] += f * dz;
        }
    }
    if (settings.useAvgLength && visible > 0)
        measure /= float(visible);
}

bool CheckStepShrinksEdges(const MeshMorphSettings& settings, const MorphMeshView& mesh,
                           const MorphStepPositions& positions, int v, float measure, const float d[3])
{
    const MorphOldPositions& old = positions.start;
    if (mesh.indirectMesh != 0)
        return false;
    const MeshVertexRing& ring = mesh.rings[v];
    const int count = std::clamp<int>(ring.count, 0, 12);
    if (count == 0)
        return false;
    const float tx = old.x[v] + settings.lengthTau * d[0];
    const float ty = old.y[v] + settings.lengthTau * d[1];
    const float tz = old.z[v] + settings.lengthTau * d[2];
    float sum = 0.0f;
    for (int k = 0; k < count; ++k) {
        const int n = ring.neighbour[k];
        float nx, ny, nz;
        positions.At(n, v, nx, ny, nz);
        const float dx = tx - nx, dy = ty - ny, dz = tz - nz;
        sum += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return measure > sum / float(count);
}

namespace {

// The packed copy a vertex v of a range starting at `first` reads neighbour n
// from: the second copy when n has been moved already, else the copy from
// before the step (a select, not a branch: about half the neighbours come
// before their vertex).
inline const MeshPackedVertex* MjbPackedFor(int n, int v, int first, const MeshPackedVertex* packed,
                                            const MeshPackedVertex* packedOut)
{
    return MorphMovedBefore(n, v, first) ? packedOut : packed;
}

// ComputeSmoothingForce for an ordinary mesh, with the positions and the
// visibility read from the packed copies (the same operations): packed holds
// the mesh from before the step, packedOut the vertices of the range moved so
// far.
inline bool MjbSmoothingPacked(const MeshMorphSettings& settings, const MorphMeshView& mesh,
                               const MeshPackedVertex* packed, const MeshPackedVertex* packedOut, int first, int v,
                               float out[3])
{
    out[0] = out[1] = out[2] = 0.0f;
    const MeshVertexRing& ring = mesh.rings[v];
    const int count = std::clamp<int>(ring.count, 0, 12);
    if (count == 0)
        return false;
    const float px = packed[v].x, py = packed[v].y, pz = packed[v].z;
    MeshPackedVertex nb[12];
    bool anyHidden = false;
    for (int k = 0; k < count; ++k) {
        const int n = ring.neighbour[k];
        nb[k] = MjbPackedFor(n, v, first, packed, packedOut)[n];
        anyHidden = anyHidden || nb[k].state < 0;
    }
    if (!anyHidden) {
        for (int k = 0; k < count; ++k) {
            out[0] += nb[k].x - px;
            out[1] += nb[k].y - py;
            out[2] += nb[k].z - pz;
        }
        out[0] /= float(count);
        out[1] /= float(count);
        out[2] /= float(count);
        return true;
    }
    int used = 0;
    const float beta = settings.borderControl;
    for (int k = 0; k < count; ++k) {
        if (nb[k].state < 0)
            continue;
        MjbAddBorderPull(out, nb[k].x - px, nb[k].y - py, nb[k].z - pz, beta, settings.meanEdgeLength);
        ++used;
    }
    return MjbMeanOver(out, used);
}

// One morphing step of vertices [first, end), in index order: the new
// position of each vertex, moved or not, goes to out at once, and the
// vertices after it in the range read it there; every other position is read
// from old, the positions before the step (out may be the mesh itself, with
// old a copy of it). With packed and packedOut the smoothing reads the
// neighbours from the packed copies, and packedOut gets each new position at
// once.
void MjbStepRange(const MeshMorphSettings& s, const MorphMeshView& mesh, const MorphOldPositions& old,
                  const MorphOldPositions& outPositions, const MorphVolumeView& volume, const MorphBox& box,
                  int iteration, int first, int end, MeshMorphSums& sums, const MeshPackedVertex* packed = nullptr,
                  MeshPackedVertex* packedOut = nullptr)
{
    float* const outX = const_cast<float*>(outPositions.x);
    float* const outY = const_cast<float*>(outPositions.y);
    float* const outZ = const_cast<float*>(outPositions.z);
    first = std::max(first, 0);
    end = std::min(end, mesh.nVertices);
    const MorphStepPositions positions{old, outPositions, first};
    const bool packedReads = packed && packedOut && mesh.indirectMesh == 0;
    const int k = iteration + 1;
    const float ramp = float(s.nrOfIterations) * 0.05f;
    const bool findSurface = s.findSurfTau != 0.0f && !s.inflationMode && !s.morphTowardsSphere && !s.align &&
                             !s.smoothingMode && !s.unfoldingMode && !s.distortionCorrection;

    for (int v = first; v < end; ++v) {
        const int code = mesh.codes[v];
        const float X = old.x[v], Y = old.y[v], Z = old.z[v];
        if (code < 0 || (s.excludeConvex && code == 0) || (s.excludeConcave && code == 1) ||
            !MjbInBox(box, X, Y, Z)) {
            outX[v] = X;
            outY[v] = Y;
            outZ[v] = Z;
            if (packedReads)
                packedOut[v] = MeshPackedVertex{X, Y, Z, packed[v].state};
            continue;
        }

        // Surface finding, along the normal.
        float Fs = 0.0f;
        if (findSurface) {
            const float I = SampleVolume(volume, s.trilinearInterpolation, X, Y, Z);
            Fs = std::tanh((s.findSurfValue - I) * 0.01f) * s.findSurfTau;
        }

        // Towards the sphere.
        float Fi = 0.0f;
        float d[3] = {X - s.sphereCenter[0], Y - s.sphereCenter[1], Z - s.sphereCenter[2]};
        if (s.toSphereForce != 0.0f && s.morphTowardsSphere) {
            const float r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            Fi = std::tanh((s.sphereRadius - r) * 0.01f) * s.toSphereForce;
        }

        // Alignment with the sphere map.
        float Fa = 0.0f;
        float A[3] = {0.0f, 0.0f, 0.0f};
        if (s.alignForce != 0.0f && s.align && s.sphereMap && mesh.mapValues && s.sphereMapRadius != 0.0f) {
            const float c = std::clamp(d[2] / s.sphereMapRadius, -1.0f, 1.0f);
            const float theta = std::acos(c) * kRadToDeg;
            float phi = std::atan2(d[1], d[0]) * kRadToDeg;
            if (phi < 0.0f)
                phi += 360.0f;
            const float e = mesh.mapValues[v] - SphereMapAt(s.sphereMap, theta, phi);
            sums.alignErrorSum += std::fabs(e);
            const float theta2 =
                theta + (SphereMapAt(s.sphereMap, theta + 1.0f, phi) - SphereMapAt(s.sphereMap, theta - 1.0f, phi));
            const float sn = std::sin(theta * kDegToRad);
            const float phi2 =
                std::fabs(sn) > 0.0001f
                    ? phi + (SphereMapAt(s.sphereMap, theta, phi + 1.0f) - SphereMapAt(s.sphereMap, theta, phi - 1.0f)) /
                                sn
                    : 0.0f;
            if (theta2 >= 1.0f && theta2 <= 179.0f) {
                const float t = theta2 * kDegToRad, p = phi2 * kDegToRad;
                A[0] = s.sphereMapRadius * std::sin(t) * std::cos(p) - d[0];
                A[1] = s.sphereMapRadius * std::sin(t) * std::sin(p) - d[1];
                A[2] = s.sphereMapRadius * std::cos(t) - d[2];
                Fa = std::tanh(e) * s.alignForce;
            }
        }

        // Smoothing.
        float S[3] = {0.0f, 0.0f, 0.0f};
        float wS = 0.0f;
        if (s.smoothTau != 0.0f && (packedReads ? MjbSmoothingPacked(s, mesh, packed, packedOut, first, v, S)
                                                : ComputeSmoothingForce(s, mesh, positions, v, S)))
            wS = s.smoothTau;

        // Distortion, its weight ramping up over the first 5 % of the iterations.
        float D[3] = {0.0f, 0.0f, 0.0f};
        float wD = 0.0f;
        if (s.lengthTau != 0.0f && !s.smoothingMode) {
            float measure = 0.0f;
            ComputeDistortionForce(s, mesh, positions, v, measure, D, sums);
            wD = float(k) < ramp ? s.lengthTau * float(k) / ramp : s.lengthTau;
            if (s.safeLengthChange && !CheckStepShrinksEdges(s, mesh, positions, v, measure, D))
                wD = 0.0f;
        }

        float delta[3];
        for (int a = 0; a < 3; ++a)
            delta[a] = wD * D[a] + wS * S[a];
        if (s.unfoldingMode) {
            const float normalZ = mesh.nz[v];
            const bool kept = s.leftHemisphere ? normalZ >= 0.3f : normalZ <= -0.3f;
            if (!kept) {
                float a = 0.0f, b = 0.0f;
                bool scaled = false;
                const int patch = (code - 10000) / 2;
                if (s.colorIndexVectorsEnabled && code >= 10000 && patch < 10) {
                    a = s.colorIndexVectors[patch][1];
                    b = -s.colorIndexVectors[patch][2];
                    scaled = true;
                } else {
                    a = X - s.unfoldingCenter[1];
                    b = Y - s.unfoldingCenter[2];
                    scaled = std::sqrt(a * a + b * b) > 1.0f;
                    if (!scaled)
                        a = b = 0.0f;
                }
                const float len = std::sqrt(a * a + b * b);
                if (scaled && len > 0.0f) {
                    delta[0] += s.unfoldingSpeed * a / len;
                    delta[1] += s.unfoldingSpeed * b / len;
                }
            }
        } else if (s.align && s.alignForce != 0.0f) {
            for (int a = 0; a < 3; ++a)
                delta[a] += Fa * A[a] + Fi * d[a];
        } else if (s.morphTowardsSphere && s.toSphereForce != 0.0f) {
            for (int a = 0; a < 3; ++a)
                delta[a] += Fi * d[a];
        } else {
            delta[0] += Fs * mesh.nx[v];
            delta[1] += Fs * mesh.ny[v];
            delta[2] += Fs * mesh.nz[v];
        }

        outX[v] = X + delta[0];
        outY[v] = Y + delta[1];
        outZ[v] = Z + delta[2];
        if (packedReads)
            packedOut[v] = MeshPackedVertex{outX[v], outY[v], outZ[v], packed[v].state};
        sums.largestStep = std::max(sums.largestStep, std::fabs(delta[0]) + std::fabs(delta[1]) + std::fabs(delta[2]));
    }

    if (s.keepVerticesOnSphere) {
        for (int v = first; v < end; ++v) {
            const float dx = outX[v] - s.sphereCenter[0];
            const float dy = outY[v] - s.sphereCenter[1];
            const float dz = outZ[v] - s.sphereCenter[2];
            const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (len == 0.0f)
                continue; // the centre itself has no direction
            const float f = s.sphereRadius / len;
            outX[v] = s.sphereCenter[0] + dx * f;
            outY[v] = s.sphereCenter[1] + dy * f;
            outZ[v] = s.sphereCenter[2] + dz * f;
            if (packedReads)
                packedOut[v] = MeshPackedVertex{outX[v], outY[v], outZ[v], packed[v].state};
        }
    }
}

// The step of MjbStepRange for settings that leave the smoothing force
// alone (MorphStepSmoothingOnly) on an ordinary mesh packed before the step:
// the same operations in the same order for every vertex, without the tests
// and loads of the forces that are off. The position and visibility of a
// vertex are read from the packed copy, which holds the mesh's own, or from
// packedOut once the vertex has been moved in this range.
void MjbSmoothingStepRange(const MeshMorphSettings& s, const MorphMeshView& mesh, const MorphBox& box, int first,
                           int end, float* outX, float* outY, float* outZ, MeshMorphSums& sums,
                           const MeshPackedVertex* packed, MeshPackedVertex* packedOut)
{
    first = std::max(first, 0);
    end = std::min(end, mesh.nVertices);
    const float tau = s.smoothTau;
    const bool smoothing = tau != 0.0f;
    const MeshVertexRing* const rings = mesh.rings;
    const float* const nx = mesh.nx;
    const float* const ny = mesh.ny;
    const float* const nz = mesh.nz;
    float largest = sums.largestStep;
    for (int v = first; v < end; ++v) {
        const MeshPackedVertex P = packed[v];
        if (P.state < 0 || !MjbInBox(box, P.x, P.y, P.z)) {
            outX[v] = P.x;
            outY[v] = P.y;
            outZ[v] = P.z;
            packedOut[v] = P;
            continue;
        }
        float S0 = 0.0f, S1 = 0.0f, S2 = 0.0f;
        float wS = 0.0f;
        if (smoothing) {
            const MeshVertexRing& ring = rings[v];
            const int count = std::clamp<int>(ring.count, 0, 12);
            if (count > 0) {
                // The mean of the differences, as long as no neighbour is
                // hidden; a vertex beside a hidden one takes the border term.
                bool anyHidden = false;
                for (int k = 0; k < count; ++k) {
                    const int n = ring.neighbour[k];
                    const MeshPackedVertex N = MjbPackedFor(n, v, first, packed, packedOut)[n];
                    anyHidden = anyHidden || N.state < 0;
                    S0 += N.x - P.x;
                    S1 += N.y - P.y;
                    S2 += N.z - P.z;
                }
                if (!anyHidden) {
                    S0 /= float(count);
                    S1 /= float(count);
                    S2 /= float(count);
                    wS = tau;
                } else {
                    float S[3];
                    if (MjbSmoothingPacked(s, mesh, packed, packedOut, first, v, S))
                        wS = tau;
                    S0 = S[0];
                    S1 = S[1];
                    S2 = S[2];
                }
            }
        }
        // The general step's sum: the distortion term (0 · 0), the smoothing
        // and the surface-finding term along the normal (0 · normal).
        const float d0 = (0.0f + wS * S0) + 0.0f * nx[v];
        const float d1 = (0.0f + wS * S1) + 0.0f * ny[v];
        const float d2 = (0.0f + wS * S2) + 0.0f * nz[v];
        const float X = P.x + d0, Y = P.y + d1, Z = P.z + d2;
        outX[v] = X;
        outY[v] = Y;
        outZ[v] = Z;
        packedOut[v] = MeshPackedVertex{X, Y, Z, P.state};
        largest = std::max(largest, std::fabs(d0) + std::fabs(d1) + std::fabs(d2));
    }
    sums.largestStep = largest;
}

} // namespace

void MeshMorphStep(const MeshMorphSettings& s, MorphMeshView& mesh, const MorphOldPositions& old,
                   const MorphVolumeView& volume, const MorphBox& box, int iteration, int first, int end,
                   MeshMorphSums& sums)
{
    MjbStepRange(s, mesh, old, MorphOldPositions{mesh.x, mesh.y, mesh.z}, volume, box, iteration, first, end, sums);
}

void MeshMorphStepInto(const MeshMorphSettings& s, const MorphMeshView& mesh, const MorphVolumeView& volume,
                       const MorphBox& box, int iteration, int first, int end, float* outX, float* outY, float* outZ,
                       MeshMorphSums& sums, const MeshPackedVertex* packed, MeshPackedVertex* packedOut)
{
    if (g_bMeshMorphLeanStep && packed && packedOut && mesh.indirectMesh == 0 && mesh.rings &&
        MorphStepSmoothingOnly(s)) {
        MjbSmoothingStepRange(s, mesh, box, first, end, outX, outY, outZ, sums, packed, packedOut);
        return;
    }
    MjbStepRange(s, mesh, MorphOldPositions{mesh.x, mesh.y, mesh.z}, MorphOldPositions{outX, outY, outZ}, volume, box,
                 iteration, first, end, sums, packed, packedOut);
}

bool MorphStepSmoothingForceOnly(const MeshMorphSettings& s)
{
    const bool findSurface = s.findSurfTau != 0.0f && !s.inflationMode && !s.morphTowardsSphere && !s.align &&
                             !s.smoothingMode && !s.unfoldingMode && !s.distortionCorrection;
    const bool distortion = s.lengthTau != 0.0f && !s.smoothingMode;
    const bool aligning = s.align && s.alignForce != 0.0f;
    const bool towardsSphere = s.morphTowardsSphere && s.toSphereForce != 0.0f;
    return !findSurface && !distortion && !aligning && !towardsSphere;
}

bool MorphStepSmoothingOnly(const MeshMorphSettings& s)
{
    return MorphStepSmoothingForceOnly(s) && !s.unfoldingMode && !s.keepVerticesOnSphere && !s.excludeConvex &&
           !s.excludeConcave;
}

namespace {

// The triangle normal, inlined into the normals' loop.
inline void MjbTriangleNormal(const float p[9], float n[3])
{
    const float u[3] = {p[0] - p[3], p[1] - p[4], p[2] - p[5]};
    const float w[3] = {p[3] - p[6], p[4] - p[7], p[5] - p[8]};
    n[0] = u[1] * w[2] - u[2] * w[1];
    n[1] = u[2] * w[0] - u[0] * w[2];
    n[2] = u[0] * w[1] - u[1] * w[0];
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len == 0.0f)
        len = 1.0f;
    n[0] /= len;
    n[1] /= len;
    n[2] /= len;
}

} // namespace

void ComputeTriangleNormal(const float p[9], float n[3])
{
    MjbTriangleNormal(p, n);
}

void ComputeGridNormalsRange(MorphMeshView& mesh, int first, int end)
{
    const int n = mesh.nVertices;
    const int w = mesh.gridWidth;
    first = std::max(first, 0);
    end = std::min(end, n);
    if (w <= 0) {
        for (int g = first; g < end; ++g)
            mesh.nx[g] = mesh.ny[g] = mesh.nz[g] = 0.0f;
        return;
    }
    auto point = [&](int v, float* p) {
        p[0] = mesh.x[v];
        p[1] = mesh.y[v];
        p[2] = mesh.z[v];
    };
    for (int g = first; g < end; ++g) {
        const int row = g / w;
        const int up = g - w, down = g + w, right = g + 1, left = g - 1;
        const bool hasUp = up >= 0;
        const bool hasDown = down < n;
        const bool hasRight = right < n && right / w == row;
        const bool hasLeft = left >= 0 && left / w == row;
        // The four triangles around the vertex, each (first, vertex, second).
        const int pairs[4][2] = {{up, right}, {right, down}, {down, left}, {left, up}};
        const bool present[4] = {hasUp && hasRight, hasRight && hasDown, hasDown && hasLeft, hasLeft && hasUp};
        float sum[3] = {0.0f, 0.0f, 0.0f};
        int counted = 0;
        for (int k = 0; k < 4; ++k) {
            if (!present[k])
                continue;
            float p[9];
            point(pairs[k][0], p);
            point(g, p + 3);
            point(pairs[k][1], p + 6);
            float t[3];
            MjbTriangleNormal(p, t);
            sum[0] += t[0];
            sum[1] += t[1];
            sum[2] += t[2];
            ++counted;
        }
        // The mean, not normalised again.
        const float f = counted > 0 ? 1.0f / float(counted) : 0.0f;
        mesh.nx[g] = sum[0] * f;
        mesh.ny[g] = sum[1] * f;
        mesh.nz[g] = sum[2] * f;
    }
}

namespace {

// The vertices of a normals pass are taken in chunks; the triangles of a chunk
// go through the arithmetic side by side (four at a time with SSE: the same
// IEEE operations in the same order as one at a time, so the same bits).
constexpr int kMjbChunk = 128;
constexpr int kMjbChunkTriangles = kMjbChunk * 12 + 4;

struct MjbNormalsScratch {
    alignas(16) float ux[kMjbChunkTriangles], uy[kMjbChunkTriangles], uz[kMjbChunkTriangles];
    alignas(16) float wx[kMjbChunkTriangles], wy[kMjbChunkTriangles], wz[kMjbChunkTriangles];
    alignas(16) float sx[kMjbChunk + 4], sy[kMjbChunk + 4], sz[kMjbChunk + 4], counted[kMjbChunk + 4];
    int triangles[kMjbChunk];  // per vertex of the chunk; -1: hidden
};

// n = u x w normalised (a zero length counts as 1), written over u.
inline void MjbCrossNormalised(float& ux, float& uy, float& uz, float wx, float wy, float wz)
{
    const float n0 = uy * wz - uz * wy;
    const float n1 = uz * wx - ux * wz;
    const float n2 = ux * wy - uy * wx;
    float len = std::sqrt(n0 * n0 + n1 * n1 + n2 * n2);
    if (len == 0.0f)
        len = 1.0f;
    ux = n0 / len;
    uy = n1 / len;
    uz = n2 / len;
}

// (x, y, z) divided by c, then normalised (a zero length counts as 1), in place.
inline void MjbMeanNormalised(float& x, float& y, float& z, float c)
{
    const float n0 = x / c, n1 = y / c, n2 = z / c;
    float len = std::sqrt(n0 * n0 + n1 * n1 + n2 * n2);
    if (len == 0.0f)
        len = 1.0f;
    x = n0 / len;
    y = n1 / len;
    z = n2 / len;
}

#if defined(__SSE2__)
inline __m128 MjbLengthOrOne(__m128 n0, __m128 n1, __m128 n2)
{
    const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(n0, n0), _mm_mul_ps(n1, n1)), _mm_mul_ps(n2, n2)));
    const __m128 zero = _mm_cmpeq_ps(len, _mm_setzero_ps());
    return _mm_or_ps(_mm_and_ps(zero, _mm_set1_ps(1.0f)), _mm_andnot_ps(zero, len));
}
#endif

// The triangle normals [0, count) of the scratch, into ux, uy, uz.
void MjbTriangleNormals(MjbNormalsScratch& t, int count)
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        const __m128 ux = _mm_load_ps(t.ux + i), uy = _mm_load_ps(t.uy + i), uz = _mm_load_ps(t.uz + i);
        const __m128 wx = _mm_load_ps(t.wx + i), wy = _mm_load_ps(t.wy + i), wz = _mm_load_ps(t.wz + i);
        const __m128 n0 = _mm_sub_ps(_mm_mul_ps(uy, wz), _mm_mul_ps(uz, wy));
        const __m128 n1 = _mm_sub_ps(_mm_mul_ps(uz, wx), _mm_mul_ps(ux, wz));
        const __m128 n2 = _mm_sub_ps(_mm_mul_ps(ux, wy), _mm_mul_ps(uy, wx));
        const __m128 len = MjbLengthOrOne(n0, n1, n2);
        _mm_store_ps(t.ux + i, _mm_div_ps(n0, len));
        _mm_store_ps(t.uy + i, _mm_div_ps(n1, len));
        _mm_store_ps(t.uz + i, _mm_div_ps(n2, len));
    }
#endif
    for (; i < count; ++i)
        MjbCrossNormalised(t.ux[i], t.uy[i], t.uz[i], t.wx[i], t.wy[i], t.wz[i]);
}

// The vertex normals [0, count) of the scratch's sums, in place.
void MjbMeanNormals(MjbNormalsScratch& t, int count)
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        const __m128 c = _mm_load_ps(t.counted + i);
        const __m128 n0 = _mm_div_ps(_mm_load_ps(t.sx + i), c);
        const __m128 n1 = _mm_div_ps(_mm_load_ps(t.sy + i), c);
        const __m128 n2 = _mm_div_ps(_mm_load_ps(t.sz + i), c);
        const __m128 len = MjbLengthOrOne(n0, n1, n2);
        _mm_store_ps(t.sx + i, _mm_div_ps(n0, len));
        _mm_store_ps(t.sy + i, _mm_div_ps(n1, len));
        _mm_store_ps(t.sz + i, _mm_div_ps(n2, len));
    }
#endif
    for (; i < count; ++i)
        MjbMeanNormalised(t.sx[i], t.sy[i], t.sz[i], t.counted[i]);
}

// The normals of the visible vertices [first, end) of an ordinary mesh, the
// visibility read from codesBefore; hide(v) for a vertex without a triangle.
// Each vertex's normal is the mean of the normals of the triangles it forms
// with each pair of consecutive visible neighbours, normalised.
// The triangles (v, a, b) of vertex v as u = v - a and w = a - b, appended
// at count; returns how many, -1 for a hidden vertex. Positions and
// visibility from the packed copy when there is one, else from the mesh.
inline int MjbGatherTriangles(const MorphMeshView& mesh, const int* codesBefore, const MeshPackedVertex* packed,
                              int v, MjbNormalsScratch& t, int& count)
{
    const MeshVertexRing& ring = mesh.rings[v];
    const int ringCount = std::clamp<int>(ring.count, 0, 12);
    int made = 0;
    if (packed) {
        const MeshPackedVertex P = packed[v];
        if (P.state < 0)
            return -1;
        MeshPackedVertex A = packed[ring.neighbour[0]];
        for (int j = 0; j < ringCount; ++j) {
            const MeshPackedVertex B = packed[ring.neighbour[j + 1 < ringCount ? j + 1 : 0]];
            if (A.state >= 0 && B.state >= 0) {
                t.ux[count] = P.x - A.x;
                t.uy[count] = P.y - A.y;
                t.uz[count] = P.z - A.z;
                t.wx[count] = A.x - B.x;
                t.wy[count] = A.y - B.y;
                t.wz[count] = A.z - B.z;
                ++count;
                ++made;
            }
            A = B;
        }
        return made;
    }
    if (codesBefore[v] < 0)
        return -1;
    const float* const X = mesh.x;
    const float* const Y = mesh.y;
    const float* const Z = mesh.z;
    const float px = X[v], py = Y[v], pz = Z[v];
    for (int j = 0; j < ringCount; ++j) {
        const int a = ring.neighbour[j];
        const int b = ring.neighbour[j + 1 < ringCount ? j + 1 : 0];
        if (codesBefore[a] < 0 || codesBefore[b] < 0)
            continue;
        t.ux[count] = px - X[a];
        t.uy[count] = py - Y[a];
        t.uz[count] = pz - Z[a];
        t.wx[count] = X[a] - X[b];
        t.wy[count] = Y[a] - Y[b];
        t.wz[count] = Z[a] - Z[b];
        ++count;
        ++made;
    }
    return made;
}

template <class Hide>
void MjbVertexNormals(MorphMeshView& mesh, const int* codesBefore, const MeshPackedVertex* packed, int first, int end,
                      Hide&& hide)
{
    first = std::max(first, 0);
    end = std::min(end, mesh.nVertices);
    thread_local MjbNormalsScratch t;
    for (int c = first; c < end; c += kMjbChunk) {
        const int chunkEnd = std::min(end, c + kMjbChunk);
        int count = 0;
        for (int v = c; v < chunkEnd; ++v)
            t.triangles[v - c] = MjbGatherTriangles(mesh, codesBefore, packed, v, t, count);
        MjbTriangleNormals(t, count);
        // Each vertex's sum in ring order.
        int k = 0;
        for (int v = c; v < chunkEnd; ++v) {
            const int made = t.triangles[v - c];
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (int j = 0; j < made; ++j, ++k) {
                sum[0] += t.ux[k];
                sum[1] += t.uy[k];
                sum[2] += t.uz[k];
            }
            t.sx[v - c] = sum[0];
            t.sy[v - c] = sum[1];
            t.sz[v - c] = sum[2];
            t.counted[v - c] = made > 0 ? float(made) : 1.0f;
        }
        MjbMeanNormals(t, chunkEnd - c);
        for (int v = c; v < chunkEnd; ++v) {
            const int made = t.triangles[v - c];
            if (made < 0)
                continue;
            if (made > 0) {
                mesh.nx[v] = t.sx[v - c];
                mesh.ny[v] = t.sy[v - c];
                mesh.nz[v] = t.sz[v - c];
            } else {
                mesh.nx[v] = mesh.ny[v] = mesh.nz[v] = 0.0f;
                hide(v);
            }
        }
    }
}

} // namespace

void ComputeVertexNormalsRange(MorphMeshView& mesh, const int* codesBefore, int first, int end)
{
    if (mesh.indirectMesh != 0) {
        ComputeGridNormalsRange(mesh, first, end);
        return;
    }
    MjbVertexNormals(mesh, codesBefore, nullptr, first, end, [&mesh](int v) { mesh.codes[v] = -10000; });
}

void ComputeVertexNormalsRangeDeferred(MorphMeshView& mesh, int first, int end, std::vector<int>& hide,
                                       const MeshPackedVertex* packed)
{
    if (mesh.indirectMesh != 0) {
        ComputeGridNormalsRange(mesh, first, end);
        return;
    }
    MjbVertexNormals(mesh, mesh.codes, packed, first, end, [&hide](int v) { hide.push_back(v); });
}

void PackMeshVertices(const MorphMeshView& mesh, int first, int end, MeshPackedVertex* packed)
{
    for (int v = first; v < end; ++v) {
        const int state = mesh.codes[v] < 0 ? -1 : (mesh.rings && mesh.rings[v].count >= 10 ? 1 : 0);
        packed[v] = MeshPackedVertex{mesh.x[v], mesh.y[v], mesh.z[v], state};
    }
}

void PackMeshOnPool(int nWorkerThreads, const MorphMeshView& mesh, std::vector<MeshPackedVertex>& packed)
{
    packed.resize(std::size_t(std::max(mesh.nVertices, 0)));
    ForMeshBlocks(nWorkerThreads, mesh.nVertices, [&](int, int first, int end) { PackMeshVertices(mesh, first, end, packed.data()); });
}

void CMeshMorphThread::Execute()
{
    LowerJobThreadToBackground(m_creator);
    MeshMorphStep(*m_pSettings, *m_pMesh, m_Old, m_Volume, m_Box, m_nIteration, m_nFirst, m_nEnd, m_Sums);
}

void CVertexNormalThread::Execute()
{
    LowerJobThreadToBackground(m_creator);
    ComputeVertexNormalsRange(*m_pMesh, m_pCodesBefore, m_nFirst, m_nEnd);
}

MeshMorphSums RunMeshMorphStep(int nWorkerThreads, const MeshMorphSettings& settings, MorphMeshView& mesh,
                               const MorphOldPositions& old, const MorphVolumeView& volume, const MorphBox& box,
                               int iteration)
{
    MeshMorphSums sums;
    if (nWorkerThreads < 2) {
        MeshMorphStep(settings, mesh, old, volume, box, iteration, 0, mesh.nVertices, sums);
        return sums;
    }
    const auto jobs = RunJobsInTwoHalves<CMeshMorphThread>(0, mesh.nVertices, [&](CMeshMorphThread& job, int from, int to) {
        job.m_nFirst = from;
        job.m_nEnd = to;
        job.m_pSettings = &settings;
        job.m_pMesh = &mesh;
        job.m_Old = old;
        job.m_Volume = volume;
        job.m_Box = box;
        job.m_nIteration = iteration;
        job.m_creator = std::this_thread::get_id();
    });
    sums = jobs.first->m_Sums;
    sums.Add(jobs.second->m_Sums);
    return sums;
}

void RunVertexNormals(int nWorkerThreads, MorphMeshView& mesh)
{
    MeshNormalsWork work;
    RunVertexNormalsOnPool(nWorkerThreads, mesh, work);
}

int MeshPassThreads()
{
    // As many as the pool has, but no more than the processors the program may
    // run on: more threads than those only wait for each other.
    static const int threads =
        static_cast<int>(std::max(std::min(CWorkerPool::Instance().Threads(), AllowedProcessorCount()), 1u));
    return threads;
}

void ForMeshBlocks(int nWorkerThreads, int nVertices, const std::function<void(int block, int first, int end)>& body)
{
    const int blocks = MeshBlockCount(nVertices);
    if (blocks <= 0)
        return;
    const auto range = [&](int b) {
        body(b, b * kMeshBlockVertices, std::min(nVertices, (b + 1) * kMeshBlockVertices));
    };
    const int threads = std::min(std::max(nWorkerThreads, 1), MeshPassThreads());
    if (blocks == 1 || threads == 1) {
        for (int b = 0; b < blocks; ++b)
            range(b);
        return;
    }
    CWorkerPool::Instance().ParallelForChunks(threads, 0, blocks, 1, [&](int first, int end) {
        for (int b = first; b < end; ++b)
            range(b);
    });
}

int RunVertexNormalsOnPool(int nWorkerThreads, MorphMeshView& mesh, MeshNormalsWork& work, MeshPackedVertex* packed)
{
    if (mesh.nVertices <= 0)
        return 0;
    const int blocks = MeshBlockCount(mesh.nVertices);
    if (work.hide.size() < std::size_t(blocks))
        work.hide.resize(std::size_t(blocks));
    if (mesh.indirectMesh != 0) {
        packed = nullptr;
    } else if (!packed) {
        PackMeshOnPool(nWorkerThreads, mesh, work.packed);
        packed = work.packed.data();
    }
    ForMeshBlocks(nWorkerThreads, mesh.nVertices, [&](int block, int first, int end) {
        std::vector<int>& hide = work.hide[std::size_t(block)];
        hide.clear();
        ComputeVertexNormalsRangeDeferred(mesh, first, end, hide, packed);
    });
    // Every block read the codes as they were before the pass.
    int hidden = 0;
    if (mesh.indirectMesh == 0)
        for (int b = 0; b < blocks; ++b)
            for (int v : work.hide[std::size_t(b)]) {
                mesh.codes[v] = -10000;
                packed[v].state = -1;
                ++hidden;
            }
    return hidden;
}

MeshMorphSums RunMeshMorphStepOnPool(int nWorkerThreads, const MeshMorphSettings& settings, const MorphMeshView& mesh,
                                     const MorphVolumeView& volume, const MorphBox& box, int iteration, float* outX,
                                     float* outY, float* outZ, const MeshPackedVertex* packed,
                                     MeshPackedVertex* packedOut)
{
    const int n = std::max(mesh.nVertices, 0);
    const int jobs = nWorkerThreads >= 2 ? 2 : 1;
    MeshMorphSums jobSums[2];
    // One job over all vertices on this thread, or two over the halves, of
    // which neither reads what the other writes.
    RunInHalves(jobs, 0, n, [&](int first, int end) {
        if (first >= end)
            return;
        // Summed on this thread's stack: the two entries share a cache line.
        MeshMorphSums sums;
        MeshMorphStepInto(settings, mesh, volume, box, iteration, first, end, outX, outY, outZ, sums, packed,
                          packedOut);
        jobSums[jobs == 2 && end == n ? 1 : 0] = sums;
    });
    MeshMorphSums sums = jobSums[0];
    if (jobs == 2)
        sums.Add(jobSums[1]);
    return sums;
}
