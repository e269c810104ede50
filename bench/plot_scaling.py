#!/usr/bin/env python3
"""Draws docs/scaling.png: merge time against vertex count, log-log.

    plot_scaling.py OUT.png NATIVE.json WIN32.json...

NATIVE.json is merge_bench's output of its scale_ series (scripts/bench.sh
--scale): the fast merge, the literal quadratic merge where it was run, and the
memcpy floor. Each WIN32.json is core32_bench's output of the same series in
the 32-bit build under Wine (scripts/bench-core32.sh --scale); with several,
the median of each point is drawn. Needs Debian's python3-matplotlib.
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from summarize import load  # noqa: E402

import matplotlib  # noqa: E402
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def series(runs, prefix):
    """(vertices, ms) of every benchmark whose name starts with prefix, by size."""
    points = [(b["vertices"], b["ms"]) for name, b in runs.items() if name.startswith(prefix) and "ms" in b]
    return sorted(points)


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out, native_path, win32_paths = sys.argv[1], sys.argv[2], sys.argv[3:]
    _, native = load(native_path)
    win32 = {}
    for path in win32_paths:
        for n, ms in series(load(path)[1], "scale_merge/"):
            win32.setdefault(n, []).append(ms)

    fig, ax = plt.subplots(figsize=(7.5, 5.0), dpi=110)
    lines = [
        ("literal (quadratic) merge, native", series(native, "scale_literal/"), "s--", "tab:red"),
        ("fast merge, 32-bit build under Wine", sorted((n, statistics.median(v)) for n, v in win32.items()),
         "^-", "tab:orange"),
        ("fast merge, native", series(native, "scale_merge/"), "o-", "tab:blue"),
        ("memcpy floor (best of 5 warm copies)", series(native, "scale_floor/"), "v:", "tab:gray"),
    ]
    for label, points, style, colour in lines:
        if points:
            ax.plot([p[0] for p in points], [p[1] for p in points], style, label=label, color=colour)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("soup vertices (height field, distance 0.1, middle point on)")
    ax.set_ylabel("time per merge, ms")
    ax.set_title("Merge time against vertex count")
    ax.grid(True, which="both", linewidth=0.3)
    ax.legend(loc="lower right", fontsize=9)
    fig.tight_layout()
    fig.savefig(out)
    print("plot_scaling: wrote " + out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
