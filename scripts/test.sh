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

run_suite() {
  local name=$1
  shift
  echo
  echo "==== $name"
  if "$@"; then
    echo "==== $name: passed"
    passed=$((passed + 1))
  else
    echo "==== $name: FAILED"
    failed+=("$name")
  fi
}

native_suite() {
  local preset=$1
  cmake --preset "$preset" >/dev/null &&
    cmake --build --preset "$preset" -j "$jobs" &&
    ctest --preset "$preset" -j "$jobs"
}

scripts/install-deps.sh --windows

run_suite "native tests" native_suite native
run_suite "native tests under ASan and UBSan" native_suite sanitize
run_suite "native tests under valgrind" scripts/test-valgrind.sh
run_suite "clang-tidy" scripts/check-tidy.sh
run_suite "fuzzing (bounded)" scripts/test-fuzz.sh
# Stand-in runs at once, started while the Windows tests' ctest is going on
# beside them in a Wine session of its own; reported after the Windows suite.
mkdir -p build
ctest_state=$(mktemp build/ctest-state.XXXXXX)
scripts/test-parallel-runs.sh --beside "$ctest_state" >build/parallel-runs.log 2>&1 &
parallel_runs=$!
run_suite "Windows DLL tests under Wine" env CNP_CTEST_STATE="$ctest_state" scripts/test-windows.sh
parallel_result() {
  local status=0
  wait "$parallel_runs" || status=$?
  cat build/parallel-runs.log
  rm -f "$ctest_state"
  return "$status"
}
run_suite "stand-in runs at once, beside the Windows tests" parallel_result

echo
if [ "${#failed[@]}" -ne 0 ]; then
  echo "test.sh: failed suites: ${failed[*]}"
fi
echo "suites: $passed passed, ${#failed[@]} failed"
[ "${#failed[@]}" -eq 0 ]
