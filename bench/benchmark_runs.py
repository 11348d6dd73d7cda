"""Runs benchmarks of a Google Benchmark program of bench/ (bench_core or
bench_qt) and reads their times, for the reference scripts that print the
program's times beside numpy and SciPy."""

import json
import os
import subprocess
import sys
import time


def bench_program(name):
    """The path of the benchmark program `name` in build/bench/ beside bench/."""
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'build', 'bench', name)


def benchmark_filter(names):
    """The --benchmark_filter option that runs the benchmarks of these names
    and no others: each name is matched whole or up to a '/' (its arguments
    follow), so 'BM_PlainRead/real_time' singles out one of two benchmarks
    that share the name BM_PlainRead."""
    return '--benchmark_filter=^(' + '|'.join(names) + ')(/|$)'


def benchmark_runs(path, names, reps=1, env=None):
    """The runs of the benchmarks `names` of the program over `reps`
    repetitions (not their aggregates), as the program's JSON lists them."""
    args = [path, '--benchmark_format=json', benchmark_filter(names)]
    if reps > 1:
        args.append(f'--benchmark_repetitions={reps}')
    result = subprocess.run(args, check=True, capture_output=True, text=True, env=env)
    return [b for b in json.loads(result.stdout)['benchmarks'] if b.get('run_type') != 'aggregate']


def real_seconds(run):
    """The real time of one run of benchmark_runs in seconds."""
    return run['real_time'] * {'ms': 1e-3, 'us': 1e-6, 'ns': 1e-9, 's': 1.0}[run['time_unit']]


def best_times(path, names, reps=1):
    """The best real time in seconds of each of the benchmarks `names` of the
    program over `reps` repetitions, by name without its '/real_time' or
    '/iterations' suffix."""
    times = {}
    for b in benchmark_runs(path, names, reps):
        name = b['name'].split('/real_time')[0].split('/iterations')[0]
        times[name] = min(times.get(name, float('inf')), real_seconds(b))
    return times


def best(function, reps):
    """The shortest of `reps` timed calls of function, in seconds."""
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return min(times)


def mix32(h):
    """The integer hash of bench/BenchNoise.h (Mix32) over a uint32 array."""
    import numpy as np
    h = h ^ (h >> np.uint32(16))
    h = h * np.uint32(0x85ebca6b)
    h = h ^ (h >> np.uint32(13))
    h = h * np.uint32(0xc2b2ae35)
    return h ^ (h >> np.uint32(16))


def busy_loops():
    """As many busy processes of normal priority as this run may use
    processors (they inherit its affinity); ended by stop_loops."""
    return [subprocess.Popen([sys.executable, '-c', 'while True: pass'], stdout=subprocess.DEVNULL)
            for _ in range(len(os.sched_getaffinity(0)))]


def stop_loops(loops):
    for p in loops:
        p.kill()
    for p in loops:
        p.wait()
