# The setup window on a Wayland compositor (headless sway, as an
# unprivileged user), on a screen of its own in one window (`zorb
# --desktop`): it shows, and a click on Ok writes vozorb.ini and ends the
# program with exit code 0.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/wayland_lib.sh"

start_sway 1
start_pointer
wl_msg 'seat seat0 cursor set 1 1'
rm -f "$WL_WINDIR/vozorb.ini"

wl_start_zorb setup --desktop --trace "$WL/setup.trace"
view=""
for i in $(seq 1 100); do
  view=$(wl_view)
  [ -n "$view" ] && break
  sleep 0.1
done
[ -n "$view" ] || fail "no setup window appeared: $(cat "$TMP/setup.err")"
read -r vx vy vw vh full <<<"$view"
[ "$full" = 0 ] || fail "the setup window is full screen"
# The window shows the 800x600 screen centred in it.
ox=$((vx + (vw - 800) / 2)) oy=$((vy + (vh - 600) / 2))
f=$(wl_wait_picture setup "$ox" "$oy" $((ox + 800)) $((oy + 600)))
ok "the setup window shows at $vx,$vy ${vw}x${vh} (looked at: $f)"

# Ok's rectangle (screen x, y, width, height) as the program made it.
read -r bx by bw bh <<<"$(grep '"call": "CreateWindow", "class": "Button", "title": "Ok"' "$WL/setup.trace" |
  sed 's/.*"rect": \[\([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\)\].*/\1 \2 \3 \4/')"
[ -n "$bh" ] || fail "no Ok button in the trace"
cx=$((ox + bx + bw / 2)) cy=$((oy + by + bh / 2))
# Ok is drawn where the program put it: its face differs from the dialog
# around it.
[ "$(pixels distinct "$f" $((ox + bx)) $((oy + by)) $((ox + bx + bw)) $((oy + by + bh)))" -ge 2 ] ||
  fail "nothing drawn where Ok should be ($cx,$cy)"
wl_msg "seat seat0 cursor set $cx $cy"
sleep 0.3
wl_msg 'seat seat0 cursor press button1'
wl_msg 'seat seat0 cursor release button1'
wait_exit "$ZPID" 5
[ "$RC" = 0 ] || fail "Ok: exit code $RC: $(cat "$TMP/setup.err")"
[ -s "$WL_WINDIR/vozorb.ini" ] || fail "Ok wrote no vozorb.ini"
head -c 20 "$WL_WINDIR/vozorb.ini" | grep -q '^\[Screen Saver.Zorb\]' ||
  fail "vozorb.ini does not begin with its section: $(head -c 40 "$WL_WINDIR/vozorb.ini" | od -c | head -3)"
ok "a click on Ok at $cx,$cy writes vozorb.ini and ends with 0"
