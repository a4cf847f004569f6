# The idle watcher and what the desktop says besides its idle time, on
# Xvfb with an idle time of 2 s. No system bus runs here, and no Plasma:
# desktop_standin.c stands for logind (on a bus of the test's own named by
# DBUS_SYSTEM_BUS_ADDRESS), for PowerDevil's policy agent, and for the
# lockers' org.gnome.ScreenSaver and org.freedesktop.ScreenSaver names.
# - The session locked by someone else (logind's Lock, its LockedHint,
#   GNOME Shell's and KDE's ActiveChanged) or the machine going to sleep
#   (PrepareForSleep, with the delay lock the watcher holds while a saver
#   runs) ends the saver; it comes again only one idle time after the next
#   input, and not while the session stays locked. A watcher in no logind
#   session (a user's service) follows the user's graphical one.
# - On KDE the watcher asks the policy agent (HasInhibition with the
#   screen's settings, 4) before it starts the saver: a video's inhibition
#   holds it off, an audio one does not; with no agent on the bus the log
#   says so once.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/idle_lib.sh"

STANDIN=$TMP/standin
cc -O1 -Wall -o "$STANDIN" "$E2E/desktop_standin.c" $(pkg-config --cflags --libs libsystemd) ||
  fail "cannot build the stand-in"
start_xvfb 640x480
# The "system" bus first (start_bus writes the session bus's address).
start_bus
export DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS
mv "$TMP/bus.address" "$TMP/system.address"
start_bus
[ "$DBUS_SYSTEM_BUS_ADDRESS" != "$DBUS_SESSION_BUS_ADDRESS" ] || fail "one bus for both"
write_settings 1 5
unset XDG_SESSION_ID XDG_CURRENT_DESKTOP

IDLEHELPER=$STANDIN helper_start logind logind
helper_wait logind ready

start_watcher watcher --idle 2
W=$ZPID
for i in $(seq 1 "$(tries 0.05)"); do
  grep -q "following logind" "$TMP/watcher.err" && break
  sleep 0.05
done
grep -q "^zorb: following logind's Lock, LockedHint and PrepareForSleep for /org/freedesktop/login1/session/_31$" \
  "$TMP/watcher.err" || fail "the log does not say it follows logind: $(cat "$TMP/watcher.err")"
helper_wait logind "GetSession auto"
ok "follows logind's session (GetSession auto) on the bus of DBUS_SYSTEM_BUS_ADDRESS"

# ends_and_waits WHAT CMD [BACK]: with the saver running, CMD to the
# stand-in NAME ends it within 5 s; no saver for 4 s after that (the
# desktop is still idle), nor after BACK (the lock's end, no input); a key
# then brings one again after the idle time.
ends_and_waits() {
  local what=$1 name=$2 cmd=$3 back=${4:-}
  wait_saver "$W" 10 || fail "$what: no saver to end: $(tail -n3 "$TMP/watcher.err")"
  helper_say "$name" "$cmd"
  wait_no_saver "$W" 5 || fail "$what: the saver still runs: $(tail -n3 "$TMP/watcher.err")"
  sleep 4
  [ -z "$(saver_of "$W")" ] || fail "$what: the saver came again without input"
  if [ -n "$back" ]; then
    helper_say "$name" "$back"
    sleep 3
    [ -z "$(saver_of "$W")" ] || fail "$what: the saver came again after '$back' without input"
  fi
  xdotool key a
  wait_saver "$W" 10 || fail "$what: no saver one idle time after input"
  ok "$what: the saver ends, and comes again only after input and the idle time"
}
ends_and_waits "logind's Lock" logind lock unlock
grep -q "^zorb: the session was locked (logind's Lock)$" "$TMP/watcher.err" &&
  grep -q "^zorb: the saver ended after .* (the session was locked)$" "$TMP/watcher.err" ||
  fail "the log: $(cat "$TMP/watcher.err")"
ends_and_waits "LockedHint" logind "hint 1" "hint 0"
# While a saver runs the watcher holds a delay lock on sleep, and gives it
# back once PrepareForSleep has ended the saver.
helper_wait logind "Inhibit sleep delay"
: >"$TMP/logind.out"
ends_and_waits "PrepareForSleep" logind "sleep 1" "sleep 0"
grep -q "^released$" "$TMP/logind.out" || fail "the delay lock on sleep was not given back: $(cat "$TMP/logind.out")"
ok "a delay lock on sleep while the saver runs, given back once it has ended"
grep -q "^zorb: the saver ended after .* (the machine sleeps)$" "$TMP/watcher.err" ||
  fail "the log: $(cat "$TMP/watcher.err")"

# While the session stays locked, input and idle bring no saver.
helper_say logind "hint 1"
wait_no_saver "$W" 5 || fail "LockedHint: the saver still runs"
xdotool key a
sleep 4
[ -z "$(saver_of "$W")" ] || fail "the saver came while the session is locked"
helper_say logind "hint 0"
xdotool key a
wait_saver "$W" 10 || fail "no saver after the unlock and the idle time"
ok "no saver while the session is locked, one after it"
kill -TERM "$W"
wait_exit "$W" 10

# The lockers' own names: GNOME Shell's org.gnome.ScreenSaver, and KDE's
# org.freedesktop.ScreenSaver (then held by the locker, not the watcher).
IDLEHELPER=$STANDIN helper_start gnome locker org.gnome.ScreenSaver /org/gnome/ScreenSaver
helper_wait gnome ready
IDLEHELPER=$STANDIN helper_start kde locker org.freedesktop.ScreenSaver /ScreenSaver
helper_wait kde ready
start_watcher lockers --idle 2
W=$ZPID
wait_saver "$W" 10 || fail "no saver: $(cat "$TMP/lockers.err")"
grep -q "not offering org.freedesktop.ScreenSaver: another program owns it" "$TMP/lockers.err" ||
  fail "the watcher took org.freedesktop.ScreenSaver from its owner: $(cat "$TMP/lockers.err")"
ends_and_waits "GNOME's ActiveChanged" gnome "active 1" "active 0"
ends_and_waits "KDE's ActiveChanged" kde "active 1" "active 0"
kill -TERM "$W"
wait_exit "$W" 10
helper_end kde
helper_end gnome

# KDE: the policy agent absent, then present.
export XDG_CURRENT_DESKTOP=KDE
start_watcher nokde --idle 2
W=$ZPID
wait_saver "$W" 10 || fail "no saver: $(cat "$TMP/nokde.err")"
xdotool key a
wait_no_saver "$W" 5
wait_saver "$W" 10 || fail "no second saver"
[ "$(grep -c "org.kde.Solid.PowerManagement.* is not on the session bus" "$TMP/nokde.err")" = 1 ] ||
  fail "the log does not say once that KDE's power management is absent: $(cat "$TMP/nokde.err")"
ok "KDE without its power management: '$(grep "not on the session bus" "$TMP/nokde.err")', once"
kill -TERM "$W"
wait_exit "$W" 10

IDLEHELPER=$STANDIN helper_start pd powerdevil
helper_wait pd ready
# The stand-in follows powerdevil's introspection.
if command -v busctl >/dev/null; then
  busctl --user introspect org.kde.Solid.PowerManagement /org/kde/Solid/PowerManagement/PolicyAgent \
    org.kde.Solid.PowerManagement.PolicyAgent | awk '/^\./ {print $1, $2, $3, $4}' | sort >"$TMP/introspect"
  sort >"$TMP/published" <<'XML'
.AddInhibition method uss u
.HasInhibition method u b
.InhibitionsChanged signal a{ss}as -
.ListInhibitions method - a{ss}
.ReleaseInhibition method u -
XML
  diff "$TMP/published" "$TMP/introspect" >/dev/null ||
    fail "the stand-in's interface differs from powerdevil's: $(diff "$TMP/published" "$TMP/introspect" | tr '\n' ' ')"
  ok "the stand-in's interface is powerdevil 5.27's (busctl introspect)"
fi
start_watcher kde --idle 2
W=$ZPID
wait_saver "$W" 10 || fail "no saver: $(cat "$TMP/kde.err")"
grep -q "asking KDE's power management (org.kde.Solid.PowerManagement.PolicyAgent)" "$TMP/kde.err" ||
  fail "the log: $(cat "$TMP/kde.err")"
helper_wait pd "HasInhibition 4 0"
helper_say pd "add 4 firefox video-playing"
helper_wait pd "cookie 1"
xdotool key a
wait_no_saver "$W" 5 || fail "a key did not end the saver"
sleep 4
[ -z "$(saver_of "$W")" ] || fail "the saver came while Plasma holds a video's inhibition"
helper_wait pd "HasInhibition 4 1"
grep -q "held off by KDE's power management" "$TMP/kde.err" || fail "the log: $(cat "$TMP/kde.err")"
ok "Plasma's inhibition for a video holds the saver off: '$(grep "held off" "$TMP/kde.err" | tail -n1)'"
helper_say pd "release 1"
wait_saver "$W" 10 || fail "no saver after Plasma's inhibition was released"
ok "released: the saver comes one idle time later"
helper_say pd "add 4 chromium Playing audio"
xdotool key a
wait_no_saver "$W" 5 || fail "a key did not end the saver"
wait_saver "$W" 10 || fail "Plasma's audio inhibition kept the saver away"
ok "Plasma's inhibition for audio alone does not hold it off"
kill -TERM "$W"
wait_exit "$W" 10

# A user's service is in no logind session: the user's graphical one
# (GetUser's Display) is followed.
helper_end logind
for i in $(seq 1 "$(tries 0.05)"); do
  [ -z "$(busctl --address="$DBUS_SYSTEM_BUS_ADDRESS" list 2>/dev/null | grep org.freedesktop.login1)" ] && break
  sleep 0.05
done
IDLEHELPER=$STANDIN helper_start logind2 logind nosession
helper_wait logind2 ready
unset XDG_CURRENT_DESKTOP
start_watcher nosession --idle 2
W=$ZPID
helper_wait logind2 GetUser
for i in $(seq 1 "$(tries 0.05)"); do
  grep -q "following logind" "$TMP/nosession.err" && break
  sleep 0.05
done
grep -q "^zorb: following logind's Lock, LockedHint and PrepareForSleep for /org/freedesktop/login1/session/_31$" \
  "$TMP/nosession.err" || fail "in no session: $(cat "$TMP/nosession.err")"
ends_and_waits "logind's Lock, for a watcher in no session" logind2 lock unlock
