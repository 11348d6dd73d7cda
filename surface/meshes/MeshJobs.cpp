#include "surface/meshes/MeshJobs.h"

#include "volume/vtc/IdlePriority.h"

#include <algorithm>
#include <cmath>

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

// A job that runs on a thread of its own works at idle priority (the
// creator's thread, the user interface's, keeps its own). A job whose
// creator is not named stays at its thread's priority.
void LowerJobThreadToIdle(std::thread::id creator)
{
    if (g_bMeshJobsAtIdlePriority && creator != std::thread::id() && std::this_thread::get_id() != creator)
        gy::LowerCurrentThreadToIdle();
}

} // namespace

bool g_bMeshJobsAtIdlePriority = true;

bool VertexInMorphBox(const MorphBox& box, float X, float Y, float Z)
{
    // Coordinates far outside any box are outside (and safe to convert).
    if (!(std::fabs(X) < 1.0e6f && std::fabs(Y) < 1.0e6f && std::fabs(Z) < 1.0e6f))
        return false;
    const int ix = static_cast<int>(X), iy = static_cast<int>(Y), iz = static_cast<int>(Z);
    return ix >= box.xStart && ix < box.xEnd && iy >= box.yStart && iy < box.yEnd && iz >= box.zStart &&
           iz < box.zEnd;
}

void MeshMorphSums::Add(const MeshMorphSums& other)
{
    largestStep = std::max(largestStep, other.largestStep);
    distortionSum += other.distortionSum;
    edgeCount += other.edgeCount;
    alignErrorSum += other.alignErrorSum;
}

bool ComputeSmoothingForce(const MeshMorphSettings& settings, const MorphMeshView& mesh, const MorphOldPositions& old,
                           int v, float out[3])
{
    out[0] = out[1] = out[2] = 0.0f;
    const float px = old.x[v], py = old.y[v], pz = old.z[v];
    if (mesh.indirectMesh != 0) {
        // A grid: the left, right, upper and lower neighbours that exist.
        if (mesh.gridXDim <= 0 || mesh.gridWidth <= 0)
            return false;
        const int column = v % mesh.gridXDim;
        int horizontal = 0, vertical = 0;
        auto add = [&](int n) {
            out[0] += old.x[n] - px;
            out[1] += old.y[n] - py;
            out[2] += old.z[n] - pz;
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
        const float dx = old.x[n] - px, dy = old.y[n] - py, dz = old.z[n] - pz;
        if (!anyHidden) {
            out[0] += dx;
            out[1] += dy;
            out[2] += dz;
            ++used;
            continue;
        }
        if (!Visible(mesh, n))
            continue;
        const float dn = std::sqrt(dx * dx + dy * dy + dz * dz);
        // A neighbour on the vertex itself has no direction to the border term.
        const float pull = dn > 0.0f ? beta * (dn - settings.meanEdgeLength) / dn : 0.0f;
        out[0] += pull * dx + (1.0f - beta) * dx;
        out[1] += pull * dy + (1.0f - beta) * dy;
        out[2] += pull * dz + (1.0f - beta) * dz;
        ++used;
    }
    if (used == 0)
        return false;
    out[0] /= float(used);
    out[1] /= float(used);
    out[2] /= float(used);
    return true;
}

void ComputeDistortionForce(const MeshMorphSettings& settings, const MorphMeshView& mesh,
                            const MorphOldPositions& old, int v, float& measure, float out[3], MeshMorphSums& sums)
{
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
        const float dx = px - old.x[n], dy = py - old.y[n], dz = pz - old.z[n];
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
                           const MorphOldPositions& old, int v, float measure, const float d[3])
{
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
        const float dx = tx - old.x[n], dy = ty - old.y[n], dz = tz - old.z[n];
        sum += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return measure > sum / float(count);
}

void MeshMorphStep(const MeshMorphSettings& s, MorphMeshView& mesh, const MorphOldPositions& old,
                   const MorphVolumeView& volume, const MorphBox& box, int iteration, int first, int end,
                   MeshMorphSums& sums)
{
    first = std::max(first, 0);
    end = std::min(end, mesh.nVertices);
    const int k = iteration + 1;
    const float ramp = float(s.nrOfIterations) * 0.05f;
    const bool findSurface = s.findSurfTau != 0.0f && !s.inflationMode && !s.morphTowardsSphere && !s.align &&
                             !s.smoothingMode && !s.unfoldingMode && !s.distortionCorrection;

    for (int v = first; v < end; ++v) {
        const int code = mesh.codes[v];
        const float X = old.x[v], Y = old.y[v], Z = old.z[v];
        if (code < 0 || (s.excludeConvex && code == 0) || (s.excludeConcave && code == 1) ||
            !VertexInMorphBox(box, X, Y, Z))
            continue;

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
        if (s.smoothTau != 0.0f && ComputeSmoothingForce(s, mesh, old, v, S))
            wS = s.smoothTau;

        // Distortion, its weight ramping up over the first 5 % of the iterations.
        float D[3] = {0.0f, 0.0f, 0.0f};
        float wD = 0.0f;
        if (s.lengthTau != 0.0f && !s.smoothingMode) {
            float measure = 0.0f;
            ComputeDistortionForce(s, mesh, old, v, measure, D, sums);
            wD = float(k) < ramp ? s.lengthTau * float(k) / ramp : s.lengthTau;
            if (s.safeLengthChange && !CheckStepShrinksEdges(s, mesh, old, v, measure, D))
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

        mesh.x[v] = X + delta[0];
        mesh.y[v] = Y + delta[1];
        mesh.z[v] = Z + delta[2];
        sums.largestStep = std::max(sums.largestStep, std::fabs(delta[0]) + std::fabs(delta[1]) + std::fabs(delta[2]));
    }

    if (s.keepVerticesOnSphere) {
        for (int v = first; v < end; ++v) {
            const float dx = mesh.x[v] - s.sphereCenter[0];
            const float dy = mesh.y[v] - s.sphereCenter[1];
            const float dz = mesh.z[v] - s.sphereCenter[2];
            const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (len == 0.0f)
                continue; // the centre itself has no direction
            const float f = s.sphereRadius / len;
            mesh.x[v] = s.sphereCenter[0] + dx * f;
            mesh.y[v] = s.sphereCenter[1] + dy * f;
            mesh.z[v] = s.sphereCenter[2] + dz * f;
        }
    }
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

void ComputeVertexNormalsRange(MorphMeshView& mesh, const int* codesBefore, int first, int end)
{
    if (mesh.indirectMesh != 0) {
        ComputeGridNormalsRange(mesh, first, end);
        return;
    }
    first = std::max(first, 0);
    end = std::min(end, mesh.nVertices);
    for (int v = first; v < end; ++v) {
        if (codesBefore[v] < 0)
            continue;
        const MeshVertexRing& ring = mesh.rings[v];
        const int count = std::clamp<int>(ring.count, 0, 12);
        float sum[3] = {0.0f, 0.0f, 0.0f};
        int counted = 0;
        for (int j = 0; j < count; ++j) {
            const int a = ring.neighbour[j];
            const int b = ring.neighbour[j + 1 < count ? j + 1 : 0];
            if (codesBefore[a] < 0 || codesBefore[b] < 0)
                continue;
            const float p[9] = {mesh.x[v], mesh.y[v], mesh.z[v], mesh.x[a], mesh.y[a],
                                mesh.z[a], mesh.x[b], mesh.y[b], mesh.z[b]};
            float n[3];
            MjbTriangleNormal(p, n);
            sum[0] += n[0];
            sum[1] += n[1];
            sum[2] += n[2];
            ++counted;
        }
        if (counted > 0) {
            float n[3] = {sum[0] / float(counted), sum[1] / float(counted), sum[2] / float(counted)};
            float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (len == 0.0f)
                len = 1.0f;
            mesh.nx[v] = n[0] / len;
            mesh.ny[v] = n[1] / len;
            mesh.nz[v] = n[2] / len;
        } else {
            mesh.nx[v] = mesh.ny[v] = mesh.nz[v] = 0.0f;
            mesh.codes[v] = -10000;
        }
    }
}

void CMeshMorphThread::Execute()
{
    LowerJobThreadToIdle(m_creator);
    MeshMorphStep(*m_pSettings, *m_pMesh, m_Old, m_Volume, m_Box, m_nIteration, m_nFirst, m_nEnd, m_Sums);
}

void CVertexNormalThread::Execute()
{
    LowerJobThreadToIdle(m_creator);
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
    if (mesh.nVertices <= 0)
        return;
    // Every vertex decides by the codes as they were before the pass (a grid
    // reads no codes).
    std::vector<int> codesBefore;
    if (mesh.indirectMesh == 0)
        codesBefore.assign(mesh.codes, mesh.codes + mesh.nVertices);
    if (nWorkerThreads < 2) {
        ComputeVertexNormalsRange(mesh, codesBefore.data(), 0, mesh.nVertices);
        return;
    }
    RunJobsInTwoHalves<CVertexNormalThread>(0, mesh.nVertices, [&](CVertexNormalThread& job, int from, int to) {
        job.m_nFirst = from;
        job.m_nEnd = to;
        job.m_pMesh = &mesh;
        job.m_pCodesBefore = codesBefore.data();
        job.m_creator = std::this_thread::get_id();
    });
}
