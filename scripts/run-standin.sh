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
# given. Paths (the mesh, -o, --select-list, --plugin) are taken relative to
# the folder you are in. Every option of the program is listed by
#   scripts/run-standin.sh --help
# Several runs may go on at the same time: each has its own Wine session.
# Exit code: the stand-in's; 1 as well when it reported success but did not
# write the output.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$repo/build/windows"
# shellcheck source=scripts/wine-env.sh
. "$repo/scripts/wine-env.sh"

# A path as the caller typed it, for the program: Windows paths stay as they
# are, Unix ones are resolved against the caller's folder. Sets `converted`,
# and `unix_path` when the path was a Unix one.
convert_path() {
  case "$1" in
    [A-Za-z]:*|*\\*) converted=$1; unix_path="" ;;
    *) unix_path=$(realpath -m -s -- "$1"); converted=$(cnp_windows_path "$unix_path") ;;
  esac
}

mesh=$repo/samples/cube-soup.stl
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  mesh=$1
  shift
fi
convert_path "$mesh"
mesh_windows=$converted

interactive=0
args=()
have_answer=0
output=""
output_unix=""
writes_output=1
while [ $# -gt 0 ]; do
  a=$1
  shift
  case "$a" in
    --interactive) interactive=1; continue ;;
    --distance|--middle-point|--cancel|--bench) have_answer=1 ;;
    -h|--help) have_answer=1; writes_output=0 ;;
  esac
  case "$a" in
    -o|--output|--select-list|--plugin)
      if [ $# -eq 0 ]; then
        args+=("$a")
        continue
      fi
      convert_path "$1"
      shift
      if [ "$a" = -o ] || [ "$a" = --output ]; then
        output=$converted
        output_unix=$unix_path
      fi
      args+=("$a" "$converted")
      ;;
    *) args+=("$a") ;;
  esac
done
if [ "$interactive" = 0 ] && [ "$have_answer" = 0 ]; then
  args+=(--distance 1 --middle-point off)
fi
if [ -z "$output" ] && [ "$writes_output" = 1 ]; then
  mkdir -p "$repo/build/standin-out"
  name=$(basename "$mesh")
  output_unix="$repo/build/standin-out/${name%.*}.merged.obj"
  output=$(cnp_windows_path "$output_unix")
  args+=(-o "$output")
fi

cd "$repo"
scripts/install-deps.sh --windows
build_standin() {
  [ -f "$build/CMakeCache.txt" ] || cmake --preset windows >/dev/null
  cmake --build --preset windows -j "${CNP_JOBS:-$(nproc)}" --target cnp_standin connect_near_points >/dev/null
}
# Runs from one checkout build one at a time.
cnp_locked "$build" build_standin

if [ "$interactive" = 1 ]; then
  cnp_wine_session "$build" --use-display
else
  cnp_wine_session "$build"
fi

status=0
if [ "$writes_output" = 1 ] && [ -n "$output_unix" ]; then
  cnp_run_writing "$output_unix" wine "$build/bin/cnp-standin.exe" "${args[@]}" "$mesh_windows" </dev/null ||
    status=$?
else
  wine "$build/bin/cnp-standin.exe" "${args[@]}" "$mesh_windows" </dev/null || status=$?
fi
exit "$status"
