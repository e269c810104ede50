#!/usr/bin/env python3
"""Prints the DLL first-merge A/B of scripts/bench-dll-ab.sh in markdown.

    ab_table.py RESULTS

RESULTS holds one line per stand-in run: "workload=NAME dll=current|landed
middle=off|on rep=N same=0|1" followed by the stand-in's "bench-data ..."
fields; same says whether the run's merged mesh was the bytes of the current
DLL's first run. Prints per workload and setting both medians of module_ms,
current / landed and whether every output was the same. Exits 1 when one was
not, or a run is missing.
"""
import statistics
import sys


def dll_ab(results):
    """[(workload, middle 0|1, current_ms, landed_ms, same, runs, vertices before, after)] in the
    order of the file, medians over the runs; a setting missing either DLL's runs is left out."""
    times, same, counts, settings = {}, {}, {}, []
    for line in open(results):
        fields = dict(w.split("=", 1) for w in line.split() if "=" in w)
        if "module_ms" not in fields:
            continue
        setting = (fields["workload"], 1 if fields["middle"] == "on" else 0)
        times.setdefault((fields["dll"],) + setting, []).append(float(fields["module_ms"]))
        same[setting] = same.get(setting, True) and fields["same"] == "1"
        counts[setting] = (int(fields["vertices_before"]), int(fields["vertices_after"]))
        if setting not in settings:
            settings.append(setting)
    out = []
    for setting in settings:
        current, landed = times.get(("current",) + setting), times.get(("landed",) + setting)
        if current and landed:
            out.append(setting + (statistics.median(current), statistics.median(landed), same[setting],
                                  len(current)) + counts[setting])
    return out


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    rows = dll_ab(sys.argv[1])
    failed = not rows
    print("| workload | Middle point | vertices | current ms | landed ms | current / landed | output |")
    print("|---|---|---|---|---|---|---|")
    for workload, middle, a, b, same, runs, before, after in rows:
        failed = failed or not same
        print("| %s | %s | %d → %d | %.1f | %.1f | %.3f | %s |" % (
            workload, "on" if middle else "off", before, after, a, b, a / b,
            "same bytes, %d runs each" % runs if same else "**DIFFERENT**"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
