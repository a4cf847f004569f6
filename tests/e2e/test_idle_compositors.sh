# The idle watcher on the real compositors of Debian 12, each as an
# unprivileged user inside a session bus of its own (dbus-run-session):
# mutter 43 (--headless --wayland --no-x11 --virtual-monitor, input through
# its org.gnome.Mutter.RemoteDesktop), KWin 5.27 (kwin_wayland --virtual,
# input through its fake-input protocol) and headless sway 1.7 (input
# through its seat commands). On each: the source the log names, the saver
# after the idle time (3 s) and not before, input and SimulateUserActivity
# end it, a browser's video inhibit through org.freedesktop.ScreenSaver
# (the watcher's own, as nobody else owns it there) holds it off until the
# browser leaves the bus, and mpv playing a generated video keeps it away until it quits
# where the compositor counts its Wayland idle inhibitor (KWin, sway;
# mutter 43 has no idle-inhibit protocol, and without gnome-session nothing
# keeps mpv's wish: there the test notes what it measured).
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/wayland_lib.sh"
source "$E2E/idle_lib.sh"

command -v dbus-run-session >/dev/null || skip "dbus-run-session is missing"
cp "$IDLEHELPER" "$WL/app/idlehelper"
[ -x "$BUILD/tests/kwinfake" ] && cp "$BUILD/tests/kwinfake" "$WL/app/kwinfake"
chmod 755 "$WL/app/"*
[ "${#AS_USER[@]}" -eq 0 ] || chown -R nobody:nogroup "$WL"
wl_write_settings 1 5

# as_user NAME COMMAND...: COMMAND as the user, on compositor NAME's display
# and bus; in the background only (it takes the place of its subshell, so
# that $! is the command's pid).
as_user() {
  local name=$1
  shift
  exec "${AS_USER[@]}" env -i HOME="$WL/home" XDG_RUNTIME_DIR="$WL/run" PATH=/usr/bin:/bin \
    WAYLAND_DISPLAY="$(cat "$WL/display.$name")" DBUS_SESSION_BUS_ADDRESS="$(cat "$WL/bus.$name")" "$@"
}
# start_in_session NAME DISPLAY ENV... -- COMMAND...: COMMAND as the user in a
# session bus of its own; its display's socket is DISPLAY.
start_in_session() {
  local name=$1 display=$2 i
  shift 2
  local envs=()
  while [ "$1" != -- ]; do
    envs+=("$1")
    shift
  done
  shift
  echo "$display" >"$WL/display.$name"
  printf '#!/bin/sh\necho "$DBUS_SESSION_BUS_ADDRESS" >"%s"\nexec "$@"\n' "$WL/bus.$name" >"$WL/launch.sh"
  chmod 755 "$WL/launch.sh"
  "${AS_USER[@]}" env -i HOME="$WL/home" XDG_RUNTIME_DIR="$WL/run" PATH=/usr/bin:/bin "${envs[@]}" \
    dbus-run-session -- "$WL/launch.sh" "$@" >"$TMP/$name.log" 2>&1 &
  SESSION_PID=$!
  PIDS+=($SESSION_PID)
  local p
  for i in $(seq 1 "$(tries 0.1)"); do
    if [ -S "$WL/run/$display" ] && [ -s "$WL/bus.$name" ]; then
      # dbus-run-session ends its bus only when it ends by itself: one ended
      # by the test's cleanup would leave the bus behind, so it is ended too.
      for p in $(pgrep -P "$SESSION_PID" || true); do
        [ "$(cat "/proc/$p/comm" 2>/dev/null)" != dbus-daemon ] || PIDS+=("$p")
      done
      return 0
    fi
    alive "$SESSION_PID" || break
    sleep 0.1
  done
  return 1
}
# stop_session: ends the compositor (the child of dbus-run-session that is
# not its bus), and so the session.
stop_session() {
  local p
  for p in $(pgrep -P "$SESSION_PID" || true); do
    [ "$(cat "/proc/$p/comm" 2>/dev/null)" = dbus-daemon ] || kill -TERM "$p" 2>/dev/null || true
  done
  wait_exit "$SESSION_PID" 10
}

# watch_on NAME SOURCE MPV: the watcher's cases on compositor NAME, whose
# idle source the log must name SOURCE; `input` gives input there. MPV is
# "held" where mpv's idle inhibitor must keep the saver away, else "note".
watch_on() {
  local name=$1 source=$2 mpv_expect=$3 i
  as_user "$name" "$WL_ZORB" --windir "$WL_WINDIR" --idle 3 >"$TMP/$name.out" 2>"$TMP/$name.err" &
  W=$!
  PIDS+=($W)
  for i in $(seq 1 "$(tries 0.05)"); do
    grep -q "watching for idle" "$TMP/$name.err" && break
    sleep 0.05
  done
  grep -qx "zorb: watching for idle through $source (idle time 3 s)" "$TMP/$name.err" ||
    fail "$name: the watcher's log: $(cat "$TMP/$name.err")"
  grep -q "taking inhibit requests as org.freedesktop.ScreenSaver" "$TMP/$name.err" ||
    fail "$name: no screen-saver service: $(cat "$TMP/$name.err")"
  ok "$name: '$(head -n1 "$TMP/$name.err")'"

  wait_saver "$W" 10 || fail "$name: no saver: $(cat "$TMP/$name.err")"
  input
  wait_no_saver "$W" 5 || fail "$name: input did not end the saver"
  ok "$name: input ends the saver"
  # Not before the idle time: looked at 1 s after an input (of 3 s).
  input
  sleep 1
  [ -z "$(saver_of "$W")" ] || fail "$name: the saver came 1 s after input"
  wait_saver "$W" 10 || fail "$name: no saver after the idle time"
  ok "$name: the saver comes after the idle time, not before"

  # SimulateUserActivity (SDL games) ends the saver as input does; the next
  # comes one idle time later, not at once.
  "$WL/ih.$name" call SimulateUserActivity >/dev/null || fail "$name: SimulateUserActivity failed"
  wait_no_saver "$W" 5 || fail "$name: SimulateUserActivity did not end the saver"
  sleep 1
  [ -z "$(saver_of "$W")" ] || fail "$name: the saver came 1 s after SimulateUserActivity"
  wait_saver "$W" 10 || fail "$name: no saver after SimulateUserActivity"
  ok "$name: SimulateUserActivity ends the saver, the next comes after the idle time"

  IDLEHELPER=$WL/ih.$name helper_start "${name}_video" inhibit Firefox video-playing
  helper_wait "${name}_video" cookie
  input
  wait_no_saver "$W" 5 || fail "$name: input did not end the saver"
  sleep 5
  [ -z "$(saver_of "$W")" ] || fail "$name: the saver came while a browser's video inhibit is held"
  helper_end "${name}_video"
  wait_saver "$W" 15 || fail "$name: no saver once the browser left the bus"
  ok "$name: a browser's video inhibit (Firefox, video-playing) holds the saver off until it leaves"

  if command -v mpv >/dev/null; then
    as_user "$name" mpv --no-config --vo=wlshm --ao=null --really-quiet --geometry=320x240 \
      av://lavfi:testsrc=size=320x240:rate=15 >"$TMP/$name-mpv.log" 2>&1 &
    MPV=$!
    PIDS+=($MPV)
    input
    wait_no_saver "$W" 5 || fail "$name: input did not end the saver"
    sleep 1
    alive "$MPV" || fail "$name: mpv did not play: $(cat "$TMP/$name-mpv.log")"
    input
    sleep 5
    if [ "$mpv_expect" = held ]; then
      [ -z "$(saver_of "$W")" ] || fail "$name: the saver came while mpv plays"
    else
      echo "note: $name: with mpv playing, 5 s after input the saver $([ -n "$(saver_of "$W")" ] && echo runs || echo "does not run")"
    fi
    kill -TERM "$MPV"
    wait_exit "$MPV" 10
    wait_saver "$W" 10 || fail "$name: no saver after mpv quit"
    [ "$mpv_expect" = held ] && ok "$name: mpv playing keeps the saver away until it quits"
  else
    echo "note: mpv is missing; a player's idle inhibitor is not tried on $name"
  fi
  # --idle-status asks this watcher, on this display.
  "$WL/as.$name" "$WL_ZORB" --idle-status >"$TMP/$name-status.out" 2>&1 ||
    fail "$name: --idle-status: $(cat "$TMP/$name-status.out")"
  grep -qx "watching through $source" "$TMP/$name-status.out" && grep -qx "idle time: 3 s" "$TMP/$name-status.out" ||
    fail "$name: --idle-status says: $(cat "$TMP/$name-status.out")"
  ok "$name: --idle-status: $(tr '\n' '|' <"$TMP/$name-status.out")"
  kill -TERM "$W"
  wait_exit "$W" 10
  [ "$RC" = 143 ] || fail "$name: SIGTERM gave exit status $RC"
}
# as.NAME COMMAND...: COMMAND as the user on NAME's display and bus;
# ih.NAME: the idle helper so, for helper_start.
helper_as() {
  printf '#!/bin/bash\nexec %s env -i HOME=%s XDG_RUNTIME_DIR=%s WAYLAND_DISPLAY=%s DBUS_SESSION_BUS_ADDRESS=%s "$@"\n' \
    "${AS_USER[*]}" "$WL/home" "$WL/run" "$(cat "$WL/display.$1")" "$(cat "$WL/bus.$1")" >"$WL/as.$1"
  printf '#!/bin/bash\nexec %s %s "$@"\n' "$WL/as.$1" "$WL/app/idlehelper" >"$WL/ih.$1"
  chmod 755 "$WL/as.$1" "$WL/ih.$1"
}

# mutter
if command -v mutter >/dev/null; then
  start_in_session mutter wayland-mutter XDG_SESSION_TYPE=wayland -- \
    mutter --headless --wayland --no-x11 --wayland-display wayland-mutter --virtual-monitor 1024x768 ||
    skip "mutter --headless does not start here: $(tail -n5 "$TMP/mutter.log")"
  helper_as mutter
  IDLEHELPER=$WL/ih.mutter helper_start mutter_input mutter-input
  helper_wait mutter_input started
  input() {
    : >"$TMP/mutter_input.out"
    helper_say mutter_input move
    helper_wait mutter_input done
  }
  watch_on mutter "GNOME's org.gnome.Mutter.IdleMonitor" note
  grep -q "GNOME's session manager (org.gnome.SessionManager) does not answer IsInhibited" "$TMP/mutter.err" ||
    fail "mutter: the log does not say that gnome-session is absent: $(cat "$TMP/mutter.err")"
  [ "$(grep -c "does not answer IsInhibited" "$TMP/mutter.err")" = 1 ] || fail "mutter: said more than once"
  ok "mutter: the log says once that GNOME's session manager is absent"
  helper_end mutter_input
  stop_session
else
  echo "note: mutter is missing; not tried on mutter"
fi

# KWin: the binary's file capability (cap_sys_resource) keeps it from
# starting where capabilities cannot be raised; a copy has none. Its QPA
# plugin wants the program to be called kwin_wayland. Fake input is given
# only to clients named in desktop files, unless the checks are off.
if command -v kwin_wayland >/dev/null && [ -x "$WL/app/kwinfake" ]; then
  mkdir -p "$WL/kwin"
  cp "$(command -v kwin_wayland)" "$WL/kwin/kwin_wayland"
  [ "${#AS_USER[@]}" -eq 0 ] || chown -R nobody:nogroup "$WL/kwin"
  start_in_session kwin wayland-kwin KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 -- \
    "$WL/kwin/kwin_wayland" --virtual --no-lockscreen --no-global-shortcuts --socket wayland-kwin \
    --width 1024 --height 768 || skip "kwin_wayland --virtual does not start here: $(tail -n5 "$TMP/kwin.log")"
  helper_as kwin
  mkfifo "$TMP/kwinfake.fifo"
  closed "$WL/as.kwin" "$WL/app/kwinfake" <"$TMP/kwinfake.fifo" >"$TMP/kwinfake.out" 2>&1 &
  PIDS+=($!)
  exec {KWINFAKE}>"$TMP/kwinfake.fifo"
  HELPER_FDS+=("$KWINFAKE")
  helper_wait kwinfake ready
  input() {
    : >"$TMP/kwinfake.out"
    echo move >&"$KWINFAKE"
    helper_wait kwinfake done
  }
  watch_on kwin "Wayland's ext-idle-notify-v1" held
  exec {KWINFAKE}>&-
  stop_session
else
  echo "note: kwin_wayland or the fake-input helper is missing; not tried on KWin"
fi

# sway, with a session bus of its own beside it.
start_sway 1
start_in_session sway "$(basename "$(find "$WL/run" -maxdepth 1 -name 'wayland-*' -type s | head -n1)")" -- \
  sleep 100000 || fail "no session bus for sway"
helper_as sway
input() { wl_msg 'seat seat0 cursor move 5 5'; }
watch_on sway "Wayland's org_kde_kwin_idle" held
