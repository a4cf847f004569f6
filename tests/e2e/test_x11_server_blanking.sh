# The X server's own screen saver (MIT-SCREEN-SAVER, `xset s activate`)
# over the saver: while it is on, the saver's process does not wake (it
# draws nothing, so it sends nothing); once `xset s reset` ends it, the
# saver draws again, and input still ends it. Both ways of showing it: full
# screen, and embedded in a window as xsecurelock or XScreenSaver hand it
# one. (DPMS, which Xvfb lacks, is tried through the same state in the unit
# tests.)
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 800x600
build_xhelper
write_settings 3 5 50  # expanding: a tick every 200 ms
xset s off             # the server's saver only when asked for


# blanked NAME X0 Y0 X1 Y1: the saver runs, hidden by the server's blanking,
# and sleeps; shown again, it draws again.
blanked() {
  local name=$1 on off again f
  shift
  wait_picture "$name" "$@" >/dev/null
  on=$(wakeups 2)
  [ "$on" -ge 5 ] || fail "$name: drawing, the saver woke only $on times in 2 s: cannot tell a sleeping one"
  xset s activate
  sleep 0.5
  off=$(wakeups 2)
  alive "$ZPID" || fail "$name: the saver ended under the server's blanking: $(cat "$TMP/$name.err")"
  [ "$off" -le 1 ] || fail "$name: under the server's blanking the saver woke $off times in 2 s ($on when shown)"
  xset s reset
  sleep 0.3
  again=$(wakeups 2)
  [ "$again" -ge 5 ] || fail "$name: shown again, the saver woke only $again times in 2 s"
  f=$(wait_picture "$name-again" "$@")
  ok "$name: $on wake-ups in 2 s shown, $off under the server's blanking, $again shown again (looked at: $f)"
}

start_zorb full /s
blanked full 0 0 800 600
xdotool mousemove 10 10 mousemove 30 40
wait_exit "$ZPID" 5
[ "$RC" = 0 ] || fail "full: a motion after the blanking: exit code $RC: $(cat "$TMP/full.err")"
ok "full: a motion still ends it with exit code 0"

new_window main 100 100 400 300
start_zorb embedded -window-id "$WIN"
blanked embedded 100 100 500 400
kill -TERM "$ZPID"
wait_exit "$ZPID" 5
[ "$RC" = 143 ] || fail "embedded: SIGTERM gave $RC"
ok "embedded: SIGTERM ends it"

# Blanked before it starts: it sleeps from the start and draws once shown.
xset s activate
start_zorb early -window-id "$WIN"
sleep 1
off=$(wakeups 2)
[ "$off" -le 1 ] || fail "early: started under the server's blanking, the saver woke $off times in 2 s"
xset s reset
f=$(wait_picture early 100 100 500 400)
kill -TERM "$ZPID"
wait_exit "$ZPID" 5
ok "early: started under the blanking it woke $off times in 2 s, and drew once shown (looked at: $f)"
