#!/usr/bin/python3
"""Runs the benchmarks of bench_preprocessing.cpp (in bench_core) and their
numpy / scipy references on the same data in one run and prints the
throughputs side by side (MB/s of 16-bit data).

    bench/preprocessing_reference.py [path/to/bench_core] [repetitions]

References (each the best of the repetitions, start-up excluded):
  - the 3D Gaussian of the 64 x 64 x 30 x 200 run: scipy.ndimage.gaussian_filter
    on float32 data over the three spatial axes of every volume;
  - the 3D Gaussian of the 58 x 40 x 46 x 200 VTC: gaussian_filter over x, y, z;
  - its temporal Gaussian: gaussian_filter1d along time;
    FWHM 2 (sigma 0.8493), truncate = half-width 4 / sigma, as the program's
    kernels;
  - slice scan time correction of the whole run: a vectorised numpy
    transcription of the linear and the six-tap sinc interpolation.
scipy runs on one thread; the goals are 2x (Gaussian) and 1x (slice timing)
with all cores.

The whole 3D Gaussian step on the slice files of a 64 x 64 x 30 x 120 run
(read, smoothed, the new set written), with all cores, beside
scipy.ndimage.gaussian_filter of the same run (float32, the three spatial
axes) alone and with numpy reading the slice files and writing the rounded
result as a new set; goal 3x against the filter alone. The step's former way
(a fresh whole-run buffer) runs beside it.

The temporal filters of every course of the run and of the VTC (courses/s):
  - trend removal and a high-pass of 3 cycles: scipy.signal.detrend of all
    courses, then the courses at their offset in mean-padded buffers of the
    padded length, numpy.fft.rfft, the box, numpy.fft.irfft (vectorised);
  - trend removal alone: scipy.signal.detrend;
  goal 2x with all cores. The spatial VTC filter (volumes/s): per volume the
  64^3 grid, numpy.fft.rfftn, the first-order weights, numpy.fft.irfftn; goal 1x.
"""

import math
import os
import sys
import tempfile
import time

import numpy as np
import scipy.ndimage as ndi
import scipy.signal as sig

from benchmark_runs import bench_program, best_times

# The benchmarks of bench_preprocessing.cpp in bench_core.
BENCHMARKS = ('BM_GaussianRun3D', 'BM_GaussianVtc3D', 'BM_GaussianVtcTemporal',
              'BM_SliceTimingLinear', 'BM_SliceTimingSinc', 'BM_HighPassRunCourses',
              'BM_TrendRunCourses', 'BM_HighPassVtcCourses', 'BM_TrendVtcCourses',
              'BM_SpatialVtcFFT', 'BM_SliceScanTimeCorrectionStep',
              'BM_SliceScanTimeCorrectionReadAndWrite', 'BM_GaussianRun3DStep')

RUN = (200, 30, 64, 64)      # volume, slice, row, column
VTC = (46, 40, 58, 200)      # z, y, x, time
FWHM = 2.0
STEP_RUN = (120, 30, 64, 64)  # volume, slice, row, column


def values(shape, axes):
    """(7x + 13y + 17z + 3t) mod 4000 + 100 with the named axes of the shape."""
    grids = np.meshgrid(*[np.arange(n) for n in shape], indexing='ij')
    g = dict(zip(axes, grids))
    return ((7 * g['x'] + 13 * g['y'] + 17 * g['z'] + 3 * g['t']) % 4000 + 100).astype(np.uint16)


def kernel_sigma_truncate():
    sigma = float(np.float32(FWHM / math.sqrt(8.0 * math.log(2.0))))
    half = int(float(np.float32(FWHM) * np.float32(1.8)) + 0.5)
    return sigma, half / sigma


def best(function, reps):
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return min(times)


def sinc_weights(t):
    w = []
    for q in range(6):
        x = float(np.float32(np.float32(3.14159265) * np.float32(np.float32(3 - q) - t)))
        w.append(1.0 if abs(x) < 1e-5 else 0.5 * (1.0 + math.cos(x / 4.0)) * math.sin(x) / x)
    return np.array(w, dtype=np.float32)


def slice_timing(run, sinc):
    """run: [slice][volume][pixel]; every slice with its offset (ascending interleaved, 100 of 3000 ms)."""
    slices = run.shape[0]
    order = list(range(0, slices, 2)) + list(range(1, slices, 2))
    out = np.empty_like(run)
    for s in range(slices):
        t = np.float32(order.index(s) * 100.0 / 3000.0)
        course = run[s].astype(np.float64)
        v = np.empty_like(course)
        v[0] = course[0]
        v[1:] = course[1:] + float(t) * (course[:-1] - course[1:])
        if sinc and course.shape[0] > 6:
            w = sinc_weights(t).astype(np.float64)
            n = course.shape[0]
            acc = np.zeros_like(course[3:n - 3])
            for q in range(6):
                acc += w[q] * course[q:n - 6 + q]
            v[3:n - 3] = acc
        v = np.clip(v.astype(np.float32), 0, 65535)
        out[s] = (v.astype(np.float64) + 0.5).astype(np.uint16)
    return out


def padded_length(n):
    l = math.log2(n)
    return 2 ** (int(math.floor(l)) + (1 if l - math.floor(l) <= 0.7 else 2))


def highpass_courses(courses, cycles):
    """courses: [course][time] float32; trend removal, mean padding, the box"""
    count, n_vol = courses.shape
    n = padded_length(n_vol)
    o = (n - n_vol) // 2
    hp = 2 * int(math.floor(n / n_vol * cycles + 0.5))
    mean = courses.mean(axis=1, keepdims=True)
    buffer = np.empty((count, n), dtype=np.float32)
    buffer[:] = mean
    buffer[:, o:o + n_vol] = sig.detrend(courses, axis=1) + mean
    spectrum = np.fft.rfft(buffer, axis=1)
    spectrum[:, n // 2] = 0
    spectrum[:, 1:hp // 2] = 0
    return np.fft.irfft(spectrum, n, axis=1)[:, o:o + n_vol]


def vtc_fft_volumes(vtc, limit, volumes):
    """vtc: [z][y][x][time]; the first `volumes` volumes on the 64^3 grid"""
    nz, ny, nx, _ = vtc.shape
    f = np.arange(64)
    f = np.where(f <= 32, f, 64 - f).astype(np.float64)
    d = np.sqrt(f[:, None, None] ** 2 + f[None, :, None] ** 2 + np.arange(33)[None, None, :] ** 2)
    w = 1.0 / (1.0 + (d / limit) ** 2)
    w[:, :, 32] = 0
    for t in range(volumes):
        grid = np.zeros((64, 64, 64), dtype=np.float32)
        grid[:nz, :ny, :nx] = vtc[:, :, :, t]
        spectrum = np.fft.rfftn(grid)
        zero = spectrum[0, 0, 0]
        spectrum *= w
        spectrum[0, 0, 0] = zero
        np.clip(np.fft.irfftn(spectrum, s=(64, 64, 64))[:nz, :ny, :nx], 0, 65535)


def smoothing_step(folder, sigma, truncate, filter_only):
    """The 3D Gaussian step on the slice files of STEP_RUN in folder: numpy reads
    them, scipy smooths every volume, the rounded values are written as a new set."""
    volumes, slices, rows, columns = STEP_RUN
    run = np.empty((volumes, slices, rows, columns), dtype=np.float32)
    for s in range(slices):
        data = np.fromfile(os.path.join(folder, f'run-{s + 1}.stc'), dtype='<u2', offset=4)
        run[:, s] = data.reshape(volumes, rows, columns)
    start = time.perf_counter()
    smoothed = ndi.gaussian_filter(run, (0, sigma, sigma, sigma), truncate=truncate)
    filtered = time.perf_counter() - start
    if filter_only:
        return filtered
    out = (np.clip(smoothed, 0, 65535) + 0.5).astype('<u2')
    header = np.array([rows, columns], dtype='<u2').tobytes()
    for s in range(slices):
        with open(os.path.join(folder, f'smoothed-{s + 1}.stc'), 'wb') as f:
            f.write(header)
            f.write(np.ascontiguousarray(out[:, s]).tobytes())
    return None


def write_step_run(folder):
    volumes, slices, rows, columns = STEP_RUN
    run = values((volumes, slices, rows, columns), 'tzyx')
    header = np.array([rows, columns], dtype='<u2').tobytes()
    for s in range(slices):
        with open(os.path.join(folder, f'run-{s + 1}.stc'), 'wb') as f:
            f.write(header)
            f.write(np.ascontiguousarray(run[:, s]).astype('<u2').tobytes())


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else bench_program('bench_core')
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    sigma, truncate = kernel_sigma_truncate()

    run = values(RUN, 'tzyx').astype(np.float32)
    vtc = values(VTC, 'zyxt').astype(np.float32)
    slices = np.ascontiguousarray(values(RUN, 'tzyx').transpose(1, 0, 2, 3).reshape(RUN[1], RUN[0], -1))
    run_bytes = run.size * 2
    vtc_bytes = vtc.size * 2
    ref = {
        'BM_GaussianRun3D': (best(lambda: ndi.gaussian_filter(run, (0, sigma, sigma, sigma), truncate=truncate), reps),
                             run_bytes, 2.0),
        'BM_GaussianVtc3D': (best(lambda: ndi.gaussian_filter(vtc, (sigma, sigma, sigma, 0), truncate=truncate), reps),
                             vtc_bytes, 2.0),
        'BM_GaussianVtcTemporal': (best(lambda: ndi.gaussian_filter1d(vtc, sigma, axis=3, truncate=truncate), reps),
                                   vtc_bytes, 2.0),
        'BM_SliceTimingLinear': (best(lambda: slice_timing(slices, False), reps), run_bytes, 1.0),
        'BM_SliceTimingSinc': (best(lambda: slice_timing(slices, True), reps), run_bytes, 1.0),
    }
    run_courses = np.ascontiguousarray(values(RUN, 'tzyx').reshape(RUN[0], -1).T).astype(np.float32)
    vtc_courses = vtc.reshape(-1, VTC[3])
    fft_volumes = 10
    courses = {
        'BM_HighPassRunCourses': (best(lambda: highpass_courses(run_courses, 3), reps), run_courses.shape[0], 2.0),
        'BM_TrendRunCourses': (best(lambda: sig.detrend(run_courses, axis=1), reps), run_courses.shape[0], 2.0),
        'BM_HighPassVtcCourses': (best(lambda: highpass_courses(vtc_courses, 3), reps), vtc_courses.shape[0], 2.0),
        'BM_TrendVtcCourses': (best(lambda: sig.detrend(vtc_courses, axis=1), reps), vtc_courses.shape[0], 2.0),
        'BM_SpatialVtcFFT': (best(lambda: vtc_fft_volumes(vtc, 10.0, fft_volumes), reps), fft_volumes, 1.0),
    }
    with tempfile.TemporaryDirectory() as folder:
        write_step_run(folder)
        step_filter = min(smoothing_step(folder, sigma, truncate, True) for _ in range(reps))
        step_files = best(lambda: smoothing_step(folder, sigma, truncate, False), reps)
    ours = best_times(program, BENCHMARKS, reps)
    cores = os.cpu_count()

    print(f"{'routine':32s} {'numpy/scipy':>12s} {'1 thread':>10s} {'all cores':>10s} {'speed-up':>9s}   (MB/s)")
    for name, (seconds, size, goal) in ref.items():
        mb = size / 1e6
        one = ours.get(name + '/1', float('nan'))
        many = ours.get(name + '/0', float('nan'))
        print(f"{name:32s} {mb / seconds:12.0f} {mb / one:10.0f} {mb / many:10.0f} {seconds / many:8.1f}x"
              f"   (goal {goal:g}x, {cores} cores)")

    print()
    step = ours.get('BM_GaussianRun3DStep/whole_run:0', float('nan'))
    former = ours.get('BM_GaussianRun3DStep/whole_run:1', float('nan'))
    print(f"3D Gaussian step, 64 x 64 x 30 x 120 run, {cores} cores (seconds):")
    print(f"  the step on the slice files          {step:8.3f}")
    print(f"  its former way (whole-run buffer)    {former:8.3f}")
    print(f"  scipy gaussian_filter alone          {step_filter:8.3f}   {step_filter / step:5.1f}x (goal 3x)")
    print(f"  scipy with numpy file reading/writing {step_files:7.3f}   {step_files / step:5.1f}x")

    print()
    print(f"{'routine':32s} {'numpy/scipy':>12s} {'1 thread':>10s} {'all cores':>10s} {'speed-up':>9s}"
          "   (courses/s; volumes/s for BM_SpatialVtcFFT)")
    ours_units = {'BM_SpatialVtcFFT': VTC[3]}
    for name, (seconds, units, goal) in courses.items():
        count = ours_units.get(name, units)
        one = ours.get(name + '/1', float('nan'))
        many = ours.get(name + '/0', float('nan'))
        ref_rate = units / seconds
        print(f"{name:32s} {ref_rate:12.0f} {count / one:10.0f} {count / many:10.0f} "
              f"{count / many / ref_rate:8.1f}x   (goal {goal:g}x, {cores} cores)")


if __name__ == '__main__':
    main()
