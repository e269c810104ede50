#!/usr/bin/env bash
# How much the weld adds to reading and writing a big file: the stand-in on a
# 2.6M-vertex binary STL and PLY soup (height_field_soup.py), run whole under
# Wine with the weld (distance 0.1) and with --no-weld, best of 3 each. Prints
# the wall times and their ratio; the goal is a ratio under 3.
#
#   tools/standin/measure_weld_cost.sh      (after a build of the windows preset)
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=scripts/wine-env.sh
. "$repo/scripts/wine-env.sh"
build=$repo/build/windows
work=$repo/build/standin-measure
mkdir -p "$work"
[ -f "$work/soup.ply" ] || python3 "$repo/tools/standin/height_field_soup.py" "$work"
cnp_wine_session "$build"
cd "$work"

best_wall() {  # best of 3 wall-clock seconds of the stand-in with these options
  local best="" start end took
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    wine "$build/bin/cnp-standin.exe" "$@" >last.log 2>&1 || { cat last.log >&2; return 1; }
    end=$(date +%s.%N)
    took=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    if [ -z "$best" ] || awk -v t="$took" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$took; fi
  done
  echo "$best"
}

for mesh in soup.stl soup.ply; do
  welded=$(best_wall --distance 0.1 -o "out-welded.${mesh##*.}" "$mesh")
  grep '^summary' last.log
  plain=$(best_wall --no-weld -o "out-plain.${mesh##*.}" "$mesh")
  awk -v m="$mesh" -v w="$welded" -v p="$plain" \
    'BEGIN { printf "%s: with the weld %.3f s, read and write only %.3f s, ratio %.2f\n", m, w, p, w / p }'
done
