#include "document/creation/SlicePositionFile.h"

#include <cmath>
#include <cstdio>

double SlicePositionGap(const SlicePositions& p)
{
    if (p.siemensMosaic || p.sliceGap >= 0.0)
        return p.sliceGap;
    if (p.slices < 2)
        return 0.0;
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k)
        d2 += (p.last[k] - p.first[k]) * (p.last[k] - p.first[k]);
    const double n1 = p.slices - 1;
    return (std::sqrt(d2) - n1 * p.sliceThickness) / n1;
}

void SlicePositionTranslation(const SlicePositions& p, double t[3])
{
    if (p.siemensMosaic) {
        const double D = (p.slices - 1) * (p.sliceThickness + p.sliceGap);
        t[0] = p.last[0];
        t[1] = p.last[1] + D * p.colDir[2] * 0.5;
        t[2] = p.last[2] - D * p.colDir[1] * 0.5;
        return;
    }
    for (int k = 0; k < 3; ++k)
        t[k] = (p.first[k] + p.last[k]) / 2.0;
}

std::string FormatSlicePositionFile(const SlicePositions& p)
{
    double t[3];
    SlicePositionTranslation(p, t);
    const double gap = SlicePositionGap(p);
    char b[2048];
    std::snprintf(b, sizeof b,
                  "FileVersion:               2\n"
                  "ProjectType:             %s\n"
                  "NrOfSlices:       %10.0f\n"
                  "TranslationX:     %10.6f\n"
                  "TranslationY:     %10.6f\n"
                  "TranslationZ:     %10.6f\n"
                  "RowDirX:          %10.6f\n"
                  "RowDirY:          %10.6f\n"
                  "RowDirZ:          %10.6f\n"
                  "ColDirX:          %10.6f\n"
                  "ColDirY:          %10.6f\n"
                  "ColDirZ:          %10.6f\n"
                  "MatrixRows:       %10.0f\n"
                  "MatrixCols:       %10.0f\n"
                  "FoVRows:          %10.0f\n"
                  "FoVCols:          %10.0f\n"
                  "SliceThickness:   %10.6f\n"
                  "GapThickness:     %10.6f\n"
                  "CoordinateSystem: %10i\n",
                  p.vmr ? "VMR" : "FMR", static_cast<double>(p.slices), t[0], t[1], t[2], p.rowDir[0], p.rowDir[1],
                  p.rowDir[2], p.colDir[0], p.colDir[1], p.colDir[2], static_cast<double>(p.rows),
                  static_cast<double>(p.columns), static_cast<double>(p.fovRows), static_cast<double>(p.fovColumns),
                  p.sliceThickness, gap, p.coordinateSystem);
    return b;
}
