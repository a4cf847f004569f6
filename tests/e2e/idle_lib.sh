# Shared by the idle watcher's tests; sourced after lib.sh. Builds the
# helper (idlehelper.c) and starts a private session bus, so that nothing
# of the machine's own desktop is seen or touched.

for tool in dbus-daemon cc pkg-config xdotool; do
  command -v "$tool" >/dev/null || skip "$tool is missing (bash scripts/install-deps.sh installs it)"
done
pkg-config --exists libsystemd || skip "libsystemd-dev is missing (bash scripts/install-deps.sh installs it)"

IDLEHELPER=$TMP/idlehelper
cc -O1 -o "$IDLEHELPER" "$E2E/idlehelper.c" -lXss -lX11 -lXext $(pkg-config --cflags --libs libsystemd) ||
  fail "cannot build idlehelper"

# start_bus: a session bus of the test's own in DBUS_SESSION_BUS_ADDRESS.
start_bus() {
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$TMP/bus.address" >"$TMP/bus.log" 2>&1 &
  PIDS+=($!)
  local i
  for i in $(seq 1 "$(tries 0.05)"); do
    [ -s "$TMP/bus.address" ] && break
    sleep 0.05
  done
  [ -s "$TMP/bus.address" ] || skip "dbus-daemon --session does not start: $(cat "$TMP/bus.log")"
  export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$TMP/bus.address")
}

# saver_of PID: the pid of the watcher's saver, or nothing.
saver_of() { pgrep -P "$1" || true; }

# wait_saver PID [LIMIT]: waits (at most LIMIT s, default 10) for the
# watcher to start its saver; its pid in SAVER.
wait_saver() {
  local i
  SAVER=
  for i in $(seq 1 $((${2:-10} * 20))); do
    SAVER=$(saver_of "$1")
    [ -n "$SAVER" ] && return 0
    sleep 0.05
  done
  return 1
}

# wait_no_saver PID [LIMIT]: waits for the saver to end.
wait_no_saver() {
  local i
  for i in $(seq 1 $((${2:-10} * 20))); do
    [ -z "$(saver_of "$1")" ] && return 0
    sleep 0.05
  done
  return 1
}

# helper_start NAME ARGS...: idlehelper ARGS in the background, its input a
# FIFO held by the test (helper_say NAME LINE, helper_end NAME) and its
# output in $TMP/NAME.out.
HELPER_FDS=()
helper_start() {
  local name=$1 fd
  shift
  mkfifo "$TMP/$name.fifo"
  closed "$IDLEHELPER" "$@" <"$TMP/$name.fifo" >"$TMP/$name.out" 2>&1 &
  PIDS+=($!)
  exec {fd}>"$TMP/$name.fifo"
  eval "HELPER_FD_$name=$fd"
  HELPER_FDS+=("$fd")
}
# closed COMMAND...: runs COMMAND without the test's ends of the helpers'
# FIFOs, so that a helper sees the end of its input when the test closes it.
closed() {
  local fd
  for fd in "${HELPER_FDS[@]}"; do eval "exec $fd>&-"; done
  exec "$@"
}
# start_watcher NAME ARGS...: zorb ARGS in the background (as start_zorb).
start_watcher() {
  local name=$1
  shift
  closed "$ZORB" --windir "$WINDIR" "$@" >"$TMP/$name.out" 2>"$TMP/$name.err" &
  ZPID=$!
  PIDS+=($ZPID)
}
helper_say() {
  local fd
  eval "fd=\$HELPER_FD_$1"
  echo "$2" >&"$fd"
}
helper_end() {
  local fd
  eval "fd=\$HELPER_FD_$1"
  exec {fd}>&-
}
# helper_wait NAME TEXT: waits for TEXT in the helper's output.
helper_wait() {
  local i
  for i in $(seq 1 "$(tries 0.05)"); do
    grep -q "$2" "$TMP/$1.out" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "$1 did not say '$2': $(cat "$TMP/$1.out")"
}

# start_mutter_standin: GNOME's idle monitor as tests/e2e/mutter_standin.c
# stands in for it, on the test's session bus; `mutter LINE` tells it what
# to do.
start_mutter_standin() {
  cc -O1 -Wall -o "$TMP/standin" "$E2E/mutter_standin.c" $(pkg-config --cflags --libs libsystemd) ||
    fail "cannot build the stand-in"
  mkfifo "$TMP/mutter.fifo"
  closed "$TMP/standin" <"$TMP/mutter.fifo" >"$TMP/mutter.out" 2>&1 &
  PIDS+=($!)
  exec {MUTTER}>"$TMP/mutter.fifo"
  HELPER_FDS+=("$MUTTER")
  helper_wait mutter ready
}
mutter() { echo "$1" >&"$MUTTER"; }
