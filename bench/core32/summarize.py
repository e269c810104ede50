#!/usr/bin/env python3
"""Summarises the runs of core32_bench written by scripts/bench-core32.sh.

Each argument is one run's output, named BUILD.ROUND.txt (BUILD native or
win32). Prints the median over rounds of each run's median, the ratio of the
32-bit build to the native one, the memcpy floors, and whether every run of
every build produced the same checksums. Runs of --ab (the current core
against the landed one) give the ratio current / landed per build instead.
Exits 1 when checksums differ or the cores' outputs do.
"""
import os
import statistics
import sys
from collections import defaultdict

times = defaultdict(list)    # (build, workload, middle, heap) -> [median_ms per run]
floors = defaultdict(list)   # (build, workload) -> [median_ms per run]
sums = defaultdict(set)      # (workload, middle) -> {checksum}
inputs = defaultdict(set)    # workload -> {input checksum}
removed = {}
ab = defaultdict(list)       # (build, workload, middle) -> [(current_ms, landed_ms, ratio, same)]

for path in sys.argv[1:]:
    build = os.path.basename(path).split(".", 1)[0]
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            fields = dict(w.split("=", 1) for w in words[2:] if "=" in w)
            if words[0] == "soup":
                inputs[words[1]].add(fields["input"])
            elif words[0] == "floor":
                floors[(build, words[1])].append(float(fields["median_ms"]))
            elif words[0] == "ab":
                key = (words[1], int(fields["middle"]))
                ab[(build,) + key].append((float(fields["current_ms"]), float(fields["landed_ms"]),
                                           float(fields["ratio"]), fields["same"] == "1"))
                sums[key].add(fields["checksum"])
            elif words[0] == "merge":
                key = (words[1], int(fields["middle"]))
                times[(build,) + key + (fields.get("heap", "crt"),)].append(float(fields["median_ms"]))
                sums[key].add(fields["checksum"])
                removed[key] = fields["removed"]


def med(values):
    return statistics.median(values) if values else float("nan")


def spread(values):
    return (max(values) - min(values)) / med(values) * 100 if len(values) > 1 else 0.0


if ab:
    print(f"{'A/B workload':<22} {'mid':>3} {'build':<7} {'current ms':>11} {'landed ms':>10} {'current/landed':>15}"
          f" {'output':>10}")
    # Both builds of a soup and setting side by side.
    for (build, workload, middle), values in sorted(ab.items(), key=lambda item: (item[0][1], item[0][2], item[0][0])):
        print(f"{workload:<22} {middle:>3} {build:<7} {med([v[0] for v in values]):>11.1f}"
              f" {med([v[1] for v in values]):>10.1f} {med([v[2] for v in values]):>15.3f}"
              f" {'same' if all(v[3] for v in values) else 'DIFFERENT':>10}")
    print()

keys = sorted({(k[1], k[2], k[3]) for k in times})
print(f"{'workload':<18} {'mid':>3} {'heap':<8} {'native64 ms':>12} {'win32 ms':>10} {'ratio':>6}"
      f" {'spread n/w %':>13} {'removed':>8}")
for workload, middle, heap in keys:
    n = times.get(("native", workload, middle, heap), [])
    w = times.get(("win32", workload, middle, heap), [])
    if not n and not w:
        continue
    ratio = med(w) / med(n) if n and w else float("nan")
    print(f"{workload:<18} {middle:>3} {heap:<8} {med(n):>12.1f} {med(w):>10.1f} {ratio:>6.2f}"
          f" {spread(n):>6.0f}/{spread(w):<6.0f} {removed[(workload, middle)]:>8}")
print()
print(f"{'memcpy floor':<18} {'':>3} {'':<8} {'native64 ms':>12} {'win32 ms':>10} {'ratio':>6}")
for workload in sorted({k[1] for k in floors}):
    n = floors.get(("native", workload), [])
    w = floors.get(("win32", workload), [])
    if n or w:
        print(f"{workload:<18} {'':>3} {'':<8} {med(n):>12.2f} {med(w):>10.2f} {med(w) / med(n):>6.2f}")
print()
ok = all(v[3] for values in ab.values() for v in values)
for workload, values in sorted(inputs.items()):
    same = len(values) == 1
    ok = ok and same
    print(f"input  {workload:<18} {'same' if same else 'DIFFERENT'}: {' '.join(sorted(values))}")
for (workload, middle), values in sorted(sums.items()):
    same = len(values) == 1
    ok = ok and same
    print(f"output {workload:<18} middle={middle} {'same in every build and run' if same else 'DIFFERENT'}:"
          f" {' '.join(sorted(values))}")
sys.exit(0 if ok else 1)
