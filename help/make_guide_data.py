#!/usr/bin/python3
"""Writes the synthetic scanner files from which the user's guide's pictures
are taken: a head phantom (scalp, skull, folded cortex, white matter,
ventricles, a nose in front, a marker on the left side) as

  anatomy/axial.hdr, .img     an ANALYZE 7.5 axial volume, 1 mm, 16-bit
  anatomy/sag-0001.dcm ...    a sagittal DICOM series, 1 mm, 256 x 256
  run1/run1-0001-0001.dcm ... a functional DICOM run, 64 x 64, 16 slices,
                              40 volumes, with a block-design response in
                              the occipital cortex (blocks of 5 volumes)

Usage: help/make_guide_data.py FOLDER [PART ...]

PART is axial, sagittal or run1 (all three when none is named); the user's
guide uses the sagittal series and the run, and its tests make only those.
"""
import ctypes
import os
import struct
import sys

import numpy as np


def head(x, y, z):
    """Tissue classes at world points (mm; x to the right, y to the front,
    z up): 0 air, 1 scalp, 2 skull, 3 CSF, 4 grey matter, 5 white matter,
    6 ventricle, 7 marker."""
    t = np.zeros(x.shape, np.uint8)

    def ell(cx, cy, cz, ax, ay, az):
        return ((x - cx) / ax) ** 2 + ((y - cy) / ay) ** 2 + ((z - cz) / az) ** 2

    scalp = ell(0, 0, 0, 78, 98, 92)
    neck = ((x / 45) ** 2 + ((y + 10) / 50) ** 2 < 1) & (z < -40) & (z > -120)
    nose = ell(0, 98, -25, 12, 18, 22) < 1
    t[(scalp < 1) | neck | nose] = 1
    t[ell(0, 0, 2, 72, 92, 86) < 1] = 2
    t[ell(0, 0, 4, 68, 88, 82) < 1] = 3
    # A folded cortex: the brain's surface moves in and out with the angles.
    r = np.sqrt((x / 66) ** 2 + (y / 86) ** 2 + ((z - 6) / 76) ** 2)
    az = np.arctan2(y, x)
    el = np.arctan2(z - 6, np.sqrt(x ** 2 + y ** 2))
    fold = 0.035 * np.sin(11 * az) * np.cos(9 * el) + 0.02 * np.sin(17 * el + 3 * az)
    brain = r < 0.97 + fold
    t[brain] = 4
    t[brain & (r < 0.78 + 1.4 * fold) & (np.abs(x) > 2.5)] = 5
    # The two hemispheres are apart at the midline.
    t[brain & (np.abs(x) < 1.5) & (z > -10)] = 3
    vent = (ell(-9, 2, 14, 6, 26, 9) < 1) | (ell(9, 2, 14, 6, 26, 9) < 1)
    t[vent] = 6
    # The marker: a vitamin capsule taped to the left side of the head.
    t[ell(-82, 10, 30, 5, 5, 5) < 1] = 7
    return t


def t1(t, rng):
    level = np.array([0, 210, 25, 45, 105, 150, 40, 255], np.float32)
    v = level[t] + rng.normal(0, 4, t.shape)
    v[t == 0] = np.abs(rng.normal(0, 3, (t == 0).sum()))
    return np.clip(v * 4, 0, 4095).astype(np.int16)


def write_dicom(path, pixels, spacing, thickness, position, orientation, number, series):
    """An explicit little-endian DICOM file (with preamble and meta header)."""
    def el(group, elem, vr, value):
        if isinstance(value, str):
            value = value.encode()
            if len(value) % 2:
                value += b" "
        if vr in ("OB", "OW", "UN", "SQ", "UT"):
            return struct.pack("<HH2sHI", group, elem, vr.encode(), 0, len(value)) + value
        return struct.pack("<HH2sH", group, elem, vr.encode(), len(value)) + value

    def ds(values):
        return "\\".join("%.4f" % v for v in values)

    meta_body = (el(0x0002, 0x0001, "OB", b"\x00\x01") +
                 el(0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.4\0") +
                 el(0x0002, 0x0003, "UI", "1.2.826.0.1.3680043.9.7133.%d.%d\0" % (series, number)) +
                 el(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1\0"))
    meta = el(0x0002, 0x0000, "UL", struct.pack("<I", len(meta_body))) + meta_body
    rows, columns = pixels.shape
    body = (el(0x0008, 0x0060, "CS", "MR") +
            el(0x0010, 0x0010, "PN", "Phantom^Guide") +
            el(0x0018, 0x0050, "DS", "%.4f" % thickness) +
            el(0x0020, 0x0011, "IS", str(series)) +
            el(0x0020, 0x0013, "IS", str(number)) +
            el(0x0020, 0x0032, "DS", ds(position)) +
            el(0x0020, 0x0037, "DS", ds(orientation)) +
            el(0x0028, 0x0002, "US", struct.pack("<H", 1)) +
            el(0x0028, 0x0004, "CS", "MONOCHROME2") +
            el(0x0028, 0x0010, "US", struct.pack("<H", rows)) +
            el(0x0028, 0x0011, "US", struct.pack("<H", columns)) +
            el(0x0028, 0x0030, "DS", ds(spacing)) +
            el(0x0028, 0x0100, "US", struct.pack("<H", 16)) +
            el(0x0028, 0x0101, "US", struct.pack("<H", 12)) +
            el(0x0028, 0x0102, "US", struct.pack("<H", 11)) +
            el(0x0028, 0x0103, "US", struct.pack("<H", 0)) +
            el(0x7FE0, 0x0010, "OW", pixels.astype("<u2").tobytes()))
    with open(path, "wb") as f:
        f.write(b"\0" * 128 + b"DICM" + meta + body)


def analyze(folder, rng):
    # 256 x 256 x 180 axial slices; the first index runs from right to left,
    # the second from back to front, the third from bottom to top.
    i, j = np.meshgrid(np.arange(256), np.arange(256), indexing="ij")
    x, y = 127.5 - i, j - 127.5
    vol = np.zeros((256, 256, 180), np.int16)
    for s in range(180):
        vol[:, :, s] = t1(head(x, y, np.full(x.shape, s - 95.5)), rng)
    hdr = bytearray(348)
    struct.pack_into("<i", hdr, 0, 348)
    hdr[4:14] = b"dsr      \0"
    struct.pack_into("<i", hdr, 32, 16384)
    hdr[38:39] = b"r"
    struct.pack_into("<8h", hdr, 40, 4, 256, 256, 180, 1, 0, 0, 0)
    struct.pack_into("<hh", hdr, 70, 4, 16)  # data type signed short, 16 bits
    struct.pack_into("<8f", hdr, 76, 0.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0)
    struct.pack_into("<ii", hdr, 140, int(vol.max()), 0)
    with open(os.path.join(folder, "axial.hdr"), "wb") as f:
        f.write(bytes(hdr))
    with open(os.path.join(folder, "axial.img"), "wb") as f:
        f.write(vol.transpose(2, 1, 0).astype("<i2").tobytes())


def sagittal(folder, rng):
    # Sagittal slices from right to left; in a slice the columns run from
    # front to back and the rows from top to bottom (LPS: row direction
    # (0, 1, 0), column direction (0, 0, -1)).
    r, c = np.meshgrid(np.arange(256), np.arange(256), indexing="ij")
    for s in range(180):
        xr = 89.5 - s
        x = np.full(r.shape, xr)
        y = 127.5 - c
        z = 127.5 - r - 20
        pixels = t1(head(x, y, z), rng)
        write_dicom(os.path.join(folder, "sag-%04d.dcm" % (s + 1)), pixels, (1.0, 1.0), 1.0,
                    (-xr, -127.5, 107.5), (0, 1, 0, 0, 0, -1), s + 1, 2)


def functional(folder, rng):
    # Axial slices of 3.5 x 3.5 x 4 mm (gap 0.5 mm) from bottom to top; in a
    # slice the columns run from right to left and the rows from front to back.
    size, slices, volumes = 64, 16, 40
    r, c = np.meshgrid(np.arange(size), np.arange(size), indexing="ij")
    x = (c - 31.5) * -3.5
    y = (31.5 - r) * 3.5
    level = np.array([0, 180, 60, 900, 640, 560, 950, 300], np.float32)
    block = np.array([1.0 if (v // 5) % 2 else 0.0 for v in range(volumes)])
    hrf = np.convolve(block, [0.0, 0.4, 0.9, 1.0, 0.7, 0.3])[:volumes]
    for s in range(slices):
        z = np.full(r.shape, -20.0 + 4.5 * s)
        t = head(x, y, z)
        base = level[t]
        visual = (t == 4) & (y < -55) & (np.abs(x) < 40) & (z[0, 0] > -15) & (z[0, 0] < 30)
        for v in range(volumes):
            img = base * (1 + 0.03 * visual * hrf[v]) + rng.normal(0, 8, base.shape) * (t > 0)
            img = np.clip(img, 0, 4095).astype(np.uint16)
            write_dicom(os.path.join(folder, "run1-%04d-%04d.dcm" % (v + 1, s + 1)), img, (3.5, 3.5), 4.0,
                        (-110.25, -110.25, -20.0 + 4.5 * s), (1, 0, 0, 0, 1, 0), v * slices + s + 1, 3)


PARTS = {
    "axial": ("anatomy", analyze),
    "sagittal": ("anatomy", sagittal),
    "run1": ("run1", functional),
}


def keep_freed_memory():
    """Lets the C library keep the memory numpy frees. Every slice makes and
    frees some fifty arrays of half a megabyte; by default each is handed back
    to the system when freed and its pages are faulted in anew when the next
    is made, which took four fifths of the run's time (ten seconds instead of
    two for the guide's data)."""
    try:
        libc = ctypes.CDLL("libc.so.6")
        libc.mallopt(-1, 1 << 30)  # M_TRIM_THRESHOLD: keep freed memory at the heap's top
        libc.mallopt(-3, 1 << 25)  # M_MMAP_THRESHOLD: arrays up to 32 MB come from the heap
    except (OSError, AttributeError):
        pass  # not the GNU C library: slower, the same files


def main():
    if len(sys.argv) < 2 or any(p not in PARTS for p in sys.argv[2:]):
        sys.exit(__doc__)
    keep_freed_memory()
    root = sys.argv[1]
    chosen = sys.argv[2:] or list(PARTS)
    for name in PARTS:
        # Each part has a noise source of its own, so that a part comes out
        # the same whether or not the others are made.
        rng = np.random.default_rng(7 + list(PARTS).index(name))
        if name in chosen:
            sub, make = PARTS[name]
            os.makedirs(os.path.join(root, sub), exist_ok=True)
            make(os.path.join(root, sub), rng)


if __name__ == "__main__":
    main()
