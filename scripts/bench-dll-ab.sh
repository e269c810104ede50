#!/usr/bin/env bash
# The DLL's first merge, this tree's "Connect near points.dll" against the one
# of the landed commit (CNP_LANDED_COMMIT in bench/landed_core.cmake), on the
# jittered dragon soups of write_workload_stl, both Middle point settings,
# in the stand-in modeller of this tree under Wine. Each run is a fresh
# stand-in process merging once (--bench 1: from the answer to the module's
# last get request to its first set request); the two DLLs alternate, which
# goes first changing from pair to pair, CNP_BENCH_REPS runs each (default 5).
# Prints the medians, current / landed, and whether every run of both DLLs
# wrote the same merged mesh, byte for byte (also build/bench-dll/ab.md).
#
#   scripts/bench-dll-ab.sh [WORKLOAD...]    default dragon_2.6M; also
#                                            dragon_100k, dragon_10.5M
#   (also scripts/bench-dll.sh --ab)
#
# The landed DLL is built from `git archive` of the commit, with that commit's
# own CMake files and toolchain, in build/landed-dll-COMMIT (never in the
# repository tree). The stand-in drives both: the plug-in's exports and its
# records are the same in both trees, which the script checks on the exports
# of the two DLLs before timing.
#
# Exit code: non-zero when the DLLs' outputs differ or a build fails.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
reps=${CNP_BENCH_REPS:-5}
if [ $# -gt 0 ]; then workloads=("$@"); else workloads=(dragon_2.6M); fi
build="$repo/build/windows"
commit=$(sed -n 's/^set(CNP_LANDED_COMMIT \([0-9a-fA-F]*\) .*/\1/p' bench/landed_core.cmake)
[ -n "$commit" ] || { echo "bench-dll-ab: no CNP_LANDED_COMMIT in bench/landed_core.cmake" >&2; exit 1; }
landed="$repo/build/landed-dll-$commit"

# shellcheck source=scripts/dll-bench-env.sh
. scripts/dll-bench-env.sh
# The landed tree as the commit holds it, built with its own toolchain file.
build_landed() {
  if [ ! -f "$landed/src/CMakeLists.txt" ]; then
    rm -rf "$landed/src"
    mkdir -p "$landed/src"
    git archive --format=tar "$commit" | tar -x -C "$landed/src"
  fi
  cmake -S "$landed/src" -B "$landed/build" -DCMAKE_BUILD_TYPE=Release -DCNP_BUILD_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$landed/src/cmake/mingw-i686.cmake" >/dev/null
  cmake --build "$landed/build" -j 6 --target connect_near_points >/dev/null
}
cnp_locked build/bench build_writer
cnp_locked "$build" build_module
mkdir -p "$landed"
cnp_locked "$landed" build_landed

current_dll="$build/bin/Connect near points.dll"
landed_dll="$landed/build/bin/Connect near points.dll"
# The exports (names and ordinals) must agree, or the stand-in of this tree
# may not drive the landed module as the modeller would.
exports() { i686-w64-mingw32-objdump -p "$1" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p'; }
if ! diff <(exports "$current_dll") <(exports "$landed_dll") >/dev/null; then
  echo "bench-dll-ab: the DLL of $commit exports other entry points than this tree's:" >&2
  diff <(exports "$current_dll") <(exports "$landed_dll") >&2 || true
  exit 1
fi

writer=build/bench/bench/write_workload_stl
for workload in "${workloads[@]}"; do
  if [ ! -s "$soups/$workload.stl" ] || [ ! -s "$soups/$workload.json" ] || [ "$writer" -nt "$soups/$workload.json" ]; then
    "$writer" "$soups" "$workload"
  fi
done

cnp_wine_session "$build"

out="$repo/build/bench-dll"
mkdir -p "$out"
results="$out/ab-results.txt"
: >"$results"
status=0
for workload in "${workloads[@]}"; do
  distance=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["distance_text"])' "$soups/$workload.json")
  stl="$soups/$workload.stl"
  for middle in off on; do
    for rep in $(seq 1 "$reps"); do
      if [ $((rep % 2)) = 1 ]; then order=(current landed); else order=(landed current); fi
      for which in "${order[@]}"; do
        if [ "$which" = current ]; then dll=$current_dll; else dll=$landed_dll; fi
        echo "bench-dll-ab: $workload, Middle point $middle, run $rep, $which" >&2
        log="$out/ab-$which-$middle.log"
        merged="$out/ab-$which-$middle.obj"
        run=0
        wine "$build/bin/cnp-standin.exe" --plugin "$(cnp_windows_path "$dll")" --bench 1 --distance "$distance" \
          --middle-point "$middle" --output "$(cnp_windows_path "$merged")" "$(cnp_windows_path "$stl")" \
          </dev/null >"$log" 2>&1 || run=$?
        if [ "$run" != 0 ]; then
          echo "bench-dll-ab: the stand-in failed with the $which DLL (exit $run):" >&2
          cat "$log" >&2
          exit 1
        fi
        # Every run's mesh against the first run's, the current DLL's (the
        # first pair starts with it).
        reference="$out/ab-reference-$middle.obj"
        same=1
        if [ "$rep" = 1 ] && [ "$which" = current ]; then
          mv "$merged" "$reference"
        else
          cmp -s "$merged" "$reference" || same=0
          rm -f "$merged"
        fi
        echo "workload=$workload dll=$which middle=$middle rep=$rep same=$same $(grep '^bench-data' "$log")" >>"$results"
      done
    done
    rm -f "$out/ab-reference-$middle.obj"
  done
done

{
  echo "The DLL's first merge, this tree against $commit, in the stand-in's"
  echo "32-bit process under $(wine --version); medians of $reps fresh processes each, alternating;"
  echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
} | tee "$out/ab.md"
python3 bench/dll/ab_table.py "$results" | tee -a "$out/ab.md" || status=$?
exit "$status"
