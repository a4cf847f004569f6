#!/usr/bin/env bash
# The setup on a Wayland compositor (headless sway, as an unprivileged
# user), each of its windows a window of its own: the setup window, About
# and Thanks are windows of their own sizes (floating, as the desktop's
# rule here has them), placed by the compositor; the compositor's new size
# is the window's new size with its frame drawn there, and a close request
# closes the window. A headless sway has no keyboard, so none of the
# windows has the desktop's focus and the program's own activation shows;
# its seat commands do not drive an interactive move, so the caption drag
# is tested on X11 only.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/wayland_lib.sh"

start_sway 1
start_pointer
wl_msg 'seat seat0 cursor set 1 1'
# Dialog-like windows float on this tiling compositor, as a user's rule
# would have them.
wl_msg 'for_window [app_id="zorb"] floating enable'
# The compositor would draw its title bar and border around every window
# that does not ask for its own.
wl_msg 'default_border normal'
wl_msg 'default_floating_border normal'

# views: "TITLE|X Y W H|FOCUSED" for each of our windows.
views() {
  "${CLIENT[@]}" swaymsg -r -t get_tree |
    "$PY" -c 'import json,sys
def walk(n):
    if "pid" in n:
        yield n
    for k in n.get("nodes", []) + n.get("floating_nodes", []):
        yield from walk(k)
for v in walk(json.load(sys.stdin)):
    r = v["rect"]
    print("%s|%d %d %d %d|%d" % (v.get("name"), r["x"], r["y"], r["width"], r["height"], v.get("focused", False)))'
}
# view TITLE: "X Y W H" of our window of that title, or nothing.
view() { views | awk -F'|' -v t="$1" '$1 == t { print $2; exit }'; }
wait_view() {
  local i v
  for i in $(seq 1 "$(tries 0.1)"); do
    v=$(view "$1")
    [ -n "$v" ] && { echo "$v"; return 0; }
    sleep 0.1
  done
  fail "no window \"$1\" appeared: $(views | tr '\n' ' ')"
}
wait_view_is() {
  local i
  for i in $(seq 1 "$(tries 0.05)"); do
    [ "$(view "$1")" = "$2" ] && return 0
    sleep 0.05
  done
  fail "the window \"$1\" is at '$(view "$1")', not '$2'"
}
click() {
  wl_msg "seat seat0 cursor set $1 $2"
  sleep 0.2
  wl_msg 'seat seat0 cursor press button1'
  wl_msg 'seat seat0 cursor release button1'
}
# caption TITLE: "active" when the window's caption shows the active
# caption's blue, "inactive" when it shows none of it.
caption() {
  local f n
  read -r x y w h <<<"$(view "$1")"
  f=$(wl_shot caption)
  n=$(pixels count "$f" 000080 $((x + 30)) $((y + 6)) $((x + w - 10)) $((y + 22)))
  if [ "$n" -gt $(((w - 40) * 16 / 2)) ]; then echo active; elif [ "$n" -eq 0 ]; then echo inactive; else echo "mixed ($n)"; fi
}
wait_caption() {
  local i c
  for i in $(seq 1 "$(tries 0.1)"); do
    c=$(caption "$1")
    [ "$c" = "$2" ] && return 0
    sleep 0.1
  done
  fail "the caption of \"$1\" is $c, not $2 (screenshot $TMP/caption.png)"
}


wl_start_zorb setup
read -r sx sy sw sh <<<"$(wait_view "Zorb Screen Saver")"
[ "$sw $sh" = "500 420" ] || fail "the setup window is ${sw}x${sh}, not 500x420"
f=$(wait_picture setup "$sx" "$sy" $((sx + sw)) $((sy + sh)))
[ "$(views | wc -l)" = 1 ] || fail "windows other than the setup window: $(views | tr '\n' ' ')"
wait_caption "Zorb Screen Saver" active
ok "the setup window is a 500x420 window of its own at $sx,$sy (looked at: $f)"
border=$("${CLIENT[@]}" swaymsg -r -t get_tree | "$PY" -c 'import json,sys
def walk(n):
    if "pid" in n:
        yield n
    for k in n.get("nodes", []) + n.get("floating_nodes", []):
        yield from walk(k)
print(" ".join(v.get("border", "?") for v in walk(json.load(sys.stdin))))')
[ "$border" = csd ] || fail "the compositor frames the setup window itself (border '$border'): two title bars"
ok "one title bar, ours: the compositor leaves the frame to the window (border $border)"

# The compositor's size is the window's: its frame is drawn at the new edge.
wl_msg '[title="^Zorb Screen Saver$"] resize set 560 460'
read -r sx sy sw sh <<<"$(view "Zorb Screen Saver")"
for i in $(seq 1 "$(tries 0.05)"); do
  read -r sx sy sw sh <<<"$(view "Zorb Screen Saver")"
  [ "$sw $sh" = "560 460" ] && break
  sleep 0.05
done
[ "$sw $sh" = "560 460" ] || fail "the setup window is ${sw}x${sh} after the resize"
for i in $(seq 1 "$(tries 0.1)"); do
  f=$(wl_shot sized)
  [ "$(pixels count "$f" 000000 $((sx + 559)) $((sy + 60)) $((sx + 560)) $((sy + 400)))" -eq 340 ] && break
  sleep 0.1
done
[ "$(pixels count "$f" 000000 $((sx + 559)) $((sy + 60)) $((sx + 560)) $((sy + 400)))" -eq 340 ] ||
  fail "no frame at the setup window's new right edge (screenshot $f)"
ok "the compositor's 560x460 is the setup window's size, its frame drawn there (looked at: $f)"

# About and Thanks: one window each, placed by the compositor.
read -r sx sy sw sh <<<"$(view "Zorb Screen Saver")"
click $((sx + 42)) $((sy + 356))
read -r ax ay aw ah <<<"$(wait_view About)"
[ "$aw $ah" = "300 230" ] || fail "About is ${aw}x${ah}"
click $((sx + 118)) $((sy + 356))
read -r tx ty tw th <<<"$(wait_view Thanks)"
[ "$tw $th" = "300 260" ] || fail "Thanks is ${tw}x${th}"
# The program made Thanks the active window: its caption is, the setup's is not.
wait_caption Thanks active
wait_caption "Zorb Screen Saver" inactive
[ "$(views | wc -l)" = 3 ] || fail "not three windows: $(views | tr '\n' ' ')"
ok "About and Thanks add a window each, Thanks active"

# A close request from the compositor closes the window.
wl_msg '[title="^About$"] kill'
for i in $(seq 1 "$(tries 0.05)"); do [ -z "$(view About)" ] && break; sleep 0.05; done
[ -z "$(view About)" ] || fail "About did not close"
wl_msg '[title="^Thanks$"] kill'
for i in $(seq 1 "$(tries 0.05)"); do [ -z "$(view Thanks)" ] && break; sleep 0.05; done
[ -z "$(view Thanks)" ] || fail "Thanks did not close"
ok "closing About and Thanks from the compositor closes them"

wl_msg '[title="^Zorb Screen Saver$"] kill'
wait_exit "$ZPID"
[ "$RC" = 0 ] || fail "closing the setup window ended the program with $RC: $(cat "$TMP/setup.err")"
ok "closing the setup window from the compositor ends the program"

# The caption and the sizing border are the compositor's: a press there is
# handed over as xdg_toplevel.move or .resize with that press's serial (as
# the protocol's debug log shows; the headless seat's commands cannot carry
# an interactive move out), and the program never sees that press.
# where | X from the left (negative: from the right) | Y from the top | request | what ends it (the edge)
while IFS='|' read -r where dx dy request tail; do
  "${CLIENT[@]}" WAYLAND_DEBUG=client "$WL_ZORB" --windir "$WL_WINDIR" >"$TMP/drag.out" 2>"$TMP/drag.err" &
  ZPID=$!
  PIDS+=($ZPID)
  read -r sx sy sw sh <<<"$(wait_view "Zorb Screen Saver")"
  wait_picture drag "$sx" "$sy" $((sx + sw)) $((sy + sh)) >/dev/null
  [ "$dx" -lt 0 ] && x=$((sx + sw + dx)) || x=$((sx + dx))
  click "$x" $((sy + dy))
  for i in $(seq 1 "$(tries 0.1)"); do
    grep -q "xdg_toplevel@[0-9]*\.\(move\|resize\)(" "$TMP/drag.err" && break
    sleep 0.1
  done
  serial=$(grep -o 'wl_pointer@[0-9]*\.button([0-9]*, [0-9]*, 272, 1)' "$TMP/drag.err" | tail -n1 | sed 's/.*button(\([0-9]*\),.*/\1/')
  [ -n "$serial" ] || fail "$where: no press reached the setup window"
  sent=$(grep -o -- "-> xdg_toplevel@[0-9]*\.\(move\|resize\)([^)]*)" "$TMP/drag.err" | tail -n1)
  case $sent in
    *".$request(wl_seat@"*", $serial$tail") ;;
    *) fail "$where: after the press (serial $serial) the request was '$sent', not $request with that serial" ;;
  esac
  kill -TERM "$ZPID"
  wait_exit "$ZPID"
  ok "$where: the press is the compositor's ($sent)"
done <<'CASES'
the caption|200|9|move|)
the right border|-2|200|resize|, 8)
the bottom-right corner|-2|418|resize|, 10)
CASES
