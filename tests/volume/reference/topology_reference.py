"""Reference topology measures of a binary volume for the bridge removal tests.

Usage: topology_reference.py IN OUT NX NY NZ
IN holds NX*NY*NZ bytes (x fastest); OUT receives two lines: the number of
26-connected components (scipy.ndimage.label) and the Euler characteristic of
the union of closed voxel cubes (counted with numpy over the padded grid).
"""
import sys

import numpy as np
from scipy import ndimage


def euler(m):
    # m indexed [z, y, x]; pad one layer so every cell of the complex is inside.
    p = np.pad(m.astype(bool), 1)
    # A lattice vertex is present when any of the 8 voxels around it is.
    v = p[:-1, :-1, :-1] | p[1:, :-1, :-1] | p[:-1, 1:, :-1] | p[:-1, :-1, 1:] | \
        p[1:, 1:, :-1] | p[1:, :-1, 1:] | p[:-1, 1:, 1:] | p[1:, 1:, 1:]
    # Edges along each axis: any of the 4 voxels around the edge.
    ex = p[:-1, :-1, :] | p[1:, :-1, :] | p[:-1, 1:, :] | p[1:, 1:, :]
    ey = p[:-1, :, :-1] | p[1:, :, :-1] | p[:-1, :, 1:] | p[1:, :, 1:]
    ez = p[:, :-1, :-1] | p[:, 1:, :-1] | p[:, :-1, 1:] | p[:, 1:, 1:]
    # Faces normal to each axis: either of the 2 voxels beside it.
    fx = p[:, :, :-1] | p[:, :, 1:]
    fy = p[:, :-1, :] | p[:, 1:, :]
    fz = p[:-1, :, :] | p[1:, :, :]
    return int(v.sum()) - int(ex.sum() + ey.sum() + ez.sum()) + int(fx.sum() + fy.sum() + fz.sum()) - int(p.sum())


def main():
    src, dst, nx, ny, nz = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    m = np.fromfile(src, dtype=np.uint8).reshape(nz, ny, nx) != 0
    _, count = ndimage.label(m, structure=np.ones((3, 3, 3), dtype=int))
    with open(dst, "w") as f:
        f.write("%d\n%d\n" % (count, euler(m)))


if __name__ == "__main__":
    main()
