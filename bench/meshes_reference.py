#!/usr/bin/python3
"""Runs the benchmarks of bench_meshes.cpp (in bench_core) beside scikit-image
and numpy on the same data in one run and prints the times side by side.

    bench/meshes_reference.py [path/to/bench_core] [repetitions]

The program writes the prepared phantom's region (a 256-cube of bytes, 1
inside) and the ball mesh it times the normals on (see bench_meshes.cpp); the
references are:
  - reconstruction: skimage.measure.marching_cubes of the same region at
    level 0.5 (a different surface of the same region), with its peak memory
    above the region (tracemalloc of numpy's allocations);
  - vertex normals: the face normals of the ball mesh (cross products) summed
    at their corners with np.add.at and normalised.
The .srf read and write are compared with a plain read() and write() of the
same bytes inside the program.
"""

import os
import sys
import tempfile
import time
import tracemalloc

import numpy as np
from skimage import measure

from benchmark_runs import bench_program, benchmark_runs, real_seconds

# The benchmarks of bench_meshes.cpp in bench_core; its plain read and write
# by their whole names, as other files' benchmarks are named BM_PlainRead and
# BM_PlainWrite too.
BENCHMARKS = ('BM_ReconstructShell', 'BM_SrfRead', 'BM_PlainRead/real_time', 'BM_SrfWrite',
              'BM_PlainWrite/real_time', 'BM_VertexNormals')

N = 256


def timed(f, reps):
    best, result = float('inf'), None
    for _ in range(reps):
        start = time.perf_counter()
        result = f()
        best = min(best, time.perf_counter() - start)
    return best, result


def run_benchmark(path, reps, dump):
    env = dict(os.environ, GY_MESH_BENCH_DUMP=dump)
    times, counters = {}, {}
    for b in benchmark_runs(path, BENCHMARKS, reps, env):
        name = b['name'].split('/real_time')[0].split('/iterations')[0]
        times[name] = min(times.get(name, float('inf')), real_seconds(b))
        counters[name] = {k: round(v, 1) for k, v in b.items()
                          if k in ('vertices', 'triangles', 'mesh_MB', 'work_MB')}
    return times, counters


def numpy_normals(p, t):
    a, b, c = p[t[:, 0]], p[t[:, 1]], p[t[:, 2]]
    n = np.cross(b - a, c - a)
    n /= np.maximum(np.linalg.norm(n, axis=1, keepdims=True), 1e-30)
    out = np.zeros_like(p)
    for k in range(3):
        np.add.at(out, t[:, k], n)
    out /= np.maximum(np.linalg.norm(out, axis=1, keepdims=True), 1e-30)
    return out


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else bench_program('bench_core')
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as dump:
        ours, counters = run_benchmark(program, reps, dump)
        region = np.fromfile(os.path.join(dump, 'region.u8'), dtype=np.uint8).reshape(N, N, N)
        points = np.fromfile(os.path.join(dump, 'ball_points.f32'), dtype='<f4').reshape(-1, 3)
        triangles = np.fromfile(os.path.join(dump, 'ball_triangles.i32'), dtype='<i4').reshape(-1, 3)
    volume = region.astype(np.float32)
    mc_t, (verts, faces, _, _) = timed(lambda: measure.marching_cubes(volume, 0.5), reps)
    tracemalloc.start()
    measure.marching_cubes(volume, 0.5)
    mc_peak = tracemalloc.get_traced_memory()[1] / 2 ** 20
    tracemalloc.stop()
    normals_t, _ = timed(lambda: numpy_normals(points, triangles), reps)

    print(f"{'routine':28s} {'ms':>10s}   counters")
    for name in sorted(ours):
        print(f"{name:28s} {ours[name] * 1e3:10.1f}   {counters[name]}")
    print()
    print(f"marching cubes: {len(verts)} vertices, {len(faces)} triangles, peak {mc_peak:.0f} MB above the region")
    rows = [
        ('reconstruction vs marching cubes', mc_t, ours.get('BM_ReconstructShell')),
        ('normals (1 job) vs numpy', normals_t, ours.get('BM_VertexNormals/1')),
        ('normals (2 jobs) vs numpy', normals_t, ours.get('BM_VertexNormals/2')),
        ('.srf read vs plain read', ours.get('BM_PlainRead'), ours.get('BM_SrfRead')),
        ('.srf write vs plain write', ours.get('BM_PlainWrite'), ours.get('BM_SrfWrite')),
    ]
    print(f"{'comparison':36s} {'reference ms':>13s} {'ours ms':>10s} {'speed':>7s}")
    for label, ref, mine in rows:
        if ref is None or mine is None:
            continue
        print(f"{label:36s} {ref * 1e3:13.1f} {mine * 1e3:10.1f} {ref / mine:6.2f}x")


if __name__ == '__main__':
    main()
