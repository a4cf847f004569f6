# Every monitor with --monitors span: on an X display with two Xinerama heads the saver's screen
# is the bounding box of the heads (here the root window: this Xvfb puts
# both heads at 0,0), both heads are covered in black, and the cat shows on
# the head or heads where the saver put it. Each head's own pixels are read
# from Xvfb's frame buffer files.
source "$(dirname "$0")/lib.sh" "$@"

fb=$TMP/fb
mkdir "$fb"
start_xvfb 640x480 800x600 -- -fbdir "$fb"

heads=$(xdpyinfo -ext XINERAMA | sed -n 's/^ *head #[0-9]*: \([0-9]*\)x\([0-9]*\) @ \([0-9]*\),\([0-9]*\)$/\1 \2 \3 \4/p')
[ "$(echo "$heads" | wc -l)" -eq 2 ] || { echo "SKIP: this Xvfb reports no two Xinerama heads: $heads"; exit 77; }
read -r bx0 by0 bx1 by1 <<<"$(echo "$heads" | awk 'NR == 1 {x0 = $3; y0 = $4; x1 = $3 + $1; y1 = $4 + $2}
  {if ($3 < x0) x0 = $3; if ($4 < y0) y0 = $4; if ($3 + $1 > x1) x1 = $3 + $1; if ($4 + $2 > y1) y1 = $4 + $2}
  END {print x0, y0, x1, y1}')"

write_settings 1 5
live_trace "$TMP/xinerama.trace"
start_zorb xinerama --monitors span --trace "$TMP/xinerama.trace.fifo" /s
head_png() { convert "xwd:$fb/Xvfb_screen$1" "png:$TMP/head$1.png" && echo "$TMP/head$1.png"; }
for i in $(seq 1 "$(tries 0.2)"); do
  h1=$(head_png 1)
  [ "$(pixels distinct "$h1" 0 0 800 600)" -ge 100 ] && break
  sleep 0.2
done
h0=$(head_png 0)
h1=$(head_png 1)

rect=$(grep '"class": "SSaverClass"' "$TMP/xinerama.trace" | head -n1 | sed 's/.*"rect": \[\([-0-9, ]*\)\].*/\1/')
[ "$rect" = "$bx0, $by0, $((bx1 - bx0)), $((by1 - by0))" ] ||
  fail "the saver's window is [$rect], not the heads' bounding box $bx0,$by0-$bx1,$by1"
ok "the saver's screen is the heads' bounding box [$rect]"

# The cat's box, on the head that shows the whole screen.
read -r cx0 cy0 cx1 cy1 <<<"$(pixels box "$h1" 000000)"
[ $((cx1 - cx0)) -ge 100 ] && [ $((cy1 - cy0)) -ge 100 ] || fail "no cat on the 800x600 head ($cx0 $cy0 $cx1 $cy1)"
for n in 0 1; do
  f=$TMP/head$n.png
  read -r w h _ <<<"$(echo "$heads" | sed -n "$((n + 1))p")"
  box=$(pixels box "$f" 000000 0 0 "$w" "$h")
  if [ "$box" != none ]; then
    read -r x0 y0 x1 y1 <<<"$box"
    [ "$x0" -ge "$cx0" ] && [ "$y0" -ge "$cy0" ] && [ "$x1" -le "$cx1" ] && [ "$y1" -le "$cy1" ] ||
      fail "head $n: something besides the cat is not black, the white root perhaps ($box)"
    [ "$(pixels distinct "$f" "$x0" "$y0" "$x1" "$y1")" -ge 100 ] || fail "head $n: the cat's part is no picture"
  fi
  ok "head $n (${w}x${h}): black, the cat's part at ${box} (looked at: $f)"
done
kill -TERM "$ZPID"
wait_exit "$ZPID"
[ "$RC" = 143 ] || fail "SIGTERM: exit status $RC"
