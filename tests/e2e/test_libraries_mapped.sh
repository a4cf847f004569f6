# What a run maps of the picture libraries: the saver on X11, the setup
# window and a headless recording map neither libpng nor zlib nor giflib
# (the window icon was decoded at build time, recordings have an encoder of
# their own); a run with --screenshot maps libpng only when it writes the
# screenshot, which is a whole PNG.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 800x600
write_settings 1 5

# mapped PID: the picture libraries the process maps, or "none".
mapped() {
  local libs
  libs=$(grep -oE 'lib(png16|z|gif)\.so[.0-9]*' "/proc/$1/maps" | sort -u | tr '\n' ' ')
  echo "${libs:-none}"
}

start_zorb saver /s
wait_picture saver 0 0 800 600 >/dev/null
[ "$(mapped "$ZPID")" = none ] || fail "the saver on X11 maps $(mapped "$ZPID")"
kill -TERM "$ZPID"
wait_exit "$ZPID"
ok "the saver on X11 maps no picture library"

start_zorb setup /c
for i in $(seq 1 "$(tries 0.05)"); do
  xwininfo -root -tree | grep -q '("zorb" "Zorb")' && break
  sleep 0.05
done
xwininfo -root -tree | grep -q '("zorb" "Zorb")' || fail "the setup window did not show: $(cat "$TMP/setup.err")"
[ "$(mapped "$ZPID")" = none ] || fail "the setup window maps $(mapped "$ZPID")"
kill -TERM "$ZPID"
wait_exit "$ZPID"
ok "the setup window maps no picture library"

out=$TMP/out
mkdir "$out"
start_zorb headless --headless --for 1000000 --record "$out/run.gif" --screenshot "$out/shot.png" /s
for i in $(seq 1 "$(tries 0.05)"); do
  [ -n "$(find "$out" -name '.run.gif.part-*' -size +20k)" ] && break
  sleep 0.05
done
[ -n "$(find "$out" -name '.run.gif.part-*' -size +20k)" ] || fail "the recording did not grow: $(ls -la "$out")"
[ "$(mapped "$ZPID")" = none ] || fail "a headless run, before its screenshot, maps $(mapped "$ZPID")"
kill -TERM "$ZPID"
wait_exit "$ZPID"
[ "$RC" = 143 ] || fail "SIGTERM: exit status $RC: $(cat "$TMP/headless.err")"
[ "$(head -c 8 "$out/shot.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
  fail "no screenshot written: $(ls -la "$out"); $(cat "$TMP/headless.err")"
"$PY" - "$out/shot.png" <<'PY' || fail "the screenshot does not decode"
import sys, zlib, struct
d = open(sys.argv[1], 'rb').read()
i, idat, w, h = 8, b'', 0, 0
while i < len(d):
    n, t = struct.unpack('>I4s', d[i:i + 8])
    if t == b'IHDR': w, h = struct.unpack('>II', d[i + 8:i + 16])
    if t == b'IDAT': idat += d[i + 8:i + 8 + n]
    i += 12 + n
assert w == 1024 and h == 768, (w, h)
assert len(zlib.decompress(idat)) == h * (1 + 3 * w)
PY
ok "a headless run maps no picture library until it writes its screenshot, a whole 1024 x 768 PNG"
