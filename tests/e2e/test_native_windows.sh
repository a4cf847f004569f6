#!/usr/bin/env bash
# The setup on a desktop with a window manager (openbox): each top-level
# window a native window of its own, of its own size at its own place, with
# the program's icon; our caption moves it, our frame sizes it, the
# desktop's focus decides the active caption, and a close request from the
# desktop closes the window. --desktop keeps the one-window setup.
source "$(dirname "$0")/lib.sh"

command -v openbox >/dev/null || { echo "SKIP: no openbox (scripts/install-deps.sh installs it)"; exit 77; }
build_xhelper
start_xvfb 1024x768
start_openbox

# window_of TITLE: the id of our mapped window of that title, or nothing.
window_of() {
  xwininfo -root -tree | grep -F " \"$1\": (\"zorb\" \"Zorb\")" | awk '{ print $1; exit }'
}
# wait_window TITLE: the id of our window of that title once it is mapped.
wait_window() {
  local i w
  for i in $(seq 1 "$(tries 0.05)"); do
    w=$(window_of "$1")
    [ -n "$w" ] && xwininfo -id "$w" | grep -q 'Map State: IsViewable' && { echo "$w"; return 0; }
    sleep 0.05
  done
  fail "no window \"$1\" appeared in ${E2E_WAIT} s; our windows: $(xwininfo -root -tree | grep '("zorb" "Zorb")' | tr -s ' ' | tr '\n' ';'); zorb's messages: $(cat "$TMP"/*.err 2>/dev/null | tail -n 5)"
}
wait_gone() {
  local i
  for i in $(seq 1 "$(tries 0.05)"); do
    [ -z "$(window_of "$1")" ] && return 0
    sleep 0.05
  done
  fail "the window \"$1\" did not go"
}
# geometry ID: "W H X Y" of the window on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^  Width/ {w=$NF} /^  Height/ {h=$NF} END {print w, h, x, y}'
}
wait_geometry() {
  local id=$1 want=$2 i
  for i in $(seq 1 "$(tries 0.05)"); do
    [ "$(geometry "$id")" = "$want" ] && return 0
    sleep 0.05
  done
  fail "window $id is at $(geometry "$id"), not $want"
}
our_windows() { xwininfo -root -tree | grep -c '("zorb" "Zorb")' || true; }
# drag X0 Y0 DX DY: presses at (X0, Y0), moves by (DX, DY) in four steps, lets go.
drag() {
  xdotool mousemove "$1" "$2" mousedown 1
  sleep 0.2
  local i
  for i in 1 2 3 4; do
    xdotool mousemove_relative -- $(($3 / 4)) $(($4 / 4))
    sleep 0.05
  done
  xdotool mouseup 1
  sleep 0.3
}
# caption_colour ID: "active" when the caption of our window shows the
# active caption's blue, "inactive" when it shows none of it.
caption_colour() {
  local f n
  read -r w h x y <<<"$(geometry "$1")"
  f=$(shot caption)
  n=$(pixels count "$f" 000080 $((x + 30)) $((y + 6)) $((x + w - 10)) $((y + 22)))
  if [ "$n" -gt $(((w - 40) * 16 / 2)) ]; then echo active; elif [ "$n" -eq 0 ]; then echo inactive; else echo "mixed ($n)"; fi
}
wait_caption() {
  local i c
  for i in $(seq 1 "$(tries 0.1)"); do
    c=$(caption_colour "$1")
    [ "$c" = "$2" ] && return 0
    sleep 0.1
  done
  fail "the caption of $1 is $c, not $2 (screenshot $TMP/caption.png)"
}

# --- the setup window: 500 x 420, centred, the program's icon, active.
start_zorb setup
SETUP=$(wait_window "Zorb Screen Saver")
wait_geometry "$SETUP" "500 420 262 174"
has_icon "$SETUP" || fail "no _NET_WM_ICON on the setup window"
xprop -id "$SETUP" -notype _MOTIF_WM_HINTS | grep -q '= 0x2, 0x0, 0x0' || fail "the setup window is decorated by the window manager"
[ "$(our_windows)" = 1 ] || fail "$(our_windows) windows of ours, not the setup window alone"
wait_caption "$SETUP" active
ok "the setup window is a 500 x 420 window of its own at the centre, undecorated, with its icon, active"

# --- About and Thanks add a window each, at the screen's centre less 150 and 130.
xdotool mousemove $((262 + 42)) $((174 + 356)) click 1
ABOUT=$(wait_window About)
wait_geometry "$ABOUT" "300 230 362 254"
xdotool mousemove $((262 + 118)) $((174 + 356)) click 1
THANKS=$(wait_window Thanks)
wait_geometry "$THANKS" "300 260 362 254"
[ "$(our_windows)" = 3 ] || fail "$(our_windows) windows of ours after About and Thanks, not 3"
has_icon "$THANKS" || fail "no _NET_WM_ICON on Thanks"
wait_caption "$THANKS" active
wait_caption "$SETUP" inactive
ok "About and Thanks are windows of their own at the centre less 150 and 130; Thanks is active"

# --- a drag on our caption moves the native window, and the program's
# idea of where it is follows: its Ok button is hit at the new place.
drag $((362 + 150)) $((254 + 10)) 300 -200
wait_geometry "$THANKS" "300 260 662 54"
ok "a drag on the caption moves Thanks to 662,54"

# --- the desktop's focus decides which caption is active.
xdotool windowactivate "$SETUP"
wait_caption "$SETUP" active
wait_caption "$THANKS" inactive
xdotool windowactivate "$THANKS"
wait_caption "$THANKS" active
wait_caption "$SETUP" inactive
ok "the active caption follows the focus"

xdotool mousemove $((662 + 151)) $((54 + 227)) click 1
wait_gone Thanks
ok "Thanks' Ok, clicked where it now is, closes it"

# --- a drag on the sizing frame's corner sizes the setup window; the
# frame is drawn at the new edge.
drag $((262 + 499)) $((174 + 419)) 60 40
wait_geometry "$SETUP" "560 460 262 174"
for i in $(seq 1 "$(tries 0.1)"); do
  f=$(shot sized)
  [ "$(pixels count "$f" 000000 $((262 + 559)) 250 $((262 + 560)) 550)" -eq 300 ] && break
  sleep 0.1
done
[ "$(pixels count "$f" 000000 $((262 + 559)) 250 $((262 + 560)) 550)" -eq 300 ] ||
  fail "no frame at the setup window's new right edge (screenshot $f)"
ok "a drag on the frame's corner sizes the setup window to 560 x 460, its frame drawn there"

# --- a close request from the desktop closes the window; the setup
# window's ends the program.
"$XHELPER" close "$ABOUT"
wait_gone About
"$XHELPER" close "$SETUP"
wait_exit "$ZPID"
[ "$RC" = 0 ] || fail "closing the setup window from the desktop ended the program with $RC: $(cat "$TMP/setup.err")"
ok "closing About and then the setup window from the desktop ends the program"

# --- the system menu pops up under its box as a window of its own that
# takes no focus (override-redirect); its Close ends the program.
start_zorb sysmenu
SETUP=$(wait_window "Zorb Screen Saver")
wait_geometry "$SETUP" "500 420 262 174"
xdotool mousemove $((262 + 12)) $((174 + 12)) click 1
MENU=""
for i in $(seq 1 "$(tries 0.05)"); do
  MENU=$(xwininfo -root -tree | grep -F '(has no name): ("zorb" "Zorb")' | awk '{ print $1 }' |
    while read -r id; do xwininfo -id "$id" | grep -q 'Map State: IsViewable' && echo "$id"; done | head -n1)
  [ -n "$MENU" ] && break
  sleep 0.05
done
[ -n "$MENU" ] || fail "no system menu appeared"
xwininfo -id "$MENU" | grep -q 'Override Redirect State: yes' || fail "the system menu is not a popup"
read -r mw mh mx my <<<"$(geometry "$MENU")"
[ "$mx" = $((262 + 4)) ] && [ "$my" = $((174 + 24)) ] || fail "the system menu is at $mx,$my, not under its box"
[ "$(xdotool getwindowfocus)" = "$(printf '%d' "$SETUP")" ] || fail "the system menu took the focus"
wait_caption "$SETUP" active
xdotool mousemove $((mx + 34)) $((my + 108))
sleep 0.2
xdotool click 1
wait_exit "$ZPID"
[ "$RC" = 0 ] || fail "the system menu's Close ended the program with $RC: $(cat "$TMP/sysmenu.err")"
ok "the system menu pops up under its box without taking the focus, and its Close ends the program"

# --- --desktop shows the setup on a screen of its own in one window, and
# every window of ours has the icon.
start_zorb desktop --desktop
ONE=$(wait_window Zorb)
for i in $(seq 1 "$(tries 0.05)"); do
  [ "$(geometry "$ONE" | cut -d' ' -f1,2)" = "800 600" ] && break
  sleep 0.05
done
[ "$(geometry "$ONE" | cut -d' ' -f1,2)" = "800 600" ] || fail "the --desktop window is $(geometry "$ONE")"
has_icon "$ONE" || fail "no _NET_WM_ICON on the --desktop window"
[ "$(our_windows)" = 1 ] || fail "--desktop made $(our_windows) windows"
kill -TERM "$ZPID"
wait_exit "$ZPID"
ok "--desktop shows the setup in one 800 x 600 window with the icon"

# --- the saver in a window of its own has the icon too.
start_zorb saver --window /s
SAVER=$(wait_window Zorb)
has_icon "$SAVER" || fail "no _NET_WM_ICON on the saver's window"
kill -TERM "$ZPID"
wait_exit "$ZPID"
ok "the saver's --window window has the icon"
