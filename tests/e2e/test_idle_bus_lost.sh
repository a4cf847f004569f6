# The X11 idle watcher when its session bus goes, and when its X server
# goes. The bus carries only its optional screen-saver service: the
# service stops with one line, watching goes on (the saver comes one idle
# time later), and a bus back at the same address gets the service again.
# The X server gone: one line of zorb's (not Xlib's "X connection to ...
# broken") and exit code 1.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/idle_lib.sh"

start_xvfb 640x480
XVFB=${PIDS[-1]}
write_settings 1 5
# bus_up: a session bus at $TMP/bus; its pid in BUS.
bus_up() {
  rm -f "$TMP/bus" "$TMP/bus.address"
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$TMP/bus" --print-address=3 \
    3>"$TMP/bus.address" >>"$TMP/bus.log" 2>&1 &
  BUS=$!
  PIDS+=($BUS)
  local i
  for i in $(seq 1 "$(tries 0.05)"); do
    [ -s "$TMP/bus.address" ] && return 0
    sleep 0.05
  done
  skip "dbus-daemon does not start: $(cat "$TMP/bus.log")"
}
# wait_line N TEXT: until the watcher's log has N lines with TEXT.
wait_line() {
  local i
  for i in $(seq 1 "$(tries 0.05)"); do
    [ "$(grep -c "$2" "$TMP/watcher.err" || true)" -ge "$1" ] && return 0
    sleep 0.05
  done
  fail "the watcher did not say '$2' ($1): $(cat "$TMP/watcher.err")"
}

bus_up
export DBUS_SESSION_BUS_ADDRESS=unix:path=$TMP/bus
start_watcher watcher --idle 2
W=$ZPID
wait_line 1 "taking inhibit requests as org.freedesktop.ScreenSaver"

kill -TERM "$BUS"
wait "$BUS" 2>/dev/null || true
wait_line 1 "no longer taking inhibit requests"
alive "$W" || fail "the watcher ended with its bus: $(cat "$TMP/watcher.err")"
[ "$(grep -c "no longer taking inhibit requests" "$TMP/watcher.err")" = 1 ] || fail "more than one line: $(cat "$TMP/watcher.err")"
xdotool mousemove 20 20
wait_saver "$W" 10 || fail "no saver after the bus went: $(cat "$TMP/watcher.err")"
xdotool mousemove 200 200
wait_no_saver "$W" 10 || fail "input did not end the saver"
ok "the bus gone: $(grep "no longer taking" "$TMP/watcher.err"); the saver still comes, input ends it"

bus_up
wait_line 2 "taking inhibit requests as org.freedesktop.ScreenSaver"
if command -v busctl >/dev/null; then
  busctl --user status org.freedesktop.ScreenSaver >/dev/null 2>&1 ||
    fail "the new bus has no org.freedesktop.ScreenSaver"
fi
ok "a bus back at its address: the service is offered again"

# The server gone under the watcher.
kill -TERM "$XVFB"
wait_exit "$W"
[ "$RC" = 1 ] || fail "the X server gone: exit code $RC: $(cat "$TMP/watcher.err")"
# (A saver running then says so too, in its own line.)
last="zorb: lost the connection to display $DISPLAY"
grep -qx "$last" "$TMP/watcher.err" || fail "the X server gone: $(cat "$TMP/watcher.err")"
grep -v '^zorb: ' "$TMP/watcher.err" && fail "a line not of zorb's: $(cat "$TMP/watcher.err")"
ok "the X server gone: '$last', exit code 1, nothing of Xlib's"
