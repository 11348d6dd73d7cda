#!/usr/bin/python3
"""Runs the T sweep of bench_glm_runs.cpp (in bench_qt) and a numpy fit of the
same slice files in one run, and prints the time per value (voxels x volumes)
at every run length with its ratio to the slower of its neighbours.

    bench/glm_runs_reference.py [path/to/bench_qt] [repetitions]

The data and design are those of bench_glm_runs.cpp: 2 slices of 64 x 64
pixels, 9 boxcars and the constant. The reference writes the same slice
files, then per run length (best of the repetitions) reads them with
numpy.fromfile (a slice is already volumes x pixels, the layout numpy fits
in) and fits them in float64 in chunks of 1024 pixels: B = pinv(X) @ Y, the
residual sum of squares and the t map of the all-boxcars contrast.
Goal: no run length more than 1.3 times slower per value than a neighbour
(T - 8, T + 8) from 64 to 16,384 volumes.
"""

import os
import sys
import tempfile

import numpy as np

from benchmark_runs import bench_program, benchmark_runs, best, real_seconds, mix32

SLICES, ROWS, COLUMNS = 2, 64, 64
PIXELS = ROWS * COLUMNS
BOXCARS = 9
CHUNK = 1024


def run_lengths():
    lengths = []
    t = 64
    while t <= 16384:
        lengths += [t - 8, t, t + 8]
        if t == 8192:
            lengths += [12280, 12288, 12296]
        t *= 2
    return lengths


def design(T):
    t = np.arange(T)
    cols = [(((t + 7 * k) // 15) % 2 == 1).astype(np.float64) for k in range(BOXCARS)]
    return np.column_stack(cols + [np.ones(T)])


def write_run(folder, T):
    paths = []
    t = np.arange(T, dtype=np.uint64)
    for s in range(SLICES):
        p = np.arange(PIXELS, dtype=np.uint64)
        i = ((np.uint64(s * PIXELS) + p)[None, :] * np.uint64(16411) + t[:, None]).astype(np.uint32)
        with np.errstate(over='ignore'):
            v = (1000 + mix32(i) % np.uint32(200)).astype('<u2')
        path = os.path.join(folder, f'run{s + 1}.stc')
        with open(path, 'wb') as f:
            np.array([ROWS, COLUMNS], '<u2').tofile(f)
            v.tofile(f)
        paths.append(path)
    return paths


def numpy_fit(paths, T):
    x = design(T)
    pinv = np.linalg.pinv(x)
    c = np.r_[np.ones(BOXCARS), 0.0]
    cmc = c @ np.linalg.pinv(x.T @ x) @ c
    for path in paths:
        y16 = np.fromfile(path, '<u2', offset=4).reshape(T, PIXELS)
        for first in range(0, PIXELS, CHUNK):
            y = y16[:, first:first + CHUNK].astype(np.float64)
            b = pinv @ y
            r = y - x @ b
            s2 = (r * r).sum(0) / (T - x.shape[1])
            np.divide(c @ b, np.sqrt(s2 * cmc))


def main():
    program = bench_program('bench_qt') if len(sys.argv) < 2 else sys.argv[1]
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    env = dict(os.environ)
    env.setdefault('QT_QPA_PLATFORM', 'offscreen')
    ours = {}
    for b in benchmark_runs(program, ['BM_SliceGlmAcrossRunLengths'], reps, env):
        T = int(b['name'].split('/')[1])
        ours[T] = min(ours.get(T, float('inf')), real_seconds(b))
    lengths = run_lengths()
    ref = {}
    with tempfile.TemporaryDirectory(prefix='gy-glm-runs-') as folder:
        for T in lengths:
            paths = write_run(folder, T)
            ref[T] = best(lambda: numpy_fit(paths, T), reps)
            for p in paths:
                os.remove(p)
    per_value = {T: ours[T] / (SLICES * PIXELS * T) * 1e9 for T in lengths if T in ours}
    print(f"{'volumes':>8s} {'ns/value':>9s} {'vs neighbours':>14s} {'numpy ns/value':>15s} {'numpy/ours':>11s}")
    worst = 0.0
    for i, T in enumerate(lengths):
        if T not in per_value:
            continue
        # The neighbours of T +- 8 are the lengths beside it in the list.
        near = [lengths[j] for j in (i - 1, i + 1) if 0 <= j < len(lengths) and abs(lengths[j] - T) == 8]
        ratio = max(per_value[T] / per_value[n] for n in near if n in per_value)
        worst = max(worst, ratio)
        numpy_ns = ref[T] / (SLICES * PIXELS * T) * 1e9
        print(f"{T:8d} {per_value[T]:9.2f} {ratio:14.2f} {numpy_ns:15.2f} {numpy_ns / per_value[T]:11.1f}")
    print(f"worst ratio to a neighbour: {worst:.2f}   goal: at most 1.3")


if __name__ == '__main__':
    main()
