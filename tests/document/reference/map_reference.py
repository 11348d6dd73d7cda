#!/usr/bin/env python3
"""ANALYZE statistical maps written by nibabel, for the map import tests.

Usage: map_reference.py OUTPUT_FOLDER

Writes into OUTPUT_FOLDER (each NAME.hdr / NAME.img with NAME.ref: the values
as nibabel reads them back, float32 little-endian, x fastest = file order):
- map2d_le, map2d_be: 2D maps of a project of 4 slices of 5 rows x 6 columns
  (float32, little- and big-endian headers).
- spm_be: an SPM map of 79 x 9 x 7 float32 values, big-endian.
- map2d_int16: the 2D map sizes with 16-bit integer voxels (not a float map).
"""
import os
import sys

import numpy as np
import nibabel as nib


def write(folder, name, values, big):
    header = nib.AnalyzeHeader(endianness=">" if big else "<")
    header.set_data_dtype(values.dtype)
    header.set_data_shape(values.shape)
    header.set_zooms((3.0,) * values.ndim)
    image = nib.AnalyzeImage(values, np.eye(4), header=header)
    path = os.path.join(folder, name + ".hdr")
    nib.save(image, path)
    back = nib.load(path)
    assert back.header.endianness == (">" if big else "<")
    np.asarray(back.dataobj).astype("<f4").flatten(order="F").tofile(os.path.join(folder, name + ".ref"))


def main():
    folder = sys.argv[1]
    rng = np.random.default_rng(18)
    map2d = rng.normal(0.0, 3.0, (6, 5, 4)).astype(np.float32)
    write(folder, "map2d_le", map2d, False)
    write(folder, "map2d_be", map2d, True)
    write(folder, "map2d_int16", rng.integers(-100, 100, (6, 5, 4)).astype(np.int16), False)
    write(folder, "spm_be", rng.normal(0.0, 5.0, (79, 9, 7)).astype(np.float32), True)


if __name__ == "__main__":
    main()
