#!/usr/bin/python3
"""Runs the group-fit benchmarks of bench_multi_study_glm.cpp and bench_glm.cpp
(in bench_core) beside their lean numpy reference, and beside the same
benchmarks of an older build when one is given, and prints the medians side by
side.

    bench/multi_study_glm_reference.py [path/to/bench_core] [repetitions] [--old path/to/older/bench_core]
                                       [--qt path/to/bench_qt] [--loaded]

Pin the whole run to the cores both sides may use, for example
    taskset -c 0-5 bench/multi_study_glm_reference.py build/bench/bench_core 5 --old ../old/build/bench/bench_core
(the programs and numpy inherit the affinity). Each repetition runs the new
program (our fit, then numpy on the same files) and the older one back to
back, so that both meet the same load.

What is measured:
  - the group fit: 20 study VTCs of 120 volumes on a 64 x 64 x 64 box, two
    predictors separated by study (a 2400 x 60 design), each run z-transformed;
    ours reads the studies a block of voxels at a time, fits them and makes the
    t map of the contrast that sums every study's first predictor; numpy reads
    each study whole, solves its own 3-column normal equations and forms the
    same combined t. Goal: ours at least 3 times faster than numpy.
  - the group fit of 20, 100 and 1000 such studies on a 16 x 16 x 32 box
    read from their files, on the program's pool and as the multi-study task
    runs it (the calling thread at its priority, the background pool's
    workers mildly lowered; an older build ran the whole fit at the lowest
    priority there), beside the same lean numpy fit of the same files: the
    time per study (goal: about the same from 20 to 1000) and numpy's time
    over ours (goal: at least 3 at every size, also as the task runs it);
  - with --qt, the multi-study GLM of 20, 100 and 1000 study VTCs of 120
    volumes on a box of 98,304 voxels as the program runs it
    (ComputeGLMMultiStudy: the program's own reading, the GLM file and the
    design's text written), beside the lean numpy fit of the same files
    (bench_multi_study_glm_files.cpp; the group of 1000 names each of 100
    files ten times);
  - with --loaded, everything once more with as many busy loops (of normal
    priority) as the run may use processors, and the ratios idle and loaded
    side by side (goal: at least 3 in both).
  - the fit of 1024 voxels for 20 to 1000 such studies: the time per study
    (goal: about the same from 20 to 1000 studies), and the model of the
    design (the scan of each study's rows, the per-study cross-products and
    the group inverses);
  - the time per value of the single-study fit from 4096 to 16,384 time points
    and of the multi-study fit from 8192 to 24,576 (goal: about the same
    across 8192 and 16,384, where a block of 512 courses of doubles passed the
    allocator's 32 MiB mapping threshold).
"""

import os
import statistics
import sys

from benchmark_runs import bench_program, benchmark_runs, busy_loops, real_seconds, stop_loops

GROUP = ('BM_MultiStudyGroupFit', 'BM_MultiStudyGroupFitNumpy')
SIZES = ('BM_MultiStudyGroupSize', 'BM_MultiStudyGroupSizeNumpy')
FILES = ('BM_MultiStudyGlmOfFiles', 'BM_MultiStudyGlmOfFilesNumpy')
SCALING = ('BM_MultiStudyGroupStudies', 'BM_MultiStudyGroupModel')
ACROSS_T = ('BM_MultiStudyFitAcrossT', 'BM_GlmFitAcrossT')


def run_name(run):
    """A run's name without its '/real_time', '/manual_time' or
    '/iterations:1' parts: the benchmark and its argument."""
    parts = [p for p in run['name'].split('/')
             if p not in ('real_time', 'manual_time') and not p.startswith('iterations:')]
    return '/'.join(parts)


def collect(program, names, reps, into):
    """Appends the seconds of each run of the benchmarks to into[name]."""
    for run in benchmark_runs(program, names, reps):
        if run.get('error_occurred'):
            continue
        into.setdefault(run_name(run), []).append(real_seconds(run))


def median(times, name):
    values = times.get(name)
    return statistics.median(values) if values else float('nan')


def option(args, name, value=True):
    """Removes the option (and its value) from args; its value, or None."""
    if name not in args:
        return None
    i = args.index(name)
    found = args[i + 1] if value else True
    del args[i:i + (2 if value else 1)]
    return found


def measure(program, old, qt, reps, full=True):
    """The medians' raw times of one pass: new_times, old_times, loads."""
    new_times, old_times = {}, {}
    loads = [os.getloadavg()[0]]
    for _ in range(reps):
        collect(program, GROUP, 1, new_times)
        if old:
            collect(old, GROUP[:1], 1, old_times)
        collect(program, SIZES, 1, new_times)
        if old:
            collect(old, SIZES[:1], 1, old_times)
        if qt:
            collect(qt, FILES, 1, new_times)
        loads.append(os.getloadavg()[0])
    if full:
        collect(program, SCALING + ACROSS_T, reps, new_times)
        if old:
            collect(old, SCALING + ACROSS_T, reps, old_times)
    return new_times, old_times, loads


def print_ratios(label, new_times, old_times, loads):
    """The group fits' ratios numpy / ours of one pass."""
    print(f'{label} (load {min(loads):.1f} to {max(loads):.1f}): numpy time / our time')
    for studies in (20, 100, 1000):
        npy = median(new_times, f'BM_MultiStudyGroupSizeNumpy/studies:{studies}')
        row = [npy / median(new_times, f'BM_MultiStudyGroupSize/studies:{studies}/task:{t}') for t in (0, 1)]
        row += [npy / median(old_times, f'BM_MultiStudyGroupSize/studies:{studies}/idle:{t}') for t in (0, 1)]
        print(f"  {studies:5d} studies, 16x16x32 box  new {row[0]:6.2f}  new task {row[1]:6.2f}"
              f"  old {row[2]:6.2f}  old task (lowest priority) {row[3]:6.2f}")
    for studies in (20, 100, 1000):
        ours = median(new_times, f'BM_MultiStudyGlmOfFiles/studies:{studies}')
        if ours != ours:
            continue
        npy = median(new_times, f'BM_MultiStudyGlmOfFilesNumpy/studies:{studies}')
        print(f"  {studies:5d} studies of 98,304 voxels through the program: ours {ours:7.2f} s"
              f"  numpy {npy:7.2f} s  numpy/ours {npy / ours:6.2f}")


def main():
    args = sys.argv[1:]
    old = option(args, '--old')
    qt = option(args, '--qt')
    loaded = option(args, '--loaded', value=False)
    program = args[0] if args else bench_program('bench_core')
    reps = int(args[1]) if len(args) > 1 else 5

    new_times, old_times, loads = measure(program, old, qt, reps)
    if loaded:
        loops = busy_loops()
        try:
            busy = measure(program, old, qt, reps, full=False)
        finally:
            stop_loops(loops)
        print_ratios('idle', new_times, old_times, loads)
        print_ratios(f'{len(loops)} busy loops', *busy)
        print()

    ours = median(new_times, 'BM_MultiStudyGroupFit')
    numpy = median(new_times, 'BM_MultiStudyGroupFitNumpy')
    before = median(old_times, 'BM_MultiStudyGroupFit')
    print(f'medians of {reps} runs (s)')
    print(f"{'group fit, 20 studies x 120 volumes, 64^3':44s} {'new':>9s} {'old':>9s} {'numpy':>9s}"
          f" {'numpy/new':>10s} {'numpy/old':>10s}")
    print(f"{'':44s} {ours:9.3f} {before:9.3f} {numpy:9.3f} {numpy / ours:10.2f} {numpy / before:10.2f}"
          '   goal: numpy/new >= 3')

    print()
    print(f'group fit of N studies x 120 volumes, 16 x 16 x 32 box, ms per study '
          f'(load {min(loads):.1f} to {max(loads):.1f})')
    print(f"{'':20s} {'new':>8s} {'new task':>9s} {'old':>8s} {'old idle':>9s} {'numpy':>8s}"
          f" {'numpy/new':>10s} {'numpy/task':>11s} {'numpy/old':>10s}")
    for studies in (20, 100, 1000):
        n0 = median(new_times, f'BM_MultiStudyGroupSize/studies:{studies}/task:0')
        n1 = median(new_times, f'BM_MultiStudyGroupSize/studies:{studies}/task:1')
        o0 = median(old_times, f'BM_MultiStudyGroupSize/studies:{studies}/idle:0')
        o1 = median(old_times, f'BM_MultiStudyGroupSize/studies:{studies}/idle:1')
        npy = median(new_times, f'BM_MultiStudyGroupSizeNumpy/studies:{studies}')
        per = [1e3 * v / studies for v in (n0, n1, o0, o1, npy)]
        print(f"{f'{studies} studies':20s} {per[0]:8.2f} {per[1]:9.2f} {per[2]:8.2f} {per[3]:9.2f} {per[4]:8.2f}"
              f" {npy / n0:10.2f} {npy / n1:11.2f} {npy / o0:10.2f}   goal: numpy/new >= 3")

    print()
    print(f"{'fit of 1024 voxels, per study (ms)':44s} {'new':>9s} {'old':>9s}")
    for studies in (20, 50, 100, 250, 500, 1000):
        name = f'BM_MultiStudyGroupStudies/{studies}'
        n, o = median(new_times, name), median(old_times, name)
        if n != n and o != o:
            continue
        print(f"{f'{studies} studies':44s} {1e3 * n / studies:9.3f} {1e3 * o / studies:9.3f}")
    print(f"{'model of the design (ms)':44s} {'new':>9s} {'old':>9s}")
    for studies in (20, 100, 250, 500, 1000):
        name = f'BM_MultiStudyGroupModel/{studies}'
        n, o = median(new_times, name), median(old_times, name)
        if n != n and o != o:
            continue
        print(f"{f'{studies} studies':44s} {1e3 * n:9.3f} {1e3 * o:9.3f}")

    print()
    print(f"{'time per value (ns)':44s} {'new':>9s} {'old':>9s}")
    for bench, points, voxels, label in (('BM_GlmFitAcrossT', (4096, 8180, 8200, 12288, 16384), 8192, 'single study'),
                                         ('BM_MultiStudyFitAcrossT', (8192, 16000, 16384, 16400, 24576), 2048,
                                          'multi-study')):
        for T in points:
            name = f'{bench}/{T}'
            values = voxels * (T - T % 4 if bench == 'BM_MultiStudyFitAcrossT' else T)
            n, o = median(new_times, name), median(old_times, name)
            print(f"{f'{label}, T = {T}':44s} {1e9 * n / values:9.3f} {1e9 * o / values:9.3f}")


if __name__ == '__main__':
    main()
