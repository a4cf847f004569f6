# The X11 host: no run on X11 loads SDL (the saver, the setup window,
# --window), a display that cannot be opened is refused in one line with exit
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

# The setup window and a window of our own are the X11 host's too.
for args in /c "--window /s" "--scale 2 /c"; do
  start_zorb setup $args
  for i in $(seq 1 "$(tries 0.05)"); do
    xwininfo -root -tree | grep -q '("zorb" "Zorb")' && break
    sleep 0.05
  done
  xwininfo -root -tree | grep -q '("zorb" "Zorb")' || fail "zorb $args showed no window of ours: $(cat "$TMP/setup.err")"
  alive "$ZPID" || fail "zorb $args ended: $(cat "$TMP/setup.err")"
  [ "$(maps_sdl "$ZPID")" = no ] || fail "zorb $args on X11 loaded SDL"
  kill -TERM "$ZPID"
  wait_exit "$ZPID"
  [ "$RC" = 143 ] || fail "zorb $args, SIGTERM: exit status $RC, not the end by SIGTERM (143)"
done
ok "the setup window, --window and --scale on X11 run without SDL"

# The keyboard reaches the setup's windows: Alt+Space opens the system menu
# (a window of ours with no name), Escape closes it again.
popup_shown() {
  xwininfo -root -tree | grep -F '(has no name): ("zorb" "Zorb")' | awk '{ print $1 }' |
    while read -r id; do xwininfo -id "$id" | grep -q 'Map State: IsViewable' && echo yes; done | head -n1
}
start_zorb keys /c
for i in $(seq 1 "$(tries 0.05)"); do
  xwininfo -root -tree | grep -q '"Zorb Screen Saver": ("zorb" "Zorb")' && break
  sleep 0.05
done
sleep 0.5
xdotool key alt+space
for i in $(seq 1 "$(tries 0.05)"); do [ "$(popup_shown)" = yes ] && break; sleep 0.05; done
[ "$(popup_shown)" = yes ] || fail "Alt+Space opened no system menu: $(cat "$TMP/keys.err")"
xdotool key Escape
for i in $(seq 1 "$(tries 0.05)"); do [ -z "$(popup_shown)" ] && break; sleep 0.05; done
[ -z "$(popup_shown)" ] || fail "Escape left the system menu open"
kill -TERM "$ZPID"
wait_exit "$ZPID"
ok "Alt+Space opens the setup window's system menu and Escape closes it"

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
start_xvfb 640x480 800x600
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
