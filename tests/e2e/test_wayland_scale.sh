# HiDPI on Wayland (headless sway, as an unprivileged user, an output of
# 1600x1200 at `scale 2`): the saver's screen is the output's size in logical pixels and each
# of its pixels is an exact 2 x 2 block of device pixels in grim's
# screenshot, the cat included; the setup window too.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/wayland_lib.sh"

start_sway 1 1600x1200 2
start_pointer
for i in $(seq 1 "$(tries 0.1)"); do
  [ "$(wl_outputs)" = "HEADLESS-1 0 0 800 600" ] && break
  sleep 0.1
done
[ "$(wl_outputs)" = "HEADLESS-1 0 0 800 600" ] || fail "scale 2 did not take: $(wl_outputs)"
wl_msg 'seat seat0 cursor set 790 590'
wl_write_settings 1 5

owner=""
[ "$(id -u)" -ne 0 ] || owner=nobody:nogroup
live_trace "$WL/scale.trace" "$owner"
wl_start_zorb scale --trace "$WL/scale.trace.fifo" /s
# Once the saver covers the output (none of the background's 3f3f3f left,
# and so no cursor's colours either), the cat.
for i in $(seq 1 "$(tries 0.2)"); do
  f=$(wl_shot scale)
  [ "$(pixels count "$f" 3f3f3f 0 0 1600 1200)" -eq 0 ] && break
  sleep 0.2
done
[ "$(pixels count "$f" 3f3f3f 0 0 1600 1200)" -eq 0 ] || fail "the saver does not cover the output ($f)"
f=$(wait_picture scale 0 0 1600 1200)
rect=$(grep '"class": "SSaverClass"' "$WL/scale.trace" | head -n1 | sed 's/.*"rect": \[\([-0-9, ]*\)\].*/\1/')
[ "$rect" = "0, 0, 800, 600" ] || fail "the saver's screen is [$rect], not the output's 800x600 logical pixels"
read -r x0 y0 x1 y1 <<<"$(pixels box "$f" 000000)"
[ $((x1 - x0)) -ge 100 ] && [ $((y1 - y0)) -ge 100 ] || fail "no cat ($x0 $y0 $x1 $y1, screenshot $f)"
[ $((x0 % 2)) -eq 0 ] && [ $((y0 % 2)) -eq 0 ] && [ $((x1 % 2)) -eq 0 ] && [ $((y1 % 2)) -eq 0 ] ||
  fail "the cat's box $x0,$y0-$x1,$y1 is not on whole 2x2 blocks"
[ "$(pixels distinct "$f" "$x0" "$y0" "$x1" "$y1")" -ge 100 ] || fail "the cat's box is not a picture ($f)"
bad=$(pixels blocks "$f" 2 0 0 1600 1200)
[ "$bad" -eq 0 ] || fail "$bad device pixels differ from their 2x2 block (screenshot $f)"
ok "a screen of 800x600, the cat at $x0,$y0-$x1,$y1 in exact 2x2 blocks (looked at: $f)"
kill -TERM "$ZPID"
wait_exit "$ZPID"
[ "$RC" = 143 ] || fail "SIGTERM: exit status $RC"

# The setup window: its pixels (its own frame too) in 2x2 blocks.
wl_msg 'for_window [app_id="zorb"] floating enable'
wl_start_zorb setup
for i in $(seq 1 "$(tries 0.1)"); do
  view=$(wl_view "Zorb Screen Saver")
  [ -n "$view" ] && break
  sleep 0.1
done
[ -n "$view" ] || fail "no setup window appeared: $(cat "$TMP/setup.err")"
read -r vx vy vw vh full <<<"$view"
[ "$vw $vh" = "500 420" ] || fail "the setup window is ${vw}x${vh} logical pixels, not 500x420"
f=$(wait_picture setup $((vx * 2)) $((vy * 2)) $(((vx + vw) * 2)) $(((vy + vh) * 2)))
bad=$(pixels blocks "$f" 2 $((vx * 2)) $((vy * 2)) $(((vx + vw) * 2)) $(((vy + vh) * 2)))
[ "$bad" -eq 0 ] || fail "$bad device pixels of the setup window differ from their 2x2 block (screenshot $f)"
# Its frame's outer line is black: two device pixels wide at the left edge.
[ "$(pixels count "$f" 000000 $((vx * 2)) $((vy * 2 + 100)) $((vx * 2 + 2)) $((vy * 2 + 700)))" -eq 1200 ] ||
  fail "the setup window's left frame line is not 2 device pixels of black ($f)"
ok "the setup window, 500x420 logical pixels, drawn in exact 2x2 blocks (looked at: $f)"
kill -TERM "$ZPID"
wait_exit "$ZPID"
