#!/usr/bin/env python3
"""Prints the DLL first-merge A/B of scripts/bench-dll-ab.sh in markdown.

    ab_table.py RESULTS

RESULTS holds one line per stand-in run: "workload=NAME dll=current|landed
middle=off|on rep=N same=0|1" followed by the stand-in's "bench-data ..." fields; same says
whether the run's merged mesh was the bytes of the current DLL's first run.
Prints per workload and setting both medians of module_ms, current / landed and whether
every output was the same. Exits 1 when one was not, or a run is missing.
"""
import statistics
import sys


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    times, same, counts, workloads = {}, {}, {}, []
    for line in open(sys.argv[1]):
        fields = dict(w.split("=", 1) for w in line.split() if "=" in w)
        if "module_ms" not in fields:
            continue
        setting = (fields["workload"], fields["middle"])
        times.setdefault((fields["dll"],) + setting, []).append(float(fields["module_ms"]))
        same[setting] = same.get(setting, True) and fields["same"] == "1"
        counts[setting] = (int(fields["vertices_before"]), int(fields["vertices_after"]))
        if fields["workload"] not in workloads:
            workloads.append(fields["workload"])
    failed = False
    print("| workload | Middle point | vertices | current ms | landed ms | current / landed | output |")
    print("|---|---|---|---|---|---|---|")
    for workload in workloads:
        for middle in ("off", "on"):
            setting = (workload, middle)
            current, landed = times.get(("current",) + setting), times.get(("landed",) + setting)
            if not current or not landed:
                print("| %s | %s | | not measured | | | |" % setting)
                failed = True
                continue
            a, b = statistics.median(current), statistics.median(landed)
            failed = failed or not same[setting]
            print("| %s | %s | %d → %d | %.1f | %.1f | %.3f | %s |" % (
                workload, middle, counts[setting][0], counts[setting][1], a, b, a / b,
                "same bytes, %d runs each" % len(current) if same[setting] else "**DIFFERENT**"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
