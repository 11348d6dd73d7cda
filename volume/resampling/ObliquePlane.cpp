#include "volume/resampling/ObliquePlane.h"

namespace gy {

C3dMatrix ObliqueMatrix(const ResliceGeometry& g, int a, int b, int c)
{
    C3dMatrix m;
    m.Translate(g.cursorX - 0.5f * static_cast<float>(a), g.cursorY - 0.5f * static_cast<float>(b),
                g.cursorZ - 0.5f * static_cast<float>(c));
    m.Rotate(-g.angleTraSag, g.angleSagCor, g.angleTraCor);
    const float fa = static_cast<float>(a);
    m.Scale(g.fovY / fa, g.fovZ / fa, g.fovX / fa);
    return m;
}

C3dMatrix InverseObliqueMatrix(const ResliceGeometry& g, int a, int b, int c)
{
    C3dMatrix m;
    const float fa = static_cast<float>(a);
    m.Scale(g.fovY / fa, g.fovZ / fa, g.fovX / fa);
    m.Rotate(0.0f, 0.0f, -g.angleTraCor);
    m.Rotate(0.0f, -g.angleSagCor, 0.0f);
    m.Rotate(g.angleTraSag, 0.0f, 0.0f);
    m.Translate(-(g.cursorX - 0.5f * static_cast<float>(a)), -(g.cursorY - 0.5f * static_cast<float>(b)),
                -(g.cursorZ - 0.5f * static_cast<float>(c)));
    return m;
}

namespace {

enum class Plane { Sag, Tra, Cor };

// Volume point of image pixel (row r, column k) of the plane.
inline void PlanePoint(Plane plane, int r, int k, int a, int b, int c, int zoff, float& x, float& y, float& z)
{
    switch (plane) {
    case Plane::Sag:
        x = static_cast<float>(k);
        y = static_cast<float>(r);
        z = static_cast<float>(c / 2);
        break;
    case Plane::Tra:
        x = static_cast<float>(r);
        y = static_cast<float>(b / 2);
        z = static_cast<float>(k - zoff);
        break;
    case Plane::Cor:
        x = static_cast<float>(a / 2);
        y = static_cast<float>(r);
        z = static_cast<float>(k - zoff);
        break;
    }
}

}  // namespace

bool RenderObliquePlane(const VolumeView<std::uint8_t>& volume, const ObliquePlaneRequest& request, std::uint8_t* out,
                        std::ptrdiff_t stride)
{
    if (!volume.Valid() || out == nullptr)
        return false;
    Plane plane;
    if (request.showCor)
        plane = Plane::Cor;
    else if (request.showTra)
        plane = Plane::Tra;
    else if (request.showSag)
        plane = Plane::Sag;
    else
        return false;

    const int a = volume.dimX, b = volume.dimY, c = volume.dimZ;
    const int m = ObliquePlaneSide(a, b);
    const int zoff = c < m ? (m - c) / 2 : 0;
    const C3dMatrix matrix = ObliqueMatrix(request.geometry, a, b, c);
    const float ha = 0.5f * static_cast<float>(a), hb = 0.5f * static_cast<float>(b),
                hc = 0.5f * static_cast<float>(c);
    const Sampler sampler = request.sampler.Choice();
    const SincKernel kernel = KernelForSampler(sampler, request.sampler.sincRadius, SincForm::Direct);

    RunParallelRanges(m, request.threads, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            std::uint8_t* row = out + static_cast<std::ptrdiff_t>(r) * stride;
            for (int k = 0; k < m; ++k) {
                float x = 0.0f, y = 0.0f, z = 0.0f;
                PlanePoint(plane, r, k, a, b, c, zoff, x, y, z);
                const C3dPoint p = matrix.Transform(x - ha, y - hb, z - hc);
                const float px = p.x + ha, py = p.y + hb, pz = p.z + hc;
                row[k] = SampleWith<ClampSincToByte>(sampler, kernel, volume, px, py, pz);
            }
        }
    });
    return true;
}

}  // namespace gy
