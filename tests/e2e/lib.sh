# Shared by the end-to-end tests: sourced with the arguments
#   <zorb binary> <source dir> <build dir>
# Each test gets its own Xvfb on a free display number, a private
# XDG_RUNTIME_DIR (so instance locks never meet another run's) and its own
# Windows directory. Everything started here is ended on exit.

set -euo pipefail

ZORB=$(readlink -f "$1")
SRC=$(readlink -f "$2")
BUILD=$(readlink -f "$3")
E2E=$SRC/tests/e2e
PY=${ZORB_PYTHON:-/usr/bin/python3}
[ -x "$PY" ] || PY=python3

# Every wait for something to happen polls it, bounded by E2E_WAIT seconds
# (a guard against a hang only: a test that passes never waits that long),
# and says what it saw when the bound is reached.
E2E_WAIT=${E2E_WAIT:-30}
# tries STEP: how many polls STEP seconds apart make that bound.
tries() { awk -v s="$1" -v w="$E2E_WAIT" 'BEGIN { printf "%d", w / s }'; }

TMP=$(mktemp -d "${TMPDIR:-/tmp}/zorb-e2e.XXXXXX")
PIDS=()
export XDG_RUNTIME_DIR=$TMP/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
WINDIR=$TMP/windows
mkdir "$WINDIR"
unset WAYLAND_DISPLAY XSCREENSAVER_WINDOW
# Nothing of the desktop the tests run on: its session bus (the portal,
# gsettings) nor its own settings (kdeglobals).
unset DBUS_SESSION_BUS_ADDRESS
export XDG_CONFIG_HOME=$TMP/config

# Whether pid $1 is still a process of this test's: a child of it, or one
# carrying the test's own folders in its environment (the daemons it
# started that fork, the processes of its compositor's session). A pid
# that ended and was waited for may be another program's by now.
ours() {
  local ppid
  ppid=$(sed -E 's/^.*\) . ([0-9]+) .*$/\1/' "/proc/$1/stat" 2>/dev/null) || return 1
  [ "$ppid" = "$$" ] && return 0
  tr '\0' '\n' <"/proc/$1/environ" 2>/dev/null | grep -qF -e "$TMP" ${WL:+-e "$WL"}
}
cleanup() {
  local p
  for p in "${PIDS[@]}"; do ! ours "$p" || kill -TERM "$p" 2>/dev/null || true; done
  sleep 0.2
  for p in "${PIDS[@]}"; do ! ours "$p" || kill -KILL "$p" 2>/dev/null || true; done
  if [ -n "${KEEP_E2E:-}" ]; then echo "kept $TMP"; else rm -rf "$TMP"; fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
ok() { echo "ok: $*"; }

# start_xvfb WxH [WxH ...] [-- XVFB ARGUMENTS]: an Xvfb with a white root
# window, so that whatever the saver covers shows; with two sizes or more,
# a screen of each joined by Xinerama, as monitors side by side are. What
# follows "--" is given to Xvfb as it is (-fbdir DIR, say). DISPLAY names
# it; a test may start more than one.
XVFB_COUNT=0
start_xvfb() {
  XVFB_COUNT=$((XVFB_COUNT + 1))
  local fd_file=$TMP/displayfd.$XVFB_COUNT log=$TMP/xvfb.$XVFB_COUNT.log
  local args=() n=0
  while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
    args+=(-screen "$n" "${1}x24")
    n=$((n + 1))
    shift
  done
  [ "$n" -lt 2 ] || args=(+xinerama "${args[@]}")
  [ "${1:-}" != -- ] || shift
  : >"$fd_file"
  Xvfb -displayfd 9 "${args[@]}" "$@" -wr -nolisten tcp -noreset 9>"$fd_file" >"$log" 2>&1 &
  PIDS+=($!)
  local i
  for i in $(seq 1 "$(tries 0.1)"); do
    [ -s "$fd_file" ] && break
    sleep 0.1
  done
  [ -s "$fd_file" ] || fail "Xvfb did not start: $(cat "$log")"
  export DISPLAY=:$(head -n1 "$fd_file")
}

# skip WHY: the test cannot run on this machine (ctest counts exit code 77
# as skipped).
skip() {
  echo "SKIP: $*"
  exit 77
}

# start_openbox: openbox on the test's display, once it manages windows.
# It names itself (_NET_SUPPORTING_WM_CHECK) early in its start, before
# it has loaded its theme and entered its event loop; a window mapped in
# between may never be managed (first seen on machines whose font caches
# were still cold, which makes that stretch longer). So this waits for the
# theme, then for an answer from the event loop: a change of the number of
# desktops, asked for and undone. A request sent before openbox listens on
# the root window is lost, not queued, so it is asked again every second.
start_openbox() {
  openbox --sm-disable >"$TMP/openbox.log" 2>&1 &
  PIDS+=($!)
  local i n
  for i in $(seq 1 "$(tries 0.05)"); do
    xprop -root _OB_THEME 2>/dev/null | grep -q '= "' && break
    sleep 0.05
  done
  xprop -root _OB_THEME 2>/dev/null | grep -q '= "' ||
    fail "openbox did not load its theme in ${E2E_WAIT} s: $(xprop -root | grep -c . ) root properties; $(cat "$TMP/openbox.log")"
  n=$(xprop -root _NET_NUMBER_OF_DESKTOPS | awk '{print $NF}')
  for want in $((n + 1)) "$n"; do
    xdotool set_num_desktops "$want"
    for i in $(seq 1 "$(tries 0.05)"); do
      [ "$(xprop -root _NET_NUMBER_OF_DESKTOPS | awk '{print $NF}')" = "$want" ] && break
      [ $((i % 20)) -eq 0 ] && xdotool set_num_desktops "$want"
      sleep 0.05
    done
    [ "$(xprop -root _NET_NUMBER_OF_DESKTOPS | awk '{print $NF}')" = "$want" ] ||
      fail "openbox does not answer: $(xprop -root _NET_NUMBER_OF_DESKTOPS); $(cat "$TMP/openbox.log")"
  done
}

# The helper that makes XScreenSaver-like windows and reads X state.
XHELPER=$TMP/xhelper
build_xhelper() {
  cc -O1 -o "$XHELPER" "$E2E/xhelper.c" -lX11 -lXfixes || fail "cannot build xhelper"
}

# new_window NAME X Y W H: an override-redirect window, as XScreenSaver
# makes its screen windows, kept by a helper process; its id in WIN. The
# helper takes commands through window_cmd NAME "resize W H" | "destroy".
new_window() {
  local name=$1 fd i
  shift
  mkfifo "$TMP/$name.in"
  "$XHELPER" window "$@" <"$TMP/$name.in" >"$TMP/$name.win" &
  PIDS+=($!)
  exec {fd}>"$TMP/$name.in"  # holds the helper's input open
  eval "WINDOW_FD_$name=$fd"
  for i in $(seq 1 "$(tries 0.05)"); do
    [ -s "$TMP/$name.win" ] && break
    sleep 0.05
  done
  WIN=$(head -n1 "$TMP/$name.win")
  [ -n "$WIN" ] || fail "the helper made no window"
}
window_cmd() {
  local name=$1 fd n i
  shift
  eval "fd=\$WINDOW_FD_$name"
  n=$(wc -l <"$TMP/$name.win")
  echo "$*" >&"$fd"
  for i in $(seq 1 "$(tries 0.05)"); do
    [ "$(wc -l <"$TMP/$name.win")" -gt "$n" ] && return 0
    sleep 0.05
  done
  fail "the helper did not answer $*"
}

# write_settings OPTION [SPEED [SPEEDEXP]]: vozorb.ini with both cats.
write_settings() {
  printf '[Screen Saver.Zorb]\r\nRevision=A.04\r\nSpeed Flashing=%d\r\nSpeed Expanding=%d\r\nOption=%d\r\nNumber of cats=2\r\nCats=0 1 \r\n\0' \
    "${2:-5}" "${3:-47}" "$1" >"$WINDIR/vozorb.ini"
}

# shot NAME: the whole screen as $TMP/NAME.png (xwd, then ImageMagick).
shot() {
  xwd -root -silent | convert xwd:- "png:$TMP/$1.png"
  echo "$TMP/$1.png"
}

pixels() { "$PY" "$E2E/pixels.py" "$@"; }

# start_zorb NAME ARGS...: runs zorb in the background; its pid in ZPID,
# its output in $TMP/NAME.out and $TMP/NAME.err.
start_zorb() {
  local name=$1
  shift
  "$ZORB" --windir "$WINDIR" "$@" >"$TMP/$name.out" 2>"$TMP/$name.err" &
  ZPID=$!
  PIDS+=($ZPID)
}

alive() { kill -0 "$1" 2>/dev/null; }

# wait_exit PID [LIMIT]: waits for the process to end (at most LIMIT
# seconds, default E2E_WAIT, a guard against a hang) and sets RC to its exit code,
# or to "running" when it did not end. Not in a subshell: only this shell
# can collect its children.
wait_exit() {
  local pid=$1 limit=${2:-$E2E_WAIT} i
  for i in $(seq 1 $((limit * 20))); do
    alive "$pid" || break
    sleep 0.05
  done
  if alive "$pid"; then
    RC=running
    return 0
  fi
  RC=0
  wait "$pid" || RC=$?
}

# wait_picture NAME X0 Y0 X1 Y1: takes screenshots until the rectangle
# holds a picture (many colours, not the plain black of the saver), at most
# E2E_WAIT seconds; prints the screenshot's path. The screenshots are
# SHOT_WITH's (shot, the X root window; wayland_lib.sh makes it grim's).
SHOT_WITH=shot
wait_picture() {
  local name=$1 i f
  shift
  for i in $(seq 1 "$(tries 0.2)"); do
    f=$("$SHOT_WITH" "$name")
    if [ "$(pixels distinct "$f" "$@")" -ge 100 ]; then
      echo "$f"
      return 0
    fi
    sleep 0.2
  done
  fail "no picture appeared in $* (last screenshot $f)"
}

# wakeups SECONDS: how many times the saver's process (ZPID) went to
# sleep and woke (voluntary context switches, every thread) in that time.
switches() {
  local n=0 t v
  for t in /proc/"$ZPID"/task/*/status; do
    v=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t" 2>/dev/null) || continue
    n=$((n + ${v:-0}))
  done
  echo "$n"
}
wakeups() {
  local a b
  a=$(switches)
  sleep "$1"
  b=$(switches)
  echo $((b - a))
}

# live_trace FILE [OWNER]: makes FILE.fifo, a FIFO to give --trace so that
# FILE fills while the run goes on (a trace file of its own is put in place
# only at the end). OWNER (user:group) is who may write it. Not to be called
# in a subshell: the reader is one of the test's PIDS.
live_trace() {
  local fifo=$1.fifo
  mkfifo "$fifo"
  [ -z "${2:-}" ] || chown "$2" "$fifo"
  cat "$fifo" >"$1" &
  PIDS+=($!)
}

# has_icon ID: whether the window carries a 64 x 64 _NET_WM_ICON (read
# into a file whole: a reader that stops early would break xprop's pipe).
has_icon() {
  xprop -id "$1" -notype _NET_WM_ICON >"$TMP/icon.txt" 2>&1 || return 1
  grep -q 'Icon (64 x 64)' "$TMP/icon.txt"
}
