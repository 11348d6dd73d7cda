#!/usr/bin/python3
"""Runs the benchmarks of bench_segmentation.cpp (in bench_core) and SciPy on
the same volumes in one run and prints the times side by side.

    bench/segmentation_reference.py [path/to/bench_core] [repetitions]

The volumes (see bench_segmentation.cpp): voxel i of a 256-cube (x fastest)
is mixed by the 32-bit finaliser Mix; the map is above threshold where
Mix(i) % 1000 < 100 (10 %), the segmentation phantom is in range where
Mix(i) % 1000 < 600.

SciPy references:
  - cluster labelling: scipy.ndimage.label of the map's mask with face
    connectivity (generate_binary_structure(3, 1)); the labelling of Save 3D
    clusters starts from the float map, so it is also set beside the
    threshold test and the label together (map >= 1, then label);
  - grow region: scipy.ndimage.label of the phantom's in-range mask (the
    region of the centre is one of its labels), for the random phantom and
    for a ball of radius 110 in range (a region of long runs, as a tissue is);
  - expand: scipy.ndimage.binary_dilation of the labelled ball with the
    3 x 3 x 3 block, intersected with the in-range mask.
"""

import sys
import time

import numpy as np
import scipy.ndimage as ndi

from benchmark_runs import bench_program, benchmark_runs, real_seconds

# The benchmarks of bench_segmentation.cpp in bench_core.
BENCHMARKS = ('BM_SaveClustersLabelling', 'BM_SaveClustersLabellingCold', 'BM_LabelClusters3D',
              'BM_GrowRegionInRange', 'BM_ExpandOneLayer', 'BM_GrowRegionBall')

N = 256


def mix(h):
    h = h.astype(np.uint32)
    h ^= h >> np.uint32(16)
    h *= np.uint32(0x85EBCA6B)
    h ^= h >> np.uint32(13)
    h *= np.uint32(0xC2B2AE35)
    h ^= h >> np.uint32(16)
    return h


def volumes():
    h = mix(np.arange(N * N * N, dtype=np.uint32)) % np.uint32(1000)
    fmap = np.where(h < 100, np.float32(2.0), np.float32(0.0)).reshape(N, N, N)  # [z, y, x]
    mask = fmap >= 1.0
    inrange = (h < 600).reshape(N, N, N)
    inrange[128, 128, 128] = True
    z, y, x = np.ogrid[:N, :N, :N]
    ball = (x - 128) ** 2 + (y - 128) ** 2 + (z - 128) ** 2 <= 60 * 60
    tissue = (x - 128) ** 2 + (y - 128) ** 2 + (z - 128) ** 2 <= 110 * 110
    return fmap, mask, inrange, ball, tissue


def timed(f, reps):
    best, result = float('inf'), None
    for _ in range(reps):
        start = time.perf_counter()
        result = f()
        best = min(best, time.perf_counter() - start)
    return best, result


def run_benchmark(path, reps):
    """The best repetition of each benchmark (as the SciPy times are the best of reps)."""
    times, counters = {}, {}
    for b in benchmark_runs(path, BENCHMARKS, reps):
        name = b['name'].split('/real_time')[0].split('/iterations')[0]
        times[name] = min(times.get(name, float('inf')), real_seconds(b))
        counters[name] = {k: v for k, v in b.items() if k in ('clusters', 'voxels', 'changed')}
    return times, counters


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else bench_program('bench_core')
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    fmap, mask, inrange, ball, tissue = volumes()
    face = ndi.generate_binary_structure(3, 1)
    label_t, (_, clusters) = timed(lambda: ndi.label(mask, structure=face), reps)
    threshold_label_t, _ = timed(lambda: ndi.label(fmap >= 1.0, structure=face), reps)
    grow_t, (lab, _) = timed(lambda: ndi.label(inrange, structure=face), reps)
    region = int((lab == lab[128, 128, 128]).sum())
    tissue_t, _ = timed(lambda: ndi.label(tissue, structure=face), reps)
    block = np.ones((3, 3, 3), dtype=bool)
    expand_t, grown = timed(lambda: ndi.binary_dilation(ball, structure=block) & inrange, reps)
    ours, counters = run_benchmark(program, reps)

    print(f"{'routine':32s} {'ms':>10s}   counters")
    for name in sorted(ours):
        print(f"{name:32s} {ours[name] * 1e3:10.1f}   {counters[name]}")
    print()
    rows = [
        ('cluster labelling (Save 3D clusters)', label_t, 'BM_SaveClustersLabelling', f'{clusters} clusters'),
        ('  the same beside threshold + label', threshold_label_t, 'BM_SaveClustersLabelling', ''),
        ('  with new buffers at every call', label_t, 'BM_SaveClustersLabellingCold', ''),
        ('cluster labelling (union-find)', label_t, 'BM_LabelClusters3D', f'{clusters} clusters'),
        ('grow region, random phantom', grow_t, 'BM_GrowRegionInRange', f'{region} voxels'),
        ('grow region, ball of tissue', tissue_t, 'BM_GrowRegionBall', f'{int(tissue.sum())} voxels'),
        ('expand one layer', expand_t, 'BM_ExpandOneLayer', f'{int((grown & ~ball).sum())} added'),
    ]
    print(f"{'operation':38s} {'scipy ms':>10s} {'ours ms':>10s} {'ratio':>7s}   scipy result")
    for label, ref, bench, note in rows:
        mine = ours.get(bench, float('nan'))
        print(f"{label:38s} {ref * 1e3:10.1f} {mine * 1e3:10.1f} {ref / mine:6.2f}x   {note}")


if __name__ == '__main__':
    main()
