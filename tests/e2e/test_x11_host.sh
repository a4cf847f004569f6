# The X11 saver host: a saver run on X11 loads no SDL (the setup window
# does), a display that cannot be opened is refused in one line with exit
# code 1, and full screen covers the bounding box of every monitor that
# Xinerama reports.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 800x600
build_xhelper
write_settings 1 5

# maps_sdl PID: "yes" when the process has SDL mapped.
maps_sdl() { grep -q 'libSDL2' "/proc/$1/maps" && echo yes || echo no; }

start_zorb x11 /s
wait_picture x11 0 0 800 600 >/dev/null
[ "$(maps_sdl "$ZPID")" = no ] || fail "the saver on X11 loaded SDL"
saver=$("$XHELPER" children)
has_icon "$saver" || fail "the saver's window has no 64 x 64 _NET_WM_ICON: $(head -c 200 "$TMP/icon.txt")"
kill -TERM "$ZPID"
wait_exit "$ZPID"
[ "$RC" = 143 ] || fail "SIGTERM: exit status $RC, not the end by SIGTERM (143)"
ok "zorb /s on X11 runs without SDL, its window with the icon"

# The setup window is SDL's, and so is the saver when asked for.
if grep -q '^ZORB_SDL:BOOL=ON' "$BUILD/CMakeCache.txt"; then
start_zorb setup /c
for i in $(seq 1 "$(tries 0.1)"); do
  alive "$ZPID" || break
  [ "$(maps_sdl "$ZPID")" = yes ] && break
  sleep 0.1
done
alive "$ZPID" || fail "the setup window ended: $(cat "$TMP/setup.err")"
[ "$(maps_sdl "$ZPID")" = yes ] || fail "the setup window runs without the SDL host after ${E2E_WAIT} s: $(cat "$TMP/setup.err")"
kill -TERM "$ZPID"
wait_exit "$ZPID"
ZORB_DISPLAY_HOST=sdl start_zorb forced /s
wait_picture forced 0 0 800 600 >/dev/null
[ "$(maps_sdl "$ZPID")" = yes ] || fail "ZORB_DISPLAY_HOST=sdl did not choose the SDL host"
kill -TERM "$ZPID"
wait_exit "$ZPID"
ok "the setup window and ZORB_DISPLAY_HOST=sdl run on SDL"
else
  echo "not checked: the setup window on SDL (this build has no SDL host)"
fi

# A display no server answers on: one line, exit code 1.
for n in $(seq 150 169); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
for mode in /s -root; do
  RC=0
  DISPLAY=:$n "$ZORB" --windir "$WINDIR" $mode >"$TMP/refused.out" 2>"$TMP/refused.err" || RC=$?
  [ "$RC" = 1 ] || fail "DISPLAY=:$n zorb $mode: exit code $RC"
  want="zorb: cannot open display :$n (no X server answers)"
  [ "$(cat "$TMP/refused.err")" = "$want" ] || fail "DISPLAY=:$n zorb $mode said: $(cat "$TMP/refused.err")"
  [ ! -s "$TMP/refused.out" ] || fail "DISPLAY=:$n zorb $mode wrote: $(cat "$TMP/refused.out")"
done
ok "a display that cannot be opened: '$want', exit code 1"

# Two monitors: the saver's window is the box around both heads.
fd_file=$TMP/xinerama.fd
: >"$fd_file"
Xvfb -displayfd 9 +xinerama -screen 0 640x480x24 -screen 1 800x600x24 -wr -nolisten tcp -noreset \
  9>"$fd_file" >"$TMP/xinerama.log" 2>&1 &
PIDS+=($!)
for i in $(seq 1 "$(tries 0.1)"); do [ -s "$fd_file" ] && break; sleep 0.1; done
[ -s "$fd_file" ] || fail "Xvfb with Xinerama did not start: $(cat "$TMP/xinerama.log")"
export DISPLAY=:$(head -n1 "$fd_file")
heads=$(xdpyinfo -ext XINERAMA | sed -n 's/^ *head #[0-9]*: \([0-9]*\)x\([0-9]*\) @ \([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p')
[ "$(echo "$heads" | wc -l)" -eq 2 ] || fail "Xinerama reports no two heads: $heads"
box=$(echo "$heads" | awk 'NR == 1 {l = $3; t = $4; r = $3 + $1; b = $4 + $2}
  {if ($3 < l) l = $3; if ($4 < t) t = $4; if ($3 + $1 > r) r = $3 + $1; if ($4 + $2 > b) b = $4 + $2}
  END {printf "%dx%d+%d+%d", r - l, b - t, l, t}')
start_zorb heads /s
wait_picture heads 0 0 640 480 >/dev/null
mapped=$("$XHELPER" children)
[ "$(echo "$mapped" | wc -l)" -eq 1 ] || fail "mapped windows: $mapped"
geometry=$(xwininfo -id "$mapped" | awk '/-geometry/{print $2}')
[ "$geometry" = "$box" ] || fail "the saver's window is $geometry, the heads' box $box"
kill -TERM "$ZPID"
wait_exit "$ZPID"
[ "$RC" = 143 ] || fail "SIGTERM: exit status $RC, not the end by SIGTERM (143)"
ok "two heads ($(echo $heads)): the saver covers $box"
