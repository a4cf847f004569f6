# The saver never over KDE's lock, with Debian 12's real KWin 5.27
# (kwin_wayland --virtual, on a session bus of the test's own) and its
# screen locker: `zorb /s`, then the lock asked for as the desktop asks
# for it (org.freedesktop.ScreenSaver.Lock): KWin takes the keyboard from
# the saver's surface, and the saver ends at once with exit 0, silent,
# while the lock is active. (KWin offers no screenshot to a test, so what
# shows is not looked at here.) kwin_wayland carries a file capability that
# a container may refuse to exec; the test runs a copy without it.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/wayland_lib.sh"
command -v kwin_wayland >/dev/null || skip "kwin_wayland is missing (bash scripts/install-deps.sh installs it)"
command -v dbus-daemon >/dev/null && command -v dbus-send >/dev/null || skip "dbus-daemon or dbus-send is missing"

cp /usr/bin/kwin_wayland "$WL/kwin_wayland"
chmod 755 "$WL/kwin_wayland"
BUS=unix:path=$WL/run/bus
USER_ENV=(env -i HOME="$WL/home" XDG_RUNTIME_DIR="$WL/run" PATH=/usr/bin:/bin DBUS_SESSION_BUS_ADDRESS="$BUS")
"${AS_USER[@]}" "${USER_ENV[@]}" dbus-daemon --session --nofork --nopidfile --address="$BUS" >"$TMP/bus.log" 2>&1 &
PIDS+=($!)
for i in $(seq 1 "$(tries 0.1)"); do
  [ -S "$WL/run/bus" ] && break
  sleep 0.1
done
[ -S "$WL/run/bus" ] || skip "no session bus: $(cat "$TMP/bus.log")"
"${AS_USER[@]}" "${USER_ENV[@]}" "$WL/kwin_wayland" --virtual --socket zorb-kw-0 --width 1024 --height 768 \
  >"$TMP/kwin.log" 2>&1 &
KWIN=$!
PIDS+=($KWIN)
for i in $(seq 1 "$(tries 0.1)"); do
  [ -S "$WL/run/zorb-kw-0" ] && break
  alive "$KWIN" || break
  sleep 0.1
done
[ -S "$WL/run/zorb-kw-0" ] && alive "$KWIN" || skip "kwin_wayland cannot start here: $(tail -n 3 "$TMP/kwin.log" | tr '\n' ' ')"
KW=("${AS_USER[@]}" "${USER_ENV[@]}" WAYLAND_DISPLAY=zorb-kw-0)
# A sanitizer build keeps its settings.
for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  [ -z "${!v:-}" ] || KW+=("$v=${!v}")
done
saver_active() {
  "${KW[@]}" dbus-send --session --print-reply --dest=org.freedesktop.ScreenSaver /ScreenSaver \
    org.freedesktop.ScreenSaver.GetActive 2>&1 | awk '/boolean/ { print $2 }'
}
# KWin's locker answers on the bus once it is up.
for i in $(seq 1 "$(tries 0.1)"); do
  [ -n "$(saver_active)" ] && break
  sleep 0.1
done
[ "$(saver_active)" = false ] || skip "KWin's screen locker does not answer: $(saver_active)"

wl_write_settings 1 5
"${KW[@]}" "$WL_ZORB" --windir "$WL_WINDIR" /s >"$TMP/saver.out" 2>"$TMP/saver.err" &
ZPID=$!
PIDS+=($ZPID)
# The saver is up once KWin has it: two seconds running, then the lock.
sleep 2
alive "$ZPID" || fail "the saver did not run on KWin: $(cat "$TMP/saver.err")"
"${KW[@]}" dbus-send --session --print-reply --dest=org.freedesktop.ScreenSaver /ScreenSaver \
  org.freedesktop.ScreenSaver.Lock >/dev/null 2>&1 || fail "the lock was refused"
wait_exit "$ZPID" "$E2E_WAIT"
[ "$RC" = 0 ] || fail "under KWin's lock the saver ended with $RC: $(cat "$TMP/saver.err")"
[ ! -s "$TMP/saver.err" ] || fail "the saver said something: $(cat "$TMP/saver.err")"
[ "$(saver_active)" = true ] || fail "KWin's lock is not active: $(saver_active)"
ok "KWin 5.27's lock over zorb /s: the saver ends (exit 0, silent) and the lock is active"

# Started while KWin is locked, the saver is not given the keyboard and
# ends at once.
"${KW[@]}" "$WL_ZORB" --windir "$WL_WINDIR" /s >"$TMP/over.out" 2>"$TMP/over.err" &
ZPID=$!
PIDS+=($ZPID)
wait_exit "$ZPID" "$E2E_WAIT"
[ "$RC" = 0 ] || fail "zorb /s under KWin's lock: exit $RC: $(cat "$TMP/over.err")"
[ ! -s "$TMP/over.err" ] || fail "zorb /s under KWin's lock said something: $(cat "$TMP/over.err")"
ok "zorb /s started under KWin's lock ends at once (exit 0, silent)"
