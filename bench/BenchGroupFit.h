#pragma once
// The lean numpy fit of a group of study VTCs that the group-fit benchmarks
// run beside the program's fit (bench_multi_study_glm.cpp,
// bench_multi_study_glm_files.cpp): each study's courses read whole,
// z-transformed, its betas from its own 3-column normal equations (two
// predictors, ((t + 11k) / 15) mod 2 = 1, and the constant), its residual sum
// of squares; then the t of the summed first betas over the pooled residual
// variance. Arguments: the volumes, the voxels, the study files. Printed: the
// seconds of the timed part (reading included).

#include "document/formats/VtcFile.h"

namespace gybench {

// The header of a group-fit study VTC: nx x ny x nz voxels of 3 mm from
// (30, 30, 30), `volumes` volumes.
inline gy::VtcHeader GroupFitBoxHeader(int volumes, int nx, int ny, int nz)
{
    gy::VtcHeader h;
    h.volumes = volumes;
    h.resolution = 3;
    h.xStart = h.yStart = h.zStart = 30;
    h.xEnd = 30 + 3 * nx;
    h.yEnd = 30 + 3 * ny;
    h.zEnd = 30 + 3 * nz;
    return h;
}

inline const char* const kGroupFitNumpyScript = R"(
import os, sys, time, numpy as np
vols = int(sys.argv[1]); S = int(sys.argv[2]); files = sys.argv[3:]
t = np.arange(vols)
Xs = np.column_stack([(((t + 11 * k) // 15) % 2 == 1).astype(np.float64) for k in range(2)] + [np.ones(vols)])
t0 = time.perf_counter()
A = np.linalg.inv(Xs.T @ Xs)
con = np.zeros(S); rss = np.zeros(S); var = 0.0
for f in files:
    Y = np.fromfile(f, dtype=np.uint16, offset=os.path.getsize(f) - 2 * S * vols).reshape(S, vols).astype(np.float64)
    sd = Y.std(1, keepdims=True)
    sd[sd < 0.01] = 1.0
    Z = (Y - Y.mean(1, keepdims=True)) / sd
    q = Z @ Xs
    b = q @ A
    rss += np.einsum('ij,ij->i', Z, Z) - np.einsum('ij,ij->i', b, q)
    con += b[:, 0]
    var += A[0, 0]
df = len(files) * (vols - Xs.shape[1])
tmap = con / np.sqrt(rss / df * var)
print(time.perf_counter() - t0)
)";

}  // namespace gybench
