#!/usr/bin/python3
"""Runs the benchmarks of bench_preprocessing.cpp (in bench_core) and their
numpy / scipy references on the same data in one run and prints the
throughputs side by side (MB/s of 16-bit data).

    bench/preprocessing_reference.py [path/to/bench_core] [repetitions] [--loaded]
    bench/preprocessing_reference.py --scripted [repetitions [older/bench_qt]]

With --loaded, everything runs once more beside as many busy loops (of
normal priority) as the run may use processors, and each step's speed-up
over its reference is printed idle and loaded side by side (goal: at least
3x also loaded, where numpy runs on one of the busy processors as well).
Pin the whole run to the cores to compare on, for example
    taskset -c 4-7 bench/preprocessing_reference.py build/bench/bench_core 3 --loaded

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

The per-image Gaussian (FWHM 2) of every image of the run with a little noise
(BM_GaussianRunImages: the former square order and the order by rows and
columns, one thread and all cores) beside scipy.ndimage.gaussian_filter over
rows and columns of the same float32 run.

The temporal filters of every course of the run and of the VTC (courses/s):
  - trend removal and a high-pass of 3 cycles: scipy.signal.detrend of all
    courses, then the courses at their offset in mean-padded buffers of the
    padded length, numpy.fft.rfft, the box, numpy.fft.irfft (vectorised);
  - trend removal alone: scipy.signal.detrend;
  goal 2x with all cores. The spatial VTC filter (volumes/s): per volume the
  64^3 grid, numpy.fft.rfftn, the first-order weights, numpy.fft.irfftn; goal 1x.

The two steps as a start-up script runs them (bench_scripted_preprocessing.cpp
in bench_qt, run here with GY_SCRIPTED_STEPS_DIR naming a temporary folder
it fills with a 64 x 64 x 25 x 200 run and its linked first-volume slice
stack): the run opened and MotionCorrection3DEx (trilinear, reduced data; the
check movies, which the short form always writes, timed apart) or
SpatialGaussianSmoothingEx (4 mm in-plane). Beside them, on the same files:
  - motion correction: numpy reads the slice files; every volume is fitted to
    the first by Gauss-Newton steps over the voxels of the reduced grid
    (every 4th row and column) whose reference value exceeds 100, sampling
    with scipy.ndimage.map_coordinates (order 1) at those voxels and their
    six neighbours (the gradient), until a step moves less than 0.001 or the
    mean squared difference falls by less than 1e-4 of itself (at most 20); each
    volume is resampled with its parameters and the new set written;
  - smoothing: numpy reads the slice files, scipy.ndimage.gaussian_filter
    smooths every image (FWHM 4 mm), the rounded result is written as a new
    set.
Goal: each scripted step, open included, 5x the reference. The table gives
the medians of the repetitions (5 unless told), each repetition running our
bench_qt, an older build's bench_qt when one is named, and the references
back to back.
"""

import math
import os
import statistics
import sys
import tempfile
import time

import numpy as np
import scipy.ndimage as ndi
import scipy.signal as sig

from benchmark_runs import bench_program, benchmark_runs, best_times, busy_loops, stop_loops

# The benchmarks of bench_preprocessing.cpp in bench_core.
BENCHMARKS = ('BM_GaussianRun3D', 'BM_GaussianVtc3D', 'BM_GaussianVtcTemporal',
              'BM_SliceTimingLinear', 'BM_SliceTimingSinc', 'BM_HighPassRunCourses',
              'BM_TrendRunCourses', 'BM_HighPassVtcCourses', 'BM_TrendVtcCourses',
              'BM_SpatialVtcFFT', 'BM_SliceScanTimeCorrectionStep',
              'BM_SliceScanTimeCorrectionReadAndWrite', 'BM_GaussianRun3DStep',
              'BM_GaussianRunImages')

RUN = (200, 30, 64, 64)      # volume, slice, row, column
VTC = (46, 40, 58, 200)      # z, y, x, time
FWHM = 2.0
STEP_RUN = (120, 30, 64, 64)  # volume, slice, row, column


def values(shape, axes):
    """(7x + 13y + 17z + 3t) mod 4000 + 100 with the named axes of the shape."""
    grids = np.meshgrid(*[np.arange(n) for n in shape], indexing='ij')
    g = dict(zip(axes, grids))
    return ((7 * g['x'] + 13 * g['y'] + 17 * g['z'] + 3 * g['t']) % 4000 + 100).astype(np.uint16)


def noisy_values(shape, axes):
    """values() with the benchmark's little noise, (31x^2 + 17y^2 + 13t^2 + 7z) mod 61."""
    grids = np.meshgrid(*[np.arange(n, dtype=np.int64) for n in shape], indexing='ij')
    g = dict(zip(axes, grids))
    noise = (31 * g['x'] ** 2 + 17 * g['y'] ** 2 + 13 * g['t'] ** 2 + 7 * g['z']) % 61
    return (values(shape, axes) + noise).astype(np.uint16)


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


SCRIPTED = ('BM_ScriptedRunMotionCorrection', 'BM_ScriptedRunSmoothing')
SCRIPTED_RUN = (200, 25, 64, 64)  # volume, slice, row, column
SCRIPTED_SPACING = (3.0, 3.0, 4.0)  # x, y, z in mm


def read_slices(folder, prefix):
    volumes, slices, rows, columns = SCRIPTED_RUN
    run = np.empty((volumes, slices, rows, columns), dtype=np.uint16)
    for s in range(slices):
        data = np.fromfile(os.path.join(folder, f'{prefix}{s + 1}.stc'), dtype='<u2', offset=4)
        run[:, s] = data.reshape(volumes, rows, columns)
    return run


def write_slices(folder, prefix, run):
    volumes, slices, rows, columns = run.shape
    header = np.array([rows, columns], dtype='<u2').tobytes()
    for s in range(slices):
        with open(os.path.join(folder, f'{prefix}{s + 1}.stc'), 'wb') as f:
            f.write(header)
            f.write(np.ascontiguousarray(run[:, s]).astype('<u2').tobytes())


def rigid_positions(points, shape_zyx, p):
    """Source positions (x, y, z rows) of destination voxels (x, y, z rows)
    under the correction's rigid map with parameters p (mm, degrees)."""
    deg = 0.0174532925199
    a, b, c = (-p[3] * deg, -p[4] * deg, -p[5] * deg)
    rx = np.array([[1, 0, 0], [0, math.cos(a), math.sin(a)], [0, -math.sin(a), math.cos(a)]])
    ry = np.array([[math.cos(b), 0, -math.sin(b)], [0, 1, 0], [math.sin(b), 0, math.cos(b)]])
    rz = np.array([[math.cos(c), math.sin(c), 0], [-math.sin(c), math.cos(c), 0], [0, 0, 1]])
    h = np.array([shape_zyx[2], shape_zyx[1], shape_zyx[0]], dtype=float)[:, None] / 2.0
    sp = np.array(SCRIPTED_SPACING)[:, None]
    q = (rx @ ry @ rz) @ ((points - h) * sp) - np.asarray(p[:3], dtype=float)[:, None]
    return q / sp + h


def motion_step(folder):
    """The lean numpy motion correction of the scripted run (see above)."""
    run = read_slices(folder, 'run-')
    ref = run[0]
    nz, ny, nx = ref.shape
    z, y, x = np.meshgrid(np.arange(1, nz - 1), np.arange(2, ny - 2, 4), np.arange(2, nx - 2, 4), indexing='ij')
    keep = ref[z, y, x] > 100
    points = np.stack([x[keep], y[keep], z[keep]]).astype(float)
    target = ref[z[keep], y[keep], x[keep]].astype(np.float64)
    offsets = np.array([[1, 0, 0], [-1, 0, 0], [0, 1, 0], [0, -1, 0], [0, 0, 1], [0, 0, -1]], dtype=float)
    sp = np.array(SCRIPTED_SPACING)
    out = np.empty_like(run)
    out[0] = ref
    zz, yy, xx = np.meshgrid(np.arange(nz), np.arange(ny), np.arange(nx), indexing='ij')
    every = np.stack([xx.ravel(), yy.ravel(), zz.ravel()]).astype(float)
    parameters = np.zeros((run.shape[0], 6))
    for v in range(1, run.shape[0]):
        moving = run[v].astype(np.float64)
        p = np.zeros(6)
        previous = None
        for _ in range(20):
            at = [points] + [points + o[:, None] for o in offsets]
            values = [ndi.map_coordinates(moving, rigid_positions(a, ref.shape, p)[::-1], order=1) for a in at]
            w = values[0]
            gradient = np.stack([(values[1 + 2 * k] - values[2 + 2 * k]) / (2 * sp[k]) for k in range(3)])
            base = rigid_positions(points, ref.shape, p)
            jac = np.empty((w.size, 6))
            for j in range(6):
                d = np.zeros(6)
                d[j] = 1e-3
                moved = (rigid_positions(points, ref.shape, p + d) - base) / 1e-3
                jac[:, j] = (gradient * moved * sp[:, None]).sum(axis=0)
            error = float(np.mean((target - w) ** 2))
            if previous is not None and previous - error < 1e-4 * previous:
                break
            previous = error
            step = np.linalg.lstsq(jac, target - w, rcond=None)[0]
            p += step
            if np.abs(step).max() < 1e-3:
                break
        parameters[v] = p
        sampled = ndi.map_coordinates(moving, rigid_positions(every, ref.shape, p)[::-1], order=1)
        out[v] = sampled.reshape(ref.shape).astype(np.uint16)
    write_slices(folder, 'pym-', out)
    np.savetxt(os.path.join(folder, 'pym_3DMC.rtc'), parameters, fmt='%8.6f')


def smoothing_step_2d(folder):
    """numpy reads the scripted run, gaussian_filter smooths every image by
    4 mm, the rounded result is written as a new set."""
    fwhm = 4.0 / SCRIPTED_SPACING[0]
    sigma = fwhm / math.sqrt(8.0 * math.log(2.0))
    half = int(float(np.float32(fwhm) * np.float32(1.8)) + 0.5)
    run = read_slices(folder, 'run-').astype(np.float32)
    smoothed = ndi.gaussian_filter(run, (0, 0, sigma, sigma), truncate=half / sigma)
    write_slices(folder, 'pyg-', (np.clip(smoothed, 0, 65535) + 0.5).astype(np.uint16))


def scripted_steps(reps, older=None):
    """The scripted steps of bench_qt beside their references, in one run:
    each repetition runs our program, an older build of it (when given) and
    the references back to back, so that all meet the same load; the table
    gives the medians. Pin the whole run to the cores to compare on
    (taskset -c 0-5 bench/preprocessing_reference.py --scripted 5)."""
    programs = [('ours', bench_program('bench_qt'))] + ([('older', older)] if older else [])
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, GY_SCRIPTED_STEPS_DIR=folder)
        env.setdefault('QT_QPA_PLATFORM', 'offscreen')
        runs = {label: {} for label, _ in programs}
        motion, smoothing = [], []
        for _ in range(reps):
            for label, program in programs:
                for b in benchmark_runs(program, SCRIPTED, 1, env):
                    name = b['name'].split('/real_time')[0]
                    runs[label].setdefault(name, []).append((b['open_s'] + b['step_s'], b['open_s'], b['step_s']))
            motion.append(best(lambda: motion_step(folder), 1))
            smoothing.append(best(lambda: smoothing_step_2d(folder), 1))
    median = statistics.median
    cores = len(os.sched_getaffinity(0))
    print()
    print(f"Scripted steps on a 64 x 64 x 25 x 200 run with a 1.6 MB slice stack, {cores} cores, medians of {reps}"
          " (seconds; each program = open + step):")
    rows = [('motion correction, no movies', 'BM_ScriptedRunMotionCorrection/movies:0', motion),
            ('motion correction with movies', 'BM_ScriptedRunMotionCorrection/movies:1', motion),
            ('spatial smoothing (4 mm, 2D)', 'BM_ScriptedRunSmoothing', smoothing)]
    for label, name, ref in rows:
        ref = median(ref)
        for who, _ in programs:
            times = runs[who].get(name, [(float('nan'),) * 3])
            total, opened, step = (median(t[k] for t in times) for k in range(3))
            print(f"  {label:30s} {who:5s} {total:7.3f} (open {opened:6.3f}, step {step:7.3f})   numpy/scipy {ref:7.3f}"
                  f"   {ref / total:5.1f}x (goal 5x)")
    for who, _ in programs:
        moving = median(t[0] for t in runs[who].get('BM_ScriptedRunMotionCorrection/movies:1', [(float('nan'),)]))
        still = median(t[0] for t in runs[who].get('BM_ScriptedRunMotionCorrection/movies:0', [(float('nan'),)]))
        print(f"  the two check movies alone ({who}): {moving - still:6.3f}")


def write_step_run(folder):
    volumes, slices, rows, columns = STEP_RUN
    run = values((volumes, slices, rows, columns), 'tzyx')
    header = np.array([rows, columns], dtype='<u2').tobytes()
    for s in range(slices):
        with open(os.path.join(folder, f'run-{s + 1}.stc'), 'wb') as f:
            f.write(header)
            f.write(np.ascontiguousarray(run[:, s]).astype('<u2').tobytes())


def measure(program, reps):
    """One pass of the references and of our benchmarks: (ref, images,
    courses, step_filter, step_files, ours) as main prints them."""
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
    noisy = noisy_values(RUN, 'tzyx').astype(np.float32)
    images = best(lambda: ndi.gaussian_filter(noisy, (0, 0, sigma, sigma), truncate=truncate), reps)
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
    return ref, images, courses, step_filter, step_files, ours


# The units our benchmarks count where they are not the reference's.
OURS_UNITS = {'BM_SpatialVtcFFT': VTC[3]}


def speed_ups(result):
    """Each step's speed-up with all cores over its reference, by a label."""
    ref, images, courses, step_filter, step_files, ours = result
    ups = {name: seconds / ours.get(name + '/0', float('nan')) for name, (seconds, _, _) in ref.items()}
    ups['BM_GaussianRunImages (all cores)'] = images / ours.get('BM_GaussianRunImages/by_rows:1/threads:0', float('nan'))
    step = ours.get('BM_GaussianRun3DStep/whole_run:0', float('nan'))
    ups['3D Gaussian step, filter alone'] = step_filter / step
    ups['3D Gaussian step, files included'] = step_files / step
    for name, (seconds, units, _) in courses.items():
        ups[name] = OURS_UNITS.get(name, units) / ours.get(name + '/0', float('nan')) / (units / seconds)
    return ups


def print_pass(result):
    ref, images, courses, step_filter, step_files, ours = result
    run_bytes = RUN[0] * RUN[1] * RUN[2] * RUN[3] * 2
    cores = len(os.sched_getaffinity(0))

    print(f"{'routine':32s} {'numpy/scipy':>12s} {'1 thread':>10s} {'all cores':>10s} {'speed-up':>9s}   (MB/s)")
    for name, (seconds, size, goal) in ref.items():
        mb = size / 1e6
        one = ours.get(name + '/1', float('nan'))
        many = ours.get(name + '/0', float('nan'))
        print(f"{name:32s} {mb / seconds:12.0f} {mb / one:10.0f} {mb / many:10.0f} {seconds / many:8.1f}x"
              f"   (goal {goal:g}x, {cores} cores)")

    print()
    print(f"Per-image Gaussian (FWHM 2, every image of the run with noise), {cores} cores (MB/s):")
    print(f"  scipy gaussian_filter over rows and columns  {run_bytes / 1e6 / images:8.0f}")
    for label, key in (('the square order (former), 1 thread', 'by_rows:0/threads:1'),
                       ('by rows and columns, 1 thread', 'by_rows:1/threads:1'),
                       ('by rows and columns, all cores', 'by_rows:1/threads:0')):
        seconds = ours.get('BM_GaussianRunImages/' + key, float('nan'))
        print(f"  {label:44s} {run_bytes / 1e6 / seconds:8.0f}   {images / seconds:5.1f}x")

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
    for name, (seconds, units, goal) in courses.items():
        count = OURS_UNITS.get(name, units)
        one = ours.get(name + '/1', float('nan'))
        many = ours.get(name + '/0', float('nan'))
        ref_rate = units / seconds
        print(f"{name:32s} {ref_rate:12.0f} {count / one:10.0f} {count / many:10.0f} "
              f"{count / many / ref_rate:8.1f}x   (goal {goal:g}x, {cores} cores)")


def main():
    args = sys.argv[1:]
    loaded = '--loaded' in args
    if loaded:
        args.remove('--loaded')
    if args and args[0] == '--scripted':
        scripted_steps(int(args[1]) if len(args) > 1 else 5, args[2] if len(args) > 2 else None)
        return
    program = args[0] if args else bench_program('bench_core')
    reps = int(args[1]) if len(args) > 1 else 3

    idle_load = os.getloadavg()[0]
    idle = measure(program, reps)
    print(f"Idle (load {idle_load:.1f} to {os.getloadavg()[0]:.1f}):")
    print_pass(idle)
    if not loaded:
        return
    loops = busy_loops()
    try:
        busy_load = os.getloadavg()[0]
        busy = measure(program, reps)
        busy_load = (busy_load, os.getloadavg()[0])
    finally:
        stop_loops(loops)
    print()
    print(f"Loaded with {len(loops)} busy loops (load {busy_load[0]:.1f} to {busy_load[1]:.1f}):")
    print_pass(busy)
    print()
    print(f"Speed-up with all cores over the reference, idle and with {len(loops)} busy loops (goal 3x loaded):")
    idle_ups, busy_ups = speed_ups(idle), speed_ups(busy)
    for name, up in idle_ups.items():
        print(f"  {name:36s} idle {up:6.1f}x   loaded {busy_ups[name]:6.1f}x")


if __name__ == '__main__':
    main()
