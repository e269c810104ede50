"""The hostile-workload table in markdown, shared by the native summary
(bench/summarize.py) and the DLL's (bench/dll/table.py).

Each row given is one merge: workload, middle (0 or 1), ms (merge time),
floor_ms (the best-of-5 warm memcpy of the same arrays, same run), vertices,
distance, hostile and stray (booleans). The yardstick is dragon_2.6M at
distance 0.1 with the same middle-point setting, from the same run.
"""

BASE = "dragon_2.6M"
HOSTILE_GOAL = 3.0   # per-vertex time of a hostile workload / the dragon's, at most
STRAY_GOAL = 1.2     # a stray far point: per-vertex time / the same soup without it, at most


def _per_vertex_ns(row):
    return row["ms"] * 1e6 / row["vertices"]


def hostile_table(rows, floor_goal):
    """Markdown lines of the two tables and the number of goals missed."""
    by = {(r["workload"], r["middle"]): r for r in rows}
    names = []
    for r in rows:
        if r["workload"] not in names:
            names.append(r["workload"])
    lines = []
    failures = 0

    lines.append("| workload | distance | vertices | middle point | ms | ns / vertex | × dragon 2.6M | goal |")
    lines.append("|---|---|---|---|---|---|---|---|")
    for name in [BASE] + [n for n in names if by.get((n, 0), by.get((n, 1)))["hostile"]]:
        for middle in (0, 1):
            r = by.get((name, middle))
            base = by.get((BASE, middle))
            if r is None:
                continue
            ratio_text, goal_text = "1", "yardstick"
            if name != BASE:
                goal = STRAY_GOAL if r["stray"] else HOSTILE_GOAL
                if base is None:
                    ratio_text, goal_text = "-", "no yardstick"
                else:
                    ratio = _per_vertex_ns(r) / _per_vertex_ns(base)
                    met = ratio <= goal
                    failures += not met
                    ratio_text = "%.2f" % ratio
                    goal_text = "≤ %.1f: %s" % (goal, "met" if met else "**not met**")
            lines.append("| %s | %g | %d | %s | %.1f | %.0f | %s | %s |" % (
                name, r["distance"], r["vertices"], "on" if middle else "off", r["ms"], _per_vertex_ns(r),
                ratio_text, goal_text))

    lines.append("")
    lines.append("| workload | middle point | merge ms | memcpy floor ms | merge / floor | goal |")
    lines.append("|---|---|---|---|---|---|")
    for middle in (0, 1):
        r = by.get((BASE, middle))
        if r is None or not r.get("floor_ms"):
            lines.append("| %s | %s | not measured | | | |" % (BASE, "on" if middle else "off"))
            continue
        ratio = r["ms"] / r["floor_ms"]
        met = ratio <= floor_goal
        failures += not met
        lines.append("| %s | %s | %.1f | %.2f | %.1f | ≤ %g: %s |" % (
            BASE, "on" if middle else "off", r["ms"], r["floor_ms"], ratio, floor_goal,
            "met" if met else "**not met**"))
    return lines, failures
