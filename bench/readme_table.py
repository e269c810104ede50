#!/usr/bin/env python3
"""The README's compact hostile-workload table from the outputs of the three
benchmark scripts (whichever are given), in markdown.

    readme_table.py [--random-order] [--native build/bench/merge_bench.json]
                    [--core32 build/core32-runs/win32.1.json]
                    [--dll build/bench-dll/results.txt SOUP_DIR]

Each cell is the per-vertex time against the 2.6M dragon soup at distance 0.1
of the same run and setting (middle point off / on); the twelve soups with a
stray far point share one row with their worst ratio. A last row sets the
dragon against the memcpy floor of its run.

With --random-order it prints instead the random-order table of each harness
(bench/ratio_table.py: every random-order row at 50k, 500k and 2.6M against
the dragon soup of its size in the same run, and its growth from 500k to
2.6M).
"""
import argparse
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "dll"))
from ratio_table import BASE, random_order_table  # noqa: E402
from summarize import load, merge_rows  # noqa: E402
from table import dll_rows  # noqa: E402


def ratios(rows):
    """(workload, middle) -> per-vertex time / the dragon's, and the dragon's merge / floor by middle."""
    by = {(r["workload"], r["middle"]): r for r in rows}
    out, floor = {}, {}
    for (name, middle), r in by.items():
        base = by.get((BASE, middle))
        if base is not None:
            out[(name, middle)] = (r["ms"] / r["vertices"]) / (base["ms"] / base["vertices"])
        if name == BASE and r.get("floor_ms"):
            floor[middle] = r["ms"] / r["floor_ms"]
    return out, floor, by


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--native")
    parser.add_argument("--core32")
    parser.add_argument("--dll", nargs=2)
    parser.add_argument("--random-order", action="store_true")
    args = parser.parse_args()
    columns = []
    if args.native:
        columns.append(("native", merge_rows(load(args.native)[1])))
    if args.core32:
        columns.append(("32-bit core under Wine", merge_rows(load(args.core32)[1])))
    if args.dll:
        columns.append(("DLL in the stand-in", dll_rows(*args.dll)[0]))
    if args.random_order:
        for name, rows in columns:
            lines = random_order_table(rows)[0]
            print("Random order, %s:" % name)
            print()
            print("\n".join(lines) if lines else "(no random-order rows in this run)")
            print()
        return 0
    tables = [ratios(rows) for _, rows in columns]

    names = []
    for _, rows in columns:
        for r in rows:
            if r["hostile"] and r["workload"] not in names:
                names.append(r["workload"])
    strays = [n for n in names if n.startswith("stray_")]
    others = [n for n in names if not n.startswith("stray_")]

    def cell(table, group, middle):
        values = [table[0][(n, middle)] for n in group if (n, middle) in table[0]]
        return "%.2f" % max(values) if values else "-"

    print("| workload | distance | " + " | ".join("%s, off / on" % c for c, _ in columns) + " | goal |")
    print("|---" * (len(columns) + 3) + "|")

    def distance(group):
        for table in tables:
            for n in group:
                for m in (0, 1):
                    if (n, m) in table[2]:
                        return "%g" % table[2][(n, m)]["distance"]
        return "-"

    def per_vertex(table, middle):
        r = table[2].get((BASE, middle))
        return "%.0f ns" % (r["ms"] * 1e6 / r["vertices"]) if r else "-"

    print("| dragon_2.6M, the yardstick: time per vertex | 0.1 | %s | |" % " | ".join(
        "%s / %s" % (per_vertex(t, 0), per_vertex(t, 1)) for t in tables))
    for name in others:
        group = [name]
        print("| %s | %s | %s | ≤ 3 |" % (name, distance(group), " | ".join(
            "%s / %s" % (cell(t, group, 0), cell(t, group, 1)) for t in tables)))
    if strays:
        print("| dragon_2.6M with one stray far point: 1e8, 1e10, 1e20, ±3.4e38 × first, middle, last "
              "(worst of %d) | 0.1 | %s | ≤ 1.2 |" % (len(strays), " | ".join(
                  "%s / %s" % (cell(t, strays, 0), cell(t, strays, 1)) for t in tables)))
    print("| dragon_2.6M: merge / memcpy floor (best of 5 warm copies) | 0.1 | %s | native ≤ 10, DLL ≤ 20 |" % (
        " | ".join("%s / %s" % tuple("%.1f" % t[1][m] if m in t[1] else "-" for m in (0, 1)) for t in tables)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
