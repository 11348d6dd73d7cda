#!/usr/bin/python3
"""Runs the benchmarks of bench_scripted_surface_pipeline.cpp (in bench_qt)
beside a numpy / scikit-image / scipy.sparse transcription of the same
pipeline on the same volume and prints the times side by side.

    bench/scripted_surface_pipeline_reference.py [path/to/bench_qt] [repetitions]

The program writes its 256-cube phantom (phantom.vmr) into the folder this
script gives it and times the pipeline from a .js script, from a .vbs script
and as direct C++ calls (open, prepare, surface window, reconstruct, morph 150
iterations, save, close). The reference does the same end to end: read the
volume, the region of the prepared boundary (100 <= value <= 240),
skimage.measure.marching_cubes of it at level 0.5, 150 smoothing iterations
v += tau (A v - v) with A the row-normalised vertex adjacency as a CSR matrix
(tau 0.2, the script's smoothing step), and write the vertices and triangles.
Goals: each script at most 1.05 times the direct calls; the program at least
2 times faster than the reference.
"""

import os
import sys
import tempfile
import time

import numpy as np
import scipy.sparse as sp
from skimage import measure

from benchmark_runs import bench_program, benchmark_runs, real_seconds

# The benchmarks of bench_scripted_surface_pipeline.cpp in bench_qt.
BENCHMARKS = ('BM_SurfacePipelineDirect', 'BM_SurfacePipelineFromJavaScript',
              'BM_SurfacePipelineFromVBScript', 'BM_EmptyScriptJavaScript', 'BM_EmptyScriptVBScript')

N = 256
ITERATIONS = 150
TAU = 0.2


def run_benchmark(path, reps, folder):
    env = dict(os.environ, GY_SURFACE_PIPELINE_BENCH_DIR=folder, QT_QPA_PLATFORM='offscreen')
    times, stages = {}, {}
    for b in benchmark_runs(path, BENCHMARKS, reps, env):
        if b.get('error_occurred'):
            raise SystemExit(f"{b['name']}: {b.get('error_message')}")
        name = b['name'].split('/')[0]
        times[name] = min(times.get(name, float('inf')), real_seconds(b))
        stages.update({k[:-2]: v for k, v in b.items() if k.endswith('_s')})
    return times, stages


def reference_pipeline(phantom, out):
    raw = np.fromfile(phantom, dtype=np.uint8)
    volume = raw[raw.size - N ** 3:].reshape(N, N, N)
    region = ((volume >= 100) & (volume <= 240)).astype(np.float32)
    verts, faces, _, _ = measure.marching_cubes(region, 0.5)
    n = len(verts)
    rows = np.concatenate([faces[:, 0], faces[:, 1], faces[:, 2], faces[:, 1], faces[:, 2], faces[:, 0]])
    cols = np.concatenate([faces[:, 1], faces[:, 2], faces[:, 0], faces[:, 0], faces[:, 1], faces[:, 2]])
    adjacency = sp.csr_matrix((np.ones(rows.size), (rows, cols)), shape=(n, n))
    adjacency.data[:] = 1.0  # repeated edges count once
    degree = np.asarray(adjacency.sum(axis=1)).ravel()
    mean = sp.diags(1.0 / np.maximum(degree, 1.0)) @ adjacency
    v = verts.astype(np.float64)
    for _ in range(ITERATIONS):
        v += TAU * (mean @ v - v)
    with open(out, 'wb') as f:
        v.astype('<f4').tofile(f)
        faces.astype('<i4').tofile(f)
    return n, len(faces)


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else bench_program('bench_qt')
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    with tempfile.TemporaryDirectory() as folder:
        ours, stages = run_benchmark(program, reps, folder)
        best, counts = float('inf'), None
        for _ in range(max(reps, 1)):
            start = time.perf_counter()
            counts = reference_pipeline(os.path.join(folder, 'phantom.vmr'), os.path.join(folder, 'reference.bin'))
            best = min(best, time.perf_counter() - start)

    direct = ours.get('BM_SurfacePipelineDirect')
    print(f"{'pipeline':36s} {'s':>8s} {'vs direct':>10s}")
    for label, name in (('direct C++ calls', 'BM_SurfacePipelineDirect'),
                        ('.js script', 'BM_SurfacePipelineFromJavaScript'),
                        ('.vbs script', 'BM_SurfacePipelineFromVBScript')):
        if name in ours:
            print(f"{label:36s} {ours[name]:8.2f} {ours[name] / direct:9.3f}x")
    print(f"{'marching cubes + sparse smoothing':36s} {best:8.2f} {best / direct:9.3f}x"
          f"   ({counts[0]} vertices, {counts[1]} triangles)")
    print('direct calls per step (s): ' + ', '.join(f'{k} {v:.2f}' for k, v in stages.items()))
    slowest = max(ours.values())
    print(f"the program end to end (slowest of the three) is {best / slowest:.2f} times faster than the reference")


if __name__ == '__main__':
    main()
