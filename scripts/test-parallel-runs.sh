#!/usr/bin/env bash
# Shows that runs from one checkout do not disturb each other: six stand-in
# runs (scripts/run-standin.sh on samples/cube-soup.stl) start together, two
# writing outputs of their own, one told to write into a folder that does
# not exist, and three writing one shared output (two welding, one with
# --no-weld). The two must succeed with the welded cube (8 vertices, 12 faces)
# and their own result box; the third must fail with its own message and a
# non-zero exit; the three sharing an output must all succeed, leaving one
# whole output of one of them and no temporary file; every run must remove
# its Wine prefix and leave a running one's alone. A command that exits 0 without writing its output must not pass for
# a success (cnp_run_writing, which the run scripts wrap their programs in), and an
# option missing its value at the end of the line must be refused (exit 2).
#
#   scripts/test-parallel-runs.sh               the three runs on their own
#   scripts/test-parallel-runs.sh --beside FILE the three runs while another
#                                               run's ctest is going on: waits
#                                               until FILE (CNP_CTEST_STATE of
#                                               scripts/test-windows.sh) says
#                                               "running" (and tells whether it
#                                               still does when the runs have ended)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

beside=""
case "${1:-}" in
  --beside) beside=$2 ;;
  "") ;;
  *) echo "test-parallel-runs: unknown option $1" >&2; exit 2 ;;
esac

fail() { echo "test-parallel-runs: $*" >&2; exit 1; }

if [ -n "$beside" ]; then
  # The Windows suite builds first; from a fresh clone on two cores that takes
  # minutes.
  waited=0
  until [ "$(cat "$beside" 2>/dev/null)" = running ]; do
    [ "$(cat "$beside" 2>/dev/null)" = finished ] && fail "the other run ended before its ctest started"
    [ "$waited" -lt 36000 ] || fail "the other run's ctest did not start within an hour"
    sleep 0.1
    waited=$((waited + 1))
  done
fi

# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh
work=$(mktemp -d "$repo/build/parallel-runs.XXXXXX")
runs="$repo/build/windows/wine-runs"
prefixes() { find "$runs" -mindepth 1 -maxdepth 1 -name 'run.*' 2>/dev/null | sort || true; }
# A run that is still going on, as one of the ctest beside or of another
# checkout would be: a prefix whose owner, a process of this script's,
# lives until the checks are done. Every run clears the prefixes of runs
# that died; this one it must leave alone. (The ctest's own prefixes are no
# witness: a run removes its prefix itself a moment before its process
# ends.)
mkdir -p "$runs"
sleep 3600 >/dev/null 2>&1 &
witness_pid=$!
witness=$(mktemp -d "$runs/run.XXXXXX")
echo "$witness_pid $(cnp_process_stamp "$witness_pid")" >"$witness/.cnp-owner"
trap 'kill "$witness_pid" 2>/dev/null || true; rm -rf "$work" "$witness"' EXIT

all_runs=(a b broken shared1 shared2 shared3)
declare -A pid=()
for run in "${all_runs[@]}"; do
  output="$work/$run.obj"
  options=(--distance 1 --middle-point off)
  case "$run" in
    broken) output="$work/no-such-folder/$run.obj" ;;
    shared3) output="$work/shared.obj"; options=(--no-weld) ;;
    shared*) output="$work/shared.obj" ;;
  esac
  scripts/run-standin.sh samples/cube-soup.stl "${options[@]}" -o "$output" \
    >"$work/$run.log" 2>&1 &
  pid[$run]=$!
done
declare -A status=()
for run in "${all_runs[@]}"; do
  status[$run]=0
  wait "${pid[$run]}" || status[$run]=$?
done

# The runs began while the other ctest was running; which of the two ends
# first is a matter of the machine's speed, not a fault, and is only told.
beside_note=""
if [ -n "$beside" ] && [ "$(cat "$beside" 2>/dev/null)" != running ]; then
  beside_note=" (the ctest beside them ended first)"
fi

problems=()
for run in a b; do
  log="$work/$run.log"
  if [ "${status[$run]}" != 0 ]; then
    problems+=("run $run exited ${status[$run]}")
  elif [ "$(grep -c '^v ' "$work/$run.obj" 2>/dev/null)" != 8 ] ||
       [ "$(grep -c '^f ' "$work/$run.obj" 2>/dev/null)" != 12 ]; then
    problems+=("run $run did not write the welded cube (8 vertices, 12 faces)")
  elif ! grep -q 'Result: 28 points deleted' "$log" || ! grep -q "wrote: .*\\\\$run\\.obj" "$log"; then
    problems+=("run $run did not report its own merge and output")
  fi
done
if [ "${status[broken]}" = 0 ]; then
  problems+=("the run with an output in a missing folder exited 0")
elif ! grep -q 'no-such-folder' "$work/broken.log"; then
  problems+=("the failing run did not name its own output")
fi
for run in a b; do
  grep -q 'no-such-folder' "$work/$run.log" && problems+=("run $run shows the failing run's message")
done
# Runs at once to one output: each puts a whole file in place (the welded
# cube, as run a wrote it, or the soup of 36 vertices), none fails.
for run in shared1 shared2 shared3; do
  [ "${status[$run]}" = 0 ] || problems+=("run $run, writing the shared output, exited ${status[$run]}")
done
if ! cmp -s "$work/shared.obj" "$work/a.obj" &&
   { [ "$(grep -c '^v ' "$work/shared.obj" 2>/dev/null)" != 36 ] ||
     [ "$(grep -c '^f ' "$work/shared.obj" 2>/dev/null)" != 12 ]; }; then
  problems+=("the shared output is not one whole output of one run")
fi
if compgen -G "$work/.*.tmp" >/dev/null; then
  problems+=("temporary files were left: $(cd "$work" && echo .*.tmp)")
fi
# None of these runs may leave its own prefix behind, and the prefix of the
# run still going on must still be there.
for prefix in $(prefixes); do
  read -r owner _ <"$prefix/.cnp-owner" 2>/dev/null || continue
  for run in "${all_runs[@]}"; do
    [ "$owner" = "${pid[$run]}" ] && problems+=("run $run left its Wine prefix $prefix")
  done
done
if [ ! -f "$witness/.cnp-owner" ]; then
  problems+=("the Wine prefix of another run that is still going on went: $witness")
fi
if cnp_run_writing "$work/never-written.obj" true 2>/dev/null; then
  problems+=("a command that wrote nothing passed for a success")
fi
if cnp_run_writing "$work/a.obj" true 2>/dev/null; then
  problems+=("a command that left an earlier output as it was passed for a success")
fi
if ! cnp_run_writing "$work/written.obj" touch "$work/written.obj"; then
  problems+=("a command that wrote its output did not pass")
fi
# An option whose value is missing at the end of the line is refused before
# anything runs, never given the script's own -o or a mesh for its value.
for missing in --distance --middle-point --mode --language --bench -o --output --out-dir --select-list \
  --plugin "--select-box 1 2 3 4 5"; do
  said=""
  refused=0
  # shellcheck disable=SC2086 # the option and its values as separate words
  said=$(scripts/run-standin.sh samples/cube-soup.stl $missing 2>&1 >/dev/null) || refused=$?
  if [ "$refused" != 2 ] || [[ "$said" != "run-standin.sh: ${missing%% *} needs "* ]]; then
    problems+=("a trailing $missing gave exit $refused and \"$said\", not exit 2 and its own message")
  fi
done

if [ "${#problems[@]}" -ne 0 ]; then
  for run in "${all_runs[@]}"; do
    echo "---- run $run (exit ${status[$run]}):"
    cat "$work/$run.log"
  done
  printf 'test-parallel-runs: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "test-parallel-runs: ${#all_runs[@]} stand-in runs at once${beside:+, beside a ctest run}: 2 welded the cube, the broken one failed with its own message (exit ${status[broken]}), 3 wrote one shared output whole; options missing their values refused$beside_note"
