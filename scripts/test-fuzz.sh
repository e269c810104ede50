#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one for a bounded time, starting
# from the seed corpus in fuzz/corpus/<target>/. Exits non-zero on any crash,
# leak, sanitizer finding or build failure.
#
#   scripts/test-fuzz.sh          30 seconds per target (the test command)
#   scripts/test-fuzz.sh 1800     a long run: 30 minutes per target, in parallel
#
# Inputs in fuzz/corpus-large/<target>/ are slow (thousands of vertices for the
# quadratic oracle, about 0.1 s each): a short run executes each of them once
# and fuzzes from the small seeds, so that its budget goes to many executions;
# a run of ten minutes or more fuzzes from both.
#
# The fuzzers work on a scratch copy of the corpus under build/fuzz-run, so the
# repository is never modified; logs and crash reproducers land there too
# (build/fuzz-run/<seconds>s.XXXXXX/<target>/, kept when a target failed).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
case "$seconds" in
  ''|*[!0-9]*) echo "test-fuzz: duration must be whole seconds, not '$seconds'" >&2; exit 2 ;;
esac

scripts/install-deps.sh

targets=(fuzz_parse_distance fuzz_merge)
build=build/fuzz

# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh
build_fuzzers() {
  cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "${CNP_JOBS:-$(nproc 2>/dev/null || echo 2)}" >/dev/null
}
cnp_locked "$build" build_fuzzers

# A folder of this run's own, so that runs at once never share or remove
# each other's corpus; removed when every target ran clean.
mkdir -p build/fuzz-run
run=$(mktemp -d "build/fuzz-run/${seconds}s.XXXXXX")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_target() {
  local t=$1
  mkdir -p "$run/$t/corpus" "$run/$t/artifacts"
  cp fuzz/corpus/"$t"/* "$run/$t/corpus/" 2>/dev/null || true
  if [ -d fuzz/corpus-large/"$t" ]; then
    if [ "$seconds" -ge 600 ]; then
      cp fuzz/corpus-large/"$t"/* "$run/$t/corpus/"
    elif ! "$build/$t" fuzz/corpus-large/"$t"/* >"$run/$t/large.txt" 2>&1; then
      cat "$run/$t/large.txt" >"$run/$t/log.txt"
      return 1
    fi
  fi
  # -max_len keeps meshes small enough for the quadratic oracle; the merge
  # decoder reads at most a few kilobytes anyway.
  local max_len=64
  [ "$t" = fuzz_merge ] && max_len=4096
  "$build/$t" "$run/$t/corpus" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$run/$t/artifacts/" \
    >"$run/$t/log.txt" 2>&1
}

# Both targets run at once; each is single-threaded.
declare -A pids
for t in "${targets[@]}"; do
  run_target "$t" &
  pids[$t]=$!
done

failed=()
for t in "${targets[@]}"; do
  if wait "${pids[$t]}"; then status=ok; else status=FAILED; failed+=("$t"); fi
  # The last coverage line and the final stats.
  stats=$(grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$run/$t/log.txt" |
          sed 's/^stat:://' | tr '\n' ' ')
  last=$(grep -E '#[0-9]+.*(DONE|pulse|NEW|REDUCE).*cov:' "$run/$t/log.txt" | tail -n 1 || true)
  echo "test-fuzz: $t $status: ${last:-no progress line} | $stats"
  if [ "$status" = FAILED ]; then
    tail -n 40 "$run/$t/log.txt"
    ls "$run/$t/artifacts/" 2>/dev/null | sed 's/^/test-fuzz: reproducer /'
  fi
done

if [ "${#failed[@]}" -ne 0 ]; then
  echo "test-fuzz: failed: ${failed[*]} (logs and reproducers under $run)"
  exit 1
fi
rm -rf "$run"
echo "test-fuzz: every target ran clean for ${seconds}s"
