#!/usr/bin/env python3
"""Prints the table of the stand-in benchmark.

    table.py RESULTS SOUP_DIR

RESULTS holds one line per run of the stand-in: "workload=NAME middle=on|off"
followed by the stand-in's "bench-data ..." fields. SOUP_DIR holds the
NAME-soup.json counts that prepare_meshes.py wrote.
"""
import json
import os
import sys


def main():
    results, soup_dir = sys.argv[1], sys.argv[2]
    rows = []
    for line in open(results):
        fields = dict(w.split("=", 1) for w in line.split() if "=" in w)
        if "module_ms" in fields:
            rows.append(fields)
    header = ("workload", "Middle point", "vertices", "faces", "module ms", "memcpy ms", "module/memcpy",
              "literal ms", "literal/module", "weld")
    table = [header]
    failed = False
    for r in rows:
        counts = json.load(open(os.path.join(soup_dir, r["workload"] + "-soup.json")))
        after = int(r["vertices_after"])
        faces = int(r["faces"])
        # The bunny's own vertices are far apart at 1000 units: its weld must
        # give exactly the mesh's own vertex count. The dragon's scan holds
        # vertices closer than 0.1, so there only the faces are checked.
        if r["workload"] == "bunny":
            weld_ok = (after == counts["vertices_used"] and faces == counts["faces"] and
                       int(r["collapsed_faces"]) == 0)
            weld = "%s: %d vertices, %d faces, none collapsed (expected %d, %d)" % (
                "ok" if weld_ok else "WRONG", after, faces, counts["vertices_used"], counts["faces"])
        else:
            weld_ok = faces == counts["faces"] and after <= counts["distinct_positions"]
            weld = "%s: %d faces, %s collapsed" % ("ok" if weld_ok else "WRONG", faces, r["collapsed_faces"])
        failed = failed or not weld_ok
        module = float(r["module_ms"])
        memcpy = float(r["memcpy_ms"])
        literal = float(r["literal_ms"])
        literal_text = "%.1f%s" % (literal, "" if r["literal_same"] == "1" else " (DIFFERS)") if literal >= 0 else "skipped"
        table.append((r["workload"], r["middle"], "%s -> %s" % (r["vertices_before"], r["vertices_after"]), str(faces),
                      "%.3f" % module, "%.3f" % memcpy, "%.1f" % (module / memcpy if memcpy > 0 else 0),
                      literal_text, "%.0f" % (literal / module) if literal >= 0 and module > 0 else "-", weld))
        failed = failed or r.get("literal_same") == "0"
    widths = [max(len(row[c]) for row in table) for c in range(len(header))]
    for k, row in enumerate(table):
        print("| " + " | ".join(cell.ljust(w) for cell, w in zip(row, widths)) + " |")
        if k == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
