#!/usr/bin/python3
"""Runs the benchmarks of bench_morphing.cpp (in bench_core) beside a numpy /
scipy.sparse transcription of the same 100 morphing iterations on the same
mesh in one run and prints the times.

    bench/morphing_reference.py [path/to/bench_core] [repetitions]

Each reference iteration does what the program's does with one job: the mean
edge length over the rings, the step and the ring normals. The step moves the
vertices in index order, each seeing the neighbours before it where they have
just moved: with A the row-normalised neighbour matrix, L its part below the
diagonal and R = A - L, the new positions solve the triangular system
(I - tau L) P' = (1 - tau) P + tau R P + Fs N, factorised once with
scipy.sparse.linalg.splu; surface finding samples the volume with
scipy.ndimage.map_coordinates order=1. The refinement share is the program's
own measure of the time its refinement took in the refining run.
"""

import os
import sys
import tempfile
import time

import numpy as np
import scipy.sparse as sp
from scipy import ndimage
from scipy.sparse.linalg import splu

from benchmark_runs import bench_program, benchmark_runs, real_seconds

# The benchmarks of bench_morphing.cpp in bench_core.
BENCHMARKS = ('BM_MorphSmoothing', 'BM_MorphSmoothingGeneral', 'BM_MorphSurfaceFinding',
              'BM_MorphRefining')


def run_benchmark(path, reps, dump):
    env = dict(os.environ, GY_MORPH_BENCH_DUMP=dump)
    times, shares = {}, {}
    for b in benchmark_runs(path, BENCHMARKS, reps, env):
        name = b['name'].split('/real_time')[0]
        times[name] = min(times.get(name, float('inf')), real_seconds(b))
        if 'refine_percent' in b:
            shares[name] = b['refine_percent']
    return times, shares


def load(dump):
    p = np.fromfile(dump + '/points.f32', '<f4').reshape(-1, 3)
    n = np.fromfile(dump + '/normals.f32', '<f4').reshape(-1, 3)
    r = np.fromfile(dump + '/rings.i32', '<i4').reshape(-1, 13)
    v = np.fromfile(dump + '/volume.u8', np.uint8).reshape(256, 256, 256)
    return p, n, r, v


def reference_run(p, n, rings, vol, surface):
    count = rings[:, 0]
    nb = rings[:, 1:]
    nv = len(p)
    mask = np.arange(12)[None, :] < count[:, None]
    rows = np.repeat(np.arange(nv), count)
    cols = nb[mask]
    weights = np.repeat(1.0 / count, count)
    before = cols < rows  # the neighbours a vertex sees moved
    L = sp.csr_matrix((weights[before], (rows[before], cols[before])), shape=(nv, nv))
    R = sp.csr_matrix((weights[~before], (rows[~before], cols[~before])), shape=(nv, nv))
    tau = 0.05
    # In the vertices' order the matrix is triangular already: no reordering, no pivots.
    lu = splu((sp.identity(nv, format='csc') - tau * L).tocsc(), permc_spec='NATURAL', diag_pivot_thresh=0.0)
    nxt = np.where(np.arange(12)[None, :] + 1 < count[:, None], np.roll(nb, -1, axis=1), nb[:, :1])
    P = p.astype(np.float64)
    N = n.astype(np.float64)
    for _ in range(100):
        d = np.linalg.norm(P[cols] - P[rows], axis=1)
        mean = d.mean()  # the mean edge length of the iteration
        rhs = (1.0 - tau) * P + tau * (R @ P)
        if surface:
            I = ndimage.map_coordinates(vol, [P[:, 2], P[:, 1], P[:, 0]], order=1, mode='constant', cval=0.0)
            Fs = np.tanh((100.0 - I) * 0.01) * 0.3
            rhs += Fs[:, None] * N
        P = lu.solve(rhs)
        acc = np.zeros_like(P)
        for k in range(12):
            m = mask[:, k]
            a, b = nb[m, k], nxt[m, k]
            u = P[m] - P[a]
            w = P[a] - P[b]
            t = np.cross(u, w)
            t /= np.maximum(np.linalg.norm(t, axis=1), 1e-30)[:, None]
            acc[m] += t
        N = acc / np.maximum(np.linalg.norm(acc, axis=1), 1e-30)[:, None]
    return P, mean


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else bench_program('bench_core')
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as dump:
        times, shares = run_benchmark(path, reps, dump)
        p, n, rings, vol = load(dump)
    print(f'mesh: {len(p)} vertices')
    for surface, name in ((False, 'BM_MorphSmoothing'), (True, 'BM_MorphSurfaceFinding')):
        best = float('inf')
        for _ in range(reps):
            start = time.perf_counter()
            reference_run(p, n, rings, vol, surface)
            best = min(best, time.perf_counter() - start)
        one, two = times.get(name + '/1'), times.get(name + '/2')
        print(f'{name}: 1 job {one:.3f} s, 2 jobs {two:.3f} s, numpy/scipy {best:.3f} s, '
              f'speed-up {best / one:.1f}x / {best / two:.1f}x')
    refining = times.get('BM_MorphRefining/2')
    if refining:
        print(f'BM_MorphRefining/2: {refining:.3f} s, refinement share {shares.get("BM_MorphRefining/2", 0):.1f} %')


if __name__ == '__main__':
    main()
