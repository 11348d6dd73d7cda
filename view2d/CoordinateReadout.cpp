#include "view2d/CoordinateReadout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "math/3dMatrix.h"

namespace gy {

namespace {

// (a - b) x size / (c - d) in floating point; 0 when c equals d.
double Segment(double a, double b, double size, double c, double d)
{
    const double den = c - d;
    if (den == 0.0)
        return 0.0;
    return (a - b) * size / den;
}

int Truncate(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

}  // namespace

int ReadoutRound(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::floor(std::clamp(v, -1e9, 1e9) + 0.5));
}

void MapACPCToTalairach(const ReadoutLandmarks& l, float& p1, float& p2, float& p3)
{
    const double m = ReadoutRound(p1), n = ReadoutRound(p2), r = ReadoutRound(p3);
    const int(&AC)[3] = l.point[0];
    const int(&PC)[3] = l.point[1];
    const int(&AP)[3] = l.point[2];
    const int(&PP)[3] = l.point[3];
    const int(&SP)[3] = l.point[4];
    const int(&IP)[3] = l.point[5];
    const int(&L7)[3] = l.point[6];
    const int(&L8)[3] = l.point[7];

    double t1;
    if (m <= AC[0])
        t1 = 128.0 - Segment(AC[0], m, 70.0, AC[0], AP[0]);
    else if (m <= PC[0])
        t1 = 128.0 + Segment(m, AC[0], 23.0, PC[0], AC[0]);
    else
        t1 = 151.0 + Segment(m, PC[0], 79.0, PP[0], PC[0]);

    double t2;
    if (n <= AC[1])
        t2 = 128.0 - Segment(AC[1], n, 74.0, AC[1], SP[1]);
    else
        t2 = 128.0 + Segment(n, AC[1], 42.0, IP[1], AC[1]);

    double t3;
    if (r <= AC[2])
        t3 = 128.0 - Segment(AC[2], r, 68.0, AC[2], L7[2]);
    else
        t3 = 128.0 + Segment(r, AC[2], 68.0, L8[2], AC[2]);

    p1 = static_cast<float>(t1);
    p2 = static_cast<float>(t2);
    p3 = static_cast<float>(t3);
}

ReadoutResult ComputeCoordinateReadout(const ReadoutFiles& files, const int dims[3], const int documentAC[3],
                                       float x, float y, float z)
{
    const ReadoutTransform& t = files.transform;
    const float X = static_cast<float>(dims[0]), Y = static_cast<float>(dims[1]), Z = static_cast<float>(dims[2]);
    const int longest = std::max(dims[0], dims[1]);
    const int pad = dims[2] < longest ? (longest - dims[2]) / 2 : 0;

    C3dMatrix m;
    m.Scale(t.fovY / X, t.fovZ / X, t.fovX / X);
    m.Rotate(0.0f, 0.0f, -t.traCor);
    m.Rotate(0.0f, -t.sagCor, 0.0f);
    m.Rotate(t.traSag, 0.0f, 0.0f);
    m.Translate(X / 2 - t.position[0], Y / 2 - t.position[1], Z / 2 - t.position[2]);

    const C3dPoint q = m.Transform(x - X / 2, y - Y / 2, z - Z / 2 - static_cast<float>(pad));
    ReadoutResult r;
    r.acpc[0] = q.x + X / 2;
    r.acpc[1] = q.y + Y / 2;
    r.acpc[2] = q.z + Z / 2;

    float t1 = r.acpc[0], t2 = r.acpc[1], t3 = r.acpc[2];
    MapACPCToTalairach(files.landmarks, t1, t2, t3);
    r.talairach[0] = static_cast<float>(documentAC[2]) - t3;
    r.talairach[1] = static_cast<float>(documentAC[0]) - t1;
    r.talairach[2] = static_cast<float>(documentAC[1]) - t2;
    return r;
}

std::string CoordinateReadoutText(float x, float y, float z, const ReadoutResult& r)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "2D -> 3D:  x = %i, y = %i, z = %i\n3D -> 3D:  x = %i, y = %i, z = %i\nTAL:   x = %i, y = %i, z = %i",
                  Truncate(x), Truncate(y), Truncate(z), ReadoutRound(r.acpc[0]), ReadoutRound(r.acpc[1]),
                  ReadoutRound(r.acpc[2]), ReadoutRound(r.talairach[0]), ReadoutRound(r.talairach[1]),
                  ReadoutRound(r.talairach[2]));
    return text;
}

}  // namespace gy
