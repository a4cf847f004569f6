# The saver's runs per monitor on X11. This Xvfb's two Xinerama heads,
# 1280x800 and 1024x768, both lie at 0,0: the smaller shows the top left
# of the larger, as a mirrored monitor does, so it gets no saver of its own
# (two windows would cover each other). The one run covers the larger head.
# A run with --monitor 1, as the first run starts for another monitor,
# covers the head it names and no more. A key ends a run with exit code 0.
# Each head's own pixels are read from Xvfb's frame buffer files.
source "$(dirname "$0")/lib.sh" "$@"

fb=$TMP/fb
mkdir "$fb"
start_xvfb 1280x800 1024x768 -- -fbdir "$fb"

heads=$(xdpyinfo -ext XINERAMA | sed -n 's/^ *head #[0-9]*: \([0-9]*x[0-9]*\) @ \([0-9]*\),\([0-9]*\)$/\1+\2+\3/p' | tr '\n' ' ')
[ "$heads" = "1280x800+0+0 1024x768+0+0 " ] || { echo "SKIP: this Xvfb's heads are not the expected ones: $heads"; exit 77; }

head_png() { convert "xwd:$fb/Xvfb_screen$1" "png:$TMP/$2.png" && echo "$TMP/$2.png"; }
# wait_head N NAME X0 Y0 X1 Y1: head N's pixels until the rectangle holds a
# picture (at most about 10 s).
wait_head() {
  local n=$1 name=$2 f i
  shift 2
  for i in $(seq 1 "$(tries 0.2)"); do
    f=$(head_png "$n" "$name")
    [ "$(pixels distinct "$f" "$@")" -ge 100 ] && { echo "$f"; return 0; }
    sleep 0.2
  done
  fail "no picture on head $n in $* (last: $f)"
}
# saver_rect TRACE: the saver window's rectangle in the trace.
saver_rect() { grep '"class": "SSaverClass"' "$1" | head -n1 | sed 's/.*"rect": \[\([-0-9, ]*\)\].*/\1/'; }
# black_but_cat FILE W H: the image is black but for one picture.
black_but_cat() {
  local f=$1 w=$2 h=$3 x0 y0 x1 y1
  read -r x0 y0 x1 y1 <<<"$(pixels box "$f" 000000 0 0 "$w" "$h")"
  [ $((x1 - x0)) -ge 100 ] && [ $((y1 - y0)) -ge 100 ] || fail "no cat in $f ($x0 $y0 $x1 $y1)"
  local all inside
  all=$(pixels count "$f" 000000 0 0 "$w" "$h")
  inside=$(pixels count "$f" 000000 "$x0" "$y0" "$x1" "$y1")
  [ $((all - inside)) -eq $((w * h - (x1 - x0) * (y1 - y0))) ] ||
    fail "$f: something besides the cat at $x0,$y0-$x1,$y1 is not black"
  [ "$(pixels distinct "$f" "$x0" "$y0" "$x1" "$y1")" -ge 100 ] || fail "$f: the cat's part is no picture"
  echo "$x0,$y0-$x1,$y1"
}

write_settings 1 5

# The saver as the user starts it: one run, for the larger head.
live_trace "$TMP/each.trace"
start_zorb each --trace "$TMP/each.trace.fifo" /s
h0=$(wait_head 0 each-head0 0 0 1280 800)
sleep 0.5
[ -z "$(ps -o pid= --ppid "$ZPID")" ] || fail "a run was started for the mirrored head: $(ps -o args= --ppid "$ZPID")"
[ "$(saver_rect "$TMP/each.trace")" = "0, 0, 1280, 800" ] || fail "the saver's window is [$(saver_rect "$TMP/each.trace")]"
h0=$(head_png 0 each-head0)
cat0=$(black_but_cat "$h0" 1280 800)
ok "one run, a saver window of the larger head's size [0, 0, 1280, 800], black, the cat at $cat0 (looked at: $h0)"
xdotool key Escape
wait_exit "$ZPID"
[ "$RC" = 0 ] || fail "a key: exit status $RC: $(cat "$TMP/each.err")"
ok "a key ends it, exit code 0"

# The run for monitor 1: that head's size and place only.
live_trace "$TMP/one.trace"
start_zorb one --monitor 1 --trace "$TMP/one.trace.fifo" /s
h1=$(wait_head 1 one-head1 0 0 1024 768)
sleep 0.5
[ "$(saver_rect "$TMP/one.trace")" = "0, 0, 1024, 768" ] || fail "--monitor 1: the saver's window is [$(saver_rect "$TMP/one.trace")]"
h1=$(head_png 1 one-head1)
cat1=$(black_but_cat "$h1" 1024 768)
h0=$(head_png 0 one-head0)
# The rest of the larger head is the root window's white, untouched.
[ "$(pixels count "$h0" ffffff 1024 0 1280 800)" -eq $((256 * 800)) ] &&
  [ "$(pixels count "$h0" ffffff 0 768 1024 800)" -eq $((1024 * 32)) ] ||
  fail "--monitor 1 covered more than its head (looked at: $h0)"
ok "--monitor 1: a saver window of its head's size [0, 0, 1024, 768], the head black, the cat at $cat1, nothing beyond it (looked at: $h1, $h0)"
xdotool key Escape
wait_exit "$ZPID"
[ "$RC" = 0 ] || fail "--monitor 1, a key: exit status $RC: $(cat "$TMP/one.err")"
ok "--monitor 1: a key ends it, exit code 0"

# A monitor the display does not have is one line and exit code 1.
start_zorb none --monitor 2 /s
wait_exit "$ZPID"
[ "$RC" = 1 ] || fail "--monitor 2: exit status $RC"
grep -q "has no monitor 2" "$TMP/none.err" || fail "--monitor 2: $(cat "$TMP/none.err")"
ok "--monitor 2: $(cat "$TMP/none.err")"
