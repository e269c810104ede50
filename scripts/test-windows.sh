#!/usr/bin/env bash
# Builds the 32-bit Windows DLL and its tests, builds the native merge
# reference, and runs every Windows test under Wine in a session of its own
# (private Xvfb display and Wine prefix), so that other runs from the same
# checkout may go on at the same time.
#
# With CNP_CTEST_STATE=FILE, writes "running" to FILE while ctest runs and
# "finished" once it has ended (or the script failed before it), so that a test can
# start its own runs beside it (scripts/test-parallel-runs.sh --beside FILE).
# Exit code: ctest's.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh
jobs=${CNP_JOBS:-$(nproc)}

state=${CNP_CTEST_STATE:-}
say_state() { if [ -n "$state" ]; then echo "$1" >"$state.part" && mv -f "$state.part" "$state"; fi; }
trap 'say_state finished' EXIT

scripts/install-deps.sh --windows

# Merge results of the native build, which the Windows build must reproduce
# byte for byte. Written beside and renamed, so that a test of another run
# never reads half a file.
build_reference() {
  cmake -S tools/merge_reference -B build/reference -DCMAKE_BUILD_TYPE=Release >/dev/null &&
    cmake --build build/reference -j "$jobs" >/dev/null &&
    build/reference/merge_reference build/reference/merge_reference.bin.part &&
    mv -f build/reference/merge_reference.bin.part build/reference/merge_reference.bin
}
build_windows() {
  cmake --preset windows >/dev/null && cmake --build --preset windows -j "$jobs"
}
cnp_locked build/reference build_reference
cnp_locked build/windows build_windows

cnp_wine_session "$repo/build/windows"
# The session sets its own EXIT trap; the state goes with it.
trap 'say_state finished; cnp_wine_session_end' EXIT

status=0
say_state running
ctest --preset windows -j "$jobs" </dev/null || status=$?
say_state finished
exit "$status"
