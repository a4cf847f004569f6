# The screen drawn by the X server: the saver's client holds no image of the
# screen's size (its shared images are the size of a picture at most), and
# what is covered and uncovered on the display comes back as it was (the
# program paints it again), inside a window handed over by id as well as
# full screen.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 800x600
build_xhelper
write_settings 1 50  # still, a new place every 50 s: the screen holds still while it is looked at

# The largest System V shared segment the process maps, in bytes (0: none).
largest_shm() {
  local range rest size max=0
  while read -r range rest; do
    case $rest in *SYSV*) ;; *) continue ;; esac
    size=$((0x${range#*-} - 0x${range%-*}))
    [ "$size" -gt "$max" ] && max=$size
  done </proc/"$1"/maps
  echo "$max"
}

# cover_and_uncover NAME X Y W H: a window over that part of the screen, shown and taken away.
cover_and_uncover() {
  new_window "$1" "${@:2}"
  window_cmd "$1" destroy
}

# shows_again NAME BEFORE: screenshots until one equals BEFORE (the server
# repaints what was uncovered a moment later), at most E2E_WAIT seconds.
shows_again() {
  local i f n=-1
  for i in $(seq 1 "$(tries 0.1)"); do
    f=$(shot "$1")
    n=$(pixels diff "$f" "$2")
    [ "$n" -eq 0 ] && return 0
    sleep 0.1
  done
  fail "$1: $n pixels differ from before the cover (last screenshot $f)"
}

# --- Full screen.
start_zorb full /s
before=$(wait_picture full 0 0 800 600)
shm=$(largest_shm "$ZPID")
[ "$shm" -lt $((800 * 600 * 4 / 2)) ] || fail "full screen: a shared image of $shm bytes (the screen is $((800 * 600 * 4)))"
ok "full screen: the largest shared image is $shm bytes"
read -r x0 y0 x1 y1 <<<"$(pixels box "$before" 000000)"
cover_and_uncover cover1 "$x0" "$y0" $((x1 - x0)) $((y1 - y0))
shows_again full-after "$before"
ok "full screen: the cat covered and uncovered shows again as it was"
kill -TERM "$ZPID"
wait_exit "$ZPID"

# --- Inside a window handed over by id, as XScreenSaver does.
new_window main 150 100 400 300
start_zorb embedded --window-id "$WIN" /s
before=$(wait_picture embedded 150 100 550 400)
shm=$(largest_shm "$ZPID")
[ "$shm" -lt $((400 * 300 * 4)) ] || fail "embedded: a shared image of $shm bytes (the window is $((400 * 300 * 4)))"
cover_and_uncover cover2 100 50 300 250
shows_again embedded-after "$before"
ok "embedded: what was covered shows again as it was"
kill -TERM "$ZPID"
wait_exit "$ZPID"
