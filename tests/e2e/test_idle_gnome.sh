# The idle watcher on GNOME, with mutter_standin.c standing for mutter's
# org.gnome.Mutter.IdleMonitor service (and gnome-session's IsInhibited) on
# a session bus of the test's own, and Xvfb for the saver to show on: the
# watcher arms an idle watch and waits for it alone (not for X11's idle
# time); WatchFired for it starts the saver, after asking whether idle is
# inhibited; the user-active watch is armed while the saver runs and its
# firing ends the saver; while the session is inhibited the saver stays
# away, and once it is not, comes one idle time later; on SIGTERM every
# watch still armed is removed, and the idle time is never reset.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/idle_lib.sh"

start_xvfb 640x480
start_bus
write_settings 1 5
start_mutter_standin
# The stand-in offers what mutter's introspection XML lists, no more.
if command -v busctl >/dev/null; then
  busctl --user introspect org.gnome.Mutter.IdleMonitor /org/gnome/Mutter/IdleMonitor/Core \
    org.gnome.Mutter.IdleMonitor | awk '/^\./ {print $1, $2, $3, $4}' >"$TMP/introspect"
  cat >"$TMP/published" <<'XML'
.AddIdleWatch method t u
.AddUserActiveWatch method - u
.GetIdletime method - t
.RemoveWatch method u -
.ResetIdletime method - -
.WatchFired signal u -
XML
  diff "$TMP/published" "$TMP/introspect" >/dev/null ||
    fail "the stand-in's interface differs from mutter's: $(diff "$TMP/published" "$TMP/introspect" | tr '\n' ' ')"
  ok "the stand-in's interface is mutter's (busctl introspect)"
else
  echo "note: busctl is missing; the stand-in's interface is not compared"
fi
# calls PATTERN: how many calls of the log match.
calls() { grep -c "$1" "$TMP/mutter.out" || true; }

start_watcher watcher --idle 2
W=$ZPID
helper_wait mutter "AddIdleWatch 2000"
IDLE=$(sed -n 's/^AddIdleWatch 2000 \([0-9]*\)$/\1/p' "$TMP/mutter.out" | head -n1)
grep -qx "zorb: watching for idle through GNOME's org.gnome.Mutter.IdleMonitor (idle time 2 s)" "$TMP/watcher.err" ||
  fail "the watcher's log: $(cat "$TMP/watcher.err")"
# Nobody owns org.freedesktop.ScreenSaver here (a GNOME session without its
# settings daemon): the watcher takes it, and still asks the session manager.
grep -q "taking inhibit requests as org.freedesktop.ScreenSaver" "$TMP/watcher.err" ||
  fail "the watcher does not offer org.freedesktop.ScreenSaver where nobody owns it: $(cat "$TMP/watcher.err")"
ok "watching through GNOME's idle monitor (idle watch $IDLE of 2000 ms)"

# X11's own idle time passes 2 s here; only the monitor's word counts.
sleep 3
[ -z "$(saver_of "$W")" ] || fail "the saver started without WatchFired"
ok "no saver before WatchFired"

mutter "idle 2000"
wait_saver "$W" 10 || fail "WatchFired did not start the saver: $(cat "$TMP/watcher.err")"
f=$(wait_picture first 0 0 640 480)
[ "$(calls '^IsInhibited 8 0$')" -ge 1 ] || fail "the watcher did not ask IsInhibited(8): $(cat "$TMP/mutter.out")"
helper_wait mutter "AddUserActiveWatch"
ok "WatchFired starts the saver after IsInhibited(8), and the user-active watch is armed (looked at: $f)"

# Input the saver cannot see (GNOME's shield over it): the user-active
# watch ends it.
mutter active
wait_no_saver "$W" 5 || fail "the user-active watch's WatchFired did not end the saver"
ok "the user-active watch ends the saver"

mutter "inhibit 1"
mutter "idle 2000"
helper_wait mutter "IsInhibited 8 1"
sleep 2
[ -z "$(saver_of "$W")" ] || fail "the saver started while idle was inhibited"
mutter "inhibit 0"
helper_wait mutter "AddIdleWatch 4000"
[ -z "$(saver_of "$W")" ] || fail "the saver started at once when the inhibitor went"
mutter "idle 4000"
wait_saver "$W" 10 || fail "no saver one idle time after the inhibitor went"
ok "inhibited: no saver; the inhibitor gone: the saver one idle time later"

S=$SAVER
kill -TERM "$W"
wait_exit "$W" 10
[ "$RC" = 143 ] || fail "SIGTERM: exit status $RC"
alive "$S" && fail "the saver outlived the watcher"
sleep 0.2
# Every watch added and still armed (not a fired user-active watch, which
# is gone) was removed.
added=$(sed -n 's/^Add[A-Za-z]*Watch\( [0-9]*\)\? \([0-9]*\)$/\2/p' "$TMP/mutter.out" | sort -n)
fired_active=$(awk '/^AddUserActiveWatch/ {a[$2] = 1} /^WatchFired/ && a[$2] {print $2}' "$TMP/mutter.out" | sort -n)
removed=$(sed -n 's/^RemoveWatch \([0-9]*\)$/\1/p' "$TMP/mutter.out" | sort -n)
armed=$(comm -23 <(echo "$added") <(echo "$fired_active"))
[ "$removed" = "$armed" ] || fail "RemoveWatch for '$(echo $removed)', armed were '$(echo $armed)': $(cat "$TMP/mutter.out")"
[ "$(calls 'unknown')" = 0 ] || fail "RemoveWatch of a watch that was gone: $(cat "$TMP/mutter.out")"
[ "$(calls '^ResetIdletime')" = 0 ] || fail "the watcher reset the idle time"
ok "on SIGTERM RemoveWatch for every armed watch ($(echo $armed)); ResetIdletime never called"
