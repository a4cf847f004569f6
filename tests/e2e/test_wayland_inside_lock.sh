# The saver inside a Wayland lock that hosts one (swaylock's plugin
# variant, not packaged in Debian 12). Its nested compositor is stood in
# for by wlproxy.c in front of headless sway: it hides wl_seat and
# xdg_wm_base, so that the saver sees exactly wl_compositor, wl_shm,
# zwlr_layer_shell_v1, wl_output, xdg-output (and what else sway offers
# beside, such as viewporter), and it starts the saver as that locker
# does, through `sh -c` with a connected socket in WAYLAND_SOCKET and
# neither WAYLAND_DISPLAY nor DISPLAY; at unlock it closes the connection.
# Cases: one saver for each output (each sees its own output alone: the
# one-instance rule must not end the second) and one for all; each output
# gets a full-size background layer surface that shows the cats; at unlock
# every saver ends at once with exit 0 and says nothing. The times from the
# start to the layer surface and to its size are printed (the locker asks
# for 2.5 s and 4 s), not asserted.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/wayland_lib.sh"

start_sway 2
wl_write_settings 1 5
cc -O1 -o "$WL/wlproxy" "$E2E/wlproxy.c" || fail "cannot build wlproxy"
chmod 755 "$WL/wlproxy"
UPSTREAM=$WL/run/$WAYLAND_DISPLAY

# run_inside NAME OPTIONS...: the stand-in locker with the saver in it.
run_inside() {
  local name=$1
  shift
  rm -f "$TMP/$name.in"
  mkfifo "$TMP/$name.in"
  "${CLIENT[@]}" "$WL/wlproxy" "$UPSTREAM" --hide wl_seat,xdg_wm_base "$@" \
    "exec $WL_ZORB --windir $WL_WINDIR /s 2>>$WL/home/$name.err" <"$TMP/$name.in" >"$TMP/$name.log" 2>&1 &
  PROXY=$!
  PIDS+=($PROXY)
  exec {CTL}>"$TMP/$name.in"
}
# expect_layers NAME N: N background layer surfaces, each of 1024x768
# (each connection's first configure).
sized() { awk '/^size/ && !seen[$2 " " $3]++ { print $4 "x" $5 }' "$TMP/$1.log"; }
expect_layers() {
  local i
  for i in $(seq 1 "$(tries 0.1)"); do
    [ "$(sized "$1" | wc -l)" -ge "$2" ] && break
    sleep 0.1
  done
  [ "$(grep -c '^layer ' "$TMP/$1.log")" -eq "$2" ] || fail "$1: not $2 layer surfaces: $(cat "$TMP/$1.log")"
  [ "$(sized "$1" | grep -c '^1024x768$')" -eq "$2" ] ||
    fail "$1: not $2 full-size layer surfaces: $(cat "$TMP/$1.log") $(cat "$WL/home/$1.err")"
  ! grep '^layer ' "$TMP/$1.log" | grep -qv '^layer [0-9]* [0-9]* 0 ' ||
    fail "$1: a surface not on the background layer: $(cat "$TMP/$1.log")"
}
# unlock NAME N: the connections closed; N savers end with 0, silent.
unlock() {
  echo close >&"$CTL"
  wait_exit "$PROXY" "$E2E_WAIT"
  [ "$RC" = 0 ] || fail "$1: the stand-in ended with $RC: $(cat "$TMP/$1.log")"
  [ "$(grep -c '^exit [0-9]* 0$' "$TMP/$1.log")" -eq "$2" ] ||
    fail "$1: not $2 savers ended with exit 0 at unlock: $(cat "$TMP/$1.log") $(cat "$WL/home/$1.err")"
  [ ! -s "$WL/home/$1.err" ] || fail "$1: the saver said something: $(cat "$WL/home/$1.err")"
  exec {CTL}>&-
}
times() { awk '/^size/ && !seen[$2 " " $3]++ { printf "%s%s ms", sep, $NF; sep = ", " }' "$TMP/$1.log"; }

run_inside each --per-output --instances 2
expect_layers each 2
wait_picture each-a 0 0 1024 768 >/dev/null
wait_picture each-b 1024 0 2048 768 >/dev/null
unlock each 2
ok "one saver for each output inside the lock: two background layer surfaces of 1024x768 (sized at $(times each) from the start), the cats on both, both ended with exit 0 at unlock, silent"

run_inside all
expect_layers all 2
wait_picture all-a 0 0 1024 768 >/dev/null
wait_picture all-b 1024 0 2048 768 >/dev/null
unlock all 1
ok "one saver for all outputs inside the lock: two background layer surfaces of 1024x768 (sized at $(times all)), the cats on both, exit 0 at unlock, silent"

# A socket that is none: one line, exit 1 (never headless).
out=$("${CLIENT[@]}" WAYLAND_DISPLAY= WAYLAND_SOCKET=7 "$WL_ZORB" --windir "$WL_WINDIR" /s 2>&1 7</dev/null) && fail "a WAYLAND_SOCKET that is no socket: exit 0"
[ "$(wc -l <<<"$out")" -eq 1 ] && grep -q "WAYLAND_SOCKET=7" <<<"$out" || fail "a WAYLAND_SOCKET that is no socket: $out"
ok "a WAYLAND_SOCKET that is no socket: '$out'"
