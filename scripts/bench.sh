#!/usr/bin/env bash
# Runs the merge benchmarks and prints their summary:
# installs missing build dependencies, fetches the meshes into the cache
# outside the repository, builds the bench preset and runs merge_bench once
# (fast cases 5 times, median reported; the literal algorithm once).
#
#   scripts/bench.sh                 everything (about five minutes)
#   scripts/bench.sh --no-literal    without the quadratic literal runs
#   scripts/bench.sh ARGS...         further arguments go to merge_bench
#
# The JSON results land in build/bench/merge_bench.json.
set -euo pipefail
cd "$(dirname "$0")/.."

extra=()
for arg in "$@"; do
  case "$arg" in
    --no-literal) extra+=("--benchmark_filter=^(merge|memcpy_floor)/") ;;
    *) extra+=("$arg") ;;
  esac
done

scripts/install-deps.sh
scripts/fetch-meshes.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)"

out=build/bench/merge_bench.json
binary=build/bench/bench/merge_bench
echo "bench: $(nproc) cores; results in $out"
"$binary" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "${extra[@]}"
python3 bench/summarize.py "$out"
