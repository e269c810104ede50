#!/usr/bin/env bash
# Builds the 32-bit Windows DLL and its tests, builds the native merge
# reference, and runs every Windows test under Wine on a private Xvfb display.
# Exit code: ctest's.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

scripts/install-deps.sh --windows

# Merge results of the native build, which the Windows build must reproduce
# byte for byte.
cmake -S tools/merge_reference -B build/reference -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/reference -j "$(nproc)" >/dev/null
build/reference/merge_reference build/reference/merge_reference.bin

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"

# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh
trap cnp_wine_stop EXIT
cnp_xvfb_start
cnp_wine_setup "$repo/build/windows"

status=0
ctest --preset windows </dev/null || status=$?
exit "$status"
