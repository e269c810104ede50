#!/usr/bin/env bash
# --interactive without a display: the stand-in says so at once and exits 1,
# instead of waiting for a dialog nobody can see. Run by ctest inside a Wine
# session; the one program runs without DISPLAY, so Wine has no X display.
#
#   no_display_test.sh STANDIN_EXE MESH
set -u
exe=$1
mesh=$2
start=$(date +%s)
status=0
err=$(env -u DISPLAY timeout 60 wine "$exe" --interactive "$mesh" 2>&1 >/dev/null) || status=$?
took=$(( $(date +%s) - start ))
fail() { echo "no_display_test: $*"; echo "stderr: $err"; exit 1; }
[ "$status" = 1 ] || fail "exit $status, not 1"
case "$err" in
  *"--interactive needs a display"*) ;;
  *) fail "no word of the missing display" ;;
esac
[ "$took" -lt 20 ] || fail "took ${took}s"
echo "no_display_test: refused in ${took}s: $err"
