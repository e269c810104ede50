#!/usr/bin/env python3
"""Prints the summary of a merge_bench run from its JSON output.

    bench/summarize.py results.json

Median times per benchmark (the single run where a benchmark ran once), the
ratios the merge is held to, and the correctness figures on the dragon.
"""
import json
import os
import sys

LITERAL_TARGET = 3000.0  # literal / fast on the 200k dragon soup, at least
FLOOR_TARGET = 20.0      # fast / memcpy floor on the 2.6M dragon soup, at most
DRAGON_POINTS = 437645


def load(path):
    with open(path) as f:
        data = json.load(f)
    runs = {}
    singles = {}
    order = []
    for b in data.get("benchmarks", []):
        name = b.get("run_name", b["name"]).replace("/manual_time", "")
        name = name.replace("/iterations:1", "").replace("/repeats:1", "")
        if name not in order:
            order.append(name)
        if b.get("error_occurred"):
            runs[name] = {"error": b.get("error_message", "error")}
            continue
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                runs[name] = b
        else:
            singles.setdefault(name, []).append(b)
    for name, items in singles.items():
        if name not in runs:
            items = sorted(items, key=lambda b: b["real_time"])
            runs[name] = items[len(items) // 2]
    return data.get("context", {}), {name: runs[name] for name in order if name in runs}


def ms(b):
    if b is None or "error" in b:
        return None
    unit = b.get("time_unit", "ns")
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[unit]
    return b["real_time"] * scale


def fmt(v, spec):
    return "-" if v is None else format(v, spec)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    context, runs = load(sys.argv[1])
    cores = context.get("num_cpus", os.cpu_count())

    print()
    print(f"Merge benchmark summary (distance 0.1, all selected; {cores} cores, single thread)")
    print(f"{'benchmark':<42} {'median ms':>11} {'vertices':>10} {'removed':>10} {'kept':>9}")
    for name, b in runs.items():
        if "error" in b:
            print(f"{name:<42} {'skipped':>11}  {b['error']}")
            continue
        c = b
        print(f"{name:<42} {fmt(ms(b), '11.3f')} {fmt(c.get('vertices'), '10.0f')} "
              f"{fmt(c.get('removed'), '10.0f')} {fmt(c.get('kept'), '9.0f')}")

    def get(name):
        return ms(runs.get(name))

    print()
    print("Ratios")
    failures = 0
    for middle in (0, 1):
        lit = get(f"literal_once/dragon_200k/middle:{middle}")
        fast = get(f"merge/dragon_200k/middle:{middle}")
        if lit is None or fast is None:
            print(f"  literal / fast, dragon 200k, middle:{middle}: not measured")
            continue
        ratio = lit / fast
        ok = ratio >= LITERAL_TARGET
        failures += not ok
        print(f"  literal / fast, dragon 200k, middle:{middle}: {ratio:9.0f}x  "
              f"(target >= {LITERAL_TARGET:.0f}x: {'met' if ok else 'NOT met'})")
    floor = get("memcpy_floor/dragon_2.6M")
    for middle in (0, 1):
        fast = get(f"merge/dragon_2.6M/middle:{middle}")
        if floor is None or fast is None:
            print(f"  fast / memcpy floor, dragon 2.6M, middle:{middle}: not measured")
            continue
        ratio = fast / floor
        ok = ratio <= FLOOR_TARGET
        failures += not ok
        print(f"  fast / memcpy floor, dragon 2.6M, middle:{middle}: {ratio:9.1f}x  "
              f"(target <= {FLOOR_TARGET:.0f}x: {'met' if ok else 'NOT met'})")
    hfloor = get("memcpy_floor/heightfield_2.6M")
    for middle in (0, 1):
        fast = get(f"merge/heightfield_2.6M/middle:{middle}")
        if hfloor is not None and fast is not None:
            print(f"  fast / memcpy floor, heightfield 2.6M, middle:{middle}: {fast / hfloor:9.1f}x")

    print()
    print("Correctness on the dragon")
    for name in sorted(runs):
        b = runs[name]
        if name.startswith("literal_once/") and "error" not in b:
            print(f"  {name}: literal removed {b['removed']:.0f}, fast removed {b['fast_removed']:.0f}, "
                  f"output {'byte-identical' if b['same_as_fast'] == 1 else 'DIFFERENT'}")
            failures += b["same_as_fast"] != 1
    for middle in (0, 1):
        b = runs.get(f"merge/dragon_2.6M/middle:{middle}")
        if b is not None and "error" not in b:
            print(f"  dragon 2.6M, middle:{middle}: {b['vertices']:.0f} soup vertices weld to "
                  f"{b['kept']:.0f} (the mesh has {DRAGON_POINTS} points)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
