#!/usr/bin/env bash
# Redraws docs/scaling.png: runs the scaling series natively (scripts/bench.sh
# --scale: the fast merge, the literal merge up to 200k vertices, the memcpy
# floor) and in the 32-bit build under Wine (scripts/bench-core32.sh --scale),
# then plots both with Debian's matplotlib (bench/plot_scaling.py).
#
#   scripts/plot-scaling.sh [--rounds R]    R runs of the 32-bit build (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=1
if [ "${1:-}" = --rounds ]; then rounds=$2; fi

scripts/install-deps.sh --windows --plot
scripts/bench.sh --scale
scripts/bench-core32.sh --rounds "$rounds" --reps 5 --middle 1 --scale
# Debian's interpreter: the one python3-matplotlib is installed for.
/usr/bin/python3 bench/plot_scaling.py docs/scaling.png build/bench/scaling.json \
  build/core32-runs/win32.*.json
