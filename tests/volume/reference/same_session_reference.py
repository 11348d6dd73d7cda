#!/usr/bin/env python3
"""Where the markers of the same-session alignment tests lie, by nibabel's
reading of the DICOM files.

Usage:
  same_session_reference.py SPEC OUT
      SPEC holds one line per marker, its fields separated by tabs:
        "ANAT_FIRST ANAT_LAST ANAT_FILES FUNC_FILE ROW COLUMN"
      (the first and the last file of the anatomical series in file order,
      the number of its files, the functional file that holds the marker and
      the marker pixel's row and column). OUT gets one line per marker:
        "x y z row column file"
      the marker's position in the patient's space by nibabel's affine of
      FUNC_FILE, and where that point lies in the anatomical series: its row
      and column (fractions of pixels) and its file (a fraction of the file
      index from 0), by nibabel's affines of the first and the last file (the
      series steps evenly from the one to the other).
"""
import sys
import warnings

import numpy as np

with warnings.catch_warnings():
    warnings.simplefilter("ignore")  # nibabel calls its DICOM reading experimental
    from nibabel.nicom import dicomwrappers


def affine(path, cache={}):
    if path not in cache:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            cache[path] = dicomwrappers.wrapper_from_file(path).affine
    return cache[path]


def main(spec, out):
    lines = []
    with open(spec) as f:
        for line in f:
            if not line.strip():
                continue
            first, last, files, func, row, col = line.rstrip("\n").split("\t")
            files, row, col = int(files), float(row), float(col)
            # nibabel's affine takes (row, column, slice) indices of the image.
            p = affine(func) @ np.array([row, col, 0.0, 1.0])
            a0, a1 = affine(first), affine(last)
            series = a0.copy()
            series[:3, 2] = (a1[:3, 3] - a0[:3, 3]) / (files - 1)
            r, c, k, _ = np.linalg.solve(series, p)
            lines.append("%.6f %.6f %.6f %.6f %.6f %.6f\n" % (p[0], p[1], p[2], r, c, k))
    with open(out, "w") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main(*sys.argv[1:3])
