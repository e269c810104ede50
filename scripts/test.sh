#!/usr/bin/env bash
# The project's test command. Installs what a fresh Debian machine lacks, builds
# every configuration and runs every suite; exits non-zero if any fails.
# CNP_JOBS=N limits the build and test jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${CNP_JOBS:-$(nproc 2>/dev/null || echo 2)}
export CNP_JOBS=$jobs
failed=()
passed=0

# A suite's time; background_result sets it to the background suite's own.
suite_seconds=""
run_suite() {
  local name=$1 start=$SECONDS
  shift
  echo
  echo "==== $name"
  suite_seconds=""
  if "$@"; then
    echo "==== $name: passed (${suite_seconds:-$((SECONDS - start))} s)"
    passed=$((passed + 1))
  else
    echo "==== $name: FAILED (${suite_seconds:-$((SECONDS - start))} s)"
    failed+=("$name")
  fi
}

# A suite that runs in the background beside the next ones, its output kept
# in build/suite-logs/ and shown when it is reported.
declare -A background=()
start_suite() {
  local key=$1
  shift
  mkdir -p build/suite-logs
  rm -f "build/suite-logs/$key.seconds"
  # The suite's own duration, from its start to its end, not to its report.
  (
    start=$SECONDS status=0
    "$@" || status=$?
    echo $((SECONDS - start)) >"build/suite-logs/$key.seconds"
    exit "$status"
  ) >"build/suite-logs/$key.log" 2>&1 &
  background[$key]=$!
}
background_result() {
  local key=$1 status=0
  wait "${background[$key]}" || status=$?
  cat "build/suite-logs/$key.log"
  suite_seconds=$(cat "build/suite-logs/$key.seconds" 2>/dev/null || true)
  return "$status"
}

# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh

native_build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"
}

# Builds under the build tree's lock, so that runs at once from one checkout
# never build into the same tree together.
native_suite() {
  local preset=$1
  cnp_locked "build/$preset" native_build "$preset" &&
    ctest --preset "$preset" -j "$jobs"
}

scripts/install-deps.sh --windows

run_suite "native tests" native_suite native
run_suite "native tests under ASan and UBSan" native_suite sanitize
run_suite "native tests under valgrind" scripts/test-valgrind.sh
run_suite "clang-tidy" scripts/check-tidy.sh
# The bounded fuzzing (its own clang build, then a fixed time per target) runs
# beside the Windows suite, and so do stand-in runs started while the Windows
# tests' ctest is going on, each in a Wine session of its own; both are
# reported after the Windows suite.
start_suite fuzz scripts/test-fuzz.sh
mkdir -p build
ctest_state=$(mktemp build/ctest-state.XXXXXX)
start_suite parallel-runs scripts/test-parallel-runs.sh --beside "$ctest_state"
start_suite interrupted-runs scripts/test-interrupted-runs.sh --beside "$ctest_state"
run_suite "Windows DLL tests under Wine" env CNP_CTEST_STATE="$ctest_state" scripts/test-windows.sh
run_suite "fuzzing (bounded), beside the Windows suite" background_result fuzz
run_suite "stand-in runs at once, beside the Windows tests" background_result parallel-runs
run_suite "stand-in runs interrupted, beside the Windows tests" background_result interrupted-runs
rm -f "$ctest_state"

echo
if [ "${#failed[@]}" -ne 0 ]; then
  echo "test.sh: failed suites: ${failed[*]}"
fi
echo "suites: $passed passed, ${#failed[@]} failed"
[ "${#failed[@]}" -eq 0 ]
