# The saver's screen on Wayland kept as the black it mostly is and the box
# of the rest: what headless sway shows is what the program drew, pixel for
# pixel, while the saver holds far less than one image of the screen in
# memory shared with the compositor. Still: the cat on the screen is the
# cat a headless run draws, exactly, and so it is with the whole screen
# shared (the way without viewporter). Floating: the drifting cat, the part
# of the old place it leaves behind (the program draws the new place
# alone) and black everywhere else, its box moving from shot to shot. Expanding: the growing
# cat and black around it, each shot's cat (shrunk, and once enlarged) the
# cat of a frame of a headless recording, pixel for pixel. In each, the memory the saver shares with the
# compositor stays below a quarter of the screen's image.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/wayland_lib.sh"

start_sway 1
W=1024 H=768
# One cat, so that every run shows the same.
one_cat() {
  printf '[Screen Saver.Zorb]\r\nRevision=A.04\r\nSpeed Flashing=%d\r\nSpeed Expanding=%d\r\nOption=%d\r\nNumber of cats=1\r\nCats=0 \r\n\0' \
    "$2" "$3" "$1" >"$WL_WINDIR/vozorb.ini"
  [ "${#AS_USER[@]}" -eq 0 ] || chown nobody:nogroup "$WL_WINDIR/vozorb.ini"
}
# The saver's memory shared with the compositor (its wl_shm pools, the
# mappings of its memfd "zorb-shm"), in KiB.
shmem() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / {pool = ($6 == "/memfd:zorb-shm")} pool && /^Rss:/ {s += $2} END {print s + 0}' \
    "/proc/$1/smaps"
}
limit=$((W * H * 4 / 1024 / 4))
# outside_black FILE: the non-black box, after checking that every pixel
# outside it is black and that it holds a picture.
outside_black() {
  local f=$1 x0 y0 x1 y1
  read -r x0 y0 x1 y1 <<<"$(pixels box "$f" 000000)"
  [ "$x0" != none ] || fail "nothing but black in $f"
  local outside=$((W * H - (x1 - x0) * (y1 - y0)))
  local black=$(($(pixels count "$f" 000000 0 0 "$W" "$H") - $(pixels count "$f" 000000 "$x0" "$y0" "$x1" "$y1")))
  [ "$black" -eq "$outside" ] || fail "$((outside - black)) pixels outside the box $x0,$y0-$x1,$y1 are not black ($f)"
  [ "$(pixels distinct "$f" "$x0" "$y0" "$x1" "$y1")" -ge 100 ] || fail "the box of $f is not a picture"
  echo "$x0 $y0 $x1 $y1"
}
stop_zorb() {
  kill -TERM "$ZPID" 2>/dev/null || true
  wait "$ZPID" 2>/dev/null || true
}

# same_cat FILE: the box of what is not black in FILE holds the same
# pixels as in the headless run's screenshot.
same_cat() {
  "$PY" - "$1" "$TMP/headless.png" <<'EOF'
import sys
from PIL import Image, ImageChops
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
a, b = a.crop(a.getbbox()), b.crop(b.getbbox())
if a.size != b.size:
    sys.exit(f"sizes {a.size} and {b.size}")
if ImageChops.difference(a, b).getbbox() is not None:
    sys.exit("pixels differ")
EOF
}

# Still: the same pixels as the headless run's screenshot.
one_cat 1 50 47
"$ZORB" --windir "$WL_WINDIR" --headless --for 2 --screenshot "$TMP/headless.png" /s ||
  fail "the headless run failed"
wl_start_zorb still /s
f=$(wait_picture still 0 0 "$W" "$H")
box=$(outside_black "$f")
same_cat "$f" || fail "the cat on Wayland ($f) is not the cat the program draws ($TMP/headless.png)"
kib=$(shmem "$ZPID")
[ "$kib" -lt "$limit" ] || fail "still: the saver holds $kib KiB shared with the compositor (a screen is $((limit * 4)) KiB)"
ok "still: the cat at $box is the headless run's, pixel for pixel, black around it; $kib KiB shared (looked at: $f)"
stop_zorb
# The same where the compositor lacks viewporter or subcompositor (the
# tests' ZORB_WAYLAND_WHOLE_SCREEN): the whole screen shared.
"${CLIENT[@]}" env ZORB_WAYLAND_WHOLE_SCREEN=1 "$WL_ZORB" --windir "$WL_WINDIR" /s >"$TMP/whole.out" 2>"$TMP/whole.err" &
ZPID=$!
PIDS+=($ZPID)
f=$(wait_picture whole 0 0 "$W" "$H")
box=$(outside_black "$f")
same_cat "$f" || fail "the cat on Wayland, the whole screen shared ($f), is not the cat the program draws"
ok "still, the whole screen shared: the cat at $box is the headless run's, pixel for pixel (looked at: $f)"
stop_zorb

# Floating: shots a second apart, each black outside the box, the box moving.
one_cat 2 5 47
wl_start_zorb floating /s
wait_picture floating 0 0 "$W" "$H" >/dev/null
boxes=()
for i in 1 2 3; do
  sleep 1.2
  f=$(wl_shot "floating-$i")
  boxes+=("$(outside_black "$f")")
done
[ "${boxes[0]}" != "${boxes[2]}" ] || fail "floating: the cat did not move (${boxes[*]})"
kib=$(shmem "$ZPID")
[ "$kib" -lt "$limit" ] || fail "floating: the saver holds $kib KiB shared with the compositor"
ok "floating: black outside the cat's box at every shot (${boxes[*]}); $kib KiB shared (looked at: $f)"
stop_zorb

# Expanding: the growing cat, black around it.
one_cat 3 5 50
wl_start_zorb expanding /s
wait_picture expanding 0 0 "$W" "$H" >/dev/null
sizes=()
shots=()
for i in 1 2 3; do
  sleep 0.5
  f=$(wl_shot "expanding-$i")
  shots+=("$f")
  sizes+=("$(outside_black "$f")")
done
# And once past its own size (about 9 s in), where rows are enlarged.
sleep 9
f=$(wl_shot "expanding-4")
shots+=("$f")
sizes+=("$(outside_black "$f")")
kib=$(shmem "$ZPID")
[ "$kib" -lt "$limit" ] || fail "expanding: the saver holds $kib KiB shared with the compositor"
ok "expanding: black outside the cat's box at every shot (${sizes[*]}); $kib KiB shared (looked at: $f)"
stop_zorb
# And each shot's cat is, pixel for pixel, the cat of one frame of a
# headless recording of the same start: the compositor shows what the host
# scaled, at the size the program asked for.
"$ZORB" --windir "$WL_WINDIR" --headless --screen "${W}x${H}" --clock 1000 --for 20 --record "$TMP/expanding.gif" /s ||
  fail "the headless recording failed"
"$PY" - "$TMP/expanding.gif" "${shots[@]}" <<'EOF' || fail "expanding: a shot's cat is no frame of the headless run's"
import sys
from PIL import Image, ImageChops, ImageSequence
def cat(img):
    img = img.convert("RGB")
    return img.crop(img.getbbox())
frames = [cat(f) for f in ImageSequence.Iterator(Image.open(sys.argv[1]))]
for shot in sys.argv[2:]:
    c = cat(Image.open(shot))
    if not any(f.size == c.size and ImageChops.difference(f, c).getbbox() is None for f in frames):
        sys.exit(f"{shot}: its {c.size[0]}x{c.size[1]} cat is in none of the {len(frames)} frames")
EOF
ok "expanding: every shot's cat is the cat of a frame of the headless recording, pixel for pixel"
