# The saver on a Wayland compositor (headless sway, as an unprivileged
# user): a layer surface over the whole output, above a notification on the
# top layer, black with a cat after its first tick; start-up alone never
# ends it; a pointer motion, a key typed at once (also while another
# keyboard's keymap comes with a key held) or a click ends it with exit
# code 0; SIGTERM ends it by SIGTERM; a second saver on the same display
# ends at once; --window shows it in a window; without layer shell it is a
# full-screen window.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/wayland_lib.sh"

start_sway 1
start_pointer
start_keyboard
wl_write_settings 1 5  # still, a new place every 5 s
settings_sum=$(md5sum <"$WL_WINDIR/vozorb.ini")
# The pointer rests in a corner before the saver starts.
wl_msg 'seat seat0 cursor set 1000 750'
# A notification on the top layer, shown before the saver starts.
start_layer_client
f=$(wl_shot notification)
[ "$(pixels count "$f" ff00ff 0 0 400 300)" -eq $((400 * 300)) ] || fail "the notification does not show (screenshot $f)"

wl_start_saver() {
  wl_start_zorb "$1" "${@:2}" /s
  wait_picture "$1" 0 0 1024 768 >/dev/null
}

wl_start_saver first
f=$(wl_shot first)
read -r x0 y0 x1 y1 <<<"$(pixels box "$f" 000000)"
w=$((x1 - x0)) h=$((y1 - y0))
[ "$w" -ge 100 ] && [ "$h" -ge 100 ] && [ "$w" -lt 1024 ] && [ "$h" -lt 768 ] ||
  fail "the cat's box is ${w}x${h} at $x0,$y0"
outside=$((1024 * 768 - w * h))
black=$(($(pixels count "$f" 000000 0 0 1024 768) - $(pixels count "$f" 000000 "$x0" "$y0" "$x1" "$y1")))
[ "$black" -eq "$outside" ] || fail "$((outside - black)) pixels outside the cat are not black"
[ "$(pixels distinct "$f" "$x0" "$y0" "$x1" "$y1")" -ge 100 ] || fail "the cat's box is not a picture"
ok "a ${w}x${h} cat at $x0,$y0 on black (looked at: $f)"
# The pointer rests at 1000,750: were the cursor shown, its arrow would be
# drawn there (as over the setup window); the black there says it is hidden.
[ "$x1" -le 990 ] || [ "$y1" -le 740 ] || fail "the cat covers the pointer's corner; cannot see the cursor"
[ "$(pixels box "$f" 000000 990 740 1024 768)" = none ] || fail "the cursor shows over the saver"
ok "cursor hidden"

[ "$(pixels count "$f" ff00ff 0 0 1024 768)" -eq 0 ] || fail "the notification on the top layer shows above the saver"
[ -z "$(wl_view)" ] || fail "the saver is a window of the desktop: $(wl_view)"
ok "the whole output is the saver's, above the notification, and no window of the desktop"

sleep 1.5
alive "$ZPID" || fail "the saver ended without input: $(cat "$TMP/first.err")"
ok "start-up alone does not end it (the first motion is the pointer found under the new window)"

# A second saver on the same display ends at once and leaves the first.
wl_start_zorb second /s
wait_exit "$ZPID"
[ "$RC" != running ] || fail "a second saver on the display kept running"
alive "${PIDS[-2]}" || fail "the second saver ended the first"
ZPID=${PIDS[-2]}
ok "a second saver on the display ends at once (exit code $RC)"

# So does one that names the same display by its socket's path.
"${CLIENT[@]}" env WAYLAND_DISPLAY="$WL/run/$WAYLAND_DISPLAY" "$WL_ZORB" --windir "$WL_WINDIR" /s \
  >"$TMP/by-path.out" 2>"$TMP/by-path.err" &
PIDS+=($!)
wait_exit "$!" 5
[ "$RC" != running ] || fail "a second saver with WAYLAND_DISPLAY=$WL/run/$WAYLAND_DISPLAY kept running"
alive "$ZPID" || fail "the second saver (by path) ended the first"
ok "a second saver with WAYLAND_DISPLAY as the socket's path ends at once (exit code $RC)"

kill -TERM "$ZPID"
wait_exit "$ZPID"
[ "$RC" = 143 ] || fail "SIGTERM: exit status $RC, not the end by SIGTERM (143)"
[ "$(md5sum <"$WL_WINDIR/vozorb.ini")" = "$settings_sum" ] || fail "SIGTERM changed the settings file"
for i in $(seq 1 "$(tries 0.1)"); do
  f=$(wl_shot after-term)
  [ "$(pixels count "$f" ff00ff 0 0 400 300)" -eq $((400 * 300)) ] && break
  sleep 0.1
done
[ "$(pixels count "$f" ff00ff 0 0 400 300)" -eq $((400 * 300)) ] || fail "the saver still covers the notification after SIGTERM ($f)"
ok "SIGTERM ends it by SIGTERM, its surface gone (looked at: $f)"

# Input that ends it; each case is a fresh saver.
while read -r what how; do
  wl_start_saver "$what"
  sleep 0.5
  alive "$ZPID" || fail "$what: ended before the input"
  case $how in
    motion) wl_msg 'seat seat0 cursor move 5 5' ;;
    # wtype's keyboard is new to the seat: its keymap comes right before
    # the key, typed at once.
    key) "${CLIENT[@]}" wtype -k Escape ;;
    letter) "${CLIENT[@]}" wtype z ;;
    # A key held on one keyboard while a second keyboard's keymap arrives.
    held) "${CLIENT[@]}" wtype -P x -s 400 -p x & "${CLIENT[@]}" wtype -k Escape; wait $! ;;
    click) wl_msg 'seat seat0 cursor press button1' && wl_msg 'seat seat0 cursor release button1' ;;
    right) wl_msg 'seat seat0 cursor press button3' && wl_msg 'seat seat0 cursor release button3' ;;
  esac
  wait_exit "$ZPID"
  [ "$RC" = 0 ] || fail "$what: exit code $RC after the input: $(cat "$TMP/$what.err")"
  [ ! -s "$TMP/$what.err" ] || fail "$what: it said: $(cat "$TMP/$what.err")"
  ok "$what ends it with exit code 0"
done <<'CASES'
motion motion
escape key
letter letter
letter-again letter
letter-third letter
keymap-while-held held
keymap-while-held-again held
left-click click
right-click right
CASES

# --window: the saver in a window of its own (sway tiles it over the output).
wl_start_zorb windowed --window /s
f=$(wait_picture windowed 0 0 1024 768)
read -r vx vy vw vh full <<<"$(wl_view)"
[ -n "$vx" ] && [ "$full" = 0 ] || fail "--window: the window is '$vx $vy $vw $vh' full screen '$full'"
ok "--window: a picture in a window that is not full screen (looked at: $f)"
kill -TERM "$ZPID"
wait_exit "$ZPID"
[ "$RC" = 143 ] || fail "--window: SIGTERM gave $RC"

# A compositor without layer shell (GNOME's, weston): a full-screen window
# an output instead, which a key typed at once still ends. (The host is
# told to leave layer shell unused through ZORB_WAYLAND_NO_LAYER_SHELL.)
"${CLIENT[@]}" ZORB_WAYLAND_NO_LAYER_SHELL=1 "$WL_ZORB" --windir "$WL_WINDIR" /s >"$TMP/toplevel.out" 2>"$TMP/toplevel.err" &
ZPID=$!
PIDS+=($ZPID)
f=$(wait_picture toplevel 0 0 1024 768)
for i in $(seq 1 "$(tries 0.1)"); do
  [ -n "$(wl_view)" ] && break
  sleep 0.1
done
read -r vx vy vw vh full <<<"$(wl_view)"
[ "$vx $vy $vw $vh $full" = "0 0 1024 768 1" ] || fail "without layer shell: the window is '$vx $vy $vw $vh' full screen '$full'"
ok "without layer shell: a full-screen window, 1024x768 at 0,0 (looked at: $f)"
sleep 0.5
"${CLIENT[@]}" wtype z
wait_exit "$ZPID" 5
[ "$RC" = 0 ] || fail "without layer shell: a key gave exit code $RC: $(cat "$TMP/toplevel.err")"
ok "without layer shell: a key typed at once ends it with exit code 0"
