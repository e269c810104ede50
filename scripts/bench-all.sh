#!/usr/bin/env bash
# Runs every benchmark behind the README's Benchmarks section, one after the
# other so that they do not load each other, then prints the README's compact
# table (bench/readme_table.py) and redraws docs/scaling.png:
#   scripts/bench.sh                           native: every workload, the literal merge,
#                                              the A/B of the current core against the landed one
#   scripts/plot-scaling.sh                    the scaling series, native and 32-bit
#   scripts/bench-core32.sh --ab --rounds 1    the A/B in the 32-bit build (and the native one)
#   scripts/bench-instructions.sh              instructions per vertex of both cores (callgrind)
#   scripts/bench-core32.sh --only hostile     the 32-bit core under Wine
#   scripts/bench-dll.sh                       the real DLL in the stand-in's process
# About 16 minutes. Each script's own summary stays in its build folder
# (build/bench/summary.md, build/core32-runs/summary.md, build/bench-dll/summary.md; the A/B
# of the 32-bit build in build/bench/ab-core32.txt, the instruction counts in
# build/bench/instructions.md).
# Exits non-zero when a script failed or missed a goal; the others still run.
set -uo pipefail
cd "$(dirname "$0")/.."

status=0
scripts/bench.sh || status=1
scripts/plot-scaling.sh || status=1
scripts/bench-core32.sh --ab --rounds 1 > build/bench/ab-core32.txt || status=1
scripts/bench-instructions.sh > build/bench/instructions.md || status=1
scripts/bench-core32.sh --only hostile --rounds 1 || status=1
scripts/bench-dll.sh || status=1
echo
echo "README table ($(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'))"
python3 bench/readme_table.py --native build/bench/merge_bench.json --core32 build/core32-runs/win32.1.json \
  --dll build/bench-dll/results.txt "$(scripts/fetch-meshes.sh --print)/dll-bench" | tee build/bench/readme-table.md
echo
echo "The current core against the landed one (same process, same soup):"
grep '^- A/B' build/bench/summary.md || true
sed -n '/^A\/B workload/,/^$/p' build/bench/ab-core32.txt
cat build/bench/instructions.md
exit "$status"
