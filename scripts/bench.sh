#!/usr/bin/env bash
# Runs the native merge benchmarks and prints their summary in markdown (the
# README's hostile-workload and random-order tables): installs missing build dependencies,
# fetches the meshes into the cache outside the repository, builds the bench
# preset and runs merge_bench (merges 5 times, median reported; the memcpy
# floor a best of 5 warm copies; the literal algorithm once).
#
#   scripts/bench.sh                 everything: every workload, the literal
#                                    merge, the scaling series, the A/B soups
#                                    of --ab-all (about fifteen minutes)
#   scripts/bench.sh --hostile       the hostile-workload table only
#   scripts/bench.sh --hostile-quick the same without the spread shells at
#                                    500k and 2.6M (merges of some 40 s each
#                                    with Middle point on): about ten minutes
#   scripts/bench.sh --no-literal    without the quadratic literal runs
#   scripts/bench.sh --scale         the scaling series of docs/scaling.png only
#   scripts/bench.sh --ab            the current core against the landed one
#                                    (bench/landed_core.cmake) on the 2.6M
#                                    dragon soup, both settings, in one process
#   scripts/bench.sh --ab-all        the same on every A/B soup: the dragon at
#                                    100k, 2.6M and 10.5M, and unjittered at
#                                    distance 0
#   scripts/bench.sh --random-order  the random-order rows (cloud, line,
#                                    plane_shuffled, clusters, the shuffled
#                                    dragons) at 50k, 500k and 2.6M with the
#                                    dragon soups of the same sizes
#   scripts/bench.sh ARGS...         further arguments go to merge_bench
#
# The JSON results land in build/bench/merge_bench.json (with --scale in
# build/bench/scaling.json, for scripts/plot-scaling.sh), the summary also in
# build/bench/summary.md.
set -euo pipefail
cd "$(dirname "$0")/.."

extra=()
out=build/bench/merge_bench.json
for arg in "$@"; do
  case "$arg" in
    --hostile) extra+=("--benchmark_filter=^((merge|memcpy_floor)/(dragon_2.6M|dragon_50k/|dragon_500k/|stray|lattice|cloud|all_within|line|plane|clusters|dragon_faces|dragon_vertices|alias|collide|gather|distance|shell|ball)|ab/dragon_2.6M/)") ;;
    --hostile-quick) extra+=("--benchmark_filter=^((merge|memcpy_floor)/(dragon_2.6M|dragon_50k/|dragon_500k/|stray|lattice|cloud|all_within|line|plane|clusters|dragon_faces|dragon_vertices|alias|collide|gather|distance|shell_(50k|500k|2.6M)|shell_edge|shells|shell_(spread|p10|p20)_50k|ball)|ab/dragon_2.6M/)") ;;
    --no-literal) extra+=("--benchmark_filter=^(merge|memcpy_floor|scale_merge|scale_floor)/") ;;
    --scale) extra+=("--benchmark_filter=^scale_"); out=build/bench/scaling.json ;;
    --ab) extra+=("--benchmark_filter=^ab/dragon_2.6M/") ;;
    --ab-all) extra+=("--benchmark_filter=^ab/dragon_(100k|2.6M|10.5M|2.6M_exact_d0)/") ;;
    --random-order) extra+=("--benchmark_filter=^merge/(cloud|line|plane_shuffled|clusters|dragon_faces_shuffled|dragon_vertices_shuffled|dragon)_(50k|500k|2.6M)/") ;;
    *) extra+=("$arg") ;;
  esac
done
# Everything is every row but the ab/ ones of the hostile workloads, which
# run only when asked for by name (the landed core is quadratic on some).
everything="^((merge|memcpy_floor|literal_once|scale_merge|scale_floor|scale_literal)/|ab/dragon_(100k|2.6M|10.5M|2.6M_exact_d0)/)"
case " ${extra[*]:-} " in
  *" --benchmark_filter="*) ;;
  *) extra+=("--benchmark_filter=$everything") ;;
esac

scripts/install-deps.sh
scripts/fetch-meshes.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j 6

binary=build/bench/bench/merge_bench
echo "bench: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); results in $out"
"$binary" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "${extra[@]}"
[ "$out" = build/bench/merge_bench.json ] || exit 0
status=0
python3 bench/summarize.py "$out" | tee build/bench/summary.md || status=$?
exit "$status"
