# The idle watcher on a Wayland compositor (headless sway, as an
# unprivileged user, with the desktops tests' virtual pointer): the
# compositor's idle notice starts the saver, a pointer motion ends it and
# it comes again; a surface with an idle inhibitor keeps it away (a
# window of the tests' own that holds one, as games and players do);
# SIGTERM ends the watcher and its saver.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/wayland_lib.sh"

start_sway 1
start_pointer
wl_write_settings 1 5
wl_msg 'seat seat0 cursor set 1000 750'

# The desktop's own blanking, a second idle client at 5 s, still comes
# while the saver runs: the saver holds no inhibitor.
if command -v swayidle >/dev/null; then
  "${CLIENT[@]}" swayidle timeout 5 "touch $WL/home/blanked" >"$TMP/swayidle.log" 2>&1 &
  PIDS+=($!)
fi
wl_start_zorb watcher --idle 2
W=$ZPID
for i in $(seq 1 "$(tries 0.05)"); do
  grep -q "watching for idle" "$TMP/watcher.err" && break
  sleep 0.05
done
grep -Eqx "zorb: watching for idle through Wayland's (ext-idle-notify-v1|org_kde_kwin_idle) \(idle time 2 s\)" \
  "$TMP/watcher.err" || fail "the watcher's log: $(cat "$TMP/watcher.err")"
ok "$(head -n1 "$TMP/watcher.err")"

# (setpriv and env exec the watcher: $W is the watcher itself.)
saver_pid() { pgrep -P "$W" -x zorb || true; }
wait_saver() {
  local i
  for i in $(seq 1 200); do
    [ -n "$(saver_pid)" ] && return 0
    sleep 0.05
  done
  return 1
}
wait_no_saver() {
  local i
  for i in $(seq 1 100); do
    [ -z "$(saver_pid)" ] && return 0
    sleep 0.05
  done
  return 1
}

wait_saver || fail "no saver after the idle time: $(cat "$TMP/watcher.err")"
f=$(wait_picture first 0 0 1024 768)
ok "idle starts the saver (looked at: $f)"
if command -v swayidle >/dev/null; then
  for i in $(seq 1 "$(tries 0.05)"); do
    [ -e "$WL/home/blanked" ] && break
    sleep 0.05
  done
  [ -e "$WL/home/blanked" ] || fail "the desktop's own 5 s idle timeout did not come while the saver ran"
  [ -n "$(saver_pid)" ] || fail "the saver ended before the desktop's own idle timeout"
  ok "the desktop's own 5 s idle timeout comes while the saver runs"
else
  echo "note: swayidle is missing; the desktop's own idle timeout is not checked"
fi

wl_msg 'seat seat0 cursor move 5 5'
wait_no_saver || fail "a pointer motion did not end the saver"
sleep 1
[ -z "$(saver_pid)" ] || fail "the saver came again before the idle time"
wait_saver || fail "the saver did not come again"
ok "a pointer motion ends it and it comes again"

# A window that holds an idle inhibitor (zwp_idle_inhibit_manager_v1)
# while it is shown, as players and games do.
wl_msg 'seat seat0 cursor move 5 5'
wait_no_saver || fail "a pointer motion did not end the saver"
[ -x "$BUILD/tests/wlinhibit" ] || fail "no $BUILD/tests/wlinhibit (the build makes it with the tests)"
cp "$BUILD/tests/wlinhibit" "$WL/app/wlinhibit"
chmod 755 "$WL/app/wlinhibit"
"${CLIENT[@]}" "$WL/app/wlinhibit" >"$TMP/video.out" 2>"$TMP/video.err" &
VIDEO=$!
PIDS+=($VIDEO)
for i in $(seq 1 "$(tries 0.05)"); do
  grep -q ready "$TMP/video.out" 2>/dev/null && [ -n "$(wl_view wlinhibit)" ] && break
  sleep 0.05
done
[ -n "$(wl_view wlinhibit)" ] || fail "the inhibiting window did not show: $(cat "$TMP/video.err")"
wl_msg 'seat seat0 cursor move 10 10'
sleep 4
[ -z "$(saver_pid)" ] || fail "the saver started under an idle inhibitor"
kill -TERM "$VIDEO"
wait_exit "$VIDEO"
wait_saver || fail "no saver after the inhibitor went"
ok "an idle-inhibit surface keeps it away, and it comes once the surface has gone"

S=$(saver_pid)
kill -TERM "$W"
wait_exit "$W" 10
[ "$RC" = 143 ] || fail "SIGTERM: the watcher's exit status is $RC, not 143"
alive "$S" && fail "the saver outlived the watcher"
ok "SIGTERM ends the watcher and its saver"
