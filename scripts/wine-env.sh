# shellcheck shell=bash
# The Wine session of every script that runs Windows programs (run-main.sh,
# run-standin.sh, test-windows.sh, dialog-screenshot.sh, measure-limits.sh,
# bench-dll.sh, bench-core32.sh, test-parallel-runs.sh), the build lock and the
# Windows spelling of paths. Sourced, never run.
#
#   cnp_wine_session BUILD_DIR [--use-display]
#       starts a session of this run's own: an Xvfb display (with --use-display,
#       the caller's $DISPLAY when one is set) and a private Wine prefix, a copy
#       of a template prefix kept in BUILD_DIR; exports DISPLAY, WINEPREFIX etc.
#       and ends the session on exit (it sets the EXIT trap)
#   cnp_wine_session_end
#       stops this session's wineserver and Xvfb and removes its prefix
#   cnp_locked DIR COMMAND...
#       runs COMMAND (a program or a shell function) holding DIR's lock, so
#       that runs sharing a build tree build one at a time
#   cnp_windows_path PATH
#       prints PATH, made absolute against the current folder, as Windows
#       programs under Wine take it (drive Z: is the Unix root)
#   cnp_run_writing FILE COMMAND...
#       runs COMMAND and returns its status, but 1 when it exits 0 without
#       having written FILE: a run that wrote nothing never passes for success
#   cnp_run_interruptible COMMAND...
#       runs COMMAND (a Windows program under wine) and returns its status;
#       Ctrl-C, SIGTERM or SIGHUP meanwhile reach it as Ctrl-C, and the
#       program's own exit code (130 when its output was not put in place)
#       comes back, not the signal's; from then on these signals are ignored,
#       since all that is left is the clean-up
#
# Ctrl-C at any moment ends the session cleanly: the display and Wine's
# server are in sessions of their own (a terminal's Ctrl-C, sent to the whole
# foreground process group, reaches only the script and the program it runs),
# the clean-up ignores further signals until it is done, and a prefix whose
# making was cut short is found by its owner's id and removed too.
#
# Runs from one checkout may go on at the same time: each has its own display,
# its own prefix and so its own wineserver, and its clean-up touches only those.
# The template is made once, under a lock, by whichever run needs it first.
#
# cnp_xvfb_start, cnp_wine_setup BUILD_DIR and cnp_wine_stop are the steps of
# cnp_wine_session and cnp_wine_session_end; scripts call those two.

cnp_xvfb_pid=""
cnp_wine_run_prefix=""
cnp_wine_build_dir=""
cnp_xvfb_ready_at=""
cnp_program_pid=""
cnp_signalled=0

# cnp_with_lock FILE COMMAND...: COMMAND holding an exclusive lock on FILE. The
# lock lives as long as fd 9, which only the subshell and its children hold.
cnp_with_lock() {
  local file=$1
  shift
  (
    # Bounded: a build under way elsewhere holds it for minutes at most.
    if ! flock -w 3600 9; then
      echo "wine-env: waited an hour for the lock $file, which another run holds" >&2
      exit 1
    fi
    "$@"
  ) 9>"$file"
}

cnp_locked() {
  local dir=$1
  shift
  mkdir -p "$dir"
  cnp_with_lock "$dir/.cnp-build.lock" "$@"
}

cnp_windows_path() {
  local path
  path=$(realpath -m -s -- "$1") || return 1
  printf 'Z:%s\n' "${path//\//\\}"
}

cnp_run_writing() {
  local file=$1 before after status=0
  shift
  # The file's identity, size and time: a written file changes at least one.
  before=$(stat -c '%i %s %y' -- "$file" 2>/dev/null || echo none)
  "$@" || status=$?
  after=$(stat -c '%i %s %y' -- "$file" 2>/dev/null || echo none)
  if [ "$status" = 0 ] && { [ "$after" = none ] || [ "$after" = "$before" ]; }; then
    echo "wine-env: $1 exited 0 but did not write $file" >&2
    status=1
  fi
  return "$status"
}

cnp_run_interruptible() {
  local status last=""
  "$@" &
  cnp_program_pid=$!
  trap 'cnp_signalled=1; kill -INT "$cnp_program_pid" 2>/dev/null || true' INT TERM HUP
  # wait returns early when a trapped signal comes (with 128 + the signal's
  # number, whether or not the program has ended meanwhile); the program goes
  # on until it has ended by itself, and the next wait gives its own code.
  while :; do
    cnp_signalled=0
    status=0
    wait "$cnp_program_pid" || status=$?
    [ "$cnp_signalled" = 1 ] || break
    last=$status
  done
  # The code came with the signal after all and was taken already.
  if [ "$status" = 127 ] && [ -n "$last" ]; then status=$last; fi
  cnp_program_pid=""
  # The program's code stands: what comes now is only the clean-up.
  trap '' INT TERM HUP
  return "$status"
}

# cnp_process_stamp PID: the process's start time, which tells a live owner
# from a later process that got the same id; empty when there is none.
cnp_process_stamp() {
  local stat fields
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  # Field 22 of stat is the start time: the 20th after the command's name.
  read -r -a fields <<<"${stat##*) }"
  echo "${fields[19]}"
}

# cnp_wine_template BUILD_DIR OWNER_PID: with BUILD_DIR's template lock held,
# creates BUILD_DIR/wine-template once, removes the prefixes of runs that died
# before their clean-up, and makes a folder for OWNER_PID's prefix (printed).
cnp_wine_template() {
  local template=$1/wine-template runs=$1/wine-runs run pid stamp version
  version=$(wine --version)
  # A template of another Wine version would be updated by every copy of it.
  if [ "$(cat "$template/.cnp-ready" 2>/dev/null)" != "$version" ]; then
    rm -rf "$template"
    mkdir -p "$template"
    echo "wine-env: creating the template Wine prefix in $template" >&2
    cnp_xvfb_settle
    if ! WINEPREFIX=$template timeout 600 wineboot --init </dev/null >/dev/null 2>&1; then
      echo "wine-env: wineboot did not make the template prefix within 600 s" >&2
      return 1
    fi
    # Unmanaged windows: no window-manager round trips when a dialog closes.
    WINEPREFIX=$template wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
      </dev/null >/dev/null 2>&1
    # The registry is on disk once the template's own server has gone.
    if ! WINEPREFIX=$template timeout 120 wineserver -w; then
      echo "wine-env: the template prefix's Wine server did not end within 120 s" >&2
      return 1
    fi
    echo "$version" >"$template/.cnp-ready"
  fi
  mkdir -p "$runs"
  for run in "$runs"/run.*; do
    [ -d "$run" ] || continue
    read -r pid stamp <"$run/.cnp-owner" 2>/dev/null || { pid=""; stamp=""; }
    if [ -n "$pid" ] && [ "$(cnp_process_stamp "$pid")" = "$stamp" ]; then
      continue
    fi
    # A run killed before its clean-up: only that run's server is stopped.
    WINEPREFIX=$run wineserver -k >/dev/null 2>&1 || true
    rm -rf "$run"
  done
  run=$(mktemp -d "$runs/run.XXXXXX") || return 1
  echo "$2 $(cnp_process_stamp "$2")" >"$run/.cnp-owner"
  echo "$run"
}

# cnp_wine_copy TEMPLATE PREFIX: a private prefix (its own wineserver, registry
# and temporary folder) made from the template. The program images (DLLs,
# executables, drivers, code pages; about 580 MB of the 590) are only ever read
# by a running Wine, so they are hard links to the template's; everything else
# is a copy of its own. That takes some 40 ms instead of 1.3 s for a full copy
# (and 14 s for a fresh wineboot).
cnp_wine_copy() {
  local template=$1 prefix=$2
  cp -a --link "$template/." "$prefix/" || return 1
  (
    cd "$template" &&
      find . -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' -o -iname '*.ocx' \
        -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.ax' -o -iname '*.tlb' -o -iname '*.nls' -o -iname '*.vxd' \
        -o -iname '*.ds' \) -print0 |
      xargs -0 cp -a --parents --remove-destination -t "$prefix"
  )
}

# cnp_alive PID: whether PID is a process that has not ended (a zombie has).
cnp_alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# cnp_stop_process PID WHAT: ends this shell's child PID (SIGTERM, then SIGKILL
# if it is still there after 10 s) and waits for it.
cnp_stop_process() {
  local waited=0
  kill "$1" 2>/dev/null || true
  while cnp_alive "$1"; do
    if [ "$waited" -ge 200 ]; then
      echo "wine-env: $2 (process $1) did not end within 10 s of SIGTERM; killing it" >&2
      kill -KILL "$1" 2>/dev/null || true
      break
    fi
    sleep 0.05
    waited=$((waited + 1))
  done
  wait "$1" 2>/dev/null || true
}

# Xvfb on a display number of this run's own: the numbers from 100 on, each
# taken under a lock (/tmp/.cnp-display-N.lock) that the Xvfb itself holds, so
# that runs at once never try the same number and a number is free again the
# moment its Xvfb has gone, however it ended. A number that another X server
# has is passed over (Xvfb refuses it). Xvfb runs in a session of its own (a
# terminal's Ctrl-C must not end it under the program) and is killed when
# this shell ends, even by SIGKILL (its parent-death signal): a run killed
# hard leaves no display behind. Every wait is bounded.
cnp_xvfb_start() {
  local number=100 fifo fd line waited
  fifo=$(mktemp -u) || return 1
  mkfifo "$fifo" || return 1
  # Opened for reading and writing, so that the open never waits for Xvfb.
  exec {fd}<>"$fifo"
  rm -f "$fifo"
  while :; do
    if [ "$number" -ge 400 ]; then
      echo "wine-env: no display number from 100 to 399 could be had for Xvfb" >&2
      exec {fd}<&-
      return 1
    fi
    (
      flock -n 9 || exit 75
      exec setsid setpriv --pdeathsig KILL \
        Xvfb ":$number" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>&"$fd" {fd}>&-
    ) 9>>"/tmp/.cnp-display-$number.lock" </dev/null >/dev/null 2>&1 &
    cnp_xvfb_pid=$!
    waited=0
    line=""
    until read -r -t 1 -u "$fd" line; do
      # Ended: the number is another run's (75) or another X server's.
      cnp_alive "$cnp_xvfb_pid" || break
      waited=$((waited + 1))
      if [ "$waited" -ge 60 ]; then
        echo "wine-env: Xvfb on display :$number did not say it was ready within 60 s" >&2
        cnp_stop_process "$cnp_xvfb_pid" "Xvfb :$number"
        cnp_xvfb_pid=""
        exec {fd}<&-
        return 1
      fi
    done
    if [ "$line" = "$number" ]; then
      break
    fi
    wait "$cnp_xvfb_pid" 2>/dev/null || true
    cnp_xvfb_pid=""
    number=$((number + 1))
  done
  exec {fd}<&-
  export DISPLAY=":$number"
  cnp_xvfb_ready_at=$EPOCHREALTIME
}

# Xvfb writes its number once it accepts connections, but Wine's desktop
# process, started by the first Wine program, stays without a display driver
# for the whole session when it comes up within about a second of that; every
# dialog then fails to open. Waits out the rest of two seconds since then.
cnp_xvfb_settle() {
  [ -n "$cnp_xvfb_ready_at" ] || return 0
  local wait
  wait=$(awk -v since="$cnp_xvfb_ready_at" -v now="$EPOCHREALTIME" \
    'BEGIN { w = 2 - (now - since); if (w > 0) printf "%.3f", w; else print 0 }')
  sleep "$wait"
  cnp_xvfb_ready_at=""
}

cnp_wine_setup() {
  local build_dir owner=$BASHPID
  build_dir=$(realpath -m -- "$1")
  cnp_wine_build_dir=$build_dir
  export WINEARCH=win32
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$build_dir"
  cnp_wine_run_prefix=$(cnp_with_lock "$build_dir/.cnp-wine-template.lock" \
    cnp_wine_template "$build_dir" "$owner") || return 1
  cnp_wine_copy "$build_dir/wine-template" "$cnp_wine_run_prefix" || return 1
  export WINEPREFIX=$cnp_wine_run_prefix
  cnp_xvfb_settle
  # One wineserver for all the programs that follow, stopped at the end.
  # Wine's background services start with the first program; starting them
  # here keeps them off the output pipes of the programs that follow (a test
  # runner would otherwise wait for those pipes to close). The server and
  # the services in a session of their own: a terminal's Ctrl-C would end
  # them under the program that is still writing its output.
  setsid wineserver -p
  if ! setsid timeout 300 wine cmd.exe /c exit </dev/null >/dev/null 2>&1; then
    echo "wine-env: the first Wine program of the session did not end within 300 s" >&2
    return 1
  fi
}

cnp_wine_stop() {
  local prefix=$cnp_wine_run_prefix server_dir="" run pid stamp
  # Once begun, the clean-up is done whatever comes.
  trap '' INT TERM HUP
  if [ -n "$cnp_program_pid" ]; then
    kill -INT "$cnp_program_pid" 2>/dev/null || true
    wait "$cnp_program_pid" 2>/dev/null || true
    cnp_program_pid=""
  fi
  if [ -n "$prefix" ] && [ -d "$prefix" ]; then
    # The server's folder: <temporary folder named in the prefix>/server-<device>-<inode of the prefix>.
    if [ -f "$prefix/wineserver" ]; then
      server_dir="/tmp/$(cat "$prefix/wineserver")/server-$(stat -c %D "$prefix")-$(printf %x "$(stat -c %i "$prefix")")"
    fi
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    if ! WINEPREFIX=$prefix timeout 60 wineserver -w >/dev/null 2>&1; then
      echo "wine-env: the Wine server of $prefix did not end within 60 s of being told to" >&2
    fi
    rm -rf "$prefix"
    if [ -n "$server_dir" ] && [ ! -e "$server_dir/socket" ]; then
      rm -rf "$server_dir"
    fi
  fi
  cnp_wine_run_prefix=""
  # A prefix being made when the run was interrupted, before its name came
  # back: this shell's own.
  if [ -n "$cnp_wine_build_dir" ]; then
    for run in "$cnp_wine_build_dir"/wine-runs/run.*; do
      [ -d "$run" ] || continue
      read -r pid stamp 2>/dev/null <"$run/.cnp-owner" || continue
      if [ "$pid" = "$BASHPID" ] && [ "$stamp" = "$(cnp_process_stamp "$BASHPID")" ]; then
        WINEPREFIX=$run wineserver -k >/dev/null 2>&1 || true
        rm -rf "$run"
      fi
    done
  fi
  if [ -n "$cnp_xvfb_pid" ]; then
    cnp_stop_process "$cnp_xvfb_pid" Xvfb
    cnp_xvfb_pid=""
  fi
}

cnp_wine_session_end() { cnp_wine_stop; }

# An interrupted run still cleans up (the EXIT trap runs on exit).
cnp_session_traps() {
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
}

cnp_wine_session() {
  local build_dir=$1 use_display=0
  [ "${2:-}" = --use-display ] && use_display=1
  trap cnp_wine_session_end EXIT
  cnp_session_traps
  if [ "$use_display" = 0 ] || [ -z "${DISPLAY:-}" ]; then
    cnp_xvfb_start || return 1
  fi
  cnp_wine_setup "$build_dir"
}
