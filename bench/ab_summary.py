#!/usr/bin/env python3
"""Every A/B of the current core against the landed one in one markdown
table, from the outputs of the three harnesses (whichever are given):

    ab_summary.py [--native build/bench/merge_bench.json]
                  [--core32 RUN.txt...]
                  [--dll build/bench-dll/ab-results.txt]

--native reads merge_bench's ab/ rows (both cores in one process); --core32
the "ab" lines of core32_bench's runs (BUILD.ROUND.txt from
scripts/bench-core32.sh --ab: the 32-bit build under Wine and the native one
beside it, the median over rounds); --dll the runs of scripts/bench-dll-ab.sh
(the DLLs' first merges in fresh stand-in processes). Each cell is current /
landed with Middle point off / on; a cell whose outputs were not the same
bytes is marked. Exits 1 when one was not.
"""
import argparse
import os
import statistics
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "dll"))
from ab_table import dll_ab  # noqa: E402
from summarize import load  # noqa: E402

SOUPS = ("dragon_100k", "dragon_2.6M", "dragon_10.5M", "dragon_2.6M_exact_d0")


def native_ab(path):
    """(workload, middle) -> (ratio, same)."""
    out = {}
    for name, b in load(path)[1].items():
        if name.startswith("ab/") and "ratio" in b:
            workload, middle = name[3:].rsplit("/middle:", 1)
            out[(workload, int(middle))] = (b["ratio"], b["same"] == 1)
    return out


def core32_ab(paths, build):
    """(workload, middle) -> (median ratio over the runs of build, same in every run)."""
    ratios, same = {}, {}
    for path in paths:
        if os.path.basename(path).split(".", 1)[0] != build:
            continue
        for line in open(path):
            words = line.split()
            if not words or words[0] != "ab":
                continue
            fields = dict(w.split("=", 1) for w in words[2:] if "=" in w)
            key = (words[1], int(fields["middle"]))
            ratios.setdefault(key, []).append(float(fields["ratio"]))
            same[key] = same.get(key, True) and fields["same"] == "1"
    return {key: (statistics.median(values), same[key]) for key, values in ratios.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--native")
    parser.add_argument("--core32", nargs="+")
    parser.add_argument("--dll")
    args = parser.parse_args()
    columns = []
    if args.native:
        columns.append(("native (merge_bench)", native_ab(args.native)))
    if args.core32:
        columns.append(("32-bit core under Wine", core32_ab(args.core32, "win32")))
        columns.append(("native, beside the 32-bit runs", core32_ab(args.core32, "native")))
    if args.dll:
        columns.append(("DLL first merge", {(w, m): (a / b, same) for w, m, a, b, same, *_ in dll_ab(args.dll)}))

    failed = False

    def cell(table, workload, middle):
        nonlocal failed
        if (workload, middle) not in table:
            return "-"
        ratio, same = table[(workload, middle)]
        failed = failed or not same
        return "%.2f" % ratio if same else "%.2f **DIFFERENT output**" % ratio

    print("| soup, current / landed | " + " | ".join("%s, off / on" % c for c, _ in columns) + " |")
    print("|---" * (len(columns) + 1) + "|")
    names = list(SOUPS) + sorted({k[0] for _, t in columns for k in t} - set(SOUPS))
    for workload in names:
        if not any((workload, m) in t for _, t in columns for m in (0, 1)):
            continue
        print("| %s | %s |" % (workload, " | ".join(
            "%s / %s" % (cell(t, workload, 0), cell(t, workload, 1)) for _, t in columns)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
