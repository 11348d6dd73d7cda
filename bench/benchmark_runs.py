"""Runs a Google Benchmark program of bench/ and reads its times, for the
reference scripts that print the program's times beside numpy and SciPy."""

import json
import subprocess
import time


def best_times(path, reps=1):
    """The best real time in seconds of each benchmark of the program over
    `reps` repetitions, by name without its '/real_time' or '/iterations'
    suffix."""
    args = [path, '--benchmark_format=json']
    if reps > 1:
        args.append(f'--benchmark_repetitions={reps}')
    result = subprocess.run(args, check=True, capture_output=True, text=True)
    times = {}
    for b in json.loads(result.stdout)['benchmarks']:
        if b.get('run_type') == 'aggregate':
            continue
        unit = {'ms': 1e-3, 'us': 1e-6, 'ns': 1e-9, 's': 1.0}[b['time_unit']]
        name = b['name'].split('/real_time')[0].split('/iterations')[0]
        times[name] = min(times.get(name, float('inf')), b['real_time'] * unit)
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
