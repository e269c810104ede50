#!/usr/bin/env bash
# Takes docs/dialog.png: the module's parameters dialog as the sample run shows
# it, on a Wine virtual desktop (which draws the caption) on a private Xvfb.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh

build_dialog() {
  cmake --preset windows >/dev/null &&
    cmake --build --preset windows -j "${CNP_JOBS:-$(nproc)}" --target connect_near_points sample_merge_run >/dev/null
}
cnp_locked build/windows build_dialog
# Its own display: the screenshot shows this run's desktop and nothing else.
cnp_wine_session "$repo/build/windows"

mkdir -p docs
shot="$WINEPREFIX/dialog-shot.png"
(cd build/windows/bin && timeout 60 wine explorer /desktop=cnp,480x320 sample_merge_run.exe --hold 6 \
   </dev/null >/dev/null 2>&1) &
runner=$!
sleep 4
import -display "$DISPLAY" -window root "$shot"
wait "$runner" || true
# The virtual desktop sits at the top left corner of the screen.
convert "$shot" -crop 480x320+0+0 +repage "$WINEPREFIX/dialog.png"
mv -f "$WINEPREFIX/dialog.png" docs/dialog.png
echo "wrote docs/dialog.png"
