# The idle watcher on X11 (Xvfb, its XSync IDLETIME counter), with a
# session bus of the test's own: the saver comes one idle time after the
# last input and not before (and at once for a watcher started on a
# desktop idle for longer already), a key ends it and it comes again; an inhibit
# through org.freedesktop.ScreenSaver keeps it away until it is given back
# or its client leaves the bus; XResetScreenSaver calls keep it away; the
# saver leaves the server's idle counter and screen-saver settings alone; a
# second watcher ends at once; SIGTERM ends the watcher and its saver.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/idle_lib.sh"

# Bad values: one line, exit code 2; no desktop to watch: one line naming
# what was looked for, exit code 1.
for v in 0 -5 abc 100000000000; do
  RC=0
  "$ZORB" --windir "$WINDIR" --idle "$v" >"$TMP/bad.out" 2>"$TMP/bad.err" || RC=$?
  [ "$RC" = 2 ] && [ "$(wc -l <"$TMP/bad.err")" = 1 ] && grep -q -- "for --idle" "$TMP/bad.err" ||
    fail "--idle $v: exit code $RC, $(cat "$TMP/bad.err")"
done
ok "--idle 0, -5, abc, 100000000000: one line, exit code 2"
RC=0
env -u DISPLAY -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS="unix:path=$TMP/no-bus" \
  "$ZORB" --windir "$WINDIR" --idle 300 >"$TMP/none.out" 2>"$TMP/none.err" || RC=$?
[ "$RC" = 1 ] && [ "$(wc -l <"$TMP/none.err")" = 1 ] &&
  grep -q "org.gnome.Mutter.IdleMonitor.*ext-idle-notify-v1.*org_kde_kwin_idle.*IDLETIME" "$TMP/none.err" ||
  fail "no desktop: exit code $RC, $(cat "$TMP/none.err")"
ok "no desktop: '$(cat "$TMP/none.err")', exit code 1"

start_xvfb 640x480
start_bus
write_settings 1 5
settings_before=$("$IDLEHELPER" settings)

# A watcher started when the desktop has been idle for longer than its
# idle time starts the saver at once, without waiting for an input first.
for i in $(seq 1 "$(tries 0.05)"); do
  [ "$("$IDLEHELPER" idletime)" -ge 3000 ] && break
  sleep 0.05
done
start_watcher late --idle 2
wait_saver "$ZPID" 10 || fail "a watcher started after 3 s of idle started no saver in 10 s: $(cat "$TMP/late.err")"
t=$("$IDLEHELPER" idletime)
[ "$t" -ge 3000 ] || fail "started late: the server's idle time is $t ms, something gave input"
kill -TERM "$ZPID"
wait_exit "$ZPID" 10
[ "$RC" = 143 ] || fail "started late: SIGTERM gave exit status $RC"
ok "started after 3 s of idle with --idle 2: the saver comes without any input (idle ${t} ms)"

start_watcher watcher --idle 3
W=$ZPID
for i in $(seq 1 "$(tries 0.05)"); do
  grep -q "watching for idle" "$TMP/watcher.err" && break
  sleep 0.05
done
grep -qx "zorb: watching for idle through X11's XSync IDLETIME counter (idle time 3 s)" "$TMP/watcher.err" ||
  fail "the watcher's log: $(cat "$TMP/watcher.err")"
grep -q "org.freedesktop.ScreenSaver" "$TMP/watcher.err" || fail "no screen-saver service: $(cat "$TMP/watcher.err")"
ok "watching through XSync, offering org.freedesktop.ScreenSaver"

# not_before WHAT: after a key, no saver for 1.5 s of the 3 s, then one
# within a generous bound; the picture shows. The server's idle time, read
# after both looks, says whether they were taken inside the 3 s; on a
# machine so loaded that they were not, the saver may have come by right,
# and the round is tried again (at most 5 times).
not_before() {
  local try saver white t_after checked=""
  for try in 1 2 3 4 5; do
    xdotool key shift
    sleep 1.5
    saver=$(saver_of "$W")
    white=$(pixels count "$(shot "$1-early")" ffffff 0 0 640 480)
    t_after=$("$IDLEHELPER" idletime)
    if [ "$t_after" -lt 3000 ]; then
      [ -z "$saver" ] || fail "$1: the saver started before the idle time (idle ${t_after} ms)"
      [ "$white" -eq $((640 * 480)) ] || fail "$1: something covers the screen before the idle time"
      checked=1
      break
    fi
    echo "note: $1: the looks ended ${t_after} ms after the key, past the idle time; again"
    wait_saver "$W" 10 && xdotool key shift && wait_no_saver "$W" 5
  done
  [ -n "$checked" ] || fail "$1: five rounds in a row took longer than the idle time to look"
  wait_saver "$W" 10 || fail "$1: no saver after the idle time: $(cat "$TMP/watcher.err")"
  SHOT=$(wait_picture "$1" 0 0 640 480)
}
not_before first
f=$SHOT
ok "the saver starts after the idle time, not before (looked at: $f)"
tr '\0' ' ' <"/proc/$SAVER/cmdline" >"$TMP/cmdline"
grep -q -- "--windir $WINDIR -- /s" "$TMP/cmdline" || fail "the saver's command line: $(cat "$TMP/cmdline")"
[ "$(readlink "/proc/$SAVER/exe")" = "$(readlink "/proc/$W/exe")" ] || fail "the saver is not the watcher's executable"
ok "the saver is zorb --windir ... -- /s, the watcher's own executable"

# The saver leaves the server's idle time and settings alone.
t1=$("$IDLEHELPER" idletime)
sleep 1
t2=$("$IDLEHELPER" idletime)
[ "$t2" -ge $((t1 + 800)) ] || fail "the server's idle time went from $t1 to $t2 ms in 1 s while the saver runs"
[ "$("$IDLEHELPER" settings)" = "$settings_before" ] ||
  fail "the server's settings changed: '$settings_before' -> '$("$IDLEHELPER" settings)'"
[ "$("$IDLEHELPER" active)" = true ] || fail "GetActive is not true while the saver runs"
case $settings_before in
  *"dpms none"*) echo "note: this X server has no DPMS; its screen-saver settings and idle counter are checked" ;;
  *) ok "DPMS state and timeouts unchanged" ;;
esac
ok "the idle counter grows while the saver runs ($t1 -> $t2 ms), settings unchanged, GetActive true"

xdotool key a
wait_no_saver "$W" 5 || fail "a key did not end the saver"
[ "$("$IDLEHELPER" active)" = false ] || fail "GetActive is not false once the saver ended"
not_before again
f=$SHOT
ok "a key ends it (GetActive false), and it comes again (looked at: $f)"

# A second watcher on the display says so and ends.
RC=0
"$ZORB" --windir "$WINDIR" --idle 2 >"$TMP/second.out" 2>"$TMP/second.err" || RC=$?
[ "$RC" = 0 ] && [ "$(wc -l <"$TMP/second.err")" = 1 ] && grep -q "already runs" "$TMP/second.err" ||
  fail "a second watcher: exit code $RC, $(cat "$TMP/second.err")"
ok "a second watcher: '$(cat "$TMP/second.err")', exit code 0"

# held WHAT: after a key, no saver for 4 s (twice the idle time).
held() {
  xdotool key a
  wait_no_saver "$W" 5 || fail "$1: a key did not end the saver"
  sleep 4
  [ -z "$(saver_of "$W")" ] || fail "$1: the saver started"
}

helper_start video inhibit
helper_wait video cookie
held inhibit
helper_say video uninhibit
helper_wait video released
wait_saver "$W" 10 || fail "no saver after UnInhibit"
ok "an inhibit keeps it away until UnInhibit"

helper_start video2 inhibit
helper_wait video2 cookie
held "inhibit, then leaving the bus"
helper_end video2
wait_saver "$W" 10 || fail "no saver after the inhibiting client left the bus"
ok "an inhibit keeps it away until its client leaves the bus"

helper_start player reset 500
held "XResetScreenSaver every 0.5 s"
helper_end player
wait_saver "$W" 10 || fail "no saver after the XResetScreenSaver calls ended"
ok "XResetScreenSaver calls keep it away"

# The desktop's own blanking at 5 s (the server's screen saver, as xset s
# 5) still comes at its time while the saver runs.
"$IDLEHELPER" blank 5
xdotool key a
wait_no_saver "$W" 5 || fail "a key did not end the saver"
wait_saver "$W" 10 || fail "no saver before the server's own blanking"
for i in $(seq 1 "$(tries 0.05)"); do
  [ "$("$IDLEHELPER" blanked)" = on ] && break
  sleep 0.05
done
[ "$("$IDLEHELPER" blanked)" = on ] || fail "the server's own screen saver did not come at 5 s while the saver ran"
alive "$SAVER" || fail "the saver ended before the server's own screen saver came"
ok "the server's own blanking at 5 s comes while the saver runs (idle time $("$IDLEHELPER" idletime) ms)"
"$IDLEHELPER" blank 0
"$IDLEHELPER" reset 0 </dev/null  # the server's saver off again, the screen shown

kill -TERM "$W"
wait_exit "$W" 10
[ "$RC" = 143 ] || fail "SIGTERM: the watcher's exit status is $RC, not the end by SIGTERM (143)"
alive "$SAVER" && fail "the saver outlived the watcher"
[ "$(pixels count "$(shot after)" ffffff 0 0 640 480)" -eq $((640 * 480)) ] || fail "the saver's window is left"
ok "SIGTERM ends the watcher (by SIGTERM) and its saver"
