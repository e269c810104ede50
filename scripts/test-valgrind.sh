#!/usr/bin/env bash
# Runs the native test executables under valgrind's memcheck: uninitialised
# reads (which AddressSanitizer does not see), invalid accesses and leaks in
# the optimised build that the module's own code resembles most. Exits
# non-zero on any finding or failing test.
#
#   scripts/test-valgrind.sh          every native test (about a minute)
#   CNP_VALGRIND_QUICK=1 scripts/test-valgrind.sh
#                                     the differential test's small meshes only
#                                     (about 10 seconds)
#
# The executables run side by side; the differential test is the long one.
# For the origin of an uninitialised value, add VALGRIND_OPTS=--track-origins=yes
# (about 40% slower).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh
build_native() {
  cmake --preset native >/dev/null
  cmake --build --preset native -j "${CNP_JOBS:-$(nproc 2>/dev/null || echo 2)}" >/dev/null
}
cnp_locked build/native build_native

bins=(build/native/tests/native build/native/tests/formats build/native/tests/standin)
# The logs of this run only, so that runs at once keep their own; removed
# when every test ran clean.
mkdir -p build/valgrind
logs=$(mktemp -d build/valgrind/run.XXXXXX)

# The differential test's growth-path meshes (tens of thousands of vertices
# against the quadratic reference) and its medium hostile shapes run natively
# and under the sanitizers; here the allocation test's large mesh takes the
# index through its growth, and the small hostile shapes cover the rest. The
# checks of the sweep reference test a reference, not the merge.
declare -A filter=()
filter[merge_differential_test]='--gtest_filter=-GrowthPaths/*:*MediumHostile*:*SweepReference*'
if [ "${CNP_VALGRIND_QUICK:-0}" = 1 ]; then
  filter[merge_differential_test]='--gtest_filter=-*Medium*:GrowthPaths/*:*SweepReference*'
fi

declare -A path=()
tests=()
for bin in "${bins[@]}"; do
  for exe in "$bin"/*_test; do
    [ -x "$exe" ] || continue
    tests+=("$(basename "$exe")")
    path[$(basename "$exe")]=$exe
  done
done
if [ "${#tests[@]}" -eq 0 ]; then
  echo "test-valgrind: no test executables in ${bins[*]}" >&2
  exit 1
fi

start=$(date +%s)
declare -A pids=()
for t in "${tests[@]}"; do
  # --error-exitcode turns any memcheck error into a failure; definite and
  # indirect leaks count as errors with --leak-check=full.
  valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    "${path[$t]}" ${filter[$t]:-} >"$logs/$t.log" 2>&1 &
  pids[$t]=$!
done

failed=()
for t in "${tests[@]}"; do
  if wait "${pids[$t]}"; then
    echo "test-valgrind: $t clean"
  else
    rc=$?
    failed+=("$t")
    if [ "$rc" = 99 ]; then what="memcheck errors"; else what="test failure (exit $rc)"; fi
    echo "test-valgrind: $t: $what; first lines of $logs/$t.log:"
    grep -E '^==[0-9]+== ' "$logs/$t.log" | head -n 30 || tail -n 30 "$logs/$t.log"
  fi
done
echo "test-valgrind: $(( $(date +%s) - start ))s"

if [ "${#failed[@]}" -ne 0 ]; then
  echo "test-valgrind: failed: ${failed[*]}"
  exit 1
fi
rm -rf "$logs"
echo "test-valgrind: every native test ran clean under valgrind"
