# Every output on Wayland with --monitors span: with two outputs side by
# side (headless sway) the saver's screen is their bounding box, each output
# has a layer surface of the saver showing its part of it, black where no
# cat is; an output that comes later is covered, and outputs that go are
# dropped.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/wayland_lib.sh"

start_sway 2
outputs=$(wl_outputs)
read -r bw bh <<<"$(echo "$outputs" | awk '{if ($2 + $4 > w) w = $2 + $4; if ($3 + $5 > h) h = $3 + $5} END {print w, h}')"
[ "$bw $bh" = "2048 768" ] || fail "the outputs are not side by side: $outputs"
wl_write_settings 3 5 50  # expanding: the cat grows to span the middle

owner=""
[ "$(id -u)" -ne 0 ] || owner=nobody:nogroup
live_trace "$WL/outputs.trace" "$owner"
wl_start_zorb outputs --monitors span --trace "$WL/outputs.trace.fifo" /s
f=$(wait_picture outputs 0 0 2048 768)
rect=$(grep '"class": "SSaverClass"' "$WL/outputs.trace" | head -n1 | sed 's/.*"rect": \[\([-0-9, ]*\)\].*/\1/')
[ "$rect" = "0, 0, 2048, 768" ] || fail "the saver's window is [$rect], not the outputs' bounding box"
ok "the saver's screen is the outputs' bounding box [$rect]"

[ -z "$(wl_view)" ] || fail "the saver is a window of the desktop: $(wl_view)"
ok "no window of the desktop: a layer surface on each output"

sleep 1
# Headless sway 1.7 may leave an output unpainted after a full-screen view
# was moved onto it (it keeps showing its background, whatever the view
# commits, until the output is repainted as a whole); "dpms on" repaints
# every output and changes nothing else. Tried for at most about 10 s.
for i in $(seq 1 "$(tries 0.3)"); do
  wl_msg 'output * dpms on'
  sleep 0.3
  f=$(wl_shot outputs-later)
  [ "$(pixels count "$f" 3f3f3f 0 0 2048 768)" -eq 0 ] && break
done
read -r x0 y0 x1 y1 <<<"$(pixels box "$f" 000000)"
[ $((x1 - x0)) -ge 20 ] && [ $((y1 - y0)) -ge 20 ] || fail "no cat ($x0 $y0 $x1 $y1)"
outside=$((2048 * 768 - (x1 - x0) * (y1 - y0)))
black=$(($(pixels count "$f" 000000 0 0 2048 768) - $(pixels count "$f" 000000 "$x0" "$y0" "$x1" "$y1")))
[ "$black" -eq "$outside" ] || fail "$((outside - black)) pixels outside the cat are not black (screenshot $f)"
# Some picture the program drew holds what the screenshot shows there.
grep '"call": "StretchDIBits"' "$WL/outputs.trace" | sed 's/.*"dest": \[\([-0-9]*\), \([-0-9]*\), \([-0-9]*\), \([-0-9]*\)\].*/\1 \2 \3 \4/' |
  awk -v x0="$x0" -v y0="$y0" -v x1="$x1" -v y1="$y1" \
    '$1 <= x0 && $2 <= y0 && $1 + $3 >= x1 && $2 + $4 >= y1 {found = 1} END {exit !found}' ||
  fail "the cat at $x0,$y0-$x1,$y1 is not where the program drew a picture"
ok "both outputs black, the cat at $x0,$y0-$x1,$y1 where the program drew it (looked at: $f)"

# An output that comes while it runs is covered (black: it lies outside the
# screen's box); one that goes is dropped, and the saver goes on.
wl_msg 'create_output'
for i in $(seq 1 "$(tries 0.1)"); do
  [ "$(wl_outputs | wc -l)" -eq 3 ] && break
  sleep 0.1
done
read -r name3 x3 y3 w3 h3 <<<"$(wl_outputs | awk '$2 >= 2048')"
[ -n "$h3" ] || fail "no third output right of the others: $(wl_outputs | tr '\n' ' ')"
for i in $(seq 1 "$(tries 0.2)"); do
  f=$(wl_shot third)
  [ "$(pixels count "$f" 000000 "$x3" "$y3" $((x3 + w3)) $((y3 + h3)))" -eq $((w3 * h3)) ] && break
  sleep 0.2
done
[ "$(pixels count "$f" 000000 "$x3" "$y3" $((x3 + w3)) $((y3 + h3)))" -eq $((w3 * h3)) ] ||
  fail "the new output $name3 at $x3,$y3 ${w3}x$h3 is not covered in black (screenshot $f)"
ok "a new output $name3 is covered (looked at: $f)"
wl_msg "output $name3 disable"
wl_msg 'output HEADLESS-2 disable'
sleep 0.5
alive "$ZPID" || fail "the saver ended when outputs went: $(cat "$TMP/outputs.err")"
# The output that stays may be left unpainted after the others went (see
# above): repaint it while waiting, for at most about 20 s, for it to show
# the saver: a picture, or all of it black (the screen is still the box of
# every output, and the cat may grow on the part no output shows now).
shows_saver() {
  [ "$(pixels distinct "$1" 0 0 1024 768)" -ge 100 ] ||
    [ "$(pixels count "$1" 000000 0 0 1024 768)" -eq $((1024 * 768)) ]
}
for i in $(seq 1 60); do
  wl_msg 'output HEADLESS-1 dpms on'
  sleep 0.3
  f=$(wl_shot outputs-one)
  shows_saver "$f" && break
done
shows_saver "$f" || fail "the first output does not show the saver (last screenshot $f)"
ok "outputs that go are dropped; the first still shows the saver (looked at: $f)"

kill -TERM "$ZPID"
wait_exit "$ZPID"
[ "$RC" = 143 ] || fail "SIGTERM: exit status $RC"
