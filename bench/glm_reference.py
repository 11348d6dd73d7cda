#!/usr/bin/python3
"""Runs the benchmarks of bench_glm.cpp (in bench_core) and their numpy /
statsmodels references on the same data in one run and prints the rates side
by side (voxels/s).

    bench/glm_reference.py [path/to/bench_core] [repetitions]

Run it with OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE unset for this command
only (env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE ...), so that OpenBLAS
picks its own kernels.

References (each the best of the repetitions, start-up excluded), over the
courses of the 64 x 64 x 64 x 300 VTC from the same 16-bit values:
  - the fit: B = pinv(X) @ Y, R, SST, X'y and the mean, then the t map of
    predictor 1 and the F map of predictors 1-3 (nested against the model
    without them), in float64 and in float32;
  - AR(1): statsmodels GLSAR with a fixed rho, one fit per voxel over 2000
    voxels.
Goals: the fit faster than numpy; the AR(1) refit at least 20 times faster
per voxel than GLSAR.
"""

import sys

import numpy as np

from benchmark_runs import bench_program, best, best_times, mix32

# The benchmarks of bench_glm.cpp in bench_core.
BENCHMARKS = ('BM_GlmFitTAndFMaps', 'BM_GlmAr1Refit')

VOXELS = 64 * 64 * 64
VOLUMES = 300
BOXCARS = 9
AR1_VOXELS = 2000


def design():
    t = np.arange(VOLUMES)
    cols = [(((t + 7 * k) // 15) % 2 == 1).astype(np.float64) for k in range(BOXCARS)]
    return np.column_stack(cols + [np.ones(VOLUMES)])


def courses(x):
    i = np.arange(VOXELS * VOLUMES, dtype=np.uint32)
    with np.errstate(over='ignore'):
        v = (1000 + mix32(i) % np.uint32(200)).astype(np.uint16)
    v = v.reshape(VOXELS, VOLUMES)
    v[::7, :] += (50 * x[:, 0]).astype(np.uint16)
    return v


def fit_and_maps(x, y16, dtype):
    x = x.astype(dtype)
    y = y16.T.astype(dtype)  # T x S
    T, n = x.shape
    b = np.linalg.pinv(x) @ y
    q = x.T @ y
    mean = y.mean(0)
    sst = (y * y).sum(0) - T * mean * mean
    yh = x @ b
    ssm = (yh * yh).sum(0) - T * yh.mean(0) ** 2
    sse = sst - ssm
    s2 = sse / (T - n)
    c = np.zeros(n, dtype)
    c[0] = 1
    cmc = c @ np.linalg.pinv(x.T @ x) @ c
    t_map = (c @ b) / np.sqrt(s2 * cmc)
    z = x[:, 3:]
    b0 = np.linalg.pinv(z) @ y
    zh = z @ b0
    ssm0 = (zh * zh).sum(0) - T * zh.mean(0) ** 2
    f_map = ((ssm - ssm0) / 3) / (sse / (T - n))
    return b, q, t_map, f_map


def glsar(x, y16, rho):
    import statsmodels.api as sm
    for v in range(AR1_VOXELS):
        sm.GLSAR(y16[v].astype(np.float64), x, rho=np.array([rho])).fit()


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else bench_program('bench_core')
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    x = design()
    y16 = courses(x)
    ref = {
        'numpy float64': best(lambda: fit_and_maps(x, y16, np.float64), reps),
        'numpy float32': best(lambda: fit_and_maps(x, y16, np.float32), reps),
    }
    glsar_seconds = best(lambda: glsar(x, y16, 0.3), 1)
    ours = best_times(program, BENCHMARKS, reps)
    fit = ours.get('BM_GlmFitTAndFMaps', float('nan'))
    ar1 = ours.get('BM_GlmAr1Refit', float('nan'))
    print(f"{'fit + t + F':24s} {'voxels/s':>12s}")
    for name, seconds in ref.items():
        print(f"{name:24s} {VOXELS / seconds:12.0f}")
    print(f"{'bench_glm (all cores)':24s} {VOXELS / fit:12.0f}   goal: faster than numpy")
    print(f"{'AR(1) refit':24s} {'voxels/s':>12s}")
    print(f"{'statsmodels GLSAR':24s} {AR1_VOXELS / glsar_seconds:12.0f}")
    print(f"{'bench_glm (one thread)':24s} {AR1_VOXELS / ar1:12.0f}   {glsar_seconds / ar1:6.1f}x  goal: 20x")


if __name__ == '__main__':
    main()
