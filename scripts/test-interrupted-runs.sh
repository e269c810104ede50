#!/usr/bin/env bash
# Shows that Ctrl-C at any moment of scripts/run-standin.sh leaves nothing
# behind and that its exit code says whether the output was put in place.
# Runs, at once, the stand-in on a generated soup of 180,000 triangles (an
# OBJ of some 10 MB to write), each run in a process group of its own as a
# terminal runs a command, over an old output that must survive every
# interrupt before the new one is in place. Each run is told to pause at one
# moment (CNP_STANDIN_PAUSE_AT, see tools/standin/interruption.h) and says
# when it is there; only then is SIGINT sent to its group (what Ctrl-C does),
# so the interrupt lands at that moment and no other:
#
#   start     the script, its traps set, before the build check and Wine session
#   read      the program, its output checked, about to read the mesh
#   weld      the program, the mesh read, before the plug-in's command
#   write     the program, the first megabyte of the output's temporary file written
#   placed    the program, the output in place: the run must still end with 0
#   clean-up  the script, the program ended, before the Wine session's clean-up: 0
#   script    the program before the weld, SIGINT to the script alone (kill -INT PID)
#   batch     two files, the first one's output in place, SIGINT to the script
#             alone: the second file is never read
#   killed    SIGKILL to the group while writing, then a run to the same output
#
# and checks for each: no temporary file beside the output, no Wine prefix,
# display or process of its session left, and exit 130 with the old output as
# it was, or exit 0 with a whole new one. Every wait is bounded and names
# what it waited for.
#
#   scripts/test-interrupted-runs.sh                the runs on their own
#   scripts/test-interrupted-runs.sh --beside FILE  the runs while another run's
#                                                   ctest is going on (as in
#                                                   scripts/test-parallel-runs.sh)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

beside=""
case "${1:-}" in
  --beside) beside=$2 ;;
  "") ;;
  *) echo "test-interrupted-runs: unknown option $1" >&2; exit 2 ;;
esac

fail() { echo "test-interrupted-runs: $*" >&2; exit 1; }

if [ -n "$beside" ]; then
  waited=0
  until [ "$(cat "$beside" 2>/dev/null)" = running ]; do
    [ "$(cat "$beside" 2>/dev/null)" = finished ] && fail "the other run ended before its ctest started"
    [ "$waited" -lt 36000 ] || fail "the other run's ctest did not start within an hour"
    sleep 0.1
    waited=$((waited + 1))
  done
fi

mkdir -p "$repo/build"
work=$(mktemp -d "$repo/build/interrupted-runs.XXXXXX")
trap 'rm -rf "$work"' EXIT
runs="$repo/build/windows/wine-runs"
# How long a run may take to reach its moment, and to end once signalled
# (minutes: a loaded machine, three test commands at once, the build check).
patience=300

# A height field of 300 x 300 cells as a binary STL soup: every corner its
# own vertex, so the weld has work and the OBJ written is some 10 MB.
python3 - "$work/soup.stl" <<'PY'
import math, struct, sys
n = 300
h = lambda x, y: math.sin(x * 0.05) * math.cos(y * 0.07) * 20
tri = struct.Struct("<12fH")
out = bytearray(b"\0" * 80 + struct.pack("<I", 2 * n * n))
for y in range(n):
    for x in range(n):
        a = (x, y, h(x, y)); b = (x + 1, y, h(x + 1, y))
        c = (x, y + 1, h(x, y + 1)); d = (x + 1, y + 1, h(x + 1, y + 1))
        out += tri.pack(0, 0, 1, *a, *b, *d, 0)
        out += tri.pack(0, 0, 1, *a, *d, *c, 0)
open(sys.argv[1], "wb").write(out)
PY

# The prefix of the session run by the script PID (empty until it exists).
prefix_of() {
  local run pid
  for run in "$runs"/run.*; do
    [ -f "$run/.cnp-owner" ] || continue
    read -r pid _ 2>/dev/null <"$run/.cnp-owner" || continue
    [ "$pid" = "$1" ] && { echo "$run"; return 0; }
  done
  return 0
}

# The processes that have PREFIX in their environment (Wine's server and
# programs of that session).
prefix_processes() {
  local p
  for p in /proc/[0-9]*; do
    grep -qzx "WINEPREFIX=$1" "$p/environ" 2>/dev/null && echo "${p#/proc/}"
  done
  return 0
}

# Whether PID is a process that has not ended (a zombie has).
alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# start_run DIR PAUSE ARGS...: run-standin.sh ARGS as a terminal starts a
# command (a process group of its own, SIGINT not ignored, as it would be for
# a background job of a script), told to pause at PAUSE; sets `pid`.
start_run() {
  local dir=$1 pause=$2
  shift 2
  CNP_STANDIN_PAUSE_AT=$pause python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setpgid(0, 0)
os.execvp(sys.argv[1], sys.argv[1:])' scripts/run-standin.sh "$@" >"$dir/log" 2>&1 &
  pid=$!
}

# await_pause PID LOG WHO MOMENT: waits until LOG says WHO (the script or the
# program) paused at MOMENT; fails, naming it, when the run ends first or
# takes longer than $patience seconds.
await_pause() {
  local pid=$1 log=$2 line="$3: paused at $4 " waited=0
  until grep -qF "$line" "$log" 2>/dev/null; do
    if ! alive "$pid"; then
      echo "the run ended before it said \"$line\""
      return 1
    fi
    if [ "$waited" -ge $((patience * 20)) ]; then
      echo "the run did not say \"$line\" within $patience s"
      return 1
    fi
    sleep 0.05
    waited=$((waited + 1))
  done
}

# finish PID: waits for the run to end (at most $patience seconds, then kills
# its group) and sets `status`; prints a problem when it had to kill it.
finish() {
  local waited=0
  while alive "$1"; do
    if [ "$waited" -ge $((patience * 10)) ]; then
      echo "the run did not end within $patience s of its signal; killed"
      kill -KILL -- "-$1" 2>/dev/null || true
      break
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  status=0
  # Quiet: bash would name a job killed outright on stderr.
  wait "$1" 2>/dev/null || status=$?
}

# interrupt_at_pause PID LOG WHO MOMENT TARGET: once LOG says WHO paused at
# MOMENT, sends SIGINT to TARGET (the run's group -PID, or the script PID
# alone) and sets `prefix` and `display` to the run's Wine prefix and display
# as they were then; then waits for the run (finish: sets `status`) and
# prints a problem when the run paused and went on without the interrupt.
interrupt_at_pause() {
  local pid=$1 log=$2 target=$5
  if await_pause "$pid" "$log" "$3" "$4"; then
    prefix=$(prefix_of "$pid")
    display=$(pgrep -P "$pid" -x Xvfb || true)
    kill -INT -- "$target"
  fi
  finish "$pid"
  if grep -q 'no interrupt came' "$log"; then echo "the interrupt did not reach the run where it paused"; fi
}

# left_behind DIR PID PREFIX DISPLAY: the problems a run of the script PID
# left: temporary files in DIR (unless empty), its Wine prefix, its display and the
# processes of its session.
left_behind() {
  local dir=$1 pid=$2 prefix=$3 display=$4 p left waited=0
  if [ -n "$dir" ] && compgen -G "$dir/.*.tmp" >/dev/null; then echo "left a temporary file: $(cd "$dir" && echo .*.tmp)"; fi
  [ -z "$(prefix_of "$pid")" ] || echo "left its Wine prefix $(prefix_of "$pid")"
  [ -z "$prefix" ] || [ ! -d "$prefix" ] || echo "left its Wine prefix $prefix"
  for p in $display $([ -z "$prefix" ] || prefix_processes "$prefix"); do
    # A process killed with its parent may take a moment to go.
    while alive "$p" && [ "$waited" -lt 100 ]; do sleep 0.05; waited=$((waited + 1)); done
    if alive "$p" && left=$(ps -o pid=,stat=,comm= -p "$p" 2>/dev/null); then
      echo "left a process of its session: $left"
    fi
  done
}

old_output="# the output of an earlier run, which an interrupted run must leave as it is"

# whole_output FILE: whether FILE is the welded soup (all its faces).
whole_output() { [ -s "$1" ] && [ "$(grep -c '^f ' "$1")" = 180000 ]; }

# interrupt MOMENT: one run, interrupted at MOMENT; writes what it found to
# $work/MOMENT.result: the exit code, then one problem a line.
interrupt() {
  local moment=$1 dir=$work/$1 pause=$1 target who=cnp-standin status=unknown prefix display="" expect=130
  mkdir -p "$dir"
  local output=$dir/out.obj
  echo "$old_output" >"$output"
  case "$moment" in
    start) who="run-standin.sh" ;;
    script) pause=weld ;;
    placed) expect=0 ;;
    clean-up) who="run-standin.sh"; expect=0 ;;
  esac
  {
    start_run "$dir" "$pause" "$work/soup.stl" --distance 1 -o "$output"
    target=-$pid
    [ "$moment" = script ] && target=$pid
    interrupt_at_pause "$pid" "$dir/log" "$who" "$pause" "$target"
    left_behind "$dir" "$pid" "$prefix" "$display"
    case "$status" in
      0) whole_output "$output" || echo "exited 0 without a whole output" ;;
      130) [ "$(cat "$output")" = "$old_output" ] || echo "exited 130 but the old output was not left as it was" ;;
    esac
    [ "$status" = "$expect" ] || echo "exited $status, not $expect"
    if [ "$moment" = write ] && ! grep -q 'interrupted while writing' "$dir/log"; then
      echo "did not say it was interrupted while writing"
    fi
  } >"$dir.problems"
  echo "$status" >"$dir.result"
}

# A batch of two files, interrupted once the first one's output is in place:
# that output stays, and the second file is not even read.
batch() {
  local dir=$work/batch prefix display=""
  mkdir -p "$dir/in" "$dir/out"
  cp samples/cube-soup.stl "$dir/in/first.stl"
  cp samples/cube-soup.stl "$dir/in/second.stl"
  {
    start_run "$dir" placed "$dir/in/first.stl" "$dir/in/second.stl" --distance 1 --out-dir "$dir/out"
    # To the script alone, which hands the program one interrupt: a group's
    # Ctrl-C would give it a second one (the script's), which could end the
    # next file at once and hide a run that went on to it.
    interrupt_at_pause "$pid" "$dir/log" cnp-standin placed "$pid"
    left_behind "$dir/out" "$pid" "$prefix" "$display"
    [ "$status" = 130 ] || echo "exited $status, not 130"
    [ -s "$dir/out/first.stl" ] || echo "the first file's output, in place before the interrupt, is not there"
    [ ! -e "$dir/out/second.stl" ] || echo "the second file was written after the interrupt"
    if grep -q 'second\.stl: [0-9]* vertices' "$dir/log"; then echo "the second file was read after the interrupt"; fi
  } >"$dir.problems"
  echo "$status" >"$dir.result"
}

# Killed outright while writing: its display goes with it; the next run to
# that output succeeds and leaves no temporary file and nothing of the
# killed run's session.
killed() {
  local dir=$work/killed prefix="" display="" again=unknown killed_pid
  mkdir -p "$dir"
  local output=$dir/out.obj
  echo "$old_output" >"$output"
  {
    start_run "$dir" write "$work/soup.stl" --distance 1 -o "$output"
    if await_pause "$pid" "$dir/log" cnp-standin write; then
      prefix=$(prefix_of "$pid")
      display=$(pgrep -P "$pid" -x Xvfb || true)
      [ -n "$display" ] || echo "found no Xvfb of the run to watch"
      kill -KILL -- "-$pid"
    fi
    finish "$pid"
    [ "$status" = 137 ] || echo "the run killed with SIGKILL exited $status"
    [ "$(cat "$output")" = "$old_output" ] || echo "the old output was not left as it was"
    mv "$dir/log" "$dir/killed.log"
    killed_pid=$pid
    start_run "$dir" none "$work/soup.stl" --distance 1 -o "$output"
    finish "$pid"
    again=$status
    [ "$again" = 0 ] || echo "the next run to the output exited $again"
    whole_output "$output" || echo "the next run to the output did not write it whole"
    # Everything of the killed run is gone now: its display at once, its
    # prefix and server by the next run's clean-up of stale sessions.
    left_behind "$dir" "$killed_pid" "$prefix" "$display"
    left_behind "" "$pid" "" ""
  } >"$dir.problems"
  echo "137, then $again" >"$dir.result"
}

moments=(start read weld write placed clean-up script)
cases=("${moments[@]}" batch killed)
declare -A job=()
for moment in "${moments[@]}"; do
  interrupt "$moment" &
  job[$moment]=$!
done
batch &
job[batch]=$!
killed &
job[killed]=$!
for c in "${cases[@]}"; do
  wait "${job[$c]}" || true
done

# The runs began while the other ctest was running; which of the two ends
# first is a matter of the machine's speed, not a fault, and is only told.
beside_note=""
if [ -n "$beside" ] && [ "$(cat "$beside" 2>/dev/null)" != running ]; then
  beside_note=" (the ctest beside them ended first)"
fi

problems=()
summary=()
for c in "${cases[@]}"; do
  [ -f "$work/$c.result" ] || { problems+=("$c: no result"); continue; }
  summary+=("$c: exit $(cat "$work/$c.result")")
  while IFS= read -r line; do
    problems+=("$c: $line")
  done <"$work/$c.problems"
done

if [ "${#problems[@]}" -ne 0 ]; then
  for c in "${cases[@]}"; do
    for log in "$work/$c"/*log; do
      echo "---- $c (${log##*/}):"
      cat "$log" 2>/dev/null || true
    done
  done
  printf 'test-interrupted-runs: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "test-interrupted-runs: Ctrl-C at ${#moments[@]} moments, in a batch and a run killed while writing left nothing behind (${summary[*]})$beside_note"
