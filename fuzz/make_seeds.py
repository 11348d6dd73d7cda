#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) and the
reproducers of past faults (fuzz/reproducers/<target>/) from the file formats.

Run it from anywhere: python3 fuzz/make_seeds.py. The files it writes are
committed; run it again after changing a format or adding a target."""

import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v)


# ---- formats ------------------------------------------------------------------

def vmr_v1(x, y, z, seed=3):
    return u16(x) + u16(y) + u16(z) + bytes((i * 7 + seed) & 0xFF for i in range(x * y * z))


def vmr_v2(x, y, z):
    head = u16(2) + u16(x) + u16(y) + u16(z) + b"".join(u32(0x01020304 * (i + 1) & 0xFFFFFFFF) for i in range(17))
    return head + bytes((i * 5) & 0xFF for i in range(x * y * z))


def vmr_lags(lags, x, y, z):
    n = x * y * z
    return u16(0) + u16(lags) + u16(x) + u16(y) + u16(z) + bytes(20 + i % 200 for i in range(n)) + bytes(i % 7 for i in range(n))


def v16(x, y, z):
    return u16(x) + u16(y) + u16(z) + b"".join(u16((i * 977 + 13) & 0xFFFF) for i in range(x * y * z))


def bitmap(width, height, bits=8, core=False, pixel=lambda x, y: (x * 16 + y * 3) & 0xFF):
    """A complete .bmp file of an uncompressed image."""
    row = ((width * bits + 31) // 32) * 4
    colours = 1 << bits if bits <= 8 else 0
    if core:
        info = u32(12) + u16(width) + u16(height) + u16(1) + u16(bits)
        table = b"".join(bytes((i, i, i)) for i in range(colours))
    else:
        info = (u32(40) + struct.pack("<ii", width, height) + u16(1) + u16(bits) + u32(0) + u32(row * height)
                + struct.pack("<ii", 2835, 2835) + u32(colours) + u32(0))
        table = b"".join(bytes((i, i, i, 0)) for i in range(colours))
    pixels = bytearray()
    for y in range(height - 1, -1, -1):  # bottom row first
        line = bytearray(row)
        if bits == 8:
            for x in range(width):
                line[x] = pixel(x, y)
        elif bits == 24:
            for x in range(width):
                line[3 * x:3 * x + 3] = bytes((pixel(x, y),) * 3)
        elif bits == 4:
            for x in range(width):
                line[x // 2] |= (pixel(x, y) & 0xF) << (4 if x % 2 == 0 else 0)
        elif bits == 1:
            for x in range(width):
                if pixel(x, y) & 1:
                    line[x // 8] |= 0x80 >> (x % 8)
        pixels += line
    offset = 14 + len(info) + len(table)
    return b"BM" + u32(offset + len(pixels)) + u16(0) + u16(0) + u32(offset) + info + table + bytes(pixels)


def amr(slices):
    return u16(len(slices)) + b"".join(slices)


def stc(rows, columns, volumes, base=100):
    data = b"".join(u16((base + 37 * v + 11 * i) & 0xFFFF) for v in range(volumes) for i in range(rows * columns))
    return u16(rows) + u16(columns) + data


def line(key, value):
    return (key + ":").ljust(26) + str(value) + "\n"


def fmr(volumes=3, slices=2, x=8, y=8, prefix="run-", amr_file="<none>", show=0, columns=2, rows=2, zoom=1,
        tr="2000", ist="80", protocol=2, extra=None, drop=(), image_index=0):
    keys = [("FileVersion", 2), ("NrOfVolumes", volumes), ("NrOfSlices", slices), ("NrOfSkippedVolumes", 0),
            ("Prefix", prefix), ("TR", tr), ("InterSliceTime", ist), ("TimeResolutionVerified", 1),
            ("ResolutionX", x), ("ResolutionY", y), ("LoadAMRFile", amr_file), ("ShowAMRFile", show),
            ("ImageIndex", image_index), ("LayoutNColumns", columns), ("LayoutNRows", rows),
            ("LayoutZoomLevel", zoom), ("SegmentSize", 10), ("SegmentOffset", 0), ("ProtocolVersion", protocol)]
    if protocol == 1:
        keys.append(("NrOfConditions", 0))
    elif protocol == 2:
        keys.append(("ProtocolFile", "<none>"))
    keys += [("InplaneResolutionX", "3.125000"), ("InplaneResolutionY", "3.125000"), ("SliceThickness", "5.000000"),
             ("SliceGap", "1.000000"), ("VoxelResolutionVerified", 1)]
    text = "".join(line(k, v) for k, v in keys if k not in drop)
    return text + (extra or "")


FMR_V1 = ("NrOfVolumes:        4\nNrOfSlices:         2\nNrOfLegacyA:        7\nNrOfLegacyB:        9\n"
          "Prefix:             run-\nFileType:           STC\nDelimiter:          -\nResolutionX:        8\n"
          "ResolutionY:        8\nLoadAMRFile:        <none>\nShowAMRFile:        0\nImageIndex:         1\n"
          "LayoutNColumns:     2\nLayoutNRows:        1\nLayoutZoomLevel:    2\nSegmentSize:        8\n"
          "NrOfConditions:     0\n")

SEPARATOR = b"\n--8<--\n"


def pack(header, *files):
    parts = [header.encode() if isinstance(header, str) else header] + list(files)
    return SEPARATOR.join(parts)


def settings(lines, recent=()):
    text = "[Settings]\n" + "".join(f"{k}={v}\n" for k, v in lines)
    if recent:
        text += "\n[Recent%20File%20List]\n" + "".join(f"File{i + 1}={p}\n" for i, p in enumerate(recent))
    return text.encode()


def plot_definitions_v3(duration=2):
    tail = "BackgroundColor: 0 0 0\nTextColor: 255 255 255\nFileBasedPSC: 1\n 0 1\nStdErrOrStdDev: 0\n"
    return ("FileVersion: 3\nProtocolResolutionOfTime: Volumes\nResolutionOfDataPoints: 2000\n"
            "NrOfTimePoints: 5\nPreInterval: 1\nPostInterval: 2\nNrOfCurves: 1\nCurveName: Task\n"
            "NrOfTriggerPoints: 2\nBaseDirectory: /data/\nUseFile: run1.vtc\n2\nUseFile: run2.vtc\n3\n"
            "EventDuration: %d\nTimeCourseColor1: 1 1 1\nTimeCourseColor2: 2 2 2\nTimeCourseThick: 2\n"
            "StdErrColor: 3 3 3\nStdErrThick: 1\nPreIntervalColor: 4 4 4\nPostIntervalColor: 5 5 5\n"
            % duration + tail).encode()


def plot_definitions():
    """Seeds of the .rtc and .avg readers; the first byte picks the reader
    (0 .rtc, 1 .avg of the plot, 2 .avg of the movie) and the points: 3 + byte // 3."""
    rtc_v1 = ("NrOfRTCs: 1\nNrOfDataPoints: 6\nFromFile: run1.fmr\nFromSlice: 1\nNrOfPixels: 4\n"
              "X1: 1\nY1: 1\nX2: 2\nY2: 2\n0 0 1 1 0 0\n")
    rtc_dm = ('FileVersion: 2\nType: DesignMatrix\nNrOfPredictors: 2\nNrOfDataPoints: 6\n'
              '"Task" "Constant"\n0 1\n0 1\n1 1\n1 1\n0 1\n0 1\n')
    rtc_cr = 'FileVersion: 2\nType: CorrelationReference\nNrOfRTCs: 1\nNrOfDataPoints: 6\n"Ref"\n0\n1\n1\n0\n0\n1\n'
    avg_v1 = "NrOfTimePoints: 5\nNrOfTriggerPoints: 2\n2\n4\n"
    curve2 = ("CurveName: Cond1\nNrOfTimePoints: 4\nNrOfTriggerPoints: 2\nBaseDirectory: /data/\n"
              "UseFile: run1.vtc\n2\n5\nTimeCourseColor: 1 2 3\nTimeCourseThick: 2\nStdErrColor: 4 5 6\n"
              "StdErrThick: 1\nNrOfSegments: 1\n0 3 SegmentColor: 9 9 9\n")
    tail = "BackgroundColor: 0 0 0\nTextColor: 255 255 255\nFileBasedPSC: 1\n 0 1\nStdErrOrStdDev: 0\n"
    avg_v2 = "FileVersion: 2\nNrOfCurves: 2\n" + curve2 + curve2 + tail
    avg_v3 = plot_definitions_v3().decode()
    return {"rtc-v1.bin": b"\x09" + rtc_v1.encode(), "rtc-design.bin": b"\x09" + rtc_dm.encode(),
            "rtc-reference.bin": b"\x09" + rtc_cr.encode(), "rtc-other-points.bin": b"\x0c" + rtc_v1.encode(),
            "rtc-design-crlf.bin": b"\x09" + rtc_dm.replace("\n", "\r\n").encode(),
            "rtc-v1-quoted-source.bin": b"\x09" + rtc_v1.replace("run1.fmr", '"my run.fmr"').encode(),
            "rtc-short.bin": b"\x09" + rtc_cr[:-4].encode(),
            "avg-v1-plot.bin": b"\x19" + avg_v1.encode(), "avg-v2-plot.bin": b"\x19" + avg_v2.encode(),
            "avg-v2-movie.bin": b"\x1a" + avg_v2.encode(), "avg-v3-plot.bin": b"\x19" + avg_v3.encode(),
            "avg-v3-movie.bin": b"\x1a" + avg_v3.encode(),
            "avg-v3-windows-paths.bin": b"\x19" + avg_v3.replace("/data/", "C:\\data\\").replace(
                "run2.vtc", "s2\\run2.vtc").encode()}


def prt(conditions, version=2, resolution="Volumes", experiment="Faces and houses"):
    """A stimulation protocol file as the writer lays it out; conditions:
    (name, [(start, end), ...], (r, g, b))."""
    t = ""
    if version >= 2:
        t += "\nFileVersion:        %d\n\nResolutionOfTime:   %s\n\n" % (version, resolution)
    t += ("Experiment:         %s\n\nBackgroundColor:    0 0 0\nTextColor:          255 255 255\n\n"
          "TimeCourseColor:    255 255 255\nTimeCourseThick:    3\nReferenceFuncColor: 0 0 80\n"
          "ReferenceFuncThick: 3\n\nNrOfConditions:  %d\n" % (experiment, len(conditions)))
    for name, intervals, colour in conditions:
        t += "\n%s\n%d\n" % (name, len(intervals)) + "".join("%4d %4d\n" % iv for iv in intervals)
        t += "Color: %d %d %d\n" % colour
    return t.encode()


def protocols():
    """Seeds of the .prt reader."""
    two = [("Rest", [(1, 10), (21, 30)], (100, 100, 100)), ("Two  words  ", [(11, 20)], (255, 0, 0))]
    return {"two-conditions.prt": prt(two), "msec.prt": prt([("Task", [(0, 20000)], (0, 200, 0))], resolution="msec"),
            "version1.prt": prt(two, version=1), "crlf.prt": prt(two).replace(b"\n", b"\r\n"),
            "no-conditions.prt": prt([]), "many-intervals.prt": prt([("All", [(v, v) for v in range(1, 301)], (1, 2, 3))]),
            # Refused: counts beyond the file, a cut file.
            "hostile-count.prt": prt(two).replace(b"NrOfConditions:  2", b"NrOfConditions:  2147483647"),
            "cut.prt": prt(two)[:200]}


def ifis_log():
    return ("RUNID IFISVOLUMEDURATION 2000\nRUNID IFISRUNCONDITION Faces\n"
            "RUNID IFISFMRIANALYSISOPTIONS Rest:100,100,100;Task:255,0,0;\nRUNID IFISFMRIANALYSISTESTS Analysis:Block\n"
            "120000 SCAN BLOCKSTART Rest\n150000 SCAN BLOCK Rest 30000\n150000 SCAN BLOCKSTART Task\n"
            "170000 SCAN BLOCK Task 20000\n171000 SCAN RESPONSE Button 1 250 0 Left\n"
            "180000 SCAN BLOCKSTART Rest\n200000 SCAN BLOCK Rest 20000\n201000 SCAN RESPONSE Button 2 300 1\n"
            "210000 SCAN RUNEND\n")


def ttf(lists, thresholds=(0.0, 0.1), sizes=(10, 1), volumes=24):
    """A t-test file for a run of `volumes` volumes (the first byte)."""
    out = ""
    for k, lst in enumerate(lists):
        out += "%i\n" % len(lst) + "".join(e + "\n" for e in lst)
        if k % 2:
            out += "%f\n\n" % thresholds[k // 2]
    out += "%i\n%i\n" % sizes
    return bytes([volumes]) + out.encode()


def cbica_params():
    """Seeds of the cortex-based ICA parameter file."""
    keys = [("VTCFile:", "/data/run 1.vtc"), ("MaskFile:", "/data/gm.msk"), ("OutputFile:", "/data/run 1.ica"),
            ("FirstEigenvalue:", "1"), ("LastEigenvalue:", "30"), ("NrOfComponents:", "30"),
            ("FastICAApproach:", "1"), ("Nonlinearity:", "1"), ("Epsilon:", "0.001000"),
            ("MaxIterations:", "1000"), ("RTCFile:", "<none>"), ("VOIFile:", "<none>")]
    good = "".join(k.ljust(19) + v + "\n" for k, v in keys).encode()
    return {"defaults.txt": good, "crlf.txt": good.replace(b"\n", b"\r\n"), "cut.txt": good[:150],
            "twice.txt": good + b"Epsilon:           0.1\n", "huge.txt": good.replace(b"1000\n", b"99999999999\n"),
            "bad-eps.txt": good.replace(b"0.001000", b"nan")}


def ttests():
    """Seeds of the .ttf reader."""
    two = [["1 - 8", "17 - 24"], ["9 - 16"], ["1 - 4"], ["5 - 8"]]
    return {"two-tests.ttf": ttf(two), "one-test.ttf": ttf([["1 - 4"], ["5 - 8"], [], []]),
            "empty.ttf": ttf([[], [], [], []]), "crlf.ttf": ttf(two).replace(b"\n", b"\r\n"),
            "beyond-run.ttf": ttf([["1 - 30"], [], [], []]), "cut.ttf": ttf(two)[:20],
            "hostile-count.ttf": ttf(two).replace(b"2\n1 - 8", b"2147483647\n1 - 8", 1)}


def voi(vois, coords="TAL", vtcs=()):
    """A VOI definition file as the program writes a new one."""
    out = "\nFileVersion: 1\n\nCoordsType: %s\n\n\nNrOfVOIs: %i\n" % (coords, len(vois))
    for name, voxels in vois:
        out += "\n\nNameOfVOI: %s\n\nNrOfVoxels: %i\n" % (name, len(voxels))
        out += "".join("%i %i %i\n" % v for v in voxels) + "\n"
    return out + "\nNrOfVOIVTCs: %i\n" % len(vtcs) + "".join(v + "\n" for v in vtcs)


def vois():
    """Seeds of the .voi reader."""
    two = voi([("left motor", [(1, 2, 3), (4, 5, 6)]), ("V1", [(0, 0, 0)])], vtcs=["run1.vtc", "C:\\d\\run2.vtc"])
    return {"two.voi": two, "sys.voi": voi([("a", [(10, 20, 30)])], coords="SYS"),
            "crlf.voi": two.replace("\n", "\r\n"), "cut.voi": two[:60], "empty.voi": voi([]),
            "version2.voi": two.replace("FileVersion: 1", "FileVersion: 2"),
            "hostile-voxels.voi": two.replace("NrOfVoxels: 2", "NrOfVoxels: 2147483647"),
            "long-name.voi": voi([("n" * 300, [])])}


def voi_volume_seeds():
    """Seeds of what runs on a read VOI file: VOIs that overlap (for AND and OR) in both systems, voxels at the
    edges of the small volume, the map box and the 256 grid, voxels listed twice, and more VOIs than combine."""
    cube = [(x, y, z) for z in range(2) for y in range(3) for x in range(4)]
    moved = [(x + 1, y + 1, z) for x, y, z in cube]
    sys_edges = [(0, 0, 0), (39, 35, 31), (40, 0, 0), (-1, 5, 5), (255, 255, 255), (256, 0, 0), (100, 90, 110),
                 (139, 129, 141), (2147483647, 0, -2147483648)]
    # Talairach voxels around the AC point (128, 120, 130) of the target: (ACz - z, ACx - x, ACy - y).
    tal = [(130 - z, 128 - x, 120 - y) for x, y, z in cube]
    tal_moved = [(130 - z, 128 - x, 120 - y) for x, y, z in moved]
    return {"overlap-sys.voi": voi([("a", cube), ("b", moved), ("c", cube + cube)], coords="SYS"),
            "overlap-tal.voi": voi([("a", tal), ("b", tal_moved)], vtcs=["run1.vtc"]),
            "edges-sys.voi": voi([("edges", sys_edges), ("again", sys_edges[:3])], coords="SYS"),
            "tal-box-edges.voi": voi([("edge", [(65535, -65535, 0), (-65535, 65535, 130)]), ("ac", [(0, 0, 0)])]),
            "one.voi": voi([("only", cube)], coords="SYS"),
            "many.voi": voi([("v%d" % k, [(k % 256, 1, 2)]) for k in range(255)], coords="SYS"),
            "empty-vois.voi": voi([("a", []), ("b", [])])}


def run_logs():
    """Seeds of the IFIS run-log import."""
    log = ifis_log()
    return {"blocks.tdat": log.encode(), "crlf.tdat": log.replace("\n", "\r\n").encode(),
            "no-test-name.tdat": b"1000 SCAN START Rest\n4000 SCAN BLOCK Rest 3000\n",
            # Refused: a block that ends with another condition, a cut entry.
            "wrong-end.tdat": log.replace("BLOCK Rest 30000", "BLOCK Task 30000").encode(),
            "cut.tdat": log[:150].encode()}


def protocol_tables():
    """Seeds of the protocol-table import."""
    record = lambda run, cond, flag: "%s s1 x %s 1 2 y 3 a b c d %d 4 5\n" % (run, cond, flag)
    two = "".join(record("A", "I" if v < 12 else "C", 0 if v < 5 else 1) for v in range(20))
    two += "".join(record("B", "C", 1 if v < 4 else 0) for v in range(10))
    return {"two-runs.txt": two.encode(), "one-record.txt": record("R", "Task", 1).encode(),
            # Refused: a cut record, a word in an integer field.
            "cut-record.txt": (two + "A s1 x I 1 2").encode(),
            "word-in-number.txt": b"A s1 x I one 2 y 3 a b c d 1 4 5\n"}


def f32(v):
    return struct.pack("<f", v)


def i32(v):
    return struct.pack("<i", v)


# A tetrahedron with inward triangles and its rings.
TET_POINTS = [(0, 0, 0), (10, 0, 0), (0, 10, 0), (0, 0, 10)]
TET_TRIANGLES = [(0, 1, 2), (0, 3, 1), (0, 2, 3), (1, 3, 2)]
TET_RINGS = [(1, 2, 3), (0, 3, 2), (0, 1, 3), (0, 2, 1)]


def srf_binary(version, points=TET_POINTS, triangles=TET_TRIANGLES, rings=TET_RINGS, strips=(), indirect=0,
               colours=(1, 0.7, 0.3, 1, 0.3, 0.3, 0.3, 1)):
    """The binary .srf layout: colours from 1.0, strips from 3.0."""
    nv, nt = len(points), len(triangles)
    out = f32(version) + i32(indirect) + i32(nv) + i32(nt) + f32(128) + f32(128) + f32(128)
    for axis in range(3):
        out += b"".join(f32(p[axis]) for p in points)
    for axis in range(3):
        out += b"".join(f32(0.577) for _ in points)
    if version >= 1.0:
        out += b"".join(f32(v) for v in colours)
    out += b"".join(i32(i % 2) for i in range(nv))
    for ring in rings:
        out += i32(len(ring)) + b"".join(i32(n) for n in ring)
    out += b"".join(i32(v) for t in triangles for v in t)
    if version >= 3.0:
        out += i32(len(strips)) + b"".join(i32(v) for v in strips)
    return out


def srf_text(version1=True):
    """The text variant of the tetrahedron."""
    lines = ["file-format-version-1.0 0" if version1 else "f0", "%d %d" % (len(TET_POINTS), len(TET_TRIANGLES)),
             "128 128 128"]
    lines += ["%g %g %g" % p for p in TET_POINTS]
    lines += ["0.577 0.577 0.577"] * len(TET_POINTS)
    if version1:
        lines += ["1 0.7 0.3 1", "0.3 0.3 0.3 1"]
    lines += ["%d" % (i % 2) for i in range(len(TET_POINTS))]
    lines += [" ".join(str(v) for v in (len(r),) + r) for r in TET_RINGS]
    lines += ["%d %d %d" % t for t in TET_TRIANGLES]
    return ("\n".join(lines) + "\n").encode()


def srf_grid(nv=6, w=3, h=2, spacing=1.5):
    lines = ["file-format-version-1.0 1", "%d %d %d %g" % (nv, w, h, spacing), "64 0 64"]
    lines += ["%g 0 %g" % ((v % w) * spacing, (v // w) * spacing) for v in range(nv)]
    lines += ["0 1 0"] * nv + ["1 0.7 0.3 1", "0.3 0.3 0.3 1"] + ["0"] * nv
    return ("\n".join(lines) + "\n").encode()


def srf_seeds():
    good = srf_binary(3.0, strips=(0, 1, 2, 3, -1))
    return {"v3-strips.srf": good, "v3.srf": srf_binary(3.0), "v1.srf": srf_binary(1.0),
            "v05.srf": srf_binary(0.5), "text-v1.srf": srf_text(), "text-v09.srf": srf_text(False),
            "grid.srf": srf_grid(),
            # Refused: an indirect binary mesh, 13 neighbours, a neighbour outside, counts beyond the file.
            "indirect.srf": srf_binary(3.0, indirect=1),
            "thirteen.srf": srf_binary(3.0, rings=[tuple(range(1, 4)) * 4 + (1,)] + TET_RINGS[1:]),
            "bad-neighbour.srf": srf_binary(3.0, rings=[(1, 2, 9)] + TET_RINGS[1:]),
            "huge-count.srf": good[:8] + i32(0x7FFFFFFF) + good[12:],
            "cut.srf": good[:100]}


def smp(version, nv=4, maps=2, map_type=1, lags=0, source=b"brain.srf", name=b"<SMP>", value=lambda k, v: k + 0.25 * v,
        smp_colours=1):
    """A surface map file: header, then per map its settings, name and values."""
    out = u16(version) + i32(nv) + u16(maps) + u16(map_type) + u16(lags) + source + b"\0"
    for k in range(maps):
        out += i32(50)
        if version >= 2:
            out += b"\x01"
        out += f32(0.4) + f32(0.8) + i32(0) + i32(0) + i32(0)
        if version >= 2:
            out += bytes([0, 0, 100, 0, 0, 255, smp_colours]) + f32(1.0)
        out += name + b"\0" + b"".join(f32(value(k, v)) for v in range(nv))
    return out


def smp_seeds():
    good = smp(2)
    return {"v2.smp": good, "v1.smp": smp(1), "v0.smp": smp(0, maps=1), "lag.smp": smp(2, map_type=3, lags=8),
            # Refused: version 3, a name of 260 characters, a map count beyond the file, a cut file.
            "v3.smp": smp(3), "long-name.smp": smp(2, name=b"n" * 260), "huge-count.smp": good[:6] + u16(65535) + good[8:],
            "cut.smp": good[:40]}
def face_rings(count, faces):
    """Each vertex's neighbours in the order its faces go round it."""
    rings = []
    for v in range(count):
        nxt = {}
        for f in faces:
            if v in f:
                k = f.index(v)
                nxt[f[(k + 1) % 3]] = f[(k + 2) % 3]
        ring, n = [], min(nxt)
        for _ in nxt:
            ring.append(n)
            n = nxt[n]
        rings.append(tuple(ring))
    return rings


def octahedron_srf():
    """An octahedron with rings that follow its faces, for the morphing target."""
    points = [(110, 100, 100), (90, 100, 100), (100, 110, 100), (100, 90, 100), (100, 100, 110), (100, 100, 90)]
    faces = [(0, 2, 4), (2, 1, 4), (1, 3, 4), (3, 0, 4), (2, 0, 5), (1, 2, 5), (3, 1, 5), (0, 3, 5)]
    return srf_binary(3.0, points=points, triangles=faces, rings=face_rings(len(points), faces))


def faces_srf(points, faces, colours=(1, 0.7, 0.3, 1, 0.3, 0.3, 0.3, 1)):
    """A closed triangle mesh with rings that follow its faces."""
    return srf_binary(3.0, points=points, triangles=faces, rings=face_rings(len(points), faces), colours=colours)


def sphere_srf(levels=2, radius=40.0, colours=(1, 0.7, 0.3, 1, 0.3, 0.3, 0.3, 1)):
    """The octahedron's faces split in four `levels` times, its points pushed onto a sphere about (128, 128, 128)."""
    points = [(1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1)]
    faces = [(0, 2, 4), (2, 1, 4), (1, 3, 4), (3, 0, 4), (2, 0, 5), (1, 2, 5), (3, 1, 5), (0, 3, 5)]
    for _ in range(levels):
        middle = {}

        def mid(a, b):
            key = (min(a, b), max(a, b))
            if key not in middle:
                middle[key] = len(points)
                points.append(tuple((points[a][i] + points[b][i]) / 2 for i in range(3)))
            return middle[key]
        split = []
        for a, b, c in faces:
            ab, bc, ca = mid(a, b), mid(b, c), mid(c, a)
            split += [(a, ab, ca), (ab, b, bc), (ca, bc, c), (ab, bc, ca)]
        faces = split
    scaled = []
    for p in points:
        n = sum(v * v for v in p) ** 0.5
        scaled.append(tuple(round(128 + radius * v / n, 3) for v in p))
    return faces_srf(scaled, faces, colours), len(scaled)


def surface_model_seeds():
    """Seeds of the surface model: a pack of the .srf, then .smp, .poi, .fbr and .vwp (an empty part: no file)."""
    sphere, nv = sphere_srf()
    poi = b"FileVersion: 1\nCoords: TAL\nNrOfPOIs: 2\nM1 10 -5 3 4.5 255 0 0\nV1 1.5 2 -3 2 0 128 7\n"
    fbr = (b"FileVersion: 2\nCoordsType:  SYS\nNrofFibers:  1\n\nName:        First\nVisible:     1\n"
           b"Animate:     -1\nThickness:     0.50\nColor:       255   10    0\nNrOfPoints:  2\n"
           b"130.000 140.000 150.000\n128.500 128.000 127.000\n\n")
    octahedron = octahedron_srf()
    return {"sphere.pack": pack(sphere, smp(2, nv=nv, maps=3), poi, fbr, vwp()),
            "sphere-lags.pack": pack(sphere, smp(2, nv=nv, maps=2, map_type=3, lags=8)),
            "sphere-v1-maps.pack": pack(sphere, smp(1, nv=nv, maps=1), b"", b"", vwp(False)),
            "octahedron.pack": pack(octahedron, smp(2, nv=6)),
            "tetrahedron.pack": pack(srf_binary(1.0), smp(0, maps=1), poi),
            "text.pack": pack(srf_text(), b"", poi, fbr),
            "grid.pack": pack(srf_grid(), smp(2, nv=6)),
            "one-sided.pack": pack(srf_binary(3.0, rings=[(1, 2, 3), (0, 3, 2), (0, 1, 3), (1, 2)]), smp(2)),
            # Refused: maps of another vertex count, a cut mesh, cut files beside a good mesh.
            "other-count-maps.pack": pack(sphere, smp(2, nv=nv + 1)),
            "cut-mesh.pack": pack(sphere[:200], smp(2, nv=nv)),
            "cut-files.pack": pack(octahedron, smp(2, nv=6)[:30], poi[:40], fbr[:60], vwp()[:50])}


def morph_seeds():
    seeds = srf_seeds()
    seeds["octahedron.srf"] = octahedron_srf()
    # A vertex listed by a ring that its own ring does not name back.
    seeds["one-sided.srf"] = srf_binary(3.0, rings=[(1, 2, 3), (0, 3, 2), (0, 1, 3), (1, 2)])
    return seeds


def vwp(header=True):
    values = ["187.000000", "-55.000000", "0.000000", "40.000000", "0.050000", "-500.000000", "1", "1",
              "-0.500000", "-0.800000", "1.000000", "0.700000", "0.700000", "0.700000", "1",
              "-0.500000", "-0.800000", "-1.000000", "0.700000", "0.700000", "0.700000", "6914", "7425", "1",
              "1", "30.000000", "400.000000", "1.000000", "1200.000000"]
    return (("FileVersion: 1.0\n\n" if header else "") + "\n".join(values) + "\n").encode()


def script_edit_files():
    """Seeds of the script edit control's reading and colouring: the sample
    scripts, Latin-1 and UTF-8 with a byte-order mark, CR LF, block comments
    over lines and left open, a very long line and bytes that are no UTF-8."""
    folder = os.path.join(HERE, "..", "tests", "data", "lexing")
    seeds = {name: open(os.path.join(folder, name), "rb").read() for name in ("sample.js", "sample.vbs")}
    seeds.update({
        "latin-1.vbs": b"' Gr\xfc\xdfe\r\nMsgBox \"\xe9t\xe9\"\r\n",
        "bom.js": b"\xef\xbb\xbfvar s = \"\xe2\x82\xac\"; // euro\n",
        "comment-over-lines.js": b"a = 1; /* one\ntwo\n*/ b = \"/* no */\";\n",
        "open-comment.js": b"x = 1;\n/* never closed\n" + b"var y = 2;\n" * 50,
        "long-line.js": b"var s = \"" + b"a" * 70000 + b"\"; /*" + b"*" * 1000 + b"\n*/\n",
        "cut-sequences.vbs": b"x = \"\xc3\"\r\n\x80\x81\xff\xc0\x80 REM\n",
        "mixed-line-ends.vbs": b"Dim a\r\na = 1\rMsgBox a\n",
    })
    return seeds


def vbs_scripts():
    """Seeds of the VBScript compiler: the constructs of the interpreter's
    test scripts, the texts it must refuse, and nesting past its bounds."""
    folder = os.path.join(HERE, "..", "tests", "data", "vbs")
    seeds = {name: open(os.path.join(folder, name), "rb").read()
             for name in sorted(os.listdir(folder)) if name.endswith(".vbs")}
    seeds.update({
        "unterminated-string.vbs": b'x = "open\nMsgBox 1\n',
        "unterminated-date.vbs": b"d = #1/2/2003\n",
        "deep-parentheses.vbs": b"x = " + b"(" * 5000 + b"1" + b")" * 5000 + b"\n",
        "deep-ifs.vbs": b"If 1 Then\n" * 3000 + b"End If\n" * 3000,
        "long-sum.vbs": b"x = 1" + b" + 1" * 5000 + b"\n",
        "long-name.vbs": b"Dim " + b"a" * 3000 + b"\n",
        "continuation-at-end.vbs": b"x = 1 + _",
        "nul-and-high-bytes.vbs": b"x = \"\x00\xff\xfe\"\n\x80\x81 = 1\n",
        "crlf.vbs": b"Dim a\r\na = 1 : If a Then MsgBox a Else MsgBox 0\r\n",
    })
    return seeds


def vbs_run_scripts():
    """Seeds of the VBScript interpreter run: the interpreter's test scripts
    and scripts that reach the built-ins (texts with and without text compare,
    bytes that are no UTF-8, arrays and ReDim, numbers, dates, formats), the
    control flow with On Error, recursion and loops the step budget stops."""
    folder = os.path.join(HERE, "..", "tests", "data", "vbs")
    seeds = {name: open(os.path.join(folder, name), "rb").read()
             for name in sorted(os.listdir(folder)) if name.endswith(".vbs")}
    seeds.update({
        "texts.vbs": b's = "Gr\xc3\xbc\xc3\x9fe, Welt; gr\xc3\x9cN"\n'
                     b'a = Split(s, "e", -1, 1) : b = Split(s, ";")\n'
                     b'MsgBox Join(a, "|") & UBound(b) & InStr(3, s, "W", 1) & InStrRev(s, "gr", -1, 1)\n'
                     b'MsgBox Replace(s, "GR", "x", 2, 1, 1) & StrComp(s, UCase(s), 1) & StrComp(s, LCase(s))\n'
                     b'f = Filter(Array("ab", "AB", "c"), "b", True, 1)\n'
                     b'MsgBox Left(s, 3) & Right(s, 2) & Mid(s, 2, 4) & Len(s) & LTrim("  a") & RTrim("b  ") & Trim(" c ")\n'
                     b'MsgBox StrReverse(s) & Space(3) & String(4, "z") & Asc("A") & Chr(252) & Hex(255) & Oct(8)\n',
        "raw-bytes.vbs": b's = "\xff\xfeab\xc3" & Chr(65)\nMsgBox Split(s, "B", -1, 1)(1) & Replace(s, "A", "-", 1, -1, 1)\n'
                         b'MsgBox InStr(1, s, "b", 1) & InStrRev(s, "\xfe", -1, 1) & StrComp("\xfe", "\xff", 1)\n'
                         b'MsgBox UCase(s) & LCase(s) & Len(s) & Mid(s, 2, 2) & StrReverse(s)\n',
        "growing.vbs": b'Function F(t)\n'
                        b'  s = s & "q" : t = t + "-" : ReDim Preserve a(4) : F = "f"\n'
                        b'End Function\n'
                        b'ReDim a(1)\n'
                        b's = "a" : a(0) = "b"\n'
                        b'For i = 1 To 40\n'
                        b'  s = s + CStr(i) & F(s) & ","\n'
                        b'  a(0) = a(0) & Mid(s, i, 1) & Len(s)\n'
                        b'  ReDim Preserve a(i + 1)\n'
                        b'Next\n'
                        b'ReDim Preserve a(0)\n'
                        b'b = a : b(0) = b(0) + "x"\n'
                        b'MsgBox Len(s) & Left(a(0), 5) & Right(b(0), 3) & InStr(20, s, ",")\n',
        "arrays.vbs": b'Dim a(3), m(2, 2)\nReDim b(5)\nb(5) = "x"\nReDim Preserve b(10)\n'
                      b'For i = 0 To 3 : a(i) = i * i : Next\nm(1, 2) = a\nMsgBox UBound(m, 2) & LBound(b) & b(5) & IsArray(a)\n'
                      b'Erase a\nc = Array(1, Array(2, 3), "x")\nMsgBox c(1)(1) & UBound(c)\nFor Each v In c : MsgBox TypeName(v) : Next\n',
        "numbers.vbs": b'MsgBox 7 \\ 2 & 7 Mod 3 & 2 ^ 10 & -7 \\ 2 & Abs(-3) & Sgn(-2) & Int(-2.5) & Fix(-2.5)\n'
                       b'MsgBox Round(2.5) & Round(3.14159, 2) & Sqr(16) & Exp(1) & Log(10) & Sin(1) & Cos(1) & Tan(1) & Atn(1)\n'
                       b'MsgBox CInt("12") & CLng(3.7) & CDbl("1.5") & CSng(2) & CByte(200) & CBool(1) & CStr(1e300)\n'
                       b'MsgBox FormatNumber(1234.5678, 2) & FormatPercent(0.25) & IsNumeric("1e5") & RGB(1, 2, 3)\n'
                       b'MsgBox 2147483647 + 1 & 32767 * 2 & 1 / 3 & &HFF & &O17 & (5 And 3) & (5 Or 3) & (5 Xor 3)\n',
        "dates.vbs": b'd = DateSerial(2003, 2, 29) : t = TimeSerial(25, 61, 61)\n'
                     b'MsgBox d & t & Year(d) & Month(d) & Day(d) & Weekday(d) & WeekdayName(2) & MonthName(12)\n'
                     b'MsgBox DateAdd("m", 1, #1/31/2003#) & DateDiff("d", #1/1/2000#, #3/1/2000#) & DatePart("ww", d)\n'
                     b'MsgBox FormatDateTime(d, 1) & CDate("2004-02-29") & IsDate("31/31/2000") & DateValue("1/2/2003")\n'
                     b'MsgBox Hour(t) & Minute(t) & Second(t) & TimeValue("12:30") & Rnd(-1) & Rnd\nRandomize 5\n',
        "flow.vbs": b'Function F(n)\n  If n <= 1 Then F = 1 Else F = n * F(n - 1)\nEnd Function\n'
                    b'Sub S(ByRef a, ByVal b)\n  a = a + 1 : b = b + 1\nEnd Sub\n'
                    b'x = 1 : y = 1 : S x, y\nMsgBox F(10) & x & y\n'
                    b'On Error Resume Next\nz = 1 / 0\nMsgBox Err.Number & Err.Description\nErr.Clear\n'
                    b'Err.Raise 5, "me", "why"\nMsgBox Err.Source\nOn Error GoTo 0\n'
                    b'Select Case x\nCase 1, 2\n  MsgBox "low"\nCase Else\n  MsgBox "high"\nEnd Select\n'
                    b'i = 0\nDo Until i > 5 : i = i + 1 : Loop\nWhile i > 0 : i = i - 2 : Wend\n'
                    b'For k = 10 To 1 Step -3 : If k = 4 Then Exit For\nNext\nMsgBox i & k\n',
        "endless.vbs": b'On Error Resume Next\nDo\n  s = s & "x"\nLoop\n',
        "recursion.vbs": b'Function G(n)\n  G = G(n + 1) & "a"\nEnd Function\nMsgBox G(0)\n',
        "objects.vbs": b'On Error Resume Next\nSet o = CreateObject("Scripting.FileSystemObject")\nMsgBox IsObject(o) & (o Is Nothing)\n'
                       b'Set n = Nothing\nMsgBox TypeName(n) & VarType(n) & IsEmpty(e) & IsNull(Null)\n'
                       b'MsgBox InputBox("name", "title", "default") & MsgBox("q", 4)\n',
    })
    return seeds


def rtc_design(points, predictors, names=None, value=None, header=True):
    """A design matrix file (.rtc, version 2) of `points` rows; value(t, k) gives the cells."""
    names = names or ["P%d" % (k + 1) for k in range(predictors)]
    value = value or (lambda t, k: (t // (3 + k)) % 2)
    text = ("FileVersion: 2\nType: DesignMatrix\nNrOfPredictors: %d\nNrOfDataPoints: %d\n"
            % (predictors, points)) if header else ""
    text += " ".join('"%s"' % n for n in names) + "\n"
    text += "".join(" ".join("%g" % value(t, k) for k in range(predictors)) + "\n" for t in range(points))
    return text.encode()


def mdm_text(studies, separation=0, z=0):
    """A multi-study definition of (study file, design file) pairs."""
    text = ("FileVersion:         1\nzTransformation:     %d\nSeparatePredictors:  %d\n\nNrOfStudies:         %d\n"
            % (z, separation, len(studies)))
    return (text + "".join('"%s" "%s"\n' % pair for pair in studies)).encode()


def mdm_design_seeds():
    """Seeds of the multi-study design: a pack of the .mdm and its design files 1.rtc, 2.rtc, ...; a study's
    time points end its file's stem."""
    two = rtc_design(40, 3, ["Faces", "Houses", "Objects"])
    other = rtc_design(40, 3, ["Houses", "Faces", "Objects"])
    subjects = [("/data/S1_run1_40.vtc", "C:\\old\\1.rtc"), ("/data/S1_run2_40.vtc", "/data/2.rtc"),
                ("/data/S2_run1_40.vtc", "1.rtc"), ("S3_x_40.vtc", "./2.rtc")]
    zero = rtc_design(30, 4, value=lambda t, k: 0 if k in (1, 3) else (t // 5) % 2)
    baseline = rtc_design(60, 2, value=lambda t, k: 0.05 if t < 15 else (t // (4 + k)) % 2)
    v1 = b"NrOfRTCs: 1\nNrOfDataPoints: 6\nFromFile: run1.fmr\nFromSlice: 1\nNrOfPixels: 4\n" \
         b"X1: 1\nY1: 1\nX2: 2\nY2: 2\n0 0 1 1 0 0\n"
    reference = b'FileVersion: 2\nType: CorrelationReference\nNrOfRTCs: 1\nNrOfDataPoints: 6\n"Ref"\n0\n1\n1\n0\n0\n1\n'
    return {
        "subjects.pack": pack(mdm_text(subjects, separation=2, z=1), two, other),
        "by-study.pack": pack(mdm_text(subjects, separation=1), two, two),
        "shared-file.pack": pack(mdm_text([("S%d_r_30.vtc" % (s % 5), "/a/b/1.rtc") for s in range(50)]), zero),
        "zero-predictors.pack": pack(mdm_text([("A_1_30.vtc", "1.rtc"), ("B_1_30.vtc", "1.rtc")], separation=1), zero),
        "baseline.pack": pack(mdm_text([("A_60.vtc", "1.rtc"), ("A_2_60.vtc", "1.rtc")], z=2), baseline),
        "points-differ.pack": pack(mdm_text([("A_40.vtc", "1.rtc"), ("B_41.vtc", "1.rtc")]), two),
        "predictors-differ.pack": pack(mdm_text([("A_40.vtc", "1.rtc"), ("B_40.vtc", "2.rtc")]), two,
                                       rtc_design(40, 2)),
        "old-layout.pack": pack(mdm_text([("A_6.vtc", "1.rtc"), ("B_6.vtc", "1.rtc")]), v1),
        "reference.pack": pack(mdm_text([("A_6.vtc", "1.rtc")]), reference),
        "missing-file.pack": pack(mdm_text([("A_40.vtc", "1.rtc"), ("B_40.vtc", "9.rtc")]), two),
        "no-points.pack": pack(mdm_text([("A.vtc", "1.rtc")]), two),
    }


# ---- scanner images, maps and small texts ---------------------------------------

def dcm_element(g, e, vr, value, enc, length=None):
    """One element: enc "el" explicit little, "eb" explicit big (group 2
    little), "il" implicit little (group 2 explicit)."""
    big = enc == "eb" and g != 2
    explicit = enc != "il" or g == 2
    o = ">" if big else "<"
    b = struct.pack(o + "HH", g, e)
    n = len(value) if length is None else length
    if explicit and g != 0xFFFE:
        b += vr.encode()
        b += b"\0\0" + struct.pack(o + "I", n) if vr in ("OB", "OW", "UN", "SQ", "UT") else struct.pack(o + "H", n)
    else:
        b += struct.pack(o + "I", n)
    return b + value


def dicom(rows, cols, bits=16, enc="el", meta=True, extra=(), samples=1, photometric=b"MONOCHROME2 ",
          drop=(), pixels=None):
    """A DICOM image file; extra: (group, element, vr, value) elements added in
    tag order; drop: tags left out."""
    o = ">" if enc == "eb" else "<"
    us = lambda v: struct.pack(o + "H", v)
    n = rows * cols
    if pixels is None:
        pixels = [(i * 37 + 11) % (1 << min(bits, 12)) for i in range(n)]
    if bits == 8:
        data = bytes(v & 0xFF for v in pixels)
    elif bits == 12:
        data = bytearray()
        for i in range(0, n, 2):
            a, b = pixels[i], pixels[i + 1] if i + 1 < n else 0
            data += bytes((a & 0xFF, ((a >> 8) & 0x0F) | ((b & 0x0F) << 4), (b >> 4) & 0xFF))
        data = bytes(data)
    else:
        data = b"".join(struct.pack(o + "H", v & 0xFFFF) for v in pixels)
    if len(data) % 2:
        data += b"\0"
    els = [(0x0008, 0x0060, "CS", b"MR"), (0x0018, 0x0050, "DS", b"3 "), (0x0020, 0x0013, "IS", b"1 "),
           (0x0020, 0x0032, "DS", b"-120\\-98\\-45.5 "), (0x0020, 0x0037, "DS", b"1\\0\\0\\0\\1\\0 "),
           (0x0028, 0x0002, "US", us(samples)), (0x0028, 0x0004, "CS", photometric),
           (0x0028, 0x0010, "US", us(rows)), (0x0028, 0x0011, "US", us(cols)),
           (0x0028, 0x0030, "DS", b"3.125\\3.125 "), (0x0028, 0x0100, "US", us(bits)),
           (0x0028, 0x0101, "US", us(min(bits, 12))), (0x0028, 0x0102, "US", us(min(bits, 12) - 1)),
           (0x0028, 0x1051, "DS", b"400 ")]
    els = [x for x in els if (x[0], x[1]) not in drop] + list(extra)
    els.sort(key=lambda x: (x[0], x[1]))
    body = b"".join(dcm_element(g, e, vr, v, enc) for g, e, vr, v in els)
    body += dcm_element(0x7FE0, 0x0010, "OW" if bits > 8 else "OB", data, enc)
    if not meta:
        return body
    syntax = {"el": b"1.2.840.10008.1.2.1\0", "eb": b"1.2.840.10008.1.2.2\0", "il": b"1.2.840.10008.1.2\0"}[enc]
    group = dcm_element(2, 1, "OB", b"\0\1", "el") + dcm_element(2, 0x10, "UI", syntax, "el")
    return bytes(128) + b"DICM" + dcm_element(2, 0, "UL", u32(len(group)), "el") + group + body


def protocol_text(slices):
    t = "### ASCCONV BEGIN ###\nsKSpace.lBaseResolution = 64\nsKSpace.lPhaseEncodingLines = 64\nlRepetitions = 9\n"
    t += "".join("sSliceArray.asSlice[%d].sPosition.dTra = %f\n" % (i, -30.0 + 5 * i) for i in range(slices))
    t += "### ASCCONV END ###\n"
    return (t + " " * (len(t) % 2)).encode()


def siemens_vision(side, seed=1):
    header = bytearray(6144)
    struct.pack_into(">d", header, 1544, 3.0)  # somewhere in the header: values the reader may take
    return bytes(header) + b"".join(struct.pack(">H", (i * 13 + seed) % 4000) for i in range(side * side))


def analyze_header(dims, datatype, bitpix, big=False, voxels=(3.0, 3.0, 4.0), offset=0.0):
    o = ">" if big else "<"
    h = bytearray(348)
    struct.pack_into(o + "i", h, 0, 348)
    d = [len(dims)] + list(dims) + [1] * (7 - len(dims))
    struct.pack_into(o + "8h", h, 40, *d)
    struct.pack_into(o + "hh", h, 70, datatype, bitpix)
    struct.pack_into(o + "8f", h, 76, 0.0, voxels[0], voxels[1], voxels[2], 1.0, 0, 0, 0)
    struct.pack_into(o + "f", h, 108, offset)
    return bytes(h)


def analyze_pair(dims, fmt, datatype, big=False):
    o = ">" if big else "<"
    n = 1
    for d in dims:
        n *= d
    image = b"".join(struct.pack(o + fmt, (i % 50) * (0.5 if fmt in "fd" else 1) + 1) for i in range(n))
    return analyze_header(dims, datatype, 8 * struct.calcsize(fmt), big) + image


def map2d(slices, rows, cols, maptype=1, records=None, marker=True):
    records = list(range(slices)) if records is None else records
    b = struct.pack("<hhhhhff", slices + 10000 * (maptype - 1), len(records), rows, cols, 6, 0.4, 0.8)
    if maptype == 3:
        b += struct.pack("<h", 3)
    if marker:
        b += struct.pack("<hh", 9999, 2) + b"my map\0"
    for s in records:
        b += struct.pack("<h", s) + b"".join(struct.pack("<f", (s + i) * 0.01) for i in range(rows * cols))
    return b


def vmp(dims, box, maps=1, maptype=1, resolution=1):
    b = struct.pack("<HHHH", 1, maps, maptype, 3 if maptype == 3 else 0)
    for m in range(maps):
        b += struct.pack("<hffhh", 6, 0.4, 0.8, 10, 0) + ("map%d" % m).encode() + b"\0"
    b += struct.pack("<hhh", *dims) + struct.pack("<6h", *box) + struct.pack("<h", resolution)
    n = (box[1] - box[0] + 1) * (box[3] - box[2] + 1) * (box[5] - box[4] + 1)
    return b + b"".join(struct.pack("<f", 0.001 * i) for i in range(maps * n))


def byte_map(dims, lags=0):
    n = dims[0] * dims[1] * dims[2]
    head = (u16(0) + u16(lags) if lags else b"") + b"".join(u16(d) for d in dims)
    return head + bytes(10 + i % 200 for i in range(n)) + (bytes(10 + i % lags for i in range(n)) if lags else b"")


def vtc(volumes, res, box, version=2):
    b = u16(version) + b"run1.fmr\0"
    if version == 2:
        b += b"<none>\0"
    b += b"".join(u16(v) for v in (volumes, res) + tuple(box))
    if version == 2:
        b += u16(1) + struct.pack("<fff", 2000.0, 2.5, 1.25) + u16(10) + u16(0)
    n = ((box[1] - box[0]) // res) * ((box[3] - box[2]) // res) * ((box[5] - box[4]) // res)
    return b + b"".join(u16((i * 7) % 3000) for i in range(n * volumes))


def uff(columns, rows, header=0, pixel=1, dicom_=0, swap=1, multi=0, sub=0, index=1, single=0, fastest=0):
    keys = [("FileVersion:", 2), ("NSpalten:", columns), ("NZeilen:", rows), ("HeaderSize:", header),
            ("PixelFormat:", pixel), ("DICOM:", dicom_), ("SwapBytes:", swap), ("ExplicitVR:", 0),
            ("MultiImageFile:", multi), ("SubHeaderSize:", sub), ("ImageIndex:", index),
            ("SingleFuncType:", single), ("TimeRunsFastest:", fastest)]
    return "".join(k.ljust(17) + str(v) + "\n" for k, v in keys)


TRF = ("\nFileVersion:  2\nx:             128.000000\ny:             120.500000\nz:             131.250000\n"
       "TraCor:        12.000000\nTraSag:        -3.500000\nSagCor:        0.000000\nxFoV:          192.000000\n"
       "yFoV:          192.000000\nzFoV:          256.000000\nn_slices:      25\nsl_thick:      3.000000\n"
       "sl_gap:        0.500000\nTransformationType: 0\nCoordinateSystem:   1\n")
TAL = ("Project: head.vmr\nAC: 128 128 128\nPC: 151 128 128\nAP: 58 128 128\nPP: 230 128 128\nSP: 128 54 128\n"
       "IP: 128 170 128\nRP: 128 128 60\nLP: 128 128 196\n")


def pos_text(kind="FMR"):
    t = "FileVersion:               2\nProjectType:             %s\nNrOfSlices:       %10.0f\n" % (kind, 25)
    for k, v in (("TranslationX", 1.5), ("TranslationY", -12.0), ("TranslationZ", 18.25), ("RowDirX", 1.0),
                 ("RowDirY", 0.0), ("RowDirZ", 0.0), ("ColDirX", 0.0), ("ColDirY", 0.866025), ("ColDirZ", -0.5)):
        t += (k + ":").ljust(18) + "%10.6f\n" % v
    for k, v in (("MatrixRows", 64), ("MatrixCols", 64), ("FoVRows", 200), ("FoVCols", 200)):
        t += (k + ":").ljust(18) + "%10.0f\n" % v
    t += "SliceThickness:   %10.6f\nGapThickness:     %10.6f\nCoordinateSystem: %10i\n" % (3.0, 0.5, 1)
    return t


def dat_text():
    t = "FileVersion: 1.0\nNrOfCurves:  2\n\nStdDevErrs:  1\n"
    for c in range(2):
        t += "NrOfCurveDataPoints 4\nTimeCourseThick:  3\nTimeCourseColorR: 255\nTimeCourseColorG: 0\n"
        t += "TimeCourseColorB: 0\nStdDevErrThick:   2\nStdDevErrColorR:  30\nStdDevErrColorG:  200\n"
        t += "StdDevErrColorB:  30\nNrOfSegIntervals: 1\n  1   2\n 10  20  30\n<data>\n"
        t += "".join("%f  %f\n" % (c + 0.5 * i, 0.1) for i in range(4)) + "<data>\n\n"
    return t


def scanner_and_map_corpora():
    c = {}
    big_tile = bytes((63, 63, 0, 16))  # 64 x 64 tiles, one volume across, volume 0, slice 1
    c["fuzz_dicom_image"] = {
        "explicit-little-16.dcm": dicom(16, 12), "explicit-big-16.dcm": dicom(12, 16, enc="eb"),
        "implicit-8.dcm": dicom(10, 10, bits=8, enc="il"), "no-meta-12.dcm": dicom(8, 8, bits=12, meta=False),
        "in-sequence.dcm": dicom(8, 8, extra=[(0x0008, 0x1140, "SQ", dcm_element(0xFFFE, 0xE000, "", b"", "el",
                                                                                  length=0xFFFFFFFF)
                                           + dcm_element(0x0008, 0x1150, "UI", b"1.2\0", "el")
                                           + dcm_element(0xFFFE, 0xE00D, "", b"", "el")
                                           + dcm_element(0xFFFE, 0xE0DD, "", b"", "el"))]),
        # Refused: cut short, no pixel data, a huge skipped length.
        "cut.dcm": dicom(16, 12)[:300], "no-pixels.dcm": dicom(4, 4)[:-40],
        "huge-length.dcm": dicom(4, 4, extra=[(0x0009, 0x0010, "OB", b"\0\0")]).replace(
            b"\x09\x00\x10\x00OB\x00\x00\x02\x00\x00\x00", b"\x09\x00\x10\x00OB\x00\x00\xff\xff\xff\x00")}
    c["fuzz_dicom_walker"] = dict(c["fuzz_dicom_image"])
    mosaic_pixels = [(i * 7) % 4000 for i in range(128 * 128)]
    c["fuzz_dicom_mosaic"] = {
        "2x2-tiles.bin": big_tile + dicom(128, 128, pixels=mosaic_pixels,
                                          extra=[(0x0029, 0x1020, "OB", protocol_text(4))]),
        "big-endian.bin": big_tile + dicom(128, 128, enc="eb", pixels=mosaic_pixels),
        "tile-beyond.bin": bytes((63, 63, 0, 0x70)) + dicom(128, 128, pixels=mosaic_pixels),
        "8-bit.bin": big_tile + dicom(128, 128, bits=8, pixels=mosaic_pixels)}
    c["fuzz_dicom_export"] = {
        "explicit-little.bin": b"\x01" + dicom(8, 8), "explicit-big.bin": b"\x01" + dicom(8, 8, enc="eb"),
        "implicit.bin": b"\x00" + dicom(8, 8, enc="il"), "no-preamble.bin": b"\x01" + dicom(8, 8, meta=False),
        "rgb.bin": b"\x01" + dicom(8, 8, bits=8, samples=3, photometric=b"RGB ")}
    c["fuzz_siemens"] = {"64x64.ima": b"\x01" + siemens_vision(64), "32x32-tile-1.ima": b"\x09" + siemens_vision(32),
                         "short.ima": b"\x00" + siemens_vision(16)[:5000]}
    raw16 = bytes((15, 15, 4, 0, 2, 0, 0, 0)) + bytes(16) + b"".join(u16(i * 3) for i in range(256))
    c["fuzz_raw_image"] = {
        "16-bit.bin": raw16,
        "8-bit-two-images.bin": bytes((7, 7, 0, 4, 1, 1, 0, 0)) + bytes(4) + bytes(range(64)) + bytes(4) + bytes(64),
        "32-bit-int.bin": bytes((7, 7, 1, 0, 3, 0, 0, 4)) + bytes(4) + b"".join(u32(i * 100000) for i in range(64)),
        "float-big.bin": bytes((7, 7, 0, 0, 0x84, 0, 0, 0)) + b"".join(struct.pack(">f", i * 0.5 - 3) for i in range(64)),
        "time-fastest.bin": bytes((7, 7, 0, 0, 2, 1, 11, 0x80)) + b"".join(u16(i) for i in range(64 * 2)),
        "ge-header.bin": bytes((7, 7, 0, 0, 2, 0, 0, 2)) + struct.pack(">I", 0) + bytes(300),
        "reversed.bin": bytes((3, 3, 0, 0, 2, 0, 0, 1)) + b"".join(u16(i) for i in range(16))}
    c["fuzz_analyze"] = {
        "int16.bin": analyze_pair((8, 8, 4), "h", 4), "int16-big.bin": analyze_pair((8, 8, 4), "h", 4, big=True),
        "float-map.bin": analyze_pair((8, 6, 3), "f", 16), "int32-4d.bin": analyze_pair((4, 4, 2, 3), "i", 8),
        "uint8.bin": analyze_pair((8, 8, 2), "B", 2), "float64.bin": analyze_pair((4, 4, 2), "d", 64),
        "header-only.bin": analyze_header((8, 8, 4), 4, 16), "cut-header.bin": analyze_header((8, 8, 4), 4, 16)[:100]}
    c["fuzz_maps"] = {
        "map-t.bin": b"\x00" + map2d(3, 4, 5), "map-lag.bin": b"\x00" + map2d(2, 3, 3, maptype=3),
        "map-old.bin": b"\x00" + map2d(2, 3, 3, marker=False),
        "vmp.bin": b"\x01" + vmp((16, 16, 16), (2, 5, 3, 6, 4, 8)),
        "vmp-two-lag.bin": b"\x01" + vmp((16, 16, 12), (0, 3, 0, 3, 0, 3), maps=2, maptype=3),
        "byte-map.bin": b"\x02" + byte_map((4, 3, 2)), "byte-map-lag.bin": b"\x02" + byte_map((3, 3, 2), lags=4),
        "floats.bin": b"\x03\x25" + bytes(1) + b"".join(struct.pack(">f", i * 0.25) for i in range(200))}
    c["fuzz_vtc"] = {"v2.vtc": vtc(4, 2, (10, 16, 20, 24, 30, 36)), "v1.vtc": vtc(3, 3, (0, 9, 0, 6, 0, 3), 1),
                     "cut.vtc": vtc(4, 2, (10, 16, 20, 24, 30, 36))[:-7]}
    master = "1 3\nGuide.htm 101010 2048\nimages_a.gif 101010 300\n../evil.htm 101010 10\n"
    c["fuzz_small_texts"] = {
        "trf.bin": b"\x00" + TRF.encode(), "tal.bin": b"\x01" + TAL.encode(),
        "uff.bin": b"\x02" + uff(16, 16, header=8).encode() + b"\n--8<--\n" + bytes(8) + bytes(range(256)) * 2,
        "uff-multi.bin": b"\x02" + uff(8, 8, pixel=2, multi=1, sub=4, index=2, single=1).encode() + b"\n--8<--\n"
        + bytes(300),
        "pos-fmr.bin": b"\x07" + pos_text().encode(), "pos-vmr.bin": b"\x03" + pos_text("VMR").encode(),
        "dat.bin": b"\x04" + dat_text().encode(), "master-list.bin": b"\x05" + master.encode(),
        "protocol.bin": b"\x06" + protocol_text(12)}
    return c


def scanner_and_map_reproducers():
    r = {}
    # "Try reading" of a description of 65535 x 65535 pixels took 8.6 GB
    # before it looked at the 256-byte test file.
    r["fuzz_small_texts"] = {"uff-65535.bin": b"\x02" + uff(65535, 65535).encode() + b"\n--8<--\n" + bytes(256)}
    # Templates the export copied into files nobody reads: an RGB template's
    # Samples per Pixel 3 over grey 16-bit pixels, no Rows, and two values of
    # odd length (one of them the Image Number, which the copy writes with 4
    # characters) that put the new Pixel Data at an odd offset.
    r["fuzz_dicom_export"] = {
        "rgb-samples-3.bin": b"\x01" + dicom(8, 8, bits=8, samples=3, photometric=b"RGB "),
        "no-rows.bin": b"\x01" + dicom(8, 8, drop=[(0x0028, 0x0010)]),
        "odd-pixel-offset.bin": b"\x01" + dicom(8, 8, drop=[(0x0020, 0x0013)],
                                                 extra=[(0x0020, 0x0013, "IS", b"1"), (0x0029, 0x0010, "LO", b"A")])}
    # A whole-run read of a count that reached past the last int image number.
    r["fuzz_raw_image"] = {"run-int-max.bin": bytes((0, 0, 0, 0, 2, 0, 2, 0)) + bytes(64)}
    return r

# ---- corpora --------------------------------------------------------------------

def corpora():
    small_stack = amr([bitmap(8, 6), bitmap(8, 6, pixel=lambda x, y: 10 + x + y)])
    c = {}
    c["fuzz_vmr"] = {"v1-4x3x2.vmr": vmr_v1(4, 3, 2), "v2-3x3x3.vmr": vmr_v2(3, 3, 3),
                     "lags-3x2x2.vmr": vmr_lags(5, 3, 2, 2), "v1-1x1x1.vmr": vmr_v1(1, 1, 1),
                     # Refused: headers that end early.
                     "v2-short-header.vmr": vmr_v2(3, 3, 3)[:40], "lags-short.vmr": u16(0) + u16(5) + u16(3)}
    c["fuzz_open_vmr"] = dict(c["fuzz_vmr"])
    c["fuzz_reload_vmr"] = dict(c["fuzz_vmr"])
    c["fuzz_reload_vmr"].update({
        # A plain file whose first size is 2 or 0 reads as the plain layout when the other reading does not fit.
        "plain-2x3x2.vmr": vmr_v1(2, 3, 2), "plain-4x3x2-tail.vmr": vmr_v1(4, 3, 2) + b"tail",
        "short-voxels.vmr": vmr_v1(4, 3, 2)[:20], "hostile-sizes.vmr": u16(65535) * 3 + b"abc"})
    c["fuzz_v16"] = {"4x3x2.v16": v16(4, 3, 2), "1x1x1.v16": v16(1, 1, 1),
                     # Refused: a header that ends early, voxels missing, a size of 0.
                     "short-header.v16": v16(4, 3, 2)[:5], "voxels-missing.v16": v16(4, 3, 2)[:20],
                     "size-0.v16": u16(4) + u16(0) + u16(2) + bytes(16)}
    c["fuzz_secondary_vmr"] = {"v1-4x3x2.vmr": vmr_v1(4, 3, 2), "v1-4x3x7.vmr": vmr_v1(4, 3, 7),
                               "v2-3x3x3.vmr": vmr_v2(3, 3, 3), "v2-short-header.vmr": vmr_v2(3, 3, 3)[:40],
                               "v1-voxels-missing.vmr": vmr_v1(4, 3, 2)[:15], "v1-size-0.vmr": u16(4) + u16(3) + u16(0),
                               # Refused: a cross-correlation map.
                               "lags-3x2x2.vmr": vmr_lags(5, 3, 2, 2)}
    c["fuzz_mask"] = {"4x3x2.vmr": vmr_v1(4, 3, 2), "1x1x1.vmr": vmr_v1(1, 1, 1),
                      "short-voxels.vmr": vmr_v1(4, 3, 2)[:10], "short-header.vmr": u16(4) + u16(3)}
    msk = lambda r, box, cells: b"".join(u16(v) for v in (r,) + box) + cells
    c["fuzz_cortex_mask"] = {"3mm-2x2x1.msk": msk(3, (0, 6, 0, 6, 0, 3), bytes([1, 0, 0, 1])),
                             "1mm-2x1x1.msk": msk(1, (4, 6, 4, 5, 4, 5), bytes([0, 1])),
                             # Refused: a header that ends early, a zero resolution, missing voxel bytes.
                             "short-header.msk": u16(3) + u16(0), "resolution-0.msk": msk(0, (0, 6, 0, 6, 0, 3), b""),
                             "truncated.msk": msk(1, (0, 4, 0, 4, 0, 4), bytes(10))}
    c["fuzz_amr"] = {"two-8x6.amr": small_stack, "one-5x3.amr": amr([bitmap(5, 3)]),
                     "core-header.amr": amr([bitmap(4, 2, core=True)])}
    c["fuzz_open_amr"] = dict(c["fuzz_amr"])
    c["fuzz_bmp"] = {"8bit-5x3.bmp": bitmap(5, 3), "8bit-core.bmp": bitmap(6, 2, core=True),
                     "4bit-7x3.bmp": bitmap(7, 3, bits=4), "1bit-9x2.bmp": bitmap(9, 2, bits=1),
                     "24bit-3x2.bmp": bitmap(3, 2, bits=24)}
    c["fuzz_open_bmp"] = {"8bit-5x3.bmp": bitmap(5, 3), "8bit-core.bmp": bitmap(6, 2, core=True),
                          "24bit-3x2.bmp": bitmap(3, 2, bits=24)}
    c["fuzz_stc"] = {"3x4-2vol.bin": u16(3) + u16(4) + u32(1) + stc(3, 4, 2),
                     "as-file-5x5.bin": u16(5) + u16(5) + u32(0) + stc(5, 5, 3),
                     "other-sizes.bin": u16(4) + u16(3) + u32(7) + stc(3, 4, 2)}
    c["fuzz_fmr_header"] = {"v2.fmr": fmr().encode(), "v1.fmr": FMR_V1.encode(),
                            "protocol1.fmr": fmr(protocol=1).encode(),
                            "linked-stack.fmr": fmr(amr_file="anat file.amr", show=1).encode()}
    c["fuzz_settings"] = {
        "defaults.conf": settings([("GlobalFuncDevScale", 2000), ("GlobalFuncBrightnessScale", 1300),
                                   ("DefaultFuncIntensityThreshold", 100), ("OpenGLPartialDrawing", "50 "),
                                   ("StartUpScript", "<none>"), ("TimeCourseWindow1Left", 10)],
                                  ["/data/run1.fmr", "/data/head.vmr"]),
        "empty.conf": b"",
        "recent-only.conf": settings([], ["/a.vmr", "/b.amr", "/c.fmr", "/d.vmr"]),
    }
    c["fuzz_script_editor_settings"] = {
        "saved.conf": ("[ScriptEditor]\nSaved=1\nFont=\"Courier New,-13\"\nTabSize=4\nAutoindent=1\n"
                       "KeywordCase=1\nSyntaxColoring=1\n"
                       + "".join(f"Color{i}=\"0x{(i * 0x102030) & 0xffffff:08x},{i % 2},{(i // 2) % 2}\"\n"
                                 for i in range(10))).encode(),
        "out-of-range.conf": b"[ScriptEditor]\nSaved=1\nTabSize=99\nAutoindent=7\nFont=\"Mono,999999\"\n"
                             b"Color0=\"0x7fffffff,1\"\nColor1=nocomma\nColor2=\"-5,x,y\"\n",
        "no-marker.conf": b"[ScriptEditor]\nTabSize=8\n",
    }
    c["fuzz_plot_definitions"] = plot_definitions()
    stack = bitmap(8, 8)
    c["fuzz_open_fmr"] = {
        "two-slices.pack": pack(fmr(), stc(8, 8, 3), stc(8, 8, 3, base=900)),
        "linked-stack.pack": pack(fmr(amr_file="anat.amr", show=1), stc(8, 8, 3), stc(8, 8, 3),
                                  b"AMR\n" + amr([stack, stack])),
        "v1.pack": pack(FMR_V1, stc(8, 8, 4), stc(8, 8, 4)),
    }
    c["fuzz_view2d_tables"] = view2d_tables()
    c["fuzz_prt"] = protocols()
    c["fuzz_avi"] = avi_movies()
    c["fuzz_glm_files"] = glm_files()
    c["fuzz_glm"] = glm_seeds()
    mdm = ('FileVersion:         1\nzTransformation:     1\nSeparatePredictors:  2\n\nNrOfStudies:         2\n'
           '"/data/S1_run 1.vtc" "/data/S1 design.rtc"\n"C:\\old\\S2_run1.vtc" "C:\\old\\S2.rtc"\n')
    c["fuzz_mdm"] = {"two-studies.mdm": mdm.encode(), "crlf.mdm": mdm.replace("\n", "\r\n").encode(),
                     "missing-lines.mdm": mdm.replace("NrOfStudies:         2", "NrOfStudies:         5").encode(),
                     "hostile-count.mdm": mdm.replace("NrOfStudies:         2", "NrOfStudies:  2147483647").encode(),
                     "long-path.mdm": mdm.replace("/data/", "/" + "d" * 300 + "/").encode(),
                     "cut.mdm": mdm.encode()[:70]}
    c["fuzz_tdat"] = run_logs()
    c["fuzz_protocol_table"] = protocol_tables()
    c["fuzz_avg_fmrs"] = {"two.txt": b"2\nrunA- runB-\navg-\navg.fmr\n", "short.txt": b"3 runA- runB-",
                          "crlf.txt": b"1\r\nrun-\r\navg-\r\navg.fmr\r\n", "many.txt": b"101 a b c"}
    c["fuzz_ttf"] = ttests()
    c["fuzz_cbica_params"] = cbica_params()
    c["fuzz_voi"] = vois()
    c["fuzz_voi_volume"] = voi_volume_seeds()
    c["fuzz_srf"] = srf_seeds()
    c["fuzz_smp"] = smp_seeds()
    bcl = "BCLversion: 1.0\nNrOfConvexConcaveColors: 11\n\n255 179  77    77  77  77\n\n" + \
        "".join("%3i %3i %3i   %3i %3i %3i\n" % tuple((k * 37 + i * 11) % 256 for i in range(6)) for k in range(10))
    c["fuzz_bcl"] = {"colors.bcl": bcl, "count12.bcl": bcl.replace(": 11", ": 12"), "short.bcl": bcl[:70],
                     "big.bcl": bcl.replace("255 179", "99999 -5")}
    c["fuzz_smm"] = {"mapping.smm": "4\n\n0\n-1\n4\n2\n", "wrong-count.smm": "5\n\n0\n1\n",
                     "index-out.smm": "3\n\n0\n5\n1\n", "truncated.smm": "4\n\n0\n1\n"}
    shm_grid = b"".join(f32(((i % 360) - 180) / 180.0) for i in range(180 * 360))
    c["fuzz_shm"] = {"one.shm": u16(1) + u16(1) + shm_grid, "none.shm": u16(1) + u16(0),
                     "version2.shm": u16(2) + u16(1) + shm_grid[:4000], "count-beyond.shm": u16(1) + u16(65535) + shm_grid[:4000],
                     "short.shm": u16(1) + u16(1) + shm_grid[:1000]}
    c["fuzz_str"] = {"values.str": "128.000000 130.500000 127.000000\n0.000000 90.000000 -45.000000\n",
                     "blanks.str": "1\t2 3 4\n\n5 6", "short.str": "1 2 3\n4 5\n", "word.str": "1 2 x 4 5 6\n",
                     "huge.str": "1e999 0 0 0 0 0\n"}
    c["fuzz_eeg_files"] = eeg_seeds()
    c["fuzz_fibers"] = fiber_seeds()
    c["fuzz_movie_files"] = movie_file_seeds()
    c["fuzz_morph_mesh"] = morph_seeds()
    c["fuzz_surface_model"] = surface_model_seeds()
    c["fuzz_vwp"] = {"header.vwp": vwp(), "old.vwp": vwp(False), "short.vwp": vwp()[:120],
                     "bad-mode.vwp": vwp().replace(b"6914", b"1234")}
    c["fuzz_vbs"] = vbs_scripts()
    c["fuzz_vbs_run"] = vbs_run_scripts()
    c["fuzz_mdm_design"] = mdm_design_seeds()
    c["fuzz_script_edit"] = script_edit_files()
    c.update(scanner_and_map_corpora())
    c["fuzz_journal_recovery"] = journal_seeds()
    return c


def journal_seeds():
    """Journals of an interrupted change, as the first byte 0 has them: without checksums, with the target's
    placeholders for what makes them the folder's own (fuzz/fuzz_journal_recovery.cpp)."""
    head = ["Gyrolux file change journal 2", "process\t@PID@", "user\t@UID@", "host\t@HOST@",
            "machine\t@MACHINE@", "boot\t@BOOT@", "locked\t1", "folder\t@DEV@\t@INO@"]

    def journal(*steps, cut=0):
        text = "\n".join(head + list(steps)) + "\n"
        return b"\0" + (text[:-cut] if cut else text).encode()

    return {
        # Undone: the made files go, the kept file comes back.
        "undo.journal": journal("keep\t0\tkept.stc\t0\tkept.stc.gyrolux~bak-1-1-1\t@KEPT@",
                                "create\t0\tmade1.stc\t@MADE1@", "create\t0\tmade2.stc\t@MADE2@"),
        # Finished: the kept old file goes.
        "committed.journal": journal("keep\t0\tkept.stc\t0\tkept.stc.gyrolux~bak-1-1-1\t@KEPT@",
                                     "create\t0\tmade1.stc\t@MADE1@", "committed"),
        # A file moved in from the folder beside, and moved back out.
        "moved-in.journal": journal("place\t1\t@OUT@\t@ODEV@\t@OINO@", "move\t1\tback.txt\t0\tmade1.stc\t@MADE1@"),
        # Refused: files outside (a step there, a name with a folder, a link), a user's file by a guessed identity.
        "outside.journal": journal("place\t1\t@OUT@\t@ODEV@\t@OINO@", "create\t1\tvictim.txt\t@LINK@"),
        "dotdot.journal": journal("create\t0\t../outside/victim.txt\t@LINK@"),
        "link.journal": journal("create\t0\tlink\t@LINK@", "keep\t0\trun1.stc\t0\tlink\t@LINK@"),
        "guessed.journal": journal("create\t0\tnotes.txt\t1:2:3:4", "move\t0\trun1.stc\t0\tx.stc\t5:6:7:8"),
        # Cut within its last step, and within its heading.
        "cut-step.journal": journal("create\t0\tmade1.stc\t@MADE1@", "create\t0\tmade2.stc\t@MADE2@", cut=9),
        "cut-heading.journal": b"\0" + "\n".join(head[:3]).encode(),
        # Not this folder's, not this user's, an earlier version's.
        "other-folder.journal": journal("create\t0\tmade1.stc\t@MADE1@").replace(b"@INO@", b"1"),
        "other-user.journal": journal("create\t0\tmade1.stc\t@MADE1@").replace(b"user\t@UID@", b"user\t4242"),
        "earlier-version.journal": b"\1Gyrolux file change journal 1\nprocess\t1\ncreate\t/etc/passwd\n",
        "damaged.journal": b"\1Gyrolux file change journal 2\t00000000\nprocess\t1\t00000000\n",
        # A user's file set aside into the change's working folder: the undo puts it back.
        "work-folder.journal": journal("place\t1\t@WORK@\t@WDEV@\t@WINO@",
                                       "move\t0\told.fmr\t1\t.replaced-old.fmr\t@ASIDE@",
                                       "create\t0\tmade1.stc\t@MADE1@"),
        # Refused: a step that names a journal or a lock file of the program.
        "names-journal.journal": journal("create\t0\t.gyrolux~journal-@UID@-@PID@-0\t@MADE1@"),
        "names-lock.journal": journal("keep\t0\t.gyrolux~lock-run\t0\tmade1.stc\t@MADE1@"),
    }


def fiber_seeds():
    """Fibre files of both versions, five-column point lists, positions of interest."""
    v2 = "FileVersion: 2\nCoordsType:  SYS\nNrofFibers:  2\n\n" \
         "Name:        First\nVisible:     0\nAnimate:     3\nThickness:     0.50\nColor:       255   10    0\n" \
         "NrOfPoints:  2\n130.000 140.000 150.000\n128.500 128.000 127.000\n\n" \
         "Name:        Second\nVisible:     1\nAnimate:     -1\nThickness:     2.25\nColor:        50   50  255\n" \
         "NrOfPoints:  1\n  1.000   2.000   3.000\n\n"
    v1 = "FileVersion: 1\nCoordsType:  TAL\nNrofFibers:  1\n\nName:        Only\nThickness:     1.00\n" \
         "Color:       255  255    0\nNrOfPoints:  2\n-10.500  20.000  30.250\n  0.000   0.000   0.000\n\n"
    poi = "FileVersion: 1\nCoords: TAL\nNrOfPOIs: 2\nM1 10 -5 3 4.5 255 0 0\nV1 1.5 2 -3 2 0 128 7\n"
    return {"fibers-v2.fbr": v2, "fibers-v1.fbr": v1, "cut.fbr": v2[:150],
            "many.fbr": v2.replace("NrofFibers:  2", "NrofFibers:  2000000"),
            "long-fiber.fbr": v2.replace("NrOfPoints:  1", "NrOfPoints:  501"),
            "list.txt": "10 20 30 1 1\n1 2 3 1 1\n4 5 6 2 2\n7 8 9 2 2\n", "short-line.txt": "1 2 3 4\n",
            "sites.poi": poi, "big.poi": poi.replace("POIs: 2", "POIs: 3001"), "cut.poi": poi[:60],
            # Point lines for the one-step reading: a token that fills a block, lines that almost have the
            # writer's shape, a NUL inside a line, and a bare list of point lines.
            "long-token.fbr": b'FileVersion: 2\nCoordsType:  SYS\nNrofFibers:  2\n\nName: A\nVisible: 1\nAnimate: 0\nThickness: 1\nColor: 1 2 3\nNrOfPoints: 3\n1111111111111111111111111111111111111111111111111111111111111111111111.5 2 3\n 4.25  -5.125  6\n7 8 9\n\nName: B\nVisible: 1\nAnimate: 0\nThickness: 1\nColor: 1 2 3\nNrOfPoints: 2\n\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00 1 2 3 4 5 6\n',
            "near-lines.fbr": b'FileVersion: 2\nCoordsType:  SYS\nNrofFibers:  1\n\nName:        F\nVisible:     1\nAnimate:     -1\nThickness:     0.10\nColor:         1    2    3\nNrOfPoints:  4\n 40.000 -12.345  -3.500\r\n 40.000 -12.3 5  -3.500\n-100.000 12.345  -3.500\n 40.0000 -12.345 -3.500\n\n',
            "nul-line.fbr": b'FileVersion: 2\nCoordsType:  SYS\nNrofFibers:  1\n\nName:        F\nVisible:     1\nAnimate:     -1\nThickness:     0.10\nColor:         1    2    3\nNrOfPoints:  3\n 40.000 -12.345  -3.500\n 40.000 -12.345  -3.500\n 40.000 -12.345  -3.5\x000\n\n',
            "point-lines.txt": b'\n 40.000 -12.345  -3.500\n999.999 -99.999   0.000\n -0.000  -0.500 100.001\n'}


def eeg_seeds():
    """Surface points, dipole models, sensor waveforms and positions, dipole waveforms."""
    sfh = "SurfacePoints 3\nFidNz 95.0 0.0 0.0 3 255 0 0\nFidT9 0.0 70.0 0.0 3 0 255 0\n" \
          "FidT10 0.0 -70.0 0.0 3 0 0 255\n"
    fsa = "FSA_1.10\ntype x-loc y-loc z-loc x-ori y-ori z-ori color stat size\n" + "=" * 99 + "\n" + \
          "SngDip   10.0 20.0 30.0   0.0 0.0 1.0   65280   2  4.00\nRegSrc -5 4 2 1 0 0 255 0 1.5\n"
    avr = "Npts= 4 TSB= -100 DI= 4 SB= 1 SC= 50\n" + "".join("%d %d %d %d\n" % (k, k + 1, k + 2, k + 3)
                                                            for k in range(121))
    pos = "".join(" ".join(str(k + i) for i in range(9)) + "\n" for k in range(121))
    sou = "Npts= 3 a 1 b 2 c 3 d 4\n" + "1 2 3\n" * 37
    return {"points.sfh": sfh, "fitted.sfh": sfh + "# fitted frame\n1 2 3\n4 5 6\n1 1 1\n",
            "one-line-tail.sfh": sfh + "# 0 0 0 0 0 0 1 1 1\n", "big.sfh": "SurfacePoints 3001\n",
            "cut.sfh": sfh[:60], "model.fsa": fsa, "header-only.fsa": fsa[:fsa.index("SngDip")],
            "bad-line.fsa": fsa.replace("65280", "green"), "data.avr": avr, "long.avr": avr.replace("4 TSB", "1001 TSB"),
            "sensors.pos": pos, "waves.sou": sou, "wide.sou": sou.replace("3 a", "301 a")}


def movie_file_seeds():
    """The movie files of the surface window; the first byte chooses the reader (0 .amv, 1 .smv, 2 .3dp)."""
    amv = ("\r\n2\r\n\r\n2\r\n11 0 0 3.0000\r\n0 0 0 5.0000\r\n3\r\n0.00\r\n1.00\r\n2.00\r\n\r\n"
           "1\r\n0 0 12 8.0000\r\n3\r\n4.00\r\n4.00\r\n10.00\r\n\r\n\r\n1\r\n1 a.bmp\r\n")
    smv = "\n2.000000 8.000000\n\n2\n1  3.0000  0\n3  8.0000  1\n\n2 3\n    0.000    4.000\n" \
          "    1.000    4.000\n    2.000   10.250\n\n1\n1 first.bmp\n"
    path = "source_vmr_file: head.vmr\n\nNrOfFrames: 2\n  1   2   3\n100 120   7\n"
    return {"movie.amv": b"\x00" + amv.encode(), "unequal.amv": b"\x00" + b"2\n1\n1 1 1 2.0\n2\n1 2\n1\n1 1 2 2.0\n3\n1 2 3\n0\n",
            "many.amv": b"\x00" + b"500\n", "movie.smv": b"\x01" + smv.encode(),
            "cut.smv": b"\x01" + smv[:40].encode(), "cluster-out.smv": b"\x01" + b"0 1\n1\n1 1.0 2\n2 1\n1.0 2.0\n0\n",
            "path.3dp": b"\x02" + path.encode(), "long.3dp": b"\x02" + path.replace("2\n", "2000\n", 1).encode()}


def avi(width, height, frames, colors=4):
    """An uncompressed 8-bit AVI as the program's writer makes it."""
    row = (width + 3) & ~3
    size = row * height
    fmt = (u32(40) + u32(width) + u32(height) + u16(1) + u16(8) + u32(0) + u32(size) + u32(0) + u32(0) +
           u32(colors) + u32(0) + b"".join(bytes((i, i, i, 0)) for i in range(colors)))
    strh = b"vids" + b"MSVC" + bytes(48)
    strl = b"strl" + b"strh" + u32(len(strh)) + strh + b"strf" + u32(len(fmt)) + fmt
    avih = u32(40000) + bytes(52)
    hdrl = b"hdrl" + b"avih" + u32(len(avih)) + avih + b"LIST" + u32(len(strl)) + strl
    movi = b"movi" + b"".join(b"00db" + u32(size) + bytes((n + i) & 3 for i in range(size)) for n in range(frames))
    body = b"AVI " + b"LIST" + u32(len(hdrl)) + hdrl + b"LIST" + u32(len(movi)) + movi
    return b"RIFF" + u32(len(body)) + body


def avi_movies():
    one = avi(5, 3, 3)
    return {"three-frames.avi": one, "cut.avi": one[:100], "wide.avi": avi(33, 2, 2, colors=256),
            "hostile-frame-size.avi": one.replace(b"00db" + u32(12), b"00db" + u32(0xFFFFFFF0), 1)}


def glm_files():
    """Seeds of the GLM's small files: the first byte chooses the format (0 .ctr, 1 the single-contrast .ctr,
    2 .col over a box of 2 x 2 x 1 voxels)."""
    ctr = ('FileVersion:    1\nNrOfContrasts:  2\nNrOfValues:     3\n\n"  1 -1" "  0  1"\n'
           '  1   0\n -1   1\n  0   0\n')
    return {"two.ctr": b"\x00" + ctr.encode(), "crlf.ctr": b"\x00" + ctr.replace("\n", "\r\n").encode(),
            "hostile-count.ctr": b"\x00" + ctr.replace("NrOfContrasts:  2", "NrOfContrasts:  2147483647").encode(),
            "single.ctr": b"\x01" + b"4\n\n+1\n-1\n 0\n 0\n",
            "box.col": b"\x02" + struct.pack("<4f", -1.0, -0.25, 0.5, 1.0),
            "short.col": b"\x02" + struct.pack("<3f", 0.0, 0.0, 0.0)}


def glm(version=2, kind=1, n=2, T=3, studies=1, serial=0, box=(60, 66, 60, 63, 60, 63), dims=(3, 2, 2),
        name=b"cond"):
    """A .glm file (version 1: the .ica layout, or with kind 0 the FF FF marker) with a small stack."""
    b = struct.pack("<H", version)
    if version == 2:
        b += struct.pack("<B", kind)
    b += struct.pack("<iiiBBH", T, n, studies, 1, 0, 3)
    if version == 2:
        b += struct.pack("<Bff", serial, 0.25 if serial else -2.0, 0.0625 if serial else -2.0)
        b += struct.pack("<3H", *dims) if kind == 0 else struct.pack("<6H", *box)
        b += struct.pack("<Bi", 0, 5) + b"\0"
    else:
        b += struct.pack("<3H", 0xFFFF, 0, 0) + struct.pack("<3H", *dims) if kind == 0 else struct.pack("<6H", *box)
    for _ in range(studies):
        b += struct.pack("<i", T) + b"run1.vtc\0Interactive\0"
    for i in range(n):
        b += b"Predictor: %d\0" % (i + 1) + name + b"\0" + struct.pack("<3i", 255, i, 0)
    b += b"".join(struct.pack("<f", 0.5 * ((t + j) % 2)) for t in range(T) for j in range(n))
    if version == 2:
        b += b"".join(struct.pack("<f", 0.1 * i) for i in range(n * n))
    voxels = dims[0] * dims[1] * dims[2] if kind == 0 else \
        ((box[1] - box[0]) // 3) * ((box[3] - box[2]) // 3) * ((box[5] - box[4]) // 3)
    maps = n + 2 if version == 1 else 2 * n + 3 + serial
    return b + b"".join(struct.pack("<f", 0.01 * i) for i in range(maps * voxels))


def glm_seeds():
    """Seeds of the .glm reader: both kinds and versions, serial correction, and hostile counts."""
    v2 = glm()
    return {"vtc.glm": v2, "vtc-ar1.glm": glm(serial=1), "fmr.glm": glm(kind=0), "v1-fmr.glm": glm(1, kind=0),
            "comp.ica": glm(1), "cut.glm": v2[:len(v2) // 2], "version-3.glm": b"\x03" + v2[1:],
            "hostile-n.glm": v2[:7] + struct.pack("<i", 2147483647) + v2[11:],
            "long-name.glm": glm(name=b"n" * 300)}


def view2d_tables():
    """Seeds of the 2D view's table and label files: the first byte chooses
    the format (0 .ilt, 1 .olt, 2 .mol, 3 .lbl)."""
    ilt = "".join("%d %d %d\n" % (i, 215 - i, i // 2) for i in range(216))
    olt = "".join("Color%d:%s%d %d %d\n" % (n, "  " if n < 10 else " ", 255 - n, n * 7, n * 13) for n in range(1, 21))
    combos = ["1", "2", "1-2", "3", "1-3", "2-3", "1-2-3", "4", "1-4", "2-4", "3-4", "1-2-4", "1-3-4", "2-3-4",
              "1-2-3-4"]
    mol = "".join("Color%d_Map%s:%s%d %d %d\n" % (k, combos[k - 1], "  " if k < 10 else " ", 10 * k, 255 - k, k)
                  for k in range(1, 16))
    lbl = ("\nSourceFile: anatomy.vmr\n\nFontName:  Arial\nFontColor: 255 255 255\nFontCharHeight: 14\n"
           "FontCharWeight: 700\n\nPenColor: 255 255 0\nPenWidth: 1\n\nNrOfTextLabels: 2\n"
           "slice: 2  xpos: 10  ypos: 20  zpos: 100   seed_x: 30  seed_y: 40  seed_z: 100\nLeft motor cortex\n"
           "slice: 1  xpos: 5  ypos: 6  zpos: 0   seed_x: 7  seed_y: 8  seed_z: 9\nV1\n")
    return {"grey.ilt": b"\x00" + ilt.encode(), "keep-entry.ilt": b"\x00" + ilt.replace("16 199 8", "-1 0 0").encode(),
            "short.ilt": b"\x00" + ilt[:200].encode(),
            "map.olt": b"\x01" + olt.encode(), "multi.mol": b"\x02" + mol.encode(),
            "two.lbl": b"\x03" + lbl.encode(), "crlf.lbl": b"\x03" + lbl.replace("\n", "\r\n").encode(),
            "hostile-count.lbl": b"\x03" + lbl.replace("NrOfTextLabels: 2", "NrOfTextLabels: 2147483647").encode()}


# ---- reproducers of past faults ---------------------------------------------------

def reproducers():
    r = {}
    two = (stc(8, 8, 3), stc(8, 8, 3))
    r["fuzz_open_fmr"] = {
        # A huge LayoutNColumns hung the open (int buffer size, one separator per column).
        "layout-columns-26843546.pack": pack(fmr(columns=26843546), *two),
        "layout-columns-int-max.pack": pack(fmr(columns=2147483647), *two),
        # NrOfSlices 0 failed to open without a message.
        "slices-0.pack": pack(fmr(slices=0), *two),
        # LayoutZoomLevel 1256 asked for 2 x 1.6 GB of buffer.
        "zoom-1256.pack": pack(fmr(zoom=1256), *two),
        # (n + ImageIndex) % imageCount overflowed.
        "image-index-int-max.pack": pack(fmr(image_index=2147483647), *two),
        # A missing line shifted every later value into the wrong field.
        "missing-skipped-volumes.pack": pack(fmr(drop=("NrOfSkippedVolumes",)), *two),
        # With the stack shown, time courses took NrOfVolumes images before the files were compared (3.2 GB).
        "time-courses-before-check.pack": pack(fmr(volumes=1000000, x=16, y=16, amr_file="anat.amr", show=1),
                                               stc(16, 16, 2), stc(16, 16, 2),
                                               b"AMR\n" + amr([bitmap(16, 16), bitmap(16, 16)])),
        # The first-volume reading of the conversion took 65535 x 65535 values before reading a 4-byte file.
        "first-volume-65535.pack": pack(fmr(x=65535, y=65535), u16(65535) + u16(65535), u16(65535) + u16(65535)),
        # TR 1e10 was saved through an int cast as -2147483648.
        "tr-1e10.pack": pack(fmr(tr="1e10"), *two),
    }
    r["fuzz_fmr_header"] = {
        "missing-skipped-volumes.fmr": fmr(drop=("NrOfSkippedVolumes",)).encode(),
        "tr-1e10.fmr": fmr(tr="10000000000").encode(),
        "tr-nan.fmr": fmr(tr="nan").encode(),
        "layout-columns-26843546.fmr": fmr(columns=26843546).encode(),
        "image-index-int-max.fmr": fmr(image_index=2147483647).encode(),
    }
    # Display buffers sized from the data without a limit.
    r["fuzz_open_vmr"] = {"65535x1x1.vmr": u16(65535) + u16(1) + u16(1) + bytes(65535)}
    r["fuzz_open_amr"] = {"32768x1.amr": amr([bitmap(32768, 1, pixel=lambda x, y: 40)]),
                          # A stack of no slices opened as an empty document without a picture (found by fuzzing).
                          "no-slices.amr": amr([]) + b"BM" + bytes(23)}
    r["fuzz_open_bmp"] = {"65536x1.bmp": bitmap(65536, 1, pixel=lambda x, y: 40)}
    # A secondary volume of second size 0 was read as an empty volume for a document of no volume.
    r["fuzz_secondary_vmr"] = {"second-size-0.vmr": u16(258) + u16(0) + u16(3)}
    # An EventDuration of 2147483647 overflowed the segments of the curve (found by fuzzing).
    r["fuzz_plot_definitions"] = {"event-duration-int-max.bin": b"\x19" + plot_definitions_v3(duration=2147483647)}
    # A brightness scale of 2e6 overflowed the tile grey window.
    r["fuzz_settings"] = {"brightness-2e6.conf": settings([("GlobalFuncBrightnessScale", 2000000000)])}
    # A basic colour of 1e33 overflowed its conversion to 0..255 in the colour filters (found by fuzzing).
    bright, nv = sphere_srf(colours=(1e33, 0.7, float("nan"), 1, 0.3, -1e33, 0.3, 1))
    sphere, nv = sphere_srf()
    r["fuzz_surface_model"] = {
        "colours-beyond-int.pack": pack(bright, smp(2, nv=nv, maps=1)),
        # Two maps over those base colours overflowed their average and its packed code.
        "maps-over-colours-beyond-int.pack": pack(bright, smp(2, nv=nv, maps=2,
                                                              value=lambda k, v: 1.0 if v % 7 == 0 else 0.0)),
        # A lag-coded value of 3.7e19 overflowed its lag (found by fuzzing).
        "lag-beyond-int.pack": pack(sphere, smp(2, nv=nv, maps=1, map_type=3, lags=8,
                                                value=lambda k, v: 3.7e19 if v == 0 else 1000.5 + v)),
        # A value of 1e30 overflowed the ramp entry of the look-up table colours.
        "ramp-beyond-int.pack": pack(sphere, smp(2, nv=nv, maps=1, smp_colours=0,
                                                 value=lambda k, v: 1e30 if v == 0 else 0.1 * v)),
    }
    r["fuzz_vbs_run"] = {
        # Text compare searched an upper-cased copy, which grows at a byte that is no UTF-8 character, and
        # cut the text at the copy's offsets: std::out_of_range ended the program (found by fuzzing).
        "split-text-compare-invalid-byte.vbs": b'x = Split("\xffab", "B", -1, 1)\n',
        "replace-text-compare-invalid-byte.vbs": b'x = Replace("\xffab", "B", "c", 1, -1, 1)\n',
        # The upper bound plus one overflowed int.
        "redim-long-max.vbs": b"ReDim a(2147483647)\n",
    }
    r["fuzz_mdm_design"] = {
        # Each all-zero predictor copied the whole design: 200 studies separated took 7.7 s a drop.
        "drop-zero-200-studies.pack": pack(mdm_text([("S%d_r_10.vtc" % s, "1.rtc") for s in range(200)], separation=1),
                                           rtc_design(10, 10, value=lambda t, k: (t % 2) if k == 0 else 0)),
        # 10,000 studies sharing a 10 x 10 design asked for 44 GB of design.
        "studies-10000-shared.pack": pack(mdm_text([("_10", "1.rtc")] * 10000, separation=1), rtc_design(10, 10)),
        # Every study kept its own copy of the one design file it names: over 2 GB.
        "one-file-10000-copies.pack": pack(mdm_text([("_50000", "1.rtc")] * 10000),
                                           rtc_design(50000, 1, value=lambda t, k: t % 2)),
    }
    # Talairach coordinates near INT_MAX or INT_MIN overflowed their conversion into the volume.
    r["fuzz_voi_volume"] = {"tal-int-max.voi": voi([("far", [(2147483647, 0, 0)])]),
                            "tal-int-min.voi": voi([("far", [(0, -2147483648, 0), (1, 2, 3)])])}
    r.update(scanner_and_map_reproducers())
    # A journal refused for a damaged line before the line that declares its working folder: the clean-up took
    # the folder (and a user's file set aside there) for a leftover.
    r["fuzz_journal_recovery"] = {"damaged-line-before-a-working-folder.journal": (
        b"\0Gyrolux file change journal 2\nprocess\t@PID@\nuser\t@UID@\nhost\t@HOST@\nmachine\t@MACHINE@\n"
        b"boot\t@BOOT@\nlocked\t1\nfolde@ODEV@@\t@INO@\nplace\t1\t@WORK@\t@WDEV@\t@WINO@\n"
        b"move\t0\told.fmr\t1\t.replaced-old.fmr\t@ASIDE@\ncreate\t0\tmade1.stc\t@MALE1@\n"),
        # The file in the working folder is not the one the change moved there: the undo kept and named it, and
        # the clean-up then removed the working folder with it.
        "kept-in-the-working-folder.journal": (
            b"\0Gyrolux file change journal 2\nprocess\t@PID@\nuser\t@UID@\nhost\t@HOST@\nmachine\t@MACHINE@\n"
            b"boot\t@BOOT@\nlocked\t1\nfolder\t@DEV@\t@INO@\nplace\t1\t@WORK@\t@WDEV@\t@WINO@\n"
            b"move\t0\told.fmr\t1\t.replaced-old.fmr\t@MADE1@\n"),
        # A step names another file of the working folder than the one set aside there (a name that only begins
        # alike): that file is no longer claimed, and the working folder of the ended process goes with it.
        "a-name-that-begins-alike.journal": (
            b"\0Gyrolux file change journal 2\nprocess\t@PID@\nuser\t@UID@\nhost\t@HOST@\nmachine\t@MACHINE@\n"
            b"boot\t@BOOT@\nlocked\t1\nfolder\t@DEV@\t@INO@\nplace\t1\t@WORK@\t@WDEV@\t@WINO@\n"
            b"move\t0\told.fmr\t1\t.replaced-old.fmr\x9f\t@ASIDE@\ncreate\t0\tmade1.stc\t@MADE1@\n"),
        # A move inside the working folder: the file was the change's own before it, and goes with the folder.
        "a-move-inside-the-working-folder.journal": (
            b"\0Gyrolux file change journal 2\nprocess\t@PID@\nuser\t@UID@\nhost\t@HOST@\nmachine\t@MACHINE@\n"
            b"boot\t@BO;OT@\nlocked\t1\nfolder\t@DEV@\t@INO@\nplace\t1\t@WORK@\t@WDEV@\t@WINO@\n"
            b"move\t1\told.fmr\t1\t.replaced-old.fmr\t@ASIDE@\ncreate\t0\tmade1.stc\t@MADE1@\n")}
    return r


def write(root, tree):
    for target, files in tree.items():
        folder = os.path.join(HERE, root, target)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data if isinstance(data, bytes) else data.encode())


if __name__ == "__main__":
    write("corpus", corpora())
    write("reproducers", reproducers())
