#!/usr/bin/env bash
# The project's test command. Installs what a fresh Debian machine lacks, builds
# every configuration and runs every suite; exits non-zero if any fails.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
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
run_suite "Windows DLL tests under Wine" scripts/test-windows.sh

echo
if [ "${#failed[@]}" -ne 0 ]; then
  echo "test.sh: failed suites: ${failed[*]}"
fi
echo "suites: $passed passed, ${#failed[@]} failed"
[ "${#failed[@]}" -eq 0 ]
