#!/usr/bin/env bash
# Shows that Ctrl-C at any moment of scripts/run-standin.sh leaves nothing
# behind and that its exit code says whether the output was put in place.
# Runs, at once, the stand-in on a generated soup of 180,000 triangles, each
# run in a process group of its own as a terminal runs a command, and sends
# SIGINT to the group (what Ctrl-C does) at one moment each:
#
#   start     while the build is checked and the Wine session starts
#   read      once the plug-in is loaded: the mesh is being read
#   weld      once the mesh is read: the dialog and the merge
#   write     once the output's temporary file exists
#   clean-up  once the program has printed its last line
#   script    once the mesh is read, to the script alone (kill -INT PID)
#
# and checks for each: no temporary file beside the output, no Wine prefix and
# no process of its session left, and exit 130 without an output or exit 0
# with a whole one. An interrupt before the write must give 130; the write
# moment is checked only when the run was caught with its temporary file.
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

# interrupt MOMENT: one run, interrupted at MOMENT; writes its findings to
# $work/MOMENT.result ("hit" or "missed", the exit code, problems).
interrupt() {
  local moment=$1 dir=$work/$1 pid status=0 waited=0 hit=missed prefix="" display="" left p
  mkdir -p "$dir"
  local log=$dir/log output=$dir/out.obj
  # As a terminal starts a command: a process group of its own, and SIGINT
  # not ignored (a background job of a script would have it ignored).
  python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setpgid(0, 0)
os.execvp(sys.argv[1], sys.argv[1:])' scripts/run-standin.sh "$work/soup.stl" --distance 1 -o "$output" >"$log" 2>&1 &
  pid=$!
  local target=-$pid
  [ "$moment" = script ] && target=$pid
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 12000 ]; do
    [ -n "$prefix" ] || prefix=$(prefix_of "$pid")
    case "$moment" in
      start) [ "$waited" -ge 30 ] && hit=hit ;;
      read) grep -q '^plug-in: ' "$log" && hit=hit ;;
      weld|script) grep -q '^mesh: ' "$log" && hit=hit ;;
      write) compgen -G "$dir/.out.obj.cnp-*.tmp" >/dev/null && hit=hit ;;
      clean-up) grep -q '^times: ' "$log" && hit=hit ;;
    esac
    if [ "$hit" = hit ]; then
      kill -INT -- "$target" 2>/dev/null || true
      # The display goes only once the program has ended.
      display=$(pgrep -P "$pid" -x Xvfb || true)
      break
    fi
    sleep 0.005
    waited=$((waited + 1))
  done
  wait "$pid" || status=$?
  {
    echo "$hit $status"
    if compgen -G "$dir/.*.tmp" >/dev/null; then echo "left a temporary file: $(cd "$dir" && echo .*.tmp)"; fi
    [ -z "$(prefix_of "$pid")" ] || echo "left its Wine prefix $(prefix_of "$pid")"
    [ -z "$prefix" ] || [ ! -d "$prefix" ] || echo "left its Wine prefix $prefix"
    for p in $display $([ -z "$prefix" ] || prefix_processes "$prefix"); do
      if left=$(ps -o pid=,stat=,comm= -p "$p" 2>/dev/null) && [[ "$left" != *" Z"* ]]; then
        echo "left a process of its session: $left"
      fi
    done
    case "$status" in
      0)
        if [ ! -s "$output" ] || [ "$(grep -c '^f ' "$output")" != 180000 ]; then
          echo "exited 0 without a whole output"
        fi ;;
      130) [ ! -e "$output" ] || echo "exited 130 but the output is there" ;;
      *) echo "exited $status" ;;
    esac
    if [ "$hit" = hit ] && [ "$status" != 130 ] && case "$moment" in start|read|weld|script) true ;; *) false ;; esac; then
      echo "interrupted before the write, yet exited $status"
    fi
    if [ "$moment" = clean-up ] && [ "$hit" = hit ] && [ "$status" != 0 ]; then
      echo "interrupted after the output was in place, yet exited $status"
    fi
  } >"$dir.result"
}

moments=(start read weld write clean-up script)
declare -A job=()
for moment in "${moments[@]}"; do
  interrupt "$moment" &
  job[$moment]=$!
done
for moment in "${moments[@]}"; do
  wait "${job[$moment]}" || true
done

if [ -n "$beside" ] && [ "$(cat "$beside" 2>/dev/null)" != running ]; then
  fail "the other run's ctest ended before these runs did; nothing was shown beside it"
fi

problems=()
summary=()
for moment in "${moments[@]}"; do
  result=$work/$moment.result
  [ -f "$result" ] || { problems+=("$moment: no result"); continue; }
  read -r hit status <"$result"
  summary+=("$moment: ${hit/hit/interrupted}, exit $status")
  while IFS= read -r line; do
    problems+=("$moment: $line")
  done < <(tail -n +2 "$result")
  # The moments the program's run must reach are sure to come; only the write
  # is brief enough to be missed.
  if [ "$hit" = missed ] && [ "$moment" != write ]; then
    problems+=("$moment: the run ended before the moment came")
  fi
done

if [ "${#problems[@]}" -ne 0 ]; then
  for moment in "${moments[@]}"; do
    echo "---- $moment:"
    cat "$work/$moment/log" 2>/dev/null || true
  done
  printf 'test-interrupted-runs: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "test-interrupted-runs: Ctrl-C at ${#moments[@]} moments left nothing behind (${summary[*]})"
