#include "view2d/render/ObliqueAxes.h"

#include <cmath>

namespace gy {

ObliqueAxes MakeObliqueAxes(const ObliqueAngles& g, int volumeWidth, bool signConvention)
{
    ObliqueAxes f;
    const float traCor = signConvention ? -g.traCor : g.traCor;
    f.matrix.Rotate(-g.traSag, g.sagCor, traCor);
    const float w = static_cast<float>(volumeWidth > 0 ? volumeWidth : 1);
    f.matrix.Scale(g.fovY / w, g.fovZ / w, g.fovX / w);
    const C3dPoint a = f.matrix.Transform(1.0f, 0.0f, 0.0f);
    const C3dPoint b = f.matrix.Transform(0.0f, 0.0f, signConvention ? -1.0f : 1.0f);
    f.rows = C3dVector(a.x, a.y, a.z);
    f.columns = C3dVector(b.x, b.y, b.z);
    const C3dVector n = CrossProduct(f.rows, f.columns);
    const double len = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    if (len > 0.0 && std::isfinite(len))
        f.normal = C3dVector(static_cast<float>(n.x / len), static_cast<float>(n.y / len),
                             static_cast<float>(n.z / len));
    else
        f.normal = C3dVector(0.0f, 0.0f, 0.0f);
    return f;
}

}  // namespace gy
