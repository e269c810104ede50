#!/usr/bin/env bash
# Instructions per vertex of one merge, the current core against the landed
# one (bench/landed_core.cmake), both Middle point settings, counted by
# valgrind's callgrind on bench/merge_instructions (the soup is built
# uninstrumented; each merge is a dump of its own). Native build only.
#
#   scripts/bench-instructions.sh [WORKLOAD]     default dragon_2.6M
#
# About a minute on the 2.6M dragon soup. The dumps stay in
# build/bench/instructions/.
set -euo pipefail
cd "$(dirname "$0")/.."
workload=${1:-dragon_2.6M}

# Only the table goes to stdout.
scripts/install-deps.sh >&2
scripts/fetch-meshes.sh >&2
# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh
build() {
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j 6 --target merge_instructions >/dev/null
}
cnp_locked build/bench build

out=build/bench/instructions
rm -rf "$out"
mkdir -p "$out"
valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out/callgrind.out" \
  build/bench/bench/merge_instructions "$workload" >"$out/merges.txt" 2>"$out/valgrind.log"
python3 - "$out" "$workload" <<'PY'
import glob, re, sys
out, workload = sys.argv[1], sys.argv[2]
vertices = {}
for line in open(out + "/merges.txt"):
    m = re.match(r"merge \S+ (\S+) vertices=(\d+)", line)
    if m:
        vertices[m.group(1)] = int(m.group(2))
counts = {}
for path in glob.glob(out + "/callgrind.out*"):
    label = ir = None
    for line in open(path):
        prefix = "desc: Trigger: Client Request: "
        if line.startswith(prefix):
            label = line[len(prefix):].strip()
        elif line.startswith(("summary:", "totals:")):
            ir = int(line.split()[1])
    if label in vertices and ir is not None:
        counts[label] = ir
print("Instructions per vertex of one merge, %s (callgrind):" % workload)
print()
print("| middle point | current core | landed core | current / landed |")
print("|---|---|---|---|")
for middle in (0, 1):
    c, l = counts.get("current/middle:%d" % middle), counts.get("landed/middle:%d" % middle)
    if c is None or l is None:
        print("| %s | missing | missing | |" % ("on" if middle else "off"))
        continue
    n = vertices["current/middle:%d" % middle]
    print("| %s | %.0f | %.0f | %.2f |" % ("on" if middle else "off", c / n, l / n, c / l))
PY
