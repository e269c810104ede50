#!/usr/bin/env python3
"""Prints the tables of the stand-in benchmark in markdown: the hostile
workloads against the 2.6M dragon soup, and the random-order rows against the
dragon soup of their own size (bench/ratio_table.py).

    table.py RESULTS SOUP_DIR

RESULTS holds one line per run of the stand-in: "workload=NAME middle=on|off"
followed by the stand-in's "bench-data ..." fields. SOUP_DIR holds what the
soups were written with: NAME.json from write_workload_stl (the native merge's
vertex counts, which the DLL must give again: the same input in the same
order) and bunny-soup.json from prepare_meshes.py. A run's check field says
whether the stand-in's merged mesh was the native merge's. Exits 1 when a weld differs
or a goal is missed.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from ratio_table import hostile_table, random_order_table  # noqa: E402

FLOOR_GOAL = 20.0  # the DLL's merge / memcpy floor on the 2.6M dragon soup, at most


def dll_rows(results, soup_dir):
    """The rows of ratio_table.hostile_table from the stand-in's runs, the
    lines that report the bunny and any weld that differs, and whether one
    did."""
    runs = []
    for line in open(results):
        fields = dict(w.split("=", 1) for w in line.split() if "=" in w)
        if "module_ms" in fields:
            runs.append(fields)
    rows, checks, failed, same_count = [], [], False, 0
    for r in runs:
        name, middle = r["workload"], r["middle"]
        after, faces = int(r["vertices_after"]), int(r["faces"])
        if name == "bunny":
            counts = json.load(open(os.path.join(soup_dir, "bunny-soup.json")))
            # The bunny's own vertices are far apart at 1000 units: the weld
            # gives back exactly the mesh's vertices, no face collapsed.
            ok = after == counts["vertices_used"] and faces == counts["faces"] and r["collapsed_faces"] == "0"
            literal = float(r["literal_ms"])
            same = r.get("literal_same") == "1"
            ok = ok and same
            checks.append("- bunny, middle point %s: %d → %d vertices, %d faces (expected %d, %d): %s; module %.2f ms, "
                          "memcpy %.3f ms, reference merge %.0f ms (%s the module's result)" % (
                              middle, int(r["vertices_before"]), after, faces, counts["vertices_used"],
                              counts["faces"], "ok" if ok else "WRONG", float(r["module_ms"]),
                              float(r["memcpy_ms"]), literal, "same as" if same else "DIFFERS FROM"))
            failed = failed or not ok
            continue
        meta = json.load(open(os.path.join(soup_dir, name + ".json")))
        expected = meta["kept_middle_on" if middle == "on" else "kept_middle_off"]
        ok = after == expected and faces == meta["faces"] and r.get("check") == "same"
        same_count += ok
        if not ok:
            checks.append("- %s, middle point %s: %d vertices left, the native merge leaves %d; merged mesh %s "
                          "(see build/bench-dll/%s-%s.check): WRONG" % (
                              name, middle, after, expected, r.get("check"), name, middle))
        failed = failed or not ok
        rows.append({"workload": name, "middle": 1 if middle == "on" else 0, "ms": float(r["module_ms"]),
                     "floor_ms": float(r["memcpy_ms"]), "vertices": int(r["vertices_before"]),
                     "distance": float(meta["distance_text"]), "hostile": meta["hostile"], "stray": meta["stray"]})
    return rows, checks, failed, same_count


def main():
    rows, checks, failed, same_count = dll_rows(sys.argv[1], sys.argv[2])
    lines, failures = hostile_table(rows, FLOOR_GOAL)
    print("\n".join(lines))
    print()
    lines, missed = random_order_table(rows)
    failures += missed
    if lines:
        print("\n".join(lines))
        print()
    print("- %d of %d runs on the generated soups gave the native merge's mesh: every kept position bit for bit and "
          "every face corner" % (same_count, len(rows)))
    print("\n".join(checks))
    return 1 if failed or failures else 0


if __name__ == "__main__":
    sys.exit(main())
