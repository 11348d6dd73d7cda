#!/usr/bin/python3
"""Runs the benchmarks of bench_correlation_maps.cpp (in bench_core) and their
numpy / scipy references on the same data in one run and prints the rates
side by side (voxels/s).

    bench/correlation_maps_reference.py [path/to/bench_core] [repetitions]

References (each the best of the repetitions, start-up excluded), over the
courses of the 64 x 64 x 64 x 200 VTC as float32:
  - Pearson with 3 lags: the courses z-scored, one product with the z-scored
    reference rolled by each lag, the best positive r per voxel;
  - Spearman: scipy.stats.rankdata(axis=1), then the same product;
  - t: scipy.stats.ttest_ind(axis=1, equal_var=False) of the "on" against the
    "off" volumes.
The goal is 2x with all cores.
"""

import os
import sys

import numpy as np
from scipy import stats

from benchmark_runs import bench_program, best, best_times, mix32

# The benchmarks of bench_correlation_maps.cpp in bench_core.
BENCHMARKS = ('BM_PearsonLagMap', 'BM_SpearmanMap', 'BM_WelchTMap')

VOXELS = 64 * 64 * 64
VOLUMES = 200


def courses():
    i = np.arange(VOXELS * VOLUMES, dtype=np.uint32)
    with np.errstate(over='ignore'):
        v = 1000 + mix32(i) % np.uint32(200)
    v = v.reshape(VOXELS, VOLUMES).astype(np.float32)
    on = ((np.arange(VOLUMES) // 10) % 2 == 1)
    v[::7, :] += 60 * on.astype(np.float32)
    return v, on


def zscore(x):
    x = x - x.mean(axis=1, keepdims=True)
    n = np.sqrt((x * x).sum(axis=1, keepdims=True))
    return x / np.where(n > 0, n, 1)


def best_lag_r(z, ref, lags):
    best = np.zeros(z.shape[0], dtype=np.float32)
    for lag in range(lags):
        y = np.roll(ref, lag)
        y = (y - y.mean()) / np.sqrt(((y - y.mean()) ** 2).sum())
        r = z @ y.astype(np.float32)
        best = np.maximum(best, r)
    return best


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else bench_program('bench_core')
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    x, on = courses()
    ref = on.astype(np.float64)
    ref_ranks = stats.rankdata(ref)
    ref_seconds = {
        'BM_PearsonLagMap': best(lambda: best_lag_r(zscore(x), ref, 3), reps),
        'BM_SpearmanMap': best(lambda: best_lag_r(zscore(stats.rankdata(x, axis=1).astype(np.float32)), ref_ranks, 1),
                               reps),
        'BM_WelchTMap': best(lambda: stats.ttest_ind(x[:, on], x[:, ~on], axis=1, equal_var=False), reps),
    }
    ours = best_times(program, BENCHMARKS, reps)
    cores = os.cpu_count()
    print(f"{'routine':20s} {'numpy/scipy':>12s} {'1 thread':>10s} {'all cores':>10s} {'speed-up':>9s}   (voxels/s)")
    for name, seconds in ref_seconds.items():
        one = ours.get(name + '/1', float('nan'))
        many = ours.get(name + '/0', float('nan'))
        print(f"{name:20s} {VOXELS / seconds:12.0f} {VOXELS / one:10.0f} {VOXELS / many:10.0f} "
              f"{seconds / many:8.1f}x   (goal 2x, {cores} cores)")


if __name__ == '__main__':
    main()
