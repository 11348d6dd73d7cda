#!/usr/bin/python3
"""Runs bench_motion and an independent rigid fit by scipy on the same volumes
in one run and prints the seconds per corrected volume side by side.

    bench/motion_reference.py [path/to/bench_motion] [scipy volumes]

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
import sys
import tempfile
import time

import numpy as np
import scipy.ndimage as ndi
from scipy.optimize import least_squares

from benchmark_runs import best_times

DEG = 0.0174532925199
VOLUMES = 20


def rotation(p):
    a, b, c = (-p[3] * DEG, -p[4] * DEG, -p[5] * DEG)
    rx = np.array([[1, 0, 0], [0, np.cos(a), np.sin(a)], [0, -np.sin(a), np.cos(a)]])
    ry = np.array([[np.cos(b), 0, -np.sin(b)], [0, 1, 0], [np.sin(b), 0, np.cos(b)]])
    rz = np.array([[np.cos(c), np.sin(c), 0], [-np.sin(c), np.cos(c), 0], [0, 0, 1]])
    return rx @ ry @ rz, -np.asarray(p[:3], dtype=float)


def phantom(shape_xyz, spacing):
    nx, ny, nz = shape_xyz
    z, y, x = np.meshgrid(np.arange(nz), np.arange(ny), np.arange(nx), indexing='ij')
    s = np.asarray(spacing, dtype=float)
    cx, cy, cz = (x - nx / 2.0) * s[0], (y - ny / 2.0) * s[1], (z - nz / 2.0) * s[2]
    rng = np.random.RandomState(7)
    half = np.array([nx * s[0], ny * s[1], nz * s[2]]) / 2.0
    w = 3.5 * float(s.min())
    out = np.zeros(x.shape)
    for _ in range(60):
        c = (rng.rand(3) * 2 - 1) * half * 0.5
        out += (400 + 600 * rng.rand()) * np.exp(-((cx - c[0]) ** 2 + (cy - c[1]) ** 2 + (cz - c[2]) ** 2) / (2 * w * w))
    return out


def moved(ref, spacing, p):
    r, t = rotation(p)
    s = np.diag(np.asarray(spacing, dtype=float))
    sinv = np.linalg.inv(s)
    nz, ny, nx = ref.shape
    h = np.array([nx / 2.0, ny / 2.0, nz / 2.0])
    a = sinv @ r.T @ s
    offset = h - a @ h - sinv @ r.T @ t
    perm = np.array([[0, 0, 1], [0, 1, 0], [1, 0, 0]])
    return ndi.affine_transform(ref, perm @ a @ perm, perm @ offset, order=1)


def make(shape_xyz, spacing):
    ref = phantom(shape_xyz, spacing)
    vols = [moved(ref, spacing, v * np.array([0.03, -0.02, 0.015, 0.02, -0.015, 0.025])) for v in range(VOLUMES)]
    return np.clip(np.stack(vols), 0, 65535).astype('<u2')


def scipy_fit(ref, mov, spacing, steps):
    nz, ny, nx = ref.shape
    mask = np.zeros(ref.shape, dtype=bool)
    mask[2:nz - 2:steps[2], 2:ny - 2:steps[1], 2:nx - 2:steps[0]] = True
    z, y, x = np.nonzero(mask & (ref > 100))
    target = ref[z, y, x].astype(np.float64)
    h = np.array([nx / 2.0, ny / 2.0, nz / 2.0])
    s = np.asarray(spacing, dtype=float)
    centres = (np.stack([x, y, z]).astype(float) - h[:, None]) * s[:, None]
    moving = mov.astype(np.float64)

    def residuals(p):
        r, t = rotation(p)
        pos = (r @ centres + t[:, None]) / s[:, None] + h[:, None]
        return target - ndi.map_coordinates(moving, pos[::-1], order=1, mode='nearest')

    return least_squares(residuals, np.zeros(6), method='lm', diff_step=1e-3).x


def scipy_seconds(data, spacing, steps, count):
    start = time.perf_counter()
    for v in range(1, count + 1):
        scipy_fit(data[0], data[v], spacing, steps)
    return (time.perf_counter() - start) / count


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'build', 'bench', 'bench_motion')
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    run = make((64, 64, 30), (3.0, 3.0, 4.0))
    vtc = make((58, 40, 46), (1.0, 1.0, 1.0))
    with tempfile.TemporaryDirectory() as tmp:
        run_path, vtc_path = os.path.join(tmp, 'run.raw'), os.path.join(tmp, 'vtc.raw')
        run.tofile(run_path)
        vtc.tofile(vtc_path)
        os.environ['GY_MOTION_BENCH_RUN'] = run_path
        os.environ['GY_MOTION_BENCH_VTC'] = vtc_path
        times = best_times(program)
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
