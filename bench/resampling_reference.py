#!/usr/bin/python3
"""Runs the benchmarks of bench_resampling.cpp (in bench_core) and SciPy on the
same volume, matrix and coordinates in one run and prints the times side by
side.

    bench/resampling_reference.py [path/to/bench_core] [repetitions]

SciPy references (order=1, zeros outside, the same 256-cube output):
  - the whole-volume trilinear transformation: scipy.ndimage.affine_transform
    with the oblique matrix of the benchmark (translate, rotate, scale of the
    program's 4 x 4 matrices, acting on positions relative to the centre);
  - the Talairach transformation: scipy.ndimage.map_coordinates with the
    source position of every target voxel (computed beforehand, not timed).
"""

import math
import os
import sys
import time

import numpy as np
import scipy.ndimage as ndi

from benchmark_runs import bench_program, best_times

# The benchmarks of bench_resampling.cpp in bench_core.
BENCHMARKS = ('BM_ObliquePlaneNearest', 'BM_ObliquePlaneTrilinear', 'BM_ObliquePlaneSinc3',
              'BM_ResliceSliceTrilinear', 'BM_ResliceSliceSlab3', 'BM_ResliceWholeVolume',
              'BM_CubeTransformTrilinear', 'BM_CubeTransformSinc3', 'BM_TalairachTrilinear')

N = 256


def volume():
    x = np.arange(N, dtype=np.float64)
    s = (np.sin(x / 17.0)[None, None, :] * np.cos(x / 23.0)[None, :, None]
         + 0.5 * np.sin(x / 29.0 + 0.3)[:, None, None])
    return (110.0 + 60.0 * s).astype(np.uint8)  # [z, y, x], x fastest as in the program


def rotation(ax, ay, az):
    """The program's Rotate(ax, ay, az) = Rx·Ry·Rz with its transposed factors."""
    a, b, c = (math.radians(v) for v in (ax, ay, az))
    ca, sa, cb, sb, cc, sc = math.cos(a), math.sin(a), math.cos(b), math.sin(b), math.cos(c), math.sin(c)
    rx = np.array([[1, 0, 0], [0, ca, sa], [0, -sa, ca]])
    ry = np.array([[cb, 0, -sb], [0, 1, 0], [sb, 0, cb]])
    rz = np.array([[cc, sc, 0], [-sc, cc, 0], [0, 0, 1]])
    return rx @ ry @ rz


def oblique_matrix():
    """p = M·(q - 128) + 128 for the benchmark's geometry, in (x, y, z) order."""
    cursor = np.array([133.0, 124.5, 129.0])
    tra_cor, tra_sag, sag_cor = 10.0, 5.0, -7.0
    m = rotation(-tra_sag, sag_cor, tra_cor) @ np.diag([1.0, 1.0, 1.0])  # fields of view 256 / 256
    t = cursor - 128.0
    return m, t


def affine_reference(vol):
    m, t = oblique_matrix()
    perm = np.array([[0, 0, 1], [0, 1, 0], [1, 0, 0]], dtype=np.float64)  # (x, y, z) <-> (z, y, x)
    mz = perm @ m @ perm
    centre = np.full(3, 128.0)
    offset = centre - mz @ centre + perm @ t
    out = np.empty((N, N, N), dtype=np.uint8)
    start = time.perf_counter()
    ndi.affine_transform(vol, mz, offset=offset, output_shape=(N, N, N), output=out, order=1,
                         mode='constant', cval=0.0, prefilter=False)
    return time.perf_counter() - start


LANDMARKS = {  # first, second, third coordinate
    'AC': (125, 131, 127), 'PC': (149, 131, 127), 'AP': (61, 131, 127), 'PP': (226, 131, 127),
    'SP': (125, 57, 127), 'IP': (125, 172, 127), 'LP': (125, 131, 193), 'RP': (125, 131, 62),
}


def talairach_sources():
    """Source position of every target voxel (forward mapping, single precision)."""
    f32 = np.float32
    t = np.arange(N, dtype=f32)
    ac, pc, ap, pp = (f32(LANDMARKS[k][0]) for k in ('AC', 'PC', 'AP', 'PP'))
    ac2, sp, ip = f32(LANDMARKS['AC'][1]), f32(LANDMARKS['SP'][1]), f32(LANDMARKS['IP'][1])
    ac3, rp, lp = f32(LANDMARKS['AC'][2]), f32(LANDMARKS['RP'][2]), f32(LANDMARKS['LP'][2])
    s1 = np.where(t <= 128, ac - (ac - ap) / f32(70) * (f32(128) - t),
                  np.where(t <= 151, ac + (pc - ac) / f32(23) * (t - f32(128)),
                           pc + (pp - pc) / f32(79) * (t - f32(151))))
    s2 = np.where(t <= 128, ac2 - (ac2 - sp) / f32(74) * (f32(128) - t), ac2 + (ip - ac2) / f32(42) * (t - f32(128)))
    s3 = np.where(t <= 128, ac3 - (ac3 - rp) / f32(68) * (f32(128) - t), ac3 + (lp - ac3) / f32(68) * (t - f32(128)))
    z, y, x = np.meshgrid(s3, s2, s1, indexing='ij')  # array order [t3, t2, t1]
    return np.stack([z, y, x]).astype(np.float64)


def talairach_reference(vol, coords):
    out = np.empty((N, N, N), dtype=np.uint8)
    start = time.perf_counter()
    ndi.map_coordinates(vol, coords, output=out, order=1, mode='constant', cval=0.0, prefilter=False)
    return time.perf_counter() - start


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else bench_program('bench_core')
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    vol = volume()
    coords = talairach_sources()
    scipy_affine = min(affine_reference(vol) for _ in range(reps))
    scipy_tal = min(talairach_reference(vol, coords) for _ in range(reps))
    ours = best_times(program, BENCHMARKS)
    cores = os.cpu_count()

    print(f"{'routine':44s} {'ms':>10s}")
    for name in sorted(ours):
        print(f"{name:44s} {ours[name] * 1e3:10.2f}")
    print()
    rows = [
        ('whole 256-cube trilinear', scipy_affine, 'BM_CubeTransformTrilinear'),
        ('Talairach 256-cube trilinear', scipy_tal, 'BM_TalairachTrilinear'),
    ]
    print(f"{'transformation':32s} {'scipy ms':>10s} {'1 thread':>10s} {'all cores':>10s} {'speed-up':>9s}")
    for label, ref, bench in rows:
        one = ours.get(bench + '/1', float('nan'))
        many = ours.get(bench + '/0', float('nan'))
        print(f"{label:32s} {ref * 1e3:10.1f} {one * 1e3:10.1f} {many * 1e3:10.1f} {ref / many:8.1f}x"
              f"   (goal 3x, {cores} cores)")


if __name__ == '__main__':
    main()
