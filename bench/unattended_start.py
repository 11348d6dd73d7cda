#!/usr/bin/env python3
"""The cost of one unattended start of the program, as every job of a cluster
or a container pays it: a fresh home folder, a start-up script that only ends
the run with Exit(), no display (or Qt's offscreen platform). Prints the
median wall-clock time and processor time (the program and every process it
starts) over the runs, and what the runs left in the home folder.

    bench/unattended_start.py [--runs N] [--platform none|offscreen] PROGRAM...

With several programs (say an older build beside build/shell/gyrolux) their
runs alternate, so that both meet the same load."""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time


def one_start(program, platform):
    """Wall and processor seconds of one start with a fresh home, and the
    files the start left there besides the settings and the script."""
    home = tempfile.mkdtemp(prefix='gy_unattended_')
    try:
        os.makedirs(os.path.join(home, '.config', 'Sulcanet'))
        script = os.path.join(home, 'start.js')
        with open(script, 'w') as f:
            f.write('new ActiveXObject("Gyrolux.1").Exit();\n')
        with open(os.path.join(home, '.config', 'Sulcanet', 'Gyrolux.conf'), 'w') as f:
            f.write('[Settings]\nStartUpScript=%s\n' % script)
        env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'HOME': home}
        if platform != 'none':
            env['QT_QPA_PLATFORM'] = platform
        start = time.perf_counter()
        process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            raise SystemExit('%s ended with %d' % (program, process.returncode))
        # wait4 gives the program's usage with that of the processes it ran
        # and waited for (the desktop's cache tools among them).
        cpu = usage.ru_utime + usage.ru_stime
        left = sorted(os.path.relpath(os.path.join(d, n), home) for d, _, names in os.walk(home) for n in names)
        left = [p for p in left if p not in ('start.js', os.path.join('.config', 'Sulcanet', 'Gyrolux.conf'))]
        return wall, cpu, left
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    default = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'build', 'shell', 'gyrolux')
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('programs', nargs='*', default=[default])
    parser.add_argument('--runs', type=int, default=9)
    parser.add_argument('--platform', choices=['none', 'offscreen'], default='none')
    args = parser.parse_args()
    runs = {p: [] for p in args.programs}
    left = {}
    for _ in range(args.runs):
        for p in args.programs:
            wall, cpu, files = one_start(p, args.platform)
            runs[p].append((wall, cpu))
            left[p] = files
    print('%-60s %10s %10s  %s' % ('program (%d runs, platform %s)' % (args.runs, args.platform), 'wall s',
                                   'cpu s', 'left in the fresh home'))
    for p in args.programs:
        wall = statistics.median(r[0] for r in runs[p])
        cpu = statistics.median(r[1] for r in runs[p])
        print('%-60s %10.3f %10.3f  %d files%s' % (p, wall, cpu, len(left[p]),
                                                  (': ' + ', '.join(left[p][:3]) + (', ...' if len(left[p]) > 3 else ''))
                                                  if left[p] else ''))


if __name__ == '__main__':
    main()
