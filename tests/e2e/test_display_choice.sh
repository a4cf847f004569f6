# Choosing the display: a display that is named but cannot be opened (a
# stale DISPLAY, a Wayland socket that nobody serves) is reported in one
# line naming it, with exit code 1, before anything is made; SDL's offscreen
# and dummy drivers are never used; headless only when no display is named
# or with --headless.
source "$(dirname "$0")/lib.sh" "$@"

# A display number with no server behind it.
stale=""
for n in $(seq 129 -1 110); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    stale=:$n
    break
  fi
done
[ -n "$stale" ] || { echo "SKIP: no free X display number in :110-:129"; exit 77; }

# refused NAME "ENV..." "LINE" ARGS...: one line, exit code 1, no file made.
refused() {
  local name=$1 envs=$2 line=$3
  shift 3
  local dir=$TMP/$name.windir trace=$TMP/$name.trace rc=0
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY $envs "$ZORB" --windir "$dir" --trace "$trace" "$@" \
    >"$TMP/$name.out" 2>"$TMP/$name.err" </dev/null || rc=$?
  [ "$rc" = 1 ] || fail "$name: exit code $rc ($(cat "$TMP/$name.err"))"
  [ "$(cat "$TMP/$name.err")" = "$line" ] || fail "$name: said '$(cat "$TMP/$name.err")', not '$line'"
  [ ! -s "$TMP/$name.out" ] || fail "$name: wrote to standard output: $(cat "$TMP/$name.out")"
  [ ! -e "$dir" ] && [ ! -e "$trace" ] || fail "$name: files were made"
  ok "$name: '$line', exit code 1, nothing made"
}

refused stale-x11-setup "DISPLAY=$stale" "zorb: cannot open display $stale (no X server answers)" /c
refused stale-x11-saver "DISPLAY=$stale" "zorb: cannot open display $stale (no X server answers)" /s
refused stale-x11-window "DISPLAY=$stale" "zorb: cannot open display $stale (no X server answers)" --window /s
refused stale-x11-dummy "DISPLAY=$stale SDL_VIDEODRIVER=dummy" \
  "zorb: cannot open display $stale (no X server answers)" /s
refused stale-x11-offscreen "DISPLAY=$stale SDL_VIDEODRIVER=offscreen" \
  "zorb: cannot open display $stale (no X server answers)" /c
refused stale-wayland "WAYLAND_DISPLAY=zorb-wl-none" \
  "zorb: cannot open display zorb-wl-none (no Wayland compositor answers)" /s
refused stale-both "DISPLAY=$stale WAYLAND_DISPLAY=zorb-wl-none" \
  "zorb: cannot open display $stale (no X server answers) nor zorb-wl-none (no Wayland compositor answers)" /s
refused stale-both-wayland-first "DISPLAY=$stale WAYLAND_DISPLAY=zorb-wl-none SDL_VIDEODRIVER=wayland" \
  "zorb: cannot open display zorb-wl-none (no Wayland compositor answers) nor $stale (no X server answers)" /s
refused stale-root "DISPLAY=$stale" "zorb: cannot open display $stale (no X server answers)" -root
refused only-x11-asked "WAYLAND_DISPLAY=zorb-wl-none" "zorb: no display to open (DISPLAY is unset)" \
  --display-driver x11 /s

# An X server that refuses the connection (it wants a cookie the client does
# not have): one line with the server's own reason, not Xlib's text first.
guarded=""
for n in $(seq 109 -1 90); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    guarded=$n
    break
  fi
done
if ! command -v xauth >/dev/null; then
  echo "SKIP (this case): no xauth to make the server's cookie (scripts/install-deps.sh installs it)"
elif [ -z "$guarded" ]; then
  echo "SKIP (this case): no free X display number in :90-:109"
else
  xauth -q -f "$TMP/server.auth" add ":$guarded" MIT-MAGIC-COOKIE-1 "$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')" 2>/dev/null && [ -s "$TMP/server.auth" ] || fail "xauth made no cookie"
  Xvfb ":$guarded" -auth "$TMP/server.auth" -screen 0 320x240x24 -nolisten tcp -noreset >"$TMP/guarded.log" 2>&1 &
  PIDS+=($!)
  for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$guarded" ] && break; sleep 0.1; done
  why="the X server refused the connection: Authorization required, but no authorization protocol specified"
  refused refused-x11-saver "DISPLAY=:$guarded XAUTHORITY=$TMP/no-cookies" "zorb: cannot open display :$guarded ($why)" /s
  refused refused-x11-setup "DISPLAY=:$guarded XAUTHORITY=$TMP/no-cookies" "zorb: cannot open display :$guarded ($why)" /c
  refused refused-x11-root "DISPLAY=:$guarded XAUTHORITY=$TMP/no-cookies" "zorb: cannot open display :$guarded ($why)" -root
fi
refused bad-x11-name "DISPLAY=foo:bar::" "zorb: cannot open display foo:bar:: (not a display name)" /s

# Headless when asked, or when nothing is named.
rc=0
env DISPLAY="$stale" "$ZORB" --windir "$WINDIR" --headless --for 0.5 /s >"$TMP/h.out" 2>"$TMP/h.err" || rc=$?
[ "$rc" = 0 ] && [ ! -s "$TMP/h.err" ] || fail "--headless with a stale DISPLAY: exit code $rc: $(cat "$TMP/h.err")"
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY "$ZORB" --windir "$WINDIR" --for 0.5 /s >"$TMP/h.out" 2>"$TMP/h.err" || rc=$?
[ "$rc" = 0 ] || fail "no display named: exit code $rc: $(cat "$TMP/h.err")"
ok "headless with --headless, or with no display named"

# With no display named and nothing to write, the run says in one line what
# it did and how to get pictures; with something to write it says nothing.
for c in "60|" "0.5|--for 0.5" "2.25|--for 2.25 --option still"; do
  secs=${c%%|*}
  rc=0
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY "$ZORB" --windir "$WINDIR" ${c#*|} /s >"$TMP/n.out" 2>"$TMP/n.err" </dev/null || rc=$?
  want="zorb: no display (DISPLAY and WAYLAND_DISPLAY are unset): ran $secs s headless, on a screen in memory that nobody sees; for pictures add --headless --for $secs --record FILE.gif (or --screenshot FILE.png)"
  [ "$rc" = 0 ] && [ "$(cat "$TMP/n.err")" = "$want" ] && [ ! -s "$TMP/n.out" ] ||
    fail "no display, nothing to write (${c#*|}): exit code $rc, said '$(cat "$TMP/n.err")'"
done
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY "$ZORB" --windir "$WINDIR" --for 0.5 --record "$TMP/n.gif" /s >"$TMP/n.out" 2>"$TMP/n.err" || rc=$?
[ "$rc" = 0 ] && [ ! -s "$TMP/n.err" ] && [ -s "$TMP/n.gif" ] ||
  fail "no display, a recording asked for: exit code $rc, said '$(cat "$TMP/n.err")'"
ok "no display named: one line on what ran and how to get pictures, none when there is something to write"

# A display that opens is used whatever SDL_VIDEODRIVER says, and before a
# Wayland display that does not answer.
start_xvfb 800x600
write_settings 1 5
SDL_VIDEODRIVER=offscreen WAYLAND_DISPLAY=zorb-wl-none start_zorb offscreen-asked /s
wait_picture offscreen-asked 0 0 800 600 >/dev/null
kill -TERM "$ZPID"
wait_exit "$ZPID"
[ "$RC" = 143 ] || fail "the saver on X11 ended with $RC: $(cat "$TMP/offscreen-asked.err")"
[ ! -s "$TMP/offscreen-asked.err" ] || fail "the saver on X11 said: $(cat "$TMP/offscreen-asked.err")"
ok "SDL_VIDEODRIVER=offscreen: the saver shows on the X display all the same"

# --display-driver wayland leaves the X display alone.
refused wayland-asked "DISPLAY=$DISPLAY WAYLAND_DISPLAY=zorb-wl-none" \
  "zorb: cannot open display zorb-wl-none (no Wayland compositor answers)" --display-driver wayland /s
