# The idle watcher's org.freedesktop.ScreenSaver as real programs call it,
# on Xvfb with a session bus of the test's own and an idle time of 2 s: a
# table of the inhibit reasons that browsers and games send (video holds the
# saver off, audio alone does not, --idle-inhibit all counts every one);
# an inhibitor given back and taken again within a few seconds (Steam's
# 30 s flap, here a gap longer than the idle time) holds throughout; a
# caller killed gives its inhibitor back; SimulateUserActivity ends the
# saver as input does; GetActiveTime and GetSessionIdleTime answer;
# --idle-status names the source, the idle time and each inhibitor; the
# log says when a saver starts and ends. With the real XScreenSaver
# running on the display, zorb --idle says so in one line and ends.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/idle_lib.sh"

start_xvfb 640x480
start_bus
write_settings 1 5

# --idle-status with no watcher: one line.
RC=0
"$ZORB" --idle-status >"$TMP/st0.out" 2>"$TMP/st0.err" || RC=$?
[ "$RC" = 1 ] && [ "$(wc -l <"$TMP/st0.err")" = 1 ] && grep -q "no idle watcher runs" "$TMP/st0.err" ||
  fail "--idle-status without a watcher: exit code $RC, $(cat "$TMP/st0.err" "$TMP/st0.out")"
ok "--idle-status without a watcher: '$(cat "$TMP/st0.err")', exit code 1"

start_watcher watcher --idle 2
W=$ZPID
for i in $(seq 1 "$(tries 0.05)"); do
  grep -q "taking inhibit requests" "$TMP/watcher.err" && break
  sleep 0.05
done
grep -q "taking inhibit requests as org.freedesktop.ScreenSaver" "$TMP/watcher.err" ||
  fail "no screen-saver service: $(cat "$TMP/watcher.err")"
wait_saver "$W" 10 || fail "no first saver: $(cat "$TMP/watcher.err")"
grep -q "^zorb: starting the saver after [0-9]* s idle$" "$TMP/watcher.err" ||
  fail "the log does not say the saver started: $(cat "$TMP/watcher.err")"
ok "the log: '$(grep "starting the saver" "$TMP/watcher.err" | head -n1)'"

# A key ends the saver; then with an inhibitor APP REASON held, EXPECT is
# "held" (no saver for twice the idle time) or "comes" (a saver within
# the bound). A held inhibitor, once its client leaves the bus, lets the
# saver come again (after the few seconds it lingers and the idle time).
N=0
inhibit_case() {
  local expect=$1 app=$2 reason=$3
  N=$((N + 1))
  helper_start "case$N" inhibit "$app" "$reason"
  helper_wait "case$N" cookie
  xdotool key a
  wait_no_saver "$W" 5 || fail "$app '$reason': a key did not end the saver"
  if [ "$expect" = held ]; then
    sleep 4
    [ -z "$(saver_of "$W")" ] || fail "$app '$reason': the saver came although the inhibitor counts"
    helper_end "case$N"
    wait_saver "$W" 15 || fail "$app '$reason': no saver once the inhibitor left the bus"
  else
    wait_saver "$W" 10 || fail "$app '$reason': the saver stayed away: $(tail -n3 "$TMP/watcher.err")"
    helper_end "case$N"
  fi
  ok "$app '$reason': $expect"
}
# Firefox sends its wake lock's topic; Chromium its own words; SDL games
# (Steam's too) SDL's default activity name; some callers no reason at all.
inhibit_case held Firefox "video-playing"
inhibit_case comes Firefox "audio-playing"
inhibit_case held Chromium "Playing video"
inhibit_case comes Chromium "Playing audio"
inhibit_case held Steam "Playing a game"
inhibit_case held "My SDL application" ""

# SimulateUserActivity while the saver runs ends it, as input does; the
# saver comes again one idle time later.
wait_saver "$W" 10 || fail "no saver before SimulateUserActivity"
"$IDLEHELPER" call GetActiveTime >"$TMP/active_time" || fail "GetActiveTime: $(cat "$TMP/active_time")"
"$IDLEHELPER" call GetSessionIdleTime >"$TMP/idle_time" || fail "GetSessionIdleTime: $(cat "$TMP/idle_time")"
[ "$(cat "$TMP/idle_time")" -ge 2 ] || fail "GetSessionIdleTime says $(cat "$TMP/idle_time") s while the saver runs"
"$IDLEHELPER" call SimulateUserActivity >/dev/null || fail "SimulateUserActivity failed"
wait_no_saver "$W" 5 || fail "SimulateUserActivity did not end the saver"
grep -q "the saver ended after .* (SimulateUserActivity)" "$TMP/watcher.err" ||
  fail "the log does not say why the saver ended: $(tail -n3 "$TMP/watcher.err")"
wait_saver "$W" 10 || fail "no saver after SimulateUserActivity"
ok "SimulateUserActivity ends the saver and it comes again (GetActiveTime $(cat "$TMP/active_time") s, GetSessionIdleTime $(cat "$TMP/idle_time") s)"

# A flapping inhibitor: given back and taken again after 3 s (longer than
# the idle time), four times.
helper_start flap inhibit Steam "Playing a game"
FLAP=${PIDS[-1]}
helper_wait flap cookie
xdotool key a
wait_no_saver "$W" 5 || fail "flap: a key did not end the saver"
for k in 1 2 3 4; do
  sleep 0.5
  helper_say flap uninhibit
  sleep 3
  [ -z "$(saver_of "$W")" ] || fail "flap: the saver came in gap $k"
  helper_say flap inhibit
done
ok "an inhibitor given back and taken again 3 s later, four times: no saver"

# --idle-status with it and an audio-only one held.
helper_start music inhibit Chromium "Playing audio"
helper_wait music cookie
"$ZORB" --idle-status >"$TMP/status.out" 2>"$TMP/status.err" || fail "--idle-status: $(cat "$TMP/status.err")"
for line in "^watching through X11's XSync IDLETIME counter$" "^idle now: [0-9]" "^idle time: 2 s$" \
  '^  Steam "Playing a game" since 20[0-9-]* [0-9:]*, counts' \
  '^  Chromium "Playing audio" since .*, does not count (audio only)$'; do
  grep -q "$line" "$TMP/status.out" || fail "--idle-status lacks '$line': $(cat "$TMP/status.out")"
done
ok "--idle-status: $(tr '\n' '|' <"$TMP/status.out")"

# The flapping program killed while it holds: its inhibitor goes with it.
kill -KILL "$FLAP"
wait_saver "$W" 15 || fail "no saver after the inhibiting program was killed"
ok "the caller killed: the saver comes"
helper_end music
kill -TERM "$W"
wait_exit "$W" 10
grep -q "^zorb: the saver ended after " "$TMP/watcher.err" || fail "no end of the saver in the log"

# --idle-inhibit all: audio counts too.
start_watcher all --idle 2 --idle-inhibit all
W=$ZPID
wait_saver "$W" 10 || fail "--idle-inhibit all: no first saver: $(cat "$TMP/all.err")"
inhibit_case held Chromium "Playing audio"
kill -TERM "$W"
wait_exit "$W" 10
RC=0
"$ZORB" --idle-inhibit all >"$TMP/bad.out" 2>"$TMP/bad.err" || RC=$?
[ "$RC" = 2 ] || fail "--idle-inhibit without --idle: exit code $RC"
ok "--idle-inhibit all counts audio too; without --idle it is refused"

# The real XScreenSaver on the display: one line, exit code 0, no saver.
if command -v xscreensaver >/dev/null; then
  mkdir -p "$TMP/xsshome"
  HOME=$TMP/xsshome xscreensaver -no-splash >"$TMP/xss.log" 2>&1 &
  PIDS+=($!)
  xss_up() { xprop -root _SCREENSAVER_STATUS 2>/dev/null | grep -q "= "; }
  for i in $(seq 1 "$(tries 0.1)"); do
    xss_up && break
    sleep 0.1
  done
  xss_up || fail "XScreenSaver did not start: $(cat "$TMP/xss.log")"
  RC=0
  "$ZORB" --windir "$WINDIR" --idle 2 >"$TMP/xss.out" 2>"$TMP/xss.err" || RC=$?
  [ "$RC" = 0 ] && [ "$(wc -l <"$TMP/xss.err")" = 1 ] &&
    grep -q "XScreenSaver .* runs on this display.*docs/xscreensaver.md" "$TMP/xss.err" ||
    fail "with XScreenSaver running: exit code $RC, $(cat "$TMP/xss.err")"
  ok "XScreenSaver runs: '$(cat "$TMP/xss.err")', exit code 0"
else
  echo "note: xscreensaver is missing; the two-savers case is not tried"
fi
