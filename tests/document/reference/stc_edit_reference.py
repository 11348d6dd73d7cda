#!/usr/bin/env python3
"""The orientation edits of STC slice files, computed with numpy, for the
image edit tests.

Usage: stc_edit_reference.py MANIFEST

Each line of MANIFEST names one check: ORIGINAL EDITED VOLUMES EDIT SHIFT CYCLIC
(separated by tabs). ORIGINAL and EDITED are STC files (uint16 rows, uint16 columns, then VOLUMES
images of rows x columns little-endian uint16 values, row after row). EDIT is
one of rot90, rot180, rot270, flipud, fliplr, shiftx, shifty, rows50. For
shiftx and shifty, SHIFT is the signed shift (positive towards higher x or y)
and CYCLIC is 1 (wrap around) or 0 (the columns or rows that come free are 0).
Exits with 0 when every EDITED holds exactly numpy's edit of every image of
its ORIGINAL, else prints the first difference and exits with 1.
"""
import sys

import numpy as np


def read(path, volumes):
    raw = np.fromfile(path, dtype="<u2")
    rows, columns = int(raw[0]), int(raw[1])
    images = raw[2:2 + volumes * rows * columns]
    if images.size != volumes * rows * columns:
        sys.exit("%s holds fewer than %d images" % (path, volumes))
    return rows, columns, images.reshape(volumes, rows, columns), raw.size


def shifted(image, shift, axis, cyclic):
    out = np.roll(image, shift, axis=axis)
    if not cyclic and shift != 0:
        index = [slice(None)] * 2
        index[axis] = slice(0, shift) if shift > 0 else slice(shift, None)
        out[tuple(index)] = 0
    return out


def check(original, edited, volumes, edit, shift, cyclic):
    rows, columns, before, _ = read(original, volumes)
    erows, ecolumns, after, total = read(edited, volumes)
    # Images are indexed [row (y), column (x)]; numpy's rot90 turns the first
    # axis towards the second, i.e. new (x, y) = old (N - 1 - y, x) for k = 1.
    operations = {
        "rot90": lambda a: np.rot90(a, 1),
        "rot180": lambda a: np.rot90(a, 2),
        "rot270": lambda a: np.rot90(a, 3),
        "flipud": np.flipud,
        "fliplr": np.fliplr,
        "shiftx": lambda a: shifted(a, shift, 1, cyclic),
        "shifty": lambda a: shifted(a, shift, 0, cyclic),
        "rows50": lambda a: np.roll(a, -50, axis=0),
    }
    expected = np.stack([operations[edit](image) for image in before])
    where = "%s (%s %d %d): " % (edited, edit, shift, cyclic)
    if (erows, ecolumns) != expected.shape[1:]:
        sys.exit(where + "sizes %dx%d, expected %dx%d" % (erows, ecolumns, expected.shape[1], expected.shape[2]))
    if total != 2 + volumes * erows * ecolumns:
        sys.exit(where + "the file holds %d values, expected %d" % (total, 2 + volumes * erows * ecolumns))
    if not np.array_equal(after, expected):
        v, y, x = np.argwhere(after != expected)[0]
        sys.exit(where + "volume %d pixel (%d, %d): %d, numpy gives %d" % (v, x, y, after[v, y, x], expected[v, y, x]))


def main():
    with open(sys.argv[1]) as manifest:
        for line in manifest:
            if line.strip():
                original, edited, volumes, edit, shift, cyclic = line.rstrip("\n").split("\t")
                check(original, edited, int(volumes), edit, int(shift), cyclic == "1")


if __name__ == "__main__":
    main()
