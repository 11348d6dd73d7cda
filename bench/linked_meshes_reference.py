#!/usr/bin/python3
"""Runs bench_linked_meshes beside scipy.spatial.cKDTree on the same points in
one run and prints the times.

    bench/linked_meshes_reference.py [path/to/bench_linked_meshes] [repetitions]

Map sph-sph: the tree of the level-7 sphere built and the nearest vertex of
every level-6 vertex queried. Fill sphere maps: the sphere's centre and mean
radius, the 64,800 points of the grid, the tree built and the three nearest
queried, each sample mixed from the two nearest with the program's weights.
"""

import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.spatial import cKDTree


def run_benchmark(path, reps, dump):
    env = dict(os.environ, GY_LINKED_BENCH_DUMP=dump)
    result = subprocess.run([path, '--benchmark_format=json', f'--benchmark_repetitions={reps}'],
                            check=True, capture_output=True, text=True, env=env)
    times = {}
    for b in json.loads(result.stdout)['benchmarks']:
        if b.get('run_type') == 'aggregate':
            continue
        unit = {'ms': 1e-3, 'us': 1e-6, 'ns': 1e-9, 's': 1.0}[b['time_unit']]
        name = b['name'].split('/real_time')[0]
        times[name] = min(times.get(name, float('inf')), b['real_time'] * unit)
    return times


def best(f, reps):
    t = float('inf')
    for _ in range(reps):
        s = time.perf_counter()
        f()
        t = min(t, time.perf_counter() - s)
    return t


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'build', 'bench', 'bench_linked_meshes')
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as dump:
        program = run_benchmark(path, reps, dump)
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
