#!/usr/bin/env bash
# Runs the stand-in modeller (tools/standin) under Wine: it loads
# "Connect near points.dll", offers it a mesh file as the modeller would,
# answers the parameters dialog and prints what the module reports.
#
#   scripts/run-standin.sh                          the sample cube soup, distance 1
#   scripts/run-standin.sh MESH [STAND-IN OPTIONS]  your own .obj or .stl
#   scripts/run-standin.sh MESH --interactive       the dialog waits for you on your
#                                                   own display ($DISPLAY)
#
# Without options the dialog is answered with --distance 1 --middle-point off.
# The merged mesh goes to build/standin-out/<name>.merged.obj unless -o is
# given. Every option of the program is listed by
#   scripts/run-standin.sh --help
# Exit code: the stand-in's.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
build="$repo/build/windows"

scripts/install-deps.sh --windows
if [ ! -f "$build/bin/cnp-standin.exe" ] || [ ! -f "$build/bin/Connect near points.dll" ] ||
   [ -n "$(find tools/standin host dialog merge resources -newer "$build/bin/cnp-standin.exe" -type f -print -quit)" ]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$(nproc)" --target cnp_standin connect_near_points >/dev/null
fi

mesh=samples/cube-soup.stl
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  mesh=$1
  shift
fi
interactive=0
args=()
have_answer=0
have_output=0
for a in "$@"; do
  case "$a" in
    --interactive) interactive=1; continue ;;
    --distance|--middle-point|--cancel|--bench) have_answer=1 ;;
    -o|--output) have_output=1 ;;
    -h|--help) have_answer=1; have_output=1 ;;
  esac
  args+=("$a")
done
if [ "$interactive" = 0 ] && [ "$have_answer" = 0 ]; then
  args+=(--distance 1 --middle-point off)
fi
if [ "$have_output" = 0 ]; then
  mkdir -p build/standin-out
  name=$(basename "$mesh")
  args+=(-o "build/standin-out/${name%.*}.merged.obj")
fi
# The mesh's path as Wine sees it (drive Z: is the Unix root); relative paths
# work as they are, since Wine starts in the current folder.
if [ -e "$mesh" ] && [ "${mesh#/}" != "$mesh" ]; then
  mesh="Z:${mesh//\//\\}"
fi

# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh
trap cnp_wine_stop EXIT
if [ "$interactive" = 0 ] || [ -z "${DISPLAY:-}" ]; then
  cnp_xvfb_start
fi
cnp_wine_setup "$build"

status=0
wine "$build/bin/cnp-standin.exe" "${args[@]}" "$mesh" </dev/null || status=$?
exit "$status"
