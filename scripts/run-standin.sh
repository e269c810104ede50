#!/usr/bin/env bash
# Runs the stand-in modeller (tools/standin) under Wine: it loads
# "Connect near points.dll", offers it mesh files as the modeller would,
# answers the parameters dialog and prints what the module reports.
#
#   scripts/run-standin.sh                          the sample cube soup
#   scripts/run-standin.sh MESH [STAND-IN OPTIONS]  your own .stl, .obj or .ply
#   scripts/run-standin.sh A.stl B.obj C.ply --out-dir DIR
#                                                   several files, one Wine start
#   scripts/run-standin.sh MESH --interactive       the dialog waits for you on your
#                                                   own display ($DISPLAY)
#
# The dialog is answered with its own defaults (distance 5, Middle point on)
# unless --distance or --middle-point say otherwise. With one mesh the result
# goes to build/standin-out/<name>.merged.obj unless -o or --out-dir is given;
# with several, to build/standin-out/ under their own names unless --out-dir
# is given. Paths (meshes, -o, --out-dir, --select-list, --plugin) are taken
# relative to the folder you are in, and the program runs in that folder.
# Every option of the program is listed by
#   scripts/run-standin.sh --help
# Several runs may go on at the same time: each has its own Wine session.
# Exit code: the stand-in's; 1 as well when it reported success but did not
# write the output. Ctrl-C (or SIGTERM) at any moment leaves no temporary
# file, Wine prefix or Wine process behind: exit 130 (143 for SIGTERM before
# the program started) means the output under way was not put in place, and
# whatever was there stays as it was; once the output is in place the run
# ends with the program's own code (0).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$repo/build/windows"
caller=$PWD
# shellcheck source=scripts/wine-env.sh
. "$repo/scripts/wine-env.sh"
# Ctrl-C while the build is checked ends the run once the command under way
# has (a command that catches the signal would otherwise let the run go on).
cnp_session_traps
# For tests: CNP_STANDIN_PAUSE_AT=start (its traps set, before the build) or
# clean-up (the program ended, before the session's clean-up) stops the run
# there until an interrupt comes, at most 300 s; the program has moments of
# its own (read, weld, write, placed). A trap that ends the run ends the
# wait; one that lets the run go on writes a line to pause_fd.
pause_fd=""
pause_for_interrupt() {
  local fifo start=$SECONDS
  [ "${CNP_STANDIN_PAUSE_AT:-}" = "$1" ] || return 0
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  exec {pause_fd}<>"$fifo"
  rm -f "$fifo"
  echo "run-standin.sh: paused at $1 until an interrupt comes" >&2
  read -r -t 300 -u "$pause_fd" _ || true
  exec {pause_fd}<&-
  pause_fd=""
  if [ $((SECONDS - start)) -ge 300 ]; then
    echo "run-standin.sh: no interrupt came within 300 s of the pause at $1; going on" >&2
  fi
}
pause_for_interrupt start

# A path as the caller typed it, for the program: Windows paths and relative
# ones stay as they are (the program runs in the caller's folder, so they
# mean the same there and its messages name them as typed), absolute Unix
# ones are spelt for Windows. Sets `converted`, and `unix_path` when the path
# was a Unix one.
convert_path() {
  case "$1" in
    [A-Za-z]:*|*\\*) converted=$1; unix_path="" ;;
    /*) unix_path=$(realpath -m -s -- "$1"); converted=$(cnp_windows_path "$unix_path") ;;
    *) unix_path=$(realpath -m -s -- "$1"); converted=$1 ;;
  esac
}

meshes=()
interactive=0
args=()
output=""
output_unix=""
out_dir=""
writes_output=1
while [ $# -gt 0 ]; do
  a=$1
  shift
  case "$a" in
    --interactive) interactive=1 ;;
    -h|--help) writes_output=0 ;;
  esac
  # An option whose value is missing would take the next word this script
  # adds (its own -o, a mesh) for its value: refused here.
  case "$a" in
    -o|--output|--out-dir|--select-list|--plugin|--distance|--middle-point|--mode|--language|--bench)
      if [ $# -eq 0 ]; then
        echo "run-standin.sh: $a needs a value" >&2
        exit 2
      fi ;;
    --select-box)
      if [ $# -lt 6 ]; then
        echo "run-standin.sh: --select-box needs six values (x0 y0 z0 x1 y1 z1), and $# came" >&2
        exit 2
      fi ;;
  esac
  case "$a" in
    -o|--output|--out-dir|--select-list|--plugin)
      convert_path "$1"
      shift
      case "$a" in
        -o|--output) output=$converted; output_unix=$unix_path ;;
        --out-dir) out_dir=$converted ;;
      esac
      args+=("$a" "$converted")
      ;;
    --distance|--middle-point|--mode|--language|--bench)
      args+=("$a" "$1")
      shift
      ;;
    --select-box)
      args+=("$a" "${@:1:6}")
      shift 6
      ;;
    -*) args+=("$a") ;;
    *)
      convert_path "$a"
      meshes+=("$converted")
      ;;
  esac
done
if [ "${#meshes[@]}" -eq 0 ] && [ "$writes_output" = 1 ]; then
  convert_path "$repo/samples/cube-soup.stl"
  meshes+=("$converted")
fi
if [ "$interactive" = 1 ] && [ -z "${DISPLAY:-}" ]; then
  echo "run-standin.sh: --interactive needs a display, and \$DISPLAY is not set" >&2
  exit 1
fi
if [ -z "$output" ] && [ -z "$out_dir" ] && [ "$writes_output" = 1 ]; then
  mkdir -p "$repo/build/standin-out"
  if [ "${#meshes[@]}" -eq 1 ]; then
    name=${meshes[0]##*[\\/]}
    output_unix="$repo/build/standin-out/${name%.*}.merged.obj"
    output=$(cnp_windows_path "$output_unix")
    args+=(-o "$output")
  else
    args+=(--out-dir "$(cnp_windows_path "$repo/build/standin-out")")
  fi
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

# The program runs in the caller's folder, so that any path it is given
# relative (Windows spellings too) means what the caller meant.
cd "$caller"
status=0
if [ "$writes_output" = 1 ] && [ -n "$output_unix" ]; then
  cnp_run_writing "$output_unix" cnp_run_interruptible wine "$build/bin/cnp-standin.exe" "${args[@]}" \
    "${meshes[@]}" </dev/null || status=$?
else
  cnp_run_interruptible wine "$build/bin/cnp-standin.exe" "${args[@]}" "${meshes[@]}" </dev/null || status=$?
fi
# Once the program has ended its code stands (cnp_run_interruptible ignores
# interrupts from then on); the clean-up follows.
trap '[ -z "$pause_fd" ] || echo >&"$pause_fd"' INT TERM HUP
pause_for_interrupt clean-up
trap '' INT TERM HUP
exit "$status"
