#!/usr/bin/python3
"""Runs the benchmarks of bench_surface_maps.cpp (in bench_core) beside SciPy
and numpy on the same data in one run and prints the times side by side.

    bench/surface_maps_reference.py [path/to/bench_core] [repetitions]

The program writes its mesh, 3D map and five surface maps (see
bench_surface_maps.cpp); the references are:
  - a map from the 3D map: scipy.ndimage.map_coordinates(order=0) at the
    vertices moved 0, 1 and 2 voxels against their normals, and the mean of
    the non-zero samples;
  - 10 passes of SmoothSMP: a scipy.sparse neighbour-sum matrix times the
    values, divided by the neighbour counts, ten times;
  - five maps coloured with cluster removal: per map the supra-threshold
    vertices, scipy.sparse.csgraph.connected_components of the subgraph of
    the mesh's edges between them, and the areas of the triangles inside each
    component with numpy (np.bincount).
"""

import os
import sys
import tempfile
import time

import numpy as np
from scipy import ndimage, sparse
from scipy.sparse import csgraph

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchmark_runs import bench_program, best_times  # noqa: E402

# The benchmarks of bench_surface_maps.cpp in bench_core.
BENCHMARKS = ('BM_SampleMap', 'BM_SmoothSMP10', 'BM_ColorFiveMaps', 'BM_SliceTextures')


def timed(f, reps):
    best = float('inf')
    for _ in range(reps):
        start = time.perf_counter()
        f()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else bench_program('bench_core')
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as dump:
        os.environ['GY_SMP_BENCH_DUMP'] = dump
        times = best_times(path, BENCHMARKS, reps)
        p = np.fromfile(os.path.join(dump, 'points.f32'), np.float32).reshape(-1, 3)
        n = np.fromfile(os.path.join(dump, 'normals.f32'), np.float32).reshape(-1, 3)
        t = np.fromfile(os.path.join(dump, 'triangles.i32'), np.int32).reshape(-1, 3)
        vol = np.fromfile(os.path.join(dump, 'map3d.f32'), np.float32).reshape(256, 256, 256)  # z, y, x
        maps = np.fromfile(os.path.join(dump, 'maps.f32'), np.float32).reshape(5, -1)
    nv = len(p)

    def sample():
        total = np.zeros(nv); count = np.zeros(nv)
        for d in (0.0, 1.0, 2.0):
            q = p - d * n
            s = ndimage.map_coordinates(vol, [q[:, 2], q[:, 1], q[:, 0]], order=0, mode='constant', cval=0.0)
            total += s; count += s != 0
        return np.where(count > 0, total / np.maximum(count, 1), 0.0)

    edges = np.concatenate([t[:, [0, 1]], t[:, [1, 2]], t[:, [2, 0]]])
    edges = np.unique(np.sort(edges, axis=1), axis=0)
    adj = sparse.coo_matrix((np.ones(len(edges)), (edges[:, 0], edges[:, 1])), shape=(nv, nv))
    adj = (adj + adj.T).tocsr()
    deg = np.asarray(adj.sum(axis=1)).ravel()

    def smooth():
        v = maps[0].astype(np.float64)
        for _ in range(10):
            v = adj @ v / deg
        return v

    e1 = p[t[:, 1]] - p[t[:, 0]]; e2 = p[t[:, 2]] - p[t[:, 0]]
    tri_area = 0.5 * np.linalg.norm(np.cross(e1, e2), axis=1)

    def clusters():
        out = []
        for k in range(5):
            supra = (maps[k] >= 1.0) | (-maps[k] >= 1.0)
            sub = adj[supra][:, supra]
            _, labels = csgraph.connected_components(sub, directed=False)
            full = np.full(nv, -1); full[supra] = labels
            inside = (full[t] >= 0).all(axis=1) & (full[t[:, 0]] == full[t[:, 1]]) & (full[t[:, 0]] == full[t[:, 2]])
            out.append(np.bincount(full[t[inside, 0]], weights=tri_area[inside]))
        return out

    ref = {'BM_SampleMap': timed(sample, reps), 'BM_SmoothSMP10': timed(smooth, reps),
           'BM_ColorFiveMaps': timed(clusters, reps)}
    print(f'{"benchmark":<20} {"program ms":>11} {"reference ms":>13}')
    for name, r in ref.items():
        for suffix in ('', '/1', '/2'):
            if name + suffix in times:
                print(f'{name + suffix:<20} {times[name + suffix] * 1e3:>11.1f} {r * 1e3:>13.1f}')
    if 'BM_SliceTextures' in times:
        print(f'{"BM_SliceTextures":<20} {times["BM_SliceTextures"] * 1e3:>11.2f}  (three planes)')


if __name__ == '__main__':
    main()
