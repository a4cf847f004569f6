#!/usr/bin/env bash
# The setup window on a tiling compositor with its default rules (headless
# sway, no rule of the user's): it is not tiled to the output under the
# compositor's title bar, but floats at its own size as a dialog does,
# framed by our frame alone; and it can still be sized by the desktop.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/wayland_lib.sh"

start_sway 1
wl_msg 'default_border normal'
wl_msg 'default_floating_border normal'

# zorb_views: "FLOATING|BORDER|W H" for each of our views.
zorb_views() {
  "${CLIENT[@]}" swaymsg -r -t get_tree |
    "$PY" -c 'import json,sys
def walk(n, floating):
    if "pid" in n:
        yield n, floating
    for k in n.get("nodes", []):
        yield from walk(k, floating)
    for k in n.get("floating_nodes", []):
        yield from walk(k, True)
for v, fl in walk(json.load(sys.stdin), False):
    if v.get("app_id") == "zorb":
        r = v["rect"]
        print("%d|%s|%d %d" % (fl, v.get("border", "?"), r["width"], r["height"]))'
}

wl_start_zorb setup
v=""
# Until the window is shown with its frame settled (the compositor learns
# of our frame through xdg-decoration a moment after the window appears).
for i in $(seq 1 "$(tries 0.1)"); do
  v=$(zorb_views)
  case $v in *"|csd|"*) break ;; esac
  sleep 0.1
done
[ -n "$v" ] || fail "no setup window appeared: $(cat "$TMP/setup.err")"
[ "$(echo "$v" | wc -l)" = 1 ] || fail "more than one window: $(echo "$v" | tr '\n' ' ')"
IFS='|' read -r floating border size <<<"$v"
[ "$floating" = 1 ] || fail "the setup window is tiled ($v): the compositor's title bar is above ours"
[ "$border" = csd ] || fail "the compositor frames the setup window itself (border '$border'): two title bars"
[ "$size" = "500 420" ] || fail "the setup window is $size, not 500 420"
f=$(wl_shot floating)
ok "the setup window floats at 500x420 with our frame alone ($v; looked at: $f)"

# Held at its size only until it was shown: the desktop may size it.
wl_msg '[app_id="zorb"] resize set 560 460'
for i in $(seq 1 "$(tries 0.05)"); do
  IFS='|' read -r floating border size <<<"$(zorb_views)"
  [ "$size" = "560 460" ] && break
  sleep 0.05
done
[ "$size" = "560 460" ] || fail "the setup window is $size after the desktop sized it to 560 460"
ok "the desktop sizes it afterwards ($size)"
