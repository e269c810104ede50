#!/usr/bin/env bash
# Takes docs/dialog.png: the module's parameters dialog as the sample run shows
# it, on a Wine virtual desktop (which draws the caption) on a private Xvfb.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" --target connect_near_points sample_merge_run >/dev/null

# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh
trap cnp_wine_stop EXIT
cnp_xvfb_start
cnp_wine_setup "$repo/build/windows"

mkdir -p docs
shot=$(mktemp --suffix=.png)
(cd build/windows/bin && timeout 60 wine explorer /desktop=cnp,480x320 sample_merge_run.exe --hold 6 \
   </dev/null >/dev/null 2>&1) &
runner=$!
sleep 4
import -display "$DISPLAY" -window root "$shot"
wait "$runner" || true
# The virtual desktop sits at the top left corner of the screen.
convert "$shot" -crop 480x320+0+0 +repage docs/dialog.png
rm -f "$shot"
echo "wrote docs/dialog.png"
