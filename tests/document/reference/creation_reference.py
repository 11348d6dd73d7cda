#!/usr/bin/env python3
"""Reference data of the project creation tests, made with numpy and nibabel.

Usage:
  creation_reference.py tiles OUT ROWS COLUMNS TILE_ROWS TILE_COLUMNS ACROSS SLICES FILE...
      The 16-bit little-endian pixels at the end of each DICOM mosaic FILE
      (ROWS x COLUMNS), cut into tiles: for each file, each volume block b
      (ACROSS x ACROSS blocks side by side, row of blocks by row of blocks) and
      each slice s of the block (tiles row by row), the tile as uint16, written
      to OUT in that order.
  creation_reference.py analyze OUT.hdr DIMX DIMY DIMZ BIGENDIAN SEED [DTYPE]
      Writes an ANALYZE 7.5 pair with nibabel (DTYPE a numpy type name,
      int16 when not given): a bright box with texture over low noise, a few
      negative voxels for the signed types.
  creation_reference.py vmr IN.hdr OUT ADJUST BRIGHTNESS CONTRAST
      The volume the creation makes of the pair, reimplemented: each slice
      image (rows DIMY, columns DIMX; 8-bit and 16-bit values as they are,
      negative values 0; 32-bit integers and floats kept when every value of
      the volume fits 0..65535 (floats rounded; floats only when all are
      whole numbers or the largest is at least 256), else scaled by one
      maximum over the whole volume to 0..65535; both axes
      reversed with ADJUST) centred in a 256 x 256 plane, the planes reversed with
      ADJUST and then reordered to 256 x 256 x 256; the central box's minimum,
      maximum and median; the 8-bit intensities. Writes OUT.v16 (uint16),
      OUT.v8 (uint8), x fastest, and OUT.txt "dimx dimy dimz min max median".
  creation_reference.py images IN.hdr OUT
      The 16-bit slice images of the pair as the vmr command converts them
      (no centring, no reversal), uint16, slice after slice.
  creation_reference.py types OUTDIR DIMX DIMY DIMZ SEED DTYPE...
      For each DTYPE and each byte order (BIG 0 and 1) a folder
      OUTDIR/DTYPE-BIG holding the pair run-1.hdr/.img as the analyze command
      writes it and, for the types the creation reads, expected.bin as the
      images command writes it. One run for every case.
  creation_reference.py analyze_run OUTDIR DTYPE BRIGHT VOLUMES
      A functional run of VOLUMES ANALYZE pairs OUTDIR/run-K.hdr/.img (K from
      1; 16 columns x 8 rows x 2 slices, DTYPE): brain values 800 with a
      block of 808 in every second volume, 800.25 and 801.75 beside it for
      the floats, and with BRIGHT above 0 one voxel of that value. Writes
      OUTDIR/stored.bin: the values nibabel reads back from the pairs
      (float64, volume by volume, slice by slice, row by row).
  creation_reference.py stack OUTDIR ORIENTATION ORDER SIZE
      A stack of 6 single-slice DICOM files written by pydicom,
      OUTDIR/func-0001-000K.dcm (K from 1), SIZE x SIZE pixels of 2 mm, 3 mm
      thick and 3 mm apart, ORIENTATION "sagittal", "coronal" or "axial" in
      the scanners' usual directions; the files lie along the slice normal
      row x column (ORDER "up") or against it ("down"). One marker pixel
      (1000 over 100) in the slice third from the row x column end. Writes
      OUTDIR/marker.txt: the marker's position in the patient's space as
      nibabel's DICOM reading of its file gives it (x y z).
  creation_reference.py amr IN.hdr OUT THRESHOLD SCALE DEVSCALE
      The slice stack of the pair: the images (negative values 0), the mean
      of the values above THRESHOLD times SCALE and their standard deviation
      per slice, the window low/high as integer means of trunc(m) -/+
      trunc(DEVSCALE sd), and the grey indices 10..225. Writes OUT.idx (uint8,
      slice after slice) and OUT.txt "low high".
  creation_reference.py raw OUT ROWS COLUMNS IMAGES HEADER SUBHEADER DTYPE SEED
      A raw multi-image file written by numpy (DTYPE a numpy type string such
      as ">u2" or ">f4"), and OUT.ref: the images read back by numpy as
      float64, image after image.
  creation_reference.py signed OUTDIR
      Signed DICOM images written by pydicom (Pixel Representation 1): for
      each case NAME in the list of the function, OUTDIR/NAME.dcm, and
      OUTDIR/NAME.expected: the pixels pydicom reads from the file with every
      negative value 0 (uint16), and OUTDIR/NAME.txt "rows columns negatives".
      Also OUTDIR/func-0001-000K.dcm (K = 1, 2): a two-slice signed run with
      Rescale Slope 2 and Rescale Intercept -1024, and OUTDIR/frames.dcm, an
      enhanced MR image of 4 frames with OUTDIR/frames.txt "frames".
  creation_reference.py mosaic_centres OUT SLICES SIGN FILE
      The slice centres of a Siemens mosaic FILE of SLICES slices by nibabel's
      MosaicWrapper, its slice normal (the CSA header's SliceNormalVector)
      SIGN x row direction x column direction: OUT gets the first slice's
      centre, the last slice's centre and the slab's centre (x y z each, one
      line each), and the tile rows and columns.
  creation_reference.py centres OUT STEP FILE...
      The centre of the image matrix of each DICOM FILE in the patient's
      space, from nibabel's DICOM reading (its voxel-to-mm affine at the middle
      of the rows and columns), for the matrix of every STEP-th pixel of every
      STEP-th row from the first (STEP 2: a halved image): OUT gets
      "x y z rows columns" per file (the file's rows and columns).
"""
import sys

import numpy as np


def tiles(args):
    out, rows, cols, trows, tcols, across, slices = args[0], *map(int, args[1:7])
    files = args[7:]
    parts = []
    for f in files:
        size = np.fromfile(f, dtype=np.uint8).size
        mosaic = np.fromfile(f, dtype="<u2", offset=size - 2 * rows * cols).reshape(rows, cols)
        block_w = cols // across
        a = block_w // tcols
        for b in range(across * across):
            bx, by = (b % across) * block_w, (b // across) * a * trows
            for s in range(slices):
                y, x = by + (s // a) * trows, bx + (s % a) * tcols
                parts.append(mosaic[y:y + trows, x:x + tcols])
    np.asarray(parts, dtype=np.uint16).tofile(out)


def analyze(args):
    import nibabel as nib
    out, dx, dy, dz, big, seed = args[0], *map(int, args[1:6])
    dtype = np.dtype(args[6] if len(args) > 6 else "int16")
    rng = np.random.default_rng(seed)
    # The bright box's values by type: 32-bit images beyond the 16-bit range.
    top = {"u": 200, "i": 3000 if dtype.itemsize <= 2 else 900000}.get(dtype.kind, 3000)
    data = rng.integers(0, 60, size=(dx, dy, dz)).astype(np.float64)
    data[dx // 5:4 * dx // 5, dy // 5:4 * dy // 5, :] += rng.integers(top // 6, top, size=(
        4 * dx // 5 - dx // 5, 4 * dy // 5 - dy // 5, dz))
    if dtype.kind == "f":
        data += rng.random(size=data.shape)
    if dtype.kind != "u":
        data[0, 0, :] = -5
    data = data.astype(dtype)
    header = nib.AnalyzeHeader(endianness=">" if big else "<")
    header.set_data_dtype(dtype)
    header.set_data_shape(data.shape)
    header.set_zooms((1.0, 1.0, 1.5))
    nib.save(nib.AnalyzeImage(data, np.eye(4), header=header), out)


def slice_images(path):
    import nibabel as nib
    image = nib.load(path)
    raw = np.asarray(image.dataobj.get_unscaled())
    kind, size = raw.dtype.kind, raw.dtype.itemsize
    data = raw.astype(np.float64)
    data[data < 0] = 0  # 16-bit values with the top bit set, and negative 32-bit integers, read as 0
    if size == 4:
        # Kept when the whole volume fits the 16-bit range, else one maximum
        # over the whole volume scales every slice to 0..65535.
        m = max(float(np.max(data)), 0.0)
        whole = kind != "f" or bool(np.all(data == np.floor(data)))
        if m <= 65535.0 and (whole or m >= 256.0):
            data = np.floor(data + 0.5) if kind == "f" else data
        elif m > 0:
            data = np.trunc(data * 65535.0 / m)
        else:
            data[:] = 0
    data = data.astype(np.int64)
    # Image i: rows along y, columns along x.
    return [data[:, :, i].T for i in range(data.shape[2])]


def vmr(args):
    path, out, adjust, bright, contrast = args[0], args[1], int(args[2]), int(args[3]), int(args[4])
    images = slice_images(path)
    n = len(images)
    rows, cols = images[0].shape
    vol = np.zeros((n, 256, 256), dtype=np.int64)  # [z][y][x]
    for i, im in enumerate(images):
        if adjust:
            im = im[::-1, ::-1]
        z = n - 1 - i if adjust else i
        if rows == 256 and cols == 256:
            vol[z] = im
        else:
            y0, x0 = 128 - rows // 2, 128 - cols // 2
            vol[z, y0:y0 + rows, x0:x0 + cols] = im
    if adjust:
        new = np.zeros((256, 256, 256), dtype=np.int64)  # [z'][y'][x']
        z0 = (256 - n) // 2
        # new (x', y', z') = old (x = z', y = x', z = y' - z0)
        for yp in range(z0, z0 + n):
            new[:, yp, :] = vol[yp - z0].T
        vol = new
    dz, dy, dx = vol.shape
    def rng(k):
        return int(0.25 * k), int(0.75 * k)
    x0, x1 = rng(dx)
    y0, y1 = rng(dy)
    z0, z1 = (0, dz) if dz < 16 else rng(dz)
    box = np.sort(vol[z0:z1, y0:y1, x0:x1].ravel())
    lo, hi = int(box[0]), int(box[-1])
    k = max(len(box) // 2, 1)
    median = int(box[k - 1])
    r = hi - lo
    w = r * (1 - 0.01 * contrast)
    low = r * (1 - 0.02 * bright) + median - w * 0.5
    # The formula for every 16-bit value once, then looked up per voxel.
    values = np.arange(65536)
    v8 = (np.trunc(np.clip((values - low) / w * 215.0, 0, 215)) + 10).astype(np.uint8)[vol]
    vol.astype(np.uint16).tofile(out + ".v16")
    v8.tofile(out + ".v8")
    with open(out + ".txt", "w") as f:
        f.write("%d %d %d %d %d %d\n" % (dx, dy, dz, lo, hi, median))


def images(args):
    np.asarray(slice_images(args[0]), dtype=np.uint16).tofile(args[1])


def analyze_run(args):
    import os
    import nibabel as nib
    folder, dtype, bright, volumes = args[0], np.dtype(args[1]), float(args[2]), int(args[3])
    stored = []
    for k in range(volumes):
        data = np.full((16, 8, 2), 800.0)
        if k % 2 == 1:
            data[4:12, 2:6, :] = 808.0
        if dtype.kind == "f":
            data[1, 1, :] = 800.25
            data[2, 1, :] = 801.75
        if bright > 0:
            data[14, 6, 1] = bright
        data = data.astype(dtype)
        header = nib.AnalyzeHeader()
        header.set_data_dtype(dtype)
        header.set_data_shape(data.shape)
        header.set_zooms((3.0, 3.0, 4.0))
        pair = os.path.join(folder, "run-%d.hdr" % (k + 1))
        nib.save(nib.AnalyzeImage(data, np.eye(4), header=header), pair)
        values = np.asarray(nib.load(pair).get_fdata(), dtype=np.float64)
        stored.append(np.transpose(values, (2, 1, 0)))  # slice, row, column
    np.ascontiguousarray(np.stack(stored)).tofile(os.path.join(folder, "stored.bin"))


def types(args):
    import os
    folder, dx, dy, dz, seed = args[0], *map(int, args[1:5])
    for name in args[5:]:
        for big in (0, 1):
            case = os.path.join(folder, "%s-%d" % (name, big))
            os.makedirs(case, exist_ok=True)
            pair = os.path.join(case, "run-1.hdr")
            analyze([pair, dx, dy, dz, big, seed, name])
            if np.dtype(name).kind in "uif" and np.dtype(name).itemsize <= 4:
                images([pair, os.path.join(case, "expected.bin")])


def amr(args):
    path, out, threshold, scale, dev = args[0], args[1], int(args[2]), float(args[3]), float(args[4])
    images = slice_images(path)
    lows, highs = [], []
    for im in images:
        counted = im[1:, :]  # the rows numbered above 0
        v = counted[counted > threshold].astype(np.float64)
        if v.size:
            m = v.mean()
            sd = np.sqrt(max((v * v).mean() - m * m, 0.0))
        else:
            m, sd = 0.0, 0.0
        if sd == 0.0:
            sd = 1.0
        m *= scale
        lows.append(int(np.trunc(m)) - int(np.trunc(dev * sd)))
        highs.append(int(np.trunc(m)) + int(np.trunc(dev * sd)))
    low, high = int(np.trunc(sum(lows) / len(lows))), int(np.trunc(sum(highs) / len(highs)))
    parts = []
    for im in images:
        t = (im - low) / (high - low) * 215.0
        t = np.where(t >= 0, t, 0)
        parts.append((np.trunc(np.minimum(t, 215)) + 10).astype(np.uint8))
    np.asarray(parts).tofile(out + ".idx")
    with open(out + ".txt", "w") as f:
        f.write("%d %d\n" % (low, high))


def raw(args):
    out, rows, cols, images, header, sub = args[0], *map(int, args[1:6])
    dtype, seed = args[6], int(args[7])
    rng = np.random.default_rng(seed)
    dt = np.dtype(dtype)
    if dt.kind == "f":
        values = rng.normal(500.0, 300.0, size=(images, rows, cols)).astype(dt)
    else:
        values = rng.integers(0, 30000, size=(images, rows, cols)).astype(dt)
    with open(out, "wb") as f:
        f.write(bytes(i % 256 for i in range(header)))
        for k in range(images):
            f.write(b"\x07" * sub)
            f.write(values[k].tobytes())
    back = []
    for k in range(images):
        offset = header + (k + 1) * sub + k * rows * cols * dt.itemsize
        back.append(np.fromfile(out, dtype=dt, count=rows * cols, offset=offset))
    np.asarray(back, dtype="<f8").tofile(out + ".ref")


def centres(args):
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # nibabel calls its DICOM reading experimental
        from nibabel.nicom import dicomwrappers
    step = int(args[1])
    with open(args[0], "w") as out:
        for f in args[2:]:
            w = dicomwrappers.wrapper_from_file(f)
            rows, cols = w.image_shape[:2]
            middle = [step * (n // step - 1) / 2.0 for n in (rows, cols)]
            c = w.affine @ np.array([middle[0], middle[1], 0.0, 1.0])
            out.write("%.9f %.9f %.9f %d %d\n" % (c[0], c[1], c[2], rows, cols))


def write_dicom(path, pixels, dtype, syntax, extra=None):
    """A single-frame MR image of the pixels (rows x columns) stored as dtype
    (a numpy type of the file's byte order) under the transfer syntax."""
    from pydicom.dataset import Dataset, FileMetaDataset
    from pydicom import uid
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.4"
    meta.MediaStorageSOPInstanceUID = uid.generate_uid(entropy_srcs=[path])
    meta.TransferSyntaxUID = syntax
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = syntax != uid.ExplicitVRBigEndian
    ds.is_implicit_VR = syntax == uid.ImplicitVRLittleEndian
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = "MR"
    ds.SliceThickness = "3"
    ds.ImagePositionPatient = ["-100", "-90", "12.5"]
    ds.ImageOrientationPatient = ["1", "0", "0", "0", "1", "0"]
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.Rows, ds.Columns = pixels.shape[-2:]
    ds.PixelSpacing = ["3.125", "3.125"]
    dt = np.dtype(dtype)
    ds.BitsAllocated = 8 * dt.itemsize
    ds.BitsStored = 8 * dt.itemsize
    ds.HighBit = 8 * dt.itemsize - 1
    ds.PixelRepresentation = 1 if dt.kind == "i" else 0
    for key, value in (extra or {}).items():
        setattr(ds, key, value)
    ds.PixelData = pixels.astype(dt).tobytes()
    ds.save_as(path, write_like_original=False)


def stack(args):
    import os
    import warnings
    from pydicom import uid
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # nibabel calls its DICOM reading experimental
        from nibabel.nicom import dicomwrappers
    folder, orientation, order, size = args[0], args[1], args[2], int(args[3])
    iop = {"sagittal": [0, 1, 0, 0, 0, -1], "coronal": [1, 0, 0, 0, 0, -1], "axial": [1, 0, 0, 0, 1, 0]}[orientation]
    row, col = np.array(iop[:3], float), np.array(iop[3:], float)
    normal = np.cross(row, col)
    slices, spacing, pixel = 6, 3.0, 2.0
    corner = np.array([-7.0, 11.0, 23.0]) - (size - 1) / 2.0 * pixel * (row + col)
    marker_slice, marker_row, marker_col = 2, 3, size - 5
    marker_file = None
    for i in range(slices):
        # Slice i lies at i steps along row x column; file k holds slice i.
        k = i if order == "up" else slices - 1 - i
        position = corner + i * spacing * normal
        pixels = np.full((size, size), 100, dtype=np.uint16)
        if i == marker_slice:
            pixels[marker_row, marker_col] = 1000
        path = os.path.join(folder, "func-0001-%04d.dcm" % (k + 1))
        write_dicom(path, pixels, "<u2", uid.ExplicitVRLittleEndian, {
            "ImagePositionPatient": ["%.6f" % v for v in position],
            "ImageOrientationPatient": ["%d" % v for v in iop],
            "PixelSpacing": ["%g" % pixel, "%g" % pixel],
            "SliceThickness": "%g" % spacing,
            "SpacingBetweenSlices": "%g" % spacing,
            "InstanceNumber": str(k + 1),
        })
        if i == marker_slice:
            marker_file = path
    w = dicomwrappers.wrapper_from_file(marker_file)
    # nibabel's affine takes (row, column, slice) indices of the image.
    p = w.affine @ np.array([marker_row, marker_col, 0.0, 1.0])
    with open(os.path.join(folder, "marker.txt"), "w") as out:
        out.write("%.6f %.6f %.6f\n" % (p[0], p[1], p[2]))


def rotation(axis, degrees):
    """The rotation matrix about the scanner's x, y or z axis."""
    a = np.radians(degrees)
    c, s = np.cos(a), np.sin(a)
    if axis == "x":
        return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])
    if axis == "y":
        return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]])


def series(args):
    """Writes one DICOM run per case NAME:ORIENTATION:ORDER:AXIS:DEGREES:VOLUMES:
    OTHERVOLUME:ACQUIRED:SIZE into OUTROOT/NAME: SLICES (6) single-slice files
    "func-VVVV-KKKK.dcm" per volume, the slab tilted about AXIS (x, y, z, "xy"
    for both, "none") by DEGREES, stored along row x column ("up") or against
    it ("down"); volume OTHERVOLUME (from 1; 0 none) stored in the other
    order; ACQUIRED "files" gives the files of a volume Acquisition Times in
    file order, TR 2400 ms apart volume by volume and 400 ms apart slice by
    slice, "none" gives none. Every pixel holds 100 + its acquisition time in
    tens of ms (from the first file's); one pixel of volume 1 is a marker of
    3000, whose place nibabel's reading of its file gives in marker.txt (x y
    z)."""
    import os
    import warnings
    from pydicom import uid
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # nibabel calls its DICOM reading experimental
        from nibabel.nicom import dicomwrappers
    root = args[0]
    slices, spacing, pixel, tr, ist = 6, 3.0, 2.0, 2400.0, 400.0
    for spec in args[1:]:
        name, orientation, order, axis, degrees, volumes, other, acquired, size = spec.split(":")
        degrees, volumes, other, size = float(degrees), int(volumes), int(other), int(size)
        folder = os.path.join(root, name)
        os.makedirs(folder)
        iop = {"sagittal": [0, 1, 0, 0, 0, -1], "coronal": [1, 0, 0, 0, 0, -1], "axial": [1, 0, 0, 0, 1, 0]}[orientation]
        R = np.eye(3)
        if axis == "xy":
            R = rotation("y", degrees) @ rotation("x", degrees)
        elif axis != "none":
            R = rotation(axis, degrees)
        row, col = R @ np.array(iop[:3], float), R @ np.array(iop[3:], float)
        normal = np.cross(row, col)
        corner = np.array([-7.0, 11.0, 23.0]) - (size - 1) / 2.0 * pixel * (row + col)
        marker_slice, marker_row, marker_col = 2, 3, size - 5
        marker_file = None
        for v in range(volumes):
            up = (order == "up") != (v + 1 == other)
            for i in range(slices):
                # Slice i lies at i steps along row x column; file k holds slice i.
                k = i if up else slices - 1 - i
                position = corner + i * spacing * normal
                t = v * tr + k * ist
                value = 100 + int(round(t / 10.0)) if acquired == "files" else 100
                pixels = np.full((size, size), value, dtype=np.uint16)
                if v == 0 and i == marker_slice:
                    pixels[marker_row, marker_col] = 3000
                path = os.path.join(folder, "func-%04d-%04d.dcm" % (v + 1, k + 1))
                extra = {
                    "ImagePositionPatient": ["%.6f" % x for x in position],
                    "ImageOrientationPatient": ["%.8f" % x for x in np.concatenate([row, col])],
                    "PixelSpacing": ["%g" % pixel, "%g" % pixel],
                    "SliceThickness": "%g" % spacing,
                    "SpacingBetweenSlices": "%g" % spacing,
                    "RepetitionTime": "%g" % tr,
                    "InstanceNumber": str(v * slices + k + 1),
                }
                if acquired == "files":
                    seconds = 12 * 3600 + t / 1000.0
                    extra["AcquisitionTime"] = "%02d%02d%09.6f" % (seconds // 3600, seconds % 3600 // 60, seconds % 60)
                write_dicom(path, pixels, "<u2", uid.ExplicitVRLittleEndian, extra)
                if v == 0 and i == marker_slice:
                    marker_file = path
        w = dicomwrappers.wrapper_from_file(marker_file)
        # nibabel's affine takes (row, column, slice) indices of the image.
        p = w.affine @ np.array([marker_row, marker_col, 0.0, 1.0])
        with open(os.path.join(folder, "marker.txt"), "w") as out:
            out.write("%.6f %.6f %.6f\n" % (p[0], p[1], p[2]))


def signed(args):
    import os
    import pydicom
    from pydicom import uid
    folder = args[0]
    rng = np.random.default_rng(98)
    cases = [
        # name, numpy type in the file, transfer syntax, Bits Stored
        ("int16-explicit-little", "<i2", uid.ExplicitVRLittleEndian, 16),
        ("int16-implicit-little", "<i2", uid.ImplicitVRLittleEndian, 16),
        ("int16-explicit-big", ">i2", uid.ExplicitVRBigEndian, 16),
        ("int16-stored12", "<i2", uid.ExplicitVRLittleEndian, 12),
        ("int8-explicit-little", "i1", uid.ExplicitVRLittleEndian, 8),
    ]
    for name, dtype, syntax, stored in cases:
        top = (1 << (stored - 1)) - 1
        pixels = rng.integers(-top - 1, top + 1, size=(24, 32))
        pixels[0, 0], pixels[0, 1] = -905 if stored > 8 else -105, top
        path = os.path.join(folder, name + ".dcm")
        extra = {"BitsStored": stored, "HighBit": stored - 1}
        write_dicom(path, pixels, dtype, syntax, extra)
        read = pydicom.dcmread(path).pixel_array.astype(np.int64)
        np.where(read < 0, 0, read).astype("<u2").tofile(os.path.join(folder, name + ".expected"))
        with open(os.path.join(folder, name + ".txt"), "w") as f:
            f.write("%d %d %d\n" % (read.shape[0], read.shape[1], int(np.count_nonzero(read < 0))))
    # A run of two slices of one volume, signed, with a rescale.
    for k in (1, 2):
        pixels = rng.integers(-2000, 2000, size=(16, 16))
        path = os.path.join(folder, "func-0001-%04d.dcm" % k)
        extra = {"RescaleSlope": "2", "RescaleIntercept": "-1024",
                 "ImagePositionPatient": ["-100", "-90", str(12.5 + 3 * k)]}
        write_dicom(path, pixels, "<i2", uid.ExplicitVRLittleEndian, extra)
        read = pydicom.dcmread(path).pixel_array.astype(np.int64)
        np.where(read < 0, 0, read).astype("<u2").tofile(path[:-4] + ".expected")
        with open(path[:-4] + ".txt", "w") as f:
            f.write("16 16 %d\n" % int(np.count_nonzero(read < 0)))
    # An enhanced MR image of four frames.
    frames = rng.integers(0, 4000, size=(4, 8, 8))
    path = os.path.join(folder, "frames.dcm")
    write_dicom(path, frames, "<u2", uid.ExplicitVRLittleEndian,
                {"NumberOfFrames": "4", "SOPClassUID": "1.2.840.10008.5.1.4.1.1.4.1"})
    with open(os.path.join(folder, "frames.txt"), "w") as f:
        f.write("%d\n" % pydicom.dcmread(path).pixel_array.shape[0])


def mosaic_centres(args):
    import warnings
    import pydicom
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # nibabel calls its DICOM reading experimental
        from nibabel.nicom import dicomwrappers
    out, slices, sign, path = args[0], int(args[1]), float(args[2]), args[3]
    ds = pydicom.dcmread(path)
    iop = np.array(list(map(float, ds.ImageOrientationPatient)))
    normal = sign * np.cross(iop[:3], iop[3:])
    csa = {"tags": {"NumberOfImagesInMosaic": {"items": [slices]},
                    "SliceNormalVector": {"items": list(normal)}}}
    w = dicomwrappers.MosaicWrapper(ds, csa_header=csa, n_mosaic=slices)
    rows, cols, n = w.image_shape
    centre = [(rows - 1) / 2.0, (cols - 1) / 2.0]
    with open(out, "w") as f:
        for k in (0, n - 1, (n - 1) / 2.0):
            c = w.affine @ np.array([centre[0], centre[1], k, 1.0])
            f.write("%.9f %.9f %.9f\n" % (c[0], c[1], c[2]))
        f.write("%d %d\n" % (rows, cols))


if __name__ == "__main__":
    {"tiles": tiles, "analyze": analyze, "vmr": vmr, "images": images, "types": types, "analyze_run": analyze_run, "amr": amr,
     "raw": raw, "centres": centres, "stack": stack, "series": series, "signed": signed, "mosaic_centres": mosaic_centres}[sys.argv[1]](sys.argv[2:])
