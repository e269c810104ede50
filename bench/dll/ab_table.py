#!/usr/bin/env python3
"""Prints the DLL first-merge A/B of scripts/bench-dll-ab.sh in markdown.

    ab_table.py RESULTS

RESULTS holds one line per stand-in run: "dll=current|landed middle=off|on
rep=N same=0|1" followed by the stand-in's "bench-data ..." fields; same says
whether the run's merged mesh was the bytes of the current DLL's first run.
Prints per setting both medians of module_ms, current / landed and whether
every output was the same. Exits 1 when one was not, or a run is missing.
"""
import statistics
import sys


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    times, same, counts = {}, {}, {}
    for line in open(sys.argv[1]):
        fields = dict(w.split("=", 1) for w in line.split() if "=" in w)
        if "module_ms" not in fields:
            continue
        key = (fields["dll"], fields["middle"])
        times.setdefault(key, []).append(float(fields["module_ms"]))
        same[fields["middle"]] = same.get(fields["middle"], True) and fields["same"] == "1"
        counts[fields["middle"]] = (int(fields["vertices_before"]), int(fields["vertices_after"]))
    failed = False
    print("| Middle point | vertices | current ms | landed ms | current / landed | output |")
    print("|---|---|---|---|---|---|")
    for middle in ("off", "on"):
        current, landed = times.get(("current", middle)), times.get(("landed", middle))
        if not current or not landed:
            print("| %s | | not measured | | | |" % middle)
            failed = True
            continue
        a, b = statistics.median(current), statistics.median(landed)
        failed = failed or not same[middle]
        print("| %s | %d → %d | %.1f | %.1f | %.3f | %s |" % (
            middle, counts[middle][0], counts[middle][1], a, b, a / b,
            "same bytes, %d runs each" % len(current) if same[middle] else "**DIFFERENT**"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
