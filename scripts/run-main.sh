#!/usr/bin/env bash
# The main job: builds "Connect near points.dll" and runs it under Wine twice,
# with the module's real dialog answered automatically each time:
#   1. one whole merge of a small mesh in the test host, printing every message
#      exchanged with the module and the result box;
#   2. the stand-in modeller on the sample cube soup shipped in samples/,
#      printing the result box and a summary, and writing the welded mesh.
# Several runs may go on at the same time: each has its own Wine session.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh

scripts/install-deps.sh --windows
build_main() {
  cmake --preset windows >/dev/null &&
    cmake --build --preset windows -j "${CNP_JOBS:-$(nproc)}" \
      --target connect_near_points sample_merge_run cnp_standin >/dev/null
}
cnp_locked build/windows build_main
cnp_wine_session "$repo/build/windows"

status=0
echo "== one merge in the test host"
(cd build/windows/bin && timeout 120 wine sample_merge_run.exe </dev/null) || status=$?

echo
echo "== the stand-in modeller on samples/cube-soup.stl"
mkdir -p build/standin-out
merged=build/standin-out/cube-soup.merged.obj
cnp_run_writing "$merged" timeout 120 wine build/windows/bin/cnp-standin.exe "$(cnp_windows_path samples/cube-soup.stl)" \
  --distance 1 --middle-point off -o "$(cnp_windows_path "$merged")" </dev/null || status=$?
exit "$status"
