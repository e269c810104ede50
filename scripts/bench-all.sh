#!/usr/bin/env bash
# Runs every benchmark behind the README's Benchmarks section, one after the
# other so that they do not load each other, then prints the README's tables
# and redraws docs/scaling.png:
#   scripts/bench.sh                           native: every workload (the random-order rows at 50k,
#                                              500k and 2.6M with the dragon soups of those sizes),
#                                              the literal merge, the A/B of the current core against
#                                              the landed one on the dragon soups of 100k, 2.6M and
#                                              10.5M and the unjittered one at distance 0
#   scripts/plot-scaling.sh                    the scaling series, native and 32-bit
#   scripts/bench-core32.sh --ab --rounds 1    the same four A/B soups in the 32-bit build (and the
#                                              native one beside it)
#   scripts/bench-instructions.sh              instructions per vertex of both cores (callgrind) on
#     (dragon_2.6M, then cloud_2.6M)           the dragon soup and on the cloud
#   scripts/bench-core32.sh --only hostile     the 32-bit core under Wine
#   scripts/bench-dll.sh                       the real DLL in the stand-in's process
#   scripts/bench-dll.sh --ab dragon_100k dragon_2.6M dragon_10.5M
#                                              the DLL's first merge against the landed commit's
# About 110 minutes (estimated from the parts, not timed whole): bench.sh
# about 25 minutes, plot-scaling 3, the 32-bit A/B 2, callgrind 1 on the
# dragon and about 5 on the cloud, the hostile table of bench-core32.sh about
# 45 (both builds), the DLL's about 20 and its A/B 4. More than half of it is
# the three shell rows at 2.6M that no bound covers (shell_spread, shell_p10,
# shell_p20: about 40 s a merge with Middle point on), merged 5 to 8 times in
# each harness.
# Each script's own summary stays in its build folder (build/bench/summary.md,
# build/core32-runs/summary.md, build/bench-dll/summary.md; the A/B of the
# 32-bit build in build/bench/ab-core32.txt with its runs in
# build/bench/ab-core32-runs/, the DLL's in build/bench-dll/ab.md, the
# instruction counts in build/bench/instructions.md and
# build/bench/instructions-cloud.md).
# Exits non-zero when a script failed or missed a goal; the others still run.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

status=0
started=$SECONDS
scripts/bench.sh || status=1
scripts/plot-scaling.sh || status=1
scripts/bench-core32.sh --ab --rounds 1 > build/bench/ab-core32.txt || status=1
# The next bench-core32.sh run clears build/core32-runs.
rm -rf build/bench/ab-core32-runs
cp -r build/core32-runs build/bench/ab-core32-runs
scripts/bench-instructions.sh > build/bench/instructions.md || status=1
scripts/bench-instructions.sh cloud_2.6M > build/bench/instructions-cloud.md || status=1
scripts/bench-core32.sh --only hostile --rounds 1 || status=1
scripts/bench-dll.sh || status=1
scripts/bench-dll.sh --ab dragon_100k dragon_2.6M dragon_10.5M || status=1
soups="$(scripts/fetch-meshes.sh --print)/dll-bench"
echo
echo "bench-all: $(( (SECONDS - started) / 60 )) minutes"
echo
echo "README table ($(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'))"
python3 bench/readme_table.py --native build/bench/merge_bench.json --core32 build/core32-runs/win32.1.json \
  --dll build/bench-dll/results.txt "$soups" | tee build/bench/readme-table.md
echo
python3 bench/readme_table.py --random-order --native build/bench/merge_bench.json \
  --core32 build/core32-runs/win32.1.json --dll build/bench-dll/results.txt "$soups" |
  tee build/bench/random-order.md
echo "The current core against the landed one (same soup, same bytes checked):"
echo
python3 bench/ab_summary.py --native build/bench/merge_bench.json --core32 build/bench/ab-core32-runs/*.txt \
  --dll build/bench-dll/ab-results.txt | tee build/bench/ab.md || status=1
echo
cat build/bench/instructions.md build/bench/instructions-cloud.md
exit "$status"
