#!/usr/bin/env bash
# Benchmark of "Connect near points.dll" in its real process: the stand-in
# modeller (tools/standin) runs the module under Wine, all vertices selected,
# with both Middle point settings, on the workloads of the native benchmark
# (bench/workloads.cpp: the 2.6M dragon soup and the hostile workloads, the
# same jittered soups), written as binary STL by write_workload_stl, and on the
# bunny. It measures in the same process:
#   module   the module's merge, from the answer to its last get request to
#            the arrival of its first set request (median of CNP_BENCH_REPS
#            runs, default 5)
#   memcpy   the best of 5 warm memcpy passes over the three arrays
#   literal  the step-by-step reference merge (quadratic: the bunny only)
# and prints the hostile-workload table in markdown (also build/bench-dll/
# summary.md).
#
#   scripts/bench-dll.sh [WORKLOAD...]    default: bunny, dragon_2.6M, its 50k
#                                         and 500k prefixes and the hostile
#                                         workloads at distances the dialog
#                                         gives (write_workload_stl --list)
#   scripts/bench-dll.sh --random-order   the random-order rows (cloud, line,
#                                         plane_shuffled, clusters, the shuffled
#                                         dragons) at 50k, 500k and 2.6M and the
#                                         dragon soups of those sizes
#   scripts/bench-dll.sh --ab             the first merge of this tree's DLL
#                                         against the landed commit's
#                                         (bench/landed_core.cmake) on the 2.6M
#                                         dragon soup: scripts/bench-dll-ab.sh
#
# Besides the hostile-workload table it prints the random-order table: each
# random-order row's time per vertex against the dragon soup of its own size
# in the same run, and its growth from 500k to 2.6M.
#
# Workloads timed at a distance the dialog cannot give (0, 1e-35) are left to
# the core's tables (scripts/bench.sh, scripts/bench-core32.sh) and skipped.
#
# The meshes come from the cache of scripts/fetch-meshes.sh; the STL soups are
# written into its dll-bench folder, never into the repository.
#
# Every merged mesh is compared with the native merge of the same workload
# (write_workload_stl --check: every kept position and face corner).
#
# Exit code: non-zero when a merged mesh differs from the native merge's, the
# reference merge differs from the module, or a goal is missed.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
if [ "${1:-}" = --ab ]; then
  shift
  exec scripts/bench-dll-ab.sh "$@"
fi
random_order=0
if [ "${1:-}" = --random-order ]; then
  random_order=1
  shift
fi
reps=${CNP_BENCH_REPS:-5}
build="$repo/build/windows"

# shellcheck source=scripts/dll-bench-env.sh
. scripts/dll-bench-env.sh
cnp_locked build/bench build_writer
cnp_locked "$build" build_module

writer=build/bench/bench/write_workload_stl
if [ $# -gt 0 ]; then
  workloads=("$@")
elif [ "$random_order" = 1 ]; then
  workloads=()
  for size in 50k 500k 2.6M; do
    for family in dragon cloud line plane_shuffled clusters dragon_faces_shuffled dragon_vertices_shuffled; do
      workloads+=("${family}_$size")
    done
  done
else
  workloads=(bunny)
  while read -r w; do workloads+=("$w"); done < <("$writer" --list)
fi

# A soup is written again when the generator is newer than it.
for w in "${workloads[@]}"; do
  if [ "$w" = bunny ]; then
    python3 bench/dll/prepare_meshes.py "$cache"
  elif [ ! -s "$soups/$w.stl" ] || [ ! -s "$soups/$w.json" ] || [ "$writer" -nt "$soups/$w.json" ]; then
    "$writer" "$soups" "$w" || echo "bench-dll: no soup written for $w" >&2
  fi
done

cnp_wine_session "$build"

out="$repo/build/bench-dll"
mkdir -p "$out"
results="$out/results.txt"
: >"$results"
for w in "${workloads[@]}"; do
  if [ "$w" = bunny ]; then
    stl="$soups/bunny-soup.stl" distance=0.1 extra=(--bench-literal)
  else
    stl="$soups/$w.stl" extra=()
    [ -s "$stl" ] && [ -s "$soups/$w.json" ] || { echo "bench-dll: no soup for $w; skipped" >&2; continue; }
    distance=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["distance_text"])' "$soups/$w.json")
  fi
  [ -s "$stl" ] || { echo "bench-dll: no soup for $w; skipped" >&2; continue; }
  for middle in off on; do
    echo "bench-dll: $w, distance $distance, Middle point $middle" >&2
    log="$out/$w-$middle.log"
    merged="$out/$w-$middle.obj"
    output=()
    [ "$w" = bunny ] || output=(--output "$(cnp_windows_path "$merged")")
    status=0
    wine "$build/bin/cnp-standin.exe" --bench "$reps" "${extra[@]}" --distance "$distance" \
      --middle-point "$middle" "${output[@]}" "$(cnp_windows_path "$stl")" </dev/null >"$log" 2>&1 || status=$?
    if [ "$status" != 0 ]; then
      echo "bench-dll: the stand-in failed on $w (exit $status):" >&2
      cat "$log" >&2
      continue
    fi
    # The merged mesh against the native merge of the same workload: the
    # same soup read in the same order gives the same bytes.
    check=same
    if [ "$w" != bunny ]; then
      "$writer" --check "$w" "$middle" "$merged" >"$out/$w-$middle.check" || check=DIFFERENT
      rm -f "$merged"
    fi
    echo "workload=$w middle=$middle check=$check $(grep '^bench-data' "$log")" >>"$results"
  done
done

{
  echo "Connect near points.dll under $(wine --version) in the stand-in's 32-bit process;" \
       "medians of $reps runs; $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')); " \
       "load average $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
} | tee "$out/summary.md"
status=0
python3 bench/dll/table.py "$results" "$soups" | tee -a "$out/summary.md" || status=$?
exit "$status"
