# Output power on Wayland (headless sway, as an unprivileged user): while
# every output is off (turned off through wlr-output-power-management, as
# an idle daemon does) the saver draws nothing and its process does
# not wake; when the output comes back on it goes on drawing, and still
# ends on input.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/wayland_lib.sh"

start_sway 1
start_pointer
wl_write_settings 3 5 50  # expanding: a tick every few tens of milliseconds


wl_start_zorb power /s
wait_picture power 0 0 1024 768 >/dev/null
on=$(wakeups 2)
[ "$on" -ge 10 ] || fail "the saver woke only $on times in 2 s while drawing: cannot tell a sleeping one"
ok "drawing, it woke $on times in 2 s"

wl_power off
sleep 0.5
off=$(wakeups 2)
alive "$ZPID" || fail "the saver ended when the output went off: $(cat "$TMP/power.err")"
[ "$off" -le 2 ] || fail "with every output off the saver woke $off times in 2 s"
ok "with every output off it woke $off times in 2 s"

wl_power on
sleep 0.5
again=$(wakeups 2)
[ "$again" -ge 10 ] || fail "the output back on, the saver woke only $again times in 2 s"
f=$(wait_picture power-again 0 0 1024 768)
ok "the output back on, it draws again: $again wake-ups in 2 s (looked at: $f)"

wl_msg 'seat seat0 cursor move 5 5'
wait_exit "$ZPID" 5
[ "$RC" = 0 ] || fail "a motion after the power came back: exit code $RC: $(cat "$TMP/power.err")"
ok "a motion still ends it with exit code 0"
