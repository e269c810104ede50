#!/usr/bin/env bash
# The main job: builds "Connect near points.dll" and runs one whole merge of a
# sample mesh in the test host under Wine, with the module's real dialog
# driven automatically, printing the messages exchanged and the result box.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

scripts/install-deps.sh --windows
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" --target connect_near_points sample_merge_run >/dev/null

# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh
trap cnp_wine_stop EXIT
cnp_xvfb_start
cnp_wine_setup "$repo/build/windows"

cd build/windows/bin
status=0
timeout 120 wine sample_merge_run.exe </dev/null || status=$?
exit "$status"
