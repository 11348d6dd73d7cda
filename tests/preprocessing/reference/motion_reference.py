#!/usr/bin/python3
"""References of the 3D motion correction tests: rigid-body phantoms made with
scipy.ndimage.affine_transform, trilinear resampling by
scipy.ndimage.map_coordinates, an independent rigid fit with
scipy.optimize.least_squares, and the parameter file read by numpy.

    motion_reference.py MANIFEST

Each line of MANIFEST is one job, its words separated by blanks. Volumes are
raw little-endian uint16 in C order [volume][z][y][x]; positions are voxel
centres; sx sy sz are the voxel spacings (mm for runs, 1 for VTCs).

  phantom  OUT nx ny nz sx sy sz PARAMS  volume v is the smooth phantom moved
           by line v of the text file PARAMS (six numbers), so that the
           correction with those numbers gives the phantom back
  resample IN OUT nx ny nz sx sy sz p1 p2 p3 p4 p5 p6
           the volume sampled (order 1, 0 outside) at the positions of the
           correction's resampling (float64)
  anchor   IN OUT nx ny nz volumes sx sy sz threshold
           every volume after the first fitted to the first by
           least_squares(method="lm") on the squared differences over the
           voxels 2 .. size - 3 whose reference value exceeds the threshold;
           OUT: one line of six numbers per fitted volume
  frame    IN OUT nx ny nz threshold brightness deviation
           the check-movie frame of one volume (uint8, M x 3M), windowed
           from the volume itself
  rtc      IN OUT  the design matrix of a parameter file read by
           numpy.loadtxt after its six header lines (float64)

The rigid transformation: M = Translate(-p1, -p2, -p3) . Rx(-p4) Ry(-p5)
Rz(-p6), with Rx(a) rows (1, 0, 0), (0, cos a, sin a), (0, -sin a, cos a),
Ry(b) rows (cos b, 0, -sin b), (0, 1, 0), (sin b, 0, cos b), Rz(c) rows
(cos c, sin c, 0), (-sin c, cos c, 0), (0, 0, 1). Destination voxel x maps to
the source position S^-1 M S (x - h) + h, h = size / 2, S = diag(spacing).
"""
import math
import sys

import numpy as np
import scipy.ndimage as ndi
from scipy.optimize import least_squares

DEG = 0.0174532925199


def rotation(p):
    a, b, c = (-p[3] * DEG, -p[4] * DEG, -p[5] * DEG)
    rx = np.array([[1, 0, 0], [0, math.cos(a), math.sin(a)], [0, -math.sin(a), math.cos(a)]])
    ry = np.array([[math.cos(b), 0, -math.sin(b)], [0, 1, 0], [math.sin(b), 0, math.cos(b)]])
    rz = np.array([[math.cos(c), math.sin(c), 0], [-math.sin(c), math.cos(c), 0], [0, 0, 1]])
    return rx @ ry @ rz, -np.asarray(p[:3], dtype=float)


def positions(shape_xyz, spacing, p):
    """Source positions (x, y, z rows) of every destination voxel, C order [z][y][x]."""
    nx, ny, nz = shape_xyz
    h = np.array([nx / 2.0, ny / 2.0, nz / 2.0])
    s = np.asarray(spacing, dtype=float)
    z, y, x = np.meshgrid(np.arange(nz), np.arange(ny), np.arange(nx), indexing='ij')
    idx = np.stack([x.ravel(), y.ravel(), z.ravel()]).astype(float)
    r, t = rotation(p)
    c = (idx - h[:, None]) * s[:, None]
    q = r @ c + t[:, None]
    return q / s[:, None] + h[:, None]


def sample(volume_zyx, pos_xyz, mode='constant'):
    coords = pos_xyz[::-1]
    return ndi.map_coordinates(volume_zyx.astype(np.float64), coords, order=1, mode=mode, cval=0.0)


def phantom(shape_xyz, spacing):
    """Sixty Gaussian blobs (sigma 3.5 voxels of the finest axis, fixed seed)
    in the middle half of the field of view: smooth, with structure along
    every axis, and near 0 at the borders."""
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
        a = 400 + 600 * rng.rand()
        out += a * np.exp(-((cx - c[0]) ** 2 + (cy - c[1]) ** 2 + (cz - c[2]) ** 2) / (2 * w * w))
    return out


def moved(ref_zyx, spacing, p):
    """ref moved so that resampling with p gives ref back: affine_transform with
    the inverse rigid map in voxel indices (z, y, x order)."""
    r, t = rotation(p)
    s = np.diag(np.asarray(spacing, dtype=float))
    sinv = np.linalg.inv(s)
    nz, ny, nx = ref_zyx.shape
    h = np.array([nx / 2.0, ny / 2.0, nz / 2.0])
    a = sinv @ r.T @ s
    offset = h - a @ h - sinv @ r.T @ t
    perm = np.array([[0, 0, 1], [0, 1, 0], [1, 0, 0]])
    return ndi.affine_transform(ref_zyx, perm @ a @ perm, perm @ offset, order=1, mode='constant', cval=0.0)


def anchor_fit(ref, mov, spacing, threshold, steps=(1, 1, 1)):
    """least_squares(method="lm") from zero over the voxels 2 .. size - 3 (every
    steps-th along x, y, z) whose reference value exceeds the threshold."""
    nz, ny, nx = ref.shape
    inner = np.zeros(ref.shape, dtype=bool)
    inner[2:nz - 2:steps[2], 2:ny - 2:steps[1], 2:nx - 2:steps[0]] = True
    z, y, x = np.nonzero(inner & (ref > threshold))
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


def movie_frame(vol, threshold, brightness, deviation):
    nz, ny, nx = vol.shape
    m = max(nx, ny, nz)
    sel = vol[vol >= threshold].astype(np.float64)
    count = sel.size + 1.0
    mean = sel.sum() / count
    sd = math.sqrt(max(0.0, (sel * sel).sum() / count - mean * mean))
    c = int(np.float32(mean) * np.float32(brightness))
    d = int(np.float32(deviation) * np.float32(sd))
    low, high = c - d, c + d

    def level(v):
        g = (v.astype(np.float32) - np.float32(low)) / np.float32(max(1, high - low)) * np.float32(215.0)
        return np.clip(g, 0, 215).astype(np.uint8)

    frame = np.zeros((m, 3 * m), dtype=np.uint8)
    frame[:ny, :nx] = level(vol[nz // 2])
    ox, oz = (m - nx) // 2, (m - nz) // 2
    frame[oz:oz + nz, m + ox:m + ox + ny] = level(vol[:, :, nx // 2])
    frame[oz:oz + nz, 2 * m + ox:2 * m + ox + nx] = level(vol[:, ny // 2, :])
    return frame


def read(path, shape):
    return np.fromfile(path, dtype='<u2').reshape(shape)


def main():
    with open(sys.argv[1]) as manifest:
        jobs = [line.split() for line in manifest if line.strip()]
    for job in jobs:
        kind, args = job[0], job[1:]
        if kind == 'phantom':
            out = args[0]
            nx, ny, nz = (int(a) for a in args[1:4])
            spacing = [float(a) for a in args[4:7]]
            params = np.loadtxt(args[7], ndmin=2)
            ref = phantom((nx, ny, nz), spacing)
            vols = [moved(ref, spacing, p) for p in params]
            data = np.clip(np.stack(vols), 0, 65535).astype('<u2')
            data.tofile(out)
        elif kind == 'resample':
            src, dst = args[0], args[1]
            nx, ny, nz = (int(a) for a in args[2:5])
            spacing = [float(a) for a in args[5:8]]
            p = [float(a) for a in args[8:14]]
            vol = read(src, (nz, ny, nx))
            sample(vol, positions((nx, ny, nz), spacing, p)).astype('<f8').tofile(dst)
        elif kind == 'anchor':
            src, dst = args[0], args[1]
            nx, ny, nz, volumes = (int(a) for a in args[2:6])
            spacing = [float(a) for a in args[6:9]]
            threshold = float(args[9])
            data = read(src, (volumes, nz, ny, nx))
            with open(dst, 'w') as out:
                for v in range(1, volumes):
                    p = anchor_fit(data[0], data[v], spacing, threshold)
                    out.write(' '.join('%.6f' % x for x in p) + '\n')
        elif kind == 'frame':
            nx, ny, nz = (int(a) for a in args[2:5])
            vol = read(args[0], (nz, ny, nx))
            movie_frame(vol, float(args[5]), float(args[6]), float(args[7])).tofile(args[1])
        elif kind == 'rtc':
            np.loadtxt(args[0], skiprows=6, ndmin=2).astype('<f8').tofile(args[1])
        else:
            sys.exit('unknown job ' + kind)


if __name__ == '__main__':
    main()
