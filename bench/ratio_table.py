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


# The random-order rows (vertices in no spatial order) and the sizes each is
# timed at; each is set against the dragon soup of its own size in the same run.
RANDOM_ORDER = ("cloud", "line", "plane_shuffled", "clusters", "dragon_faces_shuffled", "dragon_vertices_shuffled")
RANDOM_SIZES = ("50k", "500k", "2.6M")
RANDOM_GOAL = 3.0    # per-vertex time / the same-size soup's, at most
GROWTH_GOAL = 1.2    # per-vertex time at 2.6M / at 500k, at most


def random_order_table(rows):
    """Markdown lines of the random-order table and the number of goals
    missed: for every random-order row and size, ns / vertex with Middle
    point off and on, the ratio to the soup of the same size (dragon_50k,
    dragon_500k, dragon_2.6M) of the same run and setting, and at 2.6M the
    growth of ns / vertex from 500k. A ratio above RANDOM_GOAL or a growth
    above GROWTH_GOAL is marked in bold with a cross (the soups' own growth is
    shown unmarked); the goals missed are the marked ratios at 2.6M and the
    marked growths. Rows not in the run are left out; empty when none is."""
    by = {(r["workload"], r["middle"]): r for r in rows}

    def ns(name, middle):
        r = by.get((name, middle))
        return r["ms"] * 1e6 / r["vertices"] if r else None

    def mark(value, goal):
        text = "%.2f" % value
        return text if value <= goal else "**%s** ✗" % text

    def pair(cells):
        return " / ".join(cells)

    lines, failures = [], 0
    for family in ("dragon",) + RANDOM_ORDER:
        for size in RANDOM_SIZES:
            name = "%s_%s" % (family, size)
            if ns(name, 0) is None and ns(name, 1) is None:
                continue
            if not lines:
                lines.append("| random order | vertices | ns / vertex, off / on | × soup of its size, off / on "
                             "(≤ %g) | growth 500k → 2.6M, off / on (≤ %g) |" % (RANDOM_GOAL, GROWTH_GOAL))
                lines.append("|---|---|---|---|---|")
            vertices = by.get((name, 0), by.get((name, 1)))["vertices"]
            times, ratios, growths = [], [], []
            for middle in (0, 1):
                own, soup = ns(name, middle), ns("dragon_" + size, middle)
                times.append("%.0f" % own if own is not None else "-")
                if family == "dragon":
                    ratios.append("soup")
                elif own is None or soup is None:
                    ratios.append("-")
                else:
                    ratios.append(mark(own / soup, RANDOM_GOAL))
                    failures += size == "2.6M" and own / soup > RANDOM_GOAL
                before = ns("%s_500k" % family, middle)
                if size != "2.6M":
                    growths.append("")
                elif own is None or before is None:
                    growths.append("-")
                else:
                    growth = own / before
                    growths.append("%.2f" % growth if family == "dragon" else mark(growth, GROWTH_GOAL))
                    failures += family != "dragon" and growth > GROWTH_GOAL
            lines.append("| %s | %d | %s | %s | %s |" % (name, vertices, pair(times), pair(ratios),
                                                        pair(growths) if any(growths) else ""))
    return lines, failures
