#!/usr/bin/env bash
# Compares the merge core's speed in the native 64-bit build with the 32-bit
# Windows build (MinGW, SSE2) under Wine, on the workloads of
# bench/workloads.cpp (by default the 2.6M-vertex height-field and dragon
# soups), both MiddlePoint settings. Builds bench/core32 twice
# (build/core32-native, build/core32-windows), then alternates runs of the two
# builds so that load elsewhere on the machine hits both alike, and prints the
# medians, their ratio, the memcpy floors (best of 5 warm copies, same
# process), and whether both builds wrote the same bytes (checksums). A
# benchmark, not a test.
#
#   scripts/bench-core32.sh [--rounds R] [--reps N] [ARGS...]
#
# R runs of each build (default 3), N timed merges per run (default 7); the
# table shows the median over runs of each run's median. Further arguments go to
# core32_bench: for example --only hostile (the hostile-workload table, also
# printed in markdown for the 32-bit build), --only dragon_2.6M, --middle 1,
# --heap both, --scale (the scaling series of docs/scaling.png), or --ab (the
# current core against the landed one of bench/landed_core.cmake, alternating
# in one process on the dragon soups of 100k, 2.6M and 10.5M vertices, both
# settings, and the unjittered 2.6M one at distance 0: the ratio current /
# landed per build, and whether both cores wrote the same bytes; --only
# dragon_2.6M for one soup). The 32-bit build is large-address-aware: the
# 10.5M soup with its two working copies fits (about 1.9 GB at the peak).
# The raw outputs stay in build/core32-runs (BUILD.ROUND.txt and .json).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"

rounds=3
reps=7
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    *) extra+=("$1"); shift ;;
  esac
done

# Neither build links zlib (MinGW has none here): both read the plain .ply.
CNP_MESH_PLAIN=1 scripts/fetch-meshes.sh
cache="$(scripts/fetch-meshes.sh --print)"

native=build/core32-native
windows=build/core32-windows
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh
build_native() {
  cmake -S bench/core32 -B "$native" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$native" -j 6 >/dev/null
}
build_windows() {
  cmake -S bench/core32 -B "$windows" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-i686.cmake" >/dev/null
  cmake --build "$windows" -j 6 >/dev/null
}
cnp_locked "$native" build_native
cnp_locked "$windows" build_windows

cnp_wine_session "$repo/$windows"

native_args=(--reps "$reps" --cache "$cache")
windows_args=(--reps "$reps" --cache "$(cnp_windows_path "$cache")")

runs=build/core32-runs
rm -rf "$runs"
mkdir -p "$runs"
echo "bench-core32: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds of $reps merges"
for round in $(seq 1 "$rounds"); do
  # Alternate which build goes first from round to round.
  if [ $((round % 2)) = 1 ]; then order=(native win32); else order=(win32 native); fi
  for build in "${order[@]}"; do
    out="$runs/$build.$round.txt"
    if [ "$build" = native ]; then
      "$native/core32_bench" "${native_args[@]}" --json "${out%.txt}.json" "${extra[@]}" >"$out"
    else
      wine "$windows/core32_bench.exe" "${windows_args[@]}" --json "$(cnp_windows_path "${out%.txt}.json")" \
        "${extra[@]}" </dev/null >"$out"
    fi
    echo "bench-core32: round $round $build done"
  done
done
echo "bench-core32: load average afterwards $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
python3 bench/core32/summarize.py "$runs"/*.txt || status=$?
# The last round of the 32-bit build as a markdown table, when it ran the
# hostile workloads.
last="$runs/win32.$rounds.json"
if [ -f "$last" ] && grep -q '"hostile": 1' "$last"; then
  echo
  echo "32-bit build under Wine, round $rounds:"
  python3 bench/summarize.py "$last" | tee build/core32-runs/summary.md || true
fi
exit "$status"
