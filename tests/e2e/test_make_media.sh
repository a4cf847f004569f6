# docs/make-media.sh replaces a picture of docs/media only when its pixels
# changed: run into an empty folder it writes all five; run again, it leaves
# every one whose pixels are the same untouched (even one encoded otherwise
# meanwhile) and writes the one whose pixels differ. The desktop picture,
# made on Xvfb under openbox, is written only when it differs as well.
source "$(dirname "$0")/lib.sh" "$@"
unset DISPLAY

for tool in vips convert xwd; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed (scripts/install-deps.sh)"; exit 77; }
done
/usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "skip: python3-pil is not installed"; exit 77; }

media=$TMP/media
mkdir "$media"
bash "$SRC/docs/make-media.sh" "$ZORB" "$media" >"$TMP/first.log" 2>&1 || fail "make-media.sh: $(tail -5 "$TMP/first.log")"
pictures="still.gif floating.png expanding.gif own-cat.png"
command -v openbox >/dev/null && command -v xdotool >/dev/null && pictures="$pictures setup-desktop.png"
for p in $pictures; do
  [ -s "$media/$p" ] && grep -qx "$p: written" "$TMP/first.log" || fail "the first run did not write $p: $(cat "$TMP/first.log")"
done
ok "into an empty folder: $pictures"

same_pixels() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
from PIL import Image, ImageSequence
def frames(p):
    with Image.open(p) as im:
        return [(f.convert("RGBA").tobytes(), f.info.get("duration")) for f in ImageSequence.Iterator(im)]
sys.exit(0 if frames(sys.argv[1]) == frames(sys.argv[2]) else 1)
PY
}
# The same pixels in other bytes, and one pixel changed.
/usr/bin/python3 - "$media/floating.png" "$media/own-cat.png" <<'PY'
import sys
from PIL import Image
Image.open(sys.argv[1]).save(sys.argv[1], compress_level=1)
im = Image.open(sys.argv[2]).convert("RGB")
im.putpixel((0, 0), (255, 0, 255))
im.save(sys.argv[2])
PY
mkdir "$TMP/before"
cp -p "$media"/* "$TMP/before/"
touch -d @1000000000 "$media"/*
bash "$SRC/docs/make-media.sh" "$ZORB" "$media" >"$TMP/second.log" 2>&1 || fail "make-media.sh again: $(tail -5 "$TMP/second.log")"
for p in $pictures; do
  case $p in
    own-cat.png)
      grep -qx "$p: written" "$TMP/second.log" || fail "$p, one pixel changed, was not written"
      same_pixels "$media/$p" "$TMP/before/$p" && fail "$p still has the changed pixel" ;;
    setup-desktop.png)
      if [ "$(stat -c %Y "$media/$p")" != 1000000000 ]; then
        same_pixels "$media/$p" "$TMP/before/$p" && fail "$p was rewritten with the same pixels"
        echo "note: $p differed this time (the desktop is drawn in real time) and was written"
      fi ;;
    *)
      [ "$(stat -c %Y "$media/$p")" = 1000000000 ] && cmp -s "$media/$p" "$TMP/before/$p" ||
        fail "$p was rewritten with no pixel changed: $(grep "^$p:" "$TMP/second.log")" ;;
  esac
done
ok "again: $(grep -c 'left as it is' "$TMP/second.log") left as they were (floating.png in other bytes too), own-cat.png written"
