#!/usr/bin/env bash
# The largest triangle soup that "Connect near points.dll" can merge in a
# 32-bit process under Wine, found by bisection over the vertex count with
# tools/limits (cnp-limits.exe): every vertex selected, distance 0.1, both
# Middle point settings, in two layouts:
#   far     no vertex joins and each gets an entry of its own in the search
#           index: the index's worst case
#   welded  a grid of unit squares emitted as a soup (six corners per grid
#           point): the weld of an STL import, one survivor per six vertices
# and in two processes: large-address-aware (up to 4 GiB of address space on a
# 64-bit system) and not (2 GiB). Each run is a fresh process holding only the
# arrays it hands over; the largest count that merges is reported with its
# peak bytes, and the runs just past it must end with the module's failure box
# (or with the host itself unable to hold the mesh), never with a crash.
#
#   scripts/measure-limits.sh            all eight combinations
#   CNP_LIMITS_JOBS=3 scripts/...        run three searches at a time (each takes
#                                        up to 4 GiB of memory; default 1)
#   CNP_LIMITS_ONLY="laa:far:off" ...    only the named combinations
#
# Slow: a run near the limit takes up to half a minute; the eight searches take
# about ten minutes one at a time, under four with CNP_LIMITS_JOBS=3. Results go to build/limits-measure/results.txt.
# Exit code: non-zero when a run crashed or ended in any other way than a merge,
# the failure box or the host's own shortage.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
build="$repo/build/limits"
measure="$repo/build/limits-measure"
jobs=${CNP_LIMITS_JOBS:-1}

# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh
cores=${CNP_JOBS:-$(nproc)}

scripts/install-deps.sh --windows
build_module() {
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$build" -j "$cores" --target connect_near_points >/dev/null
}
build_limits() {
  cmake -S tools/limits -B "$measure" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null &&
    cmake --build "$measure" -j "$cores" >/dev/null
}
cnp_locked "$build" build_module
cnp_locked "$measure" build_limits
dll_dos=$(cnp_windows_path "$build/bin/Connect near points.dll")

cnp_wine_session "$build"

logs="$measure/logs"
rm -rf "$logs"
mkdir -p "$logs"

# Vertex count of size s: far takes 3 s vertices, welded a grid of s x s squares.
vertices_of() { if [ "$1" = far ]; then echo $((3 * $2)); else echo $((6 * $2 * $2)); fi; }

# run PROCESS LAYOUT MIDDLE SIZE LOG: one run; prints its exit code.
run() {
  local exe=cnp-limits.exe status=0
  [ "$1" = 2gb ] && exe=cnp-limits-2gb.exe
  wine "$measure/bin/$exe" --plugin "$dll_dos" --layout "$2" --middle-point "$3" \
    --vertices "$(vertices_of "$2" "$4")" </dev/null >>"$5" 2>&1 || status=$?
  echo "$status"
}

# search PROCESS LAYOUT MIDDLE: bisection to 0.4 % of the count.
search() {
  local process=$1 layout=$2 middle=$3 guess lo=0 hi=0 size status
  local log="$logs/$process-$layout-$middle.log"
  case "$process:$layout" in
    laa:far) guess=12000000 ;; 2gb:far) guess=3000000 ;;
    laa:welded) guess=3500 ;; 2gb:welded) guess=1800 ;;
  esac
  size=$guess
  while :; do
    status=$(run "$process" "$layout" "$middle" "$size" "$log")
    case "$status" in
      0) lo=$size ;;
      1|3) hi=$size ;;
      *) echo "measure-limits: $process $layout Middle point $middle: a run of $(vertices_of "$layout" "$size")" \
              "vertices ended with exit code $status" >&2
         tail -n 1 "$log" >&2
         return 1 ;;
    esac
    if [ "$hi" = 0 ]; then
      size=$((size * 5 / 4))
    elif [ "$lo" = 0 ]; then
      size=$((size * 4 / 5))
      [ "$size" -ge 1 ] || return 1
    elif [ $((hi - lo)) -le $((lo / 256 > 1 ? lo / 256 : 1)) ]; then
      break
    else
      size=$(((lo + hi) / 2))
    fi
  done
  local good bad
  good=$(grep -E "vertices=$(vertices_of "$layout" "$lo") .*outcome=merged" "$log" | tail -n 1)
  bad=$(grep -E "vertices=$(vertices_of "$layout" "$hi") .*outcome=" "$log" | tail -n 1)
  {
    echo "process=$process layout=$layout middle=$middle largest_merged=$(vertices_of "$layout" "$lo")" \
         "first_failed=$(vertices_of "$layout" "$hi")"
    echo "  at the limit: $good"
    echo "  past it:      $bad"
  } >"$logs/$process-$layout-$middle.result"
}

combos=()
for process in laa 2gb; do
  for layout in far welded; do
    for middle in off on; do
      combo="$process:$layout:$middle"
      if [ -z "${CNP_LIMITS_ONLY:-}" ] || [[ " $CNP_LIMITS_ONLY " == *" $combo "* ]]; then
        combos+=("$combo")
      fi
    done
  done
done

failed=0
running=0
for combo in "${combos[@]}"; do
  IFS=: read -r process layout middle <<<"$combo"
  echo "measure-limits: $process $layout Middle point $middle" >&2
  search "$process" "$layout" "$middle" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done

{
  echo "Connect near points.dll under $(wine --version), distance 0.1, every vertex selected"
  for process in laa 2gb; do
    wine "$measure/bin/$([ "$process" = laa ] && echo cnp-limits.exe || echo cnp-limits-2gb.exe)" --probe </dev/null |
      sed "s/^limits: probe/address space, $process:/"
  done
  cat "$logs"/*.result 2>/dev/null
} | tee "$measure/results.txt"
exit "$failed"
