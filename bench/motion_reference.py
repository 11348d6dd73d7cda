#!/usr/bin/python3
"""Runs the benchmarks of bench_motion.cpp (in bench_core) and an independent
rigid fit by scipy on the same volumes in one run and prints the seconds per
corrected volume side by side.

    bench/motion_reference.py [path/to/bench_core] [scipy volumes]

The data: a phantom of sixty Gaussian blobs (sigma 3.5 voxels of the finest
axis), volume v moved by scipy.ndimage.affine_transform (order 1) by
(0.03 v mm, -0.02 v mm, 0.015 v mm, 0.02 v deg, -0.015 v deg, 0.025 v deg):
a 64 x 64 x 30 x 20 run (3 x 3 x 4 mm) and a 58 x 40 x 46 x 20 VTC (voxels).

The reference fits volume v to volume 0 with
scipy.optimize.least_squares(method="lm") on the squared differences of the
voxels 2 .. size - 3 (for the run's reduced sampling every 4th row and
column) whose reference value exceeds 100, sampling with
scipy.ndimage.map_coordinates (order 1), starting from zero. scipy runs on one
thread. Goal: bench_motion at least 5 times faster per volume with all cores,
for the full and the reduced sampling of the run and for the VTC's sinc and
trilinear resampling.
"""
import os
import runpy
import sys
import tempfile
import time

import numpy as np

from benchmark_runs import bench_program, best_times

# The benchmarks of bench_motion.cpp in bench_core.
BENCHMARKS = ('BM_MotionCorrectRun', 'BM_MotionCorrectVtc')

VOLUMES = 20
HERE = os.path.dirname(os.path.abspath(__file__))
# The phantom, the motion and the fit of the tests' reference.
REFERENCE = runpy.run_path(os.path.join(HERE, '..', 'tests', 'preprocessing', 'reference', 'motion_reference.py'))


def make(shape_xyz, spacing):
    ref = REFERENCE['phantom'](shape_xyz, spacing)
    step = np.array([0.03, -0.02, 0.015, 0.02, -0.015, 0.025])
    vols = [REFERENCE['moved'](ref, spacing, v * step) for v in range(VOLUMES)]
    return np.clip(np.stack(vols), 0, 65535).astype('<u2')


def scipy_seconds(data, spacing, steps, count):
    start = time.perf_counter()
    for v in range(1, count + 1):
        REFERENCE['anchor_fit'](data[0], data[v], spacing, 100, steps)
    return (time.perf_counter() - start) / count


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else bench_program('bench_core')
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    run = make((64, 64, 30), (3.0, 3.0, 4.0))
    vtc = make((58, 40, 46), (1.0, 1.0, 1.0))
    with tempfile.TemporaryDirectory() as tmp:
        run_path, vtc_path = os.path.join(tmp, 'run.raw'), os.path.join(tmp, 'vtc.raw')
        run.tofile(run_path)
        vtc.tofile(vtc_path)
        os.environ['GY_MOTION_BENCH_RUN'] = run_path
        os.environ['GY_MOTION_BENCH_VTC'] = vtc_path
        times = best_times(program, BENCHMARKS)
    per = (VOLUMES - 1)
    rows = [
        ('run, full data set', times['BM_MotionCorrectRun/reduced:0'] / per,
         scipy_seconds(run, (3.0, 3.0, 4.0), (1, 1, 1), count)),
        ('run, reduced (4 4 1)', times['BM_MotionCorrectRun/reduced:1'] / per,
         scipy_seconds(run, (3.0, 3.0, 4.0), (4, 4, 1), count)),
    ]
    vtc_scipy = scipy_seconds(vtc, (1.0, 1.0, 1.0), (1, 1, 1), count)
    rows.append(('VTC, trilinear', times['BM_MotionCorrectVtc/sinc:0'] / per, vtc_scipy))
    rows.append(('VTC, sinc', times['BM_MotionCorrectVtc/sinc:1'] / per, vtc_scipy))
    print('%-24s %12s %12s %8s' % ('', 'Gyrolux s', 'scipy s', 'ratio'))
    for name, ours, ref in rows:
        print('%-24s %12.4f %12.4f %8.1f' % (name, ours, ref, ref / ours))


if __name__ == '__main__':
    main()
