# One saver per display however DISPLAY spells it, and no lock files: with
# a saver running on :N, a second one started with DISPLAY=unix:N or :N.0
# ends at once, and nothing is left in the runtime directory.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 640x480
N=${DISPLAY#:}
write_settings 3

start_zorb first /s
first=$ZPID
wait_picture first 0 0 640 480 >/dev/null

for spelling in "unix:$N" ":$N.0" "unix:$N.0"; do
  DISPLAY=$spelling start_zorb "second-$spelling" /s
  wait_exit "$ZPID"
  [ "$RC" != running ] || fail "a second saver with DISPLAY=$spelling kept running"
  alive "$first" || fail "the second saver with DISPLAY=$spelling ended the first"
  ok "DISPLAY=$spelling is the same display: the second saver ends at once (exit code $RC)"
done

left=$(find "$XDG_RUNTIME_DIR" -mindepth 1)
[ -z "$left" ] || fail "the runtime directory holds $left"
kill -TERM "$first"
wait_exit "$first"
left=$(find "$XDG_RUNTIME_DIR" -mindepth 1)
[ -z "$left" ] || fail "the runtime directory holds $left"
ok "no lock file is left behind"
