#!/usr/bin/env python3
"""Fixtures for the foreign image reader tests, written by nibabel and numpy.

Usage: foreign_reference.py OUTPUT_FOLDER

Writes into OUTPUT_FOLDER:
- ANALYZE 7.5 pairs written by nibabel, one per voxel type and byte order:
  NAME.hdr / NAME.img, and NAME.ref: the voxels as nibabel reads them back,
  float64 little-endian, x fastest (file order).
- Raw runs written by numpy: run_<layout>_<type>_<order>.raw with a 100-byte
  header, and .ref files holding the run's values as float64 little-endian in
  the order [image][row][column].
- manifest.txt: one line per fixture:
    analyze NAME DATATYPE BIGENDIAN DIM0 DIM1..DIM4 PIXDIM1 PIXDIM2 PIXDIM3
    raw NAME LAYOUT(images|timefastest) FORMAT BIGENDIAN ROWS COLUMNS IMAGES HEADER SUBHEADER
"""
import os
import sys

import numpy as np
import nibabel as nib


def analyze_fixtures(folder, manifest):
    shape = (7, 5, 3, 2)
    zooms = (2.5, 3.0, 4.5, 1.0)
    rng = np.random.default_rng(1234)
    types = {
        "uint8": (np.uint8, 2, lambda n: rng.integers(0, 256, n)),
        "int16": (np.int16, 4, lambda n: rng.integers(-32768, 32768, n)),
        "int32": (np.int32, 8, lambda n: rng.integers(-2**31, 2**31, n)),
        "float32": (np.float32, 16, lambda n: rng.normal(0.0, 1000.0, n)),
        "float64": (np.float64, 64, lambda n: rng.normal(0.0, 1e6, n)),
    }
    n = int(np.prod(shape))
    for tname, (dtype, code, make) in types.items():
        values = np.asarray(make(n)).astype(dtype).reshape(shape, order="F")
        for order, big in (("le", 0), ("be", 1)):
            name = "analyze_%s_%s" % (tname, order)
            header = nib.AnalyzeHeader(endianness=">" if big else "<")
            header.set_data_dtype(dtype)
            header.set_data_shape(shape)
            header.set_zooms(zooms)
            image = nib.AnalyzeImage(values, np.diag([zooms[0], zooms[1], zooms[2], 1.0]), header=header)
            path = os.path.join(folder, name + ".hdr")
            nib.save(image, path)
            back = nib.load(path)
            assert back.header.endianness == (">" if big else "<")
            data = np.asarray(back.dataobj)
            data.astype("<f8").flatten(order="F").tofile(os.path.join(folder, name + ".ref"))
            manifest.append("analyze %s %d %d %d %s %s" % (
                name, code, big, len(shape), " ".join(str(s) for s in shape),
                " ".join(repr(float(z)) for z in zooms[:3])))


def raw_fixtures(folder, manifest):
    header, subheader = 100, 16
    rng = np.random.default_rng(99)
    # A small shape for every format, and a larger one (more than 8 x 8 pixels
    # and time points, not multiples of 8) for the 8-bit and 16-bit formats.
    shapes = [("", 6, 6, 5, (1, 2, 3, 4)), ("_big", 20, 20, 19, (1, 2))]
    for suffix, rows, columns, images, formats in shapes:
        types = {
            1: (np.uint8, lambda: rng.integers(0, 256, (images, rows, columns))),
            2: (np.uint16, lambda: rng.integers(0, 65536, (images, rows, columns))),
            3: (np.uint32, lambda: rng.integers(0, 2**32, (images, rows, columns), dtype=np.uint64)),
            4: (np.float32, lambda: rng.normal(100.0, 60.0, (images, rows, columns))),
        }
        for fmt in formats:
            dtype, make = types[fmt]
            run = make().astype(dtype)
            for order, big in (("le", 0), ("be", 1)):
                typed = run.astype(np.dtype(dtype).newbyteorder(">" if big else "<"))
                # Image after image, each behind its sub-header.
                name = "run_images_%d_%s%s" % (fmt, order, suffix)
                with open(os.path.join(folder, name + ".raw"), "wb") as f:
                    f.write(bytes(range(header)))
                    for i in range(images):
                        f.write(b"\xee" * subheader)
                        f.write(typed[i].tobytes(order="C"))
                run.astype("<f8").tofile(os.path.join(folder, name + ".ref"))
                manifest.append("raw %s images %d %d %d %d %d %d %d" % (
                    name, fmt, big, rows, columns, images, header, subheader))
                # Time fastest: each pixel's values one after another.
                name = "run_timefastest_%d_%s%s" % (fmt, order, suffix)
                with open(os.path.join(folder, name + ".raw"), "wb") as f:
                    f.write(bytes(range(header)))
                    f.write(np.ascontiguousarray(np.transpose(typed, (1, 2, 0))).tobytes(order="C"))
                run.astype("<f8").tofile(os.path.join(folder, name + ".ref"))
                manifest.append("raw %s timefastest %d %d %d %d %d %d %d" % (
                    name, fmt, big, rows, columns, images, header, 0))


def main():
    folder = sys.argv[1]
    manifest = []
    analyze_fixtures(folder, manifest)
    raw_fixtures(folder, manifest)
    with open(os.path.join(folder, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    main()
