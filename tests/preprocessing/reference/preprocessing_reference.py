#!/usr/bin/python3
"""numpy transcriptions of the preprocessing steps, and scipy's Gaussian, for
the preprocessing tests.

    preprocessing_reference.py MANIFEST

Each line of MANIFEST is one job, its words separated by blanks; IN and OUT
are raw little-endian files (uint16 data in C order; the scipy jobs write
float64):

  slicetiming IN OUT slices volumes rows cols isi tr descending interleaved interleaved2 sinc
  mia         IN OUT slices volumes rows cols
  image       IN OUT slices volumes rows cols fwhm [fy]   per-image kernel (fwhm along x, fy along y, else fwhm)
  temporal    IN OUT slices volumes rows cols fwhm        FMR time courses
      (IN/OUT of these four: [slice][volume][row][column], the order of the slice files)
  run3d       IN OUT volumes slices rows cols fx fy fz    (IN: [volume][slice][row][column])
  vtcspatial  IN OUT nx ny nz volumes fwhm                (IN: [z][y][x][time])
  vtctemporal IN OUT nx ny nz volumes fwhm
  scipy1d     IN OUT d0,d1,... axis sigma truncate        scipy.ndimage.gaussian_filter1d
  scipynd     IN OUT d0,d1,... axes sigmas truncates [modes]  scipy.ndimage.gaussian_filter (axes a,b,..;
                                                          modes per axis, 'nearest' when not given)
  trend       IN OUT courses volumes kind                 linear trend removal (kind run or vtc)
  highpass    IN OUT courses volumes kind hp lp           trend removal and the box filter (cycles)
      (IN/OUT of these two: [course][time])
  polyfit     IN OUT courses volumes                      y - numpy.polyfit line + its value at N // 2 (float64)
  spectrum    IN OUT courses volumes                      |numpy.fft.rfft| x 2 / N of each course (float64)
  fftimage    IN OUT images rows cols scale limit         Gaussian weighting of each image's spectrum
  fftvtc      IN OUT nx ny nz volumes scale limit         first-order weighting on the 64^3 grid ([z][y][x][time])

The transcriptions follow the steps' rules literally: kernels from the
single-precision sigma and half-width, the edge rule (a position outside the
data gives the centre sample), sums in double precision in the order of the
taps, and each form's rounding and clamps.
"""
import math
import sys

import numpy as np
import scipy.ndimage as ndi

F32 = np.float32
F64 = np.float64


# ---- kernels ------------------------------------------------------------------------

def half_width(fwhm):
    return int(float(F32(fwhm) * F32(1.8)) + 0.5)


def sigma32(fwhm):
    return float(F32(float(F32(fwhm)) / math.sqrt(8.0 * math.log(2.0))))


def kernel1d(fwhm):
    h, s = half_width(fwhm), sigma32(fwhm)
    w = [math.exp(-(float(k - h) * float(k - h)) / (2.0 * s * s)) for k in range(2 * h + 1)]
    total = 0.0
    for x in w:
        total += x
    return np.array([x / total for x in w], dtype=F32)


def kernel_square(fwhm, fwhm_y=None):
    """the per-image kernel: (2hy + 1) rows of (2hx + 1) weights."""
    fy = fwhm if fwhm_y is None else fwhm_y
    hx, sx = half_width(fwhm), sigma32(fwhm)
    hy, sy = half_width(fy), sigma32(fy)
    w = np.zeros((2 * hy + 1, 2 * hx + 1), dtype=F64)
    total = 0.0
    for j in range(2 * hy + 1):
        for i in range(2 * hx + 1):
            if sx == sy and hx == hy:
                w[j, i] = math.exp(-float((i - hx) ** 2 + (j - hy) ** 2) / (2.0 * sx * sx))
            else:
                w[j, i] = math.exp(-float((i - hx) ** 2) / (2.0 * sx * sx) - float((j - hy) ** 2) / (2.0 * sy * sy))
            total += w[j, i]
    return (w / total).astype(F32)


# ---- passes -------------------------------------------------------------------------

def sum_along(a, w32, axis):
    """sum of w(k) x value(i + k - h) with the centre value outside, in tap order."""
    src = a.astype(F64)
    n = a.shape[axis]
    h = len(w32) // 2
    idx = np.arange(n)
    acc = np.zeros_like(src)
    for k in range(len(w32)):
        j = idx + (k - h)
        jj = np.where((j >= 0) & (j < n), j, idx)
        acc += F64(w32[k]) * np.take(src, jj, axis=axis)
    return acc


def round_clamp(acc):
    return np.floor(np.clip(acc, 0.0, 65535.0) + 0.5).astype(np.uint16)


def trunc_clamp16(acc):
    return np.clip(acc, 0.0, 65535.0).astype(np.uint16)


def float_trunc(acc):
    return np.clip(acc.astype(F32), F32(0), F32(65535)).astype(np.uint16)


def square_image(image, w):
    rows, cols = image.shape
    hy, hx = w.shape[0] // 2, w.shape[1] // 2
    src = image.astype(F64)
    acc = np.zeros_like(src)
    yy = np.arange(rows)[:, None]
    xx = np.arange(cols)[None, :]
    for j in range(w.shape[0]):
        for i in range(w.shape[1]):
            ry, rx = yy + (j - hy), xx + (i - hx)
            inside = (ry >= 0) & (ry < rows) & (rx >= 0) & (rx < cols)
            value = np.where(inside, src[np.clip(ry, 0, rows - 1), np.clip(rx, 0, cols - 1)], src)
            acc += F64(w[j, i]) * value
    return float_trunc(acc)


# ---- steps --------------------------------------------------------------------------

def acquisition_sequence(n, descending, interleaved, interleaved2):
    def slice_at(place):
        return n - place if descending else place + 1
    if interleaved or interleaved2:
        first = 1 if interleaved2 else 0
        places = list(range(first, n, 2)) + list(range(1 - first, n, 2))
    else:
        places = list(range(n))
    return [slice_at(p) for p in places]


def sinc_weights(t):
    w = []
    for q in range(6):
        d = F32(F32(3 - q) - t)
        x = F32(F32(3.14159265) * d)
        if abs(float(x)) < 0.00001:
            w.append(F32(1.0))
            continue
        xd = float(x)
        w.append(F32(0.5 * (1.0 + math.cos(xd / 4.0)) * math.sin(xd) / xd))
    total = 0.0
    for x in w:
        total += float(x)
    return [F32(float(x) / total) for x in w]


def slice_timing(run, isi, tr, descending, interleaved, interleaved2, sinc):
    slices, volumes = run.shape[0], run.shape[1]
    out = run.copy()
    sequence = acquisition_sequence(slices, descending, interleaved, interleaved2)
    for s in range(slices):
        k = sequence.index(s + 1)
        t = F32(F32(F32(k) * F32(isi)) / F32(tr))
        td = float(t)
        w = sinc_weights(t)
        course = run[s].astype(F64)
        for j in range(1, volumes):
            if sinc and j >= 3 and j + 3 < volumes:
                acc = np.zeros_like(course[j])
                for q in range(6):
                    acc += F64(w[q]) * course[j - 3 + q]
                v = acc.astype(F32)
            else:
                v = (td * course[j - 1] + (1.0 - td) * course[j]).astype(F32)
            v = np.where(v > F32(65535), F32(65535), v)
            v = np.where(v < F32(0), F32(0), v)
            out[s, j] = (v.astype(F64) + 0.5).astype(np.uint16)
    return out


def mean_intensity(run):
    out = run.copy()
    for s in range(run.shape[0]):
        p = run[s, 0].size
        s0 = int(run[s, 0].astype(np.uint64).sum())
        for v in range(1, run.shape[1]):
            sv = int(run[s, v].astype(np.uint64).sum())
            if sv == 0:
                continue
            factor = (s0 / p) / (sv / p)
            scaled = np.trunc(factor * run[s, v].astype(F64))
            out[s, v] = np.minimum(scaled, 65535.0).astype(np.uint16)
    return out


def per_image(run, fwhm, fwhm_y=None):
    w = kernel_square(fwhm, fwhm_y)
    out = run.copy()
    for s in range(run.shape[0]):
        for v in range(run.shape[1]):
            out[s, v] = square_image(run[s, v], w)
    return out


def temporal(run, fwhm):
    w = kernel1d(fwhm)
    return np.stack([float_trunc(sum_along(run[s], w, 0)) for s in range(run.shape[0])])


def run3d(run, fx, fy, fz):
    out = run.copy()
    for v in range(run.shape[0]):
        a = round_clamp(sum_along(run[v], kernel1d(fx), 2))
        a = round_clamp(sum_along(a, kernel1d(fy), 1))
        out[v] = round_clamp(sum_along(a, kernel1d(fz), 0))
    return out


def vtc_spatial(vtc, fwhm):
    w = kernel1d(fwhm)
    a = trunc_clamp16(sum_along(vtc, w, 2))
    a = trunc_clamp16(sum_along(a, w, 1))
    return trunc_clamp16(sum_along(a, w, 0))


def vtc_temporal(vtc, fwhm):
    return trunc_clamp16(sum_along(vtc, kernel1d(fwhm), 3))


# ---- frequency-domain filters ------------------------------------------------------------

def padded_length(n):
    l = math.log2(n)
    whole = math.floor(l)
    return 2 ** (int(whole) + (1 if l - whole <= 0.7 else 2))


def trunc_clamp(values, top):
    """truncated toward zero, then clamped to 0 .. top"""
    return np.clip(np.trunc(values), 0, top).astype(np.uint16)


def line_fit(courses):
    """a, b of the least-squares line over i = 0 .. N - 1 of each course, as floats (float64 fit)"""
    n = courses.shape[1]
    b, a = np.polyfit(np.arange(n, dtype=F64), courses.T.astype(F64), 1)
    return a.astype(F32), b.astype(F32)


def detrended(courses):
    """y - (a + b i) + a + b (N // 2) in single precision, as the steps form it"""
    n = courses.shape[1]
    a, b = line_fit(courses)
    i = np.arange(n, dtype=F32)
    level = a + b * F32(n // 2)
    return (courses.astype(F32) - (a[:, None] + b[:, None] * i[None, :])) + level[:, None]


def trend(courses, kind):
    top = 65535
    return trunc_clamp(detrended(courses) + F32(0.5), top)


def highpass(courses, kind, hp_cycles, lp_cycles):
    count, n_vol = courses.shape
    top = 65535
    n = padded_length(n_vol)
    o = (n - n_vol) // 2
    scale = n / n_vol
    hp = 2 * int(math.floor(scale * math.trunc(hp_cycles) + 0.5))
    lp = 2 * int(math.floor(scale * min(math.trunc(lp_cycles), n_vol) + 0.5))
    mean = (courses.astype(F64).sum(axis=1) / n_vol).astype(F32)
    d = detrended(courses)
    if kind == 'run':
        d = trunc_clamp(d + F32(0.5), top)
    buffer = np.repeat(mean[:, None].astype(F64), n, axis=1)
    buffer[:, o:o + n_vol] = d
    spectrum = np.fft.rfft(buffer, axis=1)
    # packed positions lp .. n - 1 are the frequencies lp / 2 and above,
    # position 1 the frequency n / 2, positions 2 .. hp - 1 the frequencies 1 .. hp / 2 - 1
    if lp < n:
        spectrum[:, lp // 2:] = 0
    spectrum[:, n // 2] = 0
    if hp > 2:
        spectrum[:, 1:hp // 2] = 0
    filtered = np.fft.irfft(spectrum, n, axis=1)
    return trunc_clamp(filtered[:, o:o + n_vol].astype(F32), top)


def polyfit_trend(courses):
    n = courses.shape[1]
    x = np.arange(n, dtype=F64)
    out = np.empty(courses.shape, dtype=F64)
    for c, y in enumerate(courses.astype(F64)):
        line = np.polyval(np.polyfit(x, y, 1), x)
        out[c] = y - line + np.polyval(np.polyfit(x, y, 1), float(n // 2))
    return out


def axis_frequency(size):
    """the distance from the zero frequency of each element along a full axis"""
    f = np.arange(size)
    return np.where(f <= size // 2, f, size - f)


def fft_image(images, scale, limit):
    count, rows, cols = images.shape
    k = int(math.trunc(scale + 0.5))
    h = int(math.trunc(limit + 0.5))
    out = np.empty_like(images)
    for v in range(count):
        spectrum = np.fft.rfft2(images[v].astype(F64))
        spectrum[:, cols // 2] = 0
        if h < min(rows, cols) // 2:
            sigma = h - k
            dy = (axis_frequency(rows) - (k - 1)).astype(F64)[:, None]
            dx = (np.arange(cols // 2) - (k - 1)).astype(F64)[None, :]
            w = np.exp(-(dy * dy + dx * dx) / (2.0 * sigma * sigma))
            zero = spectrum[0, 0]
            spectrum[:, :cols // 2] *= w
            spectrum[0, 0] = zero
        result = np.fft.irfft2(spectrum, s=(rows, cols))
        out[v] = trunc_clamp(result.astype(F32), 65535)
    return out


def fft_vtc(vtc, scale, limit):
    nz, ny, nx, volumes = vtc.shape
    g = 64
    lp = int(math.trunc(limit))
    hp = int(math.trunc(scale))
    fi = axis_frequency(g).astype(F64)
    d = np.sqrt(fi[:, None, None] ** 2 + fi[None, :, None] ** 2 + np.arange(g // 2, dtype=F64)[None, None, :] ** 2)
    w = np.ones_like(d)
    if lp < 32:
        w *= 1.0 / (1.0 + (d / lp) ** 2)
    if hp > 1:
        with np.errstate(divide='ignore'):
            w *= np.where(d == 0, 0.0, 1.0 / (1.0 + (hp / np.where(d == 0, 1.0, d)) ** 2))
    out = vtc.copy()
    for t in range(volumes):
        grid = np.zeros((g, g, g), dtype=F64)
        grid[:nz, :ny, :nx] = vtc[:, :, :, t]
        spectrum = np.fft.rfftn(grid)
        spectrum[:, :, g // 2] = 0
        zero = spectrum[0, 0, 0]
        spectrum[:, :, :g // 2] *= w
        spectrum[0, 0, 0] = zero
        result = np.fft.irfftn(spectrum, s=(g, g, g))
        out[:, :, :, t] = trunc_clamp(result[:nz, :ny, :nx].astype(F32), 65535)
    return out


def read(path, shape):
    return np.fromfile(path, dtype='<u2').reshape(shape)


def main():
    with open(sys.argv[1]) as manifest:
        jobs = [line.split() for line in manifest if line.strip()]
    for job in jobs:
        kind, src, dst, args = job[0], job[1], job[2], job[3:]
        if kind in ('slicetiming', 'mia', 'image', 'temporal'):
            shape = tuple(int(a) for a in args[:4])
            run = read(src, shape)
            if kind == 'slicetiming':
                isi, tr = float(args[4]), float(args[5])
                flags = [int(a) != 0 for a in args[6:10]]
                out = slice_timing(run, isi, tr, *flags)
            elif kind == 'mia':
                out = mean_intensity(run)
            elif kind == 'image':
                out = per_image(run, float(args[4]), float(args[5]) if len(args) > 5 else None)
            else:
                out = temporal(run, float(args[4]))
        elif kind == 'run3d':
            run = read(src, tuple(int(a) for a in args[:4]))
            out = run3d(run, float(args[4]), float(args[5]), float(args[6]))
        elif kind in ('vtcspatial', 'vtctemporal'):
            nx, ny, nz, volumes = (int(a) for a in args[:4])
            vtc = read(src, (nz, ny, nx, volumes))
            out = vtc_spatial(vtc, float(args[4])) if kind == 'vtcspatial' else vtc_temporal(vtc, float(args[4]))
        elif kind == 'scipy1d':
            shape = tuple(int(a) for a in args[0].split(','))
            data = read(src, shape).astype(F32)
            out = ndi.gaussian_filter1d(data, float(args[2]), axis=int(args[1]), truncate=float(args[3]),
                                        mode='nearest', output=F64)
        elif kind == 'scipynd':
            shape = tuple(int(a) for a in args[0].split(','))
            data = read(src, shape).astype(F32)
            axes = [int(a) for a in args[1].split(',')]
            sigmas = [float(a) for a in args[2].split(',')]
            truncates = [float(a) for a in args[3].split(',')]
            modes = args[4].split(',') if len(args) > 4 else ['nearest'] * len(axes)
            out = data.astype(F64)
            for axis, sigma, truncate, mode in zip(axes, sigmas, truncates, modes):
                out = ndi.gaussian_filter1d(out, sigma, axis=axis, truncate=truncate, mode=mode)
        elif kind in ('trend', 'highpass', 'polyfit', 'spectrum'):
            courses = read(src, (int(args[0]), int(args[1])))
            if kind == 'trend':
                out = trend(courses, args[2])
            elif kind == 'highpass':
                out = highpass(courses, args[2], float(args[3]), float(args[4]))
            elif kind == 'polyfit':
                out = polyfit_trend(courses)
            else:
                out = np.abs(np.fft.rfft(courses.astype(F64), axis=1)) * 2.0 / courses.shape[1]
        elif kind == 'fftimage':
            images = read(src, tuple(int(a) for a in args[:3]))
            out = fft_image(images, float(args[3]), float(args[4]))
        elif kind == 'fftvtc':
            nx, ny, nz, volumes = (int(a) for a in args[:4])
            out = fft_vtc(read(src, (nz, ny, nx, volumes)), float(args[4]), float(args[5]))
        else:
            sys.exit('unknown job ' + kind)
        np.ascontiguousarray(out).tofile(dst)


if __name__ == '__main__':
    main()
