# shellcheck shell=bash
# Sourced by the DLL benchmarks (bench-dll.sh, bench-dll-ab.sh) from the
# repository root: installs what they need, fetches the meshes, and sets
#   cache, soups   the mesh cache and its folder of STL soups (created)
#   build_writer   builds write_workload_stl (bench preset)
#   build_module   builds the stand-in and the DLL (windows preset)
# with the Wine environment of scripts/wine-env.sh.
scripts/install-deps.sh --windows
scripts/fetch-meshes.sh
cache=$(scripts/fetch-meshes.sh --print)
soups="$cache/dll-bench"
mkdir -p "$soups"

# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh
build_writer() {
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j 6 --target write_workload_stl >/dev/null
}
build_module() {
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j 6 --target cnp_standin connect_near_points >/dev/null
}
