# Sourced by test-windows.sh and run-main.sh: a private Wine prefix inside the
# build tree and an Xvfb display of our own, both stopped again on exit.
#
#   cnp_xvfb_start             starts Xvfb on a free display, exports DISPLAY,
#                              and returns once Wine can use it
#   cnp_wine_setup BUILD_DIR   exports WINEPREFIX etc.; creates the prefix once,
#                              starts its wineserver and services (call it
#                              after cnp_xvfb_start: they keep the display)
#   cnp_wine_stop              stops what cnp_xvfb_start / cnp_wine_setup started
#
# Only the wineserver of our own prefix and the Xvfb whose process id we hold
# are stopped.

cnp_xvfb_pid=""
cnp_wine_prefix_in_use=""

cnp_wine_setup() {
  local build_dir=$1
  export WINEPREFIX="$build_dir/wineprefix"
  export WINEARCH=win32
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  cnp_wine_prefix_in_use=$WINEPREFIX
  if [ ! -f "$WINEPREFIX/.cnp-ready" ]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    echo "wine-env: creating the Wine prefix in $WINEPREFIX" >&2
    wineboot --init </dev/null >/dev/null 2>&1
    # Unmanaged windows: no window-manager round trips when a dialog closes.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.cnp-ready"
  fi
  # One wineserver for all the programs that follow, stopped by cnp_wine_stop.
  # Wine's background services start with the first program; starting them
  # here keeps them off the output pipes of the programs that follow (a test
  # runner would otherwise wait for those pipes to close).
  wineserver -p
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1
}

cnp_xvfb_start() {
  local fifo display_number
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # Xvfb picks a free display itself and writes its number to fd 3.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" </dev/null >/dev/null 2>&1 &
  cnp_xvfb_pid=$!
  if ! read -r -t 20 display_number <"$fifo"; then
    rm -f "$fifo"
    echo "wine-env: Xvfb did not start" >&2
    return 1
  fi
  rm -f "$fifo"
  # Xvfb writes the number once it accepts connections, but Wine's desktop
  # process, started by the first Wine program, stays without a display driver
  # for the whole session when it comes up within about a second of that; every
  # dialog then fails to open. Give the new server time to settle.
  export DISPLAY=":$display_number"
  sleep 2
}

cnp_wine_stop() {
  if [ -n "$cnp_wine_prefix_in_use" ] && [ -d "$cnp_wine_prefix_in_use" ]; then
    WINEPREFIX=$cnp_wine_prefix_in_use wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$cnp_wine_prefix_in_use wineserver -w >/dev/null 2>&1 || true
  fi
  if [ -n "$cnp_xvfb_pid" ]; then
    kill "$cnp_xvfb_pid" 2>/dev/null || true
    wait "$cnp_xvfb_pid" 2>/dev/null || true
    cnp_xvfb_pid=""
  fi
}
