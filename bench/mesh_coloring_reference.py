#!/usr/bin/python3
"""Runs the benchmarks of bench_mesh_coloring.cpp (in bench_core) beside numpy
and scipy.sparse on the same meshes in one run, checks that the references
give the program's classes, and prints the times side by side.

    bench/mesh_coloring_reference.py [path/to/bench_core] [repetitions]

The references:
  - curvature classes: the neighbourhood matrix M = (A + A @ A) > 0 of the
    ring adjacency A (scipy.sparse; it holds each vertex itself, as the
    ring of a ring member does), the mean over each row of |P(q) - P(v)|
    and of |(P(q) + N(q)) - (P(v) + N(v))| with np.bincount, convex where
    the second is smaller;
  - 10 passes of majority smoothing: per pass the concave votes M @ c plus
    the vertex's own, against the row sizes plus one (a tie is convex). M is
    built once for the 10 passes; the program keeps its two-ring lists with
    the mesh between passes (commands) and builds them again only when the
    rings changed, so its 10 passes are timed both with lists kept from
    earlier runs and with lists built in each run; one pass (M built, one
    product) is timed beside the program's single pass too.
"""

import os
import sys
import tempfile
import time

import numpy as np
from scipy import sparse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchmark_runs import bench_program, best_times  # noqa: E402

# The benchmarks of bench_mesh_coloring.cpp in bench_core.
BENCHMARKS = ('BM_CurvatureSphere7', 'BM_CurvatureWave200k', 'BM_SmoothCurv1', 'BM_SmoothCurv10',
              'BM_SmoothCurv10Fresh', 'BM_RingsDigestWave', 'BM_TwoRingsWave')


def timed(f, reps):
    best = float('inf')
    for _ in range(reps):
        start = time.perf_counter()
        result = f()
        best = min(best, time.perf_counter() - start)
    return best, result


def load(dump, name):
    p = np.fromfile(os.path.join(dump, name + '_points.f32'), np.float32).reshape(-1, 3).astype(np.float64)
    n = np.fromfile(os.path.join(dump, name + '_normals.f32'), np.float32).reshape(-1, 3).astype(np.float64)
    rings = np.fromfile(os.path.join(dump, name + '_rings.i32'), np.int32).reshape(-1, 13)
    classes = np.fromfile(os.path.join(dump, name + '_classes.i32'), np.int32)
    smoothed = np.fromfile(os.path.join(dump, name + '_smoothed1.i32'), np.int32)
    counts = rings[:, 0]
    slots = np.arange(12)[None, :] < counts[:, None]
    rows = np.repeat(np.arange(len(p)), counts)
    cols = rings[:, 1:][slots]
    adjacency = sparse.csr_matrix((np.ones(len(rows)), (rows, cols)), shape=(len(p), len(p)))
    return p, n, adjacency, classes, smoothed


def neighbourhood(adjacency):
    m = (adjacency + adjacency @ adjacency).tocsr()
    m.data[:] = 1.0
    return m


def curvature(p, n, adjacency):
    m = neighbourhood(adjacency).tocoo()
    size = np.bincount(m.row, minlength=len(p))
    d = np.bincount(m.row, np.linalg.norm(p[m.col] - p[m.row], axis=1), minlength=len(p)) / size
    q = p + n
    d2 = np.bincount(m.row, np.linalg.norm(q[m.col] - q[m.row], axis=1), minlength=len(p)) / size
    return np.where(d2 < d, 0, 1).astype(np.int32)


def smooth(classes, adjacency, passes):
    m = neighbourhood(adjacency)
    size = np.asarray(m.sum(axis=1)).ravel() + 1
    c = classes.astype(np.float64)
    for _ in range(passes):
        concave = m @ c + c
        c = (concave > size - concave).astype(np.float64)
    return c.astype(np.int32)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else bench_program('bench_core')
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as dump:
        os.environ['GY_COLORING_BENCH_DUMP'] = dump
        times = best_times(path, BENCHMARKS, reps)
        sphere = load(dump, 'sphere')
        wave = load(dump, 'wave')
    rows = []
    for name, (p, n, a, classes, smoothed) in (('BM_CurvatureSphere7', sphere), ('BM_CurvatureWave200k', wave)):
        t, result = timed(lambda: curvature(p, n, a), reps)
        agree = np.mean(result == classes)
        rows.append((name, times[name], t, agree))
    p, n, a, classes, smoothed = wave
    one = smooth(classes, a, 1)
    t, _ = timed(lambda: smooth(classes, a, 1), reps)
    rows.append(('BM_SmoothCurv1', times['BM_SmoothCurv1'], t, np.mean(one == smoothed)))
    t, _ = timed(lambda: smooth(classes, a, 10), reps)
    rows.append(('BM_SmoothCurv10', times['BM_SmoothCurv10'], t, np.mean(one == smoothed)))
    rows.append(('BM_SmoothCurv10Fresh', times['BM_SmoothCurv10Fresh'], t, np.mean(one == smoothed)))
    print(f'{"benchmark":<22} {"program ms":>11} {"reference ms":>13} {"ratio":>6} {"agree":>7}')
    for name, prog, ref, agree in rows:
        print(f'{name:<22} {prog * 1e3:>11.1f} {ref * 1e3:>13.1f} {ref / prog:>6.1f} {agree:>7.4f}')


if __name__ == '__main__':
    main()
