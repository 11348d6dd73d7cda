#!/usr/bin/python3
"""Runs the benchmarks of bench_linked_meshes.cpp (in bench_core) beside
scipy.spatial.cKDTree on the same points in one run and prints the times.

    bench/linked_meshes_reference.py [path/to/bench_core] [repetitions]

Map sph-sph: the tree of the level-7 sphere built and the nearest vertex of
every level-6 vertex queried. Fill sphere maps: the sphere's centre and mean
radius, the 64,800 points of the grid, the tree built and the three nearest
queried, each sample mixed from the two nearest with the program's weights.
"""

import os
import sys
import tempfile

import numpy as np
from scipy.spatial import cKDTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchmark_runs import bench_program, best, best_times  # noqa: E402

# The benchmarks of bench_linked_meshes.cpp in bench_core.
BENCHMARKS = ('BM_MapSphereToSphere', 'BM_FillSphereMaps', 'BM_AutoCut', 'BM_AutoCut200k')


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else bench_program('bench_core')
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as dump:
        os.environ['GY_LINKED_BENCH_DUMP'] = dump  # the program writes its points here
        program = best_times(path, BENCHMARKS, reps)
        l6 = np.fromfile(dump + '/level6.f32', '<f4').reshape(-1, 3).astype(np.float64)
        l7 = np.fromfile(dump + '/level7.f32', '<f4').reshape(-1, 3).astype(np.float64)
        values = np.fromfile(dump + '/map.f32', '<f4').astype(np.float64)

    def mapping():
        return cKDTree(l7).query(l6, k=1)[1]

    def fill():
        c = l7.mean(axis=0)
        r = np.linalg.norm(l7 - c, axis=1).mean()
        t, p = np.meshgrid(np.radians(np.arange(180)), np.radians(np.arange(360)), indexing='ij')
        q = c + r * np.stack([np.sin(t) * np.cos(p), np.sin(t) * np.sin(p), np.cos(t)], axis=-1).reshape(-1, 3)
        d, i = cKDTree(l7).query(q, k=3)
        da, db = d[:, 0], d[:, 1]
        return values[i[:, 1]] * da / (da + db) + values[i[:, 0]] * db / (da + db)

    reference = {'BM_MapSphereToSphere': best(mapping, reps), 'BM_FillSphereMaps': best(fill, reps)}
    print(f"{'benchmark':<24}{'program ms':>12}{'cKDTree ms':>12}")
    for name, t in program.items():
        ref = reference.get(name)
        print(f"{name:<24}{t * 1e3:>12.1f}" + (f"{ref * 1e3:>12.1f}" if ref is not None else f"{'-':>12}"))


if __name__ == '__main__':
    main()
