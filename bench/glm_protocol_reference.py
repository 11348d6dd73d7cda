#!/usr/bin/python3
"""Runs the benchmarks of bench_glm_protocol.cpp (in bench_qt) and their numpy
references on the same data in one run and prints the times side by side.

    bench/glm_protocol_reference.py [path/to/bench_qt] [repetitions]

References (each the best of the repetitions):
  - the haemodynamic convolution of 10 box-car predictors of 2000 volumes
    with numpy.convolve and the same kernel (gamma of shape 3, delta 2.5 s,
    tau 1.25 s at TR 2 s, 23 samples, normalised), cut to the run;
  - the fit of the protocol's design (3 convolved conditions and the
    constant) to the 50,000 courses of 300 volumes with numpy.linalg.lstsq.
Goals: the convolution at least as fast as numpy.convolve; the GLM from the
protocol (design, fit and the map stack) at least as fast as lstsq alone.
"""

import sys

import numpy as np

from benchmark_runs import bench_program, best, best_times, mix32

# The benchmarks of bench_glm_protocol.cpp in bench_qt.
BENCHMARKS = ('BM_HrfConvolution10x2000', 'BM_RunGLMFromProtocol50kVoxels')

NX, NY, NZ = 50, 40, 25
VOXELS = NX * NY * NZ
VOLUMES = 300
ROWS, ROW_POINTS = 10, 2000


def kernel():
    d, tau = 2.5 * 1000 / 2000.0, 1.25 * 1000 / 2000.0
    j = np.arange(23, dtype=np.float64)
    u = j - d
    k = np.where(u >= 0, (np.maximum(u, 0) / tau) ** 2 * np.exp(-np.maximum(u, 0) / tau), 0.0)
    return k / k.sum()


def boxcars():
    t = np.arange(ROW_POINTS)
    return [(((t + 7 * k) // 15) % 2 == 1).astype(np.float64) for k in range(ROWS)]


def convolve_all(rows, k):
    return [np.convolve(r, k)[:ROW_POINTS] for r in rows]


def design(k):
    cols = []
    for c in range(1, 4):
        b = np.zeros(VOLUMES)
        for start in range(1 + 30 * c, VOLUMES + 1, 90):
            b[start - 1:min(start + 14, VOLUMES)] = 1.0
        cols.append(np.convolve(b, k)[:VOLUMES])
    return np.column_stack(cols + [np.ones(VOLUMES)])


def courses():
    i = np.arange(VOXELS * VOLUMES, dtype=np.uint32)
    with np.errstate(over='ignore'):
        v = (1000 + mix32(i) % np.uint32(200)).astype(np.float64)
    return v.reshape(VOXELS, VOLUMES).T.copy()


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else bench_program('bench_qt')
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    k = kernel()
    rows = boxcars()
    x = design(k)
    y = courses()
    conv = best(lambda: convolve_all(rows, k), reps * 20)
    lstsq = best(lambda: np.linalg.lstsq(x, y, rcond=None), reps)
    ours = best_times(program, BENCHMARKS, reps)
    print(f"{'':34s} {'ours (s)':>10s} {'numpy (s)':>10s}")
    print(f"{'HRF convolution 10 x 2000':34s} {ours['BM_HrfConvolution10x2000']:10.6f} {conv:10.6f}"
          "   goal: at least as fast")
    print(f"{'RunGLMFromProtocol 50k x 300':34s} {ours['BM_RunGLMFromProtocol50kVoxels']:10.4f} {lstsq:10.4f}"
          "   goal: at least as fast")


if __name__ == '__main__':
    main()
