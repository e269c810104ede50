#!/usr/bin/env bash
# A replaced output keeps the permissions of the file it replaces (its Unix
# mode, read-only included), and what a symbolic or a hard link as the output
# comes to. Run by ctest inside a Wine session; --no-weld, since the plug-in
# plays no part in how an output is put in place.
#
#   permissions_test.sh STANDIN_EXE MESH
set -u
exe=$1
mesh=$2
dir=$(mktemp -d)
trap 'chmod -R u+w "$dir"; rm -rf "$dir"' EXIT
cd "$dir"
failures=0
fail() { echo "permissions_test: $*"; failures=$((failures + 1)); }
# The program under a bounded time, writing OUTPUT (a name in this folder).
run() {
  local output=$1
  shift
  timeout 60 wine "$exe" --no-weld "$@" -o "$output" "$mesh" >out.txt 2>err.txt </dev/null
}
size() { stat -c %s "$1"; }

# Modes as users give them: private, group-readable, read-only (replaced
# with --overwrite), executable, group-writable.
for mode in 600 640 444 755 664 400; do
  name=mode-$mode.obj
  echo "old" >"$name"
  chmod "$mode" "$name"
  run "$name" --overwrite || { fail "$mode: exit $?: $(cat err.txt)"; continue; }
  [ "$(stat -c %a "$name")" = "$mode" ] || fail "$mode: became $(stat -c %a "$name")"
  [ "$(size "$name")" -gt 4 ] || fail "$mode: not replaced"
done
# A new output gets the default mode of new files.
run fresh.obj || fail "fresh: exit $?: $(cat err.txt)"
expected=$(printf '%o' $((0666 & ~$(umask))))
[ "$(stat -c %a fresh.obj)" = "$expected" ] || fail "a new output is $(stat -c %a fresh.obj), not $expected"

# A symbolic link as the output: the link's name gets the new file, with the
# mode of the file the link pointed to; that file stays as it was.
echo "old" >pointed.obj
chmod 600 pointed.obj
ln -s pointed.obj link.obj
run link.obj || fail "symbolic link: exit $?: $(cat err.txt)"
[ -L link.obj ] && fail "the symbolic link is still a link"
[ "$(stat -c %a link.obj)" = 600 ] || fail "symbolic link: the new file is $(stat -c %a link.obj), not 600"
[ "$(cat pointed.obj)" = old ] || fail "the file the link pointed to was changed"

# A hard link as the output: that name gets the new file; the other name of
# the old file keeps the old contents.
echo "old" >first.obj
ln first.obj second.obj
run first.obj || fail "hard link: exit $?: $(cat err.txt)"
[ "$(size first.obj)" -gt 4 ] || fail "hard link: not replaced"
[ "$(cat second.obj)" = old ] || fail "the other name of a hard-linked output was changed"

leftovers=$(find . -name '*.tmp')
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"
[ "$failures" = 0 ] || exit 1
echo "permissions_test: modes kept; symbolic and hard links replaced by name"
