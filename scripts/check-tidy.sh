#!/usr/bin/env bash
# Runs clang-tidy with the checks in .clang-tidy over the merge core, the mesh
# formats, the stand-in's platform-free parts, the native tests and the fuzz
# targets; any warning is an error.
# Uses the compile commands of the native build (configured here if needed)
# and of the fuzz build.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=${CNP_JOBS:-$(nproc 2>/dev/null || echo 2)}
# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh
cnp_locked build/native cmake --preset native >/dev/null
cnp_locked build/fuzz cmake -S fuzz -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# Test-only relaxation: the tests lay meshes out in rows with integer division
# (k / 200 is the row of vertex k) and convert the row to float on purpose.
test_checks='-bugprone-integer-division'

# The logs of this run only, removed when nothing was found.
mkdir -p build/tidy
logs=$(mktemp -d build/tidy/run.XXXXXX)

tidy() {  # build dir, extra checks (- for none), file
  local out extra=()
  out="$logs/$(echo "$3" | tr / _).log"
  if [ "$2" != - ]; then extra=(--checks="$2"); fi
  if clang-tidy -p "$1" --quiet "${extra[@]}" "$3" >"$out" 2>&1; then
    return 0
  fi
  cat "$out"
  return 1
}
export -f tidy
export logs

status=0
{
  for f in merge/*.cpp; do echo build/native - "$f"; done
  for f in formats/*.cpp; do echo build/native - "$f"; done
  for f in tools/standin/degenerate_faces.cpp tools/standin/progress_meter.cpp tools/standin/run_summary.cpp \
           tools/standin/standin_options.cpp tools/standin/temporary_name.cpp tools/standin/windows_names.cpp; do
    echo build/native - "$f"
  done
  for f in tests/native/*.cpp tests/formats/*_test.cpp tests/formats/format_fixtures.cpp tests/standin/*_test.cpp; do
    [ -f "$f" ] && echo build/native "$test_checks" "$f"
  done
  for f in fuzz/*.cpp; do echo build/fuzz - "$f"; done
} | xargs -P "$jobs" -n 3 bash -c 'tidy "$@"' _ || status=1

if [ "$status" -ne 0 ]; then
  echo "check-tidy: findings above (logs in $logs)"
  exit 1
fi
rm -rf "$logs"
echo "check-tidy: no findings"
