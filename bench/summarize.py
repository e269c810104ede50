#!/usr/bin/env python3
"""Prints the summary of a merge_bench run, in markdown, from its JSON output.

    bench/summarize.py results.json

The hostile-workload table (per-vertex time of each workload against the 2.6M
dragon soup at distance 0.1, same run, same middle-point setting), the dragon
against its memcpy floor, the random-order table (each random-order row at
50k, 500k and 2.6M against the dragon soup of its own size, and its growth
from 500k to 2.6M), the A/B of the current core against the landed one
(ab/ runs: both medians and their ratio), and the literal algorithm's checks.
Exits 1 when a goal is missed, or the fast merge differs from the literal
algorithm or from the landed core.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ratio_table import hostile_table, random_order_table  # noqa: E402

FLOOR_GOAL = 10.0        # native merge / memcpy floor on the 2.6M dragon soup, at most
FLOOR_GOAL_32 = 20.0     # the same in a 32-bit process (core32_bench under Wine), at most
LITERAL_TARGET = 3000.0  # literal / fast on the 200k dragon soup, at least


def load(path):
    """Benchmark name -> its median (or its single run), in milliseconds."""
    with open(path) as f:
        data = json.load(f)
    runs, singles = {}, {}
    for b in data.get("benchmarks", []):
        name = b.get("run_name", b["name"]).replace("/manual_time", "")
        name = name.replace("/iterations:1", "").replace("/repeats:1", "")
        if b.get("error_occurred"):
            runs[name] = {"error": b.get("error_message", "error")}
        elif b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                runs[name] = b
        else:
            singles.setdefault(name, []).append(b)
    for name, items in singles.items():
        if name not in runs:
            items = sorted(items, key=lambda b: b["real_time"])
            runs[name] = items[len(items) // 2]
    for b in runs.values():
        if "error" not in b:
            b["ms"] = b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return data.get("context", {}), runs


def merge_rows(runs, prefix="merge/", floor_prefix="memcpy_floor/"):
    rows = []
    for name, b in runs.items():
        if not name.startswith(prefix) or "error" in b:
            continue
        workload, middle = name[len(prefix):].rsplit("/middle:", 1)
        floor = runs.get(floor_prefix + workload, {})
        rows.append({"workload": workload, "middle": int(middle), "ms": b["ms"], "floor_ms": floor.get("ms"),
                     "vertices": b["vertices"], "distance": b["distance"], "hostile": b.get("hostile", 0) == 1,
                     "stray": b.get("stray", 0) == 1})
    return rows


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    context, runs = load(sys.argv[1])
    win32 = context.get("build") == "win32"
    if win32:
        print("32-bit build (core32_bench under Wine), one run")
    else:
        print("Native merge (%s cores, single thread; load average %s)" % (
            context.get("num_cpus", os.cpu_count()), " ".join("%.1f" % x for x in context.get("load_avg", []))))
    print()
    rows = merge_rows(runs)
    lines, failures = hostile_table(rows, FLOOR_GOAL_32 if win32 else FLOOR_GOAL)
    print("\n".join(lines))
    lines, missed = random_order_table(rows)
    failures += missed
    if lines:
        print()
        print("\n".join(lines))

    skipped = [name for name, b in runs.items() if "error" in b]
    if skipped:
        print()
        print("Skipped: " + ", ".join("%s (%s)" % (n, runs[n]["error"]) for n in skipped))
    print()
    for middle in (0, 1):
        lit = runs.get("literal_once/dragon_200k/middle:%d" % middle, {})
        fast = runs.get("merge/dragon_200k/middle:%d" % middle, {})
        if "ms" in lit and "ms" in fast:
            ratio = lit["ms"] / fast["ms"]
            failures += ratio < LITERAL_TARGET
            print("- literal / fast, dragon 200k, middle point %s: %.0f× (at least %.0f×)" % (
                "on" if middle else "off", ratio, LITERAL_TARGET))
    for name, b in sorted(runs.items()):
        if name.startswith("ab/") and "landed_ms" in b:
            same = b["same"] == 1
            failures += not same
            print("- A/B %s: current core %.1f ms, landed core %.1f ms, current / landed %.2f, output %s" % (
                name[3:], b["current_ms"], b["landed_ms"], b["ratio"], "byte-identical" if same else "DIFFERENT"))
    for name, b in sorted(runs.items()):
        if "literal" in name and "same_as_fast" in b:
            same = b["same_as_fast"] == 1
            failures += not same
            print("- %s: %.0f removed, the fast merge's output %s" % (
                name, b["removed"], "byte-identical" if same else "DIFFERENT"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
