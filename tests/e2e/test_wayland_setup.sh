# The setup window on a Wayland compositor (headless sway, as an
# unprivileged user): `zorb` opens it as a window of its own (where the
# compositor places and sizes it; sway tiles it), `zorb --desktop` shows the
# whole screen in one window; in both it shows, and a click on Ok writes
# vozorb.ini and ends the program with exit code 0.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/wayland_lib.sh"

start_sway 1
start_pointer
wl_msg 'seat seat0 cursor set 1 1'

# Where Ok stands on an 800x600 screen and in the setup window, from the
# trace of the same setup window run headless (a trace is put in place only
# when the run is over).
"$ZORB" --headless --screen 800x600 --for 1 --windir "$TMP" --trace "$TMP/setup.trace" /c ||
  fail "the headless setup run failed"
rect_of() {
  grep "\"call\": \"CreateWindow\", \"class\": \"$1\"" "$TMP/setup.trace" | head -1 |
    sed 's/.*"rect": \[\([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\)\].*/\1 \2 \3 \4/'
}
read -r bx by bw bh <<<"$(rect_of 'Button", "title": "Ok')"
[ -n "$bh" ] || fail "no Ok button in the trace"
read -r dx dy dw dh <<<"$(rect_of SSaverDialogClass)"
[ -n "$dh" ] || fail "no setup window in the trace"

# setup_case NAME TITLE ARGS...: runs the setup, finds its window by title,
# clicks Ok. Sets OX, OY to where the screen's (or the window's) origin is.
setup_case() {
  local name=$1 title=$2 view="" i f cx cy
  shift 2
  rm -f "$WL_WINDIR/vozorb.ini"
  wl_start_zorb "$name" "$@"
  for i in $(seq 1 "$(tries 0.1)"); do
    view=$(wl_view "$title")
    [ -n "$view" ] && break
    sleep 0.1
  done
  [ -n "$view" ] || fail "$name: no window titled '$title' appeared: $(cat "$TMP/$name.err")"
  read -r vx vy vw vh full <<<"$view"
  [ "$full" = 0 ] || fail "$name: the setup window is full screen"
  if [ "$name" = desktop ]; then
    # The window shows the 800x600 screen centred in it.
    local ox=$((vx + (vw - 800) / 2)) oy=$((vy + (vh - 600) / 2))
    f=$(wait_picture "$name" "$ox" "$oy" $((ox + 800)) $((oy + 600)))
    local x0=$((ox + bx)) y0=$((oy + by))
  else
    # The window is the setup window itself, where the compositor put it.
    f=$(wait_picture "$name" "$vx" "$vy" $((vx + vw)) $((vy + vh)))
    local x0=$((vx + bx - dx)) y0=$((vy + by - dy))
  fi
  ok "$name: the setup window shows at $vx,$vy ${vw}x${vh} (looked at: $f)"
  cx=$((x0 + bw / 2)) cy=$((y0 + bh / 2))
  # Ok is drawn where the program put it: its face differs from the dialog
  # around it (the picture may show before the buttons are painted).
  for i in $(seq 1 "$(tries 0.2)"); do
    [ "$(pixels distinct "$f" "$x0" "$y0" $((x0 + bw)) $((y0 + bh)))" -ge 2 ] && break
    sleep 0.2
    f=$(wl_shot "$name-ok")
  done
  [ "$(pixels distinct "$f" "$x0" "$y0" $((x0 + bw)) $((y0 + bh)))" -ge 2 ] ||
    fail "$name: nothing drawn where Ok should be ($cx,$cy) in ${E2E_WAIT} s (screenshot $f)"
  wl_msg "seat seat0 cursor set $cx $cy"
  sleep 0.3
  wl_msg 'seat seat0 cursor press button1'
  wl_msg 'seat seat0 cursor release button1'
  wait_exit "$ZPID"
  [ "$RC" = 0 ] || fail "$name: Ok: exit code $RC: $(cat "$TMP/$name.err")"
  [ -s "$WL_WINDIR/vozorb.ini" ] || fail "$name: Ok wrote no vozorb.ini"
  head -c 20 "$WL_WINDIR/vozorb.ini" | grep -q '^\[Screen Saver.Zorb\]' ||
    fail "$name: vozorb.ini does not begin with its section"
  ok "$name: a click on Ok at $cx,$cy writes vozorb.ini and ends with 0"
}

setup_case native "Zorb Screen Saver"
setup_case desktop Zorb --desktop
