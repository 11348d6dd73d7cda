#pragma once
// Synthetic volumes for the rendering and realignment tests.

#include "math/3dMatrix.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace phantom {

struct Volume {
    int nx = 0, ny = 0, nz = 0;
    std::vector<std::uint8_t> bytes;

    Volume(int x, int y, int z, std::uint8_t fill = 0)
        : nx(x), ny(y), nz(z), bytes(static_cast<std::size_t>(x) * y * z, fill)
    {
    }
    std::size_t Index(int x, int y, int z) const { return (static_cast<std::size_t>(z) * ny + y) * nx + x; }
    std::uint8_t& At(int x, int y, int z) { return bytes[Index(x, y, z)]; }
    std::uint8_t At(int x, int y, int z) const { return bytes[Index(x, y, z)]; }
};

// A ball of the given value (voxel centres within the radius).
inline Volume Sphere(int n, float cx, float cy, float cz, float radius, std::uint8_t value)
{
    Volume v(n, n, n);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float dx = x - cx, dy = y - cy, dz = z - cz;
                if (dx * dx + dy * dy + dz * dz <= radius * radius)
                    v.At(x, y, z) = value;
            }
    return v;
}

// An axis-aligned block [lo, hi] on every axis.
inline Volume Cube(int n, int lo, int hi, std::uint8_t value)
{
    Volume v(n, n, n);
    for (int z = lo; z <= hi; ++z)
        for (int y = lo; y <= hi; ++y)
            for (int x = lo; x <= hi; ++x)
                v.At(x, y, z) = value;
    return v;
}

// A head-like intensity at a point relative to the volume centre: an
// ellipsoid of 140 with edges about a voxel wide, dark (CSF-like, below the
// realignment's background level) and bright ellipsoids inside it that cross
// the three central planes at slants.
inline float Ellipsoid(float x, float y, float z, const float e[6])
{
    const float dx = (x - e[0]) / e[3], dy = (y - e[1]) / e[4], dz = (z - e[2]) / e[5];
    const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float smallest = std::fmin(e[3], std::fmin(e[4], e[5]));
    const float d = (r - 1.0f) * smallest;  // about the distance from the surface
    return 1.0f / (1.0f + std::exp(d / 0.4f));
}

inline float Head(float x, float y, float z)
{
    // features laid out for a head of about 100 voxels across
    constexpr float kScale = 1.15f;
    x /= kScale;
    y /= kScale;
    z /= kScale;
    static const float head[6] = {0.0f, 0.0f, 0.0f, 46.0f, 38.0f, 42.0f};
    static const float dark[][6] = {
        {12.0f, 0.0f, -6.0f, 12.0f, 5.0f, 4.0f}, {-10.0f, 6.0f, 0.0f, 5.0f, 12.0f, 6.0f},
        {0.0f, -10.0f, 12.0f, 4.0f, 6.0f, 12.0f}, {-18.0f, 0.0f, 15.0f, 6.0f, 6.0f, 9.0f},
        {16.0f, -14.0f, 0.0f, 7.0f, 4.0f, 8.0f}, {0.0f, 15.0f, -14.0f, 5.0f, 5.0f, 8.0f},
    };
    static const float bright[][6] = {
        {22.0f, 0.0f, 14.0f, 6.0f, 4.0f, 8.0f}, {-22.0f, -12.0f, 0.0f, 5.0f, 9.0f, 5.0f},
        {0.0f, 10.0f, 22.0f, 8.0f, 6.0f, 4.0f},
    };
    float inner = 140.0f;
    for (const auto& e : dark)
        inner -= 120.0f * Ellipsoid(x, y, z, e);
    for (const auto& e : bright)
        inner += 80.0f * Ellipsoid(x, y, z, e);
    const float v = std::fmax(inner, 0.0f) * Ellipsoid(x, y, z, head);
    return v > 225.0f ? 225.0f : v;
}

// The head sampled at every voxel (centre at half the sizes).
inline Volume HeadVolume(int nx, int ny, int nz)
{
    Volume v(nx, ny, nz);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                v.At(x, y, z) = static_cast<std::uint8_t>(Head(x - 0.5f * nx, y - 0.5f * ny, z - 0.5f * nz) + 0.5f);
    return v;
}

// The head moved so that sampling it at Rotate(-rx, -ry, -rz)·q - t + centre
// gives the head at q: the volume a realignment with parameters (t, r) brings
// back onto HeadVolume.
inline Volume MovedHeadVolume(int nx, int ny, int nz, float tx, float ty, float tz, float rx, float ry, float rz)
{
    C3dMatrix rot;
    rot.Rotate(-rx, -ry, -rz);
    Volume v(nx, ny, nz);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                const float px = x - 0.5f * nx + tx, py = y - 0.5f * ny + ty, pz = z - 0.5f * nz + tz;
                // q = rotᵀ·(p - centre + t)
                const float* m = rot.m;
                const float qx = m[0] * px + m[4] * py + m[8] * pz;
                const float qy = m[1] * px + m[5] * py + m[9] * pz;
                const float qz = m[2] * px + m[6] * py + m[10] * pz;
                v.At(x, y, z) = static_cast<std::uint8_t>(Head(qx, qy, qz) + 0.5f);
            }
    return v;
}

}  // namespace phantom
